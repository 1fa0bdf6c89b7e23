/*
 * Runs RunFileSend against simulated devices and compares what it leaves behind: the calls in the
 * device journal, the boxes and progress reports in the sink, and the returned result. A test puts
 * the file in place, arms refusals with failNext and queues replies in sink.answers before the
 * send, because the send runs through to its end before it returns.
 */
#include "core/operations/filesend.h"

#include "support/devicejournal.h"

#include <QFile>

namespace {

class FileSend : public DeviceJournalTest {
protected:
    QString writeFile(const QString &name, int size)
    {
        const QString path = dir->filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'u'));
        return path;
    }

    // The path travels twice, as a string in filePath and as encoded bytes with a closing NUL in
    // data[1]. The size is the caller's number, not read from the file, so keep it equal to the
    // one given to writeFile.
    OperationArgs fileArgs(const QString &operation, const QString &type, const QString &path, qint32 size)
    {
        OperationArgs a;
        a.operation = operation;
        a.node = SimNode(type);
        a.filePath = path;
        a.data[1] = QFile::encodeName(path) + '\0';
        a.data[2] = size;
        return a;
    }
};

TEST(FileSendCodes, TypeCodes)
{
    EXPECT_EQ(DeviceTypeCode("HDEnc4"), 11);
    EXPECT_EQ(DeviceTypeCode("Vek"), 13);
    EXPECT_EQ(DeviceTypeCode("IPScr"), 14);
    EXPECT_EQ(DeviceTypeCode("Mux"), 1);
    EXPECT_EQ(DeviceTypeCode("Remote"), 0);
}

TEST_F(FileSend, UpdatePassesPathSizeAndTypeCode)
{
    const QString path = writeFile("fw.gz", 1234);
    OperationResult result;
    EXPECT_TRUE(RunFileSend(fileArgs("Update", "HDEnc4", path, 1234), result, MakeStopFlag()));
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(calls(), QStringList{"Update " + path + " 1234 11"});
    EXPECT_TRUE(sink.messages.isEmpty());
}

TEST_F(FileSend, MissingFileShowsCannotOpenFileAndCallsNothing)
{
    // The path is built but no file is written there, so the send has to stop before the first
    // device call.
    const QString path = dir->filePath("gone.gz");
    OperationResult result;
    EXPECT_FALSE(RunFileSend(fileArgs("Update", "Vek", path, 10), result, MakeStopFlag()));
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(calls().isEmpty());
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Title, path);
    EXPECT_EQ(sink.messages[0].Text, QStringLiteral("CannotOpenFile"));
    EXPECT_EQ(sink.messages[0].Buttons, 2);
    EXPECT_EQ(sink.messages[0].DialogType, 3);
    EXPECT_EQ(sink.statuses(), QStringList{"UnFinish"});
}

TEST_F(FileSend, RefusedPsiFileAnsweredNoEndsUnFinishedWithoutADeviceName)
{
    const QString path = writeFile("tables.rsi", 300);
    // One refusal is armed and no answer is queued, so the single box ends the send.
    failNext(SimIp("Qam"), "SendPSI", "");
    OperationResult result;
    EXPECT_FALSE(RunFileSend(fileArgs("SendPSI", "Qam", path, 300), result, MakeStopFlag()));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Title, QStringLiteral("SendPSI"));
    EXPECT_EQ(sink.messages[0].Text, QStringLiteral("Can not send PSI,retry?"));
    ASSERT_EQ(sink.progress.size(), 1);
    EXPECT_EQ(sink.progress[0].Status, QStringLiteral("UnFinish"));
    EXPECT_TRUE(sink.progress[0].DeviceName.isEmpty());
}

TEST_F(FileSend, UpdateRefusedOnceThenYesSucceeds)
{
    const QString path = writeFile("fw.rr", 64);
    failNext(SimIp("Vek"), "Update", "");
    // One Yes for one refusal: the refused call is journalled too, which is why the same line is
    // expected twice.
    sink.answers = {ResultYes};
    OperationResult result;
    EXPECT_TRUE(RunFileSend(fileArgs("Update", "Vek", path, 64), result, MakeStopFlag()));
    EXPECT_EQ(calls(), (QStringList{"Update " + path + " 64 13", "Update " + path + " 64 13"}));
    EXPECT_EQ(sink.messages.value(0).Title, SimNode("Vek").Name);
    EXPECT_EQ(sink.messages.value(0).Text, QStringLiteral("Can Not Update File System!Retry?"));
    EXPECT_TRUE(sink.progress.isEmpty());
}

}  // namespace
