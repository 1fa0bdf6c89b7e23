// Another client writing a scrambler while its window is open: a
// program's name, an access-criteria entry, a field the pages show of the
// parameter record or a PMT's PCR PID, written to the stand-in through the
// library. One
// target is written again and again, so a later write lands on the bytes
// an earlier one changed. The writes keep the device's own rules (valid
// page values, as many programs and AC entries, no PID touched).
#pragma once

#include "tests/devices/support/generatedscr.h"
#include "tests/devices/support/scrdecode.h"
#include "tests/devices/support/storedblocks.h"

#include <optional>

namespace scrbehind {

using generated::Rng;

enum class Block { Programs, AC, Param, PMT };

// What the other client writes: a record of a block and a field of it.
struct Target {
    Block block = Block::Param;
    int record = 0;  // the program, the AC entry or the PMT slot
    int field = 0;   // which of the block's writable fields
};

inline QByteArray NameOf(const QString &type, const char *block)
{
    return generatedscr::ScrName(type.toLatin1().constData(), block);
}

// The device's program records with their sub-type and count, as the
// library answers a load of them.
struct Programs {
    QByteArray records;
    qint32 subType = 0;
    qint32 count = 0;
};

inline std::optional<Programs> LoadPrograms(const QString &type, const QString &ip)
{
    QByteArray bytes(400 * scrca::kProgramSize, '\0');
    Programs out;
    out.subType = qint32(bytes.size());
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), NameOf(type, "ScrProgHeadIndex").constData(), ip,
                                   bytes.data(), &out.subType, &out.count))
        return std::nullopt;
    out.records = bytes.left(std::max(out.count, 0) * scrca::kProgramSize);
    return out;
}

inline int ACCount(const QString &type, const QString &ip)
{
    return int(storedblocks::LoadBlock(ip, NameOf(type, "ACIndex").constData(), 22400).size()) / 96;
}

inline QByteArray LoadPMTs(const QString &type, const QString &ip)
{
    return storedblocks::LoadBlock(ip, NameOf(type, "ScrPMT").constData(), 400 * scrca::kPmtSlot);
}

// The first of the first two PMT slots that holds a PMT; -1 for none.
inline int PMTSlot(const QByteArray &pmts)
{
    for (int i = 0; i < 2 && (i + 1) * scrca::kPmtSlot <= pmts.size(); ++i)
        if (quint8(pmts[i * scrca::kPmtSlot]) == 0x02)
            return i;
    return -1;
}

// A target the device has: a program's name (sub-type 8 or 10 keeps its
// records), an AC entry, a PMT, or a page field of the record.
inline Target PickTarget(const QString &type, const QString &ip, Rng &rng)
{
    const std::optional<Programs> programs = LoadPrograms(type, ip);
    const bool programsKept = programs && programs->count > 0 && (programs->subType == 8 || programs->subType == 10);
    const int acCount = ACCount(type, ip);
    const int pmt = PMTSlot(LoadPMTs(type, ip));
    const int draw = int(rng() % 5);  // programs twice as often: two rules per their baseline
    if (draw < 2 && programsKept)
        return {Block::Programs, int(rng() % quint32(std::min(programs->count, 2))), int(rng() % 2)};
    if (draw == 2 && acCount > 0)
        return {Block::AC, int(rng() % quint32(std::min(acCount, 2))), 0};
    if (draw == 3 && pmt >= 0)
        return {Block::PMT, pmt, 0};
    return {Block::Param, 0, int(rng() % 3)};
}

inline QByteArray RandomName(Rng &rng, int room)
{
    QByteArray text;
    for (int n = 1 + int(rng() % 20); n > 0; --n)
        text += char('A' + rng() % 26);
    return text.leftJustified(room, '\0', true);
}

// The page fields the other client writes: offset, width, lowest and
// highest value the pages take.
struct ParamField {
    const char *name;
    int offset, width, low, high;
};
inline const ParamField kParamFields[] = {
    {"CryptoPeriod", 2, 2, 5, 3600}, {"OutputBitrate", 4, 4, 1000, 50000}, {"ch1 ECMGPort", 24, 2, 1, 65535}};

// Writes the target anew; what was written, empty when the stand-in refused.
inline QString Write(const QString &type, const QString &ip, const Target &t, Rng &rng)
{
    switch (t.block) {
    case Block::Programs: {
        std::optional<Programs> p = LoadPrograms(type, ip);
        if (!p || t.record >= p->count)
            return {};
        const int at = t.record * scrca::kProgramSize + (t.field == 0 ? 106 : 75);  // program name, provider name
        const QByteArray name = RandomName(rng, 31);
        p->records.replace(at, 31, name);
        if (!NetBridge::ParamOperation(QStringLiteral("Set"), NameOf(type, "ScrProgHeadIndex").constData(), ip,
                                       p->records.data(), &p->subType, &p->count))
            return {};
        return QStringLiteral("program %1's %2 := %3")
            .arg(t.record)
            .arg(t.field == 0 ? QStringLiteral("name") : QStringLiteral("provider"), QString::fromLatin1(name.constData()));
    }
    case Block::AC: {
        const QByteArray name = NameOf(type, "ACIndex");
        std::vector<scrdecode::ACEntry> list = scrdecode::DecodeAC(storedblocks::LoadBlock(ip, name.constData(), 22400));
        if (t.record >= int(list.size()))
            return {};
        scrdecode::ACEntry &e = list[std::size_t(t.record)];
        e.data = generated::RandomBytes(rng, 1 + int(rng() % 80));
        if (rng() % 2)
            e.indexText = "B" + QByteArray::number(t.record) + "-" + QByteArray::number(rng() % 10000);
        if (!storedblocks::StoreBlock(ip, name.constData(), scrdecode::EncodeAC(list)))
            return {};
        return QStringLiteral("AC entry %1 := %2, %3 data bytes")
            .arg(t.record)
            .arg(QString::fromLatin1(e.indexText))
            .arg(e.data.size());
    }
    case Block::Param: {
        const QByteArray name = NameOf(type, "Scr");
        QByteArray param = storedblocks::LoadBlock(ip, name.constData(), 100);
        const ParamField &f = kParamFields[t.field];
        if (param.size() != 100)
            return {};
        const quint32 value = quint32(f.low) + rng() % quint32(f.high - f.low + 1);
        for (int i = 0; i < f.width; ++i)
            param[f.offset + i] = char(value >> (8 * i));
        if (!storedblocks::StoreBlock(ip, name.constData(), param))
            return {};
        return QStringLiteral("%1 := %2").arg(QLatin1String(f.name)).arg(value);
    }
    case Block::PMT: {
        // The PCR PID's 13 bits; the reserved bits above them as they were.
        QByteArray pmts = LoadPMTs(type, ip);
        const int at = t.record * scrca::kPmtSlot + 8;
        if (at + 2 > pmts.size() || quint8(pmts[t.record * scrca::kPmtSlot]) != 0x02)
            return {};
        const int pcr = 32 + int(rng() % 8000);
        pmts[at] = char((quint8(pmts[at]) & 0xE0) | (pcr >> 8));
        pmts[at + 1] = char(pcr & 0xFF);
        if (!storedblocks::StoreBlock(ip, NameOf(type, "ScrPMT").constData(), pmts))
            return {};
        return QStringLiteral("PMT %1's PCR PID := %2").arg(t.record).arg(pcr);
    }
    }
    return {};
}

// The name of the block a target is in, as the Apply sends it.
inline QString SetName(const QString &type, Block b)
{
    const char *block = b == Block::Programs ? "ScrProgHeadIndex"
                        : b == Block::AC     ? "ACIndex"
                        : b == Block::PMT    ? "ScrPMT"
                                             : "Scr";
    return QString::fromLatin1(NameOf(type, block));
}

}  // namespace scrbehind
