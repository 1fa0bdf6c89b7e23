/*
 * Exercises the run-time loading of the device library and the calls made through it, against a
 * simulated library that lies beside the test program. Each test starts with nothing loaded;
 * openSimulation() then opens the same file a second way, through QLibrary, to reach its control
 * export. JSON commands sent there reset the simulator, script failures and return a journal of
 * calls, so a test can compare what the bridge answered with what the library saw. Message boxes
 * go to a scripted sink, whose answers decide whether CallParamOperation tries again.
 */
#include "core/device/devicenode.h"
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "netsim/netsim_control.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

class ScriptedSink : public MainWindowSink {
public:
    // Used up front to back, one per box. Once the list is empty the answer is ResultNo, so a test
    // that queues too few answers ends its retry loop instead of spinning.
    std::vector<int> answers;
    std::vector<TMessageBoxRequest> boxes;
    int showMessageBox(const TMessageBoxRequest &request) override
    {
        boxes.push_back(request);
        const int answer = answers.empty() ? int(ResultNo) : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
    void showProgress(const TProgressReport &) override {}
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

// Follows the link to the running binary, so the result does not depend on the working directory.
// It needs the Linux /proc file system.
QString ProgramFolder()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

class NetBridgeTest : public ::testing::Test {
protected:
    // The library is pinned (never unmapped) before the first Unload() here:
    // other suites in this program keep pointers into it.
    static void SetUpTestSuite()
    {
        // Static, so one handle serves the whole process and is never closed. RTLD_NODELETE keeps
        // the code mapped even when other handles to it are closed. If the file is missing the pin
        // stays null, and openSimulation() reports that to the test.
        static void *pin = nullptr;
        const QString path = ProgramFolder() + QStringLiteral("/") + QLatin1String(NETDLL_LIBRARY_FILE);
        if (!pin && QFileInfo::exists(path))
            pin = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NODELETE);
    }
    void SetUp() override
    {
        // The sink and the library are process-wide. Unloading before the folder is set makes the
        // first call of the test load from this folder, rather than use a library left over from
        // an earlier test.
        SetMainWindowSink(&sink);
        NetBridge::Unload();
        NetBridge::SetLibraryFolder(ProgramFolder());
    }
    void TearDown() override
    {
        // The sink is a member of the fixture and dies with it, so the global pointer is cleared
        // first.
        SetMainWindowSink(nullptr);
        NetBridge::Unload();
        NetBridge::SetLibraryFolder(QString());
    }

    // The stand-in library beside the test program, with its test control.
    bool openSimulation()
    {
        const QString path = ProgramFolder() + QStringLiteral("/") + QLatin1String(NETDLL_LIBRARY_FILE);
        if (!QFileInfo::exists(path))
            return false;
        qputenv("NETSIM_STATE", state.path().toLocal8Bit());
        qunsetenv("NETSIM_CONFIG");
        qunsetenv("NETSIM_JOURNAL");
        control.setFileName(path);
        if (!control.load())
            return false;
        // resolve() gives null for a missing export, so a library without the test control counts
        // as unavailable and is never called through a null pointer.
        controlFn = reinterpret_cast<NetSimControlFn>(control.resolve(NETSIM_CONTROL_EXPORT));
        if (!controlFn)
            return false;
        // The pinned library keeps its globals from one test to the next; the reset stops scripted
        // failures and stored state from carrying over.
        command(R"({"cmd":"reset","wipeState":true})");
        return true;
    }
    // One call per command: commands such as "fail" act each time they run.
    QByteArray command(const QByteArray &json)
    {
        // The reply buffer holds 65536 bytes. The EXPECT checks only record a failure and go on,
        // so the clamp still has to keep the cut in range: a length of -1 becomes 0 and 70000
        // becomes 65535.
        QByteArray reply(1 << 16, '\0');
        const int32_t length = controlFn(json.constData(), reply.data(), int32_t(reply.size()));
        EXPECT_GE(length, 0) << json.constData();
        EXPECT_LT(length, reply.size()) << "reply cut";
        reply.truncate(std::clamp<int32_t>(length, 0, int32_t(reply.size()) - 1));
        return reply;
    }
    // An unreadable reply parses to an empty array, so it gives an empty string just as an empty
    // device list does.
    QString firstDeviceIP()
    {
        const QJsonArray devices = QJsonDocument::fromJson(command(R"({"cmd":"devices"})")).array();
        return devices.isEmpty() ? QString() : devices.first().toObject().value(QStringLiteral("ip")).toString();
    }
    QStringList journal()
    {
        return QString::fromLatin1(command(R"({"cmd":"journal"})")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    ScriptedSink sink;
    QTemporaryDir state;
    QLibrary control;
    NetSimControlFn controlFn = nullptr;
};

TEST_F(NetBridgeTest, MissingLibraryFailsAndIsRetriedAtTheNextCall)
{
    QTemporaryDir empty;
    NetBridge::SetLibraryFolder(empty.path());
    EXPECT_FALSE(NetBridge::ResolveNetProc("ParamOperation"));
    EXPECT_FALSE(NetBridge::IsLoaded());
    qint32 size = 0;
    EXPECT_FALSE(NetBridge::ParamOperation(QStringLiteral("Recall"), QByteArray(), QStringLiteral("10.0.0.1"),
                                           nullptr, &size, nullptr));
    EXPECT_FALSE(NetBridge::RemoteUDP(QStringLiteral("10.0.0.1")).has_value());
    EXPECT_FALSE(NetBridge::UDPListen(0, QByteArray(), 0).has_value());

    TDevicenode node;
    node.Name = QStringLiteral("Mux0001");
    EXPECT_EQ(CallParamOperation(QStringLiteral("Recall"), QByteArray(), QStringLiteral("10.0.0.1"), nullptr,
                                 &size, nullptr, node, QStringLiteral("Can Not Recall!")),
              2);
    // One box in all: the direct bridge calls above showed none, and CallParamOperation asked
    // once, got the default No and returned 2.
    ASSERT_EQ(sink.boxes.size(), 1u);

    ASSERT_TRUE(openSimulation()) << "libnetdll.so is built beside the tests";
    NetBridge::SetLibraryFolder(ProgramFolder());
    EXPECT_TRUE(NetBridge::ResolveNetProc("ParamOperation"));
    EXPECT_TRUE(NetBridge::IsLoaded());
}

TEST_F(NetBridgeTest, ResolvesTheKnownExportsByName)
{
    ASSERT_TRUE(openSimulation()) << "libnetdll.so is built beside the tests";
    for (const char *name : {"ParamOperation", "RemoteUDP", "UDPListen", "OnlineDevice", "Initial"})
        EXPECT_TRUE(NetBridge::ResolveNetProc(name)) << name;
    EXPECT_FALSE(NetBridge::ResolveNetProc("NoSuchExport"));
}

TEST_F(NetBridgeTest, YesRetriesUntilTheCallSucceeds)
{
    ASSERT_TRUE(openSimulation()) << "libnetdll.so is built beside the tests";
    const QString ip = firstDeviceIP();
    ASSERT_FALSE(ip.isEmpty());
    // The trace is fail, Yes, fail, Yes, ok: three calls, two boxes and a result of 0. A third box
    // would find no answer left, get No and end with 2.
    command(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Recall","count":2})").arg(ip).toLatin1());
    command(R"({"cmd":"clearJournal"})");
    sink.answers = {ResultYes, ResultYes};
    TDevicenode node;
    node.Name = QStringLiteral("Mux1001");
    qint32 size = 0;
    EXPECT_EQ(CallParamOperation(QStringLiteral("Recall"), QByteArray(), ip, nullptr, &size, nullptr, node,
                                 QStringLiteral("Can Not Recall,Retry?")),
              0);
    ASSERT_EQ(sink.boxes.size(), 2u);
    for (const TMessageBoxRequest &box : sink.boxes) {
        EXPECT_EQ(box.Title, QStringLiteral("Mux1001"));
        EXPECT_EQ(box.Text, QStringLiteral("Can Not Recall,Retry?"));
        EXPECT_EQ(box.Buttons, 1);
        EXPECT_EQ(box.DialogType, 1);
        EXPECT_EQ(box.HelpContext, 0);
    }
    const QStringList calls = journal();
    ASSERT_EQ(calls.size(), 3) << calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(calls[0].endsWith(QLatin1String("fail")));
    EXPECT_TRUE(calls[1].endsWith(QLatin1String("fail")));
    EXPECT_TRUE(calls[2].endsWith(QLatin1String("ok")));
    // The block name was empty, hence the two tabs in a row before the address.
    EXPECT_TRUE(calls[2].startsWith(QStringLiteral("Recall\t\t") + ip));
}

TEST_F(NetBridgeTest, NoGivesUpWithTwo)
{
    ASSERT_TRUE(openSimulation()) << "libnetdll.so is built beside the tests";
    const QString ip = firstDeviceIP();
    // Five failures are more than one try can use up, so a single journal line shows that No ended
    // the loop, not a call that succeeded.
    command(QStringLiteral(R"({"cmd":"fail","ip":"%1","count":5})").arg(ip).toLatin1());
    command(R"({"cmd":"clearJournal"})");
    sink.answers = {ResultNo};
    TDevicenode node;
    qint32 size = 0;
    EXPECT_EQ(CallParamOperation(QStringLiteral("StartMux"), QByteArray(), ip, nullptr, &size, nullptr, node,
                                 QStringLiteral("Can Not StartMux,Retry?")),
              2);
    EXPECT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(journal().size(), 1);
}

TEST_F(NetBridgeTest, NamesAreCutAt255BytesAndBlocksAtTheirFirstZero)
{
    ASSERT_TRUE(openSimulation()) << "libnetdll.so is built beside the tests";
    command(R"({"cmd":"clearJournal"})");
    // Of these 300 characters 255 may arrive. The block name below is built with its explicit
    // length of 9, so the zero and the "Param" behind it do reach the bridge, yet only "Mux" may
    // show in the journal.
    const QString longOp(300, QLatin1Char('S'));
    qint32 size = 0;
    // An unknown operation fails; only its journal line matters here.
    (void)NetBridge::ParamOperation(longOp, QByteArray("Mux\0Param", 9), QStringLiteral("10.9.9.9"), nullptr, &size,
                                    nullptr);
    const QStringList calls = journal();
    ASSERT_EQ(calls.size(), 1);
    const QStringList fields = calls[0].split(QLatin1Char('\t'));
    ASSERT_GE(fields.size(), 3);
    EXPECT_EQ(fields[0], QString(255, QLatin1Char('S')));
    EXPECT_EQ(fields[1], QStringLiteral("Mux"));
    EXPECT_EQ(fields[2], QStringLiteral("10.9.9.9"));
}

TEST_F(NetBridgeTest, DiscoveryCallsCopyTheLibraryRecords)
{
    ASSERT_TRUE(openSimulation()) << "libnetdll.so is built beside the tests";
    const QString ip = firstDeviceIP();
    // An empty optional also stands for a device that does not answer, not only for a library that
    // could not be loaded, as the unknown address below shows.
    const std::optional<TDevicenode> one = NetBridge::RemoteUDP(ip);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->IP, ip);
    EXPECT_FALSE(NetBridge::RemoteUDP(QStringLiteral("10.255.255.254")).has_value());
    const auto list = NetBridge::UDPListen(0, QByteArray("127.0.0.1"), 0);
    ASSERT_TRUE(list.has_value());
    EXPECT_FALSE(list->empty());
}

}  // namespace
