// Two multiplexers of one type side by side: every block the stand-in holds
// for each, compared byte for byte, and what a receiver of each output port
// finds in them, decoded here (muxblockdecode.h), not by the console's codecs.
#pragma once

#include "tests/devices/support/muxblockdecode.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace muxtwin {

// One stored block of a device: its name and index.
struct BlockName {
    QByteArray name;
    int index = 0;
    friend bool operator==(const BlockName &, const BlockName &) = default;
    friend bool operator<(const BlockName &a, const BlockName &b)
    {
        return a.name != b.name ? a.name < b.name : a.index < b.index;
    }
};

using Stored = std::map<BlockName, QByteArray>;

// The blocks an Apply or a parse of a multiplexer may write: its parameter
// and lookup blocks, and per output port the program block and the tables.
inline std::vector<BlockName> WrittenBlocks(bool oldMux, int outputs)
{
    const QByteArray prefix = oldMux ? "Mux" : "NewMux";
    std::vector<BlockName> names{{prefix + "Param", 0}, {prefix + "Lut", 0}};
    if (oldMux)
        for (const char *shortName : {"OutputSDT", "OutputCAT"})
            names.push_back({shortName, 0});
    for (int p = 0; p < outputs; ++p) {
        names.push_back({oldMux ? QByteArray("MuxOutputTS") : QByteArray("NewMuxOneOutputTS"), p});
        for (const char *table : {"PAT", "CAT", "PMT", "SDT", "NIT"})
            names.push_back({prefix + "Output" + table, p});
    }
    return names;
}

inline Stored StoredOf(const QString &ip, const std::vector<BlockName> &names)
{
    Stored out;
    for (const BlockName &n : names)
        out[n] = windowtest::LoadFromStandIn(n.name.constData(), ip, 65536, n.index);
    return out;
}

// The program blocks of the output ports alone.
inline Stored ProgramBlocks(const Stored &all)
{
    Stored out;
    for (const auto &[name, bytes] : all)
        if (name.name.endsWith("OutputTS"))
            out[name] = bytes;
    return out;
}

inline QString Numbers(const std::vector<int> &numbers)
{
    QStringList out;
    for (int n : numbers)
        out << QString::number(n);
    return QLatin1Char('{') + out.join(QLatin1Char(',')) + QLatin1Char('}');
}

// A port's tables as a receiver reads them, for a fault's text: the
// programs of the block, each PMT with its streams and their descriptors,
// the SDT's services, the CAT's CA PIDs.
inline QString PortTables(const Stored &s, bool oldMux, int port)
{
    const QByteArray prefix = oldMux ? "Mux" : "NewMux";
    const auto at = [&](const QByteArray &name) {
        const auto it = s.find({name, port});
        return it == s.end() ? QByteArray() : it->second;
    };
    QStringList out;
    if (const auto block = muxdecode::DecodeBlock(at(oldMux ? "MuxOutputTS" : "NewMuxOneOutputTS"),
                                                  oldMux ? muxdecode::OldMux : muxdecode::NewMux)) {
        std::vector<int> numbers;
        for (const muxdecode::Program &p : block->programs)
            numbers.push_back(p.outputNumber);
        out << QStringLiteral("programs %1").arg(Numbers(numbers));
    } else {
        out << QStringLiteral("a block that does not read");
    }
    for (const muxdecode::Pmt &pmt : muxdecode::DecodePmts(at(prefix + "OutputPMT"))) {
        QStringList streams;
        for (std::size_t i = 0; i < pmt.streams.size(); ++i)
            streams << QStringLiteral("%1/%2[%3]").arg(pmt.streams[i].first).arg(pmt.streams[i].second)
                           .arg(QString::fromLatin1(pmt.esInfo[i].toHex()));
        out << QStringLiteral("PMT %1 PCR %2 [%3] %4").arg(pmt.programNumber).arg(pmt.pcrPid)
                   .arg(QString::fromLatin1(pmt.programInfo.toHex()), streams.join(QLatin1Char(' ')));
    }
    out << QStringLiteral("SDT %1").arg(Numbers(muxdecode::SdtServiceIds(at(prefix + "OutputSDT"))));
    out << QStringLiteral("CAT %1").arg(Numbers(muxdecode::CatCaPids(at(prefix + "OutputCAT"))));
    return out.join(QStringLiteral("; "));
}

// An input's CAT section: one CA descriptor (CA system, EMM PID) each.
inline QByteArray InputCat(const std::vector<std::pair<int, int>> &descriptors)
{
    QByteArray s("\x01\xB0\x00\xFF\xFF\xC1\x00\x00", 8);
    for (const auto &[cas, pid] : descriptors)
        s += QByteArray("\x09\x04", 2) + char(cas >> 8) + char(cas) + char(0xE0 | pid >> 8) + char(pid);
    s[2] = char(s.size() - 3 + 4);
    const uint32_t crc = muxdecode::Crc32(s);
    for (int shift : {24, 16, 8, 0})
        s += char(crc >> shift);
    return s;
}

// The input program block (port records one after another) with each
// record's EMM list replaced by the one PID `pidOf` gives its port; nothing
// when a record runs past the bytes.
inline std::optional<QByteArray> WithInputEmms(const QByteArray &allTs, const std::function<int(int port)> &pidOf)
{
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8 & 0xFF); };
    QByteArray out;
    for (qsizetype at = 0; at + 8 <= allTs.size();) {
        const int length = muxdecode::Le16(allTs, at);
        const int programs = muxdecode::Le16(allTs, at + 6);
        if (length < 8 || at + length > allTs.size())
            return std::nullopt;
        QByteArray record = allTs.mid(at, length);
        qsizetype end = 8 + 4 * qsizetype(programs);
        for (int k = 0; k < programs; ++k) {
            if (end + 2 > record.size() || muxdecode::Le16(record, end) < 2)
                return std::nullopt;
            end += muxdecode::Le16(record, end);
        }
        if (end > record.size())
            return std::nullopt;
        record = record.left(end) + le16(1) + le16(pidOf(muxdecode::Le16(record, 4)));
        record.replace(0, 2, le16(int(record.size())));
        out += record;
        at += length;
    }
    return out;
}

// A CAT block as compared with its twin's: each section whole with a
// CRC that holds, its private_indicator bit left out (with the CRC over
// it). The CAT edits write that bit by the order of their own steps (an
// "Add" sets it, a "Remove" clears it), and a step cut short and its
// follow-up may take the same edits in another order; no receiver reads it.
inline QByteArray CatAsCompared(const QByteArray &block)
{
    QByteArray out;
    qsizetype at = 0;
    for (QByteArray s : muxdecode::Sections(block)) {
        at += s.size();
        if (s.size() < 8 || muxdecode::Crc32(s) != 0)
            return block; // compared as stored: a section that does not hold is told whole
        s[1] = char(uint8_t(s[1]) & ~0x40);
        out += s.left(s.size() - 4);
    }
    return out + block.mid(at);
}

// Two stored blocks of one name alike, CAT blocks as CatAsCompared.
inline bool SameBlock(const BlockName &name, const QByteArray &a, const QByteArray &b)
{
    return a == b || (name.name.endsWith("CAT") && CatAsCompared(a) == CatAsCompared(b));
}

// Every block of the two devices byte for byte (CAT blocks as
// CatAsCompared); a difference is told with the decoded tables of its port
// on both.
inline QStringList TwinDifferences(const Stored &device, const Stored &twin, bool oldMux)
{
    QStringList faults;
    std::vector<int> ports;
    for (const auto &[name, bytes] : device) {
        const auto it = twin.find(name);
        const QByteArray other = it == twin.end() ? QByteArray() : it->second;
        if (SameBlock(name, bytes, other))
            continue;
        qsizetype at = 0;
        while (at < bytes.size() && at < other.size() && bytes[at] == other[at])
            ++at;
        faults << QStringLiteral("%1 %2 differs at byte %3: %4 | twin %5")
                      .arg(QString::fromLatin1(name.name)).arg(name.index).arg(at)
                      .arg(QString::fromLatin1(bytes.mid(at, 12).toHex(' ')), QString::fromLatin1(other.mid(at, 12).toHex(' ')));
        if (std::find(ports.begin(), ports.end(), name.index) == ports.end())
            ports.push_back(name.index);
    }
    for (int p : ports)
        faults << QStringLiteral("port %1 of the device: %2").arg(p + 1).arg(PortTables(device, oldMux, p))
               << QStringLiteral("port %1 of the twin: %2").arg(p + 1).arg(PortTables(twin, oldMux, p));
    return faults;
}

// What a receiver of each port finds amiss (muxdecode::ReceiverFaults, the
// input PMTs read from the device at `ip`).
inline QStringList ReceiverFaults(const Stored &s, bool oldMux, int outputs, const QString &ip)
{
    QStringList faults;
    const QByteArray prefix = oldMux ? "Mux" : "NewMux";
    const muxdecode::InputPmtsOf inputPmts = [&](int input) {
        return windowtest::LoadFromStandIn((prefix + "InputPMT").constData(), ip, 81920, input);
    };
    for (int p = 0; p < outputs; ++p) {
        const auto at = [&](const QByteArray &name) {
            const auto it = s.find({name, p});
            return it == s.end() ? QByteArray() : it->second;
        };
        const auto block = muxdecode::DecodeBlock(at(oldMux ? "MuxOutputTS" : "NewMuxOneOutputTS"),
                                                  oldMux ? muxdecode::OldMux : muxdecode::NewMux);
        if (!block) {
            faults << QStringLiteral("port %1: the block does not read").arg(p + 1);
            continue;
        }
        for (const QString &f : muxdecode::ReceiverFaults(*block, at(prefix + "OutputPMT"), at(prefix + "OutputSDT"),
                                                          at(prefix + "OutputCAT"), true, inputPmts))
            faults << QStringLiteral("port %1 receiver: %2").arg(p + 1).arg(f);
    }
    return faults;
}

} // namespace muxtwin
