// Deleting a section, or adding an item that opens one, leaves every table
// the console sends whole: a receiver (tests/psi/support/tableassembler)
// completes each table and finds in it what the edits left there.

#include "psi/psidocument.h"
#include "psi/psidocumentadd.h"
#include "psi/sdtotheradd.h"
#include "psi/sdtotherset.h"
#include "support/messagelog.h"
#include "support/wholetablefixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace psi;
using namespace psitest;

namespace {

uint32_t sectionNode(unsigned kind, int set) { return kind << 28 | unsigned(set) << 12; }

// Every table whole, and the tables holding exactly `expected`.
void expectReceived(const QByteArray &sent, const std::map<SentTableId, TableContent> &expected)
{
    const AssembledBlock got = AssembleSent(sent);
    for (const std::string &f : got.faults)
        ADD_FAILURE() << f << "\n" << got.numbering();
    for (const auto &[table, content] : expected)
        EXPECT_EQ(got.contentOf(table), content) << describe(table) << ": " << describe(got.contentOf(table));
    for (const auto &[table, sections] : got.tables) {
        if (table.tableId >= 0x40) {
            EXPECT_TRUE(expected.count(table)) << "unexpected " << describe(table);
        }
    }
}

} // namespace

// Network 1 has sections 0 and 1, network 2 (NIT other) section 0. Deleting
// either section of network 1 leaves both networks whole.
TEST(WholeTables, NitDeletionRenumbersOnlyItsNetwork)
{
    for (int deleted : {0, 1}) {
        SCOPED_TRACE(deleted);
        TPSIDocument doc;
        doc.setCount = 3;
        doc.sets[0].nit = nitOf(0x40, 1, 0, 1);
        fillTo(doc.sets[0].nit, 400, 1);
        doc.sets[1].nit = nitOf(0x40, 1, 1, 1);
        fillTo(doc.sets[1].nit, 300, 20);
        doc.sets[2].nit = nitOf(0x41, 2, 0, 0);
        fillTo(doc.sets[2].nit, 200, 40);
        const TNITSection kept = doc.sets[1 - deleted].nit;
        const TNITSection other = doc.sets[2].nit;
        ASSERT_TRUE(DeleteDocSection(doc, sectionNode(1, deleted)));
        expectReceived(sentBytes(doc), {{tableOf(kept), contentOf(kept)}, {tableOf(other), contentOf(other)}});
    }
}

// One 0x46 section full to 1016 bytes; a new service opens section 1;
// deleting either leaves the other as a table of one section.
TEST(WholeTables, SdtOtherSetDeletionLeavesALoneSectionWhole)
{
    for (int deleted : {0, 1}) {
        SCOPED_TRACE(deleted);
        MessageLog log;
        TSDTOtherSet set;
        set.sectionCount = 1;
        set.sections[0] = sdtOf(0x46, 0x20, 0x01, 0, 0);
        fillTo(set.sections[0], 1016, 1);
        int s = 0;
        int i = 0;
        ASSERT_EQ(AddSDTSetService(set, TemplateOf(set.sections[0]), s, 0x3F, 0x0999, i), 1);
        ASSERT_EQ(set.sectionCount, 2);
        const SentTableId table = tableOf(set.sections[0]);
        TableContent both = contentOf(set.sections[0]);
        both.entries.insert(newService(0x0999, 0x3F));
        expectReceived(sentBytes(set), {{table, both}});

        const TableContent left = contentOf(set.sections[std::size_t(1 - deleted)]);
        ASSERT_TRUE(DeleteSDTOtherSection(set, sectionNode(5, deleted)));
        expectReceived(sentBytes(set), {{table, left}});
    }
}

// Deleting one of a set's two tables leaves the other table's numbers alone.
TEST(WholeTables, SdtOtherSetDeletionKeepsTheOtherTable)
{
    TSDTOtherSet set;
    set.sectionCount = 2;
    set.sections[0] = sdtOf(0x46, 0x20, 0x01, 0, 0);
    fillTo(set.sections[0], 300, 1);
    set.sections[1] = sdtOf(0x46, 0x20, 0x02, 0, 0); // same transport stream, another network
    fillTo(set.sections[1], 200, 50);
    const TSDTSection kept = set.sections[1];
    ASSERT_TRUE(DeleteSDTOtherSection(set, sectionNode(5, 0)));
    expectReceived(sentBytes(set), {{tableOf(kept), contentOf(kept)}});
}

namespace {

// A table of three sections in sets 0 to 2, section 0 full; "Delete
// Section" on set 1, then an add on set 0 that spills into set 1.
struct SpillCase {
    const char *name;
    unsigned kind; // of the section node
    std::function<void(TPSIDocument &)> build;
    std::function<SentTableId(const TPSIDocument &)> table;
    std::function<TableContent(const TPSIDocument &, int)> contentOfSet;
    std::function<int(TPSIDocument &, int &, int &)> add; // its result code
    SentEntry added;
};

std::vector<SpillCase> spillCases()
{
    return {
        {"SDT, Add Service", 5,
         [](TPSIDocument &d) {
             for (int s = 0; s < 3; ++s) {
                 d.sets[std::size_t(s)].sdt = sdtOf(0x42, 0x10, 0x01, s, 2);
                 fillTo(d.sets[std::size_t(s)].sdt, s == 0 ? 1016 : 200, uint16_t(1 + 40 * s));
             }
         },
         [](const TPSIDocument &d) { return tableOf(d.sets[0].sdt); },
         [](const TPSIDocument &d, int s) { return contentOf(d.sets[std::size_t(s)].sdt); },
         [](TPSIDocument &d, int &s, int &i) { return AddSDTService(d, TemplateOf(d.sets[0].sdt), s, 0x25, 0x0777, i); },
         newService(0x0777, 0x25)},
        {"NIT, Add Transport Stream", 1,
         [](TPSIDocument &d) {
             for (int s = 0; s < 3; ++s) {
                 d.sets[std::size_t(s)].nit = nitOf(0x40, 0x0001, s, 2);
                 fillTo(d.sets[std::size_t(s)].nit, s == 0 ? 1015 : 200, uint16_t(1 + 40 * s));
             }
         },
         [](const TPSIDocument &d) { return tableOf(d.sets[0].nit); },
         [](const TPSIDocument &d, int s) { return contentOf(d.sets[std::size_t(s)].nit); },
         [](TPSIDocument &d, int &s, int &i) {
             return AddNITTransportStream(d, TemplateOf(d.sets[0].nit), s, 0x0123, 0x0777, i);
         },
         newTransportStream(0x0777, 0x0123)},
        {"BAT, Add Transport Stream", 7,
         [](TPSIDocument &d) {
             for (int s = 0; s < 3; ++s) {
                 d.sets[std::size_t(s)].bat = batOf(0x0022, s, 2);
                 fillTo(d.sets[std::size_t(s)].bat, s == 0 ? 1015 : 200, uint16_t(1 + 40 * s));
             }
             d.batCount = 3;
         },
         [](const TPSIDocument &d) { return tableOf(d.sets[0].bat); },
         [](const TPSIDocument &d, int s) { return contentOf(d.sets[std::size_t(s)].bat); },
         [](TPSIDocument &d, int &s, int &i) {
             return AddBATTransportStream(d, TemplateOf(d.sets[0].bat), s, 0x0123, 0x0777, i);
         },
         newTransportStream(0x0777, 0x0123)},
    };
}

} // namespace

TEST(WholeTables, AddSpillingIntoADeletedSectionsSetNumbersInSetOrder)
{
    for (const SpillCase &c : spillCases()) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        TPSIDocument doc;
        doc.setCount = 3;
        c.build(doc);
        const SentTableId table = c.table(doc);
        TableContent content = c.contentOfSet(doc, 0);
        addTo(content, c.contentOfSet(doc, 2));

        ASSERT_TRUE(DeleteDocSection(doc, sectionNode(c.kind, 1)));
        expectReceived(sentBytes(doc), {{table, content}});

        int s = 0;
        int i = 0;
        ASSERT_EQ(c.add(doc, s, i), 1) << "added to a newly opened section";
        EXPECT_EQ(s, 1);
        content.entries.insert(c.added);
        expectReceived(sentBytes(doc), {{table, content}});
        const AssembledBlock got = AssembleSent(sentBytes(doc));
        ASSERT_EQ(got.tables.at(table).size(), 3u);
        EXPECT_EQ(got.tables.at(table)[1].entries, std::vector<SentEntry>{c.added}) << "set 1 is section 1";
    }
}

namespace {

// What the SDT page's "Add Section" writes into the first empty slot:
// table_id, section_length 12, the identifiers and the version byte; the
// section numbers are the slot's own.
void writeNewSdtSection(TSDTSection &slot, uint8_t tableId, uint16_t tsid, uint16_t onid)
{
    auto &h = slot.header.bytes;
    h[0] = tableId;
    h[1] = 0xF0;
    h[2] = 0x0C;
    h[3] = uint8_t(tsid >> 8);
    h[4] = uint8_t(tsid);
    h[5] = 0xC1;
    slot.originalNetworkId.set(onid);
    slot.services.clear();
}

} // namespace

// A deleted section's slot keeps no section numbers, so a new table written
// there starts as section 0 of 0.
TEST(WholeTables, ANewSectionInAnEmptiedSlotStartsAsSectionZeroOfZero)
{
    TPSIDocument doc;
    doc.setCount = 2;
    doc.sets[0].sdt = sdtOf(0x42, 0x10, 0x01, 0, 1);
    fillTo(doc.sets[0].sdt, 300, 1);
    doc.sets[1].sdt = sdtOf(0x42, 0x10, 0x01, 1, 1);
    fillTo(doc.sets[1].sdt, 300, 20);
    ASSERT_TRUE(DeleteDocSection(doc, sectionNode(5, 1)));
    writeNewSdtSection(doc.sets[1].sdt, 0x46, 0x30, 0x01);
    expectReceived(sentBytes(doc), {{tableOf(doc.sets[0].sdt), contentOf(doc.sets[0].sdt)},
                                    {tableOf(doc.sets[1].sdt), TableContent{}}});

    TSDTOtherSet set;
    set.sectionCount = 2;
    set.sections[0] = doc.sets[0].sdt;
    set.sections[1] = sdtOf(0x42, 0x10, 0x01, 1, 1);
    fillTo(set.sections[1], 300, 20);
    set.sections[0].header.bytes[7] = 1;
    ASSERT_TRUE(DeleteSDTOtherSection(set, sectionNode(5, 0)));
    writeNewSdtSection(set.sections[1], 0x46, 0x30, 0x01);
    set.sectionCount = 2;
    expectReceived(sentBytes(set), {{tableOf(set.sections[0]), contentOf(set.sections[0])},
                                    {tableOf(set.sections[1]), TableContent{}}});
}
