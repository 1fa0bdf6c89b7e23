// The process ends while a worker is still inside a slow library call: a
// discovery pass of a window destroyed without its close, the stop request a
// close hands the library, an operation in flight. Each case runs in a child
// process of this program: the child destroys the application object at once,
// then reports whether a call or a discovery worker was still under way, and
// returns through the static teardown. A worker left running there uses the
// network bridge, the library and Qt's globals while they are destroyed (seen
// as "free(): invalid pointer" and "std::system_error" at exit under load).
#include "core/discovery/discovery.h"
#include "core/operations/operationthread.h"
#include "core/settings/settings.h"
#include "core/windows/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

const char CaseVariable[] = "ZEVU_EXIT_CASE";
const QString SlowOperation = QStringLiteral("SlowTestOperation");

// A library whose calls take their time; the test reads whether one is still
// under way after the teardown.
struct SlowLibrary {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    std::atomic<int> callsUnderWay{0};
    std::atomic<int> callsMade{0};
    std::chrono::milliseconds passTime{0};  // a pass returns after this, or at a stop request
    std::chrono::milliseconds stopTime{0};  // a stop request takes this long

    std::optional<std::vector<TDevicenode>> listen(quint8 stop)
    {
        ++callsUnderWay;
        ++callsMade;
        std::unique_lock lock(mutex);
        if (stop) {
            stopRequested = true;
            wake.notify_all();
            lock.unlock();
            std::this_thread::sleep_for(stopTime);
        } else {
            wake.wait_for(lock, passTime, [this] { return stopRequested; });
        }
        --callsUnderWay;
        return std::vector<TDevicenode>{};
    }
};

// Never destroyed: with the fault, a worker is still inside it at exit.
SlowLibrary &Library()
{
    static SlowLibrary *const library = new SlowLibrary;
    return *library;
}

void InstallSlowLibrary()
{
    DiscoveryLibrary fake;
    fake.resolve = [](const char *) { return true; };
    fake.udpListen = [](qint32, const QByteArray &, quint8 stop) { return Library().listen(stop); };
    fake.remoteUDP = [](const QString &) { return std::optional<TDevicenode>(); };
    SetDiscoveryLibrary(fake);
}

bool WaitFor(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 20000)
        QTest::qWait(5);
    return condition();
}

// The child: the case's steps, then the application object goes at once.
int RunCase(int argc, char **argv, const QByteArray &name)
{
    SlowLibrary &library = Library();
    {
        QApplication app(argc, argv);
        QTemporaryDir dir;
        SetProgramDirectory(dir.path());
        InstallSlowLibrary();
        auto window = std::make_unique<MainWindow>();
        if (name == "pass") {
            // The window's discovery is inside its first pass when the window
            // goes without its close.
            library.passTime = std::chrono::seconds(5);
            if (!WaitFor([&] { return library.callsUnderWay.load() > 0; }))
                return 2;
            window.reset();
        } else if (name == "stop") {
            // The close hands the library a stop request that takes a while.
            library.stopTime = std::chrono::milliseconds(700);
            if (!WaitFor([&] { return library.callsMade.load() > 0; }))
                return 2;
            window->close();
            window.reset();
        } else if (name == "operation") {
            RegisterOperationWork(SlowOperation, [&library](const OperationArgs &, OperationResult &, const StopFlag &) {
                ++library.callsUnderWay;
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                --library.callsUnderWay;
                return true;
            });
            OperationArgs args;
            args.operation = SlowOperation;
            TSaveThread::Start(args);
            if (!WaitFor([&] { return library.callsUnderWay.load() > 0; }))
                return 2;
            window.reset();
        } else {
            return 2;
        }
    }
    // The application object is gone: nothing of ours may run on now.
    return library.callsUnderWay.load() == 0 && DiscoveryWorkersAlive() == 0 ? 0 : 3;
}

}  // namespace

class ExitWithWorkersTest : public QObject {
    Q_OBJECT
private slots:
    void endsOnlyAfterItsWorkers_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("discovery pass of a window destroyed without its close") << QByteArray("pass");
        QTest::newRow("stop request of the close under way") << QByteArray("stop");
        QTest::newRow("operation in flight") << QByteArray("operation");
    }

    void endsOnlyAfterItsWorkers()
    {
        QFETCH(QByteArray, name);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(CaseVariable), QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, errors.constData());
        QVERIFY2(child.exitCode() == 0, qPrintable(QString::number(child.exitCode()) + QLatin1Char(' ') + errors));
        for (const char *sign : {"QReadWriteLock: destroying locked", "free()", "terminate called", "still running"})
            QVERIFY2(!errors.contains(sign), errors.constData());
    }
};

int main(int argc, char **argv)
{
    const QByteArray name = qgetenv(CaseVariable);
    if (!name.isEmpty())
        return RunCase(argc, argv, name);
    QApplication app(argc, argv);
    ExitWithWorkersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "exitwithworkers_qtest.moc"
