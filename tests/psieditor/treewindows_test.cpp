// Decisions of the two PSI/SI tree windows over node state: node kinds, menu
// enabling per node kind, the item a double click edits, and the tree that
// the table array window builds.

#include "psieditor/psidocumenttreewindow.h"
#include "psieditor/tablearraytreewindow.h"
#include "psieditor/treewindowtexts.h"

#include <gtest/gtest.h>

#include <functional>

using namespace psieditor;
using psi::PsiTreeNode;

namespace {

// Builds small NIT, SDT, CAT and PMT tables and a hand-made document tree, then checks the
// decisions taken on their nodes. Trees turns the four fixtures into trees with FillPSITableTree,
// while DocTree adds nodes with chosen images and states directly. A test picks a node by text
// prefix, descriptor tag or image, passes it to a decision function and compares the answer with a
// table row. Menus are compared as short strings made by the two code() overloads, so one string
// covers enabled, greyed and hidden items at once. No window is opened: the functions under test
// take nodes and plain values.
psi::TDescriptorSlot slot(uint8_t tag, std::initializer_list<uint8_t> data)
{
    psi::TDescriptorSlot d;
    d.tag = tag;
    d.length = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), d.data.begin());
    return d;
}

// The upper four bits are set to ones and the length goes into the low twelve, so 5 is stored as
// F0 05. A length above 0xFFF would lose its upper bits in the OR.
void setLen(psi::Be16 &f, int len) { f.set(static_cast<uint16_t>(0xF000 | len)); }

// The lengths are written by hand and must follow the contents. The network name takes 2 + 3 = 5
// bytes, the service list also 5, and the stream entry 6 + 5 = 11. The section length is 13 + 5 +
// 11 = 29, where 13 stands for five header bytes, two 2-byte loop lengths and the 4-byte CRC.
// Changing a descriptor means changing these sums and the length texts that the layout test
// expects.
psi::NITArray nitFixture()
{
    psi::TNITSection s;
    // Byte 5, C3, holds version 1 with current_next set. The zero in byte 2 is the low part of the
    // section length, filled in by setSectionLength below.
    s.header.bytes = {0x40, 0xF0, 0, 0x12, 0x34, 0xC3, 0, 0};
    s.networkDescriptors.push_back(slot(0x40, {'N', 'e', 't'}));
    setLen(s.networkDescriptorsLength, 5);
    psi::TNITTransportStream ts;
    ts.transportStreamId.set(1);
    ts.originalNetworkId.set(2);
    ts.descriptors.push_back(slot(0x41, {0, 1, 1}));
    setLen(ts.transportDescriptorsLength, 5);
    s.transportStreams.push_back(ts);
    setLen(s.transportStreamLoopLength, 11);
    s.header.setSectionLength(13 + 5 + 11);
    psi::NITArray a(1);
    a[0].push_back(s);
    return a;
}

// One service with two descriptors of 5 and 3 bytes, so its loop length is 8 and the whole entry
// takes 5 + 8 = 13 bytes. The 12 before it counts five header bytes, the original network id, one
// reserved byte and the CRC.
psi::SDTArray sdtFixture()
{
    psi::TSDTSection s;
    s.header.bytes = {0x42, 0xF0, 0, 0x00, 0x07, 0xC1, 0, 0};
    s.originalNetworkId.set(9);
    psi::TSDTService sv;
    sv.serviceId.set(0x101);
    sv.descriptors.push_back(slot(0x48, {1, 0, 0}));
    sv.descriptors.push_back(slot(0x5F, {0xAA}));
    // The length shares its word with the running status: 0x8000 gives status 4 in the top three
    // bits, and 8 is the descriptor length in the low twelve.
    sv.statusAndLength.set(0x8000 | 8);
    s.services.push_back(sv);
    s.header.setSectionLength(12 + 13);
    psi::SDTArray a(1);
    a[0].push_back(s);
    return a;
}

// The section length is 9 + 6 + 4 = 19: five header bytes and the CRC, then the two descriptors
// with their tag and length bytes. Unlike the NIT and SDT arrays, this one holds sections
// directly, with no list of sections per table.
psi::CATArray catFixture()
{
    psi::TCATSection s;
    s.header.bytes = {0x01, 0xB0, 0, 0xFF, 0xFF, 0xC1, 0, 0};
    s.descriptors.push_back(slot(0x09, {0x06, 0x04, 0xE1, 0x00}));
    s.descriptors.push_back(slot(0x53, {0x06, 0x04}));
    s.header.setSectionLength(9 + 6 + 4);
    return {s};
}

// Has one descriptor on program level (0x09) and one on stream level (0x0A), so a test can tell
// the two levels apart by tag. The section length is 13 + 6 + 11: the fixed part with PCR PID,
// program info length and CRC, then the program descriptor, then the stream entry of 5 + 6 bytes.
psi::PMTArray pmtFixture()
{
    psi::TPMTSection p;
    p.header.bytes = {0x02, 0xB0, 0, 0x00, 0x05, 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0};
    p.programDescriptors.push_back(slot(0x09, {0x06, 0x04, 0xE1, 0x10}));
    p.setProgramInfoLength(6);
    psi::TPMTStream st;
    st.streamType = 0x1B;
    st.elementaryPid.set(0xE101);
    st.descriptors.push_back(slot(0x0A, {'e', 'n', 'g', 0}));
    setLen(st.esInfoLength, 6);
    p.streams.push_back(st);
    p.header.setSectionLength(13 + 6 + 11);
    return {p};
}

// Searches depth first and tests a node before its children, so the topmost, earliest match wins.
// Returns null when nothing matches.
PsiTreeNode *find(PsiTreeNode &n, const std::function<bool(const PsiTreeNode &)> &pred)
{
    if (pred(n))
        return &n;
    for (auto &c : n.children)
        if (PsiTreeNode *f = find(*c, pred))
            return f;
    return nullptr;
}

// Matches a prefix, not the whole text. When several nodes start alike, the order of find()
// decides, so a prefix must be long enough to reach the intended node.
PsiTreeNode *byText(psi::PsiTree &t, const QString &prefix)
{
    return find(t.top, [&](const PsiTreeNode &n) { return n.text.startsWith(prefix); });
}

PsiTreeNode *descriptorByTag(psi::PsiTree &t, int tag)
{
    // The kind test comes first so that a tag is read from descriptor nodes only.
    return find(t.top, [&](const PsiTreeNode &n) { return IsDescriptorNode(n) && DescriptorTagOf(n) == tag; });
}

// Enabled items as letters: P property, A add section, S delete section, T add
// TS, t delete TS, V add service, v delete service, D add descriptor, d delete
// descriptor; hidden items in brackets.
QString code(const TableTreeMenu &m)
{
    // A menu that does not open at all gives "-", which differs from an open menu with nothing
    // enabled, such as "[Vv]".
    if (!m.show)
        return QStringLiteral("-");
    // This order fixes the order of letters in the expected strings: a service node gives "PvD",
    // not "PDv".
    const std::pair<const MenuItemState *, char> items[] = {
        {&m.property, 'P'}, {&m.addSection, 'A'}, {&m.deleteSection, 'S'}, {&m.addTS, 'T'}, {&m.deleteTS, 't'},
        {&m.addService, 'V'}, {&m.deleteService, 'v'}, {&m.addDescriptor, 'D'}, {&m.deleteDescriptor, 'd'},
    };
    QString enabled, hidden;
    for (const auto &[state, letter] : items) {
        // An item that is visible but disabled adds no letter to either part. In "PS[TtV]" the v
        // is in neither list, so "delete service" is shown greyed.
        if (!state->visible)
            hidden += QLatin1Char(letter);
        else if (state->enabled)
            enabled += QLatin1Char(letter);
    }
    return enabled + QLatin1Char('[') + hidden + QLatin1Char(']');
}

// Members are initialised in declaration order, so the four tables are filled before the
// constructor body builds trees from their addresses.
struct Trees {
    psi::NITArray nit = nitFixture();
    psi::SDTArray sdt = sdtFixture();
    psi::CATArray cat = catFixture();
    psi::PMTArray pmt = pmtFixture();
    psi::PsiTree nitTree, sdtTree, catTree, pmtTree;
    Trees()
    {
        FillPSITableTree(&nit, 0, {}, nitTree);
        FillPSITableTree(&sdt, 0, {}, sdtTree);
        FillPSITableTree(&cat, 0, {}, catTree);
        // The PMT PID is not part of a PMT section, so it comes from this separate list. Its entry
        // 0x100 is the 256 in "Program 5(PMT PID=256[0x0100])".
        psi::PMTInfoArray pids{0x100};
        psi::PMTPidSource src;
        src.pmtPids = &pids;
        FillPSITableTree(&pmt, 0, src, pmtTree);
    }
    // A key other than NIT, SDT or CAT gives the PMT tree, so a mistyped table name in a row would
    // search there.
    psi::PsiTree &tree(const QString &key)
    {
        return key == "NIT" ? nitTree : key == "SDT" ? sdtTree : key == "CAT" ? catTree : pmtTree;
    }
};

// "tag:5F" is cut after four characters and read as hexadecimal, giving tag 0x5F. Any other string
// is a text prefix.
PsiTreeNode *locate(psi::PsiTree &t, const QString &what)
{
    if (what.startsWith(QStringLiteral("tag:")))
        return descriptorByTag(t, what.mid(4).toInt(nullptr, 16));
    return byText(t, what);
}

} // namespace

TEST(TableTreeWindow, FillShowsTheTableLayout)
{
    Trees t;
    EXPECT_EQ(t.nitTree.top.firstChild()->text, "NIT(PID=16[0x10])");
    EXPECT_EQ(t.sdtTree.top.firstChild()->text, "SDT(PID=17[0x11])");
    EXPECT_EQ(t.catTree.top.firstChild()->text, "CAT(PID=1[0x01])");
    EXPECT_EQ(t.pmtTree.top.firstChild()->text, "PMT");
    EXPECT_TRUE(byText(t.nitTree, "Table ID=0x40( Current Transport Stream )"));
    // 29 is the 13 + 5 + 11 set by nitFixture.
    EXPECT_TRUE(byText(t.nitTree, "Section Length =29"));
    EXPECT_TRUE(byText(t.nitTree, "Transport Stream ID=0x0001,Original Network ID=0x0002"));
    EXPECT_TRUE(byText(t.nitTree, "Transport Stream Descriptor Length =5"));
    // The section number byte of the SDT fixture is 0, yet its label reads 1; the NIT tree shows
    // the same byte as "Section_num=0".
    EXPECT_TRUE(byText(t.sdtTree, "Section_num=1"));
    EXPECT_TRUE(byText(t.sdtTree, "Service ID=0x0101"));
    EXPECT_TRUE(byText(t.pmtTree, "Table ID=0x02, PMT (1 Program)"));
    EXPECT_TRUE(byText(t.pmtTree, "Program 5(PMT PID=256[0x0100])"));
    // CA descriptors are kind 9, every other descriptor 49.
    EXPECT_EQ(PsiNodeKind(*descriptorByTag(t.catTree, 0x09)), KindCADescriptor);
    EXPECT_EQ(PsiNodeKind(*descriptorByTag(t.catTree, 0x53)), KindDescriptor);
    // An empty array shows the root alone.
    psi::SDTArray empty;
    // An empty array must still give a root node, so the window has something to show and to open
    // a menu on.
    psi::PsiTree tree;
    FillPSITableTree(&empty, 0, {}, tree);
    ASSERT_EQ(tree.top.childCount(), 1);
    EXPECT_EQ(tree.top.firstChild()->childCount(), 0);
}

TEST(TableTreeWindow, MenuEnablingPerNodeKind)
{
    struct Row {
        const char *table;
        const char *node;
        bool canAddSection;
        bool canDeleteSection;
        const char *expected;
    };
    // The first flag matters for the root rows: without it the NIT root has no menu. The second
    // matters for the CAT table node, where S drops out but stays visible. "Add service" is
    // enabled on the SDT section node and greyed away from the table node above it. The service
    // descriptor (tag 48) can be deleted but has no property item, which agrees with its empty
    // kind in the double-click test.
    const Row rows[] = {
        {"NIT", "NIT(PID", true, false, "A[Vv]"},
        {"NIT", "NIT(PID", false, false, "-"},
        {"PMT", "PMT", false, false, "-"},
        {"NIT", "Port ", false, false, "-"},
        {"NIT", "Section Length =", false, false, "-"},
        {"NIT", "Table ID=0x40", false, false, "PSTD[Vv]"},
        {"NIT", "Section_num=0", false, false, "PSTD[Vv]"},
        {"NIT", "Transport Stream ID=", false, false, "PtD[Vv]"},
        {"NIT", "tag:40", false, false, "Pd[Vv]"},
        {"SDT", "Service ID=0x0101", false, false, "PvD[Tt]"},
        {"SDT", "Table ID=0x42", false, false, "PS[TtV]"},
        {"SDT", "Section_num=1", false, false, "PSV[Tt]"},
        {"SDT", "tag:48", false, false, "d[Vv]"},
        {"SDT", "tag:5F", false, false, "Pd[Vv]"},
        {"CAT", "Table ID=0x01", false, true, "PSD[Vv]"},
        {"CAT", "Table ID=0x01", false, false, "PD[Vv]"},
        {"CAT", "tag:09", false, false, "Pd[Vv]"},
        {"PMT", "Program 5", false, false, "PD[Vv]"},
        {"PMT", "tag:0A", false, false, "Pd[Vv]"},
    };
    Trees t;
    for (const Row &r : rows) {
        PsiTreeNode *node = locate(t.tree(r.table), QString::fromLatin1(r.node));
        ASSERT_TRUE(node) << r.table << " " << r.node;
        const TableTreeMenu m = TableTreeMenuFor(*node, {QString::fromLatin1(r.table), r.canAddSection,
                                                         r.canDeleteSection});
        EXPECT_EQ(code(m), QString::fromLatin1(r.expected)) << r.table << " " << r.node;
    }
    // A stream node only takes descriptors.
    PsiTreeNode *stream = find(t.pmtTree.top, [](const PsiTreeNode &n) { return n.image == 54; });
    ASSERT_TRUE(stream);
    EXPECT_EQ(code(TableTreeMenuFor(*stream, {"PMT"})), "D[Vv]");
}

TEST(TableTreeWindow, DoubleClickItemKinds)
{
    struct Row {
        const char *table;
        const char *node;
        const char *kind;
    };
    // An empty kind means that a double click opens no editor. The same tag can give different
    // kinds of node but one kind of item: tag 09 is "CA" in both CAT and PMT.
    const Row rows[] = {
        {"NIT", "Section_num=0", "Section"},
        {"NIT", "Table ID=0x40", "Section"},
        {"NIT", "Version Number=", "Section"}, // a value line edits its owner
        {"NIT", "Transport Stream ID=", "TransportStream"},
        {"NIT", "Transport Stream Descriptor Length =", "TransportStream"},
        {"NIT", "tag:40", "NetworkName"},
        {"NIT", "tag:41", "ServiceList"},
        {"NIT", "Port ", ""}, // a port node climbs to the root
        {"SDT", "Service ID=", "ServiceID"},
        {"SDT", "tag:48", ""}, // the service descriptor is not edited here
        {"SDT", "tag:5F", "PrivateData"},
        {"SDT", "Section_num=1", "Section"},
        {"CAT", "Table ID=0x01", "Section"},
        {"CAT", "tag:09", "CA"},
        {"CAT", "tag:53", "CAID"},
        {"PMT", "Program 5", "Section"},
        {"PMT", "PCR PID=", "Section"},
        {"PMT", "tag:09", "CA"},
        {"PMT", "tag:0A", "ISO639Language"},
    };
    Trees t;
    for (const Row &r : rows) {
        // EditedNodeOf runs before the kind is asked, so a value line such as "PCR PID=" is judged
        // as the node that owns it.
        PsiTreeNode *node = EditedNodeOf(locate(t.tree(r.table), QString::fromLatin1(r.node)));
        ASSERT_TRUE(node) << r.node;
        EXPECT_EQ(TableTreeItemKind(QString::fromLatin1(r.table), *node), QString::fromLatin1(r.kind))
            << r.table << " " << r.node;
    }
    PsiTreeNode *stream = find(t.pmtTree.top, [](const PsiTreeNode &n) { return n.image == 54; });
    // A stream node has no item here, whereas the document window gives its stream node the key
    // "PMTTS".
    EXPECT_EQ(TableTreeItemKind("PMT", *stream), "");
    EXPECT_EQ(PMTDescriptorItemKind(5), "StreamDes");
    EXPECT_EQ(PMTDescriptorItemKind(0x77), "Generic");
}

// The level depends on where the descriptor hangs, not on its tag alone: tags 0x40 and 0x09 sit in
// the section's own loop, tags 0x41 and 0x0A below a stream entry.
TEST(TableTreeWindow, DeleteLevelAndAddTarget)
{
    Trees t;
    EXPECT_EQ(DescriptorDeleteLevel(*descriptorByTag(t.nitTree, 0x40)), psi::TreeItemLevel::SectionDescriptor);
    EXPECT_EQ(DescriptorDeleteLevel(*descriptorByTag(t.nitTree, 0x41)), psi::TreeItemLevel::EntryDescriptor);
    EXPECT_EQ(DescriptorDeleteLevel(*descriptorByTag(t.pmtTree, 0x0A)), psi::TreeItemLevel::EntryDescriptor);
    EXPECT_EQ(DescriptorDeleteLevel(*descriptorByTag(t.pmtTree, 0x09)), psi::TreeItemLevel::SectionDescriptor);
    // From a table node the target is the section below it; a section node is its own target, as
    // the last check shows.
    EXPECT_EQ(SectionForAdd(*byText(t.nitTree, "Table ID=0x40")), byText(t.nitTree, "Section_num=0"));
    EXPECT_EQ(SectionForAdd(*byText(t.sdtTree, "Table ID=0x42")), byText(t.sdtTree, "Section_num=1"));
    PsiTreeNode *section = byText(t.nitTree, "Section_num=0");
    EXPECT_EQ(SectionForAdd(*section), section);
}

// ---- The document window ------------------------------------------------------

namespace {

// A hand-built document tree: only images, parents and states matter.
struct DocTree {
    psi::PsiTree tree;
    // These pointers refer to nodes inside tree and are valid as long as it is.
    PsiTreeNode *root, *nitGroup, *nit, *nitTs, *sdt, *service, *cat, *pmt, *stream, *bat, *batTs, *desc, *line;
    DocTree()
    {
        root = &tree.top.add("PSI/SI", 1);
        nitGroup = &root->add("NIT (PID=16[0x10])", 0);
        nit = &nitGroup->add("Table ID=0x40(Current Transport Stream)", 6, psi::PSINodeState::pack(1, 0, 0, 0, 0x40));
        // nitTs, service and batTs share image 8, so the image alone cannot tell them apart. The
        // first number in their state does: 1 under NIT, 5 under SDT and 7 under BAT.
        nitTs = &nit->add("Transport Stream ID=0x0001", 8, psi::PSINodeState::pack(1, 0, 0, 0, 0));
        // A value line, with a plain number as state. It checks that such a line gets no menu and
        // that the search for its table climbs all the way to the NIT group.
        line = &nitTs->add("Transport Stream Descriptor Length=0", 7, 2);
        auto &sdtGroup = root->add("SDT (PID=17[0x11])", 0);
        sdt = &sdtGroup.add("Section1", 17, psi::PSINodeState::pack(5, 0, 0, 0, 0x42));
        service = &sdt->add("Service ID=0x0001", 8, psi::PSINodeState::pack(5, 0, 0, 0, 0));
        desc = &service->add("Service Descriptor", 21, psi::PSINodeState::descriptor(5, 0, 0, 0x48),
                             psi::DataRef::descriptorOf(0, -1, 0, 5, 0));
        auto &catGroup = root->add("CAT (PID=1[0x01])", 0);
        cat = &catGroup.add("Table ID=0x01", 5, psi::PSINodeState::pack(2, 0, 0, 0, 1));
        auto &pmtGroup = root->add("PMT (1 Programe)", 0);
        pmt = &pmtGroup.add("Table ID=0x02", 16, psi::PSINodeState::pack(6, 0, 0, 0, 2));
        stream = &pmt->add("MPEG2 Video", 54, psi::PSINodeState::pack(6, 0, 0, 0, 2));
        auto &batGroup = root->add("BAT (PID=17[0x11])", 0);
        bat = &batGroup.add("Table ID=0x4A", 18, psi::PSINodeState::pack(7, 0, 0, 0, 0x4A));
        batTs = &bat->add("Transport Stream ID=0x0002", 8, psi::PSINodeState::pack(7, 0, 0, 0, 0));
    }
};

// Enabled items: P property, D add descriptor (+ sub-item letter p s c n),
// d delete descriptor, A add section, S delete section, T/t TS, O/o original
// stream, V/v service; hidden items in brackets.
QString code(const DocumentMenu &m)
{
    if (!m.show)
        return QStringLiteral("-");
    // D comes before the sub-item letters and the service letters last, so the service node reads
    // "PDsv" here but "PvD" in the other overload.
    const std::pair<const MenuItemState *, char> items[] = {
        {&m.property, 'P'},         {&m.addDescriptor, 'D'}, {&m.addPMTDescriptor, 'p'}, {&m.addSDTDescriptor, 's'},
        {&m.addCATDescriptor, 'c'}, {&m.addNITDescriptor, 'n'}, {&m.deleteDescriptor, 'd'}, {&m.addSection, 'A'},
        {&m.deleteSection, 'S'},    {&m.addTS, 'T'},         {&m.deleteTS, 't'},         {&m.addOriginalStream, 'O'},
        {&m.deleteOriginalStream, 'o'}, {&m.addService, 'V'}, {&m.deleteService, 'v'},
    };
    QString enabled, hidden;
    for (const auto &[state, letter] : items) {
        if (!state->visible)
            hidden += QLatin1Char(letter);
        else if (state->enabled)
            enabled += QLatin1Char(letter);
    }
    return enabled + QLatin1Char('[') + hidden + QLatin1Char(']');
}

// Gives four places for NIT, CAT, PMT and SDT: a letter when enabled, "-" when greyed and "h" when
// hidden. Hiding is looked at for PMT and SDT alone, the two that follow the software version.
QString sections(const DocumentMenu &m)
{
    QString s;
    s += m.addNIT.enabled ? "N" : "-";
    s += m.addCAT.enabled ? "C" : "-";
    s += m.addPMT.visible ? (m.addPMT.enabled ? "P" : "-") : "h";
    s += m.addSDT.visible ? (m.addSDT.enabled ? "S" : "-") : "h";
    return s;
}

} // namespace

TEST(DocumentTreeWindow, QAMSectionMenuPerNodeKind)
{
    DocTree d;
    // Version 2.1.0 is used so that the PMT and SDT descriptor items are visible; with 0.0.0 they
    // would appear inside the brackets.
    const DocumentMenuContext ctx{QString(), QStringLiteral("2.1.0")};
    // A sub-item letter follows the table: c for CAT, n for NIT, p for PMT and s for SDT. BAT
    // nodes have D without a sub-item letter. For the CAT node "[]" means that nothing is hidden,
    // though the stream and service items are greyed.
    const std::pair<PsiTreeNode *, const char *> rows[] = {
        {d.root, "A[OoVv]"},
        {d.cat, "PDcS[]"},
        {d.nit, "PDnST[OoVv]"},
        {d.bat, "PDST[OoVv]"},
        {d.pmt, "PDpSO[TtVv]"},
        {d.sdt, "PSV[TtOo]"},
        {d.nitTs, "PDnt[OoVv]"},
        {d.service, "PDsv[TtOo]"},
        {d.batTs, "PDt[TOoVv]"},
        {d.stream, "PDpo[TtVv]"},
        {d.desc, "Pd[OoVv]"},
        {d.nitGroup, "-"},
        {d.line, "-"},
    };
    for (const auto &[node, expected] : rows)
        EXPECT_EQ(code(QAMSectionMenuFor(*node, ctx)), QString::fromLatin1(expected)) << node->text.toStdString();
}

TEST(DocumentTreeWindow, RootAddSectionItems)
{
    DocTree d;
    struct Row {
        const char *filter;
        const char *version;
        uint8_t nitId, sdtId;
        const char *expected;
    };
    // With no filter, table id 0x40 or 0x41 greys the NIT item and 0x46 the SDT item. A filter
    // leaves its own table enabled, even with NIT id 0x40, and greys the rest. Version 0.0.0 hides
    // PMT and SDT.
    const Row rows[] = {
        {"", "2.1.0", 0, 0, "NCPS"},
        {"", "2.1.0", 0x40, 0, "-CPS"},
        {"", "2.1.0", 0x41, 0x46, "-CP-"},
        {"NIT", "2.1.0", 0x40, 0, "N---"},
        {"SDT", "2.1.0", 0, 0, "---S"},
        {"", "0.0.0", 0, 0, "NChh"},
    };
    for (const Row &r : rows) {
        const DocumentMenuContext ctx{QString::fromLatin1(r.filter), QString::fromLatin1(r.version), r.nitId, r.sdtId};
        const DocumentMenu m = QAMSectionMenuFor(*d.root, ctx);
        EXPECT_EQ(sections(m), QString::fromLatin1(r.expected)) << r.filter << " " << r.version;
    }
    // The PMT and SDT descriptor items follow the software version too.
    const DocumentMenu old = QAMSectionMenuFor(*d.service, {QString(), QStringLiteral("0.0.0")});
    EXPECT_FALSE(old.addSDTDescriptor.visible);
    EXPECT_FALSE(old.addPMTDescriptor.visible);
}

TEST(DocumentTreeWindow, DoubleClickKeysAndEditors)
{
    DocTree d;
    EXPECT_EQ(DocumentItemKey(*d.nitTs), "TransportStream");
    EXPECT_EQ(DocumentItemKey(*d.service), "ServiceID");
    EXPECT_EQ(DocumentItemKey(*d.cat), "CAT");
    EXPECT_EQ(DocumentItemKey(*d.pmt), "Section");
    EXPECT_EQ(DocumentItemKey(*d.stream), "PMTTS");
    EXPECT_EQ(DocumentItemKey(*d.desc), "Service");
    EXPECT_EQ(DocumentItemKey(*d.root), "");
    // The climb goes from the line over the stream entry and the table to the group directly below
    // the root. The root has no group above it and gives null.
    EXPECT_EQ(DocumentTableNodeOf(*d.line), d.nitGroup);
    EXPECT_EQ(DocumentTableNodeOf(*d.root), nullptr);
    EXPECT_EQ(DocumentEditorFor("PMT (1 Programe)"), DocumentEditor::PMT);
    EXPECT_EQ(DocumentEditorFor("SDT (PID=17[0x11])"), DocumentEditor::SDT);
    // BAT nodes have menus in this window, but no editor belongs to their group.
    EXPECT_EQ(DocumentEditorFor("BAT (PID=17[0x11])"), DocumentEditor::None);
    EXPECT_EQ(DocumentEditorFor("CAT (PID=1[0x01])"), DocumentEditor::CAT);
    EXPECT_EQ(DocumentEditorFor("NIT (PID=16[0x10])"), DocumentEditor::NIT);
    EXPECT_EQ(DocumentDescriptorItemKind(0x47), "BouquetName");
    EXPECT_EQ(DocumentDescriptorItemKind(0x07), "StreamDes");
}

// The rows use the table window's letter order, as "PvD" shows. The root passes through both
// values of the second argument.
TEST(DocumentTreeWindow, SDTOtherMenuPerNodeKind)
{
    psi::PsiTree tree;
    auto &root = tree.top.add("PSI", 1);
    auto &group = root.add("SDT_Other(PID=17[0x11])", 0, psi::PSINodeState::pack(5, 0, 0, 0, 0x46));
    auto &table = group.add("Table ID=0x46", 17, psi::PSINodeState::pack(5, 0, 0, 0, 0x46));
    // Has the same image and state as the node above it, so its place in the tree has to separate
    // them: "add service" is enabled here and hidden there.
    auto &section = table.add("Section1", 17, psi::PSINodeState::pack(5, 0, 0, 0, 0x46));
    auto &service = section.add("Service ID=0x0001", 8, psi::PSINodeState::pack(5, 0, 0, 0, 0));
    auto &serviceDesc = service.add("Service Descriptor", 21, psi::PSINodeState::descriptor(5, 0, 0, 0x48),
                                    psi::DataRef::descriptorOf(0, -1, 0, 5, 0));
    auto &otherDesc = service.add("Private", 49, psi::PSINodeState::descriptor(5, 0, 1, 0x5F),
                                  psi::DataRef::descriptorOf(0, -1, 0, 5, 1));
    auto &line = section.add("Section Length=17", 7, 1);
    const std::pair<const PsiTreeNode *, const char *> rows[] = {
        {&root, "A[Vv]"},       {&group, "S[Vv]"},    {&table, "PS[TtV]"},
        {&section, "PSV[Tt]"},  {&service, "PvD[Tt]"}, {&serviceDesc, "d[Vv]"},
        {&otherDesc, "Pd[Vv]"}, {&line, "-"},
    };
    for (const auto &[node, expected] : rows)
        EXPECT_EQ(code(SDTOtherMenuFor(*node, true)), QString::fromLatin1(expected)) << node->text.toStdString();
    // Without permission to add a section the root still opens its menu, with the item greyed; the
    // root in the table window gives "-" instead.
    EXPECT_EQ(code(SDTOtherMenuFor(root, false)), "[Vv]");
    EXPECT_EQ(SDTOtherItemKey(service), "ServiceID");
    EXPECT_EQ(SDTOtherItemKey(section), "Section");
    EXPECT_EQ(SDTOtherItemKey(serviceDesc), "Service");
    EXPECT_EQ(SDTOtherItemKey(group), "");
}
