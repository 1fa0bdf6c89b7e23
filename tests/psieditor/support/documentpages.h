// The descriptor pages the round trips over whole documents open, each with
// the loop its descriptor is put in and its stored descriptors.
#pragma once

#include "tests/psieditor/nitgenerated.h"
#include "tests/psieditor/pmtcatgen.h"
#include "tests/psieditor/support/docroundtrip.h"
#include "tests/psieditor/support/sdtgen.h"

#include <functional>
#include <memory>
#include <vector>

namespace documentpages {

using docroundtrip::Loop;
using storedgen::Gen;

// A private tag no page of the sheets takes for its own.
inline uint8_t PrivateTag(Gen &g) { return uint8_t(g.between(0x84, 0xFE)); }

struct DocumentPage {
    const char *page; // the page's name in the page oracle
    Loop loop;
    std::function<psi::TDescriptorSlot(Gen &)> stored;
    // The stored item of a run's first document, when the page has a case
    // every mode must meet.
    std::function<psi::TDescriptorSlot(Gen &)> first = {};
};

inline std::function<psi::TDescriptorSlot(Gen &)> SdtCase(const char *page)
{
    for (const sdtgen::PageCase &c : sdtgen::PageCases())
        if (QLatin1String(c.page) == QLatin1String(page))
            return c.make;
    return {};
}

inline std::function<psi::TDescriptorSlot(Gen &)> PmtCase(const char *name)
{
    for (const pmtcatgen::PageKind &k : pmtcatgen::PMTPageKinds())
        if (QLatin1String(k.name) == QLatin1String(name))
            return [k](Gen &g) {
                const uint8_t tag = k.page == psieditor::PMTPage::Generic ? PrivateTag(g) : k.tag(g);
                // Grids of a few entries: the rows edited are the first, middle and last.
                const bool grid = k.page == psieditor::PMTPage::VBIData || k.page == psieditor::PMTPage::Teletext ||
                                  k.page == psieditor::PMTPage::Subtitling ||
                                  k.page == psieditor::PMTPage::ISO639Language;
                const QByteArray data = k.data(g);
                return storedgen::Descriptor(tag, g.sometimesShort(grid ? data.left(40) : data));
            };
    return {};
}

inline std::function<psi::TDescriptorSlot(Gen &)> NitCase(const char *key, const char *loop)
{
    for (const nitgen::DescriptorKind &k : nitgen::Kinds())
        if (QLatin1String(k.key) == QLatin1String(key) && QLatin1String(k.loop) == QLatin1String(loop))
            return [k](Gen &g) {
                const uint8_t tag = k.tag >= 0 ? uint8_t(k.tag) : PrivateTag(g);
                return storedgen::Descriptor(tag, g.sometimesShort(k.data(g)));
            };
    return {};
}

inline const std::vector<DocumentPage> &Pages()
{
    static const std::vector<DocumentPage> pages = {
        {"sdt generic", Loop::SDTService,
         [](Gen &g) { return storedgen::Descriptor(PrivateTag(g), g.bytes(g.between(0, 60))); }},
        // Codes with blanks or control bytes at an end are refused unedited
        // most of the time: entries the page takes come as often.
        {"sdt multilingual", Loop::SDTService,
         [](Gen &g) {
             return sdtgen::Tagged(g, 0x5D, g.chance(40) ? sdtgen::MultilingualData(g) : sdtgen::PlainMultilingualData(g));
         }},
        // First a logical cell in two entries of its id that both name one cell.
        {"sdt mosaic", Loop::SDTService, SdtCase("sdt mosaic"),
         [](Gen &g) { return storedgen::Descriptor(0x51, sdtgen::MosaicData(g, true)); }},
        {"sdt linkage", Loop::SDTService, SdtCase("sdt linkage")},
        {"sdt nvod", Loop::SDTService, [](Gen &g) { return storedgen::Descriptor(0x4B, g.bytes(g.between(0, 40))); }},
        {"sdt caid", Loop::SDTService, [](Gen &g) { return storedgen::Descriptor(0x53, g.bytes(g.between(0, 20))); }},
        {"sdt telephone", Loop::SDTService, SdtCase("sdt telephone")},
        {"sdt data broadcast", Loop::SDTService, SdtCase("sdt data broadcast")},
        {"sdt private data", Loop::SDTService, SdtCase("sdt private data")},
        {"pmt vbi", Loop::PMTStream, PmtCase("vbi")},
        {"pmt teletext", Loop::PMTStream, PmtCase("teletext")},
        {"pmt subtitling", Loop::PMTStream, PmtCase("subtitling")},
        {"pmt generic", Loop::PMTProgram, PmtCase("generic")},
        {"pmt video", Loop::PMTStream, PmtCase("video")},
        {"pmt audio", Loop::PMTStream, PmtCase("audio")},
        {"pmt iso639", Loop::PMTStream, PmtCase("iso639")},
        {"pmt max bitrate", Loop::PMTProgram, PmtCase("max bitrate")},
        {"pmt private indicator", Loop::PMTStream, PmtCase("private indicator")},
        {"pmt ca", Loop::PMTStream, PmtCase("ca")},
        {"nit network name", Loop::NITNetwork, NitCase("NetworkName", "NIT")},
        // The document window opens a multilingual network name (0x5B) on
        // the generic page, as every tag its key table does not name.
        {"nit network generic", Loop::NITNetwork, NitCase("Generic", "NIT")},
        {"nit network linkage", Loop::NITNetwork, NitCase("Linkage", "NIT")},
        {"nit cable", Loop::NITStream, NitCase("CaDes", "TransportStream")},
        {"nit satellite", Loop::NITStream, NitCase("SatDes", "TransportStream")},
        {"nit service list", Loop::NITStream, NitCase("ServiceList", "TransportStream")},
        {"nit ts generic", Loop::NITStream, NitCase("Generic", "TransportStream")},
        {"nit announcement", Loop::NITStream, NitCase("Announce", "TransportStream")},
        {"nit stuffing", Loop::NITStream, NitCase("Stuffing", "TransportStream")},
        {"nit lcn", Loop::NITStream, NitCase("LogicalChannel", "TransportStream")},
        {"cat ca", Loop::CAT,
         [](Gen &g) { return storedgen::Descriptor(0x09, g.sometimesShort(g.bytes(g.between(4, 16)))); }},
        {"cat generic", Loop::CAT, [](Gen &g) { return storedgen::Descriptor(PrivateTag(g), g.bytes(g.between(0, 60))); }},
        {"sdt service", Loop::SDTService, SdtCase("sdt service")},
    };
    return pages;
}

// The stored descriptor of document `k` of a run over `p`, drawn anew up
// to `tries` times until the page opens it and takes it unedited: the round
// trip edits only such (the unchanged-OK oracles judge the others), so a
// page whose stored items are mostly refused is still edited in each
// document.
inline psi::TDescriptorSlot TakenStored(const DocumentPage &p, int k, Gen &g,
                                        const pageoracle::HarnessMaker<psi::TDescriptorSlot> &harness, int tries = 30)
{
    const std::function<psi::TDescriptorSlot(Gen &)> &make = k == 0 && p.first ? p.first : p.stored;
    psi::TDescriptorSlot d = make(g);
    for (int t = 1; t < tries; ++t) {
        const std::unique_ptr<pageoracle::Harness<psi::TDescriptorSlot>> h = harness();
        if (h->open(d) && h->ok().item)
            break;
        d = make(g);
    }
    return d;
}

} // namespace documentpages
