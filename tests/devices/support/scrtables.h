// The scramblers' PMT slots and CAT as an Apply may send them again: every
// Apply sets the CA descriptors of the PMTs and the CAT from the channel and
// program settings, so those (with the length words and CRCs around them)
// may differ from what was stored; every other byte goes back as stored.
// Shared by the generated scrambler tests and the device-window fuzz target.
#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>

namespace generatedscr {

inline quint8 U8(const QByteArray &b, int at) { return quint8(b[at]); }

// A PMT or CAT section as an Apply may write it again: every byte but
// section_length with the four bits above it, the low 12 bits of the loop
// lengths, the CRC and the CA descriptors (tag 9). Nothing when the bytes do not hold such a section.
inline std::optional<QByteArray> WithoutCA(const QByteArray &s)
{
    if (s.size() < 3 || (U8(s, 0) != 0x01 && U8(s, 0) != 0x02))
        return std::nullopt;
    const int end = ((U8(s, 1) & 0x0F) << 8 | U8(s, 2)) + 3 - 4;
    const bool pmt = U8(s, 0) == 0x02;
    if (end + 4 > s.size() || end < (pmt ? 12 : 8))
        return std::nullopt;
    QByteArray out = s.left(1);
    int at = 0;
    // Descriptors from `at` up to `stop`, CA ones left out.
    const auto descriptors = [&](int stop) {
        while (at + 2 <= stop && at + 2 + U8(s, at + 1) <= stop) {
            if (U8(s, at) != 0x09)
                out += s.mid(at, 2 + U8(s, at + 1));
            at += 2 + U8(s, at + 1);
        }
        return at == stop;
    };
    if (!pmt) {
        out += s.mid(3, 5);
        at = 8;
        return descriptors(end) ? std::optional(out) : std::nullopt;
    }
    out += s.mid(3, 7) + char(U8(s, 10) & 0xF0);
    at = 12;
    if (!descriptors(std::min(end, 12 + ((U8(s, 10) & 0x0F) << 8 | U8(s, 11)))))
        return std::nullopt;
    while (at + 5 <= end) {
        out += s.mid(at, 3) + char(U8(s, at + 3) & 0xF0);
        const int stop = at + 5 + ((U8(s, at + 3) & 0x0F) << 8 | U8(s, at + 4));
        at += 5;
        if (stop > end || !descriptors(stop))
            return std::nullopt;
    }
    return at == end ? std::optional(out) : std::nullopt;
}

inline int SectionRoom(const QByteArray &s) { return s.size() < 3 ? 0 : ((U8(s, 1) & 0x0F) << 8 | U8(s, 2)) + 3; }

// The PMT slots or the CAT as sent or saved against what was stored: the
// same bytes, or the same sections but for their CA descriptors (and
// length words and CRC), with the bytes past each section in its slot as
// stored. An empty slot is made into its program's PMT and a CAT goes as
// its section alone (none when it has no descriptor): see RewritesOf.
inline std::optional<QString> TablesDiffer(bool pmt, const QByteArray &got, const QByteArray &want)
{
    if (got == want)
        return std::nullopt;
    if (!pmt) {
        if (want.isEmpty() || U8(want, 0) == 0xFF)
            return std::nullopt;  // no CAT stored: the window makes its own
        const auto wanted = WithoutCA(want.left(SectionRoom(want)));
        const QByteArray empty = want.left(1) + want.mid(3, 5);
        if (got.isEmpty() && wanted == empty)
            return std::nullopt;
        // A device keeps what lies past a shorter block as it was.
        const int room = SectionRoom(got);
        const auto sent = WithoutCA(got.left(room));
        if (room <= got.size() && got.mid(room) == want.mid(room, got.size() - room) && wanted && sent == wanted)
            return std::nullopt;
        return QStringLiteral("CAT: %1, stored %2")
            .arg(QString::fromLatin1(sent.value_or("?").toHex(' ')), QString::fromLatin1(wanted.value_or("?").toHex(' ')));
    }
    if (got.size() != want.size())
        return QStringLiteral("%1 bytes of PMT slots").arg(got.size());
    for (int at = 0; at < want.size(); at += 367) {
        const QByteArray g = got.mid(at, 367), w = want.mid(at, 367);
        const int used = U8(g, 0) == 0xFF && g == w ? 0 : SectionRoom(g);
        if (used > 367 || g.mid(used) != w.mid(used))
            return QStringLiteral("PMT slot %1 past its section").arg(at / 367);
        const bool madeUp = U8(w, 0) == 0xFF || SectionRoom(w) > 367;
        const auto wanted = WithoutCA(w.left(SectionRoom(w)));
        const auto sent = WithoutCA(g.left(used));
        if (!madeUp && (!wanted || sent != wanted))
            return QStringLiteral("PMT slot %1: %2, stored %3")
                .arg(at / 367)
                .arg(QString::fromLatin1(sent.value_or("?").toHex(' ')), QString::fromLatin1(wanted.value_or("?").toHex(' ')));
    }
    return std::nullopt;
}

}  // namespace generatedscr
