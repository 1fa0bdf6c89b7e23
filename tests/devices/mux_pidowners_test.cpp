// One owner per output PID, and a step refused only for a clash it makes
// itself: a clash the device's table already holds is named and stops no
// other step; the multiplexer-scrambler's CA channels and scrambled programs
// own their EMM and ECM PIDs like any program.

#include "devices/mux/muxtableparts.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/oldmuxassignment.h"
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
        if (clash)
            EXPECT_EQ(clash->title, c.title);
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
