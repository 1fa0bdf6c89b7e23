/*
 * Checks the NIT section editing code below the dialog: field texts go through the checks, the
 * resulting input goes into a device section or a document, and the header bytes are read back. A
 * refusal comes back as a PageVerdict whose text is compared, while a message the parser shows
 * itself is counted in the fixture's sink. DocumentWith supplies documents with known table and
 * network IDs, so that each repeat or limit refusal has one clear cause. The later tests map tree
 * nodes to edit levels and to the records behind them.
 */
#include "psieditor/nitsectionedit.h"

#include "core/messages/mainmessages.h"
#include "psi/editordefaults.h"
#include "tests/psieditor/support/sinktest.h"

#include <gtest/gtest.h>

using namespace psieditor;
using namespace psieditortest;
using namespace psieditor::nit;

namespace {

class NitSection : public SinkTest {};

void ExpectText(const PageVerdict &v, const QString &text)
{
    // A failed ASSERT leaves this helper but not the calling test; it is here to guard the
    // dereference of the verdict below.
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->text, text);
}

SectionInput Input(quint8 tableId, quint16 networkId) { return {tableId, networkId, 0, false}; }

// A document whose first `sets` sets hold a NIT section each.
psi::TPSIDocument DocumentWith(int sets)
{
    psi::TPSIDocument doc;
    // Set i gets network ID 0x100 + i, and the sets after the first share table ID 0x41:
    // DocumentWith(3) holds 0x40/0x100, 0x41/0x101 and 0x41/0x102. The repeat cases further down
    // depend on these values.
    for (int i = 0; i < sets; ++i)
        psi::InitSectionHeader(doc.sets[std::size_t(i)].nit, 0, 0, quint16(0x100 + i), i == 0 ? 0x40 : 0x41);
    doc.setCount = sets;
    return doc;
}

TEST_F(NitSection, HeaderFieldsAreCheckedBeforeAnythingIsWritten)
{
    struct Case {
        SectionFields fields;
        bool modify;
        QString refusal; // empty: passes
        quint8 tableId;
        quint16 networkId;
        int version;
    };
    // The table index picks the table ID, 0 for 0x40 and 1 for 0x41. The network ID is read as hex
    // and the version as decimal, so "1A2B", 1, "5" gives 0x41, 0x1A2B and 5.
    const std::vector<Case> cases{
        {{"1A2B", 1, "5"}, true, {}, 0x41, 0x1A2B, 5},
        {{"01", 0, "31"}, true, {}, 0x40, 1, 31},
        {{"01", 0, "32"}, true, "Version Number Exceed ValueRange :0~31!", 0, 0, 0},
        {{"01", 0, "99"}, false, {}, 0x40, 1, 0}, // "Add" writes version 0 whatever the field shows
        {{"  ", 0, "0"}, true, "NetworkID Can not Be Empty!", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields.networkId.toStdString() + "/" + c.fields.version.toStdString());
        const SectionCheck check = CheckSectionFields(c.fields, c.modify);
        if (!c.refusal.isEmpty()) {
            EXPECT_FALSE(check.input);
            ExpectText(check.refusal, c.refusal);
            continue;
        }
        ASSERT_TRUE(check.input);
        EXPECT_EQ(check.input->tableId, c.tableId);
        EXPECT_EQ(check.input->networkId, c.networkId);
        EXPECT_EQ(check.input->version, c.version);
    }
    EXPECT_TRUE(CheckSectionFields({"  ", 0, "0"}, true).resetNetworkId);
    // An unreadable version goes on as 0 (after "Error Data Format!").
    const SectionCheck empty = CheckSectionFields({"01", 0, ""}, true);
    ASSERT_TRUE(empty.input);
    // The flag lets a caller tell a version that was replaced by 0 from one that was typed as 0.
    EXPECT_TRUE(empty.input->versionReset);
    EXPECT_EQ(empty.input->version, 0);
    // A network ID that is not hex is refused after the parser's own message.
    const SectionCheck bad = CheckSectionFields({"XY", 0, "0"}, true);
    EXPECT_FALSE(bad.input);
    ASSERT_TRUE(bad.refusal);
    EXPECT_EQ(bad.refusal->route, EditorMessage::Route::AlreadyShown);
    // The count covers the whole test body, so it also shows that the refusals in the table above
    // were returned as verdicts without a box of their own.
    EXPECT_EQ(sink.boxes.size(), std::size_t(1));
}

TEST_F(NitSection, ModifyWritesTheHeaderBytesAndKeepsTheLoops)
{
    psi::TNITSection s = NewDeviceSection(Input(0x40, 1));
    // One empty stream is enough to show that rewriting the header leaves the loop alone.
    s.transportStreams.push_back({});
    SectionInput in = Input(0x41, 0xBEEF);
    in.version = 5;
    ModifySectionHeader(s, in);
    EXPECT_EQ(s.header.bytes[0], 0x41);
    EXPECT_EQ(s.header.bytes[3], 0xBE);
    EXPECT_EQ(s.header.bytes[4], 0xEF);
    // The version sits in bits 1 to 5, between two reserved bits and the current/next bit: 0xC0 |
    // 5 << 1 | 1 = 0xCB.
    EXPECT_EQ(s.header.bytes[5], 0xCB);
    EXPECT_EQ(s.transportStreams.size(), std::size_t(1));
    // Decoding is the way back to the field texts. The network ID is padded to two hex digits, not
    // four: 1 shows as "01" and 0xBEEF as "BEEF".
    EXPECT_EQ(DecodeSectionHeader(s), (SectionFields{"BEEF", 1, "5"}));
    EXPECT_EQ(DecodeSectionHeader(NewDeviceSection(Input(0x40, 1))), (SectionFields{"01", 0, "0"}));
}

TEST_F(NitSection, DocumentAddOpensReusesOrRefusesSets)
{
    psi::TPSIDocument empty;
    EXPECT_EQ(AddDocumentSection(empty, Input(0x40, 7)), std::nullopt);
    EXPECT_EQ(empty.setCount, 1);
    EXPECT_EQ(empty.sets[0].nit.header.tableId(), 0x40);
    EXPECT_EQ(empty.sets[0].nit.header.idField(), 7);
    // An empty NIT section counts 13 bytes after its length field: 5 of header, 2 for each of the
    // two loop lengths and 4 of CRC.
    EXPECT_EQ(empty.sets[0].nit.header.sectionLength(), 13);

    psi::TPSIDocument one = DocumentWith(1);
    EXPECT_EQ(AddDocumentSection(one, Input(0x41, 9)), std::nullopt);
    EXPECT_EQ(one.setCount, 2);
    EXPECT_EQ(one.sets[1].nit.header.idField(), 9);

    struct Refusal {
        psi::TPSIDocument doc;
        SectionInput in;
        QString text;
    };
    // The table ID is compared before the limit is: with three sets in use, a repeated 0x41 is
    // still reported as a repeat. The second case has a new table ID, so the repeated network ID
    // 0x100 is what refuses it.
    const std::vector<Refusal> refusals{
        {DocumentWith(1), Input(0x40, 0x999), "Table ID Can not Repeat!"},
        {DocumentWith(1), Input(0x41, 0x100), "NetworkID Can not Repeat!"},
        {DocumentWith(3), Input(0x41, 0x999), "Table ID Can not Repeat!"},
    };
    for (const Refusal &r : refusals) {
        // The call works on a copy, so that the comparison afterwards proves a refusal left the
        // document untouched.
        psi::TPSIDocument doc = r.doc;
        ExpectText(AddDocumentSection(doc, r.in), r.text);
        EXPECT_TRUE(doc == r.doc);
    }
    // Three sets in use: the limit, whatever the identifiers.
    psi::TPSIDocument full = DocumentWith(3);
    full.sets[1].nit.header.bytes[0] = 0x42; // identifiers of no concern to the repeat check
    full.sets[2].nit.header.bytes[0] = 0x43;
    const psi::TPSIDocument before = full;
    ExpectText(AddDocumentSection(full, Input(0x41, 0x999)), "Section Exceed MaxItem Limit! 3");
    EXPECT_TRUE(full == before);

    // A last set whose NIT section is not in use is reused, and its stale
    // identifiers do not count as repeats.
    psi::TPSIDocument reuse = DocumentWith(2);
    // Length 0 marks the section as not in use, although its header still reads 0x41/0x101, the
    // very pair added next. The set count stays 2 because the last set is filled again.
    reuse.sets[1].nit.header.setSectionLength(0);
    EXPECT_EQ(AddDocumentSection(reuse, Input(0x41, 0x101)), std::nullopt);
    EXPECT_EQ(reuse.setCount, 2);
    EXPECT_EQ(reuse.sets[1].nit.header.sectionLength(), 13);
}

TEST_F(NitSection, TransportStreamFieldsAndTreeLevels)
{
    // A new stream proposes the given number plus one as its ID, 3 giving "0004", and 1 as the
    // original network ID.
    EXPECT_EQ(NewTransportStreamFields(3), (TransportStreamFields{"0004", "0001"}));
    psi::TNITTransportStream e;
    psi::InitLoopEntry(e, 0x12, 0x34);
    EXPECT_EQ(DecodeTransportStream(e), (TransportStreamFields{"0012", "0034"}));
    PageVerdict refusal;
    const auto ids = CheckTransportStreamFields({"", "00FF"}, &refusal);
    ASSERT_TRUE(ids);
    // An empty ID field is accepted as 0; text that is not hex, as in the "XX" case below, is
    // refused.
    EXPECT_EQ(ids->first, 0);
    EXPECT_EQ(ids->second, 0xFF);
    EXPECT_FALSE(CheckTransportStreamFields({"XX", "1"}, &refusal));

    psi::PsiTreeNode root;
    psi::PsiTreeNode &section = root.add("Section_num=0", psi::PsiImage::NITSection);
    section.add("Section Length=13", psi::PsiImage::ValueLine);
    psi::PsiTreeNode &ts = section.add("TS", psi::PsiImage::Entry);
    section.add("TS", psi::PsiImage::Entry);
    psi::PsiTreeNode &network = section.add("Network Name", psi::PsiImage::GenericDescriptor);
    psi::PsiTreeNode &inStream = ts.add("Linkage", psi::PsiImage::GenericDescriptor);
    // The section has four children, but its length line and its network descriptor are not stream
    // entries and do not count.
    EXPECT_EQ(TransportStreamChildren(section), 2);

    using L = psi::TreeItemLevel;
    struct Case {
        QString operation, itemKind;
        psi::PsiTreeNode *node;
        QString loop;
        L level;
    };
    // The loop key of a descriptor item follows from where the node hangs: Linkage gives
    // "TransportStream" below a stream and "NIT" directly below the section. For Section and
    // TransportStream items it is empty.
    const std::vector<Case> cases{
        {"Add", "Section", &root, "", L::Section},
        {"Add", "TransportStream", &section, "", L::LoopEntry},
        {"Modify", "TransportStream", &ts, "", L::LoopEntry},
        {"Add", "Descriptor", &section, "NIT", L::SectionDescriptor},
        {"Add", "Descriptor", &ts, "TransportStream", L::EntryDescriptor},
        {"Modify", "Linkage", &inStream, "TransportStream", L::EntryDescriptor},
        {"Modify", "Linkage", &network, "NIT", L::SectionDescriptor},
        {"Modify", "NetworkName", &network, "NIT", L::SectionDescriptor},
        {"Modify", "CaDes", &inStream, "TransportStream", L::EntryDescriptor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.operation + " " + c.itemKind).toStdString());
        EXPECT_EQ(NITLoopKey(c.itemKind, *c.node), c.loop);
        EXPECT_EQ(NITTreeLevel(c.operation, c.itemKind, c.loop, *c.node), c.level);
    }
}

TEST(NitDocumentRecords, NodesOfTheDocumentTreeFindTheirRecords)
{
    // The records go into set 1, not set 0, so a lookup that ignored the set index would fail.
    // Results are compared by address: they must point into the document itself.
    psi::TPSIDocument doc = DocumentWith(2);
    psi::TNITTransportStream e;
    psi::InitLoopEntry(e, 5, 6);
    psi::TDescriptorSlot d;
    d.tag = 0x41;
    e.descriptors.push_back(d);
    doc.sets[1].nit.transportStreams.push_back(e);
    EXPECT_EQ(DocNITSection(doc, psi::DataRef::sectionOf(1)), &doc.sets[1].nit);
    EXPECT_EQ(DocNITSection(doc, psi::DataRef::sectionOf(3)), nullptr);
    EXPECT_EQ(DocNITTransportStream(doc, psi::DataRef::loopEntry(1, -1, 0)), &doc.sets[1].nit.transportStreams[0]);
    EXPECT_EQ(DocNITTransportStream(doc, psi::DataRef::loopEntry(1, -1, 1)), nullptr);
    const psi::TDescriptorSlot *found =
        DocNITDescriptor(doc, psi::DataRef::descriptorOf(1, -1, 0, psi::LocNITTransportStream, 0));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->tag, 0x41);
    // The network loop of this set is empty, so index 0 is already out of range and gives null.
    EXPECT_EQ(DocNITDescriptor(doc, psi::DataRef::descriptorOf(1, -1, -1, psi::LocNITNetwork, 0)), nullptr);
}

} // namespace
