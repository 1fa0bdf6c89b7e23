/*
 * Checks that an edited tree view of PSI tables can be turned back into section arrays. The
 * typical test fills an array from fixtures, displays it as a tree, changes the tree with
 * OperateTreeItem and calls RebuildTableFromTree, which reads the tree and writes into the array;
 * the outcome is compared with an array built by hand. Display has to come first, and edits
 * address nodes by child index, so their order matters too. A refused rebuild must leave array and
 * tree as they were. The last test calls the building helpers directly, without a tree.
 */
#include "psi/editordefaults.h"
#include "psi/psitreeedit.h"
#include "psi/sectionbuild.h"
#include "psi/tablerebuild.h"
#include "psi/tabletree.h"

#include "support/psifixtures.h"
#include "support/treeeditfixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace psi;
using psitest::findText;
using psitest::fixLengths;
using psitest::MessageLog;
using psitest::nodeAt;
using psitest::padding;
using psitest::treeText;

namespace {

// The by-value parameter lets a descriptor, stream or service convert at the call and hands over a
// copy. Later changes to the caller's object do not reach the tree, which the expected values
// below rely on.
std::optional<OwnedRecord> rec(OwnedRecord r) { return r; }

// One name for four array types, so that the templates can display whatever they are given. PMT
// also takes a source for its PIDs; the empty one here supplies none.
PsiTreeNode &display(PsiTree &v, PMTArray &a) { return DisplayDeviceTable(v, &a, 0, PMTPidSource{}); }
PsiTreeNode &display(PsiTree &v, SDTArray &a) { return DisplayDeviceTable(v, &a, 0); }
PsiTreeNode &display(PsiTree &v, NITArray &a) { return DisplayDeviceTable(v, &a, 0); }
PsiTreeNode &display(PsiTree &v, CATArray &a) { return DisplayDeviceTable(v, &a, 0); }

using psitest::arraySections;

template <class A>
using Edit = std::function<void(PsiTreeNode &root, A &array)>;

struct Outcome {
    bool done = false;
    std::vector<Message> messages;
    bool arrayUnchanged = false;
    bool treeUnchanged = false;
};

// Displays the array, applies the edit, rebuilds once.
template <class A>
Outcome rebuildOnce(A array, const Edit<A> &edit = {})
{
    PsiTree view;
    PsiTreeNode &root = display(view, array);
    // An empty std::function tests false, so cases without an edit pass straight through.
    if (edit)
        edit(root, array);
    // The snapshots come after the edit. Changes made by the edit itself therefore do not count,
    // and the comparison is with the state just before the rebuild.
    const A before = array;
    const std::string tree = treeText(view.top);
    // Created after the edit, so it holds what the rebuild reported and nothing from the edit.
    MessageLog log;
    Outcome o;
    o.done = RebuildTableFromTree(view, &array);
    o.messages = log.messages;
    o.arrayUnchanged = array == before;
    o.treeUnchanged = treeText(view.top) == tree;
    return o;
}

// In these arrays the first index is the section number and the second the table: the 0x42
// sections are at [0][0] and [1][0], the 0x46 section at [0][1].
SDTArray twoSdtSections()
{
    TSDTSection s0 = psitest::sdt(0x42, 1, 0, 2);
    TSDTSection s1 = psitest::sdt(0x42, 1, 1, 1);
    // Byte 7 of the long section header is last_section_number. Section 0 has to announce section
    // 1, because the rebuild writes that number too and the round trip compares headers.
    s0.header.bytes[7] = 1;
    SDTArray a = psitest::sdtArray({s0, s1, psitest::sdt(0x46, 2, 0, 1)});
    return a;
}

NITArray twoNitSections()
{
    TNITSection s0 = psitest::nit(0x40, 1, 0, 2);
    TNITSection s1 = psitest::nit(0x40, 1, 1, 1);
    s0.header.bytes[7] = 1;
    return psitest::nitArray({s0, s1, psitest::nit(0x41, 2, 0, 1)});
}

// ---- Round trip -------------------------------------------------------------------

template <class A>
void expectRoundTrip(A array, const char *name)
{
    const A original = array;
    PsiTree view;
    display(view, array);
    // A failing ASSERT leaves just this helper. The caller goes on with the next table type, and
    // name tells which one failed.
    ASSERT_TRUE(RebuildTableFromTree(view, &array)) << name;
    EXPECT_EQ(array, original) << name;
    EXPECT_EQ(arraySections(array), arraySections(original)) << name;
}

TEST(TableRebuild, RoundTripGivesTheArrayBack)
{
    expectRoundTrip(PMTArray{psitest::pmt(1, 0x100, 2), psitest::pmt(2, 0x200, 3, 2)}, "PMT");
    expectRoundTrip(twoSdtSections(), "SDT");
    expectRoundTrip(twoNitSections(), "NIT");
    expectRoundTrip(CATArray{psitest::cat(3)}, "CAT");
}

// ---- Edits, then rebuild --------------------------------------------------------------

TEST(TableRebuild, EditedNitTree)
{
    NITArray array = psitest::nitArray({psitest::nit(0x40, 7, 0, 2)});
    PsiTree view;
    // The path runs from the root over port and table to the section. NIT table nodes hold their
    // sections directly, with no lines before them.
    PsiTreeNode &section = nodeAt(display(view, array), {0, 0, 0});
    const TDescriptorSlot name = psitest::desc(0x40, {'T', 'V'});
    const TDescriptorSlot delivery = padding(13, 0x11);
    // section children: 3 lines, the network descriptor, two transport streams
    ASSERT_TRUE(OperateTreeItem(u"Modify", &array, rec(name), *section.child(3), 0, TreeItemLevel::SectionDescriptor));
    TNITTransportStream added;
    InitLoopEntry(added, 0x30, 1);
    ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(added), section, 0, TreeItemLevel::LoopEntry));
    // The stream just added is the last child, so lastChild() finds it; another addition in
    // between would send the descriptor elsewhere.
    ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(delivery), *section.lastChild(), 0, TreeItemLevel::EntryDescriptor));
    // Additions go to the end, so stream 0 is still child 4 and stream 1 child 5. Inside a stream
    // node child 0 is the length line, which puts its first descriptor at 1.
    PsiTreeNode &first = *section.child(4);
    ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *first.child(1), 0, TreeItemLevel::EntryDescriptor));
    ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *section.child(5), 0, TreeItemLevel::LoopEntry));

    TNITSection expected = psitest::nit(0x40, 7, 0, 2);
    expected.networkDescriptors[0] = name;
    expected.transportStreams[0].descriptors.clear();
    expected.transportStreams.erase(1);
    // The tree received the stream before this descriptor was attached and holds the descriptor as
    // a node of its own. This line completes the expected value alone.
    added.descriptors.push_back(delivery);
    expected.transportStreams.push_back(added);
    // The edits change loop and section lengths, so the hand-built section needs them worked out
    // again before it can match.
    fixLengths(expected);

    ASSERT_TRUE(RebuildTableFromTree(view, &array));
    EXPECT_EQ(array, psitest::nitArray({expected}));
    EXPECT_EQ(arraySections(array), arraySections(psitest::nitArray({expected})));
}

TEST(TableRebuild, EditedPmtTree)
{
    PMTArray array{psitest::pmt(1, 0x100, 2), psitest::pmt(2, 0x200, 1)};
    PsiTree view;
    PsiTreeNode &program = nodeAt(display(view, array), {0, 0, 0});
    const TDescriptorSlot copyright = psitest::desc(0x0D, {1, 2, 3, 4});
    // The new descriptor node lands behind the streams, at child 7, yet the result has it in the
    // program loop: the rebuild goes by what a node is, not by where it stands among its siblings.
    ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(copyright), program, 0, TreeItemLevel::SectionDescriptor));
    TPMTStream added;
    InitLoopEntry(added, 0x1B, 0x1FF);
    ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(added), program, 0, TreeItemLevel::LoopEntry));
    const TDescriptorSlot language = psitest::desc(0x0A, {'d', 'e', 'u', 0});
    ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(language), *program.lastChild(), 0, TreeItemLevel::EntryDescriptor));
    // children: 4 lines, program descriptor, stream 0, stream 1, new descriptor, new stream
    ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *program.child(5), 0, TreeItemLevel::LoopEntry));
    // Child 5 was deleted first, so the program descriptor is still at 4. In the other order
    // stream 0 would have moved up to 4, and child 5 would be stream 1.
    ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *program.child(4), 0, TreeItemLevel::SectionDescriptor));

    TPMTSection expected = psitest::pmt(1, 0x100, 2);
    expected.programDescriptors.clear();
    expected.programDescriptors.push_back(copyright);
    expected.streams.erase(0);
    added.descriptors.push_back(language);
    expected.streams.push_back(added);
    fixLengths(expected);

    ASSERT_TRUE(RebuildTableFromTree(view, &array));
    const PMTArray want{expected, psitest::pmt(2, 0x200, 1)};
    EXPECT_EQ(array, want);
    EXPECT_EQ(arraySections(array), arraySections(want));
}

TEST(TableRebuild, EditedSdtTree)
{
    SDTArray array = psitest::sdtArray({psitest::sdt(0x42, 9, 0, 2)});
    PsiTree view;
    // SDT table nodes begin with two lines, for the ids and the version, so the first section is
    // child 2.
    PsiTreeNode &section = nodeAt(display(view, array), {0, 0, 2});
    TSDTService added;
    InitLoopEntry(added, 0x77, 0x3F);
    ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(added), section, 0, TreeItemLevel::LoopEntry));
    const TDescriptorSlot service = psitest::desc(0x48, {1, 0, 1, 'X'});
    ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(service), *section.lastChild(), 0, TreeItemLevel::EntryDescriptor));
    // Child 0 of the section is the length line, child 1 service 0 and child 2 service 1. Service
    // 1 loses its descriptor while it still has index 2; once service 0 is gone it becomes child
    // 1.
    ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *section.child(2)->child(1), 0,
                                TreeItemLevel::EntryDescriptor));
    ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *section.child(1), 0, TreeItemLevel::LoopEntry));

    TSDTSection expected = psitest::sdt(0x42, 9, 0, 2);
    // Erasing moves service 1 to index 0, so the next line clears the descriptors of what was the
    // second service.
    expected.services.erase(0);
    expected.services[0].descriptors.clear();
    added.descriptors.push_back(service);
    expected.services.push_back(added);
    fixLengths(expected);

    ASSERT_TRUE(RebuildTableFromTree(view, &array));
    EXPECT_EQ(array, psitest::sdtArray({expected}));
    EXPECT_EQ(arraySections(array), arraySections(psitest::sdtArray({expected})));
}

TEST(TableRebuild, EditedCatTree)
{
    CATArray array{psitest::cat(2)};
    PsiTree view;
    // The CAT has no table level: the path is port, then section. Its children 0 and 1 are the
    // version and length lines, and the old descriptors follow at 2 and 3.
    PsiTreeNode &section = nodeAt(display(view, array), {0, 0});
    const TDescriptorSlot ca = psitest::desc(0x09, {0x0B, 0x00, 0xE0, 0x77});
    ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(ca), section, 0, TreeItemLevel::SectionDescriptor));
    ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *section.child(2), 0, TreeItemLevel::SectionDescriptor));

    TCATSection expected = psitest::cat(2);
    expected.descriptors.erase(0);
    expected.descriptors.push_back(ca);
    fixLengths(expected);

    ASSERT_TRUE(RebuildTableFromTree(view, &array));
    EXPECT_EQ(array, CATArray{expected});
    EXPECT_EQ(arraySections(array), arraySections(CATArray{expected}));
}

// ---- Limits -----------------------------------------------------------------------------

template <class Loop>
void fill(Loop &loop, int count, int wire)
{
    // wire is the size of a descriptor including its tag and length bytes, so 2 means an empty one
    // and 257 the largest possible, 2 + 255.
    loop.clear();
    for (int i = 0; i < count; ++i)
        loop.push_back(padding(wire));
}

// The lengths are computed after shape has run, so a case can change the loops freely. sdtWith and
// pmtWith keep the same order.
NITArray nitWith(const std::function<void(TNITSection &)> &shape)
{
    TNITSection s = psitest::nit(0x40, 1, 0, 1);
    shape(s);
    fixLengths(s);
    return psitest::nitArray({s});
}

SDTArray sdtWith(const std::function<void(TSDTSection &)> &shape)
{
    TSDTSection s = psitest::sdt(0x42, 1, 0, 1);
    shape(s);
    fixLengths(s);
    return psitest::sdtArray({s});
}

PMTArray pmtWith(const std::function<void(TPMTSection &)> &shape)
{
    TPMTSection s = psitest::pmt(1, 0x100, 1);
    shape(s);
    fixLengths(s);
    return {s};
}

TSDTService emptyService(int id)
{
    TSDTService sv;
    InitLoopEntry(sv, uint16_t(id), 0x08);
    return sv;
}

// run is a callable, so the tables are built inside the running test and not while the case list
// is set up.
struct LimitCase {
    const char *name;
    std::function<Outcome()> run;
    const char *title; // nullptr: accepted
    const char *text;
};

class RebuildLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RebuildLimits, RefusalLeavesArrayAndTreeAsTheyWere)
{
    const LimitCase &c = GetParam();
    const Outcome o = c.run();
    if (!c.title) {
        EXPECT_TRUE(o.done);
        EXPECT_TRUE(o.messages.empty());
        return;
    }
    EXPECT_FALSE(o.done);
    // Title and text must match exactly, and nothing else may be reported. "NIT " with a trailing
    // space belongs to the count limits, "NIT" without it to the length limit.
    const Message expected{MessageStyle::Information, QString::fromLatin1(c.title), QString::fromLatin1(c.text)};
    EXPECT_EQ(o.messages, std::vector<Message>{expected});
    EXPECT_TRUE(o.arrayUnchanged);
    EXPECT_TRUE(o.treeUnchanged);
}

// The count limits of NIT, SDT and PMT exclude their own number: 19 descriptors in a NIT stream
// pass and 20 are refused. CAT includes it, with 50 accepted and 51 refused. The cases named
// Past1021 exceed 1021 bytes, the highest section_length for these tables, whatever number the
// message quotes.
const LimitCase limitCases[] = {
    {"nit19StreamDescriptors",
     [] { return rebuildOnce(nitWith([](TNITSection &s) { fill(s.transportStreams[0].descriptors, 19, 2); })); },
     nullptr, nullptr},
    {"nit20StreamDescriptors",
     [] { return rebuildOnce(nitWith([](TNITSection &s) { fill(s.transportStreams[0].descriptors, 20, 2); })); },
     "NIT TS ", "Descriptor Exceed Max ItemLimit 20"},
    {"nit40NetworkDescriptors",
     [] { return rebuildOnce(nitWith([](TNITSection &s) { fill(s.networkDescriptors, 40, 2); })); }, "NIT ",
     "Descriptor Exceed MaxItem Limit 40"},
    {"nit80TransportStreams",
     [] {
         // The fixed parts of 80 streams take 80 * 6 = 480 bytes and fit in a section, so it is
         // the count that gets refused.
         return rebuildOnce(nitWith([](TNITSection &s) {
             s.transportStreams.resize(80);
             for (auto &ts : s.transportStreams)
                 ts.transportDescriptorsLength.set(0xF000);
         }));
     },
     "NIT ", "Transport Stream Exceed Max ItemLimit 80"},
    {"nitNetworkLoopPast1021",
     [] { return rebuildOnce(nitWith([](TNITSection &s) { fill(s.networkDescriptors, 4, 257); })); }, "NIT",
     "Exceed Length Limit 1024"},
    {"nitStreamsWithoutDescriptorsPast1021",
     [] {
         return rebuildOnce(nitWith([](TNITSection &s) {
             s.transportStreams.clear();
             // A stream without descriptors still takes 6 bytes for two ids and a length. The two
             // below add 12 bytes on top of the padded network loop.
             psitest::padNetworkLoop(s, 1010);
             s.transportStreams.resize(2);
         }));
     },
     "NIT", "Exceed Length Limit 1024"},
    {"sdt9ServiceDescriptors",
     [] { return rebuildOnce(sdtWith([](TSDTSection &s) { fill(s.services[0].descriptors, 9, 2); })); }, nullptr,
     nullptr},
    {"sdt10ServiceDescriptors",
     [] { return rebuildOnce(sdtWith([](TSDTSection &s) { fill(s.services[0].descriptors, 10, 2); })); }, "SDT",
     "Descriptor Exceed MaxItem Limit 10"},
    {"sdt80Services",
     [] {
         // 80 services of 5 bytes and 12 fixed bytes come to 412, which one section can hold. The
         // count is refused here, not an overflow.
         return rebuildOnce(sdtWith([](TSDTSection &s) {
             s.services.clear();
             for (int i = 0; i < 80; ++i)
                 s.services.push_back(emptyService(i));
         }));
     },
     "SDT ", "Transport Stream Exceed Max ItemLimit 80"},
    {"sdtSecondSectionFull",
     [] {
         TSDTSection s0 = psitest::sdt(0x42, 1, 0, 1);
         TSDTSection s1 = psitest::sdt(0x42, 1, 1, 0);
         // A service takes 5 + 257 = 262 bytes. Three give 12 + 786 = 798, the fourth makes 1060
         // and passes 1021. This is already the second section, and the limit allows no third to
         // continue in.
         for (int i = 0; i < 4; ++i) {
             TSDTService sv = emptyService(200 + i);
             sv.descriptors.push_back(padding(257));
             s1.services.push_back(sv);
         }
         fixLengths(s1);
         return rebuildOnce(psitest::sdtArray({s0, s1}));
     },
     "SDT Section", "Exceed Max ItemLimit 2"},
    {"pmt20StreamDescriptors",
     [] { return rebuildOnce(pmtWith([](TPMTSection &s) { fill(s.streams[0].descriptors, 20, 2); })); }, "PMT ",
     "Transport Stream Descriptor Exceed MaxItem Limit 20"},
    {"pmtCompletedStreamsPast360",
     [] {
         return rebuildOnce(pmtWith([](TPMTSection &s) {
             // One stream takes 5 + 2 * 200 = 405 bytes and two take 810, which a section could
             // hold. The refusal concerns stream bytes: the next case has 400 bytes of program
             // descriptors and is accepted.
             fill(s.streams[0].descriptors, 2, 200);
             s.streams.push_back(s.streams[0]);
         }));
     },
     "PMT", "Exceed LengthLimit 363"},
    {"pmtProgramDescriptors400Bytes",
     [] { return rebuildOnce(pmtWith([](TPMTSection &s) { fill(s.programDescriptors, 2, 200); })); }, nullptr,
     nullptr},
    {"pmtSectionPast1021",
     [] { return rebuildOnce(pmtWith([](TPMTSection &s) { fill(s.programDescriptors, 4, 257); })); }, "PMT",
     "Exceed LengthLimit 363"},
    {"pmt40Streams",
     [] {
         return rebuildOnce(pmtWith([](TPMTSection &s) {
             // Without descriptors 40 streams take 200 bytes and stay below the stream length
             // limit, so the count limit answers.
             s.streams[0].descriptors.clear();
             while (s.streams.size() < 40)
                 s.streams.push_back(s.streams[0]);
         }));
     },
     "PMT ", "TransportStream Exceed MaxItem Limit 40"},
    {"pmt40ProgramDescriptors",
     [] { return rebuildOnce(pmtWith([](TPMTSection &s) { fill(s.programDescriptors, 40, 2); })); }, "PMT ",
     "Descriptor Exceed MaxItem Limit 40"},
    {"cat50Descriptors", [] { return rebuildOnce(CATArray{psitest::cat(50)}); }, nullptr, nullptr},
    {"cat51Descriptors",
     [] {
         // The template argument is spelled out because the compiler cannot deduce A from a
         // lambda. The 51st descriptor goes in as a node of the displayed tree.
         return rebuildOnce<CATArray>(CATArray{psitest::cat(50)}, [](PsiTreeNode &root, CATArray &a) {
             ASSERT_TRUE(OperateTreeItem(u"Add", &a, rec(padding(6)), nodeAt(root, {0, 0}), 0,
                                         TreeItemLevel::SectionDescriptor));
         });
     },
     "CAT ", "Descriptor Exceed MaxItem Limit 50"},
    {"catPast1021",
     [] {
         CATArray a{psitest::cat(0)};
         // 4 * 257 = 1028 bytes of descriptors and 9 fixed bytes give 1037, while four descriptors
         // stay far from the count limit.
         fill(a[0].descriptors, 4, 257);
         fixLengths(a[0]);
         return rebuildOnce(a);
     },
     "CAT", "Exceed LengthLimit 1024"},
};

// GoogleTest needs unique suffixes made of letters, digits and underscores, so a new case needs a
// name of that form.
INSTANTIATE_TEST_SUITE_P(TableRebuild, RebuildLimits, ::testing::ValuesIn(limitCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Sections ------------------------------------------------------------------------------

TEST(TableRebuild, SdtOverflowContinuesInASecondSection)
{
    SDTArray array = psitest::sdtArray({psitest::sdt(0x42, 5, 0, 0)});
    PsiTree view;
    PsiTreeNode &root = display(view, array);
    PsiTreeNode &section = nodeAt(root, {0, 0, 2});
    std::vector<TSDTService> services;
    for (int i = 0; i < 40; ++i) {
        TSDTService sv;
        InitLoopEntry(sv, uint16_t(100 + i), 0x3F);
        ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(sv), section, 0, TreeItemLevel::LoopEntry));
        const TDescriptorSlot d = padding(28, uint8_t(i));
        ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(d), *section.lastChild(), 0, TreeItemLevel::EntryDescriptor));
        sv.descriptors.push_back(d);
        services.push_back(sv);
    }
    // A weak pointer watches the record without keeping it alive, and must be taken before the
    // rebuild. Child 0 is the length line, so child 1 is the first service.
    std::weak_ptr<OwnedRecord> firstService = section.child(1)->owned;

    ASSERT_TRUE(RebuildTableFromTree(view, &array));

    TSDTSection s0 = psitest::sdt(0x42, 5, 0, 0);
    TSDTSection s1 = psitest::sdt(0x42, 5, 1, 0);
    s0.header.bytes[7] = 1;
    s1.header.bytes[5] = 0xC1;
    // A service takes 5 + 28 = 33 bytes. Thirty give 12 + 990 = 1002; one more would make 1035 and
    // pass 1021, so services 30 to 39 move on.
    for (int i = 0; i < 30; ++i)
        s0.services.push_back(services[std::size_t(i)]);
    for (int i = 39; i >= 30; --i) // moved last first
        s1.services.push_back(services[std::size_t(i)]);
    fixLengths(s0);
    fixLengths(s1);
    EXPECT_EQ(s0.header.sectionLength(), 12 + 30 * 33);
    const SDTArray expected = psitest::sdtArray({s0, s1});
    EXPECT_EQ(array, expected);
    EXPECT_EQ(arraySections(array), arraySections(expected));
    EXPECT_TRUE(firstService.expired()); // the dismantled tree released what it owned
    // Looked up again from view.top, as references into the dismantled tree are no longer usable.
    // This path starts above the root and so has one index more.
    PsiTreeNode &table = nodeAt(view.top, {0, 0, 0});
    EXPECT_EQ(table.childCount(), 4); // two lines and both section nodes
}

TEST(TableRebuild, RemainingSectionMovesToTheFront)
{
    {
        NITArray array = twoNitSections();
        PsiTree view;
        PsiTreeNode &table = nodeAt(display(view, array), {0, 0});
        ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *table.child(0), 0, TreeItemLevel::Section));
        const TNITSection second = twoNitSections()[1][0];
        ASSERT_TRUE(RebuildTableFromTree(view, &array));
        EXPECT_EQ(array[0][0].header.sectionNumber(), 0);
        EXPECT_EQ(array[0][0].header.lastSectionNumber(), 0);
        EXPECT_EQ(array[0][0].transportStreams, second.transportStreams);
        // The vacated slot stays in the array, and length 0 marks it as unused. Table 0x41 at
        // [0][1] keeps its place, since sections move up within their own table.
        EXPECT_EQ(array[1][0].header.sectionLength(), 0);
        EXPECT_EQ(array[1][0].header.bytes[1], 0xF0);
        EXPECT_EQ(array[0][1], twoNitSections()[0][1]);
    }
    {
        SDTArray array = twoSdtSections();
        PsiTree view;
        PsiTreeNode &table = nodeAt(display(view, array), {0, 0});
        ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *table.child(2), 0, TreeItemLevel::Section));
        const TSDTSection second = twoSdtSections()[1][0];
        ASSERT_TRUE(RebuildTableFromTree(view, &array));
        EXPECT_EQ(array[0][0].header.sectionNumber(), 0);
        EXPECT_EQ(array[0][0].header.lastSectionNumber(), 0);
        EXPECT_EQ(array[0][0].services, second.services);
        EXPECT_EQ(array[1][0].header.sectionLength(), 0);
        EXPECT_EQ(array[0][1], twoSdtSections()[0][1]);
    }
}

TEST(TableRebuild, EmptyTrees)
{
    NITArray nits = twoNitSections();
    PsiTree rootOnly;
    rootOnly.top.add("NIT(PID=16[0x10])", PsiImage::TableRoot);
    EXPECT_TRUE(RebuildTableFromTree(rootOnly, &nits));
    EXPECT_TRUE(nits.empty());

    CATArray cats{psitest::cat(2)};
    PsiTree catView;
    PsiTreeNode &catSection = nodeAt(display(catView, cats), {0, 0});
    ASSERT_TRUE(OperateTreeItem(u"Delete", &cats, std::nullopt, catSection, 0, TreeItemLevel::Section));
    EXPECT_EQ(catView.top.firstChild()->childCount(), 0); // the port went with its section
    EXPECT_TRUE(RebuildTableFromTree(catView, &cats));
    EXPECT_TRUE(cats.empty());

    // A table node left without sections rebuilds nothing.
    SDTArray sdts = psitest::sdtArray({psitest::sdt(0x42, 1, 0, 1)});
    PsiTree sdtView;
    PsiTreeNode &table = nodeAt(display(sdtView, sdts), {0, 0});
    ASSERT_TRUE(OperateTreeItem(u"Delete", &sdts, std::nullopt, *table.child(2), 0, TreeItemLevel::Section));
    // The deletion has already marked the record in the array, so the copy is taken after it. Here
    // the table node is still present and the array is left alone; in the two cases above it is
    // cleared.
    const SDTArray marked = sdts;
    EXPECT_TRUE(RebuildTableFromTree(sdtView, &sdts));
    EXPECT_EQ(sdts, marked);
    EXPECT_TRUE(arraySections(sdts).isEmpty());
}

TEST(TableRebuild, DeletedProgramDoesNotShiftTheOthers)
{
    PMTArray array{psitest::pmt(1, 0x100, 1), psitest::pmt(2, 0x200, 2), psitest::pmt(3, 0x300, 1)};
    const PMTArray original = array;
    PsiTree view;
    PsiTreeNode &table = nodeAt(display(view, array), {0, 0});
    ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *table.child(0), 0, TreeItemLevel::Section));
    ASSERT_TRUE(RebuildTableFromTree(view, &array));
    ASSERT_EQ(array.size(), 3u);
    // A deleted program leaves a slot of length 0 and the others keep their index, unlike NIT and
    // SDT sections, which move up. Unused slots add nothing to arraySections, so two programs
    // remain there.
    EXPECT_EQ(array[0].header.sectionLength(), 0);
    EXPECT_EQ(array[1], original[1]);
    EXPECT_EQ(array[2], original[2]);
    EXPECT_EQ(arraySections(array), arraySections(PMTArray{original[1], original[2]}));
}

TEST(TableRebuild, FailedRebuildKeepsOwnedRecords)
{
    CATArray array{psitest::cat(50)};
    PsiTree view;
    PsiTreeNode &section = nodeAt(display(view, array), {0, 0});
    ASSERT_TRUE(OperateTreeItem(u"Add", &array, rec(padding(6)), section, 0, TreeItemLevel::SectionDescriptor));
    // The added record must outlive the refusal, or the second attempt would have nothing to
    // rebuild from. After the accepted rebuild the tree has let go of it.
    std::weak_ptr<OwnedRecord> added = section.lastChild()->owned;
    MessageLog log;
    EXPECT_FALSE(RebuildTableFromTree(view, &array));
    EXPECT_FALSE(added.expired());
    // Removing an old descriptor brings the count back to 50 and leaves the added one last, where
    // the final check looks for it.
    ASSERT_TRUE(OperateTreeItem(u"Delete", &array, std::nullopt, *section.child(2), 0, TreeItemLevel::SectionDescriptor));
    EXPECT_TRUE(RebuildTableFromTree(view, &array));
    EXPECT_TRUE(added.expired());
    EXPECT_EQ(array[0].descriptors.size(), 50u);
    EXPECT_EQ(array[0].descriptors.back(), padding(6));
}

TEST(TableRebuild, AppendTableItemAndNewTableSection)
{
    CATArray cats;
    EXPECT_TRUE(NewTableSection(cats, 0x01, 0));
    ASSERT_EQ(cats.size(), 1u);
    // An empty CAT counts 9 bytes after the length field, 5 of header and 4 of CRC; the 6-byte
    // descriptor makes it 15.
    EXPECT_EQ(cats[0].header.sectionLength(), 9);
    EXPECT_TRUE(AppendTableItem(LocCAT, padding(6), cats, 0));
    EXPECT_EQ(cats[0].header.sectionLength(), 15);
    EXPECT_EQ(cats[0].header.bytes[1], 0xB0);
    // A PMT location with index 1 fits nothing in this array. The call still returns true, and the
    // count stays at 1.
    EXPECT_TRUE(AppendTableItem(LocPMTProgram, padding(6), cats, 1));
    EXPECT_EQ(cats[0].descriptors.size(), 1u);

    SDTArray sdts;
    EXPECT_TRUE(NewTableSection(sdts, 0x46, 1, 0x22, 0x33));
    // Section number 1 on an empty array makes room for sections 0 and 1, and table 0x46 takes the
    // second place inside, at [1][1].
    ASSERT_EQ(sdts.size(), 2u);
    EXPECT_EQ(sdts[1][1].header.tableId(), 0x46);
    EXPECT_EQ(sdts[1][1].header.sectionNumber(), 1);
    EXPECT_EQ(sdts[1][1].header.lastSectionNumber(), 1);
}

} // namespace
