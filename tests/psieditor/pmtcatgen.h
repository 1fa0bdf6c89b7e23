// Stored PMT and CAT items made from fixed seeds: descriptors of each PMT
// page kind within their syntax (cut short, with partial entries or stray
// bytes now and then), PMT sections with one stream and CAT sections.
#pragma once

#include "psi/editordefaults.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/tableitems.h"
#include "psieditor/pmtdescriptorcodecs.h"
#include "tests/psieditor/support/storedgen.h"

#include <QByteArray>

#include <array>
#include <functional>
#include <vector>

namespace pmtcatgen {

using psieditor::PMTPage;
using storedgen::Gen;

// Entry sizes of the language descriptors.
constexpr int TeletextEntry = 5;
constexpr int SubtitlingEntry = 8;
constexpr int ISO639Entry = 4;

// ---- Stored descriptors, within each descriptor's syntax ------------------------

// Whole entries of `entryBytes` made by `entry`, then often a partial one.
inline QByteArray Entries(Gen &g, int entryBytes, const std::function<QByteArray(Gen &)> &entry)
{
    QByteArray data;
    const int count = g.between(0, 255 / entryBytes);
    for (int i = 0; i < count; ++i)
        data += entry(g);
    if (g.chance(30))
        data += g.bytes(g.between(1, entryBytes - 1));
    return data.left(255);
}

inline QByteArray VBIData(Gen &g)
{
    static const uint8_t lineBased[] = {1, 2, 4, 5, 6, 7};
    QByteArray data;
    while (data.size() < 255 && g.chance(80)) {
        const bool line = g.chance(60);
        const uint8_t id = line ? lineBased[g.between(0, 5)] : g.byte();
        const int n = g.between(0, 12);
        data += char(id);
        data += char(g.chance(10) ? g.between(n, 255) : n); // sometimes runs past the end
        data += g.bytes(n);
    }
    if (g.chance(20))
        data += char(g.byte());
    return data.left(255);
}

inline QByteArray Teletext(Gen &g)
{
    return Entries(g, TeletextEntry, [](Gen &r) { return r.text(3) + r.bytes(2); });
}

inline QByteArray Subtitling(Gen &g)
{
    return Entries(g, SubtitlingEntry, [](Gen &r) { return r.text(3) + r.bytes(5); });
}

inline QByteArray ISO639(Gen &g)
{
    if (g.chance(10))
        return g.bytes(1); // a list without a language: the audio type alone
    // Often one whole entry (now and then two) before a 3-byte partial one:
    // with every row deleted the audio type is not written before it (it
    // would complete the partial entry).
    if (g.chance(20)) {
        QByteArray data;
        for (int k = g.chance(70) ? 1 : 2; k > 0; --k)
            data += g.text(3) + g.bytes(1);
        return data + g.bytes(3);
    }
    return Entries(g, ISO639Entry, [](Gen &r) { return r.text(3) + r.bytes(1); });
}

// A fixed-size body, now and then shorter or longer.
inline QByteArray Fixed(Gen &g, int size)
{
    const int n = g.chance(85) ? size : g.between(0, size + 3);
    return g.bytes(n);
}

inline QByteArray CAData(Gen &g)
{
    if (g.chance(10))
        return g.bytes(g.between(0, 3));
    return g.bytes(4) + g.bytes(g.chance(90) ? g.between(0, 250) : g.between(251, 251));
}

inline QByteArray AnyLength(Gen &g) { return g.bytes(g.chance(90) ? g.between(1, 250) : g.between(0, 255)); }

struct PageKind {
    const char *name;
    PMTPage page;
    std::function<uint8_t(Gen &)> tag;
    std::function<QByteArray(Gen &)> data;
};

inline std::vector<PageKind> PMTPageKinds()
{
    const auto tagOf = [](uint8_t t) { return [t](Gen &) { return t; }; };
    return {
        {"vbi", PMTPage::VBIData, tagOf(0x45), VBIData},
        {"teletext", PMTPage::Teletext, [](Gen &g) { return uint8_t(g.chance(50) ? 0x56 : 0x46); }, Teletext},
        {"subtitling", PMTPage::Subtitling, tagOf(0x59), Subtitling},
        {"generic", PMTPage::Generic, [](Gen &g) { return g.byte(); }, AnyLength},
        {"video", PMTPage::VideoStream, tagOf(0x02), [](Gen &g) { return Fixed(g, g.chance(50) ? 1 : 3); }},
        {"audio", PMTPage::AudioStream, tagOf(0x03), [](Gen &g) { return Fixed(g, 1); }},
        {"iso639", PMTPage::ISO639Language, tagOf(0x0A), ISO639},
        {"max bitrate", PMTPage::MaxBitrate, tagOf(0x0E), [](Gen &g) { return Fixed(g, 3); }},
        {"private indicator", PMTPage::PrivateDataIndicator, tagOf(0x0F), [](Gen &g) { return Fixed(g, 4); }},
        {"ca", PMTPage::CA, tagOf(0x09), CAData},
    };
}

inline psi::TCATSection CATWith(const psi::TDescriptorSlot &d, const std::array<uint8_t, 8> &header)
{
    psi::TCATSection section;
    section.header.bytes = header;
    section.descriptors.push_back(d);
    section.header.setSectionLength(static_cast<uint16_t>(9 + d.wireSize()));
    return section;
}

// A PMT section with one stream; the fields the sheet shows and the bits
// around them random.
inline psi::TPMTSection StoredPMT(Gen &g)
{
    psi::TPMTSection s;
    s.header.bytes = {0x02, 0xB0, 18, g.byte(), g.byte(), g.byte(), g.byte(), g.byte(), g.byte(), g.byte(), 0xF0, 0x00};
    psi::TPMTStream stream;
    psi::InitLoopEntry(stream, g.byte(), 0x100);
    stream.elementaryPid.set(uint16_t(g.byte() << 8 | g.byte()));
    s.streams.push_back(stream);
    return s;
}

} // namespace pmtcatgen
