// The item editor's edit round trip over stored bytes: every descriptor page
// kind whose edits are written over the stored bytes, the SDT section header
// and service entry, and the mosaic cell dialog. Input: as editorpages_fuzz
// (a selector byte, then the stored item).
//
// Check: each field the page shows, edited to another valid value and back,
// writes the stored bytes, or a listed rewrite explains the difference.

#include "fuzz/support/fuzzsupport.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/sdtgen.h"

#include <QSet>

#include <string>

using namespace fuzz;
using psi::TDescriptorSlot;

namespace {

const std::vector<const pageoracle::DescriptorPageKind *> &EditedPages()
{
    static const std::vector<const pageoracle::DescriptorPageKind *> pages = [] {
        std::vector<const pageoracle::DescriptorPageKind *> kinds;
        for (const pageoracle::DescriptorPageKind &k : pageoracle::DescriptorPages())
            if (editroundtrip::WrittenOverStored(QLatin1String(k.name)))
                kinds.push_back(&k);
        return kinds;
    }();
    return pages;
}

int DescriptorKinds() { return int(EditedPages().size()); }
enum ItemKind { SectionKind = 0, ServiceKind = 1, CellKind = 2 };
int KindCount() { return DescriptorKinds() + 3; }

uint16_t Be16(Input &in)
{
    const uint8_t hi = in.byte();
    return uint16_t(hi << 8 | in.byte());
}

TDescriptorSlot SlotOf(const pageoracle::DescriptorPageKind &page, Input &in)
{
    TDescriptorSlot slot{};
    const uint8_t tag = in.byte();
    slot.tag = page.tags.empty() ? tag : uint8_t(page.tags[std::size_t(tag) % page.tags.size()]);
    slot.length = in.byte();
    const QByteArray bytes = in.take(slot.length);
    slot.length = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), slot.data.begin());
    return slot;
}

psi::TSDTSection SectionOf(Input &in)
{
    psi::TSDTSection s;
    for (uint8_t &b : s.header.bytes)
        b = in.byte();
    s.originalNetworkId.set(Be16(in));
    s.reserved = in.byte();
    return s;
}

psi::TSDTService ServiceOf(Input &in)
{
    psi::TSDTService s;
    s.serviceId.set(Be16(in));
    s.eitFlags = in.byte();
    s.statusAndLength.set(Be16(in));
    return s;
}

psi::TMosaicCell CellOf(Input &in)
{
    psi::TMosaicCell c;
    for (uint8_t &b : c.head)
        b = in.byte();
    c.logicalCellPresentationInfo = in.byte();
    c.reserved = in.byte();
    c.cellLinkageInfo = in.byte();
    for (uint16_t *v : {&c.bouquetId, &c.originalNetworkId, &c.transportStreamId, &c.serviceId, &c.eventId})
        *v = Be16(in);
    return c;
}

template <typename Item>
void RoundTrip(const char *page, const pageoracle::HarnessMaker<Item> &make, const Item &stored,
               const std::function<QByteArray(const Item &)> &bytesOf)
{
    psieditortest::BoxCloser boxes;
    const editroundtrip::Report r = editroundtrip::RoundTrip<Item>(page, make, stored, bytesOf);
    if (!r.faults.isEmpty())
        Violated(r.faults.front().toStdString().c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Init();
    Input in(data, size);
    const int kind = in.byte() % KindCount();
    if (kind < DescriptorKinds()) {
        const pageoracle::DescriptorPageKind &page = *EditedPages()[std::size_t(kind)];
        RoundTrip<TDescriptorSlot>(page.name, page.harness, SlotOf(page, in), pageoracle::WireOf);
        return 0;
    }
    switch (kind - DescriptorKinds()) {
    case SectionKind:
        RoundTrip<psi::TSDTSection>("sdt section header", pageoracle::SdtSectionMaker(), SectionOf(in),
                                    pageoracle::SectionBytes);
        break;
    case ServiceKind:
        RoundTrip<psi::TSDTService>("sdt service entry", pageoracle::SdtServiceMaker(), ServiceOf(in),
                                    pageoracle::ServiceBytes);
        break;
    default:
        RoundTrip<psi::TMosaicCell>("mosaic cell dialog", pageoracle::MosaicDialogMaker(), CellOf(in),
                                    pageoracle::CellBytes);
        break;
    }
    return 0;
}

// Two generated stored items of every SDT page kind that is edited over its
// bytes, and two each of section header, service entry and mosaic cell.
void FuzzSeeds(const SeedWriter &write)
{
    QSet<QByteArray> seen;
    const auto seed = [&](const QByteArray &input) {
        if (!seen.contains(input)) {
            seen.insert(input);
            write(input);
        }
    };
    for (int k = 0; k < DescriptorKinds(); ++k) {
        const pageoracle::DescriptorPageKind &page = *EditedPages()[std::size_t(k)];
        for (const sdtgen::PageCase &c : sdtgen::PageCases()) {
            if (QLatin1String(c.page) != QLatin1String(page.name))
                continue;
            for (uint32_t s = 1; s <= 2; ++s) {
                storedgen::Gen g(s);
                const TDescriptorSlot d = c.make(g);
                const auto tagAt = std::find(page.tags.begin(), page.tags.end(), int(d.tag));
                QByteArray input(1, char(k));
                input.append(char(page.tags.empty() ? d.tag : uint8_t(tagAt - page.tags.begin())));
                input.append(char(d.length));
                input.append(reinterpret_cast<const char *>(d.data.data()), d.length);
                seed(input);
            }
        }
    }
    for (uint32_t s = 1; s <= 2; ++s) {
        storedgen::Gen g(s);
        seed(QByteArray(1, char(DescriptorKinds() + SectionKind)) + pageoracle::SectionBytes(sdtgen::SectionOf(g)));
        seed(QByteArray(1, char(DescriptorKinds() + ServiceKind)) + pageoracle::ServiceBytes(sdtgen::ServiceOf(g)));
        seed(QByteArray(1, char(DescriptorKinds() + CellKind)) + pageoracle::CellBytes(sdtgen::CellOf(g)));
    }
}
