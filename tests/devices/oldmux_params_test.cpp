#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/mux/oldmuxtexts.h"

#include "psi/sectionbuild.h"
#include "support/oldmuxfixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mux;
using namespace oldmuxtest;
namespace T = OldMuxTexts;

namespace {

std::unique_ptr<OldMuxTables> freshTables()
{
    auto t = std::make_unique<OldMuxTables>();
    t->reset();
    t->param = QByteArray(MuxParamSize, '\0');
    return t;
}

struct Recorded {
    QStringList informed;
    QStringList titles;
    QStringList asked;
    bool answer = true;
    MuxDialogs dialogs()
    {
        return {[this](const QString &title, const QString &text, int) {
                    titles << title;
                    informed << text;
                },
                [this](const QString &title, const QString &text) {
                    asked << title + QLatin1Char('|') + text;
                    return answer;
                },
                QStringLiteral("Mux 1")};
    }
};

// Inputs 0 and 1 with two programs each, all four in the output, with an
// EMM entry from each input; the output PMT, SDT and CAT count as loaded.
std::unique_ptr<OldMuxTables> outputOfTwoInputs()
{
    auto t = freshTables();
    FillPort(t->inputs[0], 0, {{{2, 0x100}}, {{2, 0x110}}}, {}, {0x20});
    FillPort(t->inputs[1], 1, {{{2, 0x200}}, {{3, 0x210}}}, {}, {0x30});
    std::vector<AddGroup> groups{{{AddItem::Kind::Program, 0, 0}, {AddItem::Kind::Program, 0, 1},
                                  {AddItem::Kind::Program, 1, 0}, {AddItem::Kind::Program, 1, 1},
                                  {AddItem::Kind::Emm, 0, 0}, {AddItem::Kind::Emm, 1, 0}}};
    AddMuxItems(*t, groups, [](int) { return true; });
    t->outputPsi.pmtLoaded = t->outputPsi.sdtLoaded = t->outputPsi.catLoaded = true;
    return t;
}

} // namespace

TEST(OldMuxParams, SheetAndBlockRoundTripKeepingTheUntouchedBytes)
{
    QByteArray param(MuxParamSize, char(0x5A));
    MuxParamControls c;
    c.bitrate = QStringLiteral(" 38000 ");
    c.packetLength = 1;
    c.outputMode = 0;
    c.enables = {true, true, false, true};
    c.intervals = {0, 1, 2, 4};
    WriteMuxParam(param, c);
    EXPECT_EQ(MuxParamBitrate(param), 38000u);
    EXPECT_EQ(param.mid(4, 7), QByteArray::fromHex("01005b01020305"));
    EXPECT_EQ(param.mid(11), QByteArray(5, char(0x5A)));
    const MuxParamControls back = MuxControlsOf(param);
    EXPECT_EQ(back.bitrate, QStringLiteral("38000"));
    EXPECT_EQ(back.enables, c.enables);
    EXPECT_EQ(back.intervals, c.intervals); // "300ms" is stored as 3
}

// A stored byte that no list item names selects nothing and goes back as
// it came; a byte with an item is shown by it.
TEST(OldMuxParams, ListBytesWithoutAnItemGoBackUnchanged)
{
    const struct {
        const char *bytes4to10; // packet length, output mode, enables, four intervals
        int packetLength, outputMode;
        std::array<int, 4> intervals;
    } cases[] = {
        {"02030f00060309", -1, -1, {-1, -1, 2, -1}},
        {"ff0100010500ff", -1, 1, {0, 4, -1, -1}},
        {"01000f01020304", 1, 0, {0, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        QByteArray param(MuxParamSize, char(0x5A));
        param.replace(4, 7, QByteArray::fromHex(c.bytes4to10));
        const QByteArray loaded = param;
        const MuxParamControls shown = MuxControlsOf(param);
        EXPECT_EQ(shown.packetLength, c.packetLength) << c.bytes4to10;
        EXPECT_EQ(shown.outputMode, c.outputMode) << c.bytes4to10;
        EXPECT_EQ(shown.intervals, c.intervals) << c.bytes4to10;
        WriteMuxParam(param, shown);
        EXPECT_EQ(param.toHex(), loaded.toHex()) << c.bytes4to10;
    }
}

TEST(OldMuxParams, BitrateLimitsAtApply)
{
    EXPECT_FALSE(CheckApplyBitrate(QStringLiteral("200000")));
    EXPECT_EQ(CheckApplyBitrate(QStringLiteral("200001")), T::BitrateRangeAtApply);
    EXPECT_EQ(CheckApplyBitrate(QStringLiteral("12a")), T::ParamFormatError);
}

TEST(OldMuxParams, LookupGridReadsPortsAndKeepsOutputPortBytes)
{
    AnsweringSink sink;
    SinkGuard guard(&sink);
    std::vector<LutEntry> lut{{0, 3, 10, 20}};
    bool hasLut = true;
    GridRows rows = MuxLutGridRows({});
    EXPECT_TRUE(ReadMuxLutGrid(rows, lut, hasLut));
    EXPECT_FALSE(hasLut); // a grid whose only row is empty sends no table
    EXPECT_TRUE(lut.empty());

    lut = {{0, 3, 10, 20}};
    rows = MuxLutGridRows({{7, 0, 100, 200}, {1, 0, 101, 201}});
    EXPECT_EQ(rows[1], (QStringList{"1", "ASI 8", "100", "200"}));
    EXPECT_TRUE(ReadMuxLutGrid(rows, lut, hasLut));
    ASSERT_EQ(lut.size(), 2u);
    EXPECT_EQ(lut[0], (LutEntry{7, 3, 100, 200}));
    EXPECT_EQ(lut[1], (LutEntry{1, 0, 101, 201}));

    rows[2][2] = QStringLiteral("x1");
    const auto kept = lut;
    EXPECT_FALSE(ReadMuxLutGrid(rows, lut, hasLut));
    EXPECT_EQ(lut, kept);
    EXPECT_TRUE(sink.sawText(T::ParamFormatError));
}

// A lookup PID above 8191 the device holds goes back as stored: only a
// cell that is no number, or past what the entry's 16 bits hold, stops
// "Apply Parameters".
TEST(OldMuxParams, StoredLookupPidsPastThirteenBitsGoBackAsStored)
{
    AnsweringSink sink;
    SinkGuard guard(&sink);
    const struct {
        const char *in, *out;
        bool read;
    } cases[] = {{"8191", "8191", true}, {"8192", "100", true}, {"100", "65535", true},
                 {"65536", "100", false}, {"100", "x1", false}};
    for (const auto &c : cases) {
        std::vector<LutEntry> lut;
        bool hasLut = false;
        GridRows rows = MuxLutGridRows({{0, 0, 1, 2}});
        rows[1][2] = QLatin1String(c.in);
        rows[1][3] = QLatin1String(c.out);
        EXPECT_EQ(ReadMuxLutGrid(rows, lut, hasLut), c.read) << c.in << " " << c.out;
        EXPECT_EQ(hasLut, c.read);
        if (c.read) {
            EXPECT_EQ(lut, (std::vector<LutEntry>{{0, 0, uint16_t(QByteArray(c.in).toUInt()),
                                                   uint16_t(QByteArray(c.out).toUInt())}}));
        }
    }
    EXPECT_FALSE(sink.sawText(QStringLiteral("Exceed ValueRange 0~8191")));
    EXPECT_TRUE(sink.sawText(T::ParamFormatError));
}

// PMTs out of step with the table (one PMT twice) go out built from the
// table: each program with its own PMT, no refusal.
TEST(OldMuxParams, ProgramSendBuildsPmtsOutOfStepFromTheTable)
{
    auto t = outputOfTwoInputs();
    Recorded rec;
    const psi::PMTArray inStep = t->outputPsi.pmt;
    t->outputPsi.pmt.push_back(t->outputPsi.pmt.front());
    const auto rebuilt = PrepareMuxProgramSend(*t, rec.dialogs());
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(rec.informed.isEmpty());
    ASSERT_TRUE(rebuilt->pmtInStep);
    QByteArray sections;
    EXPECT_TRUE(psi::BuildPMTSections(inStep, sections));
    EXPECT_EQ(rebuilt->pmt, sections);
    t->outputPsi.pmt.pop_back();
    const auto send = PrepareMuxProgramSend(*t, rec.dialogs());
    ASSERT_TRUE(send);
    EXPECT_EQ(send->changeMask, 0b0111u);
    QByteArray pmt;
    EXPECT_TRUE(psi::BuildPMTSections(t->outputPsi.pmt, pmt));
    EXPECT_EQ(send->pmt, pmt);
    EXPECT_EQ(send->outputBlock, BuildMuxOutputBlock(t->output));

    const OperationArgs args = MakeSetMuxProgArgs(*t, *send, false);
    EXPECT_EQ(args.operation, QStringLiteral("SetMuxProg"));
    EXPECT_EQ(args.changeMask, 0b0111u);
    EXPECT_FALSE(OpPresent(args.table[7]));
    const OperationArgs backup = MakeSetMuxProgArgs(*t, *send, true);
    EXPECT_EQ(backup.changeMask, 0xFF7u);
    ASSERT_TRUE(OpBlocks(backup.table[3]));
    EXPECT_EQ(OpBlocks(backup.table[3])->size(), 8);
}

// A table whose lengths disagree with its loops cannot be built: the send is
// refused with the table (and program) named, and nothing is prepared.
TEST(OldMuxParams, ProgramSendRefusesATableThatCannotBeBuilt)
{
    auto t = outputOfTwoInputs();
    psi::TPMTSection &pmt = t->outputPsi.pmt[1];
    pmt.header.setSectionLength(uint16_t(pmt.header.sectionLength() + 1));
    Recorded rec;
    EXPECT_FALSE(PrepareMuxProgramSend(*t, rec.dialogs()));
    EXPECT_EQ(rec.titles, QStringList{"PMT"});
    EXPECT_EQ(rec.informed, QStringList{"Can not Build Section Of Program " + QString::number(pmt.header.idField())});
    pmt.header.setSectionLength(uint16_t(pmt.header.sectionLength() - 1));

    // A CAT whose section_length counts a descriptor it does not hold.
    EXPECT_TRUE(psi::InitDeviceSection(t->outputPsi.cat, 0x01, 0));
    t->outputPsi.cat.front().header.setSectionLength(15);
    rec = {};
    EXPECT_FALSE(PrepareMuxProgramSend(*t, rec.dialogs()));
    EXPECT_EQ(rec.titles, QStringList{"CAT"});
    EXPECT_EQ(rec.informed, QStringList{"Can not Build Section"});
    EXPECT_EQ(rec.asked, QStringList());
}

// The output program block did not read: neither the program send nor a
// parse (which sends the output table too) goes out, and the operator is
// told with the device named.
TEST(OldMuxParams, AnOutputTableThatDidNotReadIsNotSent)
{
    auto t = outputOfTwoInputs();
    t->outputUnread = true;
    Recorded rec;
    EXPECT_FALSE(PrepareMuxProgramSend(*t, rec.dialogs()));
    EXPECT_EQ(rec.titles, QStringList{"Mux 1"});
    EXPECT_EQ(rec.informed, QStringList{"ErrorInSettingParam\r\nMuxOutputTS OutputPort1"});
    rec = {};
    int loads = 0;
    EXPECT_FALSE(PrepareMuxParse(*t, QByteArray(1, '\0'), [&loads](unsigned) { return ++loads > 0; }, rec.dialogs()));
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(rec.informed, QStringList{"ErrorInSettingParam\r\nMuxOutputTS OutputPort1"});
}

TEST(OldMuxParams, OverflowIsAskedOnlyAboveTheMargin)
{
    auto t = freshTables();
    FillPort(t->inputs[0], 0, {{{2, 0x100}}, {{2, 0x110}}});
    t->progRates = {20000, 18500};
    MuxParamControls c = MuxControlsOf(t->param);
    c.bitrate = QStringLiteral("38000");
    WriteMuxParam(t->param, c);
    EXPECT_FALSE(MuxOutputWillOverflow(*t)); // no programs
    AddMuxOutputProgram(*t, 0, 0);
    AddMuxOutputProgram(*t, 0, 1);
    EXPECT_FALSE(MuxOutputWillOverflow(*t)); // exactly bitrate + 500
    t->progRates[1] = 18501;
    EXPECT_TRUE(MuxOutputWillOverflow(*t));
}

TEST(OldMuxParse, ParsingOneInputTakesOnlyItsProgramsAndEmms)
{
    auto t = outputOfTwoInputs();
    Recorded rec;
    auto send = PrepareMuxParse(*t, QByteArray(1, char(1)), [](unsigned) { return true; }, rec.dialogs());
    ASSERT_TRUE(send);
    // Prepared on copies: the window's tables change when it takes the parse.
    EXPECT_EQ(t->output.programCount(), 4);
    TakeMuxParse(*t, *send);
    const MuxOutputTable &out = t->output;
    EXPECT_EQ(out.programCount(), 2);
    EXPECT_EQ(out.usedCount(), 2);
    for (int s = 0; s < MaxPrograms; ++s) {
        if (out.used(s)) {
            EXPECT_EQ(out.inputPort(s), 0);
        }
    }
    EXPECT_EQ(t->outputPsi.pmt.size(), 2u);
    ASSERT_EQ(out.emmCount(), 1);
    EXPECT_EQ(out.emm(0).inputPort, 0);
    EXPECT_EQ(send->changeMask, 0b0111u);
    EXPECT_EQ(send->parseList, QByteArray(1, char(1)));
    EXPECT_EQ(send->outputBlock, BuildMuxOutputBlock(t->output));

    const OperationArgs args = MakeParseMuxArgs(*send);
    EXPECT_EQ(args.operation, QStringLiteral("ParseMux"));
    EXPECT_EQ(*OpBlock(args.table[1]), send->outputBlock);
    EXPECT_EQ(*OpBlock(args.data[3]), send->parseList);
}

TEST(OldMuxParse, AnInputThatFeedsNothingStillParses)
{
    auto t = outputOfTwoInputs();
    const MuxOutputTable before = t->output;
    Recorded rec;
    int loads = 0;
    const auto send = PrepareMuxParse(*t, QByteArray(1, char(5)), [&](unsigned) { return ++loads > 0; }, rec.dialogs());
    ASSERT_TRUE(send);
    EXPECT_EQ(t->output.usedCount(), before.usedCount());
    EXPECT_EQ(t->output.emmCount(), 2);
}

// A PMT missing from the output PMTs (a step the device took in part) is
// no dead end: the parse goes out with PMTs built from its own table, one
// per remaining program, and without a word; the window's tables are
// untouched until the send starts.
TEST(OldMuxParse, AMissingPmtIsNoDeadEnd)
{
    AnsweringSink sink;
    SinkGuard guard(&sink);
    auto t = outputOfTwoInputs();
    t->outputPsi.pmt.erase(t->outputPsi.pmt.begin()); // input 0's first PMT is gone
    t->outputPsi.pmtPids.erase(t->outputPsi.pmtPids.begin());
    const MuxOutputTable before = t->output;
    const auto psiBefore = t->outputPsi.pmt;
    Recorded rec;
    const auto send = PrepareMuxParse(*t, QByteArray(1, char(1)), [](unsigned) { return true; }, rec.dialogs());
    ASSERT_TRUE(send);
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_TRUE(rec.informed.isEmpty());
    EXPECT_TRUE(send->changeMask & SendBit::PMT);
    ASSERT_EQ(int(send->outputPsi.pmt.size()), send->output.usedCount());
    for (int s = 0, i = 0; s < MaxPrograms; ++s) {
        if (send->output.used(s)) {
            EXPECT_EQ(send->outputPsi.pmt[std::size_t(i++)].header.idField(), send->output.outputProgramNumber(s));
        }
    }
    EXPECT_EQ(t->output, before);
    EXPECT_EQ(t->outputPsi.pmt, psiBefore);
}

// An output block that did not read holds no programs of the device's: the
// lookup rows skip only those owners. Rows onto the PAT's and the CAT's PIDs
// and two inputs onto one PID are still refused; a row onto a PID of the
// unread table goes out.
TEST(OldMuxParams, AnUnreadOutputSkipsOnlyTheProgramOwners)
{
    AnsweringSink sink;
    const SinkGuard guard(&sink);
    auto t = outputOfTwoInputs();
    const uint16_t programPid = t->output.pidU16(0, 0, MuxPid::OutputPid) & 0x1FFF;
    t->outputUnread = true;
    t->storedClashes = {};
    struct Case {
        const char *name;
        std::vector<LutEntry> lut;
        bool taken;
    };
    const Case cases[] = {
        {"onto the PAT's PID", {{0, 0, 4000, 0}}, false},
        {"onto the CAT's PID", {{0, 0, 4000, 1}}, false},
        {"two inputs onto one PID", {{0, 0, 4000, 900}, {1, 0, 4001, 900}}, false},
        {"onto a PID of the unread table", {{0, 0, 4000, programPid}}, true},
    };
    for (const Case &c : cases) {
        sink.boxes.clear();
        EXPECT_EQ(CheckMuxLutOwners(*t, c.lut, true, t->param), c.taken) << c.name;
        EXPECT_EQ(sink.boxes.empty(), c.taken) << c.name;
    }
}
