/*
 * Runs the apply, grid and check functions behind the mux pages without a window, on tables built
 * in memory. The fixture's open() turns one output slot into the page state, grid rows and panel
 * texts; a test then edits those strings as an operator would, and ok() applies them to the same
 * tables. Results are read back from three places: the output table and its PSI, the message boxes
 * caught by the sink, and the PageRefusal. Rows and panel are a snapshot, so a test that writes to
 * the table directly must call open() again before it applies.
 */
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxprogrampage.h"
#include "devices/mux/oldmuxtexts.h"

#include "support/oldmuxfixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mux;
using namespace oldmuxtest;
namespace T = OldMuxTexts;

namespace {

// Input 0 with two programs (video + audio, and video + audio + private
// data), both in the output; the page opened on slot `slot`.
class OldMuxProgramPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both programs of input 0 go into the output, so slot 0 holds two PIDs and slot 1 three.
        // No device is read here, which is why the PMT and SDT are marked as loaded by hand.
        t = std::make_unique<OldMuxTables>();
        t->reset();
        FillPort(t->inputs[0], 0, {{{2, 0x100}, {4, 0x101}}, {{2, 0x110}, {4, 0x111}, {6, 0x112}}});
        AddMuxItems(*t, {{{AddItem::Kind::Program, 0, 0}, {AddItem::Kind::Program, 0, 1}}}, [](int) { return true; });
        t->outputPsi.pmtLoaded = t->outputPsi.sdtLoaded = true;
        open(1);
    }
    // Drops all pending edits and rebuilds page, rows and panel from the table. The provider field
    // gets a fixed text, not the stored name, so a test that compares stored bytes after a
    // successful apply first sets panel.provider from the table.
    void open(int slot)
    {
        // Clears what earlier edits left behind, such as generic, rowsChanged and the old PIDs, so
        // that a second open() in one test starts clean.
        page = {};
        page.mode = OldMuxPageMode::Program;
        page.pmtIndex = slot;
        OpenProgram(page, t->output, slot);
        rows = MuxProgramGridRows(*t, slot);
        panel = {QString::fromLatin1(t->output.serviceName(slot)), QStringLiteral("Provider"),
                 ServiceTypeItem(t->output.serviceType(slot)), QString()};
    }
    // The refusal is emptied first so that it describes this apply alone. The sink is not emptied:
    // boxes pile up over a test, and sawText can match one from an earlier call. Rows are handed
    // over directly, and a refused apply may put a cell back.
    bool ok()
    {
        refusal = {};
        return ApplyProgramPage(*t, page, panel, rows, refusal);
    }

    AnsweringSink sink;
    // Holds a pointer to the sink, so it has to be declared after it: members are destroyed in
    // reverse order, and the guard must go while the sink still exists.
    SinkGuard guard{&sink};
    std::unique_ptr<OldMuxTables> t;
    MuxProgramPage page;
    GridRows rows;
    ProgramPanel panel;
    PageRefusal refusal;
};

} // namespace

TEST(OldMuxProgramPageModes, NodesOpenWhatTheyBelongTo)
{
    // The first argument acts as the depth in the tree: at depth 1 the node's own kind decides, a
    // depth 2 line with kind 0 follows the third argument, and depth 3 gives the program page even
    // with both kinds 0.
    const QString keep = QStringLiteral("kept");
    EXPECT_EQ(PageModeFor(0, 0, 0, keep), OldMuxPageMode::TS);
    EXPECT_EQ(PageModeFor(1, OldNodeKind::TSID, 0, keep), OldMuxPageMode::TS);
    EXPECT_EQ(PageModeFor(1, OldNodeKind::Emm, 0, keep), OldMuxPageMode::EMM);
    EXPECT_EQ(PageModeFor(1, OldNodeKind::Program, 0, keep), OldMuxPageMode::Program);
    EXPECT_EQ(PageModeFor(2, 0, OldNodeKind::Program, keep), OldMuxPageMode::Program); // "Input Port:ASI IN" line
    EXPECT_EQ(PageModeFor(2, OldNodeKind::Emm, OldNodeKind::Emm, keep), OldMuxPageMode::EMM);
    EXPECT_EQ(PageModeFor(3, 0, 0, keep), OldMuxPageMode::Program); // a PID line
}

TEST(OldMuxProgramPageModes, ServiceTypeListMapsToServiceTypes)
{
    // The pairs sit where the distance between list item and service type changes: the type is 1
    // ahead at items 0 and 7, 2 ahead at 8 and 10, and 3 ahead at 11 and 13.
    const std::pair<int, uint16_t> cases[] = {{0, 1}, {7, 8}, {8, 10}, {10, 12}, {11, 14}, {13, 16}};
    for (const auto &[item, type] : cases) {
        EXPECT_EQ(ServiceTypeOfItem(item, {}), type);
        EXPECT_EQ(ServiceTypeItem(type), item);
    }
    // Item 14 catches types without an item of their own, such as 9. Going back, the item alone
    // says nothing, so the type is read from the hex text: "80" gives 0x80, not 80.
    EXPECT_EQ(ServiceTypeItem(9), 14);
    EXPECT_EQ(ServiceTypeOfItem(14, QStringLiteral("80")), 0x80);
}

TEST_F(OldMuxProgramPageTest, GridShowsTheProgram)
{
    // Four fixed rows come first, then one row per PID, so PID i of the slot is at row 4 + i.
    // Columns are label, stream type, input value and output value; row 1 is the program number
    // and row 2 the PMT PID.
    ASSERT_EQ(rows.size(), 4 + 3);
    EXPECT_EQ(rows[1], (QStringList{"Program No", "", "101", "2"}));
    EXPECT_EQ(rows[2][3], QStringLiteral("258"));
    EXPECT_EQ(rows[4][0], QStringLiteral("VID PID"));
    EXPECT_EQ(rows[6][0], QStringLiteral("PVT PID"));
}

TEST_F(OldMuxProgramPageTest, ForbiddenStreamTypesAreTurnedAway)
{
    // The cell is read as hex. A forbidden type returns the message and leaves "70" in the cell,
    // so the grid does not keep the refused value.
    rows[5][1] = QStringLiteral("7e");
    std::optional<FramedCell> frame;
    EXPECT_EQ(StreamTypeEdited(rows, 5, frame), T::StreamTypeForbidden);
    EXPECT_EQ(rows[5][1], QStringLiteral("70"));
    // An accepted type returns no message, and the row's label follows the type: 4 makes it an
    // audio row.
    rows[5][1] = QStringLiteral("4");
    EXPECT_FALSE(StreamTypeEdited(rows, 5, frame));
    EXPECT_EQ(rows[5][0], QStringLiteral("AUD PID"));
}

TEST_F(OldMuxProgramPageTest, ProgramNumbersMayNotRepeatOtherPrograms)
{
    // Number 1 belongs to slot 0. The refusal also puts the stored 2 back into the cell.
    rows[1][3] = QStringLiteral("1");
    EXPECT_FALSE(ok());
    ASSERT_FALSE(sink.boxes.empty());
    EXPECT_EQ(sink.boxes.back().Title, T::ProgNo);
    EXPECT_EQ(sink.boxes.back().Text, T::ConflictWithOtherProgNo);
    EXPECT_EQ(rows[1][3], QStringLiteral("2"));
    // The program's own number is no conflict with itself, so applying 2 again passes.
    rows[1][3] = QStringLiteral("2");
    EXPECT_TRUE(ok());
}

TEST_F(OldMuxProgramPageTest, PmtPidBoundDependsOnGenericPrograms)
{
    // One below the lower bound of 32 that holds while the program has no generic PID. The frame
    // points at the PMT row, and the table keeps 258.
    rows[2][3] = QStringLiteral("31");
    EXPECT_FALSE(ok());
    EXPECT_TRUE(sink.sawText(QStringLiteral("PMT PID ExceedValueRange 32~8191")));
    ASSERT_TRUE(refusal.frame);
    EXPECT_EQ(refusal.frame->row, 2);
    EXPECT_EQ(t->output.pmtPid(1), 258);

    // After "Add" the bound is 0, but the reserved rows still refuse 0x10.
    open(1);
    // Slot 1 fills rows 4 to 6, so the added PID is row 7. It gets valid values of its own, which
    // leaves the PMT PID 16 (0x10) as the only thing to refuse, now as a conflict and not as a
    // range error.
    ASSERT_TRUE(AddPidRow(rows, page));
    FillAddedRow(rows, page, nullptr);
    rows[7][2] = QStringLiteral("77");
    rows[7][3] = QStringLiteral("1500");
    rows[2][3] = QStringLiteral("16");
    EXPECT_FALSE(ok());
    EXPECT_TRUE(sink.sawText(QStringLiteral("Conflict With Other PID!")));
    EXPECT_EQ(refusal.conflictLabel, T::PMTPIDLabel);
    EXPECT_EQ(t->output.pmtPid(1), 258);
}

TEST_F(OldMuxProgramPageTest, AddedRowWithoutAStreamIsTypedIn)
{
    open(0);
    // Slot 0 has two PIDs, so the new row is row 6 and the grid grows to 7. The null stream means
    // nothing was picked: the row starts as type 3 with a generic label.
    ASSERT_TRUE(AddPidRow(rows, page));
    FillAddedRow(rows, page, nullptr);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[6][1], QStringLiteral("3"));
    EXPECT_EQ(rows[6][0], QStringLiteral("Generic AUD PID"));
    EXPECT_TRUE(page.generic);
    EXPECT_TRUE(page.rowsChanged);
    // Two entries come from the opened program and one from the added row, which has no earlier
    // PID and carries AddedRowFlag in its place.
    ASSERT_EQ(page.oldPids.size(), 3u);
    EXPECT_EQ(page.oldPids[2].previousPid, AddedRowFlag);

    // Pads the grid to exactly MaxPidGridRows, the size at which a further add must be turned down
    // with a message.
    while (rows.size() < MaxPidGridRows)
        rows.append(QStringList{"", "", "", ""});
    EXPECT_FALSE(AddPidRow(rows, page));
    EXPECT_TRUE(sink.sawText(T::PIDExceedLimit));
}

TEST(OldMuxProgramPage, DeleteOffersTheInputValueOnlyOnStreamRows)
{
    // Rows 4 and 7 share the label "VID PID" and differ in the type cell, so the label alone
    // cannot decide: a disabled stream offers nothing, nor do the ECM and EMM rows with their
    // blank types.
    const GridRows rows{{}, {}, {}, {}, {"VID PID", "02", "256", "769"}, {"ECM PID", " ", "300", "800"},
                        {"EMM PID", "", "301", "801"}, {"VID PID", "Disable", "302", "802"}};
    const struct {
        int row;
        bool offers;
    } cases[] = {{4, true}, {5, false}, {6, false}, {7, false}};
    for (const auto &c : cases)
        EXPECT_EQ(DeletePidOffersInputValue(rows, c.row), c.offers) << "row " << c.row;
}

// A deleted PID stays in the program, disabled: it leaves the PMT, shows
// "Disable" when the page opens again, and an OK without an edit keeps it so.
TEST_F(OldMuxProgramPageTest, DeletedPidStaysDisabledAndLeavesThePmt)
{
    const std::size_t streams = t->outputPsi.pmt[1].streams.size();
    const uint16_t videoPid = t->output.pidU16(1, 0, MuxPid::OutputPid);
    ASSERT_TRUE(DeletePidRow(rows, 4));
    // DeletePidRow is given only the rows, so the caller has to record the change in the page
    // itself.
    page.rowsChanged = true;
    EXPECT_TRUE(ok());
    // Used after the delete and again after an OK without edits. The PID keeps its record and
    // stream type; only DisabledPidFlag is added to its output PID, and the PMT has one stream
    // less.
    const auto check = [&] {
        EXPECT_EQ(t->output.pidCount(1), 3);
        EXPECT_EQ(t->output.pidU16(1, 0, MuxPid::StreamType), 2);
        EXPECT_EQ(t->output.pidU16(1, 0, MuxPid::OutputPid), videoPid | DisabledPidFlag);
        EXPECT_EQ(t->output.pidU16(1, 1, MuxPid::OutputPid) & DisabledPidFlag, 0);
        EXPECT_EQ(t->outputPsi.pmt[1].streams.size(), streams - 1);
    };
    check();

    open(1);
    // The output column shows the PID without the flag bit, so the number survives while the row
    // is disabled.
    EXPECT_EQ(rows[4], (QStringList{"VID PID", T::Disable, QString::number(0x110), QString::number(videoPid)}));
    EXPECT_TRUE(ok());
    check();

    // Typing a stream type over "Disable" enables it again.
    open(1);
    rows[4][1] = QStringLiteral("02");
    EXPECT_TRUE(ok());
    EXPECT_EQ(t->output.pidU16(1, 0, MuxPid::OutputPid), videoPid);
    EXPECT_EQ(t->outputPsi.pmt[1].streams.size(), streams);
}

// The stream type cell keeps two characters of what is typed, but "Disable"
// is a state and stays whole.
TEST_F(OldMuxProgramPageTest, StreamTypeCellKeepsDisableWhole)
{
    // Of a longer text the last two characters stay: "1b2" becomes "b2".
    const struct {
        const char *typed, *kept;
    } cases[] = {{"Disable", "Disable"}, {"1b2", "b2"}, {"04", "04"}};
    for (const auto &c : cases) {
        rows[5][1] = QLatin1String(c.typed);
        std::optional<FramedCell> frame;
        EXPECT_FALSE(StreamTypeEdited(rows, 5, frame)) << c.typed;
        EXPECT_EQ(rows[5][1], QLatin1String(c.kept));
        EXPECT_FALSE(frame);
    }
}

TEST_F(OldMuxProgramPageTest, PickListTogglesBetweenValueAndDisable)
{
    // The cell and the list swap contents on each drop: 273 (0x111) moves into the list while the
    // cell shows "Disable", and the next drop takes it back from there. The same list must
    // therefore be passed both times.
    QStringList pick;
    PickListDropped(rows, 5, 2, pick);
    EXPECT_EQ(rows[5][2], T::Disable);
    EXPECT_EQ(pick, QStringList{QStringLiteral("273")});
    PickListDropped(rows, 5, 2, pick);
    EXPECT_EQ(rows[5][2], QStringLiteral("273"));
    EXPECT_EQ(pick, QStringList{T::Disable});
}

TEST_F(OldMuxProgramPageTest, UnknownServiceTypeTakesTheHexValue)
{
    panel.serviceTypeItem = 14;
    panel.serviceTypeHex = QStringLiteral("80");
    EXPECT_TRUE(ok());
    EXPECT_EQ(t->output.serviceType(1), 0x80);
}

// An OK without an edit leaves the program as it was, whatever the kind of
// its third PID: its input port (255 marks a generic PID) and stream type
// (256 an ECM PID).
TEST_F(OldMuxProgramPageTest, UnchangedOkKeepsEveryKindOfPid)
{
    // Crosses both input ports with both stream types, so a generic ECM PID is covered as well as
    // each trait alone.
    const std::pair<uint8_t, uint16_t> cases[] = {{0, 6}, {0, 0x100}, {GenericInputPort, 6}, {GenericInputPort, 0x100}};
    for (const auto &[port, type] : cases) {
        SCOPED_TRACE(QStringLiteral("input port %1, stream type 0x%2").arg(port).arg(type, 0, 16).toStdString());
        t->output.setPidU8(1, 2, MuxPid::InputPort, port);
        t->output.setPidU16(1, 2, MuxPid::StreamType, type);
        // The record was changed behind the page, so the rows are rebuilt. The stored provider is
        // then loaded because the whole slot is compared, names included.
        open(1);
        panel.provider = QString::fromLatin1(t->output.providerName(1));
        const QByteArray before = t->output.slotBytes(1);
        EXPECT_TRUE(ok());
        EXPECT_EQ(t->output.pidU16(1, 2, MuxPid::StreamType), type);
        EXPECT_EQ(t->output.slotBytes(1), before);
    }
}

// An output PMT that cannot be derived from the edit is told, titled with the
// table, and the program stays as it was.
TEST_F(OldMuxProgramPageTest, UnderivablePmtIsToldAndLeavesTheProgram)
{
    const QByteArray before = t->output.slotBytes(1);
    // Valid edits to name and number, made so that a partly written slot would show in the byte
    // comparison. The message names the typed number 77, not the stored 2.
    panel.serviceName = QStringLiteral("Renamed");
    rows[1][3] = QStringLiteral("77");
    page.pmtIndex = 99; // no such PMT to modify
    EXPECT_FALSE(ok());
    EXPECT_TRUE(refusal.tableRefused);
    ASSERT_FALSE(sink.boxes.empty());
    EXPECT_EQ(sink.boxes.back().Title, QStringLiteral("PMT"));
    EXPECT_EQ(sink.boxes.back().Text, QStringLiteral("Can not Build Section Of Program 77"));
    EXPECT_EQ(t->output.slotBytes(1), before);
}

TEST_F(OldMuxProgramPageTest, RefusedThirdPidRowLeavesTheRecordAsBefore)
{
    const QByteArray before = t->output.slotBytes(1);
    panel.serviceName = QStringLiteral("Renamed");
    panel.serviceTypeItem = 3;
    rows[1][3] = QStringLiteral("77");
    // Row 6 is the last PID, and 9000 is above 8191. The name, type and number edited above are
    // valid, so anything written before this row is checked would show in the slot bytes.
    rows[6][3] = QStringLiteral("9000");
    EXPECT_FALSE(ok());
    EXPECT_TRUE(sink.sawText(QStringLiteral("PVT PID OutputValueExceedValueRange 32~8191")));
    EXPECT_EQ(t->output.slotBytes(1), before);
}

TEST_F(OldMuxProgramPageTest, TsIdChangeRewritesTheOutputSdt)
{
    ASSERT_FALSE(t->outputPsi.sdt.empty());
    // 1000 is 0x03E8, and bytes 3 and 4 of each SDT section header hold it high byte first. The
    // value 65536 below no longer fits 16 bits and leaves the 1000 in place.
    EXPECT_TRUE(ApplyTsPage(*t, QStringLiteral("1000")));
    EXPECT_EQ(t->output.tsid(), 1000);
    for (const auto &pair : t->outputPsi.sdt)
        for (const auto &section : pair) {
            EXPECT_EQ(section.header.bytes[3], 0x03);
            EXPECT_EQ(section.header.bytes[4], 0xE8);
        }
    EXPECT_FALSE(ApplyTsPage(*t, QStringLiteral("65536")));
    EXPECT_EQ(t->output.tsid(), 1000);
}

TEST_F(OldMuxProgramPageTest, EmmOutputValueAboveTheRangeIsRefused)
{
    // The fixture puts no EMM into the output, so one is written by hand and the count raised to
    // 1; emmIndex then selects it. Its input PID 0x20 is the "32" typed below, and 8192 is one
    // past the highest PID.
    t->output.setEmm(0, {0, 0, 0x20, 0, 8000});
    t->output.setEmmCount(1);
    page.emmIndex = 0;
    EXPECT_FALSE(ApplyEmmPage(*t, page, QStringLiteral("32"), QStringLiteral("8192")));
    EXPECT_EQ(sink.boxes.back().Title, T::EMMOutputTitle);
    EXPECT_EQ(t->output.emm(0).outputEmmPid, 8000);
    EXPECT_TRUE(ApplyEmmPage(*t, page, QStringLiteral("32"), QStringLiteral("8100")));
    EXPECT_EQ(t->output.emm(0).outputEmmPid, 8100);
}

TEST(OldMuxProgramPageEdits, LeavingTheEditsNamesTheField)
{
    // A result is the text to show, and no result means the field is fine. Empty text counts as a
    // format error, not as a range error, and 8191 itself is still allowed.
    EXPECT_EQ(CheckTsIdText(QStringLiteral("70000")), QStringLiteral("TS ID:Exceed ValueRange 0~65535"));
    EXPECT_EQ(CheckTsIdText(QStringLiteral("")), QStringLiteral("TS ID Param Format Error"));
    EXPECT_EQ(CheckEmmText(T::OutputValueLabel, QStringLiteral("9000")),
              QStringLiteral("EMM PID Output Value:Exceed ValueRange 0~8191"));
    EXPECT_FALSE(CheckEmmText(T::InputValueLabel, QStringLiteral("8191")));
}

// A name holding a character with no 8-bit code would go out as '?': it is
// refused as the encoders refuse it, the field shows the stored name again,
// and nothing of the program changes. Latin-1 beyond ASCII is taken.
TEST_F(OldMuxProgramPageTest, NamesOutsideLatin1AreRefused)
{
    // U+00E9 and U+00C5 each fit one Latin-1 byte, while U+20AC and U+65B0 do not. Only the field
    // at fault is flagged for restoring; the other one is left alone.
    const struct {
        QString name, provider;
        const char *refusal; // null: taken
        bool restoreName, restoreProvider;
    } cases[] = {
        {QStringLiteral("Caf\u00e9"), QStringLiteral("\u00c5rhus"), nullptr, false, false},
        {QStringLiteral("Ch\u20ac"), QStringLiteral("Prov"), "Service Name: only Latin-1 characters can be written!", true, false},
        {QStringLiteral("One"), QStringLiteral("\u65b0"), "Service Provider: only Latin-1 characters can be written!", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        open(1);
        panel.serviceName = c.name;
        panel.provider = c.provider;
        // Takes the whole output table, not just slot 1, so a refused name is shown to change no
        // other slot either.
        const QByteArray before = t->output.bytes();
        EXPECT_EQ(ok(), c.refusal == nullptr);
        if (!c.refusal) {
            EXPECT_EQ(t->output.serviceName(1), c.name.toLatin1());
            EXPECT_EQ(t->output.providerName(1), c.provider.toLatin1());
            continue;
        }
        EXPECT_TRUE(sink.sawText(QLatin1String(c.refusal)));
        EXPECT_EQ(refusal.restoreServiceName, c.restoreName);
        EXPECT_EQ(refusal.restoreProvider, c.restoreProvider);
        EXPECT_EQ(t->output.bytes(), before);
    }
}

// Names the page shows as loaded go back as their 40 stored bytes; an
// edited name is stored trimmed and zero-padded.
TEST_F(OldMuxProgramPageTest, NamesLeftAsLoadedKeepTheirStoredBytes)
{
    // Both fields are 40 bytes with data behind zero bytes: here 8 + 2 + 4 bytes and then padding,
    // for the provider 6 + 30 + 4. Writing the name back trimmed and zero-padded would wipe that
    // data, so an unedited field must not be rewritten.
    QByteArray stored = QByteArray("\x0b Name \t", 8) + QByteArray(2, '\0') + QByteArray("rest");
    stored.append(QByteArray(40 - stored.size(), '\0'));
    const QByteArray provider = QByteArray(" Prov ") + QByteArray(30, '\0') + QByteArray("\x01\x02\x03\x04", 4);
    t->output.setSlotBytes(1, MuxSlot::ServiceName, stored);
    t->output.setSlotBytes(1, MuxSlot::ProviderName, provider);
    open(1);
    panel.provider = QString::fromLatin1(t->output.providerName(1));
    ASSERT_TRUE(ok());
    EXPECT_EQ(t->output.slotFieldBytes(1, MuxSlot::ServiceName, 40).toHex(' '), stored.toHex(' '));
    EXPECT_EQ(t->output.slotFieldBytes(1, MuxSlot::ProviderName, 40).toHex(' '), provider.toHex(' '));

    open(1);
    panel.provider = QString::fromLatin1(t->output.providerName(1));
    // Only the service name is edited: it is stored as 3 characters and 37 zeros, while the
    // provider in the same apply still keeps its stored bytes.
    panel.serviceName = QStringLiteral(" New ");
    ASSERT_TRUE(ok());
    EXPECT_EQ(t->output.slotFieldBytes(1, MuxSlot::ServiceName, 40), QByteArray("New") + QByteArray(37, '\0'));
    EXPECT_EQ(t->output.slotFieldBytes(1, MuxSlot::ProviderName, 40).toHex(' '), provider.toHex(' '));
}
