/*
 * Checks the trees that DisplayDeviceTable and the node-adding functions build from PAT, PMT, CAT,
 * SDT and NIT data. A test displays fixture records in a PsiTree, then compares the text dump or
 * single nodes by caption, image, state and ref. The state packs a node kind into the top four
 * bits, with indexes and a tag, stream type or table id below; the ref names the array element
 * behind the node. Displaying a table again refreshes its root and leaves other roots alone. The
 * editor functions are tested on bare nodes, together with the messages they show.
 */
#include "psi/psimessages.h"
#include "psi/sectionbuild.h"
#include "psi/sectionparse.h"
#include "psi/tabletree.h"

#include "support/psifixtures.h"
#include "support/psitreedump.h"

#include <gtest/gtest.h>

using namespace psi;
using psitest::dumpTree;

namespace {

namespace S = PSINodeState;

// Plain strings with line breaks let GoogleTest print a line-by-line difference when two trees do
// not match.
std::string joined(const QStringList &l) { return l.join(QLatin1Char('\n')).toStdString(); }
std::string tree(const PsiTreeNode &n) { return joined(dumpTree(n)); }
std::string lines(std::initializer_list<const char *> l)
{
    QStringList out;
    for (const char *s : l)
        out << QString::fromLatin1(s);
    return joined(out);
}

// Every node of a subtree, depth-first.
void collect(PsiTreeNode &n, std::vector<PsiTreeNode *> &out)
{
    out.push_back(&n);
    for (auto &c : n.children)
        collect(*c, out);
}
std::vector<PsiTreeNode *> allNodes(PsiTreeNode &n)
{
    std::vector<PsiTreeNode *> out;
    collect(n, out);
    return out;
}

// Descriptor nodes resolve to the slot they show, whatever their position.
template <typename Array>
void expectDescriptorRefsResolve(PsiTreeNode &root, const Array &items, int expectedCount)
{
    // Counted so that a tree without descriptor nodes cannot pass unnoticed.
    int count = 0;
    for (PsiTreeNode *n : allNodes(root)) {
        // Value lines can carry a descriptor ref as well; they are skipped so that a descriptor
        // counts once.
        if (n->ref.target != DataRef::Target::Descriptor || n->image == PsiImage::ValueLine)
            continue;
        const TDescriptorSlot *slot = ResolveDescriptor(items, n->ref);
        ASSERT_NE(slot, nullptr) << qPrintable(n->text);
        // State and ref must agree: the state has the tag in its low part and, in its kind, the
        // same loop location as the ref.
        EXPECT_EQ(slot->tag, S::low(n->state)) << qPrintable(n->text);
        EXPECT_EQ(int(S::kind(n->state)), n->ref.location) << qPrintable(n->text);
        ++count;
    }
    EXPECT_EQ(count, expectedCount);
}

TEST(TableTree, PatLinesAndStates)
{
    PATArray pats{psitest::pat(3)};
    auto &programs = pats[0].programs;
    // Program number 0 announces the network PID instead of a PMT PID. A PID is the low 13 bits of
    // its word, so 0xE010 reads as 16 and 0xFFFF as 8191.
    programs[0].programNumber.set(0);
    programs[0].pid.set(0xE010);
    programs[1].pid.set(0xFFFF);
    // An entry numbered 0xFFFF gets no line of its own but still counts in the section length, 9 +
    // 3 * 4 = 21.
    programs[2].programNumber.set(0xFFFF);
    PsiTree view;
    auto &root = DisplayDeviceTable(view, &pats, 0);
    EXPECT_EQ(tree(root), lines({"PAT(PID=0[0x00])", "  Port 1", "    Table ID=0x00", "      TransportStream ID=0x01",
                                 "      SectionLength=21", "      NITTable(ProgNo=0,NIT PID=16[0x0010])",
                                 "      Program 2(PMT PID=8191[0x1FFF])"}));
    const PsiTreeNode *port = root.firstChild();
    EXPECT_EQ(port->image, PsiImage::Port);
    EXPECT_EQ(port->state, 0x40000000u);
    const PsiTreeNode *section = port->firstChild();
    EXPECT_EQ(section->image, PsiImage::PATSection);
    EXPECT_EQ(section->state, 0x40000000u);
    EXPECT_EQ(section->child(0)->image, PsiImage::Entry);
    EXPECT_EQ(section->child(1)->state, S::SectionLengthLine);
    EXPECT_EQ(section->child(2)->state, 0x40000000u);
    // Program index 1 starts at bit 8 and gives the 0x100. The ref repeats it as its last value,
    // after record 0.
    EXPECT_EQ(section->child(3)->state, 0x40000101u);
    EXPECT_EQ(section->child(3)->ref, (DataRef{DataRef::Target::PATProgram, 0, -1, 1}));
    EXPECT_TRUE(root.expanded);
}

// A leading unused record (section_length 0) does not hide the table: the
// first used one is shown, and its nodes refer to it.
TEST(TableTree, PatAndCatShowTheFirstUsedRecord)
{
    PATArray pats(1);
    pats.push_back(psitest::pat(2));
    PsiTree view;
    auto &pat = DisplayDeviceTable(view, &pats, 0);
    ASSERT_EQ(pat.childCount(), 1);
    const PsiTreeNode *section = pat.firstChild()->firstChild();
    EXPECT_EQ(section->text, "Table ID=0x00");
    // The state equals that of a section in record 0. Index 1 is found in the ref alone, so the
    // record cannot be located from the state.
    EXPECT_EQ(section->state, 0x40000000u);
    EXPECT_EQ(section->ref, DataRef::sectionOf(1));
    EXPECT_EQ(section->child(3)->ref, (DataRef{DataRef::Target::PATProgram, 1, -1, 1}));

    CATArray cats(1);
    cats.push_back(psitest::cat(2));
    auto &cat = DisplayDeviceTable(view, &cats, 0);
    ASSERT_EQ(cat.childCount(), 1);
    EXPECT_EQ(cat.firstChild()->firstChild()->ref, DataRef::sectionOf(1));
    expectDescriptorRefsResolve(cat, cats, 2);
}

TEST(TableTree, PmtShapeStatesAndProgress)
{
    PMTArray pmts{psitest::pmt(1, 0x100, 1, 1)};
    // One PID word for the one program. 0xF000 & 0x1FFF is 0x1000, the 4096 in the caption.
    const PMTInfoArray pids{0xF000 | 0x1000};
    PsiTree view;
    auto &root = DisplayDeviceTable(view, &pmts, 0, PMTPidSource{ProgramTableKind::Scrambler, {}, &pids});
    // Section length 30 is made of 13 fixed bytes, 6 for the CA descriptor, 5 for the stream entry
    // and 6 for its language descriptor.
    EXPECT_EQ(tree(root),
              lines({"PMT", "  Port 1", "    Table ID=0x02, PMT (1 Program)", "      Program 1(PMT PID=4096[0x1000])",
                     "        Section Length=30", "        Program Number=1", "        PCR PID=256[0x0100]",
                     "        Version Number=0", "        CA  DescriptorTag=0x09", "          CA Descriptor Length=4",
                     "          CA SystemID=0x0604", "          CA PID=256[0x0100]",
                     "        13818-2 Video(StreamType=0x02,PID=256[0x100])", "          ElementStream Length=6",
                     "          ISO639 Language Descriptor", "            Descriptor Tag=0x0A",
                     "            Descriptor Length=4", "            LanguageCode=eng", "            Audio Type=Reserved"}));
    const PsiTreeNode *table = root.firstChild()->firstChild();
    EXPECT_EQ(table->image, PsiImage::PMTTable);
    EXPECT_EQ(table->state, 0x60000002u);
    const PsiTreeNode *program = table->firstChild();
    EXPECT_EQ(program->image, PsiImage::PMTProgram);
    EXPECT_EQ(program->ref, DataRef::sectionOf(0));
    // The program number line has the same state as the length line, so the state does not tell
    // these two apart.
    const quint32 lineStates[] = {S::SectionLengthLine, S::SectionLengthLine, S::PcrPidLine, S::VersionLine};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(program->child(k)->state, lineStates[k]) << k;
    // Four lines and one program descriptor come first, which makes the stream child 5.
    const PsiTreeNode *stream = program->child(5);
    EXPECT_EQ(stream->image, PsiImage::VideoStream);
    EXPECT_EQ(stream->state, 0x60000002u);
    EXPECT_EQ(stream->child(1)->image, 49); // device family images
    // Stream descriptors have kind 0xC, while program descriptors share kind 6 with the program
    // and stream nodes.
    EXPECT_EQ(stream->child(1)->state, 0xC0000000u + 0x0Au);

    // Three programs: progress fractions, and the state of program 2's fourth descriptor.
    PMTArray three{psitest::pmt(1, 0x100, 2, 1), psitest::pmt(2, 0x200, 2, 1), psitest::pmt(3, 0x300, 1, 1)};
    // Program 3 already has one descriptor, so the three added here take places two to four and
    // tag 0x07 ends up fourth. The section lengths have to be redone afterwards.
    for (int k = 0; k < 3; ++k)
        three[2].programDescriptors.push_back(psitest::desc(uint8_t(0x05 + k), {'A', 'B', 'C', 'D'}));
    psitest::fixLengths(three[2]);
    std::vector<double> fractions;
    // Three programs give four reports: 0.4 at first, then 0.4 + k / 3 for k = 0, 1 and 2.
    auto &root3 = DisplayDeviceTable(view, &three, 0, PMTPidSource{},
                                     [&](const QString &status, const QString &name, double f) {
                                         EXPECT_EQ(status, "InitDisp");
                                         EXPECT_EQ(name, "PMT");
                                         fractions.push_back(f);
                                     });
    EXPECT_EQ(&root3, &root); // refreshed in place
    ASSERT_EQ(fractions.size(), 4u);
    EXPECT_DOUBLE_EQ(fractions[0], 0.4);
    EXPECT_DOUBLE_EQ(fractions[1], 0.4);
    EXPECT_NEAR(fractions[2], 0.7333, 1e-3);
    EXPECT_NEAR(fractions[3], 1.0667, 1e-3);
    // Fetched anew, because the older table pointer belongs to the contents shown before the
    // refresh.
    const PsiTreeNode *table3 = root.firstChild()->firstChild();
    EXPECT_EQ(table3->text, "Table ID=0x02, PMT (3 Program)");
    const PsiTreeNode *program2 = table3->child(2);
    EXPECT_EQ(program2->text, "Program 3(PMT PID=8191[0x1FFF])"); // no PID source
    EXPECT_EQ(program2->state, 0x60000002u + 2u * 4096u);
    const PsiTreeNode *fourth = program2->child(4 + 3);
    // Program index 2 counts from bit 12 and descriptor position 3 from bit 8, with the tag in the
    // low byte.
    EXPECT_EQ(fourth->state, 0x60000000u + 2u * 4096u + 3u * 256u + 0x07u);
    // Stream 1 of program 1: entry 1, owner 1; its descriptor owner = 1 * 256 + 1.
    const PsiTreeNode *stream11 = table3->child(1)->child(4 + 1 + 1);
    EXPECT_EQ(stream11->state, 0x60000000u + (1u << 20) + (1u << 12) + 0x04u);
    EXPECT_EQ(stream11->image, PsiImage::AudioStream);
    EXPECT_EQ(stream11->child(1)->state, 0xC0000000u + (1u << 20) + (1u << 12) + 0x0Au);
    // The first two programs have one program descriptor and two stream descriptors each, the
    // third has four and one.
    expectDescriptorRefsResolve(root, three, 3 + 3 + 5);
}

TEST(TableTree, PmtPidFromTheDeviceProgramTable)
{
    // The writer and the PID source both work on this buffer, so it has to outlive them. Slots
    // start out zeroed and count as unused until setUsed is called.
    QByteArray table(qsizetype(OutputLayout.totalSize), '\0');
    auto writer = TOutputTSTableWriter(bytesOf(table));
    // Slot 3 is given to program 2, which is element 1 of the array. The lookup therefore has to
    // match program numbers; going by slot or array position would find the wrong PID.
    writer.setUsed(3, true);
    writer.program(3).setU16(6, 2); // output program number
    writer.program(3).setPmtPid(0x0321);
    writer.program(4).setU16(6, 1); // program 1 sits in an unused slot
    writer.program(4).setPmtPid(0x0400);
    PMTArray pmts{psitest::pmt(1, 0x100, 1, 0), psitest::pmt(2, 0x200, 1, 0)};
    PsiTree view;
    auto &root = DisplayDeviceTable(view, &pmts, 0,
                                    PMTPidSource{ProgramTableKind::Output, ConstBytes(bytesOf(table)), nullptr});
    const PsiTreeNode *t = root.firstChild()->firstChild();
    // The slot holding program 1 is not in use, so its PID 0x0400 is ignored and the caption falls
    // back to 8191.
    EXPECT_EQ(t->child(0)->text, "Program 1(PMT PID=8191[0x1FFF])");
    EXPECT_EQ(t->child(1)->text, "Program 2(PMT PID=801[0x0321])");
}

TEST(TableTree, EmptyAndUnusedTables)
{
    PsiTree view;
    // A null array still yields a root with its caption, but with nothing below it and not
    // expanded.
    auto &none = DisplayDeviceTable(view, static_cast<const SDTArray *>(nullptr), 0);
    EXPECT_EQ(none.text, "SDT(PID=17[0x11])");
    EXPECT_EQ(none.childCount(), 0);
    EXPECT_FALSE(none.expanded);

    const PMTArray empty;
    auto &pmt = DisplayDeviceTable(view, &empty, 0, PMTPidSource{});
    EXPECT_EQ(pmt.childCount(), 0);
    EXPECT_FALSE(pmt.expanded);

    const CATArray unused(1); // section_length 0
    EXPECT_EQ(DisplayDeviceTable(view, &unused, 0).childCount(), 0);
    // Three table types leave three roots, though none of them had a section to show.
    EXPECT_EQ(view.top.childCount(), 3);
}

TEST(TableTree, SdtRefreshKeepsOtherRoots)
{
    // Records as a device hands them over: built into a buffer and parsed back.
    QByteArray buffer;
    ASSERT_TRUE(AppendSection(psitest::sdt(0x42, 1, 0, 1), buffer));
    ASSERT_TRUE(AppendSection(psitest::sdt(0x46, 2, 0, 1), buffer));
    SDTArray sdts;
    ASSERT_TRUE(ParseDevicePSIBuffer(buffer, buffer.size(), sdts, PSIParseKind::SDT));

    PsiTree view;
    PMTArray pmts{psitest::pmt(1, 0x100, 1, 0)};
    auto &pmtRoot = DisplayDeviceTable(view, &pmts, 0, PMTPidSource{});
    const std::string pmtBefore = tree(pmtRoot);
    DisplayDeviceTable(view, &sdts, 0);
    // The second display has to reuse the SDT root. Two SDT calls and one PMT call must leave two
    // roots, with the PMT text as it was.
    auto &sdtRoot = DisplayDeviceTable(view, &sdts, 0);
    ASSERT_EQ(view.top.childCount(), 2);
    EXPECT_EQ(tree(pmtRoot), pmtBefore);
    // SDT captions count sections from 1, so section number 0 reads Section_num=1, while NIT
    // captions start at 0. Length 30 is 12 fixed bytes, 5 for the service and 13 for its
    // descriptor.
    EXPECT_EQ(tree(sdtRoot),
              lines({"SDT(PID=17[0x11])", "  Port 1", "    TableID=0x42(Current Transport Stream)",
                     "      TransportStream ID=0x0001,Original Network ID=0x0001", "      Version Number=0",
                     "      Section_num=1", "        Section Length=30", "        Service ID=100[0x0064]",
                     "          TransportStream Descriptor Length=13", "          Service Descriptor",
                     "            Descriptor Tag=0x48", "            Descriptor Length=11",
                     "            Service Type=Digital TV", "            ProgProvider=Prv",
                     "            Program Name=Svc0x", "    TableID=0x46(Other Transport Stream)",
                     "      TransportStream ID=0x0002,Original Network ID=0x0001", "      Version Number=0",
                     "      Section_num=1", "        Section Length=30", "        Service ID=100[0x0064]",
                     "          TransportStream Descriptor Length=13", "          Service Descriptor",
                     "            Descriptor Tag=0x48", "            Descriptor Length=11",
                     "            Service Type=Digital TV", "            ProgProvider=Prv",
                     "            Program Name=Svc0x"}));
    const PsiTreeNode *port = sdtRoot.firstChild();
    EXPECT_EQ(port->state, 0x50000000u);
    const PsiTreeNode *other = port->child(1);
    EXPECT_EQ(other->image, PsiImage::SDTSection);
    // The parser numbers the sections as they come: the other SDT is element 1.
    EXPECT_EQ(other->state, 0x50000000u + (1u << 12) + 0x46u);
    EXPECT_EQ(other->ref, DataRef::sectionOf(1, 1));
    EXPECT_EQ(other->child(0)->state, S::IdentifierLine);
    EXPECT_EQ(other->child(1)->state, S::VersionLine);
    // Child 2 is the section, after the id and version lines; its child 1 is the service, after
    // the length line.
    const PsiTreeNode *service = other->child(2)->child(1);
    EXPECT_EQ(service->image, PsiImage::Entry);
    // PAT nodes use kind 4 too, so a state alone does not tell which table its node belongs to.
    // The ref does.
    EXPECT_EQ(service->state, 0x40000000u + (1u << 12));
    EXPECT_EQ(service->ref, DataRef::loopEntry(1, 1, 0));
    EXPECT_EQ(service->child(0)->state, S::LoopLengthLine);
    EXPECT_EQ(service->child(1)->state, 0x50000000u + (1u << 12) + 0x48u);
    expectDescriptorRefsResolve(sdtRoot, sdts, 2);
}

TEST(TableTree, NitGroupsSectionsUnderTableNodes)
{
    NITArray nits(2);
    for (uint8_t i = 0; i < 2; ++i) {
        // The first index is the section number and the second the table, so nits[1][0] is section
        // 1 of table 0x40.
        nits[i].push_back(psitest::nit(0x40, 1, i, 1));
        nits[i].push_back(psitest::nit(0x41, 2, i, 2));
    }
    PsiTree view;
    auto &root = DisplayDeviceTable(view, &nits, 0);
    const PsiTreeNode *port = root.firstChild();
    // Both 0x40 sections share one table node, while 0x41 gets a node per section, which makes
    // three.
    ASSERT_EQ(port->childCount(), 3);
    EXPECT_EQ(port->child(0)->text, "Table ID=0x40(Current TransportStream)");
    EXPECT_EQ(port->child(1)->text, "Table ID=0x41");
    EXPECT_EQ(port->child(2)->text, "Table ID=0x41");
    const PsiTreeNode *actual = port->child(0);
    ASSERT_EQ(actual->childCount(), 2);
    EXPECT_EQ(actual->child(0)->text, "Section_num=0");
    EXPECT_EQ(actual->child(1)->text, "Section_num=1");
    EXPECT_EQ(actual->child(1)->state, 0x10000000u + (1u << 12) + 0x40u);
    EXPECT_EQ(actual->child(1)->ref, DataRef::sectionOf(1, 0));
    EXPECT_EQ(port->child(2)->firstChild()->ref, DataRef::sectionOf(1, 1));

    const PsiTreeNode *section = port->child(2)->firstChild();
    // 13 fixed bytes, 5 for the network name descriptor and two streams of 6 + 13 bytes give 56.
    EXPECT_EQ(section->child(0)->text, "Section Length=56");
    EXPECT_EQ(section->child(1)->text, "Network ID=0x0002");
    EXPECT_EQ(section->child(1)->state, S::IdentifierLine);
    EXPECT_EQ(section->child(3)->text, "Network Name Descriptor");
    EXPECT_EQ(section->child(3)->state, 0x10000000u + (1u << 12) + 0x40u);
    const PsiTreeNode *ts = section->child(5);
    EXPECT_EQ(ts->text, "TransportStream ID=0x0002,Original Network ID=0x0001");
    // The stream index counts from bit 20 and the owner from bit 12; both are 1 here. The
    // descriptor below keeps these bits and changes the kind from 1 to 3.
    EXPECT_EQ(ts->state, 0x10000000u + (1u << 20) + (1u << 12));
    EXPECT_EQ(ts->child(0)->text, "TransportStream Descriptor Length=13");
    EXPECT_EQ(ts->child(1)->state, 0x30000000u + (1u << 20) + (1u << 12) + 0x44u);
    EXPECT_EQ(ts->child(1)->ref, DataRef::descriptorOf(1, 1, 1, LocNITTransportStream, 0));
    // Four sections have one network descriptor each. The 0x40 sections add one stream descriptor
    // each and the 0x41 sections two.
    expectDescriptorRefsResolve(root, nits, 4 + 1 + 1 + 2 + 2);
}

TEST(TableTree, CatSectionAndDescriptors)
{
    CATArray cats{psitest::cat(2)};
    PsiTree view;
    auto &root = DisplayDeviceTable(view, &cats, 0);
    const PsiTreeNode *section = root.firstChild()->firstChild();
    EXPECT_EQ(root.firstChild()->state, 0x20000000u);
    EXPECT_EQ(section->text, "Table ID=0x01");
    EXPECT_EQ(section->image, PsiImage::CATSection);
    EXPECT_EQ(section->state, 0x20000001u);
    EXPECT_EQ(section->child(0)->text, "Version Number=0");
    EXPECT_EQ(section->child(1)->text, "SectionLength=21");
    // Child 3 is the second descriptor, after two lines. Its position 1 gives 0x100, and 0x09 is
    // the tag.
    EXPECT_EQ(section->child(3)->state, 0x20000000u + 0x100u + 0x09u);
    expectDescriptorRefsResolve(root, cats, 2);
}

TEST(TableTree, RootsAreTopLevelOnly)
{
    NITArray nits(1);
    nits[0].push_back(psitest::nit(0x40, 1, 0, 0));
    // Puts the text PMT inside the NIT tree. A search for the PMT root that went below the top
    // level could take such a node for it and overwrite part of the NIT. The descriptor has 5
    // bytes like the one it replaces, so the section lengths still hold.
    nits[0][0].networkDescriptors[0] = psitest::desc(0x40, {'P', 'M', 'T'});
    PsiTree view;
    DisplayDeviceTable(view, &nits, 0);
    const std::string nitBefore = tree(*view.top.firstChild());
    PMTArray pmts{psitest::pmt(1, 0x100, 1, 0)};
    auto &pmtRoot = DisplayDeviceTable(view, &pmts, 0, PMTPidSource{});
    EXPECT_EQ(view.top.childCount(), 2);
    EXPECT_EQ(&pmtRoot, view.top.child(1));
    EXPECT_EQ(tree(*view.top.firstChild()), nitBefore);
}

TEST(TableTree, StreamCaptionsAndImages)
{
    TPMTStream s;
    s.streamType = 0x1B;
    s.elementaryPid.set(0xE100);
    PsiTreeNode parent;
    // The arguments go into the state: 2 from bit 20, 6 as the kind and 1 from bit 12, with the
    // stream type in the low byte.
    auto &device = AddDevStreamNode(s, parent, 2, 6, 1, {});
    EXPECT_EQ(device.text, "Generic(StreamType=0x1B,PID=256[0x100])");
    EXPECT_EQ(device.image, PsiImage::OtherStream);
    EXPECT_EQ(device.state, 0x60000000u + (2u << 20) + (1u << 12) + 0x1Bu);
    s.streamType = 0x03;
    EXPECT_EQ(AddDevStreamNode(s, parent, 0, 6, 0, {}).image, PsiImage::AudioStream);
    // The same stream type 0x03 gets the audio image from the device function and the general
    // image from the editor function.
    EXPECT_EQ(AddStreamNode(s, parent, 0, KindEditorEntry, 0, {}).image, PsiImage::OtherStream);
}

TEST(TableTree, EditorSectionLimits)
{
    // Declared before the sink, whose lambda writes into it, so that it outlives the sink.
    std::vector<Message> shown;
    ScopedMessageSink sink([&](const Message &m) { shown.push_back(m); });
    PsiTreeNode root;
    // The section is handed over as a unique_ptr and ends up in the owned pointer of the nodes,
    // which keeps it alive with the tree.
    auto nit = [](uint8_t tid, uint8_t n) { return std::make_unique<TNITSection>(psitest::nit(tid, 1, n, 0)); };
    PsiTreeNode *first = AddNITSectionNode(nit(0x40, 0), root, 0, KindEditorSection);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent->text, "Table ID=0x40(Current Transport Stream");
    EXPECT_EQ(first->state, 0xD0000040u);
    ASSERT_TRUE(first->owned);
    EXPECT_EQ(first->owned, first->parent->owned); // the table node shares the record
    EXPECT_EQ(tree(*first), lines({"Section_num=0", "  Network ID=0x0001", "  Version number=0",
                                   "  Section Length =18"}));
    EXPECT_NE(AddNITSectionNode(nit(0x41, 0), root, 0, KindEditorSection), nullptr);
    EXPECT_TRUE(shown.empty());
    // With two table nodes present the NIT refuses a further section, even one for table 0x40,
    // which already has a node. The failed call returns null and leaves the port with two
    // children.
    EXPECT_EQ(AddNITSectionNode(nit(0x40, 1), root, 0, KindEditorSection), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (Message{MessageStyle::Information, "NIT", "ExceedMaxItemLimit 2\r\nCannot Add Section"}));
    EXPECT_EQ(root.firstChild()->childCount(), 2);

    PsiTreeNode sdtRoot;
    auto sdt = [](uint8_t tid, uint8_t n) { return std::make_unique<TSDTSection>(psitest::sdt(tid, 1, n, 1)); };
    ASSERT_NE(AddSDTSectionNode(sdt(0x42, 0), sdtRoot, 0, KindEditorSection), nullptr);
    ASSERT_NE(AddSDTSectionNode(sdt(0x46, 0), sdtRoot, 0, KindEditorSection), nullptr);
    PsiTreeNode *third = AddSDTSectionNode(sdt(0x42, 1), sdtRoot, 0, KindEditorSection);
    ASSERT_NE(third, nullptr); // two table nodes: accepted, under the existing 0x42 table
    EXPECT_EQ(third->parent, sdtRoot.firstChild()->firstChild());
    EXPECT_EQ(third->text, "Section_num=2");
    // Added by hand to get past two table nodes. From here on a section is refused even for the
    // existing 0x42 table, whereas two nodes still allowed it.
    sdtRoot.firstChild()->add("third table", PsiImage::SDTSection, 0xD0000050u);
    EXPECT_EQ(AddSDTSectionNode(sdt(0x42, 2), sdtRoot, 0, KindEditorSection), nullptr);
    // One message comes from the NIT part and one from this call; the accepted SDT sections added
    // none.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], (Message{MessageStyle::Information, "SDT", "Exceed Max ItemLimit 2\r\nCan not Add Section"}));
}

TEST(TableTree, EditorEntryCaptions)
{
    PsiTreeNode parent;
    TNITTransportStream ts;
    ts.transportStreamId.set(0x12);
    ts.originalNetworkId.set(0x34);
    // The length line shows this field, the low 12 bits of 0xF005, although the descriptor loop is
    // empty.
    ts.transportDescriptorsLength.set(0xF005);
    auto &tsNode = AddTransportStreamNode(ts, parent, 3, 1, 2, {});
    EXPECT_EQ(tree(tsNode), lines({"Transport Stream ID=0x0012,Original Network ID=0x0034",
                                   "  Transport Stream Descriptor Length=5"}));
    // Entry index 3 counts from bit 20 and owner 2 from bit 12, under kind 1.
    EXPECT_EQ(tsNode.state, 0x10000000u + (3u << 20) + (2u << 12));
    TSDTService sv;
    sv.serviceId.set(0x10);
    auto &svNode = AddServiceNode(sv, parent, 0, 5, 1, {});
    EXPECT_EQ(svNode.text, "Service ID=0x0010(Program 16)");
    PMTArray pmts{psitest::pmt(7, 0x100, 0, 0)};
    PsiTreeNode *program = AddPMTSectionNode(pmts[0], parent, 2, 6, 4, 0x30, {});
    ASSERT_NE(program, nullptr);
    // Length 19 is 13 fixed bytes and a 6-byte program descriptor. The descriptor has no node
    // here: this call adds the program and its two lines.
    EXPECT_EQ(tree(*program), lines({"Program 7(PMT PID=48[0x0030])", "  Section Length=19", "  PCR PID=256[0x0100]"}));
    // Kind 6 and owner 4 come from the arguments; the owner is shifted by 12 bits and gives
    // 0x4000.
    EXPECT_EQ(program->state, 0x60004002u);
}

} // namespace
