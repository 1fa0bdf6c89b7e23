// Stored items of the SDT sheet made from fixed seeds: descriptors of each
// page kind (cut short or followed by stray bytes now and then), section
// headers, service entries and mosaic cell records.
#pragma once

#include "psi/psirecords.h"
#include "tests/psieditor/support/storedgen.h"

#include <QByteArray>

#include <functional>
#include <vector>

namespace sdtgen {

using storedgen::Gen;

// A text with its length byte in front.
inline QByteArray Sized(Gen &g, int maxLength)
{
    const QByteArray text = g.text(g.between(0, maxLength));
    return QByteArray(1, char(text.size())) + text;
}

// Stored data cut short or followed by stray bytes, now and then.
inline QByteArray Ragged(Gen &g, QByteArray data)
{
    if (g.chance(10))
        data.truncate(g.between(0, int(data.size())));
    else if (g.chance(15))
        data += g.bytes(g.between(1, 6));
    return data.left(255);
}

inline QByteArray ServiceData(Gen &g)
{
    return Ragged(g, QByteArray(1, char(g.byte())) + Sized(g, 40) + Sized(g, 40));
}

inline QByteArray MultilingualData(Gen &g)
{
    QByteArray d;
    for (int k = g.between(0, 6); k > 0; --k)
        d += g.text(3) + Sized(g, 20) + Sized(g, 20);
    return Ragged(g, d);
}

// Entries the page takes as they are: a code of three letters, a service
// name that is not empty (the provider may be), up to 255 bytes in all.
inline QByteArray PlainMultilingualData(Gen &g)
{
    const auto letters = [&g](int n) {
        QByteArray t;
        for (int i = 0; i < n; ++i)
            t.append(char(g.between('a', 'z')));
        return t;
    };
    QByteArray d;
    for (int k = g.between(1, 8); k > 0; --k) {
        const QByteArray provider = letters(g.between(0, 20)), name = letters(g.between(1, 20));
        const QByteArray entry = letters(3) + char(provider.size()) + provider + char(name.size()) + name;
        if (d.size() + entry.size() > 255)
            break;
        d += entry;
    }
    return d;
}

inline QByteArray LinkageData(Gen &g)
{
    static const uint8_t types[] = {0, 1, 2, 4, 7, 8, 8, 8, 0x20, 0x80, 0xFE, 0xFF};
    QByteArray d = g.bytes(6);
    const uint8_t type = types[g.between(0, int(sizeof types) - 1)];
    d.append(char(type));
    if (type == 8) {
        const uint8_t handOver = g.byte();
        d.append(char(handOver));
        d += g.bytes((handOver & 1) ? 2 : 4);
    }
    return Ragged(g, d + g.bytes(g.between(0, 40)));
}

inline QByteArray TelephoneData(Gen &g)
{
    const uint8_t b1 = g.byte();
    const uint8_t b2 = g.byte();
    const int length = ((b1 >> 5) & 3) + ((b1 >> 2) & 7) + (b1 & 3) + ((b2 >> 4) & 7) + (b2 & 15);
    return Ragged(g, QByteArray(1, char(g.byte())) + char(b1) + char(b2) + g.text(length));
}

inline QByteArray DataBroadcastData(Gen &g)
{
    return Ragged(g, g.bytes(3) + Sized(g, 30) + g.text(3) + Sized(g, 40));
}

// The linkage byte and identifiers of a mosaic entry.
inline QByteArray MosaicLinkage(Gen &g)
{
    const uint8_t linkage = uint8_t(g.chance(80) ? g.between(0, 4) : g.byte());
    return QByteArray(1, char(linkage)) +
           g.bytes(linkage == 1 ? 2 : linkage == 2 || linkage == 3 ? 6 : linkage == 4 ? 8 : 0);
}

// Entries of random members (mostly refused: cells not connected, or
// outside the grid), or, more often, logical cells that the page takes:
// each a run of cells along one row, ids apart, reserved bits random, now
// and then split between two entries of the same id. With `sharedCell`
// the logical cells are such, and the first is split between two entries
// of its id that both name one of its cells.
inline QByteArray MosaicData(Gen &g, bool sharedCell = false)
{
    // Four columns or more leave the first logical cell room for two members.
    const uint8_t head = sharedCell ? uint8_t(g.byte() | 0x30) : g.byte();
    QByteArray d(1, char(head));
    if (!sharedCell && g.chance(30)) {
        for (int k = g.between(0, 5); k > 0; --k) {
            d += g.bytes(2);
            const int n = g.between(0, 4);
            d.append(char(n));
            for (int i = 0; i < n; ++i)
                d.append(char(g.chance(90) ? (g.byte() & 0xC0) | g.between(0, 15) : g.byte()));
            d += MosaicLinkage(g);
        }
        return Ragged(g, d);
    }
    const int cols = ((head >> 4) & 7) + 1;
    const int cells = cols * ((head & 7) + 1);
    int next = g.between(0, 2);
    for (int id = g.between(0, 3); next < cells && id < 64 && d.size() < 200; id += g.between(1, 12)) {
        const bool shared = sharedCell && d.size() == 1;
        const int run = std::min(g.between(shared ? 2 : 1, 4), cols - next % cols);
        const QByteArray head = QByteArray(1, char(id << 2 | g.between(0, 3))) +
                                char(g.chance(70) ? g.between(0, 7) : g.byte());
        QByteArray members;
        for (int i = 0; i < run; ++i)
            members.append(char((g.chance(70) ? 0 : g.between(0, 3) << 6) | (next + i)));
        if (g.chance(30))
            std::reverse(members.begin(), members.end());
        const QByteArray linkage = MosaicLinkage(g);
        // Now and then one logical cell in two entries of its id, as the
        // encoding allows: its members split between them, and now and then
        // one cell named in both.
        const int split = run > 1 && (shared || g.chance(35)) ? g.between(1, run - 1) : run;
        d += head + char(split) + members.left(split) + linkage;
        QByteArray second = members.mid(split);
        if (shared || g.chance(25))
            second.prepend(members.at(split - 1));
        if (!second.isEmpty())
            d += head + char(second.size()) + second + linkage;
        next += run + g.between(0, cols);
    }
    return sharedCell ? d : Ragged(g, d);
}

struct PageCase {
    const char *page;
    std::function<psi::TDescriptorSlot(Gen &)> make;
};

inline psi::TDescriptorSlot Tagged(Gen &g, uint8_t tag, const QByteArray &data)
{
    return storedgen::Descriptor(tag, g.sometimesShort(data));
}

inline const std::vector<PageCase> &PageCases()
{
    static const std::vector<PageCase> cases = {
        {"sdt service", [](Gen &g) { return Tagged(g, 0x48, ServiceData(g)); }},
        {"sdt generic", [](Gen &g) { return Tagged(g, g.byte(), g.bytes(g.between(0, 255))); }},
        {"sdt multilingual", [](Gen &g) { return Tagged(g, 0x5D, MultilingualData(g)); }},
        {"sdt mosaic", [](Gen &g) { return Tagged(g, 0x51, MosaicData(g)); }},
        {"sdt linkage", [](Gen &g) { return Tagged(g, 0x4A, LinkageData(g)); }},
        {"sdt nvod", [](Gen &g) { return Tagged(g, 0x4B, g.bytes(g.between(0, 255))); }},
        {"sdt caid", [](Gen &g) { return Tagged(g, 0x53, g.bytes(g.between(0, 255))); }},
        {"sdt telephone", [](Gen &g) { return Tagged(g, 0x57, TelephoneData(g)); }},
        {"sdt data broadcast", [](Gen &g) { return Tagged(g, 0x64, DataBroadcastData(g)); }},
        {"sdt private data", [](Gen &g) { return Tagged(g, 0x5F, Ragged(g, g.bytes(4))); }},
    };
    return cases;
}

inline psi::TSDTSection SectionOf(Gen &g)
{
    psi::TSDTSection s;
    const QByteArray b = g.bytes(8);
    std::copy(b.begin(), b.end(), s.header.bytes.begin());
    s.header.bytes[0] = g.chance(50) ? 0x42 : 0x46;
    s.originalNetworkId.set(uint16_t(g.between(0, 0xFFFF)));
    s.reserved = g.byte();
    return s;
}

inline psi::TSDTService ServiceOf(Gen &g)
{
    psi::TSDTService s;
    s.serviceId.set(uint16_t(g.between(0, 0xFFFF)));
    s.eitFlags = g.byte();
    s.statusAndLength.set(uint16_t(g.between(0, 0xFFFF)));
    return s;
}

inline psi::TMosaicCell CellOf(Gen &g)
{
    psi::TMosaicCell c;
    c.head = {uint8_t(g.between(0, 1)), uint8_t(g.chance(50) ? 0 : g.byte()), uint8_t(g.between(0, 63))};
    c.logicalCellPresentationInfo = g.chance(70) ? uint8_t(g.between(0, 3)) : g.byte();
    c.reserved = uint8_t(g.between(0, 63));
    c.cellLinkageInfo = g.chance(70) ? uint8_t(g.between(0, 4)) : g.byte();
    for (uint16_t *v : {&c.bouquetId, &c.originalNetworkId, &c.transportStreamId, &c.serviceId, &c.eventId})
        *v = uint16_t(g.between(0, 0xFFFF));
    return c;
}

} // namespace sdtgen
