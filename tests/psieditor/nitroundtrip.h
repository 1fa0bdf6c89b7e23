// The edit round trip over generated stored NIT items: each field a page
// shows is edited to another valid value and back; the bytes written then
// are the stored ones, or a listed rewrite explains them.
#pragma once

#include "psieditor/nititemeditor.h"
#include "tests/psieditor/nitgenerated.h"
#include "tests/psieditor/support/roundtripcheck.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/support/shares.h"

#include <QTest>

#include <functional>
#include <iterator>

namespace nitroundtrip {

using storedgen::Gen;


using editroundtrip::Check;

// The generated stored items of each NIT descriptor page, by the page's
// name in the page oracle and the item key of the generators; `group`
// splits the pages between test programs that each keep well inside their
// time limit.
struct NitPage {
    const char *page;
    const char *key;
    const char *loop;
    int group;
};
inline const NitPage NitPages[] = {
    {"nit network name", "NetworkName", "NIT", 0},     {"nit multilingual", "MultiLangNetworkName", "NIT", 0},
    {"nit network generic", "Generic", "NIT", 0},      {"nit network linkage", "Linkage", "NIT", 0},
    {"nit cable", "CaDes", "TransportStream", 0},      {"nit terrestrial", "Terrestrial", "TransportStream", 0},
    {"nit satellite", "SatDes", "TransportStream", 0}, {"nit service list", "ServiceList", "TransportStream", 1},
    {"nit private data", "PrivateData", "TransportStream", 1}, {"nit ts generic", "Generic", "TransportStream", 1},
    {"nit ts linkage", "Linkage", "TransportStream", 1}, {"nit announcement", "Announce", "TransportStream", 1},
    {"nit stuffing", "Stuffing", "TransportStream", 1}, {"nit lcn", "LogicalChannel", "TransportStream", 1},
};

inline std::function<psi::TDescriptorSlot(Gen &)> StoredOf(const NitPage &p)
{
    for (const nitgen::DescriptorKind &k : nitgen::Kinds())
        if (QLatin1String(k.key) == QLatin1String(p.key) && QLatin1String(k.loop) == QLatin1String(p.loop))
            return [k](Gen &g) {
                const uint8_t tag = k.tag >= 0 ? uint8_t(k.tag) : g.byte();
                return storedgen::Descriptor(tag, g.sometimesShort(k.data(g)));
            };
    return {};
}

inline psieditor::ItemSheetWidget *NewNitSheet() { return new psieditor::NITItemPage; }

// The descriptor pages of `group` as test rows, and the check of one.
inline void DescriptorRows(int group)
{
    QTest::addColumn<int>("index");
    int ordinal = 0;
    for (int i = 0; i < int(std::size(NitPages)); ++i)
        if (NitPages[i].group == group && testshares::InShare("NIT_ROUNDTRIP_PART", ordinal++))
            QTest::newRow(NitPages[i].page) << i;
}

inline void CheckDescriptorPage(int index)
{
    const NitPage &p = NitPages[index];
    const pageoracle::DescriptorPageKind *kind = pageoracle::DescriptorPageKindNamed(QLatin1String(p.page));
    QVERIFY(kind);
    const auto stored = StoredOf(p);
    QVERIFY(stored);
    Check<psi::TDescriptorSlot>(p.page, 300000u + 5000u * uint32_t(index), stored, kind->harness, pageoracle::WireOf);
}

} // namespace nitroundtrip
