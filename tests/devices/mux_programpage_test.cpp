/*
 * Tries the checks and commits behind the program pages without opening a window. A test builds
 * grid rows and field values from an output table, changes some, commits them, and judges the
 * outcome by the result, the messages a sink collected and the table's bytes. The tests index into
 * a fixed grid shape: row 0 holds the titles, rows 1 to 3 the program number, PMT PID and PCR PID,
 * and streams start at row 4. The sink keeps adding messages until a test clears it.
 */
#include "devices/mux/programpage.h"

#include "core/messages/mainmessages.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxprogrampage.h"
#include "devices/mux/outputassignment.h"
#include "psi/outputderivation.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/oldmuxfixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mux;
namespace T = NewMuxPageTexts;

namespace {

using Pid = InputPortTable::Pid;

// Holds two programs on output port 0, with input program k in slot k. They overlap on purpose:
// both carry input audio 0x101, so the sharing and conflict rules can be tried between slot 0 and
// slot 1.
class ProgramPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainWindowSink(&sink);
        tables = std::make_unique<NewMuxTables>();
        tables->reset();
        // Input 0: program 0 video 0x100 (PCR), audio 0x101; program 1 video 0x110, audio 0x101.
        InputPortTable &in = tables->inputs[0];
        in.setHead(100, 0x10, 0, 2);
        const std::vector<Pid> p0{{2, 0x100}, {4, 0x101}};
        const std::vector<Pid> p1{{2, 0x110}, {4, 0x101}};
        // The third argument is the input PMT PID: 0x100 - 0x10 = 0xF0 for the first program and
        // 0x101 - 0x10 = 0xF1 for the second, away from the stream PIDs of both.
        in.setProgram(0, 1000, 0x100 - 0x10, 0x100, 1, "One", "Prov", p0);
        in.setProgram(1, 1001, 0x101 - 0x10, 0x110, 1, "Two", "Prov", p1);
        for (int k = 0; k < 2; ++k) {
            // The slot returned has to equal k, because the tests use one number for the slot and
            // for its PMT. The PMT is derived after this step since it is built from the filled
            // slot.
            ASSERT_EQ(AddOutputProgram(in, 0, k, out(), 0), k);
            ASSERT_TRUE(psi::UpdateOutputPMT(psi::keys::Add, out().programWriter(k), nullptr, nullptr, k,
                                             tables->outputPsi[0].pmtPids, tables->outputPsi[0].pmt));
        }
    }
    // The sink is a member and dies with the fixture, so the global pointer to it is withdrawn
    // first; a later message would otherwise reach a destroyed object.
    void TearDown() override { SetMainWindowSink(nullptr); }

    OutputTSTable &out() { return tables->outputs[0]; }
    // Puts the title row in front of the rows BuildProgramGrid makes from the slot. Two streams
    // give rows 0 to 5, so stream j stands at row 4 + j and an appended row becomes row 6.
    GridRows gridOf(int slot)
    {
        GridRows rows{T::GridTitles};
        rows += BuildProgramGrid(out().program(slot), InputPmtPidOf(tables->inputs, out(), slot), true).rows;
        return rows;
    }
    // Gives the page's fields as loaded from the slot. Latin-1 turns one byte into one character,
    // so name bytes above 0x7F survive the way through QString and a field left alone can be
    // recognised as unedited.
    ProgramPageValues valuesOf(int slot)
    {
        return {QString::fromLatin1(out().serviceName(slot)), QString::fromLatin1(out().providerName(slot)),
                ServiceTypeIndex(out().serviceType(slot)), false, false};
    }

    RecordingSink sink;
    std::unique_ptr<NewMuxTables> tables;
};

} // namespace

TEST(MuxProgramPage, ServiceTypeList)
{
    // Pairs of service type and list index. The index is not simply type - 1: type 8 gives 7, but
    // type 10 gives 8. Types 0, 9, 13 and 17 have no entry of their own and share index 14, which
    // is why that index cannot be turned back into a type.
    const std::vector<std::pair<int, int>> cases{{1, 0}, {8, 7}, {9, 14}, {10, 8}, {12, 10}, {13, 14}, {14, 11},
                                                 {16, 13}, {0, 14}, {17, 14}};
    for (const auto &[type, index] : cases) {
        EXPECT_EQ(ServiceTypeIndex(type), index) << type;
        if (index < 14) {
            EXPECT_EQ(ServiceTypeOfIndex(index), type);
        }
    }
    EXPECT_FALSE(ServiceTypeOfIndex(14));
    const QStringList items = ServiceTypeItems();
    ASSERT_EQ(items.size(), 15);
    EXPECT_EQ(items[3], QStringLiteral("NVOD Refrerence"));
    EXPECT_EQ(items[8], QStringLiteral("FM Broadcast"));
    EXPECT_EQ(items[13], QStringLiteral("MHP Service"));
    EXPECT_EQ(items[14], QStringLiteral("Unknown type"));
}

TEST(MuxProgramPage, NodeOpensPage)
{
    struct Case {
        int level;
        uint32_t kind, parentKind;
        PageMode mode;
        int climb;
    };
    // The climb comes out as level - 1 from level 1 on, and 0 at level 0. A level 2 node of kind 0
    // gets its page from its parent: under 0x12 it opens the EMM page, under 0x11 none.
    const Case cases[] = {
        {0, 0, 0, PageMode::TS, 0},          {1, 0x11, 0, PageMode::TS, 0},
        {1, 0x12, 0, PageMode::EMMPID, 0},   {1, 0x13, 0, PageMode::Program, 0},
        {2, 0x13, 0x13, PageMode::Program, 1}, {2, 0, 0x12, PageMode::EMMPID, 1},
        {2, 0, 0x11, PageMode::None, 1},     {3, 0x13, 0x13, PageMode::Program, 2},
    };
    for (const Case &c : cases) {
        // Starts at a value that no case expects, so a call that leaves climb unwritten fails even
        // where 0 is right.
        int climb = -1;
        EXPECT_EQ(PageModeFor(c.level, c.kind, c.parentKind, PageMode::None, &climb), c.mode) << c.level;
        EXPECT_EQ(climb, c.climb);
    }
}

TEST(MuxProgramPage, StreamTypeCellEdits)
{
    // The edit works in place on row 4 and rewrites the label in column 0 to suit the type. Here
    // 7e is refused with a message and replaced by 70, whose label is UserPrivatePID.
    GridRows rows{T::GridTitles, {}, {}, {}, {QStringLiteral("VID PID"), QStringLiteral("7e"), "1", "2"}};
    StreamTypeEdit e = EditStreamTypeCell(rows, 4);
    EXPECT_EQ(e.message, T::StreamType7e);
    EXPECT_EQ(rows[4][1], QStringLiteral("70"));
    EXPECT_EQ(rows[4][0], QStringLiteral("UserPrivatePID"));

    // Four hex digits are cut to the low byte: 021B becomes 1B, the stream type of H.264, without
    // a message.
    rows[4][1] = QStringLiteral("021B");
    EXPECT_FALSE(EditStreamTypeCell(rows, 4).message);
    EXPECT_EQ(rows[4][1], QStringLiteral("1B"));
    EXPECT_EQ(rows[4][0], QStringLiteral("H.264 Video"));

    // A blank type is no error: a space turns this row into an ECM row, and the empty text below
    // gives an EMM row. The Generic prefix put on in between has to survive the change of label.
    rows[4][1] = QStringLiteral(" ");
    EditStreamTypeCell(rows, 4);
    EXPECT_EQ(rows[4][0], QStringLiteral("ECM PID"));
    rows[4][0] = QStringLiteral("Generic AUD PID");
    rows[4][1] = QString();
    EditStreamTypeCell(rows, 4);
    EXPECT_EQ(rows[4][0], QStringLiteral("Generic EMM PID"));

    // The message opens with the label the row has at that moment, here the one left by the step
    // before.
    rows[4][1] = QStringLiteral("zq");
    e = EditStreamTypeCell(rows, 4);
    EXPECT_TRUE(e.frame);
    EXPECT_EQ(e.message, QStringLiteral("Generic EMM PID StreamType Exceed ValueRange 0~0xff"));
}

TEST(MuxProgramPage, DeletePidAndPickList)
{
    // Row 3 is one of the fixed rows and cannot be deleted. Deleting a stream row writes Disable
    // into its type cell and leaves the row in the grid, so row numbers stay valid. The video's
    // input PID 256 goes to the pick list; the ECM's 300 does not.
    GridRows rows{T::GridTitles, {}, {}, {}, {"VID PID", "02", "256", "769"}, {"ECM PID", " ", "300", "800"}};
    bool pick = false;
    QStringList pickList;
    EXPECT_FALSE(DeletePidRow(rows, 3, pick, pickList));
    EXPECT_TRUE(DeletePidRow(rows, 4, pick, pickList));
    EXPECT_EQ(rows[4][1], T::Disable);
    EXPECT_TRUE(pick);
    EXPECT_EQ(pickList, QStringList{"256"});
    EXPECT_TRUE(DeletePidRow(rows, 5, pick, pickList));
    EXPECT_EQ(rows[5][1], T::Disable);
    EXPECT_EQ(pickList, QStringList{"256"});

    // Cell and list entry trade places, and the entry is trimmed on the way. A second toggle
    // trades them back.
    QString cell = T::Disable;
    QStringList list{" 300 "};
    TogglePickList(cell, list);
    EXPECT_EQ(cell, QStringLiteral("300"));
    EXPECT_EQ(list, QStringList{T::Disable});
    TogglePickList(cell, list);
    EXPECT_EQ(cell, T::Disable);
    EXPECT_EQ(list, QStringList{"300"});
}

TEST(MuxProgramPage, CellEditingRules)
{
    GridRows rows{T::GridTitles, {"Program No", "", "1", "1"}, {"PMT PID", "", "1", "1"}, {"PCR PID", "", "1", "1"},
                  {"VID PID", "02", "256", "769"}, {"ECM PID", " ", "300", "800"}, {"ECM PID", "Disable", "", ""}};
    // The arguments are column, then row. On the program number row the output column 3 is open,
    // the input column 2 just with the last flag set. The type column 1 is open on the video row
    // and closed on the ECM row with a blank type, but open on a disabled ECM row.
    EXPECT_TRUE(ProgramCellEditable(rows, 3, 1, false));
    EXPECT_FALSE(ProgramCellEditable(rows, 2, 1, false));
    EXPECT_TRUE(ProgramCellEditable(rows, 2, 1, true));
    EXPECT_FALSE(ProgramCellEditable(rows, 0, 4, true));
    EXPECT_TRUE(ProgramCellEditable(rows, 1, 4, false));
    EXPECT_FALSE(ProgramCellEditable(rows, 2, 4, false));
    EXPECT_FALSE(ProgramCellEditable(rows, 1, 5, false));
    EXPECT_TRUE(ProgramCellEditable(rows, 1, 6, false));

    // Entry row - 4 belongs to a grid row. 0x4300 has a bit above the 13 bits of a PID (0x4300 &
    // 0x1FFF = 0x300), and its input cell gets AnyKeyMode; 0x301 in row 5 has none and gets mode
    // 1.
    const psi::OldPIDArray old{{2, 0x4300, std::nullopt}, {4, 0x301, std::nullopt}};
    EXPECT_EQ(ProgramCellKeyMode(2, 4, old), AnyKeyMode);
    EXPECT_EQ(ProgramCellKeyMode(2, 5, old), 1);
    EXPECT_EQ(ProgramCellKeyMode(3, 4, old), 1);
    EXPECT_EQ(ProgramCellKeyMode(1, 4, old), 3);
}

TEST_F(ProgramPageTest, ProgramNumberMustBeUniqueOnThePort)
{
    GridRows rows = gridOf(0);
    // Program 1's number is typed into program 0's row. The refusal writes the stored number back
    // into the cell, so the caller's rows change even though the check fails.
    rows[1][3] = QString::number(out().outputProgramNumber(1));
    ProgramCheck c = CheckProgramPids(rows, valuesOf(0), out(), 0);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(sink.shown, QStringList{"ProgNo:ConflictWithOtherProgNo"});
    EXPECT_EQ(rows[1][3], QStringLiteral("1"));
    EXPECT_FALSE(c.frame);

    sink.shown.clear();
    // The unchanged grid holds the slot's own number, which must not count as a conflict with
    // itself.
    rows = gridOf(0);
    EXPECT_TRUE(CheckProgramPids(rows, valuesOf(0), out(), 0).ok);
    EXPECT_TRUE(sink.shown.isEmpty());
}

// The new multiplexer's page stores the names as typed, blanks included: an
// OK that changed nothing gives the slot back byte for byte.
TEST_F(ProgramPageTest, NamesAreStoredAsTyped)
{
    const std::pair<const char *, const char *> cases[] = {
        {"One", "Prov"}, {" Padded ", "Prov  "}, {"  ", " "}, {"A name of forty characters, all of them", "x"}};
    for (const auto &[name, provider] : cases) {
        SCOPED_TRACE(name);
        GridRows rows = gridOf(0);
        ProgramPageValues v = valuesOf(0);
        v.serviceName = QString::fromLatin1(name);
        v.providerName = QString::fromLatin1(provider);
        v.storeTrimmedNames = false;
        // A passing check also writes the values into the slot, so the getters below see the new
        // names without a separate commit.
        ASSERT_TRUE(CheckProgramPids(rows, v, out(), 0).ok);
        EXPECT_EQ(out().serviceName(0), QByteArray(name));
        EXPECT_EQ(out().providerName(0), QByteArray(provider));
        const QByteArray stored = out().bytes();
        rows = gridOf(0);
        // The fields are loaded again from what was just stored. The trimming flag has to be
        // turned off once more because valuesOf returns a new object.
        v = valuesOf(0);
        v.storeTrimmedNames = false;
        ASSERT_TRUE(CheckProgramPids(rows, v, out(), 0).ok);
        EXPECT_EQ(out().bytes(), stored);
    }
}

// A name holding a character with no 8-bit code would go out as '?': it is
// refused as the encoders refuse it, the field shows the stored name again,
// and the slot keeps its bytes. Latin-1 beyond ASCII is taken.
TEST_F(ProgramPageTest, NamesOutsideLatin1AreRefused)
{
    // U+00E9 and U+00C5 lie below U+0100 and have a one-byte code; U+20AC and the two Chinese
    // characters do not. The restore flags single out the refused field, so the other one can keep
    // what was typed.
    const struct {
        QString name, provider;
        QString refusal; // empty: taken
        bool restoreName, restoreProvider;
    } cases[] = {
        {QStringLiteral("Caf\u00e9"), QStringLiteral("\u00c5rhus"), {}, false, false},
        {QStringLiteral("Ch\u20ac"), QStringLiteral("Prov"), QStringLiteral("Service Name: only Latin-1 characters can be written!"), true, false},
        {QStringLiteral("One"), QStringLiteral("\u65b0\u95fb"), QStringLiteral("Service Provider: only Latin-1 characters can be written!"), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        sink.shown.clear();
        GridRows rows = gridOf(0);
        ProgramPageValues v = valuesOf(0);
        v.serviceName = c.name;
        v.providerName = c.provider;
        const QByteArray before = out().bytes();
        const ProgramCheck check = CheckProgramPids(rows, v, out(), 0);
        EXPECT_EQ(check.ok, c.refusal.isEmpty());
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(out().serviceName(0), c.name.toLatin1());
            EXPECT_EQ(out().providerName(0), c.provider.toLatin1());
            continue;
        }
        ASSERT_EQ(sink.shown.size(), 1);
        EXPECT_TRUE(sink.shown[0].endsWith(c.refusal)) << sink.shown[0].toStdString();
        EXPECT_EQ(check.restoreServiceName, c.restoreName);
        EXPECT_EQ(check.restoreProviderName, c.restoreProvider);
        EXPECT_EQ(out().bytes(), before);
    }
}

TEST_F(ProgramPageTest, PidLowerBoundDependsOnGenericProgram)
{
    GridRows rows = gridOf(0);
    // One below the bound of 32 that holds for a program that is not generic. The refusal puts the
    // stored 257 back and asks for a red frame on row 2.
    rows[2][3] = QStringLiteral("31");
    ProgramCheck c = CheckProgramPids(rows, valuesOf(0), out(), 0);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(sink.shown, QStringList{"PMT PID ExceedValueRange 32~8191"});
    EXPECT_EQ(rows[2][3], QStringLiteral("257"));
    ASSERT_TRUE(c.frame);
    EXPECT_EQ(c.frame->row, 2);
    EXPECT_EQ(c.frame->colour, QColor(Qt::red));

    ProgramPageValues generic = valuesOf(0);
    generic.genericProgram = true;
    // With the generic flag the lower bound drops to 0, so the same cell now takes 0 and the value
    // is stored.
    rows[2][3] = QStringLiteral("0");
    EXPECT_TRUE(CheckProgramPids(rows, generic, out(), 0).ok);
    EXPECT_EQ(out().pmtPid(0), 0);
}

TEST_F(ProgramPageTest, RefusedStreamRowLeavesTheProgramAsItWas)
{
    const QByteArray before = out().bytes();
    GridRows rows = gridOf(0);
    // These become rows 6 and 7. Row 6 is in range, but the output value 20 in row 7 is below 32.
    // The new number, name and type are acceptable by themselves, so unchanged bytes show that
    // nothing is stored before the last row has passed.
    rows.append({"AUD PID", "04", "300", "900"});
    rows.append({"AUD PID", "04", "301", "20"});
    rows[1][3] = QStringLiteral("50");
    ProgramPageValues v = valuesOf(0);
    v.serviceName = QStringLiteral("Renamed");
    v.serviceTypeIndex = 2;
    const ProgramEdit e = CommitProgramEdit(rows, v, *tables, 0, 0, 0, MakeOldPids(out(), 0));
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(sink.shown, QStringList{"AUD PID OutputValueExceedValueRange 32~8191"});
    EXPECT_EQ(out().bytes(), before);
    EXPECT_EQ(rows[7][3], QStringLiteral("0")); // the stored value of a PID the program does not hold yet
}

// An output PMT that cannot be derived from the edit is told, titled with the
// table, and the port's tables stay as they were.
TEST_F(ProgramPageTest, UnderivablePmtIsToldAndLeavesTheTables)
{
    const QByteArray before = out().bytes();
    GridRows rows = gridOf(0);
    rows[1][3] = QStringLiteral("77");
    // The arguments after the tables are port 0, slot 0 and PMT index 99. SetUp made PMTs 0 and 1
    // only, so the derivation fails although the grid is acceptable. The message names 77 from the
    // edit, not the stored number.
    const ProgramEdit e = CommitProgramEdit(rows, valuesOf(0), *tables, 0, 0, 99, MakeOldPids(out(), 0));
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(sink.shown, QStringList{"PMT:Can not Build Section Of Program 77"});
    EXPECT_EQ(out().bytes(), before);
}

TEST_F(ProgramPageTest, DeletedPidLeavesProgramAndPmt)
{
    ASSERT_EQ(tables->outputPsi[0].pmt[0].streams.size(), 2u);
    GridRows rows = gridOf(0);
    bool pick = false;
    QStringList pickList;
    ASSERT_TRUE(DeletePidRow(rows, 4, pick, pickList));
    ProgramPageValues v = valuesOf(0);
    // Tells the commit that the set of rows has changed. With the video gone, the audio moves from
    // index 1 to index 0 in the slot and in the PMT, so a stream index taken before the commit no
    // longer fits.
    v.pidRowsDeleted = true;
    const ProgramEdit e = CommitProgramEdit(rows, v, *tables, 0, 0, 0, MakeOldPids(out(), 0));
    ASSERT_TRUE(e.ok) << sink.shown.join('|').toStdString();
    EXPECT_EQ(out().pidCount(0), 1);
    EXPECT_EQ(out().pidU16(0, 0, OutputPidField::StreamType), 4);
    const psi::TPMTSection &pmt = tables->outputPsi[0].pmt[0];
    ASSERT_EQ(pmt.streams.size(), 1u);
    EXPECT_EQ(pmt.streams[0].streamType, 4);
}

TEST_F(ProgramPageTest, ConflictsWithReservedAndOtherPids)
{
    // The second program's video onto the PID the first program's audio has.
    GridRows rows = gridOf(1);
    // The audio comes in on 0x101 and the second program's video on 0x110. Two different input
    // PIDs on one output PID make the clash; the same input PID on one output PID is sharing and
    // is allowed.
    const QString firstAudio = QString::number(out().pidU16(0, 1, OutputPidField::OutputPid));
    rows[4][3] = firstAudio;
    rows[3][3] = firstAudio;
    ProgramEdit e = CommitProgramEdit(rows, valuesOf(1), *tables, 0, 1, 1, MakeOldPids(out(), 1));
    EXPECT_FALSE(e.ok);
    EXPECT_FALSE(e.conflictLabel.isEmpty());
    EXPECT_EQ(sink.shown.last().right(24), QStringLiteral("Conflict With Other PID!"));

    // A reserved PID (the SDT's 0x11) is refused too.
    sink.shown.clear();
    rows = gridOf(1);
    // The PCR rides on the video: both move (lower bounds 0 to pass the range checks).
    rows[3][3] = QStringLiteral("17");
    rows[4][3] = QStringLiteral("17");
    // The row's label and the flag below both say generic, which lets 17 through to the conflict
    // check. The PCR row stands before the video row, so the refusal is named after the PCR.
    rows[4][0] = QStringLiteral("Generic VID PID");
    ProgramPageValues generic = valuesOf(1);
    generic.genericProgram = true;
    const QByteArray before = out().bytes();
    e = CommitProgramEdit(rows, generic, *tables, 0, 1, 1, MakeOldPids(out(), 1));
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.conflictLabel, QStringLiteral("PCR PID"));
    EXPECT_EQ(sink.shown, QStringList{"Two:PCR PID Output Value, SDT PID 17:Conflict With Other PID!"});
    EXPECT_EQ(out().bytes(), before);
}

// A "Generic" row added on a program page may go down to PID 0, onto the PIDs
// the output keeps for its own tables: refused, naming the table, on the
// page the new multiplexer and the multiplexer-scrambler family share and on
// the old multiplexer's; the program stays as it was.
namespace {

struct TablePidCase {
    uint16_t pid;
    const char *table;
};
const TablePidCase TablePidCases[] = {
    {0, "PAT PID 0"}, {16, "NIT PID 16"}, {17, "SDT PID 17"}, {18, "EIT PID 18"}, {20, "TDT PID 20"},
};
// Input PID 300 is carried by neither program, so the output value is the one thing that can
// clash.
QStringList GenericRowOnto(uint16_t pid) { return {"Generic VID PID", "02", "300", QString::number(pid)}; }
QString TableRefusal(const QString &service, const TablePidCase &c)
{
    return service + QStringLiteral(":Generic VID PID Output Value, ") + QLatin1String(c.table)
           + QStringLiteral(":Conflict With Other PID!");
}

} // namespace

TEST_F(ProgramPageTest, GenericRowOntoATablePidNamesTheTable)
{
    for (const TablePidCase &c : TablePidCases) {
        sink.shown.clear();
        GridRows rows = gridOf(0);
        rows.append(GenericRowOnto(c.pid));
        ProgramPageValues v = valuesOf(0);
        v.genericProgram = true;
        v.pidRowsDeleted = true; // "Add" marks the rows changed
        const QByteArray before = out().bytes();
        const ProgramEdit e = CommitProgramEdit(rows, v, *tables, 0, 0, 0, MakeOldPids(out(), 0));
        EXPECT_FALSE(e.ok) << c.table;
        EXPECT_EQ(e.conflictLabel, QStringLiteral("Generic VID PID")) << c.table;
        EXPECT_EQ(sink.shown, QStringList{TableRefusal(QStringLiteral("One"), c)});
        EXPECT_EQ(out().bytes(), before) << c.table;
    }
}

// Another program's row on such a PID came with the table (read from the
// device): an edit of this program is taken, and that row stays.
TEST_F(ProgramPageTest, AnotherProgramsRowOnATablePidStopsNoEdit)
{
    for (const TablePidCase &c : TablePidCases) {
        sink.shown.clear();
        // Its video, with the PCR on it.
        ASSERT_TRUE(out().setPidU16(1, 0, OutputPidField::OutputPid, c.pid));
        ASSERT_TRUE(out().setSlotU16(1, OutputSlot::OutputPcrPid, c.pid));
        GridRows rows = gridOf(0);
        ProgramPageValues renamed = valuesOf(0);
        renamed.serviceName = QStringLiteral("Renamed");
        const ProgramEdit e = CommitProgramEdit(rows, renamed, *tables, 0, 0, 0, MakeOldPids(out(), 0));
        EXPECT_TRUE(e.ok) << c.table << ": " << sink.shown.join('|').toStdString();
        EXPECT_EQ(out().serviceName(0), QByteArray("Renamed")) << c.table;
        EXPECT_EQ(out().pidU16(1, 0, OutputPidField::OutputPid), c.pid) << c.table;
    }
}

TEST(OldMuxProgramPageTablePids, GenericRowOntoATablePidNamesTheTable)
{
    using namespace oldmuxtest;
    // The old multiplexer has its own tables, page object and sink type, but is held to the same
    // wording. This sink keeps title and text apart, so they are joined with a colon before the
    // comparison.
    AnsweringSink sink;
    SinkGuard guard{&sink};
    auto t = std::make_unique<OldMuxTables>();
    t->reset();
    FillPort(t->inputs[0], 0, {{{2, 0x100}, {4, 0x101}}});
    (void)AddMuxItems(*t, {{{AddItem::Kind::Program, 0, 0}}}, [](int) { return true; });
    // No device is read here, so the PMT and SDT are marked as loaded by hand.
    t->outputPsi.pmtLoaded = t->outputPsi.sdtLoaded = true;
    for (const TablePidCase &c : TablePidCases) {
        sink.boxes.clear();
        MuxProgramPage page;
        page.mode = OldMuxPageMode::Program;
        page.pmtIndex = 0;
        OpenProgram(page, t->output, 0);
        // These flags play the parts of genericProgram and pidRowsDeleted on the other page. The
        // page is made anew for each case, so a refused edit leaves no state behind.
        page.generic = page.rowsChanged = true;
        GridRows rows = MuxProgramGridRows(*t, 0);
        rows.append(GenericRowOnto(c.pid));
        const ProgramPanel panel{QStringLiteral("Service0"), QStringLiteral("Provider"),
                                 ServiceTypeItem(t->output.serviceType(0)), QString()};
        PageRefusal refusal;
        const QByteArray before = t->output.bytes();
        EXPECT_FALSE(ApplyProgramPage(*t, page, panel, rows, refusal)) << c.table;
        EXPECT_EQ(refusal.conflictLabel, QStringLiteral("Generic VID PID")) << c.table;
        ASSERT_EQ(sink.boxes.size(), 1u) << c.table;
        EXPECT_EQ(sink.boxes[0].Title + QLatin1Char(':') + sink.boxes[0].Text, TableRefusal(QStringLiteral("Service0"), c));
        EXPECT_EQ(t->output.bytes(), before) << c.table;
    }
}

TEST_F(ProgramPageTest, SharedInputPidFollowsTheEditedProgram)
{
    // Both programs carry input audio 0x101 on one output PID; moving it on
    // the second program moves it on the first as well.
    ASSERT_EQ(out().pidU16(0, 1, OutputPidField::OutputPid), out().pidU16(1, 1, OutputPidField::OutputPid));
    GridRows rows = gridOf(1);
    // Row 5 is stream index 1, the audio. Both slots take it from input PID 0x101, so the commit
    // has to write 2000 into slot 0 too, although the grid came from slot 1.
    rows[5][3] = QStringLiteral("2000");
    const ProgramEdit e = CommitProgramEdit(rows, valuesOf(1), *tables, 0, 1, 1, MakeOldPids(out(), 1));
    ASSERT_TRUE(e.ok) << sink.shown.join('|').toStdString();
    EXPECT_EQ(out().pidU16(1, 1, OutputPidField::OutputPid), 2000);
    EXPECT_EQ(out().pidU16(0, 1, OutputPidField::OutputPid), 2000);
}

// The table as read holds the second program's PMT on the first program's
// video PID: that clash is the device's. A rename of either program passes
// and keeps the clash as stored; a third owner put on that PID is refused
// and leaves the table.
TEST_F(ProgramPageTest, AStoredClashStopsNoEditBesideIt)
{
    // The mask keeps the 13 bits of the PID and drops the upper three bits of the stored word.
    const uint16_t video = out().pidU16(0, 0, OutputPidField::OutputPid) & 0x1FFF;
    ASSERT_TRUE(out().setSlotU16(1, ProgramSlot::PmtPid, video));
    const PidClashes stored = StoredPidClashes(out());
    ASSERT_EQ(stored.size(), 1u);
    // Both owners are tried: slot 0 has the video on the PID, slot 1 the PMT. The first rename
    // must leave the clash in place, or the second pass would start from a table without one.
    for (const int slot : {0, 1}) {
        sink.shown.clear();
        GridRows rows = gridOf(slot);
        ProgramPageValues renamed = valuesOf(slot);
        renamed.serviceName = QStringLiteral("Renamed");
        const ProgramEdit e = CommitProgramEdit(rows, renamed, *tables, 0, slot, slot, MakeOldPids(out(), slot));
        EXPECT_TRUE(e.ok) << slot << ": " << sink.shown.join('|').toStdString();
        EXPECT_EQ(out().serviceName(slot), QByteArray("Renamed"));
        EXPECT_EQ(out().pmtPid(1) & 0x1FFF, video);
    }
    // The first program's audio onto that PID.
    sink.shown.clear();
    GridRows rows = gridOf(0);
    rows[5][3] = QString::number(video);
    const QByteArray before = out().bytes();
    const ProgramEdit e = CommitProgramEdit(rows, valuesOf(0), *tables, 0, 0, 0, MakeOldPids(out(), 0));
    EXPECT_FALSE(e.ok);
    ASSERT_FALSE(sink.shown.isEmpty());
    EXPECT_TRUE(sink.shown.last().endsWith(QStringLiteral("Conflict With Other PID!")));
    EXPECT_EQ(out().bytes(), before);
}

// The second program's audio comes in on the PID the first program's PMT
// comes in on. Moved onto the first program's output PMT PID it clashes with
// that PMT, whatever input value the other programs' PMT rows carry (their
// input PMT PID, or 8190 on the IP encoder): an output PMT PID is no one
// else's.
TEST(MuxProgramPageConflicts, OtherProgramsPmtRowsWithAFixedInputValue)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    auto tables = std::make_unique<NewMuxTables>();
    tables->reset();
    InputPortTable &in = tables->inputs[0];
    in.setHead(100, 0x10, 0, 2);
    in.setProgram(0, 1000, 0xF0, 0x100, 1, "One", "Prov", std::vector<Pid>{{2, 0x100}});
    // 0xF0 is the input PID of this audio and of the first program's PMT. Equal input and output
    // PIDs normally mean one shared stream, so this is the case where a PMT could be mistaken for
    // one.
    in.setProgram(1, 1001, 0xF1, 0x110, 1, "Two", "Prov", std::vector<Pid>{{2, 0x110}, {4, 0xF0}});
    OutputTSTable &out = tables->outputs[0];
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(AddOutputProgram(in, 0, k, out, 0), k);
        ASSERT_TRUE(psi::UpdateOutputPMT(psi::keys::Add, out.programWriter(k), nullptr, nullptr, k,
                                         tables->outputPsi[0].pmtPids, tables->outputPsi[0].pmt));
    }
    // Builds a new grid for each call, since a refusal may write into the rows. Without a value
    // the first program's PMT counts with its real input 0xF0, equal to the audio's; with 8190 the
    // two differ. Both have to be refused.
    const auto edit = [&](std::optional<uint16_t> otherPmtInput) {
        GridRows rows{T::GridTitles};
        rows += BuildProgramGrid(out.program(1), InputPmtPidOf(tables->inputs, out, 1), true).rows;
        rows[5][3] = QString::number(out.pmtPid(0));
        const ProgramPageValues values{QStringLiteral("Two"), QStringLiteral("Prov"), ServiceTypeIndex(1), false, false};
        return CommitProgramEdit(rows, values, *tables, 0, 1, 1, MakeOldPids(out, 1), otherPmtInput);
    };
    const QByteArray before = out.bytes();
    const ProgramEdit refused = edit(8190);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.conflictLabel, QStringLiteral("AUD PID"));
    EXPECT_EQ(out.bytes(), before);
    const ProgramEdit alsoRefused = edit(std::nullopt);
    EXPECT_FALSE(alsoRefused.ok);
    EXPECT_EQ(alsoRefused.conflictLabel, QStringLiteral("AUD PID"));
    EXPECT_EQ(out.bytes(), before);
    // The sink is a local variable, so the global pointer is withdrawn before it goes out of
    // scope.
    SetMainWindowSink(nullptr);
}

TEST_F(ProgramPageTest, TsIdIsWrittenIntoTheSdt)
{
    psi::SDTArray &sdt = tables->outputPsi[0].sdt;
    // SetUp derives the PMTs but no SDT, so one is made here for the edit to update.
    ASSERT_TRUE(psi::UpdateOutputSDT(psi::keys::Add, out().program(0), 0, sdt, out().view()));
    ASSERT_FALSE(sdt.empty());
    EXPECT_TRUE(CommitTsIdEdit(QStringLiteral("1000"), *tables, 0));
    EXPECT_EQ(out().tsid(), 1000);
    // 1000 is 0x03E8. In an SDT section, byte 0 is the table id, bytes 1 and 2 hold the section
    // length, and bytes 3 and 4 the transport stream id, high byte first.
    EXPECT_EQ(sdt[0][0].header.bytes[3], 0x03);
    EXPECT_EQ(sdt[0][0].header.bytes[4], 0xE8);

    EXPECT_FALSE(CommitTsIdEdit(QStringLiteral("65536"), *tables, 0));
    EXPECT_FALSE(CommitTsIdEdit(QStringLiteral("x"), *tables, 0));
    EXPECT_EQ(sink.shown, (QStringList{"TS ID:ExceedValueRange 0~65535", "TS IDParamFormatError"}));
    EXPECT_EQ(out().tsid(), 1000);
}

TEST_F(ProgramPageTest, EmmValuesAreChecked)
{
    InputPortTable &in = tables->inputs[0];
    const std::array<uint16_t, 1> emms{0x50};
    in.setEmmPids(emms);
    ASSERT_TRUE(AddEmmEntry(out(), in, 0, 0, 0));
    // 8192 is one past the largest 13-bit PID. In the next call 100 is in range, and the empty
    // second text causes the refusal.
    EXPECT_FALSE(CommitEmmEdit(QStringLiteral("8192"), QStringLiteral("80"), *tables, 0, 0));
    EXPECT_FALSE(CommitEmmEdit(QStringLiteral("100"), QString(), *tables, 0, 0));
    EXPECT_EQ(sink.shown, (QStringList{"EMM PID Output Value:ExceedValueRange0~8191",
                                       "'' is not a valid integer value"}));
    EXPECT_EQ(out().emm(0).outputEmmPid, 8000);
    // The null PID is refused as "Add" refuses it.
    sink.shown.clear();
    // 8191 lies inside the range 0~8191, so the range check lets it pass and a separate check has
    // to refuse it. That leaves 8190 as the highest value taken.
    EXPECT_FALSE(CommitEmmEdit(QStringLiteral("8191"), QStringLiteral("80"), *tables, 0, 0));
    EXPECT_EQ(sink.shown, QStringList{"EMM PID 8191:Conflict With Other PID!"});
    EXPECT_EQ(out().emm(0).outputEmmPid, 8000);
    EXPECT_TRUE(CommitEmmEdit(QStringLiteral("8190"), QStringLiteral("80"), *tables, 0, 0));
    EXPECT_EQ(out().emm(0).outputEmmPid, 8190);
}

// The names of the three program pages built on this one (new multiplexer:
// names stored as typed; multiplexer-scrambler and IP encoder: trimmed): a
// field that still reads as loaded keeps its 40 stored bytes, blanks,
// control bytes and bytes past the first zero included; an edited one is
// stored by the page's rule and zero-padded.
TEST_F(ProgramPageTest, NamesLeftAsLoadedKeepTheirStoredBytes)
{
    // Bytes 0 to 7 hold a control byte, blanks, a Latin-1 letter and a tab. Byte 8 is zero and
    // ends the text, and bytes 9 to 12 hold four more characters that a round trip through text
    // would lose.
    QByteArray stored(40, '\0');
    stored.replace(0, 8, QByteArray("\x0b Caf\xe9 \t", 8));
    stored.replace(9, 4, "junk");
    const QByteArray provider = QByteArray(" Prov ") + QByteArray(30, '\0') + QByteArray("\x01\x02\x03\x04", 4);
    struct Case {
        const char *name;
        bool trimmed;
        QString typedName; // empty: as loaded
        QByteArray expected;
    };
    const QByteArray edited = QByteArray(" New ") + QByteArray(35, '\0');
    const QByteArray editedTrimmed = QByteArray("New") + QByteArray(37, '\0');
    const Case cases[] = {
        {"as typed, unedited", false, {}, stored},
        {"trimmed, unedited", true, {}, stored},
        {"as typed, edited", false, QStringLiteral(" New "), edited},
        {"trimmed, edited", true, QStringLiteral(" New "), editedTrimmed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are written anew for each case, because the case before may have stored an
        // edited name.
        ASSERT_TRUE(out().setSlotBytes(0, OutputSlot::ServiceName, stored));
        ASSERT_TRUE(out().setSlotBytes(0, OutputSlot::ProviderName, provider));
        GridRows rows = gridOf(0);
        ProgramPageValues v = valuesOf(0);
        v.storeTrimmedNames = c.trimmed;
        if (!c.typedName.isEmpty())
            v.serviceName = c.typedName;
        const ProgramEdit e = CommitProgramEdit(rows, v, *tables, 0, 0, 0, MakeOldPids(out(), 0));
        ASSERT_TRUE(e.ok) << sink.shown.join(QLatin1Char('|')).toStdString();
        // Compares the full 40 bytes, since serviceName returns the text without what follows it.
        // The provider is left as loaded in all four cases, so its bytes must stay even when the
        // name beside it is edited.
        EXPECT_EQ(out().slotFieldBytes(0, OutputSlot::ServiceName, 40).toHex(' '), c.expected.toHex(' '));
        EXPECT_EQ(out().slotFieldBytes(0, OutputSlot::ProviderName, 40).toHex(' '), provider.toHex(' '));
    }
}
