/*
 * GoogleTest cases that drive PMT edits from typed text to stored bytes and back.
 * PMTSectionFieldsOf turns a record into field strings, and ApplyPMTSection or ApplyPMTStream
 * parses edited strings and either writes them or returns a PageVerdict holding the refusal. In
 * device array mode the result lands in a single section or stream; in document mode a section
 * edit must also keep the PMT list, the PMT PID list and the PAT in step. The shown fields have to
 * be read before applying, because a refused field falls back to them. The later cases compare PAT
 * entries directly and after a build and parse round trip.
 */
#include "psieditor/pmtitemeditor.h"

#include "core/messages/mainmessages.h"
#include "psi/editordefaults.h"
#include "psi/psidocument.h"
#include "psi/psidocumentadd.h"
#include "psieditor/pmtcattexts.h"
#include "tests/psieditor/support/sinktest.h"

#include <gtest/gtest.h>

#include <vector>

using namespace psieditor;
using namespace psieditortest;
namespace T = psieditor::pmtcat;

namespace {

// Builds a section with no descriptors or streams. The length 0x0D is 13: the 9 header bytes that
// follow the length field plus 4 for the CRC.
psi::TPMTSection Program(uint16_t number, uint16_t pcrPid, uint8_t versionByte)
{
    psi::TPMTSection s;
    // Shift binds tighter than OR, so the high PID bits join the three reserved bits: PCR PID
    // 0x100 gives 0xE1, 0x00.
    s.header.bytes = {0x02, 0xB0, 0x0D, uint8_t(number >> 8), uint8_t(number), versionByte, 0, 0,
                      uint8_t(0xE0 | pcrPid >> 8), uint8_t(pcrPid), 0xF0, 0x00};
    return s;
}

// A document with programs (number, PMT PID), each with a version byte.
psi::TPSIDocument Document(const std::vector<std::pair<uint16_t, uint16_t>> &programs, uint8_t versionByte = 0xC1)
{
    psi::TPSIDocument doc;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        // EditPATProgram takes the PID before the program number, the reverse of the pairs here.
        // The check is an EXPECT because a fatal ASSERT returns without a value, which a function
        // returning a document cannot do.
        EXPECT_TRUE(psi::EditPATProgram(QStringLiteral("Add"), doc, int(i), programs[i].second, programs[i].first));
        // Add has to run first, since this line overwrites the PMT slot that it created. The
        // program number must equal the one just added, because PAT entries are found through it.
        doc.pmts[i] = Program(programs[i].first, 0x100, versionByte);
    }
    return doc;
}

class PMTItems : public SinkTest {};

TEST_F(PMTItems, SectionFieldsShowTheRecord)
{
    const psi::TPMTSection s = Program(0x1234, 0x0100, 0xE3); // version 17
    // The program number shows in decimal (0x1234 is 4660) and the PIDs in hex. The PID word
    // 0xE020 loses its top three bits and shows as 20.
    const PMTSectionFields f = PMTSectionFieldsOf(QStringLiteral("Modify"), &s, uint16_t(0xE020));
    EXPECT_EQ(f, (PMTSectionFields{"4660", "100", "17", "20", true}));
    // Add ignores the section passed in and yields fixed starting values. Without a PID word the
    // last member is false.
    EXPECT_EQ(PMTSectionFieldsOf(QStringLiteral("Add"), &s, std::nullopt),
              (PMTSectionFields{"1", "1", "0", "1", false}));
}

TEST_F(PMTItems, DeviceSectionLimitsAndResets)
{
    // 0xE3 is binary 11 10001 1: two reserved bits, version 17, then the current/next bit. That 17
    // is what the version 32 case falls back to.
    const psi::TPMTSection stored = Program(7, 0x0100, 0xE3);
    const PMTSectionFields shown = PMTSectionFieldsOf(QStringLiteral("Modify"), &stored, std::nullopt);
    struct Case {
        const char *name;
        PMTSectionFields in;
        std::optional<QString> refusal; // nothing: accepted
        PMTSectionFields after;
    };
    // Each limit is tried at its top value and one past it: 65535, 0x1FFF and 31 pass; 65536,
    // 0x2000 and 32 do not. A range refusal resets just the offending field to its shown value and
    // leaves the other typed fields alone, while an empty program number gives a format error and
    // stays as typed.
    const std::vector<Case> cases = {
        {"number 65535", {"65535", "1FFF", "31", ""}, std::nullopt, {"65535", "1FFF", "31", ""}},
        {"number 65536", {"65536", "10", "1", ""}, T::ProgramNumberRange, {"7", "10", "1", ""}},
        {"PCR 0x2000", {"8", "2000", "1", ""}, T::PCRPIDRange, {"8", "100", "1", ""}},
        {"PCR not hex", {"8", "1G", "1", ""}, T::PCRPIDRange, {"8", "100", "1", ""}},
        {"version 32", {"8", "10", "32", ""}, T::VersionRange, {"8", "10", "17", ""}},
        {"number text", {"", "10", "1", ""}, T::ErrorDataFormat, {"", "10", "1", ""}},
    };
    for (const Case &c : cases) {
        psi::TPMTSection section = stored;
        PMTSectionFields f = c.in;
        const PageVerdict v = ApplyPMTSection(QStringLiteral("Modify"), TableModeDeviceArray, 0, f, shown, &section,
                                              nullptr);
        EXPECT_EQ(f, c.after) << c.name;
        if (c.refusal) {
            ASSERT_TRUE(v) << c.name;
            EXPECT_EQ(v->text, *c.refusal) << c.name;
            // A refusal must leave no partial write: in the version 32 case the valid number 8 and
            // PCR PID 0x10 must not reach the section either.
            EXPECT_EQ(section, stored) << c.name;
        } else {
            ASSERT_FALSE(v) << c.name;
            // Device mode accepts 65535, which document mode refuses because it stops at 0xFFFD.
            EXPECT_EQ(section.header.idField(), 65535);
            EXPECT_EQ(section.pcrPid(), 0x1FFF);
            // Version 31 shifted left by one is 0x3E; with the two reserved bits and the
            // current/next bit set, the byte is 0xFF.
            EXPECT_EQ(section.header.versionByte(), 0xFF);
            EXPECT_EQ(section.programDescriptors, stored.programDescriptors);
        }
    }
}

TEST_F(PMTItems, DocumentProgramConflicts)
{
    const psi::TPSIDocument doc = Document({{1, 0x20}, {2, 0x21}});
    const PMTSectionFields shown = PMTSectionFieldsOf(QStringLiteral("Modify"), &doc.pmts[0], doc.pmtPids[0]);
    struct Case {
        const char *name;
        PMTSectionFields in;
        QString title;
        QString text;
    };
    // Conflicts with another program carry a title naming the field, whereas PID range refusals
    // leave the title empty.
    const std::vector<Case> cases = {
        {"number of program 2", {"2", "100", "0", "20", true}, T::TitleProgramNumber, T::ProgramNumberConflict},
        {"PMT PID of program 2", {"1", "100", "0", "21", true}, T::TitlePMTPID, T::PMTPIDConflict},
        {"PMT PID 0x2000", {"1", "100", "0", "2000", true}, QString(), T::PMTPIDRange},
        {"PMT PID not hex", {"1", "100", "0", "2G", true}, QString(), T::PMTPIDRange},
    };
    for (const Case &c : cases) {
        psi::TPSIDocument work = doc;
        PMTSectionFields f = c.in;
        const PageVerdict v = ApplyPMTSection(QStringLiteral("Modify"), TableModeDocument, 0, f, shown, nullptr, &work);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->title, c.title) << c.name;
        EXPECT_EQ(v->text, c.text) << c.name;
    }
    // The two spaces are part of the expected title, so collapsing them breaks this check.
    EXPECT_EQ(T::TitleProgramNumber, QStringLiteral("Program  Number"));
}

TEST_F(PMTItems, DocumentModifyUpdatesPATAndPMTPID)
{
    // Editing program 1 rather than 0 reveals a write that lands on the wrong index; the last
    // check confirms program 0 keeps its number.
    psi::TPSIDocument doc = Document({{1, 0x20}, {2, 0x21}});
    doc.pat.programs[1].pid.set(0xA021); // reserved bits 101 in the PAT entry
    const PMTSectionFields shown = PMTSectionFieldsOf(QStringLiteral("Modify"), &doc.pmts[1], doc.pmtPids[1]);
    PMTSectionFields f{"9", "1FF", "4", "30", true};
    ASSERT_FALSE(ApplyPMTSection(QStringLiteral("Modify"), TableModeDocument, 1, f, shown, nullptr, &doc));
    EXPECT_EQ(doc.pmts[1].header.idField(), 9);
    EXPECT_EQ(doc.pmts[1].pcrPid(), 0x1FF);
    // Version 4 gives 0xC0 | 4 << 1 | 1 = 0xC9.
    EXPECT_EQ(doc.pmts[1].header.versionByte(), 0xC9);
    EXPECT_EQ(doc.pmtPids[1], 0x30);
    EXPECT_EQ(doc.pat.programs[1].programNumber.value(), 9);
    // Only the low 13 bits of the PAT word change: 0xA021 becomes 0xA030 and keeps its reserved
    // bits 101. The PMT PID list holds the bare 0x30.
    EXPECT_EQ(doc.pat.programs[1].pid.value(), 0xA030);
    EXPECT_EQ(doc.pmts[0].header.idField(), 1);
}

TEST_F(PMTItems, DocumentAddCopiesTheLastVersionByte)
{
    struct Case {
        std::vector<std::pair<uint16_t, uint16_t>> programs;
        uint8_t versionByte;
        uint8_t expected;
    };
    // With no program to copy from, the new section gets 0xC1, which is version 0 with the current
    // bit set. Otherwise it takes the last PMT's byte, here 0xC5 for version 2.
    for (const Case &c : std::vector<Case>{{{}, 0xC1, 0xC1}, {{{1, 0x20}}, 0xC5, 0xC5}}) {
        psi::TPSIDocument doc = Document(c.programs, c.versionByte);
        const int n = doc.pmtCount();
        const PMTSectionFields shown = PMTSectionFieldsOf(QStringLiteral("Add"), nullptr, uint16_t(1));
        // The typed version 9 would encode as 0xD3, so the expected header bytes show that Add
        // does not use this field.
        PMTSectionFields f{"5", "1E0", "9", "40", true};
        ASSERT_FALSE(ApplyPMTSection(QStringLiteral("Add"), TableModeDocument, 0, f, shown, nullptr, &doc));
        ASSERT_EQ(doc.pmtCount(), n + 1);
        const psi::TPMTSection &added = doc.pmts[std::size_t(n)];
        const std::array<uint8_t, 12> header{0x02, 0xB0, 0x0D, 0x00, 0x05, c.expected, 0, 0, 0xE1, 0xE0, 0xF0, 0x00};
        EXPECT_EQ(added.header.bytes, header);
        EXPECT_TRUE(added.streams.empty());
        EXPECT_EQ(doc.pmtPids[std::size_t(n)], 0x40);
    }
}

TEST_F(PMTItems, DeviceStreamAddAndModify)
{
    std::optional<psi::TPMTStream> added;
    ASSERT_FALSE(ApplyPMTStream(QStringLiteral("Add"), TableModeDeviceArray, {"1B", "1FFF"}, nullptr, nullptr, &added));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->streamType, 0x1B);
    EXPECT_EQ(added->elementaryPid.value(), 0x1FFF);
    // A new stream has no descriptors, so the length is 0 beneath four set reserved bits.
    EXPECT_EQ(added->esInfoLength.value(), 0xF000);

    struct Refusal {
        const char *name;
        PMTStreamFields in;
        std::size_t hexMessages;
    };
    // Both refusals carry the same text, but text that is not hex also raises a message box of its
    // own. The boxes are cleared per case so that each count stands alone.
    for (const Refusal &r : std::vector<Refusal>{{"PID 0x2000", {"2", "2000"}, 0}, {"PID text", {"2", "1G"}, 1}}) {
        sink.boxes.clear();
        std::optional<psi::TPMTStream> none;
        const PageVerdict v = ApplyPMTStream(QStringLiteral("Add"), TableModeDeviceArray, r.in, nullptr, nullptr, &none);
        ASSERT_TRUE(v) << r.name;
        EXPECT_EQ(v->text, T::ElementaryPIDRange) << r.name;
        EXPECT_EQ(sink.boxes.size(), r.hexMessages) << r.name;
        EXPECT_FALSE(none) << r.name;
    }

    psi::TPMTStream entry;
    psi::InitLoopEntry(entry, 2, 0x100);
    entry.descriptors.push_back(psi::TDescriptorSlot{9, 4, {0x0B, 0x00, 0x01, 0x00}});
    // The descriptor takes 6 bytes, tag and length plus 4 of data, hence 0xF000 | 6. Modify must
    // leave both this length and the descriptors as they are.
    entry.esInfoLength.set(0xF006);
    const auto descriptors = entry.descriptors;
    // A stream PID is padded to four hex digits, unlike the section PIDs, which show 0x100 as 100.
    EXPECT_EQ(PMTStreamFieldsOf(entry).pid, QStringLiteral("0100"));
    ASSERT_FALSE(ApplyPMTStream(QStringLiteral("Modify"), TableModeDeviceArray, {"4", "0123"}, nullptr, &entry, nullptr));
    EXPECT_EQ(entry.streamType, 4);
    EXPECT_EQ(entry.elementaryPid.value(), 0x123);
    EXPECT_EQ(entry.esInfoLength.value(), 0xF006);
    EXPECT_EQ(entry.descriptors, descriptors);
}

TEST_F(PMTItems, DocumentStreamLimit)
{
    psi::TPMTSection section = Program(1, 0x100, 0xC1);
    for (int i = 0; i < 40; ++i) {
        ASSERT_FALSE(ApplyPMTStream(QStringLiteral("Add"), TableModeDocument, {"2", QString::number(0x100 + i, 16)},
                                    &section, nullptr, nullptr))
            << i;
    }
    EXPECT_EQ(section.streams.size(), 40u);
    // Each stream without descriptors adds 5 bytes, so 40 of them take the length from 13 to 213.
    // The upper nibble of byte 1 shares its byte with the length and must survive these updates.
    EXPECT_EQ(section.header.sectionLength(), 13 + 40 * 5);
    EXPECT_EQ(section.header.bytes[1] & 0xF0, 0xB0);
    EXPECT_EQ(section.streams[39].elementaryPid.value(), 0x127);
    // PID 0x200 is not among the 0x100 to 0x127 already added, so the refusal comes from the count
    // and not from a repeated PID.
    const PageVerdict v =
        ApplyPMTStream(QStringLiteral("Add"), TableModeDocument, {"2", "200"}, &section, nullptr, nullptr);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text, QStringLiteral("Transport Stream Exceed MaxItem Limit 40"));
    EXPECT_EQ(section.streams.size(), 40u);
}

TEST_F(PMTItems, DocumentStreamKeepsTheSectionWithinItsLength)
{
    psi::TPMTSection section = Program(1, 0x100, 0xC1);
    // The check goes by the length field, as the section holds no streams at all. Adding 5 to 1017
    // gives 1022, one over the limit of 1021, which with the 3 bytes up to and including the
    // length field makes 1024.
    section.header.setSectionLength(1017);
    const PageVerdict v =
        ApplyPMTStream(QStringLiteral("Add"), TableModeDocument, {"2", "200"}, &section, nullptr, nullptr);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->title, QStringLiteral("PMT"));
    EXPECT_EQ(v->text, QStringLiteral("Exceed Length Limit 1024\r\nCan not Add Data!"));
    EXPECT_TRUE(section.streams.empty());
    section.header.setSectionLength(1016);
    EXPECT_FALSE(ApplyPMTStream(QStringLiteral("Add"), TableModeDocument, {"2", "200"}, &section, nullptr, nullptr));
    EXPECT_EQ(section.header.sectionLength(), 1021);
}


// ---- program numbers of the document ------------------------------------------

using PatEntries = std::vector<std::pair<uint16_t, uint16_t>>; // (program_number, PID word)

PatEntries PatOf(const psi::TPSIDocument &doc)
{
    PatEntries entries;
    for (const psi::TPATProgram &p : doc.pat.programs)
        entries.emplace_back(p.programNumber.value(), p.pid.value());
    return entries;
}

// Programs 0x101-0x103 (PMT PIDs 0x21-0x23) and the NIT entry [0:0x10].
psi::TPSIDocument ThreeProgramsAndNit()
{
    psi::TPSIDocument doc = Document({{0x101, 0x21}, {0x102, 0x22}, {0x103, 0x23}});
    psi::TPATProgram nit;
    nit.programNumber.set(0);
    nit.pid.set(0x10);
    // Pushing the entry directly gives it no PMT or PMT PID, so the PAT has four entries for three
    // PMTs. Being last, it leaves PAT positions 0 to 2 lined up with the PMT indexes.
    doc.pat.programs.push_back(nit);
    // The direct push bypasses EditPATProgram, so the length must be raised by hand: 2 bytes of
    // program number and 2 of PID.
    doc.pat.header.setSectionLength(uint16_t(doc.pat.header.sectionLength() + 4));
    return doc;
}

// The document's sections read back into a document with the same PAT,
// one PMT per program entry.
void ExpectPatParsesBack(const psi::TPSIDocument &doc, const std::string &row)
{
    // A failed ASSERT here leaves only this helper; the calling test goes on to its next row.
    QByteArray block;
    ASSERT_TRUE(psi::BuildPSIDocumentSections(doc, block)) << row;
    psi::TPSIDocument again;
    ASSERT_TRUE(psi::ParsePSIDocument(block, block.size(), again)) << row;
    EXPECT_EQ(PatOf(again), PatOf(doc)) << row;
    EXPECT_EQ(again.pmtCount(), doc.pmtCount()) << row;
    for (std::size_t m = 0; m < doc.pmts.size(); ++m)
        EXPECT_EQ(again.pmts[m].header.idField(), doc.pmts[m].header.idField()) << row << " PMT " << m;
}

// PMT 1 (program 0x102) gets program number N on Modify, a new program gets
// it on Add, and PMT 1 is deleted after a Modify to N: a number outside
// 1..0xFFFD is refused naming the field with nothing written, and no step
// changes another program's PAT entry.
TEST_F(PMTItems, DocumentProgramNumbersOutsideTheProgramRangeAreRefused)
{
    enum class Op { Modify, Add, Delete };
    struct Case {
        uint16_t number;
        bool taken;
    };
    // The values sit on both sides of each limit: 0 and 1, then 0xFFFD and 0xFFFE, with 0xFFFF as
    // the largest 16-bit number.
    const std::vector<Case> numbers{{0, false}, {1, true}, {0xFFFD, true}, {0xFFFE, false}, {0xFFFF, false}};
    const std::pair<uint16_t, uint16_t> nit{0, 0x10}, first{0x101, 0x21}, third{0x103, 0x23};
    for (const Op op : {Op::Modify, Op::Add, Op::Delete}) {
        for (const Case &c : numbers) {
            const std::string row = std::string(op == Op::Modify ? "Modify " : op == Op::Add ? "Add " : "Delete ")
                + std::to_string(c.number);
            psi::TPSIDocument doc = ThreeProgramsAndNit();
            const psi::TPSIDocument before = doc;
            // The Delete rows also start with a Modify, so the deletion is tried both on a
            // renumbered program and on one whose new number was refused.
            const QString operation = op == Op::Add ? QStringLiteral("Add") : QStringLiteral("Modify");
            const int program = op == Op::Add ? 0 : 1;
            const PMTSectionFields shown = PMTSectionFieldsOf(operation, &doc.pmts[1], doc.pmtPids[1]);
            PMTSectionFields f{QString::number(c.number), "100", "0", "30", true};
            const PageVerdict v = ApplyPMTSection(operation, TableModeDocument, program, f, shown, nullptr, &doc);
            if (!c.taken) {
                ASSERT_TRUE(v) << row;
                EXPECT_EQ(v->text, T::DocumentProgramNumberRange) << row;
                EXPECT_EQ(f.programNumber, shown.programNumber) << row;
                EXPECT_EQ(doc, before) << row;
            } else {
                ASSERT_FALSE(v) << row;
            }
            // PID 0x22 matters for the Add rows only, where program 1 is untouched. Modify rows
            // replace it with 0x31 below, and Delete rows drop the entry.
            PatEntries expected{first, {c.taken && op != Op::Add ? c.number : 0x102, 0x22}, third, nit};
            if (op == Op::Modify) {
                // The next Modify of the same program: a new PMT PID only.
                const PMTSectionFields again = PMTSectionFieldsOf(operation, &doc.pmts[1], doc.pmtPids[1]);
                PMTSectionFields g = again;
                g.pmtPid = QStringLiteral("31");
                // This must succeed after a refusal as well as after a change. With N = 0xFFFD the
                // program keeps its own number 65533, which must not count as a conflict with
                // itself.
                ASSERT_FALSE(ApplyPMTSection(operation, TableModeDocument, 1, g, again, nullptr, &doc)) << row;
                expected[1].second = 0x31;
                EXPECT_EQ(doc.pmtPids[1], 0x31) << row;
            } else if (op == Op::Add) {
                // The new entry is expected at the very end, behind the NIT entry, so from here on
                // PAT position and PMT index differ for it.
                if (c.taken)
                    expected.emplace_back(c.number, 0x30);
            } else {
                ASSERT_TRUE(psi::DeleteDocSection(doc, psi::PSINodeState::pack(6, 0, 1, 0, 0))) << row;
                expected.erase(expected.begin() + 1);
                EXPECT_EQ(doc.pmtPids.size(), 2u) << row;
            }
            EXPECT_EQ(PatOf(doc), expected) << row;
            ExpectPatParsesBack(doc, row);
        }
    }
}

// A PMT stored with a program number the PAT does not list stands for its
// own entry; one that carries another program's number reaches no entry.
TEST_F(PMTItems, DocumentPATEntryOfAStoredPMTIsFoundByProgramNumber)
{
    struct Case {
        const char *name;
        uint16_t storedNumber;
        bool changed;
    };
    // Stored 0 equals the number of the NIT entry, yet the edit must reach entry 1 and leave the
    // NIT alone. Stored 0x103 matches the entry belonging to PMT 2, so nothing may change.
    const std::vector<Case> cases{{"stored 0", 0, true},
                                  {"stored 0xFFFE", 0xFFFE, true},
                                  {"stored 0xFFFF", 0xFFFF, true},
                                  {"stored unlisted 0x999", 0x999, true},
                                  {"stored number of program 0x103", 0x103, false}};
    for (const Case &c : cases) {
        for (const char *operation : {"Modify", "Delete"}) {
            psi::TPSIDocument doc = ThreeProgramsAndNit();
            // Writing the two number bytes directly leaves the PAT listing 0x102, which creates
            // the mismatch under test.
            doc.pmts[1].header.bytes[3] = uint8_t(c.storedNumber >> 8);
            doc.pmts[1].header.bytes[4] = uint8_t(c.storedNumber);
            const psi::TPSIDocument before = doc;
            const bool modify = QLatin1String(operation) == QLatin1String("Modify");
            // The new PID and number shape the result on Modify only; for Delete the expected list
            // is the old one without entry 1.
            const bool done = psi::EditPATProgram(QLatin1String(operation), doc, 1, 0x31, 0x555);
            EXPECT_EQ(done, c.changed) << c.name << " " << operation;
            PatEntries expected = PatOf(before);
            if (!c.changed)
                EXPECT_EQ(doc, before) << c.name << " " << operation;
            else if (modify)
                expected[1] = {0x555, 0x31};
            else
                expected.erase(expected.begin() + 1);
            EXPECT_EQ(PatOf(doc), expected) << c.name << " " << operation;
        }
    }
}

} // namespace
