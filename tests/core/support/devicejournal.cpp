/*
 * Runs device-operation tests against a simulated device library and reads back what that library
 * logged. SetUp gives the library a new temporary folder through environment variables, resets it
 * by a JSON command and installs the recording sink. Later commands go through control(), which
 * loads the library by path and calls its control export. The library writes a tab-separated
 * journal into the same folder, and calls() turns it into short lines that a test can compare.
 * SimNode and SimIp supply device records whose addresses and serial numbers follow from one fixed
 * order of type keys.
 */
#include "devicejournal.h"

#include "core/network/netbridge.h"
#include "core/operations/sendsequences.h"
#include "netsim/netsim_control.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace {

// The inner QFileInfo resolves the link to the running binary and the outer one takes its folder,
// so the result does not depend on the working directory.
QString BinFolder()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

// Other tests unload and reload the library, so the control export is looked
// up afresh for each command, in the copy the bridge has loaded.
int32_t RunControl(const char *command, char *reply, int32_t capacity)
{
    // Resolving an export first makes the bridge load the library, so the dlopen below finds that
    // same copy and only adds a reference, which dlclose gives back. A result of -2 means the
    // command never reached the control function.
    if (!NetBridge::ResolveNetProc("ParamOperation"))
        return -2;
    const QByteArray path = QFile::encodeName(BinFolder() + QStringLiteral("/") + QLatin1String(NETDLL_LIBRARY_FILE));
    void *handle = dlopen(path.constData(), RTLD_NOW);
    if (!handle)
        return -2;
    const auto fn = reinterpret_cast<NetSimControlFn>(dlsym(handle, NETSIM_CONTROL_EXPORT));
    const int32_t result = fn ? fn(command, reply, capacity) : -2;
    dlclose(handle);
    return result;
}

}  // namespace

int RecordingSink::showMessageBox(const TMessageBoxRequest &request)
{
    messages.append(request);
    // With no queued answer, a request whose Buttons is 2 gets ResultOk and others get ResultNo.
    if (answers.isEmpty())
        return request.Buttons == 2 ? ResultOk : ResultNo;
    return answers.takeFirst();
}

QStringList RecordingSink::statuses() const
{
    QStringList out;
    for (const TProgressReport &r : progress)
        out << r.Status;
    return out;
}

QList<double> RecordingSink::fractions() const
{
    QList<double> out;
    for (const TProgressReport &r : progress)
        out << r.Fraction;
    return out;
}

QString SimIp(const QString &typeKey)
{
    static const QStringList order = {"Mux", "NewMux", "Scr", "IPScr", "Qam", "Enc", "HDEnc", "HDEnc4",
                                      "MultiEnc", "Vek", "MuxScr", "IPEncMux", "IPEnc", "QPSKMod"};
    return QStringLiteral("192.168.10.%1").arg(11 + order.indexOf(typeKey));
}

TDevicenode SimNode(const QString &typeKey)
{
    static const QHash<QString, QPair<QString, quint32>> versions = {
        {"Mux", {"3.1.0", 0}},       {"NewMux", {"4.0.2", 0x0208}}, {"Scr", {"2.3.1", 0}},
        {"IPScr", {"2.3.1", 0}},     {"Qam", {"2.0.5", 0}},         {"Enc", {"2.1.0", 0}},
        {"HDEnc", {"1.4.0", 0}},     {"HDEnc4", {"1.1.0", 0}},      {"MultiEnc", {"1.0.8", 10}},
        {"Vek", {"1.3.0", 0}},       {"MuxScr", {"3.2.0", 0}},      {"IPEncMux", {"2.2.0", 0x1000}},
        {"IPEnc", {"1.8.0", 0}},     {"QPSKMod", {"1.0.0", 0}}};
    TDevicenode node;
    node.TypeKey = typeKey;
    node.IP = SimIp(typeKey);
    node.Name = typeKey + QStringLiteral("-SIM");
    // Subtracting 11 recovers the index in SimIp's list: "Qam" has 15 as its last part, so 1001 +
    // 15 - 11 gives SIM1005.
    node.SN = QStringLiteral("SIM%1").arg(1001 + SimIp(typeKey).section('.', 3).toInt() - 11);
    node.HardwareVersion = QStringLiteral("1.2.0");
    node.SoftwareVersion = versions.value(typeKey).first;
    node.Capability = versions.value(typeKey).second;
    node.Online = 1;
    if (typeKey == QLatin1String("Vek"))
        node.CardType = {0x80, 0x81, 0x81, 0x81, 0x81, 0x00};
    return node;
}

void DeviceJournalTest::SetUp()
{
    dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir->isValid());
    qputenv("NETSIM_STATE", dir->filePath(QStringLiteral("state")).toLocal8Bit());
    qputenv("NETSIM_JOURNAL", dir->filePath(QStringLiteral("journal.txt")).toLocal8Bit());
    qunsetenv("NETSIM_CONFIG");
    NetBridge::SetLibraryFolder(BinFolder());
    ASSERT_EQ(control(QStringLiteral(R"({"cmd":"reset","wipeState":true})")), 0);
    SetMainWindowSink(&sink);
    SetRestartListening([this] { ++listenRestarts; });
}

void DeviceJournalTest::TearDown()
{
    // The callback captures this fixture and the sink is its member, so both are unhooked before
    // the fixture is destroyed.
    SetRestartListening({});
    SetMainWindowSink(nullptr);
}

int DeviceJournalTest::control(const QString &json, QString *reply)
{
    const QByteArray command = json.toUtf8();
    // The first call passes no buffer and only learns the reply's length. When a reply is wanted
    // the command is sent a second time, with one byte more for the terminator.
    const int32_t length = RunControl(command.constData(), nullptr, 0);
    if (length < 0 || !reply)
        return length;
    QByteArray buffer(length + 1, '\0');
    RunControl(command.constData(), buffer.data(), int32_t(buffer.size()));
    *reply = QString::fromLatin1(buffer.constData());
    return length;
}

void DeviceJournalTest::failNext(const QString &ip, const QString &op, const QString &block, int count)
{
    ASSERT_EQ(control(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"%2","block":"%3","count":%4})")
                          .arg(ip, op, block)
                          .arg(count)),
              0);
}

void DeviceJournalTest::addDevice(const QString &json)
{
    ASSERT_EQ(control(QStringLiteral(R"({"cmd":"addDevice","device":%1})").arg(json)), 0);
}

QStringList DeviceJournalTest::calls(bool withResult) const
{
    QFile file(dir->filePath(QStringLiteral("journal.txt")));
    QStringList out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        if (raw.isEmpty())
            continue;
        // op, block, ip, size in, size out, index in, result
        const QStringList f = QString::fromLatin1(raw).split('\t');
        // Field 6 is read below, so a shorter line is skipped.
        if (f.size() < 7)
            continue;
        // An empty block is written as two quotes, which keeps the columns in place: size 12 and
        // index 0 give op "" 12 0.
        QString line = QStringList{f[0], f[1].isEmpty() ? QStringLiteral("\"\"") : f[1], f[3], f[5]}.join(' ');
        if (withResult)
            line += ' ' + f[6];
        out << line;
    }
    return out;
}

void DeviceJournalTest::clearJournal()
{
    QFile::remove(dir->filePath(QStringLiteral("journal.txt")));
    control(QStringLiteral(R"({"cmd":"clearJournal"})"));
}
