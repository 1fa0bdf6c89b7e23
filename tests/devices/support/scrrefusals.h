// The scrambler's PID owners and the rules that refuse an Apply, read here
// from the bytes of the parameter record and the program records (never
// through the console's own checks).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <set>
#include <utility>

namespace scrsteps {

inline quint16 U16(const QByteArray &b, int at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }

// What the device's PID owners break: ECM PIDs of scrambled programs and the
// used channels' EMM PIDs against the programs' own PIDs, and one program's
// ECM PIDs on two used channels.
inline QStringList OwnerFaults(const QByteArray &param, const QByteArray &programs, qint32 subType)
{
    QStringList faults;
    if (param.size() < 100 || subType != 10)
        return faults;
    const quint16 use = U16(param, 0);
    std::set<int> programPids;
    for (int at = 0; at + 436 <= programs.size(); at += 436) {
        programPids.insert(U16(programs, at + 8) & 0x1FFF);
        programPids.insert(U16(programs, at + 10) & 0x1FFF);
        for (int s = 0; s < std::min<int>(U16(programs, at + 12), 20); ++s)
            programPids.insert(U16(programs, at + 14 + 2 * s) & 0x1FFF);
    }
    for (int k = 0; k < 2; ++k)
        if (use & (1u << k) && programPids.count(U16(param, 20 + 20 * k + 8) & 0x1FFF))
            faults << QStringLiteral("channel %1's EMM PID %2 is a program's PID").arg(k + 1).arg(U16(param, 28 + 20 * k));
    for (int at = 0; at + 436 <= programs.size(); at += 436) {
        if (quint8(programs[at + 140]) != 1)
            continue;
        QList<int> ecms;
        for (int k = 0; k < 2; ++k) {
            if (!(use & (1u << k)))
                continue;
            const int ecm = U16(programs, at + 146 + 2 * k) & 0x1FFF;
            if (ecm != 8191 && programPids.count(ecm))
                faults << QStringLiteral("program %1's channel %2 ECM PID %3 is a program's PID").arg(at / 436).arg(k + 1).arg(ecm);
            ecms << ecm;
        }
        if (ecms.size() == 2 && ecms[0] == ecms[1] && ecms[0] != 8191)
            faults << QStringLiteral("program %1 has ECM PID %2 on both channels").arg(at / 436).arg(ecms[0]);
    }
    return faults;
}

// The ECM items of a record on channel c (0-3): the program's when it is
// scrambled whole, each scrambled stream's when some are; (ECM PID, AC index).
inline QList<std::pair<int, int>> EcmItems(const QByteArray &r, int c)
{
    QList<std::pair<int, int>> out;
    if (quint8(r[140]) == 1)
        out.append({U16(r, 146 + 2 * c) & 0x1FFF, quint8(r[141 + c])});
    else if (quint8(r[140]) == 2)
        for (int s = 0; s < std::min<int>(U16(r, 12), 20); ++s)
            if (quint8(r[155 + s]) == 1)
                out.append({U16(r, 256 + 40 * c + 2 * s) & 0x1FFF, quint8(r[175 + 20 * c + s])});
    return out;
}

// Why an Apply of these records may be refused before it sends: an owner
// clash (OwnerFaults), an item with one ECM PID on both used channels, or
// two items sharing an ECM PID on one used channel but not their access
// criteria there or their ECM PID and criteria on the other.
inline QStringList RefusalCauses(const QByteArray &param, const QByteArray &programs, qint32 subType)
{
    QStringList causes = OwnerFaults(param, programs, subType);
    if (param.size() < 100 || subType != 10)
        return causes;
    const quint16 use = U16(param, 0);
    const bool both = (use & 3) == 3;
    struct Item { int program; std::pair<int, int> on[2]; };
    QList<Item> items;
    for (int at = 0; at + 436 <= programs.size(); at += 436) {
        const QByteArray r = programs.mid(at, 436);
        const auto one = EcmItems(r, 0), two = EcmItems(r, 1);
        for (qsizetype i = 0; i < one.size(); ++i)
            items.append({at / 436, {one[i], two[i]}});
    }
    for (const Item &x : items) {
        if (both && x.on[0].first == x.on[1].first && x.on[0].first != 8191)
            causes << QStringLiteral("program %1 has one ECM PID on both channels").arg(x.program);
        for (const Item &y : items)
            for (int a = 0; a < 2; ++a) {
                if (!(use >> a & 1) || &x == &y || x.on[a].first != y.on[a].first)
                    continue;
                const int b = 1 - a;
                if (x.on[a].second != y.on[a].second || (both && x.on[b] != y.on[b]))
                    causes << QStringLiteral("programs %1 and %2 share ECM PID %3 on channel %4 but not the rest")
                                  .arg(x.program)
                                  .arg(y.program)
                                  .arg(x.on[a].first)
                                  .arg(a + 1);
            }
    }
    return causes;
}

}  // namespace scrsteps
