// One version and one current_next per table: a section header's version
// edit reaches every section of its table, a section that a header edit moves
// into another table takes that table's version, and a section opened for an
// added item takes its table's current_next. Checked on the PSI document, the
// SDT-other set and a device window's NIT and SDT arrays, by the tests' own
// receiver (support/tableassembler) and by the versions the records hold.

#include "psi/psidocument.h"
#include "psi/psidocumentadd.h"
#include "psi/psitreeedit.h"
#include "psi/sdtotheradd.h"
#include "psi/sdtotherset.h"
#include "psi/tablerebuild.h"
#include "psi/tabletree.h"
#include "support/messagelog.h"
#include "support/psifixtures.h"
#include "support/tableassembler.h"
#include "support/treeeditfixtures.h"
#include "support/wholetablefixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace psi;
using namespace psitest;

namespace {
namespace tableversions_test {

template <std::size_t N>
void setVersion(SectionHeader<N> &h, int version, bool currentNext = true)
{
    h.bytes[5] = uint8_t((h.bytes[5] & 0xC0) | (version & 31) << 1 | (currentNext ? 1 : 0));
}
template <std::size_t N>
int storedVersion(const SectionHeader<N> &h)
{
    return h.bytes[5] >> 1 & 31;
}
template <std::size_t N>
void setId(SectionHeader<N> &h, uint16_t id)
{
    h.bytes[3] = uint8_t(id >> 8);
    h.bytes[4] = uint8_t(id);
}

void expectWhole(const QByteArray &sent)
{
    const AssembledBlock got = AssembleSent(sent);
    for (const std::string &f : got.faults)
        ADD_FAILURE() << f << "\n" << got.numbering();
}

// Sections of one kind over three slots: table A (id 0x10) in slots 0 and 2
// at version 3, table B (id 0x20) in slot 1 at version 5.
struct HeaderEditCase {
    const char *name;
    int slot;          // the section edited
    int newId;         // its table id extension after the edit, or -1
    int newVersion;    // its version after the edit, or -1
    std::array<int, 3> versions; // each slot's version afterwards
};

const HeaderEditCase headerEditCases[] = {
    {"version of the first section of two", 0, -1, 4, {4, 5, 4}},
    {"version of the last section of two", 2, -1, 4, {4, 5, 4}},
    {"a section moved into another table takes its version", 2, 0x20, -1, {3, 5, 5}},
    {"a first section moved into another table takes its version", 0, 0x20, -1, {5, 5, 3}},
    {"a moved section's new version reaches the table it joined", 2, 0x20, 7, {3, 7, 7}},
    {"a lone section's version", 1, -1, 9, {3, 9, 3}},
};

template <class Section>
void applyHeaderEdit(Section &s, const HeaderEditCase &c)
{
    if (c.newId >= 0)
        setId(s.header, uint16_t(c.newId));
    if (c.newVersion >= 0)
        setVersion(s.header, c.newVersion);
}

template <class Section, class Make>
std::array<Section, 3> threeSections(Make make)
{
    std::array<Section, 3> s{make(0x10, 0, 1), make(0x20, 0, 0), make(0x10, 1, 1)};
    for (int k = 0; k < 3; ++k) {
        fillTo(s[std::size_t(k)], 200, uint16_t(1 + 20 * k));
        setVersion(s[std::size_t(k)].header, k == 1 ? 5 : 3);
    }
    return s;
}

class DocumentHeaderEdit : public ::testing::TestWithParam<HeaderEditCase> {
protected:
    // The three sections in the document's sets 0..2 under `member`, one
    // header edited; every set's version after the edit is the case's.
    template <class Section, class Make>
    void expectVersionsFollowTheirTable(Section TPSISectionSet::*member, Make make)
    {
        const HeaderEditCase &c = GetParam();
        TPSIDocument doc;
        doc.setCount = 3;
        const auto sections = threeSections<Section>(make);
        for (int k = 0; k < 3; ++k)
            doc.sets[std::size_t(k)].*member = sections[std::size_t(k)];
        Section &edited = doc.sets[std::size_t(c.slot)].*member;
        const Section before = edited;
        applyHeaderEdit(edited, c);
        NumberDocTablesAfterHeaderEdit(doc, before, edited);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(storedVersion((doc.sets[std::size_t(k)].*member).header), c.versions[std::size_t(k)]) << "set " << k;
        expectWhole(sentBytes(doc));
    }
};

TEST_P(DocumentHeaderEdit, SdtVersionsFollowTheirTable)
{
    expectVersionsFollowTheirTable(&TPSISectionSet::sdt,
                                   [](uint16_t id, int n, int last) { return sdtOf(0x42, id, 1, n, last); });
}

TEST_P(DocumentHeaderEdit, NitVersionsFollowTheirTable)
{
    expectVersionsFollowTheirTable(&TPSISectionSet::nit,
                                   [](uint16_t id, int n, int last) { return nitOf(0x40, id, n, last); });
}

INSTANTIATE_TEST_SUITE_P(TableVersions, DocumentHeaderEdit, ::testing::ValuesIn(headerEditCases),
                         [](const auto &info) { return psitest::CaseName(info.param.name); });

// The SDT-other set holds two sections: a version edit on either reaches
// the other; one moved onto the other's ids takes its version.
TEST(TableVersions, SdtOtherSetHeaderEdits)
{
    for (int edited : {0, 1}) {
        SCOPED_TRACE(edited);
        TSDTOtherSet set;
        set.sectionCount = 2;
        set.sections[0] = sdtOf(0x46, 0x20, 1, 0, 1);
        set.sections[1] = sdtOf(0x46, 0x20, 1, 1, 1);
        fillTo(set.sections[0], 300, 1);
        fillTo(set.sections[1], 300, 40);
        setVersion(set.sections[0].header, 3);
        setVersion(set.sections[1].header, 3);
        TSDTSection &s = set.sections[std::size_t(edited)];
        const TSDTSection before = s;
        setVersion(s.header, 4);
        NumberSDTOtherTablesAfterHeaderEdit(set, before, s);
        EXPECT_EQ(storedVersion(set.sections[0].header), 4);
        EXPECT_EQ(storedVersion(set.sections[1].header), 4);
        expectWhole(sentBytes(set));
    }
    TSDTOtherSet set;
    set.sectionCount = 2;
    set.sections[0] = sdtOf(0x46, 0x20, 1, 0, 0);
    set.sections[1] = sdtOf(0x46, 0x30, 1, 0, 0);
    fillTo(set.sections[0], 300, 1);
    fillTo(set.sections[1], 300, 40);
    setVersion(set.sections[0].header, 6);
    setVersion(set.sections[1].header, 2);
    const TSDTSection before = set.sections[1];
    setId(set.sections[1].header, 0x20);
    NumberSDTOtherTablesAfterHeaderEdit(set, before, set.sections[1]);
    EXPECT_EQ(storedVersion(set.sections[1].header), 6);
    expectWhole(sentBytes(set));
}

// A section opened for an added service or transport stream carries the
// current_next and version of the table it continues (here "next", 0).
TEST(TableVersions, AnOpenedSectionTakesItsTablesCurrentNext)
{
    {
        TPSIDocument doc;
        doc.setCount = 1;
        doc.sets[0].sdt = sdtOf(0x42, 0x10, 1, 0, 0);
        fillTo(doc.sets[0].sdt, 1016, 1);
        setVersion(doc.sets[0].sdt.header, 7, false);
        int s = 0;
        int i = 0;
        ASSERT_EQ(AddSDTService(doc, TemplateOf(doc.sets[0].sdt), s, 0, 0x700, i), 1);
        ASSERT_EQ(s, 1);
        EXPECT_EQ(doc.sets[1].sdt.header.bytes[5] & 0x3F, 7 << 1);
        expectWhole(sentBytes(doc));
    }
    {
        TSDTOtherSet set;
        set.sectionCount = 1;
        set.sections[0] = sdtOf(0x46, 0x20, 1, 0, 0);
        fillTo(set.sections[0], 1016, 1);
        setVersion(set.sections[0].header, 2, false);
        int s = 0;
        int i = 0;
        ASSERT_EQ(AddSDTSetService(set, TemplateOf(set.sections[0]), s, 0, 0x700, i), 1);
        EXPECT_EQ(set.sections[1].header.bytes[5] & 0x3F, 2 << 1);
        expectWhole(sentBytes(set));
    }
    {
        TPSIDocument doc;
        doc.setCount = 1;
        doc.sets[0].nit = nitOf(0x40, 1, 0, 0);
        fillTo(doc.sets[0].nit, 1015, 1);
        setVersion(doc.sets[0].nit.header, 5, false);
        int s = 0;
        int i = 0;
        ASSERT_EQ(AddNITTransportStream(doc, TemplateOf(doc.sets[0].nit), s, 1, 0x700, i), 1);
        EXPECT_EQ(doc.sets[1].nit.header.bytes[5] & 0x3F, 5 << 1);
        expectWhole(sentBytes(doc));
    }
}

// A service descriptor that no section of its table can take (section 0
// full, section 1 too full for the service and the descriptor) is refused
// with the section-limit message, and the document stays as it was.
TEST(TableVersions, AServiceDescriptorPastTheLastSectionIsRefusedWithAMessage)
{
    TPSIDocument doc;
    doc.setCount = 2;
    doc.sets[0].sdt = sdtOf(0x42, 0x10, 1, 0, 1);
    fillTo(doc.sets[0].sdt, 1000, 1);
    doc.sets[1].sdt = sdtOf(0x42, 0x10, 1, 1, 1);
    fillTo(doc.sets[1].sdt, 997, 100);
    const TPSIDocument before = doc;
    TDescriptorSlot d;
    d.tag = 0x48;
    d.length = 20;
    MessageLog log;
    EXPECT_FALSE(AddDescriptorsToDocument(u"Add", u"ServiceID", doc, 0, d, DataRef::loopEntry(0, -1, 0)));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Section Exceed MaxItem Limit 2\r\nCan not Add Data!"));
    EXPECT_EQ(doc, before);
}

// ---- Device arrays: the tree's Modify, then OK ----

// Transport stream 1 in sections 0 and 1 (actual) at version 3, transport
// stream 2 (other) at version 5.
SDTArray deviceSdts()
{
    TSDTSection s0 = sdt(0x42, 1, 0, 2);
    TSDTSection s1 = sdt(0x42, 1, 1, 1);
    s0.header.bytes[7] = 1;
    s1.header.bytes[7] = 1;
    s1.services[0].serviceId.set(300);
    setVersion(s0.header, 3);
    setVersion(s1.header, 3);
    TSDTSection other = sdt(0x46, 2, 0, 1);
    setVersion(other.header, 5);
    return sdtArray({s0, s1, other});
}

// Network 1 in sections 0 and 2 at version 3, network 2 in section 1 at
// version 5, all actual (0x40).
NITArray deviceNits()
{
    std::array<TNITSection, 3> s{nit(0x40, 1, 0, 1), nit(0x40, 2, 1, 1), nit(0x40, 1, 2, 1)};
    for (int k = 0; k < 3; ++k) {
        s[std::size_t(k)].header.bytes[7] = 2;
        s[std::size_t(k)].transportStreams[0].transportStreamId.set(uint16_t(10 + k));
        setVersion(s[std::size_t(k)].header, k == 1 ? 5 : 3);
    }
    return nitArray({s[0], s[1], s[2]});
}

template <class Array, class Section, class Node>
void modifyHeader(Array &a, PsiTreeNode &node, Node nodeRecord, const std::function<void(Section &)> &edit)
{
    Section *rec = nodeRecord(a, node);
    ASSERT_TRUE(rec);
    Section changed = *rec;
    edit(changed);
    ASSERT_TRUE(OperateTreeItem(u"Modify", &a, OwnedRecord(changed), node, 0, TreeItemLevel::Section));
}

template <class Array>
AssembledBlock afterOk(PsiTree &view, Array &a)
{
    MessageLog log;
    EXPECT_TRUE(RebuildTableFromTree(view, &a));
    const AssembledBlock got = AssembleSent(arraySections(a));
    for (const std::string &f : got.faults)
        ADD_FAILURE() << f << "\n" << got.numbering();
    return got;
}

int sentVersion(const AssembledBlock &got, SentTableId t, int section)
{
    const auto it = got.tables.find(t);
    return it == got.tables.end() || int(it->second.size()) <= section ? -1 : it->second[std::size_t(section)].version;
}

TEST(TableVersions, DeviceSdtVersionEditOnTheTableOrASectionNode)
{
    // {0, 0}: the table node; {0, 0, 2} and {0, 0, 3}: its two section nodes
    for (auto path : {std::vector<int>{0, 0}, std::vector<int>{0, 0, 2}, std::vector<int>{0, 0, 3}}) {
        SCOPED_TRACE(path.size() == 2 ? "table node" : "section node " + std::to_string(path.back() - 2));
        SDTArray a = deviceSdts();
        PsiTree view;
        PsiTreeNode &root = DisplayDeviceTable(view, &a, 0);
        PsiTreeNode *node = &root;
        for (int k : path)
            node = node->child(k);
        ASSERT_TRUE(node);
        modifyHeader<SDTArray, TSDTSection>(a, *node, NodeSDTSection, [](TSDTSection &s) { setVersion(s.header, 4); });
        ASSERT_TRUE(findText(root, "Version Number=4"));
        const AssembledBlock got = afterOk(view, a);
        EXPECT_EQ(sentVersion(got, {0x42, 1, 1}, 0), 4);
        EXPECT_EQ(sentVersion(got, {0x42, 1, 1}, 1), 4);
        EXPECT_EQ(sentVersion(got, {0x46, 2, 1}, 0), 5);
    }
}

// The table node's ids stand for the whole table: all its sections move.
TEST(TableVersions, DeviceSdtTableNodeIdsTakeEverySection)
{
    SDTArray a = deviceSdts();
    PsiTree view;
    PsiTreeNode &root = DisplayDeviceTable(view, &a, 0);
    modifyHeader<SDTArray, TSDTSection>(a, nodeAt(root, {0, 0}), NodeSDTSection, [](TSDTSection &s) {
        setId(s.header, 9);
        s.originalNetworkId.set(4);
    });
    const AssembledBlock got = afterOk(view, a);
    ASSERT_TRUE(got.tables.count({0x42, 9, 4})) << got.numbering();
    EXPECT_EQ(got.tables.at({0x42, 9, 4}).size(), 2u) << got.numbering();
    EXPECT_FALSE(got.tables.count({0x42, 1, 1})) << got.numbering();
}

// A section node's network_id edited onto another network of its
// sub-table: it takes that network's version; its own version edited on
// the way reaches the network it joined.
TEST(TableVersions, DeviceNitSectionMovedIntoAnotherNetwork)
{
    for (int typed : {-1, 8}) {
        SCOPED_TRACE(typed);
        NITArray a = deviceNits();
        PsiTree view;
        PsiTreeNode &root = DisplayDeviceTable(view, &a, 0);
        modifyHeader<NITArray, TNITSection>(a, nodeAt(root, {0, 0, 2}), NodeNITSection, [&](TNITSection &s) {
            setId(s.header, 2);
            if (typed >= 0)
                setVersion(s.header, typed);
        });
        const int joined = typed >= 0 ? typed : 5;
        const AssembledBlock got = afterOk(view, a);
        EXPECT_EQ(sentVersion(got, {0x40, 2, 0}, 0), joined) << got.numbering();
        EXPECT_EQ(sentVersion(got, {0x40, 2, 0}, 1), joined) << got.numbering();
        EXPECT_EQ(sentVersion(got, {0x40, 1, 0}, 0), 3) << got.numbering();
    }
}

TEST(TableVersions, DeviceNitVersionEditOnTheTableOrASectionNode)
{
    for (auto path : {std::vector<int>{0, 0}, std::vector<int>{0, 0, 0}, std::vector<int>{0, 0, 2}}) {
        SCOPED_TRACE(path.size());
        NITArray a = deviceNits();
        PsiTree view;
        PsiTreeNode &root = DisplayDeviceTable(view, &a, 0);
        PsiTreeNode *node = &root;
        for (int k : path)
            node = node->child(k);
        ASSERT_TRUE(node);
        modifyHeader<NITArray, TNITSection>(a, *node, NodeNITSection, [](TNITSection &s) { setVersion(s.header, 4); });
        // every section of network 1 shows the new version
        int shown = 0;
        for (auto &s : nodeAt(root, {0, 0}).children)
            shown += findText(*s, "Version Number=4") != nullptr;
        EXPECT_EQ(shown, 2);
        const AssembledBlock got = afterOk(view, a);
        EXPECT_EQ(sentVersion(got, {0x40, 1, 0}, 0), 4) << got.numbering();
        EXPECT_EQ(sentVersion(got, {0x40, 1, 0}, 1), 4) << got.numbering();
        EXPECT_EQ(sentVersion(got, {0x40, 2, 0}, 0), 5) << got.numbering();
    }
}

} // namespace tableversions_test
} // namespace
