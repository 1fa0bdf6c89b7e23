// The CA descriptors a scrambler's CAT and PMTs carry after an Apply,
// stated from the channels' in-use state, not from the window's pass over
// the tables. The device's bytes are decoded here (ParseCAT), apart from
// the console's section codecs.
// - CAT: every channel in use after the Apply has its descriptor (CA system
//   id, EMM PID in its low 13 bits), once. A CA descriptor of a channel's CA
//   system, or on a channel's EMM PID, that no channel in use owns is one
//   the console made for a value no longer held: it takes the place of a
//   missing one (its CA system and PID rewritten, the bits above the PID
//   kept), or goes; what is still
//   missing is appended, in channel order. Every other descriptor stays
//   where it was.
// - PMTs: a channel in use gets, in every program scrambled as a whole, its
//   descriptor (CA system id, the program's ECM PID) at the end of the
//   program loop unless one matches in the low 13 bits of the PID; in every
//   other program, in the loop of each scrambled stream, (CA system id, the
//   stream's ECM PID) unless one matches.
#pragma once

#include "psi/crc32.h"
#include "tests/devices/support/scrtables.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace scrca {

constexpr int kChannels = 4;
constexpr int kProgramSize = 436;
constexpr int kPmtSlot = 367;

struct Channel {
    quint16 cas = 0;
    quint16 emm = 0;
    bool used = false;
};
using Channels = std::array<Channel, kChannels>;
using Use = std::array<bool, kChannels>;

inline quint16 Le16(const QByteArray &b, int at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }

// Channel c (0-3) of a scrambler parameter block: its record at 20 + 20c,
// the EMM PID at 8 in it, the CA system id in the high half of the 32-bit
// word at 12; in use when bit c of the word at 0 is set.
inline std::optional<Channels> ChannelsOf(const QByteArray &param)
{
    if (param.size() < 100)
        return std::nullopt;
    Channels out;
    for (int c = 0; c < kChannels; ++c)
        out[std::size_t(c)] = {Le16(param, 20 + 20 * c + 14), Le16(param, 20 + 20 * c + 8), (Le16(param, 0) >> c & 1) != 0};
    return out;
}

inline Use UseOf(const Channels &channels)
{
    Use use{};
    for (int c = 0; c < kChannels; ++c)
        use[std::size_t(c)] = channels[std::size_t(c)].used;
    return use;
}

inline QByteArray CADescriptor(quint16 cas, quint16 pid)
{
    return QByteArray::fromHex("0904") + char(cas >> 8) + char(cas & 0xFF) + char(pid >> 8) + char(pid & 0xFF);
}

// The first CA descriptor of `loop` with `cas` and, under `mask`, `pid`; -1
// when none.
inline int FirstMatch(const std::vector<QByteArray> &loop, quint16 cas, quint16 pid, quint16 mask = 0xFFFF)
{
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const QByteArray &d = loop[k];
        if (d.size() >= 6 && quint8(d[0]) == 0x09 && quint8(d[1]) >= 4 && (quint8(d[2]) << 8 | quint8(d[3])) == cas
            && ((quint8(d[4]) << 8 | quint8(d[5])) & mask) == (pid & mask))
            return int(k);
    }
    return -1;
}

// A CAT section: its eight header bytes and its descriptors.
struct CAT {
    QByteArray head;
    std::vector<QByteArray> descriptors;
};

// The CAT at the start of a block as a window reads it; one whose
// section_length is below 9 reads as an empty CAT. Nothing when the
// descriptors do not fill the section.
inline std::optional<CAT> ParseCAT(const QByteArray &block)
{
    const int room = generatedscr::SectionRoom(block);
    if (block.size() < 3 || quint8(block[0]) != 0x01 || room > block.size())
        return std::nullopt;
    if (room < 12)
        return CAT{QByteArray::fromHex("01b009ffffc10000"), {}};
    CAT cat{block.left(8), {}};
    int at = 8;
    for (const int end = room - 4; at < end; at += 2 + quint8(block[at + 1])) {
        if (at + 2 > end || at + 2 + quint8(block[at + 1]) > end)
            return std::nullopt;
        cat.descriptors.push_back(block.mid(at, 2 + quint8(block[at + 1])));
    }
    return cat;
}

// The section's bytes: its length and CRC made from its descriptors.
inline QByteArray SectionOf(const CAT &cat)
{
    QByteArray s = cat.head;
    for (const QByteArray &d : cat.descriptors)
        s += d;
    const int length = int(s.size()) + 4 - 3;
    s[1] = char((quint8(s[1]) & 0xF0) | (length >> 8 & 0x0F));
    s[2] = char(length & 0xFF);
    const quint32 crc = psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size())});
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(crc >> shift & 0xFF);
    return s;
}

// The CAT after an Apply that left `usedAfter` in use (see the head of the
// file; the channels the device held in use, `heldUsed`, make no
// difference). A descriptor appended clears bit 2 of the four bits above
// section_length.
inline CAT CATAfterApply(CAT cat, const Channels &channels, const Use &, const Use &usedAfter)
{
    const auto pidOf = [](const QByteArray &d) { return quint16((quint8(d[4]) << 8 | quint8(d[5])) & 0x1FFF); };
    const auto casOf = [](const QByteArray &d) { return quint16(quint8(d[2]) << 8 | quint8(d[3])); };
    const auto isCA = [](const QByteArray &d) { return d.size() >= 6 && quint8(d[0]) == 0x09 && quint8(d[1]) >= 4; };
    std::vector<std::pair<quint16, quint16>> wanted;
    for (int c = 0; c < kChannels; ++c) {
        const std::pair<quint16, quint16> p{channels[std::size_t(c)].cas, quint16(channels[std::size_t(c)].emm & 0x1FFF)};
        if (usedAfter[std::size_t(c)] && std::find(wanted.begin(), wanted.end(), p) == wanted.end())
            wanted.push_back(p);
    }
    const auto consoles = [&](const QByteArray &d) {
        for (const Channel &ch : channels)
            if (ch.cas == casOf(d) || (ch.emm & 0x1FFF) == pidOf(d))
                return true;
        return false;
    };
    std::vector<bool> kept(cat.descriptors.size(), false);
    std::vector<std::pair<quint16, quint16>> missing;
    for (const auto &[cas, pid] : wanted) {
        std::size_t k = 0;
        while (k < cat.descriptors.size()
               && (kept[k] || !isCA(cat.descriptors[k]) || casOf(cat.descriptors[k]) != cas || pidOf(cat.descriptors[k]) != pid))
            ++k;
        if (k < cat.descriptors.size())
            kept[k] = true;
        else
            missing.push_back({cas, pid});
    }
    std::vector<QByteArray> out;
    std::size_t next = 0;
    for (std::size_t k = 0; k < cat.descriptors.size(); ++k) {
        QByteArray d = cat.descriptors[k];
        if (!kept[k] && isCA(d) && consoles(d)) {
            if (next == missing.size())
                continue;
            const quint16 kept = quint16(quint8(d[4]) << 8 & 0xE000);
            d.replace(2, 4, CADescriptor(missing[next].first, quint16(kept | missing[next].second)).mid(2));
            ++next;
        }
        out.push_back(d);
    }
    for (; next < missing.size(); ++next) {
        out.push_back(CADescriptor(missing[next].first, missing[next].second));
        cat.head[1] = char(quint8(cat.head[1]) & 0xBF);
    }
    cat.descriptors = out;
    return cat;
}

// The CAT block the device holds after an Apply sent `cat` over `block`: the
// section over the block's start (the device keeps what lies past it); a CAT
// without descriptors is not sent.
inline QByteArray SentOver(const QByteArray &block, const CAT &cat)
{
    if (cat.descriptors.empty())
        return block;
    const QByteArray s = SectionOf(cat);
    return s.size() >= block.size() ? s : s + block.mid(s.size());
}

// The CAT block after channel `k` (1-4), out of use in the held parameter
// block, was switched on and Applied, and, when `andOff`, switched off and
// Applied again; nothing when the held blocks hold no such state.
inline std::optional<QByteArray> CATAfterSwitch(const QByteArray &catBlock, const QByteArray &param, int k, bool andOff)
{
    const std::optional<Channels> channels = ChannelsOf(param);
    std::optional<CAT> cat = ParseCAT(catBlock);
    if (!channels || !cat || k < 1 || k > kChannels || (*channels)[std::size_t(k - 1)].used)
        return std::nullopt;
    const Use held = UseOf(*channels);
    Use on = held;
    on[std::size_t(k - 1)] = true;
    *cat = CATAfterApply(*cat, *channels, held, on);
    QByteArray block = SentOver(catBlock, *cat);
    if (andOff) {
        *cat = CATAfterApply(*cat, *channels, on, held);
        block = SentOver(block, *cat);
    }
    return block;
}

// The CAT block after an Apply that sent the CAT with every channel as
// held: each channel in use that the held CAT lacks gets its descriptor
// (in the place of one no channel in use owns, or appended). Nothing when
// the held CAT lacks none and holds no such one (or the blocks hold no CAT
// and channels).
inline std::optional<QByteArray> CATCompleted(const QByteArray &catBlock, const QByteArray &param)
{
    const std::optional<Channels> channels = ChannelsOf(param);
    std::optional<CAT> cat = ParseCAT(catBlock);
    if (!channels || !cat)
        return std::nullopt;
    const std::vector<QByteArray> before = cat->descriptors;
    const Use held = UseOf(*channels);
    *cat = CATAfterApply(*cat, *channels, held, held);
    if (cat->descriptors == before)
        return std::nullopt;
    return SentOver(catBlock, *cat);
}

// The CA descriptors of a held PMT, loop by loop (the program loop, then
// each stream's, each sorted), with channel `c`'s added as an Apply adds
// them for the program's record.
inline std::vector<std::vector<QByteArray>> WithChannel(std::vector<std::vector<QByteArray>> loops,
                                                        const QByteArray &record, const Channels &channels, int c)
{
    const Channel &ch = channels[std::size_t(c)];
    const auto add = [&](std::size_t l, quint16 pid, quint16 mask) {
        if (l < loops.size() && FirstMatch(loops[l], ch.cas, pid, mask) < 0)
            loops[l].push_back(CADescriptor(ch.cas, pid));
    };
    if (record.size() < kProgramSize)
        return loops;
    if (quint8(record[140]) == 1) {
        add(0, Le16(record, 146 + 2 * c), 0x1FFF);
    } else {
        // Streams of type 127 have no loop in the PMT.
        const int streams = std::min(Le16(record, 12) & 0xFF, 20);
        for (int j = 0, es = 0; j < streams; ++j) {
            if (quint8(record[54 + j]) == 0x7F)
                continue;
            if (quint8(record[155 + j]) == 1)
                add(std::size_t(1 + es), Le16(record, 256 + 40 * c + 2 * j), 0xFFFF);
            ++es;
        }
    }
    for (auto &l : loops)
        std::sort(l.begin(), l.end());
    return loops;
}

}  // namespace scrca
