/*
 * Checks how editing a node of the PSI table tree changes the tree, the section records behind it
 * and the messages shown. A test builds table arrays from fixtures, draws them with
 * DisplayDeviceTable, runs OperateTreeItem on a node at a given level, then compares node texts,
 * state words and header lengths. Two stores are in play: lengths and header fields are written to
 * the array at once, while added or changed loop contents stay in records owned by the nodes. The
 * rest covers the rules for adding and deleting sections, CA descriptors in use by a device, and
 * moving nodes.
 */
#include "psi/cadescriptors.h"
#include "psi/editordefaults.h"
#include "psi/psitreeedit.h"
#include "psi/tabletree.h"

#include "support/psifixtures.h"
#include "support/psitreedump.h"
#include "support/treeeditfixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace psi;
using psitest::findText;
using psitest::MessageLog;
using psitest::nodeAt;
using psitest::padding;
using psitest::treeText;

namespace {

namespace S = PSINodeState;

// The text speaks of 1024 because a section length leaves out the first three bytes: 1021 + 3 =
// 1024.
const Message nitLimit{MessageStyle::Information, QStringLiteral("NIT"), QStringLiteral("Exceed Length Limit 1024")};

// Lets a test pass a plain descriptor, stream, service or section: it converts to the variant
// first and then to the optional that OperateTreeItem takes.
std::optional<OwnedRecord> rec(OwnedRecord r) { return r; }

// NIT tree: root / port / table 0x40 / section 0 with lines, network
// descriptors and transport streams.
struct NitTree {
    NITArray array;
    PsiTree view;
    PsiTreeNode *root = nullptr;
    // The array is moved in first, since the tree is drawn from its address. root points into this
    // object's own view, so a copied NitTree would still refer to the view of the original.
    explicit NitTree(NITArray a) : array(std::move(a)) { root = &DisplayDeviceTable(view, &array, 0); }
    PsiTreeNode &section(int table = 0, int index = 0) { return nodeAt(*root, {0, table, index}); }
};

// Grows the network loop until the section has the wanted length, so a test can start just below
// the limit.
TNITSection nitAt(int sectionLength, int transportStreams = 1)
{
    TNITSection s = psitest::nit(0x40, 1, 0, transportStreams);
    psitest::padNetworkLoop(s, sectionLength);
    return s;
}

// ---- NIT section limit --------------------------------------------------------

struct LimitCase {
    const char *name;
    // Length before the edit. Each case adds 22 bytes, so 999 ends exactly at 1021 and is
    // accepted, while 1000 would reach 1022 and is refused.
    int sectionLength;
    TreeItemLevel level;
    bool accepted;
};

class NitLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(NitLimit, DescriptorAddKeepsTheSectionWithin1021)
{
    const LimitCase c = GetParam();
    NitTree t(psitest::nitArray({nitAt(c.sectionLength)}));
    PsiTreeNode &section = t.section();
    PsiTreeNode *ts = findText(section, "TransportStream ID=0x0001");
    ASSERT_NE(ts, nullptr);
    // The level and the node must match: a network descriptor is added under the section node, an
    // entry descriptor under its transport stream node.
    PsiTreeNode &target = c.level == TreeItemLevel::SectionDescriptor ? section : *ts;
    // Full copies of the array and of the tree text are taken before the edit, so a refusal can be
    // shown to have changed neither.
    const NITArray before = t.array;
    const std::string treeBefore = treeText(*t.root);
    MessageLog log;

    const bool done = OperateTreeItem(u"Add", &t.array, rec(padding(22)), target, 0, c.level);

    EXPECT_EQ(done, c.accepted);
    const TNITSection &s = t.array[0][0];
    if (!c.accepted) {
        EXPECT_EQ(log.messages, std::vector<Message>{nitLimit});
        EXPECT_EQ(t.array, before);
        EXPECT_EQ(treeText(*t.root), treeBefore);
        // A refused case ends here; the checks below hold for accepted edits.
        return;
    }
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(s.header.sectionLength(), c.sectionLength + 22);
    // This byte shares its low four bits with the length. For 1021 = 0x3FD it must read 0xF3, so
    // the flag bits above have to survive the rewrite.
    EXPECT_EQ(s.header.bytes[1] & 0xF0, 0xF0);
    EXPECT_EQ(findText(section, "Section Length=")->text, QStringLiteral("Section Length=%1").arg(c.sectionLength + 22));
    const auto &b = before[0][0];
    if (c.level == TreeItemLevel::SectionDescriptor) {
        EXPECT_EQ(s.networkDescriptorsLength.low12(), b.networkDescriptorsLength.low12() + 22);
        // One loop length grows per edit, the one for the chosen level, while the section length
        // grows in both cases.
        EXPECT_EQ(s.transportStreamLoopLength, b.transportStreamLoopLength);
        EXPECT_EQ(section.lastChild()->state, S::descriptor(KindEditorDescriptor, 0, 0, 0x80));
    } else {
        EXPECT_EQ(s.transportStreamLoopLength.low12(), b.transportStreamLoopLength.low12() + 22);
        // The stream starts with 13 descriptor bytes, so 13 + 22 = 35 = 0x23 gives 0xF023, with
        // the four reserved bits still set.
        EXPECT_EQ(s.transportStreams[0].transportDescriptorsLength.value(), 0xF000 | (13 + 22));
        EXPECT_EQ(ts->firstChild()->text, QStringLiteral("Transport Stream Descriptor Length=35"));
    }
    // The loops themselves wait for the rebuild.
    EXPECT_EQ(s.networkDescriptors, b.networkDescriptors);
}

// Each level is tried on both sides of the limit. The names become part of the test names, so they
// must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(TreeEdit, NitLimit,
                         ::testing::Values(LimitCase{"network999", 999, TreeItemLevel::SectionDescriptor, true},
                                           LimitCase{"network1000", 1000, TreeItemLevel::SectionDescriptor, false},
                                           LimitCase{"stream999", 999, TreeItemLevel::EntryDescriptor, true},
                                           LimitCase{"stream1000", 1000, TreeItemLevel::EntryDescriptor, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TreeEdit, ModifyPastTheNitLimitIsRefusedAndChangesNothing)
{
    NitTree t(psitest::nitArray({nitAt(1015)}));
    PsiTreeNode *name = findText(t.section(), "Network Name Descriptor");
    ASSERT_NE(name, nullptr);
    const std::string before = treeText(*t.root);
    MessageLog log;
    // A change counts by its difference. The old name descriptor takes 5 bytes, so 1015 - 5 + 12 =
    // 1022 is refused, and 11 bytes below gives exactly 1021.
    EXPECT_FALSE(OperateTreeItem(u"Modify", &t.array, rec(padding(12)), *name, 0, TreeItemLevel::SectionDescriptor));
    EXPECT_EQ(treeText(*t.root), before);
    EXPECT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(OperateTreeItem(u"Modify", &t.array, rec(padding(11)), *name, 0, TreeItemLevel::SectionDescriptor));
    EXPECT_EQ(t.array[0][0].header.sectionLength(), 1021);
}

// ---- Entries ------------------------------------------------------------------

TEST(TreeEdit, DeletingATransportStreamTakesItsWholeSize)
{
    TNITSection s = psitest::nit(0x40, 1, 0, 2);
    s.transportStreams[0].descriptors.clear();
    for (int i = 0; i < 3; ++i)
        s.transportStreams[0].descriptors.push_back(padding(10));
    // Must follow the change of descriptors, or the length fields would still describe the
    // fixture's own loop.
    psitest::fixLengths(s);
    NitTree t(psitest::nitArray({s}));
    const int length = s.header.sectionLength();
    const int loop = s.transportStreamLoopLength.low12();

    EXPECT_TRUE(OperateTreeItem(u"Delete", &t.array, std::nullopt, *findText(t.section(), "TransportStream ID=0x0001"),
                                0, TreeItemLevel::LoopEntry));

    // 36 is the 6 fixed bytes of a transport stream entry plus three descriptors of 10 bytes.
    EXPECT_EQ(t.array[0][0].header.sectionLength(), length - 36);
    EXPECT_EQ(t.array[0][0].transportStreamLoopLength.value(), 0xF000 | (loop - 36));
    EXPECT_EQ(findText(t.section(), "TransportStream ID=0x0001"), nullptr);
    EXPECT_NE(findText(t.section(), "TransportStream ID=0x0002"), nullptr);
}

TEST(TreeEdit, AddedTransportStreamCountsSixBytesAndOwnsItsRecord)
{
    // Starts with no transport streams, where the section length is 18, so the new entry accounts
    // for the whole increase.
    NitTree t(psitest::nitArray({psitest::nit(0x40, 1, 0, 0)}));
    TNITTransportStream ts;
    InitLoopEntry(ts, 0x22, 0x33);
    ASSERT_TRUE(OperateTreeItem(u"Add", &t.array, rec(ts), t.section(), 0, TreeItemLevel::LoopEntry));
    PsiTreeNode &node = *t.section().lastChild();
    EXPECT_EQ(node.text, QStringLiteral("Transport Stream ID=0x0022,Original Network ID=0x0033"));
    EXPECT_EQ(S::kind(node.state), unsigned(KindEditorEntry));
    EXPECT_EQ(t.array[0][0].header.sectionLength(), 18 + 6);
    // A weak pointer watches the record without keeping it alive. It expires after the delete only
    // if the node held the last owner; from then on the node reference dangles too.
    std::weak_ptr<OwnedRecord> owned = node.owned;
    EXPECT_FALSE(owned.expired());
    EXPECT_TRUE(OperateTreeItem(u"Delete", &t.array, std::nullopt, node, 0, TreeItemLevel::LoopEntry));
    EXPECT_TRUE(owned.expired());
    EXPECT_EQ(t.array[0][0].header.sectionLength(), 18);
}

TEST(TreeEdit, PmtStreamsAndSdtServicesChangeNoLengthLine)
{
    PMTArray pmts{psitest::pmt(1, 0x100, 2)};
    PsiTree pv;
    PsiTreeNode &proot = DisplayDeviceTable(pv, &pmts, 0, PMTPidSource{});
    PsiTreeNode &program = nodeAt(proot, {0, 0, 0});
    TPMTStream st;
    InitLoopEntry(st, 0x1B, 0x300);
    ASSERT_TRUE(OperateTreeItem(u"Add", &pmts, rec(st), program, 0, TreeItemLevel::LoopEntry));
    ASSERT_TRUE(OperateTreeItem(u"Delete", &pmts, std::nullopt, *program.lastChild(), 0, TreeItemLevel::LoopEntry));
    // Child 5 is the first stream from the fixture, as five value lines come before it. The count
    // goes from 7 to 8, back to 7, and then to 6.
    ASSERT_TRUE(OperateTreeItem(u"Delete", &pmts, std::nullopt, *program.child(5), 0, TreeItemLevel::LoopEntry));
    EXPECT_EQ(program.childCount(), 6);
    EXPECT_EQ(findText(proot, "Section Length=")->text, QStringLiteral("Section Length=%1").arg(pmts[0].header.sectionLength()));
    // Adding or deleting a PMT stream touches the tree alone: the record still equals a fresh
    // two-stream fixture, although one of its nodes is gone.
    EXPECT_EQ(pmts, PMTArray{psitest::pmt(1, 0x100, 2)});

    SDTArray sdts = psitest::sdtArray({psitest::sdt(0x42, 1, 0, 2)});
    const SDTArray sdtBefore = sdts;
    PsiTree sv;
    PsiTreeNode &sroot = DisplayDeviceTable(sv, &sdts, 0);
    PsiTreeNode &section = *findText(sroot, "Section_num=1");
    TSDTService service;
    InitLoopEntry(service, 7, 0x3F);
    ASSERT_TRUE(OperateTreeItem(u"Add", &sdts, rec(service), section, 0, TreeItemLevel::LoopEntry));
    // Child 0 is the length line, so child 1 is the first service of the fixture.
    ASSERT_TRUE(OperateTreeItem(u"Delete", &sdts, std::nullopt, *section.child(1), 0, TreeItemLevel::LoopEntry));
    EXPECT_EQ(section.firstChild()->text, QStringLiteral("Section Length=%1").arg(sdtBefore[0][0].header.sectionLength()));
    EXPECT_EQ(sdts, sdtBefore);
}

// ---- Descriptors ----------------------------------------------------------------

TEST(TreeEdit, ModifiedDescriptorKeepsItsPlace)
{
    PMTArray pmts{psitest::pmt(1, 0x100, 1, 3)};
    PsiTree view;
    PsiTreeNode &root = DisplayDeviceTable(view, &pmts, 0, PMTPidSource{});
    PsiTreeNode &stream = nodeAt(root, {0, 0, 0, 5});
    ASSERT_TRUE(IsStreamNode(stream));
    const int es = pmts[0].streams[0].esInfoLength.low12();
    const int length = pmts[0].header.sectionLength();

    for (int position : {1, 3}) { // middle, then last
        // The second argument differs per round, so a record left over from the first replacement
        // could not pass for the second.
        const TDescriptorSlot replacement = padding(8, uint8_t(position));
        ASSERT_TRUE(OperateTreeItem(u"Modify", &pmts, rec(replacement), *stream.child(position), 0,
                                    TreeItemLevel::EntryDescriptor));
        PsiTreeNode &moved = *stream.child(position);
        // The fallback to an empty slot keeps a node without a record a failed comparison instead
        // of a null dereference.
        EXPECT_EQ(moved.owned ? std::get<TDescriptorSlot>(*moved.owned) : TDescriptorSlot{}, replacement);
        // The length line plus three descriptors: a replacement must neither add a node nor lose
        // one.
        EXPECT_EQ(stream.childCount(), 4);
    }
    // Two 6-byte descriptors became 8-byte ones.
    EXPECT_EQ(pmts[0].streams[0].esInfoLength.value(), 0xF000 | (es + 4));
    EXPECT_EQ(pmts[0].header.sectionLength(), length + 4);
    // PMT and CAT headers keep 0xB in the upper half of this byte, where the NIT keeps 0xF, so the
    // rewrite has to preserve what each table had.
    EXPECT_EQ(pmts[0].header.bytes[1] & 0xF0, 0xB0);
    EXPECT_EQ(stream.firstChild()->text, QStringLiteral("Element Stream Length=%1").arg(es + 4));
    EXPECT_EQ(findText(root, "Section Length=")->text, QStringLiteral("Section Length=%1").arg(length + 4));
}

TEST(TreeEdit, DescriptorDeleteOnEveryTable)
{
    CATArray cats{psitest::cat(2)};
    PsiTree view;
    PsiTreeNode &root = DisplayDeviceTable(view, &cats, 0);
    PsiTreeNode &section = nodeAt(root, {0, 0});
    ASSERT_TRUE(OperateTreeItem(u"Delete", &cats, std::nullopt, *section.child(2), 0, TreeItemLevel::SectionDescriptor));
    // A CAT section counts 9 bytes besides its descriptors, and one 6-byte descriptor is left of
    // two.
    EXPECT_EQ(cats[0].header.sectionLength(), 9 + 6);
    EXPECT_EQ(cats[0].header.bytes[1], 0xB0);
    EXPECT_EQ(section.child(1)->text, QStringLiteral("Section Length=15"));
    // Two value lines come first, then the remaining descriptor; the deleted child 2 was the first
    // one.
    EXPECT_EQ(section.childCount(), 3);

    SDTArray sdts = psitest::sdtArray({psitest::sdt(0x42, 1, 0, 1)});
    PsiTree sv;
    PsiTreeNode &sroot = DisplayDeviceTable(sv, &sdts, 0);
    PsiTreeNode &service = *findText(sroot, "Service ID=");
    const int loop = sdts[0][0].services[0].statusAndLength.low12();
    const int length = sdts[0][0].header.sectionLength();
    ASSERT_TRUE(OperateTreeItem(u"Delete", &sdts, std::nullopt, *service.child(1), 0, TreeItemLevel::EntryDescriptor));
    // The low twelve bits drop to zero while the status bits above them stay as they were.
    EXPECT_EQ(sdts[0][0].services[0].statusAndLength.value(), 0x8000);
    EXPECT_EQ(sdts[0][0].header.sectionLength(), length - loop);
    EXPECT_EQ(service.firstChild()->text, QStringLiteral("Transport Stream Descriptor Length=0"));
}

TEST(TreeEdit, LengthThatLeavesTwelveBitsIsAnErrorAndTheEditGoesOn)
{
    PMTArray pmts{psitest::pmt(1, 0x100, 1)};
    PsiTree view;
    PsiTreeNode &root = DisplayDeviceTable(view, &pmts, 0, PMTPidSource{});
    PsiTreeNode &program = nodeAt(root, {0, 0, 0});
    // Set directly in the record, near the top of the 12-bit range: 0xFF0 + 40 = 4080 + 40 = 4120,
    // which is beyond 4095.
    pmts[0].header.setSectionLength(0xFF0);
    MessageLog log;
    ASSERT_TRUE(OperateTreeItem(u"Add", &pmts, rec(padding(40)), program, 0, TreeItemLevel::SectionDescriptor));
    // The length keeps its old value and one error is reported, yet the call returns true and the
    // node is added. This differs from the NIT limit, which stops the edit.
    EXPECT_EQ(pmts[0].header.sectionLength(), 0xFF0);
    const Message error{MessageStyle::Confirmation, QStringLiteral("PMT"), QStringLiteral("ErrorInPSI")};
    EXPECT_EQ(log.messages, std::vector<Message>{error});
    // Pins the descriptor slot as alternative 7 of the record variant, so reordering the variant
    // breaks this check. A node without a record yields 0 and fails.
    EXPECT_EQ(program.lastChild()->owned ? program.lastChild()->owned->index() : 0u, 7u);
}

TEST(TreeEdit, WrongRecordForTheLevelIsRefused)
{
    NitTree t(psitest::nitArray({psitest::nit(0x40, 1, 0, 1)}));
    const std::string before = treeText(*t.root);
    // Three ways to be refused: a record of another table, an add without a record, and an unknown
    // operation name. None may alter the tree.
    EXPECT_FALSE(OperateTreeItem(u"Add", &t.array, rec(TSDTService{}), t.section(), 0, TreeItemLevel::LoopEntry));
    EXPECT_FALSE(OperateTreeItem(u"Add", &t.array, std::nullopt, t.section(), 0, TreeItemLevel::SectionDescriptor));
    EXPECT_FALSE(OperateTreeItem(u"Rename", &t.array, rec(padding(4)), t.section(), 0, TreeItemLevel::SectionDescriptor));
    EXPECT_EQ(treeText(*t.root), before);
}

// ---- Sections -------------------------------------------------------------------

TEST(TreeEdit, DeletingNitSections)
{
    NitTree t(psitest::nitArray({psitest::nit(0x40, 1, 0, 1), psitest::nit(0x40, 1, 1, 1)}));
    // Byte 7 is the last section number; it is set to 1 so that the first section agrees with a
    // table of two.
    t.array[0][0].header.bytes[7] = 1;
    PsiTreeNode &table = nodeAt(*t.root, {0, 0});
    ASSERT_EQ(table.childCount(), 2);
    ASSERT_TRUE(OperateTreeItem(u"Delete", &t.array, std::nullopt, *table.child(0), 0, TreeItemLevel::Section));
    // The array index is section first, then table. A deleted section keeps its slot, and its
    // length becomes zero with the flag bits left set.
    EXPECT_EQ(t.array[0][0].header.bytes[1], 0xF0);
    EXPECT_EQ(t.array[0][0].header.bytes[2], 0x00);
    ASSERT_EQ(table.childCount(), 1);
    PsiTreeNode &left = *table.child(0);
    EXPECT_EQ(left.text, QStringLiteral("Section_num=0"));
    // The surviving node is renumbered to 0, but its record stays at array index 1, where the
    // section number is rewritten to match.
    EXPECT_EQ(S::owner(left.state), 0u);
    EXPECT_EQ(S::low(left.state), 0x40u);
    EXPECT_EQ(t.array[1][0].header.sectionNumber(), 0);
    EXPECT_EQ(t.array[1][0].header.lastSectionNumber(), 0);

    ASSERT_TRUE(OperateTreeItem(u"Delete", &t.array, std::nullopt, left, 0, TreeItemLevel::Section));
    EXPECT_EQ(nodeAt(*t.root, {0}).childCount(), 0); // the table node went with its last section
    // Although the node now says section 0, deleting it still reaches the record at index 1.
    EXPECT_EQ(t.array[1][0].header.sectionLength(), 0);
}

TEST(TreeEdit, DeletingTheLastSdtSectionKeepsItsTableNode)
{
    SDTArray sdts = psitest::sdtArray({psitest::sdt(0x42, 1, 0, 1)});
    PsiTree view;
    PsiTreeNode &root = DisplayDeviceTable(view, &sdts, 0);
    PsiTreeNode &table = nodeAt(root, {0, 0});
    ASSERT_TRUE(OperateTreeItem(u"Delete", &sdts, std::nullopt, *table.child(2), 0, TreeItemLevel::Section));
    // What remains are the two value lines of the SDT table node. A NIT table node has sections as
    // its only children and disappears with the last of them.
    EXPECT_EQ(table.childCount(), 2);
    EXPECT_EQ(sdts[0][0].header.sectionLength(), 0);
    EXPECT_TRUE(CanAddSection(u"SDT", root));
}

TEST(TreeEdit, AddedSectionsOwnTheirRecordsAndAreLimited)
{
    // Starts from an empty array, so the records behind the added nodes can come from nowhere but
    // the edits.
    NITArray nits;
    PsiTree view;
    PsiTreeNode &root = DisplayDeviceTable(view, &nits, 0);
    EXPECT_TRUE(CanAddSection(u"NIT", root));
    TNITSection s;
    InitSectionHeader(s, 0, 0, 0x10, 0x40);
    ASSERT_TRUE(OperateTreeItem(u"Add", &nits, rec(s), root, 0, TreeItemLevel::Section));
    PsiTreeNode &section = nodeAt(root, {0, 0, 0});
    EXPECT_EQ(S::kind(section.state), unsigned(KindEditorSection));
    std::weak_ptr<OwnedRecord> owned = section.owned;
    EXPECT_TRUE(CanAddSection(u"NIT", root));
    // The same section under another table ID opens a second table, and two sections in total
    // reach the NIT limit.
    s.header.bytes[0] = 0x41;
    ASSERT_TRUE(OperateTreeItem(u"Add", &nits, rec(s), root, 0, TreeItemLevel::Section));
    EXPECT_FALSE(CanAddSection(u"NIT", root));
    MessageLog log;
    // The edit itself enforces the limit with one message, even when the caller ignores
    // CanAddSection.
    EXPECT_FALSE(OperateTreeItem(u"Add", &nits, rec(s), root, 0, TreeItemLevel::Section));
    EXPECT_EQ(log.messages.size(), 1u);

    // The path ends at the table node, not at a section, so the delete takes the section below it
    // along and frees its record.
    ASSERT_TRUE(OperateTreeItem(u"Delete", &nits, std::nullopt, nodeAt(root, {0, 0}), 0, TreeItemLevel::Section));
    EXPECT_TRUE(owned.expired());
    // The added sections lived in their nodes alone; the array has no slot for them even after the
    // delete.
    EXPECT_TRUE(nits.empty());
}

TEST(TreeEdit, ChangingTheNitTableIdMovesEverySection)
{
    NitTree t(psitest::nitArray({psitest::nit(0x40, 1, 0, 1), psitest::nit(0x40, 1, 1, 1)}));
    PsiTreeNode &table = nodeAt(*t.root, {0, 0});
    // An edited copy of the second section stands in for the editor's result. Bytes 3 and 4 hold
    // the network ID, and 0xC5 in byte 5 gives version 0xC5 >> 1 & 0x1F = 2.
    TNITSection modified = t.array[1][0];
    modified.header.bytes[0] = 0x41;
    modified.header.bytes[3] = 0x12;
    modified.header.bytes[4] = 0x34;
    modified.header.bytes[5] = 0xC5;
    modified.header.bytes[1] = 0x00; // the length is the tree's, not the editor's
    ASSERT_TRUE(OperateTreeItem(u"Modify", &t.array, rec(modified), *table.child(1), 0, TreeItemLevel::Section));
    EXPECT_EQ(table.text, QStringLiteral("Table ID=0x41"));
    EXPECT_EQ(S::low(table.state), 0x41u);
    // A table has one ID, so an edit of the second section must also move the first. Section
    // numbers and the last section number stay as they were.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(t.array[std::size_t(i)][0].header.tableId(), 0x41);
        EXPECT_EQ(t.array[std::size_t(i)][0].header.sectionNumber(), i);
        EXPECT_EQ(t.array[std::size_t(i)][0].header.lastSectionNumber(), 1);
        EXPECT_EQ(table.child(i)->text, QStringLiteral("Section_num=%1").arg(i));
        EXPECT_EQ(S::low(table.child(i)->state), 0x41u);
    }
    EXPECT_EQ(t.array[1][0].header.bytes[1], 0xF0);
    EXPECT_EQ(findText(*table.child(1), "Network ID=")->text, QStringLiteral("Network ID=0x1234"));
    EXPECT_EQ(findText(*table.child(1), "Version Number=")->text, QStringLiteral("Version Number=2"));
}

TEST(TreeEdit, ModifiedEntriesGetNewTexts)
{
    SDTArray sdts = psitest::sdtArray({psitest::sdt(0x42, 1, 0, 1)});
    PsiTree view;
    PsiTreeNode &root = DisplayDeviceTable(view, &sdts, 0);
    PsiTreeNode &service = *findText(root, "Service ID=");
    TSDTService edited = sdts[0][0].services[0];
    edited.serviceId.set(0x1234);
    // Carries new status bits and a length of 0. The status is taken over, but the length stays at
    // the 13 bytes that the tree holds, giving 0x200D.
    edited.statusAndLength.set(0x2000);
    ASSERT_TRUE(OperateTreeItem(u"Modify", &sdts, rec(edited), service, 0, TreeItemLevel::LoopEntry));
    EXPECT_EQ(service.text, QStringLiteral("Service ID=0x1234"));
    EXPECT_EQ(sdts[0][0].services[0].statusAndLength.value(), 0x2000 | 13);
    EXPECT_EQ(service.firstChild()->text, QStringLiteral("Transport Stream Descriptor Length=13"));

    PMTArray pmts{psitest::pmt(1, 0x100, 1)};
    PsiTree pv;
    PsiTreeNode &stream = nodeAt(DisplayDeviceTable(pv, &pmts, 0, PMTPidSource{}), {0, 0, 0, 5});
    TPMTStream st = pmts[0].streams[0];
    st.streamType = 0x1B;
    // The three upper bits are reserved: the text shows 0xE200 & 0x1FFF = 0x200, while the record
    // keeps the full word.
    st.elementaryPid.set(0xE200);
    ASSERT_TRUE(OperateTreeItem(u"Modify", &pmts, rec(st), stream, 0, TreeItemLevel::LoopEntry));
    EXPECT_TRUE(stream.text.endsWith(QStringLiteral("(Stream Type=0x1B,PID=512[0x200])"))) << qPrintable(stream.text);
    EXPECT_EQ(pmts[0].streams[0].elementaryPid.value(), 0xE200);
}

// ---- Rules of the dialog ------------------------------------------------------------

TEST(TreeEdit, CanAddSection)
{
    struct Case {
        const char *name;
        std::vector<TNITSection> nit;
        bool expected;
    };
    // The limit counts sections over the whole NIT, so two sections in one table and one section
    // in each of two tables are refused alike.
    const std::vector<Case> cases = {
        {"one section", {psitest::nit(0x40, 1, 0, 0)}, true},
        {"two sections", {psitest::nit(0x40, 1, 0, 0), psitest::nit(0x40, 1, 1, 0)}, false},
        {"two tables", {psitest::nit(0x40, 1, 0, 0), psitest::nit(0x41, 1, 0, 0)}, false},
    };
    for (const Case &c : cases) {
        NITArray a;
        for (const auto &s : c.nit)
            nitSubTable(a, s.header.sectionNumber(), s.header.tableId() == 0x40 ? 0 : 1) = s;
        PsiTree view;
        EXPECT_EQ(CanAddSection(u"NIT", DisplayDeviceTable(view, &a, 0)), c.expected) << c.name;
    }
    PsiTree empty;
    CATArray cats;
    EXPECT_TRUE(CanAddSection(u"CAT", DisplayDeviceTable(empty, &cats, 0)));
    CATArray one{psitest::cat(1)};
    PsiTree view;
    // For the CAT a single section is already the maximum.
    EXPECT_FALSE(CanAddSection(u"CAT", DisplayDeviceTable(view, &one, 0)));
    EXPECT_FALSE(CanAddSection(u"PMT", view.top));
}

// Builds a zeroed output table with two PIDs in use: one in the EMM list and one as an ECM entry
// of program 3. The writer works on the bytes of t, so t holds the result when it is returned.
QByteArray muxOutputTable(uint16_t emmPid, uint16_t ecmPid)
{
    QByteArray t(MuxOutputLayout.totalSize + 8, '\0');
    auto w = TMuxOutputTSTableWriter(psi::bytesOf(t));
    w.setU16(MuxOutputLayout.emmCountAt, 1);
    w.setU16(MuxOutputLayout.emmEntriesAt + 6, emmPid);
    w.setUsed(3, true);
    auto slot = w.program(3);
    // The PID count is 2 because the ECM entry sits at index 1; with a count of 1 it would lie
    // outside the list. Entry 0 stays zero.
    slot.setU16(MuxOutputLayout.pidCountAt, 2);
    slot.pid(1).setU16(4, EcmEntryTypeWide);
    slot.pid(1).setOutputPidWord(ecmPid);
    return t;
}

TEST(TreeEdit, CADescriptorRules)
{
    const QByteArray mux = muxOutputTable(0x0050, 0x0060);
    const OutputTable table = TMuxOutputTSTable(psi::bytesOf(mux));
    QByteArray scrBytes(TScrParam::Size, '\0');
    // A 20-byte header is followed by 20 bytes per channel, so channel 2 has these bytes at
    // offsets 74 and 75, low byte first.
    scrBytes[20 + 20 * 2 + 14] = char(0x00); // channel 2: SuperCASID 0x0B00xxxx
    scrBytes[20 + 20 * 2 + 15] = char(0x0B);
    QByteArray muxScrBytes(TMuxScrParam::Size, '\0');
    // Channels take 24 bytes here, which puts the two bytes of channel 1 at offsets 58 and 59.
    muxScrBytes[20 + 24 + 14] = char(0x00); // channel 1: CAS ID 0x0B00
    muxScrBytes[20 + 24 + 15] = char(0x0B);
    const TScrParam scr(psi::bytesOf(scrBytes));
    const TMuxScrParam muxScr(psi::bytesOf(muxScrBytes));

    // 0xE050 & 0x1FFF is 0x0050, the EMM PID in the table, so the rule has to drop the upper three
    // bits before it compares.
    const TDescriptorSlot emm = MakeCADescriptor(0x0B00, 0xE050); // reserved bits set
    const TDescriptorSlot ecm = MakeCADescriptor(0x0B00, 0x0060);
    const TDescriptorSlot other = MakeCADescriptor(0x0B00, 0x0070);
    const TDescriptorSlot foreign = MakeCADescriptor(0x0100, 0x0070);

    struct Case {
        const char *name;
        // The three rules share one signature, which lets a single list of cases drive them. A
        // result of true means that the descriptor is not in use.
        bool (*rule)(const TDescriptorSlot &, const CADeviceRecord &, unsigned, int);
        TDescriptorSlot d;
        CADeviceRecord device;
        // Bit n switches channel n on. For channel 2, 0x4 sets its bit and 0xB (binary 1011)
        // leaves it clear; for channel 1, 0x2 sets it and 0x1 does not.
        unsigned mask;
        // Matters for the scr cases: 10 compares the system ID with the channels, while 8 accepts
        // the same descriptor even with mask 0xF.
        int subType;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"no device", CheckCADescriptorPID, emm, {}, 0xF, 10, true},
        {"mux emm pid, top bits set", CheckCADescriptorPID, emm, table, 0, 0, false},
        {"mux ecm entry", CheckCADescriptorPID, ecm, table, 0, 0, false},
        {"mux free pid", CheckCADescriptorPID, other, table, 0, 0, true},
        {"scr sub-type 10, channel on", CheckCADescriptorPID, other, scr, 0x4, 10, false},
        {"scr sub-type 10, channel off", CheckCASystemID, other, scr, 0xB, 10, true},
        {"scr sub-type 8", CheckCASystemID, other, scr, 0xF, 8, true},
        {"scr other system", CheckCASystemID, foreign, scr, 0xF, 10, true},
        {"muxscr channel on", CheckCADescriptorIDs, other, muxScr, 0x2, 0, false},
        {"muxscr channel off", CheckCADescriptorIDs, other, muxScr, 0x1, 0, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rule(c.d, c.device, c.mask, c.subType), c.expected) << c.name;

    // "Delete Section" on a CAT section reads the section record's slots,
    // not the descriptor nodes the tree shows.
    CATArray cats{psitest::cat(0)};
    // PID 0x0070 is not in the output table, so this descriptor does not stand in the way of a
    // delete.
    cats[0].descriptors.push_back(other);
    psitest::fixLengths(cats[0]);
    PsiTree view;
    PsiTreeNode &section = nodeAt(DisplayDeviceTable(view, &cats, 0), {0, 0});
    EXPECT_TRUE(CanDeleteSection(&cats, table, 0, section, 0));
    ASSERT_TRUE(OperateTreeItem(u"Add", &cats, rec(emm), section, 0, TreeItemLevel::SectionDescriptor));
    EXPECT_TRUE(CanDeleteSection(&cats, table, 0, section, 0)) << "a node added this session is not in the record";
    CATArray used{psitest::cat(0)};
    used[0].descriptors.push_back(emm);
    psitest::fixLengths(used[0]);
    PsiTree usedView;
    PsiTreeNode &usedSection = nodeAt(DisplayDeviceTable(usedView, &used, 0), {0, 0});
    EXPECT_FALSE(CanDeleteSection(&used, table, 0, usedSection, 0));
    // Its node deleted from the tree, the slot still holds it.
    PsiTreeNode *emmNode = usedSection.lastChild();
    // Makes sure that the last child is the descriptor and not a value line, since the delete
    // below would otherwise hit the wrong node.
    ASSERT_TRUE(emmNode && !IsValueLine(*emmNode));
    ASSERT_TRUE(OperateTreeItem(u"Delete", &used, std::nullopt, *emmNode, 0, TreeItemLevel::SectionDescriptor));
    EXPECT_FALSE(CanDeleteSection(&used, table, 0, usedSection, 0));
    NITArray nits;
    // With a NIT array the delete is allowed even against the same device table.
    EXPECT_TRUE(CanDeleteSection(&nits, table, 0, section, 0));
}

TEST(TreeEdit, MoveTreeNodeModes)
{
    struct Case {
        int mode;
        const char *expected;
    };
    // Modes place x relative to b: 0 last among its siblings, 1 first, 2 just before b, 3 as last
    // child of b, 4 as first child. Mode 5 is unknown and moves nothing.
    const std::vector<Case> cases = {
        {0, "a|b|  b1|  b2|c|x"}, {1, "x|a|b|  b1|  b2|c"}, {2, "a|x|b|  b1|  b2|c"},
        {3, "a|b|  b1|  b2|  x|c"}, {4, "a|b|  x|  b1|  b2|c"}, {5, "a|b|  b1|  b2|c|x"},
    };
    // Each case builds its own tree, because a move changes the starting order for the next one.
    for (const Case &c : cases) {
        PsiTreeNode r;
        r.text = "r";
        r.add("a", 0);
        PsiTreeNode &b = r.add("b", 0);
        b.add("b1", 0);
        b.add("b2", 0);
        r.add("c", 0);
        PsiTreeNode &x = r.add("x", 0);
        const bool moved = MoveTreeNode(u"Cut", c.mode, b, x);
        // Mode 0 leaves x where it already stood, so its dump equals that of mode 5; the return
        // value is what separates them.
        EXPECT_EQ(moved, c.mode <= 4) << c.mode;
        EXPECT_EQ(psitest::dumpChildren(r).join(QLatin1Char('|')).toStdString(), c.expected) << c.mode;
        EXPECT_EQ(x.parent, c.mode >= 3 && c.mode <= 4 ? &b : &r);
    }
    PsiTreeNode r;
    PsiTreeNode &a = r.add("a", 0);
    PsiTreeNode &inner = a.add("inner", 0);
    // Moving a below its own child would cut the branch off from the root and close a cycle of
    // parents.
    EXPECT_FALSE(MoveTreeNode(u"Cut", 3, inner, a)); // into its own subtree
    // Refused because of the operation name: the target is the root, so no cycle is involved.
    EXPECT_FALSE(MoveTreeNode(u"Copy", 3, r, inner));
    EXPECT_EQ(inner.parent, &a);
}

} // namespace
