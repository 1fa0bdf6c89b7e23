/*
 * Sends commands to simulated devices and compares the journal of library calls, the boxes, the
 * statuses and the result with what is expected. A test first arms a failure with failNext and,
 * where the operator is to agree, queues a Yes; the command then runs, and the failed call leads
 * to a question. Yes sends the call again, while without a Yes the command ends in UnFinish. The
 * configuration commands share two parameterised tests, and the start and Set commands have their
 * own.
 */
#include "core/operations/devicecommands.h"

#include "support/devicejournal.h"

namespace {

// Drops the ok mark and leaves the fail mark in place, so a failed call and its successful repeat
// differ by that mark alone.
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

OperationArgs CommandArgs(const QString &operation, const QString &type)
{
    OperationArgs a;
    a.operation = operation;
    a.node = SimNode(type);
    return a;
}

struct ConfigCase {
    const char *operation;
    const char *journalOp;
    const char *journalBlock;
    QString question;
    QStringList statusesOnRetry;  // progress when the first call fails and Yes is answered
};

// The block as the failure rule names it ("" for the empty name).
QString FailBlock(const ConfigCase &c)
{
    // The journal prints an empty block name as two quote marks, while failNext wants the empty
    // name itself.
    return QLatin1String(c.journalBlock) == QLatin1String("\"\"") ? QString() : QString(c.journalBlock);
}

class ConfigurationCommand : public DeviceJournalTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigurationCommand, FailureThenYesRepeatsAndEndsFree)
{
    const ConfigCase &c = GetParam();
    failNext(SimIp("Mux"), c.journalOp, FailBlock(c));
    sink.answers = {ResultYes};
    OperationResult result;
    EXPECT_TRUE(RunDeviceCommand(CommandArgs(c.operation, "Mux"), result, MakeStopFlag()));
    EXPECT_FALSE(result.failed);
    const QString line = QStringLiteral("%1 %2 - -").arg(c.journalOp, c.journalBlock);
    EXPECT_EQ(WithoutOk(calls(true)), (QStringList{line + " fail", line}));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Text, c.question);
    EXPECT_EQ(sink.messages[0].TextFlag, 1);
    EXPECT_EQ(sink.messages[0].Buttons, 1);
    EXPECT_EQ(sink.messages[0].DialogType, 1);
    // Recall reports its status before each attempt, hence Recalling twice; the two default
    // commands report nothing until Free.
    EXPECT_EQ(sink.statuses(), c.statusesOnRetry);
    // One restart, although the call was sent twice: listening is restarted per command, not per
    // attempt.
    EXPECT_EQ(listenRestarts, 1);
}

TEST_P(ConfigurationCommand, GivenUpEndsUnFinishedAndStillListens)
{
    const ConfigCase &c = GetParam();
    failNext(SimIp("Mux"), c.journalOp, FailBlock(c));
    // No answer is queued, so the question does not come back as Yes and the command is given up.
    OperationResult result;
    EXPECT_FALSE(RunDeviceCommand(CommandArgs(c.operation, "Mux"), result, MakeStopFlag()));
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.givenUp);
    EXPECT_EQ(sink.statuses().last(), QStringLiteral("UnFinish"));
    EXPECT_FALSE(sink.statuses().contains(QStringLiteral("Free")));
    EXPECT_EQ(listenRestarts, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ConfigurationCommand,
    ::testing::Values(
        ConfigCase{"Recall", "Recall", "\"\"", "Can Not Recall", {"Recalling", "Recalling", "Free"}},
        ConfigCase{"LoadDefault", "Load", "Default", "NoSetDefault", {"Free"}},
        ConfigCase{"SaveDefault", "SaveDefault", "\"\"", "NoSaveDefault", {"Free"}}),
    [](const ::testing::TestParamInfo<ConfigCase> &info) { return std::string(info.param.operation); });

class DeviceCommands : public DeviceJournalTest {};

TEST_F(DeviceCommands, FailedStartNewMuxAnsweredYesSendsTheSameCommand)
{
    failNext(SimIp("NewMux"), "StartNewMux", "");
    sink.answers = {ResultYes};
    EXPECT_TRUE(StartDeviceNewMux(SimNode("NewMux"), MakeStopFlag()));
    EXPECT_EQ(WithoutOk(calls(true)),
              (QStringList{"StartNewMux \"\" - - fail", "StartNewMux \"\" - -"}));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Text, QStringLiteral("Can Not StartMux,Retry?"));
    EXPECT_EQ(sink.statuses(), QStringList{"Free"});
}

TEST_F(DeviceCommands, FailedStartMuxAnsweredNoEndsUnFinished)
{
    failNext(SimIp("Mux"), "StartMux", "");
    EXPECT_FALSE(StartDeviceMux(SimNode("Mux"), MakeStopFlag()));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Text, QStringLiteral("NoStartMux"));
    EXPECT_EQ(sink.statuses(), QStringList{"UnFinish"});
}

TEST_F(DeviceCommands, ProgramHeadOnANonScramblerSendsNothing)
{
    // For a type that is not a scrambler this step counts as done without a call to the device,
    // but its progress is still reported.
    OperationResult result;
    EXPECT_TRUE(SetProgHeadIndex(SimNode("Qam"), QByteArray(436, 'p'), 8, 1, MakeStopFlag(), result));
    EXPECT_TRUE(calls().isEmpty());
    ASSERT_EQ(sink.progress.size(), 1);
    EXPECT_EQ(sink.progress[0].Status, QStringLiteral("SettingSCRParam"));
    EXPECT_DOUBLE_EQ(sink.progress[0].Fraction, 0.6);
}

TEST_F(DeviceCommands, ProgramHeadPassesSubTypeAndCountAndPadsShortTables)
{
    OperationResult result;
    // Three records declared, two held: the library still gets three whole records.
    EXPECT_TRUE(SetProgHeadIndex(SimNode("Scr"), QByteArray(2 * 436, 'p'), 10, 3, MakeStopFlag(), result));
    EXPECT_EQ(calls(), QStringList{"Set ScrProgHeadIndex 10 3"});
    EXPECT_EQ(sink.statuses(), (QStringList{"SettingSCRProg", "SettingSCRParam"}));
    // The sub-type 10 comes back in sizeCell; value_or makes a cell left unset fail the
    // comparison.
    EXPECT_EQ(result.sizeCell.value_or(-1), 10);
}

TEST_F(DeviceCommands, AccessCriteriaOfAnIPScramblerUseItsBlock)
{
    OperationResult result;
    // 3 * 96 + 5 = 293 bytes are passed and 288 are sent: the incomplete fourth entry is dropped.
    EXPECT_TRUE(SetACIndex(SimNode("IPScr"), QByteArray(3 * 96 + 5, 'a'), 10, MakeStopFlag(), result));
    EXPECT_EQ(calls(), QStringList{"Set IPScrACIndex 288 10"});
}

TEST_F(DeviceCommands, AccessCriteriaRefusedAskAndYesRunsTheSenderAgain)
{
    failNext(SimIp("Scr"), "Set", "ACIndex");
    sink.answers = {ResultYes};
    OperationResult result;
    EXPECT_TRUE(SetACIndex(SimNode("Scr"), QByteArray(96, 'a'), 8, MakeStopFlag(), result));
    EXPECT_EQ(sink.messages.value(0).Text, QStringLiteral("NoSetACIndex"));
    // The status appears twice because Yes runs the whole sender again, not just the library call.
    EXPECT_EQ(sink.statuses(), (QStringList{"SettingACIndex", "SettingACIndex"}));
}

TEST_F(DeviceCommands, ModulatorLookupTableGivenUp)
{
    failNext(SimIp("Qam"), "Set", "QamLut");
    OperationResult result;
    EXPECT_FALSE(SetQamLut(SimNode("Qam"), QByteArray(8, 'l'), 0, MakeStopFlag(), result));
    EXPECT_EQ(WithoutOk(calls(true)), QStringList{"Set QamLut 8 0 fail"});
    // value(0) gives an empty request when no box was shown, so the test fails here without
    // reading past the list.
    EXPECT_EQ(sink.messages.value(0).Text, QStringLiteral("Can Not Set QAMMod Lut"));
    EXPECT_EQ(sink.statuses(), (QStringList{"Setting QAMMod Lut", "UnFinish"}));
    EXPECT_TRUE(result.givenUp);
}

}  // namespace
