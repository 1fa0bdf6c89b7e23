/*
 * Round-trips the mux window data through a backup file and checks when writing or reading has to
 * fail. sample() builds filled tables, WriteMuxBackup turns them into bytes together with the
 * device node, and ReadMuxBackup loads those into reset tables for comparison. A refused read must
 * leave the target as it was, and a writer whose ok() is false can name the table it refused.
 */
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxbackup.h"

#include "support/oldmuxfixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace mux;
using namespace oldmuxtest;

namespace {

TDevicenode muxNode()
{
    TDevicenode n;
    n.SN = QStringLiteral("SN1");
    n.Name = QStringLiteral("Mux-SIM");
    n.IP = QStringLiteral("192.168.10.11");
    n.TypeKey = QStringLiteral("Mux");
    n.SoftwareVersion = QStringLiteral("3.1.0");
    return n;
}

// Input 0 from a real input block, both programs in the output, an EMM
// entry, bitrates and a lookup table.
std::unique_ptr<OldMuxTables> sample(int pids = 1)
{
    auto t = std::make_unique<OldMuxTables>();
    t->reset();
    t->param = QByteArray::fromHex("38940000" "01000f0102030405" "00000000");
    // The raw block and the tables decoded from it are both needed: the backup restores the inputs
    // from the raw block, while AddMuxItems below picks its programs from the decoded tables. 100
    // and 101 are the program numbers, and pids is the PID count of each.
    t->inputBlock = InputBlockRecord(0, {100, 101}, pids);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and won't compile in a
    // function that returns one.
    EXPECT_TRUE(DecodeAllTSBlock(psi::bytesOf(t->inputBlock), OldMuxAllTSRecordLimit, t->inputs));
    AddMuxItems(*t, {{{AddItem::Kind::Program, 0, 0}, {AddItem::Kind::Program, 0, 1}}}, [](int) { return true; });
    t->output.setEmm(0, {0, 0, 0x20, 0, 8000});
    t->output.setEmmCount(1);
    t->portRates = {1, 2, 3, 4, 5, 6, 7, 8};
    t->progRates = {500, 600};
    t->lut = {{1, 0, 100, 200}};
    t->hasLut = true;
    return t;
}

} // namespace

TEST(OldMuxBackup, WrittenFileReadsBackTheWindowData)
{
    auto t = sample();
    const BackupWriter w = WriteMuxBackup(muxNode(), *t);
    ASSERT_TRUE(w.ok());
    auto back = std::make_unique<OldMuxTables>();
    back->reset();
    const MuxBackupRead read = ReadMuxBackup(w.bytes(), muxNode(), *back);
    ASSERT_EQ(read.error, MuxBackupError::None);
    EXPECT_TRUE(read.cutPrograms.empty());
    EXPECT_EQ(back->param, t->param);
    EXPECT_EQ(back->inputBlock, t->inputBlock);
    EXPECT_EQ(back->inputs[0].bytes(), t->inputs[0].bytes());
    EXPECT_EQ(BuildMuxOutputBlock(back->output), BuildMuxOutputBlock(t->output));
    EXPECT_EQ(back->portRates, t->portRates);
    EXPECT_EQ(back->progRates, t->progRates);
    EXPECT_EQ(back->lut, t->lut);
    EXPECT_EQ(back->outputPsi.pmt, t->outputPsi.pmt);
    EXPECT_EQ(back->outputPsi.pmtPids, t->outputPsi.pmtPids);
    EXPECT_EQ(back->outputPsi.sdt, t->outputPsi.sdt);
    EXPECT_TRUE(back->outputPsi.pmtLoaded && back->outputPsi.sdtLoaded && back->outputPsi.nitLoaded);
    // Input 3 holds nothing in the sample, yet its tables must count as loaded after a read.
    EXPECT_TRUE(back->inputPsi[3].catLoaded && back->inputPsi[3].pmtLoaded && back->inputPsi[3].patLoaded);
}

TEST(OldMuxBackup, AnotherDevicesFileIsRefusedBeforeAnythingChanges)
{
    TDevicenode other = muxNode();
    other.TypeKey = QStringLiteral("MuxScr");
    auto source = sample();
    const BackupWriter w = WriteMuxBackup(other, *source);
    auto t = sample();
    const QByteArray before = t->output.bytes();
    EXPECT_EQ(ReadMuxBackup(w.bytes(), muxNode(), *t).error, MuxBackupError::WrongType);
    EXPECT_EQ(t->output.bytes(), before);
}

TEST(OldMuxBackup, ATruncatedFileChangesNothing)
{
    auto source = sample();
    const QByteArray bytes = WriteMuxBackup(muxNode(), *source).bytes();
    // The last cut drops a single byte, so the file has to be read to its end before param may be
    // replaced.
    for (const qsizetype cut : {qsizetype(30), bytes.size() / 2, bytes.size() - 1}) {
        auto t = std::make_unique<OldMuxTables>();
        t->reset();
        t->param = QByteArray(16, 'x');
        EXPECT_EQ(ReadMuxBackup(bytes.left(cut), muxNode(), *t).error, MuxBackupError::Malformed) << cut;
        EXPECT_EQ(t->param, QByteArray(16, 'x'));
    }
}

TEST(OldMuxBackup, WithoutInputBlockTheRestIsStillRead)
{
    auto t = sample();
    t->inputBlock.clear();
    // The row stays in lut; with the flag down it must not come back.
    t->hasLut = false;
    const BackupWriter w = WriteMuxBackup(muxNode(), *t);
    auto back = std::make_unique<OldMuxTables>();
    back->reset();
    ASSERT_EQ(ReadMuxBackup(w.bytes(), muxNode(), *back).error, MuxBackupError::None);
    // The decoded inputs are still in t, but the file takes them from the raw block, so they come
    // back empty.
    for (const InputPortTable &in : back->inputs)
        EXPECT_EQ(in.length(), 0);
    EXPECT_EQ(back->output.usedCount(), 2);
    EXPECT_EQ(back->progRates, t->progRates);
    EXPECT_FALSE(back->hasLut); // a count of 0 restores no lookup table
}

TEST(OldMuxBackup, ProgramsWithFiftyPidsComeBackWithFortyNine)
{
    auto t = sample(50);
    const BackupWriter w = WriteMuxBackup(muxNode(), *t);
    auto back = std::make_unique<OldMuxTables>();
    back->reset();
    // Each program comes back with 49 of its 50 PIDs and its number is listed in cutPrograms. That
    // is a notice, and error stays None.
    const MuxBackupRead read = ReadMuxBackup(w.bytes(), muxNode(), *back);
    ASSERT_EQ(read.error, MuxBackupError::None);
    EXPECT_EQ(read.cutPrograms, (std::vector<uint16_t>{100, 101}));
    EXPECT_EQ(back->inputs[0].pidCount(0), 49);
    EXPECT_EQ(CutProgramsLogText(read.cutPrograms),
              QStringLiteral("Prgram 100Prgram 101 PID Number exceed MaxItem Limit:50,the device manager only saved "
                             "the first 50 PID! "));
}

// An output program block that did not read leaves the fresh table in the
// window: saved, it would read back as the device's. The file fails.
TEST(OldMuxBackup, AnOutputTableThatDidNotReadFailsTheFile)
{
    auto t = sample();
    // The tables are otherwise a complete sample, so this flag by itself makes the write fail.
    t->outputUnread = true;
    EXPECT_FALSE(WriteMuxBackup(muxNode(), *t).ok());
}

// An output table that cannot be built fails the file and is named: no empty
// block stands in its place (it would read back as a table never loaded).
TEST(OldMuxBackup, AnOutputTableThatCannotBeBuiltFailsTheFile)
{
    struct Case {
        const char *name;
        std::function<void(OutputPortPsi &)> spoil;
        QString table;
    };
    const Case cases[] = {
        {"CAT", [](OutputPortPsi &ps) {
             // A failed ASSERT leaves just this lambda, not the test; the checks after spoil still
             // run. An empty CAT has section_length 9, five header bytes and four of CRC, so 15
             // promises six more.
             ASSERT_TRUE(psi::InitDeviceSection(ps.cat, 0x01, 0));
             // A section_length that counts a descriptor the section does not hold.
             ps.cat.front().header.setSectionLength(15);
         }, QStringLiteral("CAT")},
        {"PMT", [](OutputPortPsi &ps) {
             ASSERT_EQ(ps.pmt.size(), std::size_t(2));
             ps.pmt[1].header.setSectionLength(uint16_t(ps.pmt[1].header.sectionLength() + 1));
         }, QStringLiteral("PMT")},
        {"SDT", [](OutputPortPsi &ps) {
             ASSERT_FALSE(ps.sdt.empty());
             // A reference, so the changed length lands in the table that gets written.
             psi::TSDTSection &s = psi::sdtSubTable(ps.sdt, 0, 0);
             s.header.setSectionLength(uint16_t(s.header.sectionLength() + 1));
         }, QStringLiteral("SDT")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh tables for each case: a table spoiled earlier could be refused first and hide the
        // one under test.
        auto t = sample();
        c.spoil(t->outputPsi);
        psi::TableRefusal refusal;
        const BackupWriter w = WriteMuxBackup(muxNode(), *t, {}, &refusal);
        EXPECT_FALSE(w.ok());
        EXPECT_EQ(refusal.table, c.table);
    }
    // The PMT refusal names its program.
    auto t = sample();
    // The first program's PMT stays intact, so the number reported has to be the second one's.
    t->outputPsi.pmt[1].header.setSectionLength(uint16_t(t->outputPsi.pmt[1].header.sectionLength() + 1));
    psi::TableRefusal refusal;
    (void)WriteMuxBackup(muxNode(), *t, {}, &refusal);
    EXPECT_EQ(refusal.programNumber, std::optional<uint16_t>(t->outputPsi.pmt[1].header.idField()));
}
