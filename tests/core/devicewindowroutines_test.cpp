/*
 * Checks the routines that device windows use to validate grids, assign and remap PIDs, find free
 * table slots and build a program's display rows. Each test builds its rows or a zero-filled table
 * in memory, calls a routine, then checks the return value, the data changed in place and the
 * texts of any message boxes. Refusals are reported through the main window sink, so the fixture
 * installs a recording one. Return values differ in sense: CheckECMPIDConflict gives true when the
 * PID may be used, ValidatePIDRemap gives true when the row is refused.
 */
#include "core/windows/devicewindowroutines.h"
#include "support/devicejournal.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest makes a new fixture for each test, so the sink starts empty. TearDown unhooks it
// before it is destroyed; loops over several cases clear the messages themselves.
class RoutinesTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainWindowSink(&sink); }
    void TearDown() override { SetMainWindowSink(nullptr); }
    QStringList texts() const
    {
        QStringList out;
        for (const TMessageBoxRequest &m : sink.messages)
            out << m.Text;
        return out;
    }
    RecordingSink sink;
};

// Row 0 is the header, so the index of a data row equals its displayed number. Column 0 holds that
// number, and A and B are columns 1 and 2.
GridRows Grid(std::initializer_list<QStringList> data)
{
    GridRows rows{{QStringLiteral("No"), QStringLiteral("A"), QStringLiteral("B")}};
    for (const QStringList &r : data)
        rows.append(r);
    return rows;
}

TEST_F(RoutinesTest, ValidateGridCellsCases)
{
    struct Case {
        const char *name;
        GridRows rows;
        // One flag per column, header column 0 included. An empty list switches the check off.
        QList<bool> notEmpty, unique;
        // Bit n stands for column n, so 0b110 joins A and B into a group that is refused only when
        // both are marked as repeated. With 0 each unique column is judged alone.
        quint32 mask;
        // 0 means valid, 1 means the grid is just one empty row, and -1 means refused with a
        // message.
        int result;
        QString text;  // empty: no message
        // Indexes into the rows, header included. Messages count columns from 1, so "NO. 2 Row,NO.
        // 3 Col" belongs to row 2, col 2; the row needs no shift because the header takes index 0.
        int row, col;
    };
    const QList<bool> none;
    const QList<bool> bNotEmpty{false, false, true};
    const QList<bool> aUnique{false, true, false};
    const QList<bool> abUnique{false, true, true};
    // Texts are compared to the letter, and a one-row grid has its own wording for an empty cell.
    // A cell holding just a blank counts as empty. When a value repeats, the later row is
    // reported: "a" in rows 1 and 3 names row 3.
    const Case cases[] = {
        {"one empty row", Grid({{"1", " ", ""}}), bNotEmpty, none, 0, 1, {}, 0, 0},
        {"one row, empty cell", Grid({{"1", "x", " "}}), bNotEmpty, none, 0, -1,
         "NO. 1 Row,NO. 3 Col Cannot BeEmpty", 1, 2},
        {"two rows, empty cell", Grid({{"1", "x", "y"}, {"2", "x", ""}}), bNotEmpty, none, 0, -1,
         "NO. 2 Row,NO. 3 Col Cannot Be Empty!", 2, 2},
        {"repeat rows 1 and 3", Grid({{"1", "a", "x"}, {"2", "b", "x"}, {"3", "a", "y"}}), none, aUnique, 0, -1,
         "NO. 3 Row,NO. 2 Col Can not Repeat!", 3, 1},
        {"repeat is case-sensitive", Grid({{"1", "a", "x"}, {"2", "A", "x"}}), none, aUnique, 0, 0, {}, 0, 0},
        {"group repeated", Grid({{"1", "a", "x"}, {"2", "b", "y"}, {"3", "a", "x"}}), none, abUnique, 0b110, -1,
         "NO. 3 RowCannotRepeat", 3, 0},
        // Row 2 repeats column A of row 1 and row 3 column B of row 2: the
        // repeat flags are kept from row to row, so row 3 is refused.
        {"group, repeats spread over rows", Grid({{"1", "a", "x"}, {"2", "a", "y"}, {"3", "b", "y"}}), none,
         abUnique, 0b110, -1, "NO. 3 RowCannotRepeat", 3, 0},
        {"group, one column repeated", Grid({{"1", "a", "x"}, {"2", "a", "y"}, {"3", "b", "z"}}), none,
         abUnique, 0b110, 0, {}, 0, 0},
        {"valid", Grid({{"1", " a ", "x"}, {"2", "b", "x"}}), bNotEmpty, aUnique, 0, 0, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        // The routine trims cells in place, so it works on a copy of the constant case.
        GridRows rows = c.rows;
        const GridCheck check = ValidateGridCells(QStringLiteral("Grid1"), rows, c.notEmpty, c.unique, c.mask);
        EXPECT_EQ(check.result, c.result);
        // This covers results 0 and 1 alike: a single empty row is neither an error nor worth a
        // message.
        if (c.text.isEmpty()) {
            EXPECT_TRUE(sink.messages.isEmpty());
            EXPECT_FALSE(check.issue);
            continue;
        }
        ASSERT_EQ(texts(), QStringList{c.text});
        EXPECT_EQ(sink.messages[0].Title, QStringLiteral("Grid1"));
        ASSERT_TRUE(check.issue);
        EXPECT_EQ(check.issue->row, c.row);
        EXPECT_EQ(check.issue->col, c.col);
        // The frame kind follows from the fault: one for empty cells, another for both
        // single-column and group repeats.
        EXPECT_EQ(check.issue->frame, c.text.contains(QStringLiteral("Empty")) ? EmptyCellFrame : RepeatCellFrame);
    }
}

TEST_F(RoutinesTest, ValidationTrimsCells)
{
    GridRows rows = Grid({{" 1", " a ", "x "}, {"2", "b", "y"}});
    // Trimming happens even with both checks off, and the result is written back to the caller's
    // rows.
    EXPECT_EQ(ValidateGridCells(QString(), rows, {}, {}, 0).result, 0);
    EXPECT_EQ(rows[1], (QStringList{"1", "a", "x"}));
}

TEST_F(RoutinesTest, CheckGridItemLimit)
{
    GridRows full = Grid({});
    for (int i = 1; i <= 16; ++i)
        full.append({QString::number(i), QString::number(i), "x"});
    // 16 data rows plus the header. The limit counts data rows only, so this grid is exactly full
    // and adding one more is refused without touching it.
    ASSERT_EQ(full.size(), 17);
    EXPECT_FALSE(CheckGridItemLimit(QStringLiteral("g"), full, 16, {}, {}, 0));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Exceed MaxItem Limit 16")});
    EXPECT_EQ(full.size(), 17);

    GridRows two = Grid({{"", "a", "x"}, {"", "b", "y"}});
    int current = 0;
    EXPECT_TRUE(CheckGridItemLimit(QStringLiteral("g"), two, 16, {}, {}, 0, &current));
    ASSERT_EQ(two.size(), 4);
    // The index of the new row: two data rows and the header take 0 to 2, so the new one is 3. The
    // number column is filled in for the old rows as well.
    EXPECT_EQ(current, 3);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(two[r][0], QString::number(r));
    EXPECT_TRUE(two[3][1].isEmpty());

    GridRows empty = Grid({{"", "", ""}});
    EXPECT_TRUE(CheckGridItemLimit(QStringLiteral("g"), empty, 16, {}, {}, 0, &current));
    EXPECT_EQ(empty.size(), 2);  // the single empty row is used
    EXPECT_EQ(empty[1][0], QStringLiteral("1"));
    // current still held 3 from the call above, so -1 is written by the routine to say that no row
    // was added.
    EXPECT_EQ(current, -1);

    GridRows refused = Grid({{"", "a", ""}, {"", "b", "y"}});
    // B must not be empty but is blank in row 1, so validation fails and no row is added although
    // the limit is far off.
    EXPECT_FALSE(CheckGridItemLimit(QStringLiteral("g"), refused, 16, {false, false, true}, {}, 0));
    EXPECT_EQ(refused.size(), 3);
}

// Builds a zero-filled mux table with room beyond the fixed layout and the given EMM count stored
// little-endian. No program slot is in use until a test marks one.
QByteArray MuxTable(int emmCount)
{
    QByteArray t(int(psi::MuxOutputLayout.totalSize) + 8 * 8, '\0');
    psi::LeView<uint8_t>(psi::bytesOf(t)).setU16(psi::MuxOutputLayout.emmCountAt, quint16(emmCount));
    return t;
}

TEST_F(RoutinesTest, AssignMuxDefaultPIDs)
{
    QByteArray table = MuxTable(2);
    const auto w = psi::TMuxOutputTSTableWriter(psi::bytesOf(table));
    ASSERT_TRUE(w.setUsed(2, true));
    const auto p = w.program(2);
    const auto &L = psi::MuxOutputLayout;
    ASSERT_TRUE(p.setU16(10, 0x2000 | 301));  // input PCR PID, with a flag bit
    ASSERT_TRUE(p.setU16(L.pidCountAt, 3));
    // Input PIDs are 300, 301 and 302. Each output word starts as PID 77 with flag bit 0x4000, so
    // the test can tell a replaced PID from a lost flag.
    for (std::size_t j = 0; j < 3; ++j) {
        const auto s = p.pid(j);
        ASSERT_TRUE(s.setU16(2, quint16(300 + j)));
        ASSERT_TRUE(s.setOutputPidWord(quint16(0x4000 | 77)));
    }
    const auto unused = w.program(3);
    // Slot 3 is never marked as used, so its PMT PID of 999 has to survive the assignment.
    ASSERT_TRUE(unused.setPmtPid(999));

    AssignMuxDefaultPIDs(table);

    const auto r = psi::TMuxOutputTSTable(psi::bytesOf(table));
    EXPECT_EQ(r.program(2).pmtPid(), 258);
    EXPECT_EQ(r.program(2).outputPcrPid(), 614);  // stream 1 carries input PCR 301
    for (std::size_t j = 0; j < 3; ++j) {
        // Streams get consecutive PIDs 613, 614 and 615. Only the PID part is replaced: the 0x4000
        // bit stays, so they still read as not routed.
        EXPECT_EQ(r.program(2).pid(j).outputPid(), 613 + j);
        EXPECT_EQ(r.program(2).pid(j).notRouted(), true);
    }
    EXPECT_EQ(r.program(3).pmtPid(), 999);
    EXPECT_EQ(r.emmRoute(0)->outputEmmPid, 4500);
    EXPECT_EQ(r.emmRoute(1)->outputEmmPid, 4501);
    // The EMM count is 2, so routes 0 and 1 get 4500 and 4501, and route 2 stays zero.
    EXPECT_EQ(r.emmRoute(2)->outputEmmPid, 0);
}

TEST_F(RoutinesTest, FreeSlots)
{
    QByteArray out(int(psi::OutputLayout.totalSize), '\0');
    const auto w = psi::TOutputTSTableWriter(psi::bytesOf(out));
    EXPECT_EQ(FindFreeOutputSlot(out), 0);
    // Fills slots 0 to 78, leaving 79 as the last free one. Once that is taken the search gives
    // -1, so the table has 80 slots.
    for (std::size_t i = 0; i < 79; ++i)
        w.setUsed(i, true);
    EXPECT_EQ(FindFreeOutputSlot(out), 79);
    w.setUsed(79, true);
    EXPECT_EQ(FindFreeOutputSlot(out), -1);
    EXPECT_EQ(FindFreeOutputSlot(QByteArray(10, '\0')), -1);  // too short: nothing is free

    QByteArray mux = MuxTable(0);
    // The temporary writer works directly on the bytes of mux, so the mark remains after the
    // writer is gone.
    psi::TMuxOutputTSTableWriter(psi::bytesOf(mux)).setUsed(0, true);
    EXPECT_EQ(FindFreeMuxSlot(mux), 1);
}

// Makes a program with its PIDs and streams but sets no scramble state or ECM PIDs; the tests add
// those as they need them.
psi::TScrProgram Program(const char *name, quint16 pmt, quint16 pcr, std::initializer_list<quint16> streams)
{
    psi::TScrProgram p;
    p.setProgramName(name);
    p.setPmtPid(pmt);
    p.setPcrPid(pcr);
    p.setStreamCount(quint16(streams.size()));
    std::size_t j = 0;
    for (quint16 s : streams)
        p.setStream(j++, s, 2);
    return p;
}

TEST_F(RoutinesTest, ECMPIDConflicts)
{
    TDevicenode device;
    device.SoftwareVersion = QStringLiteral("3.1.7");
    psi::SCRProgArray programs{Program("One", 100, 101, {101, 102}), Program("Two", 200, 201, {202})};
    // State 1 is paired here with ECM PIDs set for a whole program; the per-stream test below uses
    // state 2.
    programs[0].setScrambleState(1);
    programs[1].setScrambleState(1);
    // The arguments are ECM number, CA channel and PID, so program One has PID 500 as ECM 0 on
    // channel 0.
    programs[0].setProgramEcm(0, 0, 500);
    programs[1].setProgramEcm(0, 1, 600);  // CA channel 1
    programs[1].setProgramEcm(1, 0, 700);  // CA channel 0

    struct Case {
        const char *name;
        quint16 pid;
        int kind;
        QString version;
        int channel, ecm;
        bool ok;
        QString text;
    };
    // PIDs are compared without flag bits: 0x2000 | 102 still clashes with stream 102. Another
    // program's ECM PID may be shared on the same CA channel: 700 passes on channel 0, while 600
    // belongs to channel 1 and is refused. Within the own program 500 is accepted for ECM 0, which
    // already has it, but not for ECM 2. 8191 means no PID and clashes with nothing.
    const Case cases[] = {
        {"PCR PID, kind 10", 201, 10, "3.1.7", 0, 0, false, "Conflict With ProgPIDTwo"},
        {"PCR PID, kind 8", 201, 8, "3.1.7", 0, 0, true, {}},
        {"stream PID", 0x2000 | 102, 10, "3.1.7", 0, 0, false, "Conflict With ProgPIDOne"},
        {"other program, other channel", 600, 10, "3.1.7", 0, 1, false, "Conflict With ECMPIDTwo"},
        {"other program, same channel", 700, 10, "3.1.7", 0, 1, true, {}},
        {"own program, same ECM number", 500, 10, "3.1.7", 0, 0, true, {}},
        {"own program, other ECM number", 500, 10, "3.1.7", 0, 2, false, "Conflict With ECMPIDOne"},
        {"old software skips ECM PIDs", 600, 10, "3.1.6", 0, 1, true, {}},
        {"no PID", 8191, 10, "3.1.7", 0, 1, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        device.SoftwareVersion = c.version;
        // Program 0 and stream 0 are the ones being edited in all cases, so "One" is the own
        // program and "Two" the other.
        EXPECT_EQ(CheckECMPIDConflict(c.pid, programs, c.kind, device, 0, c.channel, c.ecm, 0), c.ok);
        if (c.ok) {
            EXPECT_TRUE(sink.messages.isEmpty());
        } else {
            ASSERT_EQ(texts(), QStringList{c.text});
            // The title names the PID without its flag bits.
            EXPECT_EQ(sink.messages[0].Title, QStringLiteral("ECM PID ") + QString::number(c.pid & 0x1FFF));
        }
    }
}

TEST_F(RoutinesTest, ECMPIDPerStream)
{
    TDevicenode device;
    // Later than 3.1.7, so ECM PIDs take part in the check.
    device.SoftwareVersion = QStringLiteral("3.2.0");
    psi::SCRProgArray programs{Program("One", 100, 101, {102, 103}), Program("Two", 200, 201, {202})};
    programs[0].setScrambleState(2);
    programs[1].setScrambleState(2);
    // The arguments are ECM number, stream, CA channel and PID.
    programs[0].setStreamEcm(0, 1, 0, 510);  // own program, stream 1
    programs[1].setStreamEcm(2, 0, 1, 610);  // other program, channel 1
    // Own program: only the current stream counts.
    EXPECT_TRUE(CheckECMPIDConflict(510, programs, 10, device, 0, 0, 1, 0));
    // Stream 1 already uses 510 as ECM 0, so asking for it as ECM 1 of the same stream is refused;
    // for stream 0 above it passed.
    EXPECT_FALSE(CheckECMPIDConflict(510, programs, 10, device, 0, 0, 1, 1));
    // Across programs the CA channel decides again: 610 sits on channel 1, so channel 1 may share
    // it and channel 0 may not, whatever the ECM number.
    EXPECT_TRUE(CheckECMPIDConflict(610, programs, 10, device, 0, 1, 0, 0));
    EXPECT_FALSE(CheckECMPIDConflict(610, programs, 10, device, 0, 0, 0, 0));
}

TEST_F(RoutinesTest, PIDRemap)
{
    // Returns new rows for each step, because the routine may change output PIDs in place.
    const auto rowsOf = [] {
        return std::vector<PIDInfoRow>{
            {300, 400, 1, QStringLiteral("Video"), QStringLiteral("Prog1"), 0, 0},
            {300, 401, 1, QStringLiteral("Video"), QStringLiteral("Prog2"), 1, 0},
            {310, 401, 1, QStringLiteral("Audio"), QStringLiteral("Prog3"), 2, 0},
        };
    };
    QByteArray table = MuxTable(0);
    QString field;

    // The same stream position mapped twice to different outputs.
    std::vector<PIDInfoRow> rows = rowsOf();
    rows[1].slot = 0;
    // Rows 0 and 1 now name the same input PID at the same position but give outputs 400 and 401,
    // so row 1 is told to use 400. The length 3 cuts the label "Video" to "Vid" in field.
    EXPECT_TRUE(ValidatePIDRemap(rows, 1, field, 3, true, table));
    EXPECT_EQ(field, QStringLiteral("Vid"));
    ASSERT_EQ(texts(), QStringList{QStringLiteral("Output Value Must Be 400")});
    EXPECT_EQ(sink.messages[0].Title, QStringLiteral("Input PID 300"));

    // Another position: the current row's output is propagated backwards.
    sink.messages.clear();
    rows = rowsOf();
    // Input 300 must leave on one output PID, so row 0 changes from 400 to 401 in the rows and in
    // the table. Row 2 also holds 401 for input 310, but that clash is reported when row 2 itself
    // is checked, as in the last step.
    EXPECT_FALSE(ValidatePIDRemap(rows, 1, field, 20, true, table));
    EXPECT_EQ(rows[0].outputPid, 401);
    EXPECT_EQ(psi::TMuxOutputTSTable(psi::bytesOf(table)).program(0).pid(0).outputPid(), 401);
    EXPECT_TRUE(sink.messages.isEmpty());

    // ...or the earlier row's output taken.
    rows = rowsOf();
    EXPECT_FALSE(ValidatePIDRemap(rows, 1, field, 20, false, table));
    EXPECT_EQ(rows[1].outputPid, 400);

    // The same output for another input.
    rows = rowsOf();
    // Row 2 sends input 310 to 401, which row 1 already uses for input 300. Two inputs cannot
    // share an output, so neither row is adjusted and the user is told.
    EXPECT_TRUE(ValidatePIDRemap(rows, 2, field, 20, true, table));
    ASSERT_EQ(texts(), QStringList{RoutineTexts::ConflictWithOtherPID});
    EXPECT_EQ(sink.messages[0].Title, QStringLiteral("Prog3:Audio Output Value"));
}

// An output PMT PID carries one program's PMT: any other row on the same
// output PID is a conflict, whichever comes first in slot order, from any
// input port, with or without flag bits in the stored word.
TEST_F(RoutinesTest, APmtPidSharedWithAnyOtherOutputPidConflicts)
{
    struct Other {
        const char *label;
        int slot;    // the PMT row sits in slot 1
        int group;   // the PMT row's input port is 2
    };
    const Other others[] = {
        {"Video", 1, 2},          // the program's own video
        {"Video", 4, 2},          // another program of the same input port
        {"Video", 4, 3},          // a program of another input port
        {"PCR PID", 4, 2},
        {"PMT PID", 4, 2},        // two programs of one input port
        {"PMT PID", 4, 3},
    };
    QByteArray table = MuxTable(0);
    for (const Other &o : others) {
        for (const bool pmtFirst : {true, false}) {
            for (const quint16 flag : {quint16(0), quint16(0x4000)}) {
                // With the flag the stored word is 0x4101, which must still match the plain 0x101
                // of the other row. The input PIDs 0x20 and 0x30 differ, so the rows never count
                // as one input mapped twice.
                const PIDInfoRow pmt{0x20, quint16(0x101 | flag), 2, QStringLiteral("PMT PID"), QStringLiteral("P"), 1, 0};
                const PIDInfoRow other{0x30, 0x101, o.group, QString::fromLatin1(o.label), QStringLiteral("O"), o.slot, 1};
                // The row under check is index 1 in both orders, so it is once the other row and
                // once the PMT row.
                std::vector<PIDInfoRow> rows = pmtFirst ? std::vector<PIDInfoRow>{pmt, other}
                                                        : std::vector<PIDInfoRow>{other, pmt};
                sink.messages.clear();
                QString field;
                const std::string row = std::string(o.label) + " slot " + std::to_string(o.slot) + " port "
                                        + std::to_string(o.group) + (pmtFirst ? ", PMT first" : ", PMT later")
                                        + (flag ? ", flagged" : "");
                EXPECT_TRUE(ValidatePIDRemap(rows, 1, field, 20, true, table)) << row;
                EXPECT_EQ(texts(), QStringList{RoutineTexts::ConflictWithOtherPID}) << row;
            }
        }
    }
}

TEST_F(RoutinesTest, ProgramGrid)
{
    QByteArray out(int(psi::OutputLayout.totalSize), '\0');
    const auto p = psi::TOutputTSTableWriter(psi::bytesOf(out)).program(0);
    const auto &L = psi::OutputLayout;
    p.setU16(2, 1);     // input port
    p.setU16(4, 7);     // input program number
    p.setU16(6, 8);     // output program number
    p.setPmtPid(0x100);
    p.setU16(10, 0x101);
    p.setOutputPcrPid(0x201);
    p.setU16(L.pidCountAt, 3);
    // One routed stream, one on port 0xFF that the grid shows as generic, and one of type 256 that
    // it shows as an ECM entry. The last two carry the not-routed bit 0x4000.
    const struct {
        quint8 port;
        quint16 in, type, out;
    } streams[] = {{1, 0x101, 0x1B, 0x201}, {0xFF, 0x102, 0x03, 0x4000 | 0x202}, {1, 0x103, 256, 0x4000 | 0x203}};
    for (std::size_t j = 0; j < 3; ++j) {
        const auto s = p.pid(j);
        s.setU8(0, streams[j].port);
        s.setU16(2, streams[j].in);
        s.setU16(4, streams[j].type);
        s.setOutputPidWord(streams[j].out);
    }
    // The view reads the bytes of out without owning them, so out has to outlive it.
    const OutputProgramView view(psi::LeView<const uint8_t>(p.bytes()), p.layout());

    const ProgramGrid older = BuildProgramGrid(view, 0x2050, false);
    // Three fixed rows for program number, PMT and PCR, then one row per stream. The columns are
    // label, stream type, input and output.
    ASSERT_EQ(older.rows.size(), 6);
    EXPECT_EQ(older.rows[0], (QStringList{"Program No", "", "7", "8"}));
    // The input PMT PID is passed in and shown without its flag bits: 0x2050 becomes 0x50, which
    // is 80. The output 0x100 is 256.
    EXPECT_EQ(older.rows[1], (QStringList{"PMT PID", "", "80", "256"}));
    EXPECT_EQ(older.rows[2], (QStringList{"PCR PID", "", "257", "513"}));
    // Stream types are shown as two upper-case hex digits, while PIDs are decimal.
    EXPECT_EQ(older.rows[3][1], QStringLiteral("1B"));
    EXPECT_EQ(older.rows[4][1], QStringLiteral("03"));
    EXPECT_TRUE(older.rows[4][0].startsWith(RoutineTexts::Generic));
    EXPECT_EQ(older.rows[4][2], QStringLiteral("258"));
    EXPECT_EQ(older.rows[5][1], QStringLiteral(" "));
    // The stored word is 0x4203; without the not-routed bit it is 0x203, or 515.
    EXPECT_EQ(older.rows[5][3], QStringLiteral("515"));
    EXPECT_FALSE(older.pickPid);

    const ProgramGrid newer = BuildProgramGrid(view, 0x50, true);
    EXPECT_EQ(newer.rows[4][2], RoutineTexts::Disable);  // generic, not routed
    // With the last argument true, the grid also hands back the input PID of the generic stream,
    // whose input cell now shows Disable instead of 258.
    EXPECT_EQ(newer.pickPid, 0x102);
    // For the ECM entry the Disable text goes into the type column, so its input PID 0x103 stays
    // visible as 259.
    EXPECT_EQ(newer.rows[5][1], RoutineTexts::Disable);  // ECM entry, not routed
    EXPECT_EQ(newer.rows[5][2], QStringLiteral("259"));
}

}  // namespace
