// The owner rule where it meets what the output really carries: the tables
// the parameter block sends, the rows the operator sees, a stored lookup PID
// past 13 bits, the PID a disabled stream keeps, and the EMM page's values.

#include "devices/mux/muxtableparts.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/mux/oldmuxprogrampage.h"
#include "devices/mux/outputassignment.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/mux/programpage.h"
#include "devices/muxscr/ipencmuxdata.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "devices/muxscr/muxscrca.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/oldmuxfixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mux;

namespace ownerrule_test {

using Pid = InputPortTable::Pid;
const TableLoader loadsFine = [](int, int) { return true; };
constexpr int Port0[] = {0};
const QString Conflict = QStringLiteral(":Conflict With Other PID!");

// An old multiplexer output with one program of input 0 (video 0x300) and a
// parameter block whose enables are `enables` (bit 2 NIT, bit 3 SDT).
std::unique_ptr<OldMuxTables> OldMuxWith(uint8_t enables)
{
    auto t = std::make_unique<OldMuxTables>();
    t->reset();
    t->param = QByteArray(16, '\0');
    t->param[6] = char(enables);
    oldmuxtest::UseSlot(t->output, 0, 0, 1, {{2, 0x300}});
    return t;
}

// A new multiplexer port 0 with programs A (video 0x100, audio 0x101) and B
// (video 0x110) of input 0.
std::unique_ptr<NewMuxTables> NewMuxTwoPrograms()
{
    auto t = std::make_unique<NewMuxTables>();
    t->reset();
    InputPortTable &in = t->inputs[0];
    in.setHead(100, 0x10, 0, 2);
    const std::vector<Pid> a{{2, 0x100}, {4, 0x101}}, b{{2, 0x110}};
    in.setProgram(0, 1, 0x20, 0x100, 1, "A", "P", a);
    in.setProgram(1, 2, 0x21, 0x110, 1, "B", "P", b);
    EXPECT_EQ(AddItems(*t, {{{AddItem::Kind::Program, 0, 0}, {AddItem::Kind::Program, 0, 1}}}, Port0, loadsFine)
                  .programsAdded,
              2);
    return t;
}

// Two output ports' parameter blocks: port 1 sends NIT and SDT, port 2 neither.
QByteArray TwoPortParams()
{
    QByteArray param(2 * PortParamSize, '\0');
    EXPECT_TRUE(WritePortParam(param, 0, {38000, 0, 0x0F, {1, 1, 1, 1}}));
    EXPECT_TRUE(WritePortParam(param, 1, {38000, 0, 0x03, {1, 1, 1, 1}}));
    return param;
}


// PID 0 is always the PAT's, 1 the CAT's, 16 and 17 the NIT's and SDT's only
// while "NIT:" and "SDT:" send them; these windows build nothing on 18 to 20,
// so a lookup row passing an input's EIT through is an owner like any other.
TEST(MuxOwnerRule, TablePidsAreOwnedWhileTheirTableGoesOut)
{
    oldmuxtest::AnsweringSink sink;
    const oldmuxtest::SinkGuard guard(&sink);
    const struct {
        const char *name;
        uint8_t enables;
        uint16_t rowPid;
        bool taken;
    } cases[] = {
        {"EIT passed through", 0x0F, 18, true},   {"RST passed through", 0x0F, 19, true},
        {"TDT passed through", 0x0F, 20, true},   {"onto the PAT", 0x00, 0, false},
        {"onto the CAT", 0x00, 1, false},         {"onto a NIT that goes out", 0x0F, 16, false},
        {"onto a NIT that does not", 0x0B, 16, true}, {"onto an SDT that goes out", 0x0F, 17, false},
        {"onto an SDT that does not", 0x07, 17, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sink.boxes.clear();
        auto t = OldMuxWith(c.enables);
        const std::vector<LutEntry> lut{{1, 0, c.rowPid, c.rowPid}};
        EXPECT_EQ(CheckMuxLutOwners(*t, lut, true, t->param), c.taken);
        EXPECT_EQ(sink.boxes.size(), c.taken ? 0u : 1u);
        // A device that holds the row has no clash to name at open.
        t->lut = lut;
        t->hasLut = true;
        EXPECT_EQ(StoredPidClashes(t->output, MuxOutputOwners(*t)).empty(), c.taken);
    }
}

// Each port of the new multiplexer by its own enables.
TEST(MuxOwnerRule, NewMuxPortsOwnTheTablesTheirEnablesSend)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    auto t = NewMuxTwoPrograms();
    t->outputs[1] = t->outputs[0];
    const QByteArray param = TwoPortParams();
    const GridRows nitRow{{"Number", "InputPort", "Input PID", "Output PID"}, {"1", "ASI 2", "16", "16"}};
    EXPECT_FALSE(CheckPortLutOwners(*t, 0, nitRow, {}, param, param));
    EXPECT_EQ(sink.shown, QStringList{"Port 1 Lut 1:Output PID, NIT PID 16" + Conflict});
    sink.shown.clear();
    EXPECT_TRUE(CheckPortLutOwners(*t, 1, nitRow, {}, param, param));
    const GridRows eitRow{{"Number", "InputPort", "Input PID", "Output PID"}, {"1", "ASI 2", "18", "18"}};
    EXPECT_TRUE(CheckPortLutOwners(*t, 0, eitRow, {}, param, param));
    EXPECT_TRUE(sink.shown.isEmpty());
    // Stored on the device, the EIT row is no clash to name.
    const QByteArray lut = EncodeLut({{1, 0, 18, 18}});
    EXPECT_TRUE(StoredPidClashes(t->outputs[0], NewMuxOwners(lut, param).atPort(0)).empty());
    SetMainWindowSink(nullptr);
}

// "Apply " sends the new multiplexer's lookup table before its parameters: a
// row onto 16 or 17 meets a table the device still sends though the sheet's
// box is off, and a table a ticked box will send though the device's is off.
TEST(MuxOwnerRule, NewMuxLookupRowsMeetTheHeldAndTheSheetsBoxes)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    const auto paramWith = [](uint8_t enables) {
        QByteArray param(PortParamSize, '\0');
        EXPECT_TRUE(WritePortParam(param, 0, {38000, 0, enables, {1, 1, 1, 1}}));
        return param;
    };
    const struct {
        const char *name;
        uint8_t sheet, held;
        uint16_t rowPid;
        bool taken;
    } cases[] = {
        {"SDT off on both", 0x07, 0x07, 17, true},    {"SDT off on the sheet, still sent", 0x07, 0x0F, 17, false},
        {"SDT ticked, not yet sent", 0x0F, 0x07, 17, false}, {"NIT off on both", 0x0B, 0x0B, 16, true},
        {"NIT off on the sheet, still sent", 0x0B, 0x0F, 16, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto t = NewMuxTwoPrograms();
        const QString pid = QString::number(c.rowPid);
        const GridRows row{{"Number", "InputPort", "Input PID", "Output PID"}, {"1", "ASI 2", pid, pid}};
        sink.shown.clear();
        EXPECT_EQ(CheckPortLutOwners(*t, 0, row, {}, paramWith(c.sheet), paramWith(c.held)), c.taken);
        EXPECT_EQ(sink.shown.size(), c.taken ? 0 : 1);
    }
    SetMainWindowSink(nullptr);
}

// A refusal names the row as the grid numbers it, rows that do not read yet
// counted.
TEST(MuxOwnerRule, RefusalNamesTheGridRowTheOperatorSees)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    const QStringList titles{"Number", "InputPort", "Input PID", "Output PID"};
    const GridRows rows{titles, {"1", "ASI 2", "", ""}, {"2", "ASI 2", "4000", "257"}};
    auto t = NewMuxTwoPrograms();
    EXPECT_FALSE(CheckPortLutOwners(*t, 0, rows, {}, TwoPortParams(), TwoPortParams()));
    EXPECT_EQ(sink.shown, QStringList{"A:PMT PID Output Value, Port 1 Lut 2:Output PID" + Conflict});
    SetMainWindowSink(nullptr);

    oldmuxtest::AnsweringSink boxes;
    const oldmuxtest::SinkGuard guard(&boxes);
    auto old = OldMuxWith(0x0F);
    const GridRows oldRows{titles, {"1", "ASI 2", "", ""}, {"2", "ASI 2", "4000", QString::number(0x300)}};
    EXPECT_FALSE(CheckMuxLutGridOwners(*old, oldRows, old->param));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].Title, QStringLiteral("P1:VID PID Output Value, Lut 2:Output PID"));
}

// A stored lookup row of 8192 goes out on the PAT: it is named at open and
// sent back as stored, its cell is left as the device holds it, and a row
// typed onto 0 is refused as a clash of its own.
TEST(MuxOwnerRule, StoredRowPastThirteenBitsIsNamedAndNeverTurnedIntoZero)
{
    oldmuxtest::AnsweringSink sink;
    const oldmuxtest::SinkGuard guard(&sink);
    auto t = OldMuxWith(0x0F);
    t->lut = {{1, 0, 4000, 8192}};
    t->hasLut = true;
    t->storedClashes = TakeStoredPidClashes(t->output, MuxOutputOwners(*t));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Text, QStringLiteral("PID 0: Lut 1:Output PID, PAT PID 0 Conflict With Other PID!"));
    sink.boxes.clear();

    GridRows rows = MuxLutGridRows(t->lut);
    EXPECT_TRUE(CheckLutCellMessages(rows, t->lut).isEmpty());
    EXPECT_EQ(rows[1][3], QStringLiteral("8192"));
    rows[1][2] = QStringLiteral("8193");
    EXPECT_EQ(CheckLutCellMessages(rows, t->lut).size(), 1);
    EXPECT_EQ(rows[1][2], QStringLiteral("0"));

    EXPECT_TRUE(CheckMuxLutOwners(*t, t->lut, true, t->param));
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_FALSE(CheckMuxLutOwners(*t, {{1, 0, 4000, 0}}, true, t->param));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Title, QStringLiteral("Lut 1:Output PID, PAT PID 0"));
}

// The multiplexer-scrambler family owns 16 and 17 only while its block sends
// the NIT and SDT: the multiplexer-scrambler by its parameter block, the IP
// encoder-multiplexer by its own output and host block (its 68-byte block
// says nothing). A lookup grid is judged with the boxes as shown.
TEST(MuxOwnerRule, FamilyOwnsTheTablesItsBlocksSend)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    const GridRows onto16{{"Number", "InputPort", "Input PID", "Output PID"}, {"1", "ASI 1", "4000", "16"}};
    for (const bool nit : {false, true}) {
        SCOPED_TRACE(nit ? "NIT sent" : "NIT not sent");
        muxscr::MuxScrData d;
        d.param = QByteArray(68, '\0');
        d.param[6] = char(nit ? 0x0F : 0x0B);
        d.lut = muxscr::LutBlock({{0, 0, 4000, 16}}, true);
        EXPECT_EQ(StoredPidClashes(d.output(), muxscr::CaPidOwnersOf(d)).empty(), !nit);
        sink.shown.clear();
        EXPECT_EQ(muxscr::LutGridOwnersClear(d, onto16, false, muxscr::CarriedByBoxes({true, true, nit, true})), !nit);
        EXPECT_EQ(sink.shown, nit ? QStringList{"Lut 1:Output PID, NIT PID 16" + Conflict} : QStringList{});
        // The box as shown, not as the block holds it.
        EXPECT_EQ(muxscr::LutGridOwnersClear(d, onto16, false, muxscr::CarriedByBoxes({true, true, !nit, true})), nit);

        ipencmux::IPEncMuxData ip;
        ip.param.PSIEnable = nit ? 0x0F : 0x0B;
        ip.mux.param = QByteArray(68, char(0xFF));
        ip.mux.lut = d.lut;
        EXPECT_EQ(StoredPidClashes(ip.mux.output(), ipencmux::HeldOwners(ip)).empty(), !nit);
    }
    SetMainWindowSink(nullptr);
}

// A refusal onto a PID a table goes out on names the table beside the owner
// that met it, whatever that owner: a lookup row, a program's stream, a CA
// channel's EMM PID, an ECM PID or an EMM entry. The null PID carries no
// table: a stream there names only itself.
TEST(MuxOwnerRule, RefusalOntoATablePidNamesTheTable)
{
    const struct {
        const char *name;
        uint16_t pid;
        QString table;
    } tables[] = {{"PAT", 0, "PAT PID 0"}, {"CAT", 1, "CAT PID 1"}, {"NIT", 16, "NIT PID 16"}, {"SDT", 17, "SDT PID 17"}};
    enum Owner { Lookup, Stream, ChannelEmm, Ecm, EmmEntry };
    const struct {
        const char *name;
        Owner owner;
        QString title;
    } owners[] = {{"lookup row", Lookup, "Lut 1:Output PID"},
                  {"stream", Stream, "A:VID PID Output Value"},
                  {"channel EMM PID", ChannelEmm, "Channel 1 EMM PID"},
                  {"ECM PID", Ecm, "ECM PID %1"},
                  {"EMM entry", EmmEntry, "EMM PID %1"}};
    RecordingSink sink;
    SetMainWindowSink(&sink);
    for (const auto &t : tables)
        for (const auto &o : owners) {
            SCOPED_TRACE(std::string(t.name) + " met by a " + o.name);
            auto m = NewMuxTwoPrograms();
            OutputTSTable &out = m->outputs[0];
            CaPidOwners ca;
            switch (o.owner) {
            case Lookup: ca = WithLookup({}, {{1, 0, 0x500, t.pid}}); break;
            case Stream: ASSERT_TRUE(out.setPidU16(0, 0, OutputPidField::OutputPid, t.pid)); break;
            case ChannelEmm: ca.channelEmmPid = {t.pid, NullPid}; break;
            case Ecm:
                ca.ecmChannel = {true, false};
                ASSERT_TRUE(out.setSlotU16(0, OutputSlot::ScrambleMode, 1));
                ASSERT_TRUE(out.setSlotU16(0, OutputSlot::EcmPids, t.pid));
                break;
            case EmmEntry:
                out.setEmmCount(1);
                ASSERT_TRUE(out.setEmm(0, OutputEmmEntry{0, 0, 0x600, 0, uint16_t(0x2000 | t.pid)}));
                break;
            }
            const QString title = o.title.contains(QLatin1String("%1")) ? o.title.arg(t.pid) : o.title;
            const auto clash = FindOutputPidClash(out, ca);
            ASSERT_TRUE(clash);
            EXPECT_EQ(clash->pid, t.pid);
            EXPECT_EQ(clash->otherTitle, t.table);
            sink.shown.clear();
            EXPECT_FALSE(CheckOutputPids(out, {}, ca));
            EXPECT_EQ(sink.shown, QStringList{title + ", " + t.table + Conflict});
        }
    auto m = NewMuxTwoPrograms();
    ASSERT_TRUE(m->outputs[0].setPidU16(0, 0, OutputPidField::OutputPid, NullPid));
    sink.shown.clear();
    EXPECT_FALSE(CheckOutputPids(m->outputs[0]));
    EXPECT_EQ(sink.shown, QStringList{"A:VID PID Output Value" + Conflict});
    SetMainWindowSink(nullptr);
}

// The PID a disabled stream keeps is held at every edit: Add and the EMM
// page refuse it, and so do a lookup row, a CA channel's EMM PID and an ECM
// PID of a scrambled program.
TEST(MuxOwnerRule, DisabledStreamsPidIsHeldAtEveryEdit)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    auto t = NewMuxTwoPrograms();
    OutputTSTable &out = t->outputs[0];
    ASSERT_TRUE(out.setPidU16(1, 0, OutputPidField::OutputPid, 0x4000 | 800)); // B's video disabled on 800
    EXPECT_TRUE(IsOutputPidTaken(out, 800));

    CaPidOwners row = WithLookup({}, {{1, 0, 0x500, 800}}, true);
    EXPECT_FALSE(CheckOutputPids(out, {}, row.atPort(0)));
    CaPidOwners channel;
    channel.channelEmmPid = {800, NullPid};
    EXPECT_FALSE(CheckOutputPids(out, {}, channel));
    CaPidOwners ecm;
    ecm.ecmChannel = {true, false};
    ASSERT_TRUE(out.setSlotU16(0, OutputSlot::ScrambleMode, 1));
    ASSERT_TRUE(out.setSlotU16(0, OutputSlot::EcmPids, 800));
    EXPECT_FALSE(CheckOutputPids(out, {}, ecm));
    ASSERT_TRUE(out.setSlotU16(0, OutputSlot::EcmPids, 801));
    EXPECT_TRUE(CheckOutputPids(out, {}, ecm));
    SetMainWindowSink(nullptr);
}

// An EMM value that is not a number gives the number parser's conversion
// error, a number out of range the range message under the field's title;
// nothing changes either way.
TEST(MuxOwnerRule, EmmValueThatIsNotANumberGivesTheConversionError)
{
    const struct {
        const char *name;
        QString output, input;
        QString shown;
    } cases[] = {
        {"output text", "12a", "5", "'12a' is not a valid integer value"},
        {"output empty", "", "5", "'' is not a valid integer value"},
        {"input text", "100", "x", "'x' is not a valid integer value"},
        {"output past 8191", "8192", "5", "EMM PID Output Value:ExceedValueRange0~8191"},
        {"input past 8191", "100", "9000", "EMM PID Input Value:ExceedValueRange0~8191"},
    };
    RecordingSink sink;
    SetMainWindowSink(&sink);
    auto t = NewMuxTwoPrograms();
    t->inputs[4].setHead(100, 0x14, 4, 0);
    t->inputs[4].setEmmPids(std::vector<uint16_t>{0x600});
    ASSERT_EQ(AddItems(*t, {{{AddItem::Kind::Emm, 4, 0}}}, Port0, loadsFine).emmsAdded, 1);
    auto old = OldMuxWith(0x0F);
    old->output.setEmmCount(1);
    ASSERT_TRUE(old->output.setEmm(0, OutputEmmEntry{0, 0, 0x600, 0, 8000}));
    MuxProgramPage page;
    page.emmIndex = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = t->outputs[0].bytes(), oldBefore = old->output.bytes();
        sink.shown.clear();
        EXPECT_FALSE(CommitEmmEdit(c.output, c.input, *t, 0, 0));
        EXPECT_EQ(sink.shown, QStringList{c.shown});
        sink.shown.clear();
        EXPECT_FALSE(ApplyEmmPage(*old, page, c.input, c.output));
        EXPECT_EQ(sink.shown, QStringList{c.shown});
        EXPECT_EQ(t->outputs[0].bytes(), before);
        EXPECT_EQ(old->output.bytes(), oldBefore);
    }
    SetMainWindowSink(nullptr);
}

} // namespace ownerrule_test
