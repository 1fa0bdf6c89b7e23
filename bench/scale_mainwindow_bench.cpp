// The real main window against the stand-in head end at 1k and 20k devices
// (a fifth of them alarmed): the first broadcast pass, then a live change of
// the alarm word of a fifth of the devices. Reports the longest stall of the
// GUI thread's event loop in each phase (counters first_pass_stall_ms and
// change_pass_stall_ms), the time to the end of each phase, the close, and a
// restart that reads the saved device list (restart_window_s). Nothing is
// asserted: the figures are read.
#include "core/tree/devicetree.h"
#include "core/windows/mainwindow.h"
#include "core/settings/settings.h"
#include "netsim/netsim_control.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

// The longest time between two turns of the event loop.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceLastTurn.restart());
        });
    }
    void start()
    {
        m_longest = 0;
        m_sinceLastTurn.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLastTurn;
    qint64 m_longest = 0;
};

// Runs the event loop until `done` holds or the time is up; false on time-out.
bool RunUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QJsonObject DeviceConfig(int i, bool alarmed)
{
    return QJsonObject{{"sn", QStringLiteral("BN%1").arg(i, 6, 10, QLatin1Char('0'))},
                       {"ip", QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256)},
                       {"type", "Qam"},
                       {"alarm", alarmed ? "0x80" : "0x0"}};
}

// Phase 0: every fifth device alarmed; phase 1: another fifth too.
bool Alarmed(int device, int phase) { return device % 5 == 0 || (phase == 1 && device % 5 == 1); }

bool WriteHeadEnd(const QString &path, int count, int phase)
{
    QJsonArray devices;
    for (int i = 0; i < count; ++i)
        devices.append(DeviceConfig(i, Alarmed(i, phase)));
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
           && file.write(QJsonDocument(QJsonObject{{"devices", devices}}).toJson(QJsonDocument::Compact)) > 0;
}

// Whether every device of the head end is online in the tree with the
// image its alarm word gives in that phase.
bool TreeShowsHeadEnd(DeviceTreeModel &tree, int count, int phase)
{
    int seen = 0;
    bool right = true;
    tree.forEach([&](DeviceTreeNode *n) {
        if (!n->isDeviceNode())
            return true;
        ++seen;
        const int i = n->record().SN.mid(2).toInt();
        right = n->imageIndex() == (Alarmed(i, phase) ? ImageAlarm : ImageNormal);
        return right;
    });
    return right && seen == count;
}

void BM_MainWindowStalls(benchmark::State &state)
{
    bench::EnsureApplication();
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("netsim.json"));
    qputenv("NETSIM_CONFIG", config.toLocal8Bit());
    qputenv("NETSIM_STATE", dir.filePath(QStringLiteral("state")).toLocal8Bit());
    qunsetenv("NETSIM_JOURNAL");
    QLibrary netsim(QCoreApplication::applicationDirPath() + QStringLiteral("/")
                    + QLatin1String(NETDLL_LIBRARY_FILE));
    SetProgramDirectory(dir.path());
    StallMeter meter;
    for (auto _ : state) {
        // The console unloads the library when it closes: load and reset it afresh.
        auto control = netsim.load() ? reinterpret_cast<NetSimControlFn>(netsim.resolve(NETSIM_CONTROL_EXPORT))
                                     : nullptr;
        if (!control || !WriteHeadEnd(config, count, 0)
            || control(R"({"cmd":"reset","wipeState":true})", nullptr, 0) < 0) {
            state.SkipWithError("stand-in not ready");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        meter.start();
        auto window = std::make_unique<MainWindow>();
        window->show();
        DeviceTreeModel &tree = window->treeModel();
        const bool first = RunUntil([&] { return TreeShowsHeadEnd(tree, count, 0); }, 600000);
        state.counters["first_pass_stall_ms"] = double(meter.longestMs());
        state.counters["first_pass_s"] = clock.elapsed() / 1000.0;

        // One device in five changes its alarm word.
        WriteHeadEnd(config, count, 1);
        clock.restart();
        meter.start();
        const bool change = RunUntil([&] { return TreeShowsHeadEnd(tree, count, 1); }, 600000);
        state.counters["change_pass_stall_ms"] = double(meter.longestMs());
        state.counters["change_pass_s"] = clock.elapsed() / 1000.0;
        if (!first || !change)
            state.SkipWithError("the tree did not reach the head end's state in time");
        clock.restart();
        window->close();  // writes the device list
        window.reset();
        state.counters["close_s"] = clock.elapsed() / 1000.0;

        // A restart with that list: the window is there once its creation returns.
        clock.restart();
        window = std::make_unique<MainWindow>();
        window->show();
        QCoreApplication::processEvents();
        state.counters["restart_window_s"] = clock.elapsed() / 1000.0;
        if (window->treeModel().nodeCount() < 3 * count)
            state.SkipWithError("the saved list did not come back");
        window->close();
        window.reset();
    }
    SetProgramDirectory(QString());
}

}  // namespace

BENCHMARK(BM_MainWindowStalls)->Arg(1000)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);
