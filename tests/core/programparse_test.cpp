/*
 * Checks the request sequence that RunParse sends to simulated devices for multiplexer and
 * scrambler parses. Each test builds an OperationArgs, may arm one failure with failNext, runs the
 * parse and compares the journal of device calls with the expected order. The sink supplies the
 * answers to retry questions and records messages, statuses and progress. For a multiplexer,
 * programs go out first, then the tables picked by the mask, then one parse request per input; a
 * step that is given up ends the sequence.
 */
#include "core/operations/programparse.h"

#include "support/devicejournal.h"

namespace {

// Lines ending in " fail" pass unchanged, so expected lists need to mark only the failed calls.
QStringList WithoutOk(const QStringList &lines)
{
    QStringList out;
    for (QString line : lines) {
        if (line.endsWith(QLatin1String(" ok")))
            line.chop(3);
        out << line;
    }
    return out;
}

// Every block has its own size, so the number in a journal line shows which block was sent: 30 is
// the PMT, 40 the SDT. In the mask, bit 0 selects CAT, bit 1 PMT, bit 2 SDT and bit 3 NIT.
OperationArgs MuxParseArgs(const QByteArray &inputs, qint32 mask)
{
    OperationArgs a;
    a.operation = QStringLiteral("ParseMux");
    a.node = SimNode("Mux");
    a.data[2] = mask;
    a.data[3] = inputs;
    a.data[4] = QByteArray(40, 's');   // output SDT
    a.data[5] = QByteArray(10, 'c');   // output CAT
    a.table[1] = QByteArray(100, 'p'); // output programs
    a.table[2] = QByteArray(30, 'm');  // output PMT
    return a;
}

// Passes one 436-byte program record, in step with the count of 1 in table[1]. The subtype travels
// in sizeCell and decides what a given-up parse returns.
OperationArgs ScrParseArgs(const QString &type, qint32 subType)
{
    OperationArgs a;
    a.operation = type == QLatin1String("Scr") ? QStringLiteral("ParseOldSCR") : QStringLiteral("ParseIPSCR");
    a.node = SimNode(type);
    a.data[2] = QByteArray(436, 'p');
    a.table[1] = qint32(1);
    a.sizeCell = subType;
    return a;
}

struct MuxParseCase {
    const char *name;
    QByteArray inputs;
    qint32 mask;
    QStringList calls;
    QList<double> fractions;
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const MuxParseCase &c, std::ostream *os) { *os << c.name; }

class MuxParse : public DeviceJournalTest, public ::testing::WithParamInterface<MuxParseCase> {};

TEST_P(MuxParse, SendsProgramsChangedTablesThenOneParsePerInput)
{
    const MuxParseCase &c = GetParam();
    OperationResult result;
    EXPECT_TRUE(RunParse(MuxParseArgs(c.inputs, c.mask), result, MakeStopFlag()));
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(calls(), c.calls);
    const QList<double> fractions = sink.fractions();
    ASSERT_EQ(fractions.size(), c.fractions.size());
    for (int i = 0; i < fractions.size(); ++i)
        EXPECT_NEAR(fractions[i], c.fractions[i], 1e-9) << "report " << i;
    EXPECT_TRUE(sink.messages.isEmpty());
}

// The expected fractions follow 0.1 + 0.2 * k / bits for the k-th table, and 0.3 + i / n for input
// i of n, capped at 0.99. With four inputs that gives 0.3, 0.55, 0.8 and 0.99 in place of 1.05.
// The NIT bit counts as a table though it is not sent, so CAT under mask 0x9 reports 0.2. Input
// arrays need an explicit length because a zero byte would end the string.
INSTANTIATE_TEST_SUITE_P(
    Cases, MuxParse,
    ::testing::Values(
        MuxParseCase{"InputsTwoThenZero", QByteArray("\x02\x00", 2), 0x6,
                     {"Set MuxAllProg 100 -", "Set MuxOutputPMT 30 0", "Set MuxOutputSDT 40 0",
                      "Load ParseMuxProg 2 -", "Load ParseMuxProg 0 -"},
                     {0.2, 0.3, 0.3, 0.8}},
        MuxParseCase{"NoInputsNoMask", QByteArray(), 0, {"Set MuxAllProg 100 -"}, {}},
        // The NIT is never sent by a parse.
        MuxParseCase{"CatAndNitBits", QByteArray("\x01", 1), 0x9,
                     {"Set MuxAllProg 100 -", "Set MuxOutputCAT 10 0", "Load ParseMuxProg 1 -"},
                     {0.1 + 0.2 / 2, 0.3}},
        MuxParseCase{"FourInputsStayBelowOne", QByteArray("\x00\x01\x02\x03", 4), 0,
                     {"Set MuxAllProg 100 -", "Load ParseMuxProg 0 -", "Load ParseMuxProg 1 -",
                      "Load ParseMuxProg 2 -", "Load ParseMuxProg 3 -"},
                     {0.3, 0.55, 0.8, 0.99}}),
    [](const ::testing::TestParamInfo<MuxParseCase> &info) { return std::string(info.param.name); });

class ProgramParse : public DeviceJournalTest {};

TEST_F(ProgramParse, FailedInputParseNamesTheInputFromOneAndGivesUp)
{
    // No answer is queued, so the question ends in giving up. Input byte 2 appears as "ASI 3" in
    // the message, and the second input, 0, is not tried.
    failNext(SimIp("Mux"), "Load", "ParseMuxProg");
    OperationResult result;
    EXPECT_FALSE(RunParse(MuxParseArgs(QByteArray("\x02\x00", 2), 0), result, MakeStopFlag()));
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.givenUp);
    EXPECT_EQ(WithoutOk(calls(true)), (QStringList{"Set MuxAllProg 100 -", "Load ParseMuxProg 2 - fail"}));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Text, QStringLiteral("Can Not Parse Program!ASI 3,Confirm Retry?"));
    EXPECT_EQ(sink.statuses().last(), QStringLiteral("UnFinish"));
}

// A parse given up before its parse requests ends "UnFinish" and asks for no parse.
TEST_F(ProgramParse, GivenUpProgramOrTableStepEndsUnFinishedWithoutParsing)
{
    struct Case {
        const char *block;
        QString question;
        QStringList calls;
    };
    const QList<Case> cases = {
        {"MuxAllProg", "Can Not Set Program!", {"Set MuxAllProg 100 - fail"}},
        {"MuxOutputPMT", "Can Not Set PSI/SI Table!", {"Set MuxAllProg 100 -", "Set MuxOutputPMT 30 0 fail"}},
    };
    for (const Case &c : cases) {
        // Journal and sink last for the whole test, so each case has to start from empty records.
        clearJournal();
        sink.progress.clear();
        sink.messages.clear();
        failNext(SimIp("Mux"), "Set", c.block);
        OperationResult result;
        EXPECT_FALSE(RunParse(MuxParseArgs(QByteArray("\x01", 1), 0x2), result, MakeStopFlag()));
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(WithoutOk(calls(true)), c.calls);
        EXPECT_EQ(sink.messages.value(0).Text, c.question);
        EXPECT_EQ(sink.statuses().last(), QStringLiteral("UnFinish"));
    }
}

TEST_F(ProgramParse, NewMuxSendsEachPortWithItsIndex)
{
    OperationArgs a;
    a.operation = QStringLiteral("ParseNewMux");
    a.node = SimNode("NewMux");  // two output ports
    // Each port has four mask bits, so bits 4 and 6 are CAT and SDT of port 1. Port 0 gets its
    // programs but no table.
    a.data[2] = qint32((1 << 4) | (1 << 6));
    a.data[3] = QByteArray("\x05", 1);
    a.data[4] = QList<QByteArray>{QByteArray(40, 's'), QByteArray(41, 's')};
    a.data[5] = QList<QByteArray>{QByteArray(10, 'c'), QByteArray(11, 'c')};
    a.table[1] = QList<QByteArray>{QByteArray(100, 'p'), QByteArray(101, 'p')};
    a.table[2] = QList<QByteArray>{QByteArray(30, 'm'), QByteArray(31, 'm')};
    OperationResult result;
    EXPECT_TRUE(RunParse(a, result, MakeStopFlag()));
    EXPECT_EQ(calls(), (QStringList{"Set NewMuxOneOutputTS 100 0", "Set NewMuxOneOutputTS 101 1",
                                    "Set NewMuxOutputCAT 11 1", "Set NewMuxOutputSDT 41 1",
                                    "Load ParseNewMuxProg 5 -"}));
}

TEST_F(ProgramParse, ScramblerParseRetriedReturnsTheDeviceTable)
{
    // The failure applies to one call only, so the retry allowed by ResultYes succeeds. Each
    // attempt reports its status, which is why it appears twice.
    failNext(SimIp("Scr"), "Load", "ParseProgHeadIndex");
    sink.answers = {ResultYes};
    OperationResult result;
    EXPECT_TRUE(RunParse(ScrParseArgs("Scr", 10), result, MakeStopFlag()));
    EXPECT_EQ(WithoutOk(calls(true)),
              (QStringList{"Load ParseProgHeadIndex 0 1 fail", "Load ParseProgHeadIndex 0 1"}));
    EXPECT_EQ(sink.messages.value(0).Text, QStringLiteral("Can Not ParseProg!,Confirm Retry?"));
    EXPECT_EQ(sink.statuses(), (QStringList{"ParsingSCRProg", "ParsingSCRProg"}));
    // The count comes from the simulated device, so the block size is checked against it. A
    // missing or negative count expects an empty block.
    const qint32 count = OpCell(result.table[1]).value_or(-2);
    const QByteArray *programs = OpBlock(result.data[2]);
    ASSERT_NE(programs, nullptr);
    EXPECT_EQ(programs->size(), qMax(count, 0) * 436);
}

TEST_F(ProgramParse, ScramblerParseGivenUpEmptiesTheTableOfSubType10Only)
{
    for (const qint32 subType : {10, 8}) {
        failNext(SimIp("IPScr"), "Load", "IPScrParseProgHeadIndex");
        OperationResult result;
        EXPECT_FALSE(RunParse(ScrParseArgs("IPScr", subType), result, MakeStopFlag()));
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(sink.statuses().last(), QStringLiteral("UnFinish"));
        const QByteArray *programs = OpBlock(result.data[2]);
        // An empty block and no block are different results: subtype 10 returns a block of size 0,
        // subtype 8 returns none.
        if (subType == 10) {
            ASSERT_NE(programs, nullptr);
            EXPECT_TRUE(programs->isEmpty());
        } else {
            EXPECT_EQ(programs, nullptr);  // the window keeps its table
        }
    }
}

}  // namespace
