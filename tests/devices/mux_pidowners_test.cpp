// One owner per output PID, and a step refused only for a clash it makes
// itself: a clash the device's table already holds is named and stops no
// other step; the multiplexer-scrambler's CA channels and scrambled programs
// own their EMM and ECM PIDs like any program.

#include "devices/mux/muxtableparts.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/mux/outputassignment.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/mux/programpage.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/oldmuxfixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mux;
namespace T = NewMuxPageTexts;

namespace {

using Pid = InputPortTable::Pid;

const TableLoader loadsFine = [](int, int) { return true; };
constexpr int Port0[] = {0};
constexpr uint16_t StoredEmm = 8451; // EMM PID 1 of input 9; goes out as 259

// Output port 0 holds program 2 of input 0 (PMT PID 259) and, as a device
// may hold it, EMM 8451 of input 9, which goes out on 259 too.
class StoredClash : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainWindowSink(&sink);
        t = std::make_unique<NewMuxTables>();
        t->reset();
        InputPortTable &in = t->inputs[0];
        in.setHead(100, 0x10, 0, 3);
        for (int k = 0; k < 3; ++k) {
            const std::vector<Pid> pids{{2, uint16_t(0x100 + 16 * k)}, {4, uint16_t(0x101 + 16 * k)}};
            in.setProgram(k, uint16_t(k + 1), uint16_t(0x20 + k), pids[0].pid, 1, "S" + QByteArray::number(k), "P",
                          pids);
        }
        const AssignReport r = AddItems(*t, {{{AddItem::Kind::Program, 0, 2}}}, Port0, loadsFine);
        ASSERT_EQ(r.programsAdded, 1);
        ASSERT_EQ(out().pmtPid(0), 259);
        out().setEmmCount(1);
        ASSERT_TRUE(out().setEmm(0, {9, 0, 0x601, 0, StoredEmm}));
        stored = out().bytes();
        sink.shown.clear();
    }
    void TearDown() override { SetMainWindowSink(nullptr); }
    OutputTSTable &out() { return t->outputs[0]; }
    GridRows gridOf(int slot)
    {
        GridRows rows{T::GridTitles};
        rows += BuildProgramGrid(out().program(slot), InputPmtPidOf(t->inputs, out(), slot), true).rows;
        return rows;
    }
    ProgramPageValues valuesOf(int slot)
    {
        return {QString::fromLatin1(out().serviceName(slot)), QString::fromLatin1(out().providerName(slot)),
                ServiceTypeIndex(out().serviceType(slot)), false, false};
    }
    ProgramEdit commit(GridRows &rows, const ProgramPageValues &v, int slot)
    {
        return CommitProgramEdit(rows, v, *t, 0, slot, 0, MakeOldPids(out(), slot));
    }

    RecordingSink sink;
    std::unique_ptr<NewMuxTables> t;
    QByteArray stored;
};

} // namespace

// The clash is named once with its PID and both owners, and a send of the
// table as read passes; a send that adds an owner to it does not.
TEST_F(StoredClash, IsNamedWithBothOwnersAndDoesNotStopTheSend)
{
    TellStoredPidClashes(out());
    EXPECT_EQ(sink.shown, QStringList{"PID 259: EMM PID 259, S2:PMT PID Output Value Conflict With Other PID!"});

    sink.shown.clear();
    const PidClashes read = StoredPidClashes(out());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].pid, 259);
    EXPECT_TRUE(CheckOutputPids(out(), read));
    EXPECT_TRUE(sink.shown.isEmpty());

    // The program's video moved onto 259 is a third owner the device never had.
    ASSERT_TRUE(out().setPidU16(0, 0, OutputPidField::OutputPid, 259));
    EXPECT_FALSE(CheckOutputPids(out(), read));
    EXPECT_EQ(sink.shown, QStringList{"S2:VID PID Output Value:Conflict With Other PID!"});
}

// Steps that leave both owners where they were pass; so does one that
// moves an owner clear of the other.
TEST_F(StoredClash, StepsThatDoNotMakeItPass)
{
    const AssignReport added = AddItems(*t, {{{AddItem::Kind::Program, 0, 0}}}, Port0, loadsFine);
    EXPECT_EQ(added.programsAdded, 1);
    EXPECT_TRUE(out().used(1));
    EXPECT_TRUE(sink.shown.isEmpty());

    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        GridRows rows = gridOf(slot);
        ProgramPageValues v = valuesOf(slot);
        v.serviceName = QStringLiteral("Renamed");
        EXPECT_TRUE(commit(rows, v, slot).ok);
        EXPECT_EQ(out().serviceName(slot), QByteArray("Renamed"));
        EXPECT_TRUE(sink.shown.isEmpty());
    }

    const auto cats = FirstInputCats(t->inputPsi);
    EXPECT_TRUE(ChangeEmmOutputPid(out(), 0, 259, cats, t->outputPsi[0].cat)); // typed back as shown
    EXPECT_EQ(out().emm(0).outputEmmPid, StoredEmm);
    EXPECT_TRUE(ChangeEmmOutputPid(out(), 0, 600, cats, t->outputPsi[0].cat));
    EXPECT_EQ(out().emm(0).outputEmmPid, 600);
    EXPECT_FALSE(FindOutputPidClash(out()));
}

// A step that moves one of the two owners must leave it clear of every
// other owner; a refused step changes nothing.
TEST_F(StoredClash, StepsThatMakeANewClashAreRefused)
{
    (void)AddItems(*t, {{{AddItem::Kind::Program, 0, 0}}}, Port0, loadsFine);
    const QByteArray before = out().bytes();
    const auto cats = FirstInputCats(t->inputPsi);
    EXPECT_FALSE(ChangeEmmOutputPid(out(), 0, 257, cats, t->outputPsi[0].cat));
    EXPECT_EQ(sink.shown, QStringList{"EMM PID 257:Conflict With Other PID!"});
    EXPECT_EQ(out().bytes(), before);

    sink.shown.clear();
    GridRows rows = gridOf(1);
    rows[2][3] = QStringLiteral("259"); // the other program's PMT PID onto the clash
    const ProgramEdit e = commit(rows, valuesOf(1), 1);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.conflictLabel, QStringLiteral("PMT PID"));
    EXPECT_EQ(out().bytes(), before);
}

// The EMM page and "Remap PID" refuse what an Add refuses.
TEST(MuxPidOwners, EmmPageRefusesTheNullPidAsAddDoes)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    auto t = std::make_unique<NewMuxTables>();
    t->reset();
    t->inputs[4].setHead(100, 0x14, 4, 0);
    const std::vector<uint16_t> emms{0x600, 0x601, 0x602, 0x603};
    t->inputs[4].setEmmPids(emms);
    const AssignReport r = AddItems(*t, {{{AddItem::Kind::Emm, 4, 3}}}, Port0, loadsFine);
    ASSERT_EQ(r.emmsAdded, 1);
    OutputTSTable &out = t->outputs[0];
    const QByteArray before = out.bytes();
    EXPECT_FALSE(ChangeEmmOutputPid(out, 0, 8191, FirstInputCats(t->inputPsi), t->outputPsi[0].cat));
    EXPECT_EQ(sink.shown, QStringList{"EMM PID 8191:Conflict With Other PID!"});
    EXPECT_EQ(out.bytes(), before);
    SetMainWindowSink(nullptr);
}

// A program of 51 PIDs runs past its block of 50 onto the next slot's
// first PID: "Remap PID" is refused and the table keeps its numbers.
TEST(MuxPidOwners, RemapThatMakesAClashIsRefused)
{
    oldmuxtest::AnsweringSink sink;
    const oldmuxtest::SinkGuard guard(&sink);
    auto t = std::make_unique<OldMuxTables>();
    t->reset();
    std::vector<Pid> longProgram;
    for (int k = 0; k < 51; ++k)
        longProgram.push_back({2, uint16_t(0x100 + k)});
    oldmuxtest::UseSlot(t->output, 0, 0, 1, longProgram);
    oldmuxtest::UseSlot(t->output, 1, 0, 2, {{2, 0x300}});
    const QByteArray before = t->output.bytes();
    EXPECT_FALSE(RemapMuxPids(*t));
    EXPECT_EQ(t->output.bytes(), before);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Title, QStringLiteral("P2:VID PID Output Value"));
    EXPECT_EQ(sink.boxes[0].Text, QStringLiteral("Conflict With Other PID!"));
}

// The CA owners of a multiplexer-scrambler: a channel in use sends its EMMs
// on its EMM PID and the ECMs of the programs scrambled on it on their ECM
// PIDs. Programs scrambled on one channel may share an ECM PID.
TEST(MuxPidOwners, CaChannelsOwnTheirEmmAndEcmPids)
{
    auto t = std::make_unique<NewMuxTables>();
    t->reset();
    InputPortTable &in = t->inputs[0];
    in.setHead(100, 0x10, 0, 2);
    const std::vector<Pid> a{{2, 0x100}}, b{{2, 0x110}};
    in.setProgram(0, 1, 0x20, 0x100, 1, "A", "P", a);
    in.setProgram(1, 2, 0x21, 0x110, 1, "B", "P", b);
    OutputTSTable &out = t->outputs[0];
    ASSERT_EQ(AddOutputProgram(in, 0, 0, out, 0), 0); // video on 769
    ASSERT_EQ(AddOutputProgram(in, 0, 1, out, 0), 1); // video on 771
    const auto scramble = [&](int slot, uint16_t ecm1, uint16_t ecm2) {
        ASSERT_TRUE(out.setSlotU16(slot, OutputSlot::ScrambleMode, 1));
        ASSERT_TRUE(out.setSlotU16(slot, OutputSlot::EcmPids, ecm1));
        ASSERT_TRUE(out.setSlotU16(slot, OutputSlot::EcmPids + 2, ecm2));
    };
    scramble(0, 0x1000, 0x1001);
    scramble(1, 0x1000, 0x1001);
    CaPidOwners both;
    both.ecmChannel = {true, true};
    both.channelEmmPid = {7936, 7937};

    const struct {
        const char *name;
        std::function<void(OutputTableImage &, CaPidOwners &)> change;
        std::optional<uint16_t> clashPid; // none: the table keeps the rule
        QString title;
    } cases[] = {
        {"shared ECM PIDs", [](OutputTableImage &, CaPidOwners &) {}, {}, {}},
        {"channel 1's EMM PID on a video", [](OutputTableImage &, CaPidOwners &c) { c.channelEmmPid[0] = 771; },
         771, QStringLiteral("B:PCR PID Output Value")}, // the PCR rides on the video
        {"an ECM PID on a video", [](OutputTableImage &o, CaPidOwners &) { o.setSlotU16(1, OutputSlot::EcmPids, 769); },
         769, QStringLiteral("ECM PID 769")},
        {"one ECM PID on both channels", [](OutputTableImage &o, CaPidOwners &) {
             o.setSlotU16(1, OutputSlot::EcmPids + 2, 0x1000);
         }, 0x1000, QStringLiteral("ECM PID 4096")},
        {"the ECM PID of a channel not in use", [](OutputTableImage &o, CaPidOwners &c) {
             o.setSlotU16(1, OutputSlot::EcmPids + 2, 769);
             c.ecmChannel[1] = false;
         }, {}, {}},
        {"a clear program's ECM field", [](OutputTableImage &o, CaPidOwners &) {
             o.setSlotU16(1, OutputSlot::ScrambleMode, 0);
             o.setSlotU16(1, OutputSlot::EcmPids, 769);
         }, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray kept = out.bytes();
        CaPidOwners ca = both;
        c.change(out, ca);
        const auto clash = FindOutputPidClash(out, ca);
        EXPECT_EQ(clash ? std::optional<uint16_t>(clash->pid) : std::nullopt, c.clashPid);
        if (clash) {
            EXPECT_EQ(clash->title, c.title);
        }
        out.bytes() = kept;
    }
}

// An Add whose first stream would land on channel 1's EMM PID leaves the
// program out with the conflict message; without the channel it goes in.
TEST(MuxPidOwners, AddMeetingAChannelEmmPidIsRefused)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    const PidBandsOf toTheChannel = [](int) { return PidBands{7935, 7935}; }; // first stream on 7936
    CaPidOwners ca;
    ca.channelEmmPid[0] = 7936;
    for (const bool channelInUse : {true, false}) {
        SCOPED_TRACE(channelInUse);
        sink.shown.clear();
        auto t = std::make_unique<NewMuxTables>();
        t->reset();
        t->inputs[0].setHead(100, 0x10, 0, 1);
        const std::vector<Pid> pids{{2, 0x100}};
        t->inputs[0].setProgram(0, 1, 0x20, 0x1FFF, 1, "A", "P", pids);
        const AssignReport r = AddItems(*t, {{{AddItem::Kind::Program, 0, 0}}}, Port0, loadsFine, toTheChannel,
                                        channelInUse ? ca : CaPidOwners{});
        EXPECT_EQ(r.programsAdded, channelInUse ? 0 : 1);
        EXPECT_EQ(t->outputs[0].used(0), !channelInUse);
        EXPECT_EQ(sink.shown, channelInUse ? QStringList{"A:VID PID Output Value:Conflict With Other PID!"}
                                           : QStringList{});
    }
    SetMainWindowSink(nullptr);
}

// ---- lookup rows ----

namespace {

// Output port 0 of a new multiplexer with programs A (PMT PID 257, video
// and PCR on 769, audio) and B (PMT PID 258, video and PCR) of input 0.
std::unique_ptr<NewMuxTables> TwoPrograms()
{
    auto t = std::make_unique<NewMuxTables>();
    t->reset();
    InputPortTable &in = t->inputs[0];
    in.setHead(100, 0x10, 0, 2);
    const std::vector<Pid> a{{2, 0x100}, {4, 0x101}}, b{{2, 0x110}};
    in.setProgram(0, 1, 0x20, 0x100, 1, "A", "P", a);
    in.setProgram(1, 2, 0x21, 0x110, 1, "B", "P", b);
    const AssignReport r = AddItems(*t, {{{AddItem::Kind::Program, 0, 0}, {AddItem::Kind::Program, 0, 1}}}, Port0,
                                    loadsFine);
    EXPECT_EQ(r.programsAdded, 2);
    return t;
}

} // namespace

// A lookup row owns its output PID on its output port as a program's stream
// does: one input PID of one input port may go out there, nothing else.
// The refusal names both owners, the row by its grid and number.
TEST(MuxPidOwners, LookupRowsOwnTheirOutputPids)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    auto t = TwoPrograms();
    const OutputTSTable &out = t->outputs[0];
    ASSERT_EQ(out.pmtPid(0), 257);
    ASSERT_EQ(out.pidU16(0, 0, OutputPidField::OutputPid), 769);
    const QString conflict = QStringLiteral(":Conflict With Other PID!");
    const struct {
        const char *name;
        std::vector<LutEntry> lut;
        bool byPort;
        QString shown; // empty: the table keeps the rule
    } cases[] = {
        {"a row onto a PMT PID", {{0, 0, 0x500, 257}}, false, "A:PMT PID Output Value, Lut 1:Output PID" + conflict},
        {"a row carrying the program's own stream", {{0, 0, 0x100, 769}}, false, {}},
        {"another input's PID onto a stream", {{1, 0, 0x100, 769}}, false,
         "A:PCR PID Output Value, Lut 1:Output PID" + conflict},
        {"a row onto the PAT", {{0, 0, 0x500, 0}}, false, "Lut 1:Output PID, PAT PID 0" + conflict},
        {"a row onto the null PID sends nothing", {{0, 0, 0x500, 8191}}, false, {}},
        {"a flag bit above the 13 PID bits", {{0, 0, 0x500, 0x2000 | 258}}, false,
         "B:PMT PID Output Value, Lut 1:Output PID" + conflict},
        {"two rows of one input PID", {{0, 0, 0x500, 600}, {0, 0, 0x500, 600}}, false, {}},
        {"two inputs onto one PID", {{0, 0, 0x500, 600}, {1, 0, 0x500, 600}}, false,
         "Lut 2:Output PID, Lut 1:Output PID" + conflict},
        {"a row of another output port", {{0, 1, 0x500, 257}}, true, {}},
        {"rows numbered in their port's grid", {{0, 1, 0x500, 600}, {0, 0, 0x500, 601}, {0, 0, 0x501, 258}}, true,
         "B:PMT PID Output Value, Port 1 Lut 2:Output PID" + conflict},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sink.shown.clear();
        const bool ok = CheckOutputPids(out, {}, WithLookup({}, c.lut, c.byPort).atPort(0));
        EXPECT_EQ(ok, c.shown.isEmpty());
        EXPECT_EQ(sink.shown, c.shown.isEmpty() ? QStringList{} : QStringList{c.shown});
    }
    SetMainWindowSink(nullptr);
}

// A lookup clash the device holds is named once, with the port on a device
// with several outputs, and stops no send; another owner on it does.
TEST(MuxPidOwners, StoredLookupClashIsNamedOnceAndDoesNotBlock)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    auto t = TwoPrograms();
    const OutputTSTable &out = t->outputs[0];
    const CaPidOwners lut = WithLookup({}, {{0, 0, 0x500, 257}});
    const PidClashes stored = TakeStoredPidClashes(out, lut, OutputBlockRefusalTitle(0));
    EXPECT_EQ(sink.shown, QStringList{"OutputPort1:PID 257: A:PMT PID Output Value, Lut 1:Output PID Conflict With "
                                      "Other PID!"});
    sink.shown.clear();
    EXPECT_TRUE(CheckOutputPids(out, stored, lut));
    EXPECT_TRUE(sink.shown.isEmpty());
    EXPECT_FALSE(CheckOutputPids(out, stored, WithLookup({}, {{0, 0, 0x500, 257}, {1, 0, 0x500, 257}})));
    EXPECT_EQ(sink.shown, QStringList{"Lut 2:Output PID, Lut 1:Output PID:Conflict With Other PID!"});
    SetMainWindowSink(nullptr);
}

// Programs, EMM entries and channels meet a lookup row as they meet each
// other: the step is refused with both owners named and changes nothing.
TEST(MuxPidOwners, StepsOntoALookupRowArePreventedOrRefused)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    auto t = TwoPrograms();
    OutputTSTable &out = t->outputs[0];
    const CaPidOwners lut = WithLookup({}, {{3, 0, 0x500, 600}}, true); // row 1 of port 1's grid

    // The program page: A's audio onto the row's PID.
    GridRows rows{T::GridTitles};
    rows += BuildProgramGrid(out.program(0), InputPmtPidOf(t->inputs, out, 0), true).rows;
    int audio = 1;
    while (audio < rows.size() && rows[audio].value(0) != QStringLiteral("AUD PID"))
        ++audio;
    ASSERT_LT(audio, rows.size());
    rows[audio][3] = QStringLiteral("600");
    const QByteArray before = out.bytes();
    const ProgramPageValues values{QStringLiteral("A"), QStringLiteral("P"), ServiceTypeIndex(out.serviceType(0)),
                                   false, false};
    const ProgramEdit edit = CommitProgramEdit(rows, values, *t, 0, 0, 0, MakeOldPids(out, 0), std::nullopt, lut);
    EXPECT_FALSE(edit.ok);
    EXPECT_EQ(edit.conflictLabel, QStringLiteral("AUD PID"));
    EXPECT_EQ(sink.shown, QStringList{"A:AUD PID Output Value, Port 1 Lut 1:Output PID:Conflict With Other PID!"});
    EXPECT_EQ(out.bytes(), before);

    // The EMM page.
    sink.shown.clear();
    t->inputs[4].setHead(100, 0x14, 4, 0);
    t->inputs[4].setEmmPids(std::vector<uint16_t>{0x600});
    ASSERT_EQ(AddItems(*t, {{{AddItem::Kind::Emm, 4, 0}}}, Port0, loadsFine, {}, lut).emmsAdded, 1);
    const QByteArray withEmm = out.bytes();
    EXPECT_FALSE(ChangeEmmOutputPid(out, 0, 600, FirstInputCats(t->inputPsi), t->outputPsi[0].cat, lut.atPort(0)));
    EXPECT_EQ(sink.shown, QStringList{"EMM PID 600, Port 1 Lut 1:Output PID:Conflict With Other PID!"});
    EXPECT_EQ(out.bytes(), withEmm);

    // An Add whose PMT PID the row holds leaves the program out.
    sink.shown.clear();
    auto fresh = std::make_unique<NewMuxTables>();
    fresh->reset();
    fresh->inputs[0] = t->inputs[0];
    const AssignReport added =
        AddItems(*fresh, {{{AddItem::Kind::Program, 0, 0}}}, Port0, loadsFine, {}, WithLookup({}, {{0, 0, 0x500, 257}}, true));
    EXPECT_EQ(added.programsAdded, 0);
    EXPECT_FALSE(fresh->outputs[0].used(0));
    EXPECT_EQ(sink.shown, QStringList{"A:PMT PID Output Value, Port 1 Lut 1:Output PID:Conflict With Other PID!"});

    // A CA channel's EMM PID on the row's.
    CaPidOwners channel = lut.atPort(0);
    channel.channelEmmPid[0] = 600;
    const auto clash = FindOutputPidClash(out, channel);
    ASSERT_TRUE(clash);
    EXPECT_TRUE(clash->namesBoth);
    EXPECT_EQ(clash->title, QStringLiteral("Port 1 Lut 1:Output PID"));
    EXPECT_EQ(clash->otherTitle, QStringLiteral("Channel 1 EMM PID"));
    SetMainWindowSink(nullptr);
}

// "Apply Parameters" of the old multiplexer: a lookup table onto the
// program's video does not go out; the same row elsewhere does.
TEST(MuxPidOwners, OldMuxLookupSendMeetsThePrograms)
{
    oldmuxtest::AnsweringSink sink;
    const oldmuxtest::SinkGuard guard(&sink);
    auto t = std::make_unique<OldMuxTables>();
    t->reset();
    oldmuxtest::UseSlot(t->output, 0, 0, 1, {{2, 0x300}});
    EXPECT_FALSE(CheckMuxLutOwners(*t, {{1, 0, 4000, 0x300}}, true, t->param));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Title, QStringLiteral("P1:VID PID Output Value, Lut 1:Output PID"));
    EXPECT_EQ(sink.boxes[0].Text, QStringLiteral("Conflict With Other PID!"));
    EXPECT_TRUE(CheckMuxLutOwners(*t, {{1, 0, 4000, 4000}}, true, t->param));
    EXPECT_TRUE(CheckMuxLutOwners(*t, {{0, 0, 0x300, 0x300}}, true, t->param)); // the program's own stream
    EXPECT_TRUE(CheckMuxLutOwners(*t, {{1, 0, 4000, 0x300}}, false, t->param)); // no table goes out

    // The grid as "Add" sees it: rows not yet whole are not read.
    const GridRows rows{{"Number", "InputPort", "Input PID", "Output PID"},
                        {"1", "ASI 2", "4000", QString::number(0x300)},
                        {"2", "ASI 2", "", ""}};
    EXPECT_FALSE(CheckMuxLutGridOwners(*t, rows, t->param));
    EXPECT_TRUE(CheckMuxLutGridOwners(*t, GridRows{rows[0], rows[2]}, t->param));
}

// The EMM page refuses the PID a disabled stream keeps, as "Add" does.
TEST(MuxPidOwners, EmmPageRefusesADisabledStreamsPidAsAddDoes)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    auto t = TwoPrograms();
    OutputTSTable &out = t->outputs[0];
    ASSERT_TRUE(out.setPidU16(1, 0, OutputPidField::OutputPid, 0x4000 | 800)); // B's video disabled on 800
    t->inputs[4].setHead(100, 0x14, 4, 0);
    t->inputs[4].setEmmPids(std::vector<uint16_t>{0x600});
    ASSERT_EQ(AddItems(*t, {{{AddItem::Kind::Emm, 4, 0}}}, Port0, loadsFine).emmsAdded, 1);
    EXPECT_TRUE(IsOutputPidTaken(out, 800));
    const QByteArray before = out.bytes();
    EXPECT_FALSE(ChangeEmmOutputPid(out, 0, 800, FirstInputCats(t->inputPsi), t->outputPsi[0].cat));
    EXPECT_EQ(sink.shown, QStringList{"EMM PID 800:Conflict With Other PID!"});
    EXPECT_EQ(out.bytes(), before);
    EXPECT_TRUE(ChangeEmmOutputPid(out, 0, 801, FirstInputCats(t->inputPsi), t->outputPsi[0].cat));
    SetMainWindowSink(nullptr);
}
