// The item editor's edit round trip over stored bytes: every descriptor page
// kind, the SDT section header and service entry, and the mosaic cell
// dialog. Input: as editorpages_fuzz (a selector byte, then the stored
// item).
//
// Check: each field the page shows, edited to another valid value and back,
// writes the stored bytes, or a listed rewrite explains the difference; a
// refusal on the way (of the value edited, or of the stored one typed back)
// keeps a rule refusededits.h states. On a list page, a row deleted (first,
// middle, last) writes the other rows as they were, and a row added, typed
// as the row beside it shows, writes them with the new row in its place and,
// deleted again, the stored bytes; an added row that OK refuses keeps a rule
// RefusedAdds() states.

#include "fuzz/support/editoritems.h"
#include "fuzz/support/fuzzsupport.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/sdtgen.h"

#include <string>

using namespace fuzz;
using psi::TDescriptorSlot;

namespace {

int DescriptorKinds() { return int(pageoracle::DescriptorPages().size()); }
enum ItemKind { SectionKind = 0, ServiceKind = 1, CellKind = 2 };
int KindCount() { return DescriptorKinds() + 3; }

template <typename Item>
void RoundTrip(const char *page, const pageoracle::HarnessMaker<Item> &make, const Item &stored,
               const std::function<QByteArray(const Item &)> &bytesOf)
{
    // A refusal is excused by its text: the boxes the pages show through
    // the main window are recorded as the tests record them.
    psieditortest::ClosedBoxTexts().clear();
    psieditortest::RecordingSink recording;
    MainWindowSink *const quiet = CurrentMainWindowSink();
    SetMainWindowSink(&recording);
    psieditortest::BoxCloser boxes;
    editroundtrip::Report r = editroundtrip::RoundTrip<Item>(page, make, stored, bytesOf);
    editroundtrip::ListRoundTrip<Item>(page, make, stored, bytesOf, r);
    SetMainWindowSink(quiet);
    if (!r.faults.isEmpty())
        Violated(r.faults.front().toStdString().c_str());
}

} // namespace

// The pages fill the toolkit's caches (fonts, glyphs, styles) as they meet
// new content, so inputs end with more blocks held than they began with;
// the fuzzer's leak scan after such an input ended the run after a few
// inputs without a report. The check per input is off by default; the leak
// check at the end of the run still reports real leaks.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    DefaultFuzzerFlags(argc, argv, {"-detect_leaks=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Init();
    Input in(data, size);
    const int kind = in.byte() % KindCount();
    if (kind < DescriptorKinds()) {
        const pageoracle::DescriptorPageKind &page = pageoracle::DescriptorPages()[std::size_t(kind)];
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

// For every descriptor page kind: two inputs of plain bytes, and
// two generated stored items that the page takes where the SDT generators
// have the page; two each of section header, service entry and mosaic cell.
void FuzzSeeds(const SeedWriter &write)
{
    const SeedWriter seed = DistinctSeeds(write);
    for (int k = 0; k < DescriptorKinds(); ++k) {
        const pageoracle::DescriptorPageKind &page = pageoracle::DescriptorPages()[std::size_t(k)];
        // Pages without a generator of their own here start from plain
        // bytes of two lengths.
        uint32_t state = 2654435761u * uint32_t(k + 1);
        for (int length : {8, 20}) {
            QByteArray input(1, char(k));
            input.append(char(0));
            input.append(char(length));
            for (int i = 0; i < length; ++i) {
                state = state * 1664525u + 1013904223u;
                input.append(char(state >> 24));
            }
            seed(input);
        }
        for (const sdtgen::PageCase &c : sdtgen::PageCases()) {
            if (QLatin1String(c.page) != QLatin1String(page.name))
                continue;
            // Items the page shows and takes unedited: the round trip edits them.
            int taken = 0;
            for (uint32_t s = 1; s <= 50 && taken < 2; ++s) {
                storedgen::Gen g(s);
                const TDescriptorSlot d = c.make(g);
                if (page.run(d).refused())
                    continue;
                ++taken;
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
