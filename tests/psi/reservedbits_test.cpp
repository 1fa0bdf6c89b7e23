// A descriptor edit rewrites the lengths of its section, never the reserved
// and flag bits stored above them or elsewhere in the header: one stored
// oddity per case, in a device window's array (edit in the tree, OK) and in
// the PSI document.

#include "psi/psidocument.h"
#include "psi/psidocumentadd.h"
#include "psi/psitreeedit.h"
#include "psi/tablerebuild.h"
#include "psi/tabletree.h"

#include "support/psifixtures.h"
#include "support/reservedbits.h"
#include "support/treeeditfixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

using namespace psi;

namespace {
namespace reservedbits_test {

using psitest::keptBits;

// Takes 5 bytes in a loop, tag and length byte included, so an add has to rewrite the
// section_length and the length of the loop.
const TDescriptorSlot kAdded = psitest::desc(0x80, {1, 2, 3});

std::optional<OwnedRecord> added() { return OwnedRecord{kAdded}; }

// ---- Device arrays ----------------------------------------------------------------

using AnyArray = std::variant<PMTArray, NITArray, SDTArray, CATArray>;

struct DeviceCase {
    const char *name;
    AnyArray array;
};

// Takes the section by value, so one fixture serves many cases. Callers name the type, as in
// oddly<P>, because it can't be deduced from a lambda passed as a std::function.
template <class Section>
Section oddly(Section s, const std::function<void(Section &)> &odd)
{
    odd(s);
    return s;
}

std::vector<DeviceCase> deviceCases()
{
    using P = TPMTSection;
    using N = TNITSection;
    const P pmt = psitest::pmt(1, 0x100, 2);
    const N nit = psitest::nit(0x40, 1, 0, 2);
    const TSDTSection sdt = psitest::sdt(0x42, 1, 0, 2);
    // Each mask spares the bits that belong to a value. A 12-bit length has its top four bits in
    // the low half of its first byte, so |= 0xF0 and &= 0x0F change only the half above: 0xF1 &
    // 0xBF = 0xB1. PCR_PID has 13 bits, so there 0x1F clears three bits and keeps five.
    return {
        {"PMT section_length under F", PMTArray{oddly<P>(pmt, [](P &s) { s.header.bytes[1] |= 0xF0; })}},
        {"PMT section_length under 3", PMTArray{oddly<P>(pmt, [](P &s) { s.header.bytes[1] &= 0x3F; })}},
        {"PMT program_info_length under 0", PMTArray{oddly<P>(pmt, [](P &s) { s.header.bytes[10] &= 0x0F; })}},
        {"PMT version byte reserved 00", PMTArray{oddly<P>(pmt, [](P &s) { s.header.bytes[5] &= 0x3F; })}},
        {"PMT PCR_PID reserved 000", PMTArray{oddly<P>(pmt, [](P &s) { s.header.bytes[8] &= 0x1F; })}},
        {"PMT ES_info_length under 0",
         PMTArray{oddly<P>(pmt, [](P &s) { s.streams[1].esInfoLength.b[0] &= 0x0F; })}},
        {"NIT section_length under B", psitest::nitArray({oddly<N>(nit, [](N &s) { s.header.bytes[1] &= 0xBF; })})},
        {"NIT network_descriptors_length under 0",
         psitest::nitArray({oddly<N>(nit, [](N &s) { s.networkDescriptorsLength.b[0] &= 0x0F; })})},
        {"NIT transport_stream_loop_length under 0",
         psitest::nitArray({oddly<N>(nit, [](N &s) { s.transportStreamLoopLength.b[0] &= 0x0F; })})},
        {"NIT transport_descriptors_length under 0",
         psitest::nitArray({oddly<N>(nit, [](N &s) { s.transportStreams[0].transportDescriptorsLength.b[0] &= 0x0F; })})},
        {"SDT section_length under B",
         psitest::sdtArray({oddly<TSDTSection>(sdt, [](TSDTSection &s) { s.header.bytes[1] &= 0xBF; })})},
        {"CAT section_length under F",
         CATArray{oddly<TCATSection>(psitest::cat(2), [](TCATSection &s) { s.header.bytes[1] |= 0xF0; })}},
    };
}

// The PMT needs a PID source as well; being no template, this overload wins for a PMTArray.
PsiTreeNode &shownTable(PsiTree &view, PMTArray &a) { return DisplayDeviceTable(view, &a, 0, PMTPidSource{}); }
template <class A>
PsiTreeNode &shownTable(PsiTree &view, A &a)
{
    return DisplayDeviceTable(view, &a, 0);
}

// A descriptor added where each table keeps one: the program loop, the NIT's
// network loop, the first service, the CAT.
void addDescriptor(PsiTreeNode &root, PMTArray &a)
{
    ASSERT_TRUE(OperateTreeItem(u"Add", &a, added(), psitest::nodeAt(root, {0, 0, 0}), 0,
                                TreeItemLevel::SectionDescriptor));
}
void addDescriptor(PsiTreeNode &root, NITArray &a)
{
    ASSERT_TRUE(OperateTreeItem(u"Add", &a, added(), psitest::nodeAt(root, {0, 0, 0}), 0,
                                TreeItemLevel::SectionDescriptor));
}
void addDescriptor(PsiTreeNode &root, SDTArray &a)
{
    // A service's loop belongs to an entry, so the level is EntryDescriptor; the other three
    // tables are edited in a loop of the section itself.
    ASSERT_TRUE(OperateTreeItem(u"Add", &a, added(), *psitest::nodeAt(root, {0, 0, 2}).child(1), 0,
                                TreeItemLevel::EntryDescriptor));
}
void addDescriptor(PsiTreeNode &root, CATArray &a)
{
    // The path is one step shorter than that of the PMT and the NIT.
    ASSERT_TRUE(OperateTreeItem(u"Add", &a, added(), psitest::nodeAt(root, {0, 0}), 0,
                                TreeItemLevel::SectionDescriptor));
}

// These overloads hide the difference in depth: PMT and CAT arrays hold sections, NIT and SDT
// arrays hold containers of them.
const TPMTSection &first(const PMTArray &a) { return a[0]; }
const TNITSection &first(const NITArray &a) { return a[0][0]; }
const TSDTSection &first(const SDTArray &a) { return a[0][0]; }
const TCATSection &first(const CATArray &a) { return a[0]; }

class DeviceReservedBits : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceReservedBits, KeptThroughADescriptorEditAndOk)
{
    // The parameter is const and shared, so the lambda takes the array by value and edits its own
    // copy. The array's type then picks the overloads of first, shownTable and addDescriptor.
    std::visit(
        [](auto array) {
            // Must be read before the edit. The second reading waits until RebuildTableFromTree
            // has written the tree back, since that step also writes the lengths.
            const QByteArray stored = keptBits(first(array));
            PsiTree view;
            addDescriptor(shownTable(view, array), array);
            psitest::MessageLog log;
            ASSERT_TRUE(RebuildTableFromTree(view, &array));
            EXPECT_EQ(keptBits(first(array)).toHex(' '), stored.toHex(' '));
        },
        GetParam().array);
}

// GoogleTest allows only letters, digits and underscores in these names, and no two alike. The
// case names have spaces, so they go through CaseName.
INSTANTIATE_TEST_SUITE_P(ReservedBits, DeviceReservedBits, ::testing::ValuesIn(deviceCases()),
                         [](const auto &info) { return psitest::CaseName(info.param.name); });

// ---- The PSI document ---------------------------------------------------------------

struct DocumentCase {
    const char *name;
    // Applied to the document's PMT before its bits are read, so the odd bits are part of what
    // must be kept.
    std::function<void(TPMTSection &)> odd;
    // True for the loop of the first stream, false for the program loop.
    bool stream;
    bool add; // else the first descriptor of the loop is deleted
};

class DocumentReservedBits : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentReservedBits, KeptThroughAPmtDescriptorEdit)
{
    const DocumentCase &c = GetParam();
    TPSIDocument doc;
    // The PAT, the PMT list and the PID list describe the same single program, with pmts[0] and
    // pmtPids[0] belonging together.
    doc.pat = psitest::pat(1);
    doc.pmts.push_back(psitest::pmt(1, 0x100, 2));
    doc.pmtPids.push_back(0x100);
    c.odd(doc.pmts[0]);
    const QByteArray stored = keptBits(doc.pmts[0]);
    const int length = doc.pmts[0].header.sectionLength();
    const auto loc = c.stream ? LocPMTStream : LocPMTProgram;
    // Names the first descriptor of PMT 0's program loop or first stream. Only the deletion uses
    // it; the add finds its loop by key and DataRef.
    const uint32_t state = PSINodeState::pack(unsigned(loc), 0, 0, 0, 0x80);
    psitest::MessageLog log;
    if (c.add)
        ASSERT_TRUE(AddDescriptorsToDocument(u"Add", c.stream ? u"PMTTS" : u"PMT", doc, 0, {kAdded},
                                             c.stream ? DataRef::loopEntry(0, -1, 0) : DataRef::sectionOf(0)));
    else
        ASSERT_TRUE(DeleteDocDescriptor(doc, state, 0));
    // Shows that the edit took place. Without this, an edit that did nothing would pass the
    // comparison of the bits.
    EXPECT_NE(doc.pmts[0].header.sectionLength(), length);
    EXPECT_EQ(keptBits(doc.pmts[0]).toHex(' '), stored.toHex(' '));
}

// The two flags at the end of a case are stream and add: false, true adds to the program loop, and
// true, false deletes from the first stream. Deleting needs a descriptor there, which the PMT
// fixture has to supply.
INSTANTIATE_TEST_SUITE_P(
    ReservedBits, DocumentReservedBits,
    ::testing::Values(
        DocumentCase{"program descriptor added, section_length under F",
                     [](TPMTSection &s) { s.header.bytes[1] |= 0xF0; }, false, true},
        DocumentCase{"program descriptor deleted, section_length under F",
                     [](TPMTSection &s) { s.header.bytes[1] |= 0xF0; }, false, false},
        DocumentCase{"stream descriptor added, section_length under 3",
                     [](TPMTSection &s) { s.header.bytes[1] &= 0x3F; }, true, true},
        DocumentCase{"program descriptor added, program_info_length under 0",
                     [](TPMTSection &s) { s.header.bytes[10] &= 0x0F; }, false, true},
        DocumentCase{"stream descriptor deleted, ES_info_length under 0",
                     [](TPMTSection &s) { s.streams[0].esInfoLength.b[0] &= 0x0F; }, true, false}),
    [](const auto &info) { return psitest::CaseName(info.param.name); });

} // namespace reservedbits_test
} // namespace
