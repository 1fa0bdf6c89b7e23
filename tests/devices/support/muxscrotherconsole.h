// What another console does to a multiplexer-scrambler while its window is
// open here: it sets the device's parameter block, lookup table or
// access-criteria list through the stand-in, as any client may. Each write
// leaves the device's output with one owner per PID and values the pages
// accept, so that the window, once it learns them, can go on from them.
#pragma once

#include "devices/muxscr/muxscrdata.h"
#include "tests/devices/support/muxscrstepfaults.h"
#include "tests/devices/support/muxscrstepsoracle.h"
#include "tests/devices/support/muxscrsteps.h"

#include <QStringList>

#include <random>

namespace muxscrsteps {

inline int OtherDraw(std::mt19937 &r, int n) { return int(r() % unsigned(n)); }

inline bool OtherStores(const Kind &k, const char *suffix, const QByteArray &bytes)
{
    const QByteArray name = QByteArray(k.type) + suffix;
    return StoreDeviceBlock(QString::fromLatin1(k.ip), name.constData(), bytes);
}

// A new output bitrate in the page's range; what it did, empty when nothing.
inline QString OtherSetsBitrate(const Kind &k, std::mt19937 &r)
{
    QByteArray param = Device(k, "Param", B::ParamSize);
    if (param.size() != B::ParamSize)
        return {};
    const unsigned old = B::Reader(param).u32(0);
    unsigned rate = 1000 + unsigned(OtherDraw(r, 49001));
    if (rate == old)
        rate = old == 1000 ? 1001 : 1000;
    PutU16(param, 0, rate & 0xFFFF);
    PutU16(param, 2, rate >> 16);
    return OtherStores(k, "Param", param) ? QStringLiteral("bitrate %1").arg(rate) : QString();
}

// One to three lookup rows ("ASI 1") in place of the device's, on output
// PIDs nothing else of the device's output owns.
inline QString OtherSetsLut(const Kind &k, std::mt19937 &r)
{
    OutputSources src = DeviceSources(k);
    src.lut.clear();
    std::optional<OwnerMap> owners = OwnersOf(src);
    if (!owners)
        return {};
    const unsigned port = muxscr::HasEncoderBoards(k.capability) ? 8 : 0;
    const QByteArray old = Device(k, "Lut", 1200);
    QByteArray lut;
    QStringList rows;
    for (int n = 1 + OtherDraw(r, 3); n > 0; --n) {
        const unsigned in = 32 + unsigned(OtherDraw(r, 8158));
        const unsigned out = 32 + unsigned(OtherDraw(r, 8158));
        if (owners->count(int(out)))
            continue;
        (*owners)[int(out)].insert({Input, int(port), int(in)});
        lut += B::LutEntryOf(port, in, out);
        rows << QStringLiteral("%1->%2").arg(in).arg(out);
    }
    if (lut.isEmpty() || lut == old || !OtherStores(k, "Lut", lut))
        return {};
    return QStringLiteral("lookup rows ") + rows.join(QLatin1Char(' '));
}

// The device's access-criteria rows (index text, data bytes).
using ACRows = QList<std::pair<QByteArray, QByteArray>>;

inline ACRows DeviceACRows(const Kind &k)
{
    const QByteArray list = Device(k, "ACIndex", 22400);
    const B::Reader r(list);
    ACRows rows;
    for (int at = 0; at + B::ACRecord <= list.size(); at += B::ACRecord) {
        QByteArray index = r.bytes(at, 22);
        if (const qsizetype zero = index.indexOf('\0'); zero >= 0)
            index.truncate(zero);
        rows.append({index, r.bytes(at + 24, int(std::min(r.u16(at + 22), 256u)))});
    }
    return rows;
}

inline QByteArray OtherACData(std::mt19937 &r, const ACRows &rows)
{
    for (;;) {
        QByteArray data;
        for (int n = 1 + OtherDraw(r, 6); n > 0; --n)
            data += char(OtherDraw(r, 256));
        if (std::none_of(rows.begin(), rows.end(), [&](const auto &row) { return row.second == data; }))
            return data;
    }
}

inline bool OtherStoresACRows(const Kind &k, const ACRows &rows)
{
    QByteArray list;
    for (const auto &[index, data] : rows)
        list += B::ACRecordOf(index, data);
    return OtherStores(k, "ACIndex", list);
}

// Rows added at the end until the device holds `count` (none when it holds that many).
inline QString OtherAddsACRows(const Kind &k, std::mt19937 &r, int count)
{
    ACRows rows = DeviceACRows(k);
    QStringList added;
    while (rows.size() < count) {
        QByteArray index = "o" + QByteArray::number(rows.size()) + QByteArray::number(OtherDraw(r, 1000));
        const QByteArray data = OtherACData(r, rows);
        added << QString::fromLatin1(index + ' ' + data.toHex());
        rows.append({std::move(index), data});
    }
    if (added.isEmpty() || !OtherStoresACRows(k, rows))
        return {};
    return QStringLiteral("AC rows added: ") + added.join(QStringLiteral(", "));
}

// A row's data changed, or, when `dropAllowed` and no program of the device's
// output refers past the first row, every row but the first dropped.
inline QString OtherChangesACRows(const Kind &k, std::mt19937 &r, bool dropAllowed)
{
    ACRows rows = DeviceACRows(k);
    if (rows.isEmpty())
        return OtherAddsACRows(k, r, 1);
    const int high = HighestACUsed(Device(k, "OutputTS"), Device(k, "Param", B::ParamSize), std::nullopt);
    if (dropAllowed && rows.size() > 1 && high < 1 && OtherDraw(r, 2) == 0) {
        rows.resize(1);
        return OtherStoresACRows(k, rows) ? QStringLiteral("AC rows but the first dropped") : QString();
    }
    const int row = OtherDraw(r, int(rows.size()));
    rows[row].second = OtherACData(r, rows);
    if (!OtherStoresACRows(k, rows))
        return {};
    return QStringLiteral("AC row %1's data %2").arg(row + 1).arg(QString::fromLatin1(rows[row].second.toHex()));
}

// The first program of the device's output that is not scrambled as a whole
// gets its first stream scrambled on channel 1 (AC index 0, ECM PID `ecm`)
// and disabled, as a console that keeps a disabled stream's settings leaves
// it: the stream goes out no more, and neither do its ECMs. Needs channel 1
// in use (the caller gives the device an access-criteria row); what it did,
// empty when nothing.
inline QString OtherDisablesScrambledStream(const Kind &k, unsigned ecm)
{
    QByteArray out = Device(k, "OutputTS");
    const std::optional<B::OutputBlock> decoded = B::DecodeOutput(out);
    const QByteArray param = Device(k, "Param", B::ParamSize);
    if (!decoded || param.size() != B::ParamSize || !(B::Reader(param).u16(16) & 1))
        return {};
    int at = 6;
    for (const B::OutputSlot &slot : decoded->programs) {
        if (slot.scrambleMode != 1 && !slot.pids.empty()) {
            const int entry = at + 108;
            PutU16(out, at + 96, 2);
            PutU16(out, entry + 6, slot.pids.front().outputPid | 0x4000u);
            PutU16(out, entry + 8, 1);
            out[entry + 12] = 0;
            PutU16(out, entry + 14, ecm);
            if (!OtherStores(k, "OutputTS", out))
                return {};
            return QStringLiteral("program %1's stream %2 scrambled with ECM PID %3 and disabled")
                .arg(slot.outputProgram).arg(slot.pids.front().outputPid & 0x1FFF).arg(ecm);
        }
        at += 108 + 18 * int(slot.pids.size());
    }
    return {};
}

}  // namespace muxscrsteps
