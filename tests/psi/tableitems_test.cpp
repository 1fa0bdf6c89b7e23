/*
 * Checks the edits made to table records in place: descriptors inserted and deleted, streams
 * removed, SDT services placed, CA PIDs released or remapped, and the output CAT edited. The usual
 * pattern is that a fixture builds a section, an edit runs, and the outcome is compared with a
 * copy taken before (a refused edit changes nothing) or with a record whose lengths fixLengths
 * worked out from the loops. OutputTableBytes supplies the output table whose PID entries and EMM
 * routes steer the CA and CAT tests.
 */
#include "psi/crc32.h"
#include "psi/psimessages.h"
#include "psi/sectionbuild.h"
#include "psi/tableitems.h"

#include "support/outputtables.h"
#include "support/psifixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace psi;
using psitest::desc;
using psitest::fixLengths;
using psitest::OutputTableBytes;
using psitest::sectionBytes;

namespace {

// Four body bytes, 6 on the wire, high byte first. pidField is the whole 16-bit word, so 0xE300 is
// PID 0x300 with the three bits above it set.
TDescriptorSlot caDesc(uint16_t casId, uint16_t pidField)
{
    return desc(0x09, {uint8_t(casId >> 8), uint8_t(casId), uint8_t(pidField >> 8), uint8_t(pidField)});
}

// A descriptor whose slot takes exactly `wire` bytes (2..257).
TDescriptorSlot sized(int wire)
{
    TDescriptorSlot d;
    d.tag = 0x5F;
    d.length = static_cast<uint8_t>(wire - 2);
    return d;
}

// Pads the PMT program loop so that section_length becomes `target`.
void padPmtTo(TPMTSection &s, int target)
{
    while (s.header.sectionLength() < target) {
        const int need = target - s.header.sectionLength();
        // From 257 up, a slot of 200 leaves at least 57, so no such round ends with a gap of 1:
        // 338 goes as 200 + 138. A gap of 1 at the start gets a 2-byte slot, which overshoots so
        // that the loop ends, and is reported as a failure.
        s.programDescriptors.push_back(sized(need >= 257 ? 200 : (need == 1 ? 2 : need)));
        // The loop condition reads the stored length, so without this refresh the loop would not
        // end.
        fixLengths(s);
        if (need == 1)
            ADD_FAILURE() << "cannot pad by one byte";
    }
}

} // namespace

// --- insertion limits ------------------------------------------------------

struct InsertCase {
    const char *name;
    std::function<TPMTSection()> make;
    PSILocationCode code;
    int descriptorWire;
    bool accepted;
};

TEST(PsiTableItems, PmtInsertLimits)
{
    // The limit is met from both sides: 356 + 6 = 362 is accepted and 357 + 6 = 363 refused, for
    // the program loop and a stream's loop alike.
    auto atLength = [](int len) {
        return [len] {
            TPMTSection s = psitest::pmt(1, 0x100, 1, 0);
            padPmtTo(s, len);
            return s;
        };
    };
    // Forty 3-byte descriptors take 120 bytes, so the refusal of one more comes from the count,
    // not from the 362 limit.
    auto fullProgramLoop = [] {
        TPMTSection s = psitest::pmt(1, 0x100, 0, 0);
        while (s.programDescriptors.size() < 40)
            s.programDescriptors.push_back(desc(0x52, {1}));
        fixLengths(s);
        return s;
    };
    auto fullStreamLoop = [] { return psitest::pmt(1, 0x100, 1, 20); };
    const InsertCase cases[] = {
        {"program loop reaching 362", atLength(356), LocPMTProgram, 6, true},
        {"program loop reaching 363", atLength(357), LocPMTProgram, 6, false},
        {"stream loop reaching 362", atLength(356), LocPMTStream, 6, true},
        {"stream loop reaching 363", atLength(357), LocPMTStream, 6, false},
        {"41st program descriptor", fullProgramLoop, LocPMTProgram, 3, false},
        {"21st stream descriptor", fullStreamLoop, LocPMTStream, 3, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TPMTSection s = c.make();
        const TPMTSection before = s;
        const TDescriptorSlot d = c.descriptorWire == 6 ? caDesc(0x0B00, 0x0100) : desc(0x52, {7});
        // A slot equal to the present count appends, which is why the expected record below can
        // use push_back.
        const int slot = c.code == LocPMTProgram ? int(s.programDescriptors.size())
                                                                : int(s.streams[0].descriptors.size());
        EXPECT_EQ(InsertTableDescriptor(c.code, d, s, slot, 0), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(s, before);
            continue;
        }
        // The record now serialises to the same bytes as one whose lengths
        // were set from its loops.
        TPMTSection expected = before;
        if (c.code == LocPMTProgram)
            expected.programDescriptors.push_back(d);
        else
            expected.streams[0].descriptors.push_back(d);
        fixLengths(expected);
        EXPECT_EQ(sectionBytes(s), sectionBytes(expected));
        EXPECT_EQ(s.header.bytes[1] & 0xF0, 0xB0);
    }
}

TEST(PsiTableItems, CatInsertLimits)
{
    TCATSection full = psitest::cat(50);
    const TCATSection fullBefore = full;
    EXPECT_FALSE(InsertTableDescriptor(LocCAT, caDesc(1, 2), full, 50));
    EXPECT_EQ(full, fullBefore);

    // 9 + 4 x 253 = 1021 exactly with the fourth descriptor; one byte more is refused.
    TCATSection cat = psitest::cat(0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(InsertTableDescriptor(LocCAT, sized(253), cat, i));
    // The refusal is tried on a copy: 9 + 3 x 253 + 254 = 1022. The original then takes 253 and
    // ends at 1021.
    TCATSection copy = cat;
    EXPECT_FALSE(InsertTableDescriptor(LocCAT, sized(254), copy, 3));
    EXPECT_EQ(copy, cat);
    EXPECT_TRUE(InsertTableDescriptor(LocCAT, sized(253), cat, 3));
    EXPECT_EQ(cat.header.sectionLength(), 1021);
    // section_length leaves out the 3 bytes up to the end of its own field: 1021 + 3 = 1024.
    EXPECT_EQ(sectionBytes(cat).size(), 1024);
}

TEST(PsiTableItems, InsertAtASlotBeyondTheCountIsRefused)
{
    TPMTSection s = psitest::pmt(1, 0x100, 1);
    const TPMTSection before = s;
    EXPECT_FALSE(InsertTableDescriptor(LocPMTProgram, desc(0x52, {1}), s, 5));
    EXPECT_FALSE(InsertTableDescriptor(LocPMTStream, desc(0x52, {1}), s, 0, 3));
    EXPECT_EQ(s, before);
}

// --- add then delete gives back the original section, for every location --

TEST(PsiTableItems, InsertThenDeleteRestoresTheSectionBytes)
{
    const TDescriptorSlot d = desc(0x5F, {1, 2, 3, 4, 5});
    {
        TPMTSection s = psitest::pmt(3, 0x200, 2);
        const QByteArray original = sectionBytes(s);
        // Both rounds use the same section, so the second starts from what the first restored.
        for (auto code : {LocPMTProgram, LocPMTStream}) {
            SCOPED_TRACE(int(code));
            const int entry = code == LocPMTStream ? 1 : 0;
            // The argument order differs: insertion takes slot then entry, deletion takes entry
            // then slot. Swapped numbers would still compile.
            ASSERT_TRUE(InsertTableDescriptor(code, d, s, 0, entry));
            EXPECT_NE(sectionBytes(s), original);
            ASSERT_TRUE(DeleteTableDescriptor(code, s, entry, 0));
            EXPECT_EQ(sectionBytes(s), original);
        }
    }
    {
        TCATSection s = psitest::cat(2);
        const QByteArray original = sectionBytes(s);
        ASSERT_TRUE(InsertTableDescriptor(LocCAT, d, s, 1));
        ASSERT_TRUE(DeleteTableDescriptor(LocCAT, s, 0, 1));
        EXPECT_EQ(sectionBytes(s), original);
    }
    {
        TNITSection s = psitest::nit(0x40, 1, 0, 2);
        const QByteArray original = sectionBytes(s);
        for (auto code : {LocNITNetwork, LocNITTransportStream}) {
            SCOPED_TRACE(int(code));
            ASSERT_TRUE(InsertTableDescriptor(code, d, s, 1, 1));
            ASSERT_TRUE(DeleteTableDescriptor(code, s, 1, 1));
            EXPECT_EQ(sectionBytes(s), original);
        }
    }
    {
        TSDTSection s = psitest::sdt(0x42, 1, 0, 3);
        const QByteArray original = sectionBytes(s);
        ASSERT_TRUE(InsertTableDescriptor(LocSDTService, d, s, 1, 2));
        ASSERT_TRUE(DeleteTableDescriptor(LocSDTService, s, 2, 1));
        EXPECT_EQ(sectionBytes(s), original);
    }
}

TEST(PsiTableItems, DeleteKeepsLengthFlagBitsAndGivesThePmtItsSyntaxBits)
{
    TNITSection nit = psitest::nit(0x40, 1, 0, 1);
    // 0x70 clears section_syntax_indicator and sets the three bits below it, a pattern that a
    // deletion writing standard flags would not leave behind.
    nit.header.bytes[1] = static_cast<uint8_t>(0x70 | (nit.header.bytes[1] & 0x0F));
    ASSERT_TRUE(DeleteTableDescriptor(LocNITNetwork, nit, 0, 0));
    EXPECT_EQ(nit.header.bytes[1] & 0xF0, 0x70);
    EXPECT_EQ(nit.networkDescriptorsLength.value(), 0xF000);

    TPMTSection pmt = psitest::pmt(1, 0x100, 1);
    // The PMT is the exception: 0xF0 must come out as 0xB0, while the four bits above
    // program_info_length (byte 10) stay set.
    pmt.header.bytes[1] = static_cast<uint8_t>(0xF0 | (pmt.header.bytes[1] & 0x0F));
    ASSERT_TRUE(DeleteTableDescriptor(LocPMTProgram, pmt, 0, 0));
    EXPECT_EQ(pmt.header.bytes[1] & 0xF0, 0xB0);
    EXPECT_EQ(pmt.header.bytes[10] & 0xF0, 0xF0);
}

TEST(PsiTableItems, DeletingAMissingItemChangesNothing)
{
    TPMTSection s = psitest::pmt(1, 0x100, 2);
    const TPMTSection before = s;
    EXPECT_FALSE(DeleteTableDescriptor(LocPMTStream, s, 5, 0));
    EXPECT_FALSE(DeleteTableDescriptor(LocPMTProgram, s, 0, 9));
    // A CAT location does not fit a PMT section and is turned down like a missing index.
    EXPECT_FALSE(DeleteTableDescriptor(LocCAT, s, 0, 0));
    EXPECT_FALSE(DeletePMTStream(s, 2));
    EXPECT_FALSE(DeletePMTStream(s, -1));
    EXPECT_EQ(s, before);
}

TEST(PsiTableItems, DeletePMTStreamMovesTheLaterStreamsUp)
{
    TPMTSection s = psitest::pmt(1, 0x100, 3, 2);
    const TPMTStream second = s.streams[1];
    const TPMTStream third = s.streams[2];
    const int before = s.header.sectionLength();
    // An entry is 5 bytes (stream_type 1, PID 2, ES_info_length 2) plus its descriptors. It is
    // measured before the deletion, since index 0 names another stream afterwards.
    const int removed = s.streams[0].esInfoLength.low12() + 5;

    ASSERT_TRUE(DeletePMTStream(s, 0));
    ASSERT_EQ(s.streams.size(), 2u);
    EXPECT_EQ(s.streams[0], second);
    EXPECT_EQ(s.streams[1], third);
    EXPECT_EQ(s.header.sectionLength(), before - removed);
    TPMTSection expected = s;
    fixLengths(expected);
    EXPECT_EQ(sectionBytes(s), sectionBytes(expected));
}

// --- SDT services ----------------------------------------------------------

namespace {

TSDTService serviceWith(uint16_t id, int descriptorWire)
{
    TSDTService sv;
    InitTableLoopEntry(sv, id, static_cast<uint16_t>(descriptorWire));
    // The call above sets the loop length from descriptorWire, so the slot put here must have that
    // wire size. The assignment relies on the entry coming with slot 0 present.
    sv.descriptors[0] = sized(descriptorWire);
    return sv;
}

} // namespace

TEST(PsiTableItems, AddSDTServiceOpensSectionsAndRefusesWhenBothAreFull)
{
    OutputTableBytes table(OutputLayout, 0x0456);
    SDTArray sdt;
    // section goes in as the section to start from and comes back as the one used; index comes
    // back as the place of the service in it.
    int section = 0;
    int index = -1;
    ASSERT_TRUE(AddSDTServiceToTable(keys::SDT, sdt, section, 0, serviceWith(1, 10), table.view(), index));
    EXPECT_EQ(section, 0);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(sdt.size(), 1u);
    EXPECT_EQ(sdt[0][0].header.idField(), 0x0456);
    EXPECT_EQ(sdt[0][0].header.sectionLength(), 12 + 10 + 5);

    // Services of 7 bytes bring the length to 27 + 78 x 7 = 573, far below 1021, so the next one
    // moves on because of the count of 79.
    for (int i = 1; i < 79; ++i)
        ASSERT_TRUE(AddSDTServiceToTable(keys::SDT, sdt, section, 0, serviceWith(uint16_t(i + 1), 2), table.view(), index));
    ASSERT_EQ(sdt[0][0].services.size(), 79u);

    // The 80th service opens section 1.
    section = 0;
    ASSERT_TRUE(AddSDTServiceToTable(keys::SDT, sdt, section, 0, serviceWith(80, 2), table.view(), index));
    EXPECT_EQ(section, 1);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(sdt.size(), 2u);
    EXPECT_EQ(sdt[1][0].header.sectionNumber(), 1);
    EXPECT_EQ(sdt[0][0].header.lastSectionNumber(), 1);

    QByteArray out;
    ASSERT_TRUE(BuildSDTSections(sdt, out));
    // CRC-32/MPEG-2 over a section together with its own CRC field comes to 0; the + 3 adds the
    // bytes that section_length leaves out.
    EXPECT_EQ(Crc32Mpeg2({reinterpret_cast<const uint8_t *>(out.constData()), std::size_t(sdt[0][0].header.sectionLength() + 3)}), 0u);

    // section is still 1 from the call above, so these services go to section 1, which then holds
    // 79 as well.
    for (int i = 1; i < 79; ++i)
        ASSERT_TRUE(AddSDTServiceToTable(keys::SDT, sdt, section, 0, serviceWith(uint16_t(100 + i), 2), table.view(), index));
    const SDTArray before = sdt;
    // Starting at section 0 again makes the search pass both full sections before it gives up.
    section = 0;
    EXPECT_FALSE(AddSDTServiceToTable(keys::SDT, sdt, section, 0, serviceWith(999, 2), table.view(), index));
    EXPECT_EQ(sdt, before);
}

TEST(PsiTableItems, AddSDTServiceLengthBoundary)
{
    // Section 0 holds 12 + 4 x 250 = 1012 bytes; a service of 4 bytes of
    // descriptors brings it to 1021 and fits, one of 5 bytes moves on.
    OutputTableBytes table;
    struct Case {
        int descriptorWire;
        int expectedSection;
    } cases[] = {{4, 0}, {5, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.descriptorWire);
        SDTArray sdt;
        int section = 0;
        int index = 0;
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(AddSDTServiceToTable(keys::SDT, sdt, section, 0, serviceWith(uint16_t(i), 245), table.view(), index));
        ASSERT_EQ(sdt[0][0].header.sectionLength(), 1012);
        ASSERT_TRUE(AddSDTServiceToTable(keys::SDT, sdt, section, 0, serviceWith(9, c.descriptorWire), table.view(), index));
        EXPECT_EQ(section, c.expectedSection);
        QByteArray out;
        EXPECT_TRUE(BuildSDTSections(sdt, out));
    }
}

TEST(PsiTableItems, AddSDTServiceOtherSubTableAndOtherKeys)
{
    OutputTableBytes table;
    SDTArray sdt;
    int section = 0;
    int index = 0;
    ASSERT_TRUE(AddSDTServiceToTable(keys::SDT, sdt, section, 1, serviceWith(7, 6), table.view(), index));
    // Sub-table 1 in row 0 brings its neighbour along as an absent record with length 0.
    ASSERT_EQ(sdt[0].size(), 2u);
    EXPECT_EQ(sdt[0][1].header.tableId(), 0x46);
    EXPECT_EQ(sdt[0][0].header.sectionLength(), 0); // actual sub-table stays absent

    const SDTArray before = sdt;
    // With the NIT key the call reports success and leaves the SDT array alone.
    EXPECT_TRUE(AddSDTServiceToTable(u"NIT", sdt, section, 0, serviceWith(8, 6), table.view(), index));
    EXPECT_EQ(sdt, before);

    // A service whose loop length disagrees with its descriptors is refused.
    TSDTService bad = serviceWith(9, 6);
    bad.statusAndLength.setLow12(40);
    EXPECT_FALSE(AddSDTServiceToTable(keys::SDT, sdt, section, 0, bad, table.view(), index));
    EXPECT_EQ(sdt, before);
}

// --- CA PID release and remap ----------------------------------------------

TEST(PsiTableItems, ReleaseStreamCAPIDsMarksOnlyUnsharedEcmEntries)
{
    struct Case {
        const char *name;
        // ECM PID named by the CA descriptor of stream 1; 0x300 makes it share with stream 0.
        uint16_t otherStreamEcm;
        uint16_t ecmEntryType;
        bool released;
        bool marked;
    } cases[] = {
        {"shared ECM PID", 0x300, 127, false, false},
        {"unshared, type 127 entry", 0x301, 127, true, true},
        {"unshared, type 256 entry", 0x301, 256, true, true},
        {"unshared, no ECM entry", 0x301, 2, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TPMTSection pmt = psitest::pmt(1, 0x100, 2, 0);
        pmt.streams[0].descriptors.push_back(caDesc(0x0B00, 0xE300));
        pmt.streams[1].descriptors.push_back(caDesc(0x0B00, c.otherStreamEcm));
        fixLengths(pmt);
        OutputTableBytes table;
        table.program(0, 1, 1, 0x20, 0x100);
        // Entries 0 and 2 both have the output word 0x300, so the one to mark must be chosen
        // between them; entry 1 has another PID.
        table.setPids(0, {{0x300, c.ecmEntryType, 0x300}, {0x101, 2, 0x101}, {0x310, c.ecmEntryType, 0x300}});
        // released and marked differ in the last case: stream 1 does not use the PID, so the call
        // succeeds, but entries of type 2 do not count as ECM entries and stay as they are.
        // Marking sets bit 0x4000: 0x0300 becomes 0x4300.
        EXPECT_EQ(ReleaseStreamCAPIDs(pmt, 0, table.slot(0)), c.released);
        // The last matching entry is the one marked.
        EXPECT_EQ(*table.constSlot(0).pid(2).outputPidWord(), c.marked ? 0x4300 : 0x0300);
        EXPECT_EQ(*table.constSlot(0).pid(0).outputPidWord(), 0x0300);
    }
}

TEST(PsiTableItems, RemapCADescriptorPID)
{
    OutputTableBytes table;
    table.program(0, 1, 1, 0x20, 0x100);
    // Output word 0x1300 has bit 0x4000 clear and is routed; 0x4310 has it set and is not. A remap
    // replaces the low 13 bits of the descriptor's field and keeps the top three: 0xE000 | 0x1300
    // = 0xF300.
    table.setPids(0, {{0x101, 2, 0x201}, {0x300, 256, 0x1300}, {0x310, 256, 0x4310}});
    const OldPIDArray old{{2, 0x101, {}}, {256, 0x300, {}}, {256, 0x310, {}}};
    struct Case {
        const char *name;
        uint16_t pidField;
        const OldPIDArray *old;
        bool result;
        uint16_t after;
    } cases[] = {
        {"no OldPIDArray", 0xE300, nullptr, true, 0xE300},
        {"routed, reserved bits kept", 0xE300, &old, true, 0xF300},
        {"not routed", 0x0310, &old, false, 0x0310},
        {"no entry", 0x0555, &old, false, 0x0555},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDescriptorSlot d = caDesc(0x0B00, c.pidField);
        EXPECT_EQ(RemapCADescriptorPID(256, d, table.constSlot(0), c.old), c.result);
        EXPECT_EQ(*caPidField(d), c.after);
    }
}

TEST(PsiTableItems, FindPSIEntry)
{
    std::vector<Message> shown;
    ScopedMessageSink sink([&](const Message &m) { shown.push_back(m); });
    const PMTArray pmts{TPMTSection{}, psitest::pmt(5, 0x100, 1), psitest::pmt(7, 0x200, 1)};
    EXPECT_EQ(FindPSIEntry(keys::PMT, pmts, 7), 2);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(FindPSIEntry(keys::PMT, pmts, 0), -1); // the absent record does not count
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (Message{MessageStyle::Information, "PMT", "CannotFindCorrespondingPSI"}));
}

// --- output CAT edits -------------------------------------------------------

namespace {

QByteArray pidEntryBytes(uint8_t port, uint16_t outputPid)
{
    // An 18-byte PID entry with the port at byte 0 and the output PID at bytes 6 and 7, low byte
    // first, unlike the big-endian words of a section.
    QByteArray e(18, '\0');
    e[0] = char(port);
    e[6] = char(outputPid & 0xFF);
    e[7] = char(outputPid >> 8);
    return e;
}

} // namespace

TEST(PsiTableItems, AddCATDescriptorOnAnEmptyRecord)
{
    TCATSection cat;
    ASSERT_TRUE(AddCATDescriptor(caDesc(0x0B00, 0xE123), cat, 0x1456));
    EXPECT_EQ(cat.header.tableId(), 0x01);
    // 9 is a CAT without descriptors, 5 header bytes and the CRC; the CA descriptor adds 6.
    EXPECT_EQ(cat.header.sectionLength(), 9 + 6);
    ASSERT_EQ(cat.descriptors.size(), 1u);
    // The whole word is replaced, so the top bits of 0xE123 do not survive, unlike in
    // RemapCADescriptorPID.
    EXPECT_EQ(*caPidField(cat.descriptors[0]), 0x1456);
    // The last four bytes are taken from the result itself, so the comparison covers the 14 bytes
    // before the CRC.
    EXPECT_EQ(sectionBytes(cat), psitest::hex("01 B0 0F FF FF C1 00 00 09 04 0B 00 14 56")
                                       + sectionBytes(cat).right(4));

    // The section never passes 1021 bytes.
    TCATSection big = psitest::cat(0);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(InsertTableDescriptor(LocCAT, sized(253), big, i));
    const TCATSection before = big;
    EXPECT_FALSE(AddCATDescriptor(caDesc(1, 2), big, 0x100));
    EXPECT_EQ(big, before);
}

TEST(PsiTableItems, EditOutputCAT)
{
    OutputTableBytes table;
    table.addEmmRoute(2, 0x050, 0x0150);
    table.addEmmRoute(3, 0x060, 0x0160);
    table.addEmmRoute(2, 0x051, 0x0151); // the last entry of port 2 counts
    TCATSection input = psitest::cat(0);
    input.descriptors.push_back(caDesc(0x0B00, 0xE050));
    input.descriptors.push_back(caDesc(0x0C00, 0xE051));
    fixLengths(input);
    const QByteArray node2 = pidEntryBytes(2, 0x0151);
    const CATEditNode port2{bytesOf(node2), 0};

    CATArray cats;
    // Port 2's last route maps input PID 0x051 to 0x0151, so the descriptor with 0xE051 is copied
    // from the input CAT and gets 0x0151; the one for 0x050 is passed over. The empty array gains
    // its first record.
    ASSERT_TRUE(EditOutputCAT(keys::Add2, port2, table.view(), {}, &input, cats));
    ASSERT_EQ(cats.size(), 1u);
    ASSERT_EQ(cats[0].descriptors.size(), 1u);
    EXPECT_EQ(cats[0].descriptors[0], caDesc(0x0C00, 0x0151));
    // Again: the output EMM PID is there already.
    ASSERT_TRUE(EditOutputCAT(keys::Add2, port2, table.view(), {}, &input, cats));
    EXPECT_EQ(cats[0].descriptors.size(), 1u);

    // "Add" takes the port from the state index and needs an input CAT.
    const CATArray before = cats;
    // State index 0x0103 leads to port 3, whose route is 0x060 to 0x0160.
    EXPECT_FALSE(EditOutputCAT(keys::Add, {{}, 0x0103}, table.view(), {}, nullptr, cats));
    EXPECT_EQ(cats, before);
    TCATSection input3 = psitest::cat(0);
    input3.descriptors.push_back(caDesc(0x0D00, 0x0060));
    fixLengths(input3);
    ASSERT_TRUE(EditOutputCAT(keys::Add, {{}, 0x0103}, table.view(), {}, &input3, cats));
    ASSERT_EQ(cats[0].descriptors.size(), 2u);
    EXPECT_EQ(cats[0].descriptors[1], caDesc(0x0D00, 0x0160));

    // "Remove" takes out both consecutive listed PIDs.
    const uint16_t listed[] = {0x0151, 0xE160};
    ASSERT_TRUE(EditOutputCAT(keys::Remove, {}, table.view(), listed, nullptr, cats));
    EXPECT_TRUE(cats[0].descriptors.empty());
    EXPECT_EQ(cats[0].header.sectionLength(), 9);
    EXPECT_EQ(cats[0].header.bytes[1] & 0xF0, 0xB0);

    // "Modify" = "Remove" + "Add2"; "Delete" by the node's output PID.
    const uint16_t none[] = {0x0999};
    ASSERT_TRUE(EditOutputCAT(keys::Modify, port2, table.view(), none, &input, cats));
    ASSERT_EQ(cats[0].descriptors.size(), 1u);
    ASSERT_TRUE(EditMuxCAT(keys::Delete, port2, table.view(), {}, nullptr, cats));
    EXPECT_TRUE(cats[0].descriptors.empty());
    EXPECT_EQ(sectionBytes(cats[0]).size(), 12);
}

// Whatever changes a CAT's length (an EMM descriptor added or removed by
// the multiplexers' CAT edits, a CA descriptor put in or taken out by a
// scrambling pass, one no EMM entry carries any longer) keeps the bits
// stored above section_length, but for the private indicator: it is '0' in
// every CAT, so a CAT an earlier add marked private is mended by the next change.
TEST(PsiTableItems, EveryCatChangeKeepsTheStoredBitsButThePrivateIndicator)
{
    OutputTableBytes table;
    table.addEmmRoute(2, 0x050, 0x0150);
    TCATSection input = psitest::cat(0);
    input.descriptors.push_back(caDesc(0x0B00, 0xE050));
    fixLengths(input);
    const QByteArray node = pidEntryBytes(2, 0x0150);
    const CATEditNode port2{bytesOf(node), 0};
    // The PID that the CAT under test starts with. The route above leads to 0x0150, so additions
    // and removals concern different descriptors.
    const uint16_t listed[] = {0x0160};
    const auto edit = [&](QStringView op) {
        // op is captured by value because the parameter is gone when the returned function runs;
        // the locals taken by reference outlive it.
        return [&, op](CATArray &cats) { return EditOutputCAT(op, port2, table.view(), listed, &input, cats); };
    };
    struct Operation {
        const char *what;
        std::function<bool(CATArray &)> run;
        int lengthChange;
    };
    // An operation adds or removes one 6-byte CA descriptor, so a run that did nothing would show
    // in the length.
    const std::vector<Operation> operations = {
        {"an EMM entry's descriptor added", edit(keys::Add2), +6},
        {"a listed EMM PID removed", edit(keys::Remove), -6},
        {"the node's EMM PID deleted",
         [&](CATArray &cats) {
             const QByteArray n = pidEntryBytes(2, 0x0160);
             return EditOutputCAT(keys::Delete, {bytesOf(n), 0}, table.view(), {}, nullptr, cats);
         },
         -6},
        {"a CA descriptor appended", [](CATArray &cats) {
             return InsertTableDescriptor(LocCAT, caDesc(0x0D00, 0x0170), cats[0], int(cats[0].descriptors.size()));
         }, +6},
        {"a CA descriptor taken out", [](CATArray &cats) { return DeleteTableDescriptor(LocCAT, cats[0], 0, 0); }, -6},
        {"one no EMM entry carries goes",
         [&](CATArray &cats) { return BringOutputCATInStep(table.view(), {}, cats); }, -6},
    };
    // The bits as a device stores them, as an earlier add marked them, and a
    // CAT whose reserved bits are clear.
    for (const uint8_t stored : {0xB, 0xF, 0x8}) {
        for (const Operation &op : operations) {
            SCOPED_TRACE(testing::Message() << op.what << ", stored bits " << int(stored));
            CATArray cats{psitest::cat(0)};
            cats[0].descriptors.push_back(caDesc(0x0C00, 0x0160)); // no entry carries PID 0x160
            fixLengths(cats[0]);
            cats[0].header.setLengthAndFlags(cats[0].header.sectionLength(), stored);
            const int length = cats[0].header.sectionLength();
            ASSERT_TRUE(op.run(cats));
            EXPECT_EQ(cats[0].header.sectionLength(), length + op.lengthChange);
            // The mask clears bit 0x4, the private indicator: stored bits 0xB and 0xF both end as
            // 0xB, and 0x8 stays 0x8.
            EXPECT_EQ(cats[0].header.bytes[1] >> 4, stored & 0xB);
        }
    }
}
