// Journal, injected failures, file transfers and the persisted store.
#include "support/netsim_client.h"

#include <QFile>

using namespace netsimtest;

namespace {

// A file that cannot be opened gives an empty list, which the caller's size check then reports.
// Skipping empty parts drops the piece after the final newline, so the list holds just the written
// lines.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(NetSimTest, JournalRecordsEveryCall)
{
    // Set before the reset, so that the restarted library finds the journal path in its
    // environment.
    setenv("NETSIM_JOURNAL", path("journal.txt").toLocal8Bit().constData(), 1);
    reset(false);

    QByteArray buffer(16, '\x05');
    int32_t size = 16;
    int32_t index = 3;
    lib.call("Set", "MuxParam", kMuxIp, buffer.data(), &size);
    // With 0 the Load falls back to the nominal size, so the journal line has to show two
    // different sizes: 0 going in and 16 coming out.
    size = 0;
    lib.call("Load", "MuxParam", kMuxIp, buffer.data(), &size, &index);
    lib.call("Load", "MuxParam", "10.9.9.9", buffer.data(), nullptr);
    lib.call("StartMux", "", kMuxIp, nullptr, nullptr);

    // Tab-separated fields: operation, block, address, size before the call, size after it, index
    // and result. A "-" stands for a null pointer, so the third call, made without a size cell,
    // has it in both size fields. Refused calls are recorded too.
    const std::vector<std::string> expected = {
        "Set\tMuxParam\t192.168.10.11\t16\t16\t-\tok",
        "Load\tMuxParam\t192.168.10.11\t0\t16\t3\tok",
        "Load\tMuxParam\t10.9.9.9\t-\t-\t-\tfail",
        "StartMux\t\t192.168.10.11\t-\t-\t-\tok",
    };
    EXPECT_EQ(lib.journal(), expected);
    QStringList written = fileLines(path("journal.txt"));
    // This has to stop the test on a mismatch, because the loop below indexes the file's lines by
    // the expected count.
    ASSERT_EQ(written.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(written[qsizetype(i)].toStdString(), expected[i]);
}

TEST_F(NetSimTest, InjectedFailureLastsForItsCountOnly)
{
    // The count goes down only on calls that match address, operation and block. The three calls
    // that differ in one of these succeed without using it up, so exactly the next two matching
    // Loads fail and the third succeeds.
    ASSERT_EQ(lib.control(R"({"cmd":"fail","ip":"192.168.10.11","op":"Load","block":"MuxParam","count":2})"), 0);
    EXPECT_TRUE(lib.set(kMuxIp, "MuxParam", QByteArray(16, '\1'))); // another operation
    EXPECT_TRUE(lib.load(kMuxIp, "MuxLut", 1200).has_value());       // another block
    EXPECT_TRUE(lib.load(kNewMuxIp, "NewMuxParam", 136).has_value()); // another device
    EXPECT_FALSE(lib.load(kMuxIp, "MuxParam", 16).has_value());
    EXPECT_FALSE(lib.load(kMuxIp, "MuxParam", 16).has_value());
    EXPECT_TRUE(lib.load(kMuxIp, "MuxParam", 16).has_value());
}

TEST_F(NetSimTest, InjectedFailureSkipsItsFirstMatchingCalls)
{
    // With no count given, one call fails. The first two matching Loads pass, the third fails and
    // the fourth passes again; the MuxLut Load does not use up a skip.
    ASSERT_EQ(lib.control(R"({"cmd":"fail","ip":"192.168.10.11","op":"Load","block":"MuxParam","skip":2})"), 0);
    EXPECT_TRUE(lib.load(kMuxIp, "MuxLut", 1200).has_value()); // not counted
    EXPECT_TRUE(lib.load(kMuxIp, "MuxParam", 16).has_value());
    EXPECT_TRUE(lib.load(kMuxIp, "MuxParam", 16).has_value());
    EXPECT_FALSE(lib.load(kMuxIp, "MuxParam", 16).has_value());
    EXPECT_TRUE(lib.load(kMuxIp, "MuxParam", 16).has_value());
}

TEST_F(NetSimTest, ALostAnswerStillStoresTheSet)
{
    // With answerLost the device stores the bytes, but the caller is still told that the Set
    // failed. A failed Set therefore does not prove that the block is unchanged.
    ASSERT_EQ(lib.control(R"({"cmd":"fail","ip":"192.168.10.11","op":"Set","block":"MuxParam","answerLost":true})"), 0);
    EXPECT_FALSE(lib.set(kMuxIp, "MuxParam", QByteArray(16, '\7')));
    EXPECT_EQ(lib.load(kMuxIp, "MuxParam", 16), QByteArray(16, '\7'));
    ASSERT_EQ(lib.control(R"({"cmd":"fail","ip":"192.168.10.11","op":"Set","block":"MuxParam"})"), 0);
    EXPECT_FALSE(lib.set(kMuxIp, "MuxParam", QByteArray(16, '\3')));
    EXPECT_EQ(lib.load(kMuxIp, "MuxParam", 16), QByteArray(16, '\7')); // a plain failure stores nothing
}

TEST_F(NetSimTest, ClearedFailuresAreNotTaken)
{
    // With a skip of 1 this failure would hit only the second matching Load, so two Loads are
    // needed below to show that it is gone.
    ASSERT_EQ(lib.control(R"({"cmd":"fail","ip":"192.168.10.11","op":"Load","block":"MuxParam","skip":1})"), 0);
    ASSERT_EQ(lib.control(R"({"cmd":"fail","ip":"192.168.10.15"})"), 0);
    ASSERT_EQ(lib.control(R"({"cmd":"clearFailures","ip":"192.168.10.11"})"), 0);
    EXPECT_TRUE(lib.load(kMuxIp, "MuxParam", 16).has_value());
    EXPECT_TRUE(lib.load(kMuxIp, "MuxParam", 16).has_value());
    EXPECT_FALSE(lib.call("Recall", "", kQamIp, nullptr, nullptr)); // another device's failure stays
}

TEST_F(NetSimTest, FailureWithoutOperationOrBlockMatchesAnyCall)
{
    // Without op and block any call to this address matches. One call uses the failure up, so the
    // second Recall succeeds.
    ASSERT_EQ(lib.control(R"({"cmd":"fail","ip":"192.168.10.15"})"), 0);
    EXPECT_FALSE(lib.call("Recall", "", kQamIp, nullptr, nullptr));
    EXPECT_TRUE(lib.call("Recall", "", kQamIp, nullptr, nullptr));
}

TEST_F(NetSimTest, ConfigFailuresApplyFromTheStart)
{
    // Entries under "failures" take the same fields as the fail command and are armed when the
    // library starts, without a control call.
    useConfig(R"({"devices":[{"sn":"X1","ip":"10.3.0.1","type":"Qam"}],
                  "failures":[{"ip":"10.3.0.1","op":"Load","block":"Qam","count":1}]})");
    reset(true);
    EXPECT_FALSE(lib.load("10.3.0.1", "Qam", 320).has_value());
    EXPECT_TRUE(lib.load("10.3.0.1", "Qam", 320).has_value());
}

TEST_F(NetSimTest, BadControlCommandsAreRefused)
{
    // One refusal for each stage: empty text, text that is not JSON, an unknown command, an
    // unknown address, an alarm that is not a hex number, and a new device on an address already
    // in use.
    for (const std::string json : {"", "not json", R"({"cmd":"fly"})", R"({"cmd":"offline","ip":"10.9.9.9"})",
                                   R"({"cmd":"alarm","ip":"192.168.10.11","alarm":"0xZZ"})",
                                   R"({"cmd":"addDevice","device":{"sn":"Y","ip":"192.168.10.11","type":"Qam"}})"})
        EXPECT_EQ(lib.control(json), -1) << json;
}

TEST_F(NetSimTest, FileTransferChecksFileSizeAndTypeCode)
{
    QFile file(path("image.gz"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    // Closing flushes the buffered bytes, so the library finds the full 1234 bytes when it
    // compares the file's size with the announced one.
    file.close();
    const std::string present = path("image.gz").toStdString();
    const std::string missing = path("none.gz").toStdString();

    // The file path travels in the block argument, the file size in the size cell and the type
    // code in the index cell. In the accepted rows code 11 goes with the HDEnc4 and 13 with the
    // Vek; 13 sent to the HDEnc4 is refused.
    struct Case { const char *label; std::string op; std::string ip; std::string file; int32_t size; int32_t code; bool ok; };
    const Case cases[] = {
        {"update HDEnc4", "Update", kHDEnc4Ip, present, 1234, 11, true},
        {"PSI file to a Vek", "SendPSI", kVekIp, present, 1234, 13, true},
        {"missing file", "Update", kHDEnc4Ip, missing, 1234, 11, false},
        {"size mismatch", "Update", kHDEnc4Ip, present, 1233, 11, false},
        {"wrong type code", "SendPSI", kHDEnc4Ip, present, 1234, 13, false},
        {"empty path", "Update", kHDEnc4Ip, "", 0, 11, false},
    };
    char sn[] = "SIM1008";
    for (const Case &c : cases) {
        // The table is const and the call takes pointers to writable cells, so each row hands over
        // copies.
        int32_t size = c.size;
        int32_t code = c.code;
        EXPECT_EQ(lib.call(c.op, c.file, c.ip, sn, &size, &code), c.ok) << c.label;
    }
    ASSERT_EQ(lib.control(R"({"cmd":"offline","ip":"192.168.10.18"})"), 0);
    // The same values as in the first row, which was accepted, so here only the offline state can
    // cause the refusal.
    int32_t size = 1234;
    int32_t code = 11;
    EXPECT_FALSE(lib.call("Update", present, kHDEnc4Ip, sn, &size, &code));
}

TEST_F(NetSimTest, StorePersistsAcrossRestartAndIsWipedOnRequest)
{
    // Read before anything is stored, as the reference for the wiped store at the end.
    const QByteArray initial = *lib.load(kEncIp, "Enc", 324);
    const QByteArray params(324, '\x42');
    ASSERT_TRUE(lib.set(kEncIp, "Enc", params));
    ASSERT_TRUE(lib.call("SaveDefault", "", kEncIp, nullptr, nullptr));
    // Leaves the current block at 0x43 while the saved default stays at 0x42, so that the restart
    // has to bring back both separately.
    ASSERT_TRUE(lib.set(kEncIp, "Enc", QByteArray(324, '\x43')));

    reset(false); // a fresh start reading NETSIM_STATE
    EXPECT_EQ(*lib.load(kEncIp, "Enc", 324), QByteArray(324, '\x43'));
    ASSERT_TRUE(lib.call("Load", "Default", kEncIp, nullptr, nullptr));
    EXPECT_EQ(*lib.load(kEncIp, "Enc", 324), params);

    // Passing true wipes the store before the start, so the block shows its initial contents again
    // instead of 0x43.
    reset(true);
    EXPECT_EQ(*lib.load(kEncIp, "Enc", 324), initial);
}

TEST_F(NetSimTest, StateFolderComesFromTheEnvironment)
{
    const QByteArray initial = *lib.load(kQamIp, "Qam", 320);
    ASSERT_TRUE(lib.set(kQamIp, "Qam", QByteArray(320, '\x07')));
    // Another state folder is another head end's memory.
    setenv("NETSIM_STATE", path("other").toLocal8Bit().constData(), 1);
    // The folder is picked up at a start, hence the reset after each change of the variable. It
    // must not wipe, because the bytes in the first folder are needed again below.
    reset(false);
    EXPECT_EQ(*lib.load(kQamIp, "Qam", 320), initial);
    // The start in the other folder must have left the first one alone, so its 0x07 bytes
    // reappear.
    setenv("NETSIM_STATE", path("state").toLocal8Bit().constData(), 1);
    reset(false);
    EXPECT_EQ(*lib.load(kQamIp, "Qam", 320), QByteArray(320, '\x07'));
}
