// The item editor's pages over stored bytes: every descriptor page of the PMT,
// CAT, NIT and SDT sheets, the SDT section header and service entry, and the
// mosaic cell dialog. Input: a selector byte (the page kind), then for a
// descriptor page the tag byte (taken modulo the tags the page edits, any tag
// for a generic page), the length and the data; for a section header its 11
// bytes, for a service entry its 5, for a mosaic cell its 16.
//
// Check: the page filled from the stored item and confirmed without an edit
// writes the stored bytes back, or refuses and writes nothing.

#include "fuzz/support/editoritems.h"
#include "fuzz/support/fuzzsupport.h"
#include "tests/psieditor/support/pageoracle.h"

#include <string>

using namespace fuzz;
using psi::TDescriptorSlot;

namespace {

int DescriptorKinds() { return int(pageoracle::DescriptorPages().size()); }
enum ItemKind { SectionKind = 0, ServiceKind = 1, CellKind = 2 };
int KindCount() { return DescriptorKinds() + 3; }

void RequireKept(const char *page, const QByteArray &stored, const pageoracle::Outcome &o)
{
    if (o.refused() || o.bytes == stored)
        return;
    const std::string rule = std::string("OK without an edit changed the stored bytes: ") + page + "\n  stored  "
        + stored.toHex(' ').toStdString() + "\n  written " + o.bytes.toHex(' ').toStdString();
    Violated(rule.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Init();
    Input in(data, size);
    const int kind = in.byte() % KindCount();
    if (kind < DescriptorKinds()) {
        const pageoracle::DescriptorPageKind &page = pageoracle::DescriptorPages()[std::size_t(kind)];
        const TDescriptorSlot slot = SlotOf(page, in);
        RequireKept(page.name, pageoracle::WireOf(slot), page.run(slot));
        return 0;
    }
    switch (kind - DescriptorKinds()) {
    case SectionKind: {
        const psi::TSDTSection s = SectionOf(in);
        RequireKept("sdt section header", pageoracle::SectionBytes(s), pageoracle::SdtSectionRun(s));
        break;
    }
    case ServiceKind: {
        const psi::TSDTService s = ServiceOf(in);
        RequireKept("sdt service entry", pageoracle::ServiceBytes(s), pageoracle::SdtServiceRun(s));
        break;
    }
    default: {
        const psi::TMosaicCell c = CellOf(in);
        RequireKept("mosaic cell dialog", pageoracle::CellBytes(c), pageoracle::MosaicDialogRun(c));
        break;
    }
    }
    return 0;
}

// For every page and every tag it edits: stored descriptors of 4, 12 and
// 255 data bytes; and one section header, service entry and mosaic cell.
void FuzzSeeds(const SeedWriter &write)
{
    const SeedWriter seed = DistinctSeeds(write);
    for (int k = 0; k < DescriptorKinds(); ++k) {
        const pageoracle::DescriptorPageKind &page = pageoracle::DescriptorPages()[std::size_t(k)];
        const std::vector<int> tags = page.tags.empty() ? std::vector<int>{0x80} : page.tags;
        for (std::size_t t = 0; t < tags.size(); ++t) {
            for (const int length : {4, 12, 255}) {
                QByteArray data;
                for (int i = 0; i < length; ++i)
                    data.append(char(0x30 + (i * 7) % 0x40));
                QByteArray input(1, char(k));
                input.append(char(page.tags.empty() ? tags[t] : int(t)));
                input.append(char(data.size()));
                input += data;
                seed(input);
            }
        }
    }
    seed(QByteArray(1, char(DescriptorKinds() + SectionKind)) + QByteArray::fromHex("42F0250010C3000100207F"));
    seed(QByteArray(1, char(DescriptorKinds() + ServiceKind)) + QByteArray::fromHex("0101FE8123"));
    seed(QByteArray(1, char(DescriptorKinds() + CellKind)) + QByteArray::fromHex("01010301050100120000000000000000"));
}
