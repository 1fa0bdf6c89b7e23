// Stored descriptors and section bytes made from fixed seeds, for the checks
// that a page filled from stored bytes and confirmed without an edit gives
// the same bytes back. Nothing here knows a descriptor's syntax: each test
// builds its items from these pieces.
#pragma once

#include "psi/psirecords.h"
#include "tests/support/seeds.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <random>

namespace storedgen {

// One generator per seed; the same seed gives the same items on every run.
class Gen {
public:
    explicit Gen(uint32_t seed) : m_rng(seed) {}

    // An empty range (hi below lo) is a fault of the generator that asks for it.
    int between(int lo, int hi)
    {
        if (hi < lo)
            qFatal("storedgen: empty range %d..%d asked for", lo, hi);
        return std::uniform_int_distribution<int>(lo, hi)(m_rng);
    }
    uint8_t byte() { return uint8_t(between(0, 255)); }
    bool chance(int percent) { return between(0, 99) < percent; }

    QByteArray bytes(int count)
    {
        QByteArray b;
        for (int i = 0; i < count; ++i)
            b.append(char(byte()));
        return b;
    }

    // Text bytes from the whole 8-bit range, with blanks, control bytes,
    // 0x85 and 0xA0 often at either end.
    QByteArray text(int count)
    {
        static const uint8_t edges[] = {0x20, 0x20, 0x09, 0x0A, 0x0B, 0x0D, 0x00, 0x85, 0xA0, 0x1F};
        QByteArray b = bytes(count);
        if (count > 0 && chance(50))
            b[0] = char(edges[between(0, int(sizeof edges) - 1)]);
        if (count > 1 && chance(50))
            b[count - 1] = char(edges[between(0, int(sizeof edges) - 1)]);
        return b;
    }

    // Now and then cut to fewer bytes than a page's fixed fields hold (the
    // longest fixed layout a page shows is 11 bytes): a stored descriptor may
    // be shorter than the layout its page shows.
    QByteArray sometimesShort(QByteArray b)
    {
        if (chance(8))
            b.truncate(between(0, int(std::min<qsizetype>(b.size(), 12))));
        return b;
    }

private:
    std::mt19937 m_rng;
};

// A descriptor slot of `tag` holding `data` (at most 255 bytes are kept).
inline psi::TDescriptorSlot Descriptor(uint8_t tag, const QByteArray &data)
{
    psi::TDescriptorSlot d{};
    d.tag = tag;
    const int n = int(std::min<qsizetype>(data.size(), 255));
    d.length = uint8_t(n);
    for (int i = 0; i < n; ++i)
        d.data[std::size_t(i)] = uint8_t(data[i]);
    return d;
}

// The bytes as spaced hex pairs, for a failure's message.
inline QString Hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }

} // namespace storedgen
