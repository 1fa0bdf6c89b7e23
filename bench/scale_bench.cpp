// The device tree at head-end scale, with a tree view attached as in the main
// window (the view's handling of the model's signals is most of the cost):
// loading the device list file, "Clear Offline Devices", and a listen pass in
// which a fifth of the devices change their alarm word, each followed by the
// sort that discovery runs after a pass. Compare the 20k and 1k times.
#include "core/appstate.h"
#include "core/devicelistfile.h"
#include "core/devicetree.h"
#include "core/discovery.h"
#include "core/merge.h"
#include "core/treeevents.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Made once and left to the process's end: destroying it after main
// returns would come after Qt's own globals are gone.
void EnsureApplication()
{
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "scale_bench";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(app);
}

// A model shown in a tree view, as the main window shows its tree.
struct ViewedTree {
    DeviceTreeModel model;
    QTreeView view;
    ViewedTree()
    {
        PrepareDeviceTreeView(view);
        view.setModel(&model);
        view.resize(300, 700);
        view.show();
    }
    void settle()
    {
        view.expandToDepth(1);
        QCoreApplication::processEvents();
    }
};

std::vector<TDevicenode> MakePass(int count)
{
    std::vector<TDevicenode> pass;
    pass.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        TDevicenode r;
        r.TypeKey = DeviceTypeKeys[std::size_t(i) % DeviceTypeKeys.size()];
        r.SN = QStringLiteral("SN%1").arg(i, 6, 10, QLatin1Char('0'));
        r.IP = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
        r.SortIP = PadIPForSort(r.IP);
        r.SoftwareVersion = QStringLiteral("1.2.3");
        r.HardwareVersion = QStringLiteral("A");
        pass.push_back(r);
    }
    return pass;
}

// A saved list of `count` devices with their describe leaves.
QString WriteDeviceList(const QTemporaryDir &dir, int count)
{
    DeviceTreeModel tree;
    App().sortKey = SortByIP;
    MergeDiscoveredDevices(tree, MakePass(count), DiscoveryBroadcast);
    const QString path = dir.filePath(QStringLiteral("TreeView.dls"));
    if (!SaveDeviceList(tree, path, SortByIP, false))
        std::abort();
    return path;
}

void BM_LoadDeviceList(benchmark::State &state)
{
    EnsureApplication();
    QTemporaryDir dir;
    const QString path = WriteDeviceList(dir, int(state.range(0)));
    ViewedTree tree;
    for (auto _ : state) {
        if (!LoadDeviceList(tree.model, path, &tree.view))
            state.SkipWithError("load refused");
        QCoreApplication::processEvents();
    }
    state.counters["nodes"] = tree.model.nodeCount();
}

void BM_ClearOfflineDevices(benchmark::State &state)
{
    EnsureApplication();
    const int count = int(state.range(0));
    std::vector<TDevicenode> pass = MakePass(count);
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<ViewedTree>();
        App().sortKey = SortByIP;
        MergeDiscoveredDevices(tree->model, pass, DiscoveryBroadcast);
        // A broadcast pass without one device in five: they go offline.
        std::vector<TDevicenode> answering;
        for (int i = 0; i < count; ++i)
            if (i % 5 != 0)
                answering.push_back(pass[std::size_t(i)]);
        MergeDiscoveredDevices(tree->model, answering, DiscoveryBroadcast);
        MergeDiscoveredDevices(tree->model, answering, DiscoveryBroadcast);
        tree->settle();
        state.ResumeTiming();
        const auto kept = ClearOfflineDevices(tree->model, [](const DeviceTreeNode *) { return false; });
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(kept.size());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}

// A listen pass in which every fifth device changes its alarm word, then the sort.
void BM_MergeAlarmChangePass(benchmark::State &state)
{
    EnsureApplication();
    const int count = int(state.range(0));
    App().sortKey = SortByIP;
    ViewedTree tree;
    std::vector<TDevicenode> pass = MakePass(count);
    MergeDiscoveredDevices(tree.model, pass, DiscoveryBroadcast);
    SortDeviceTree(tree.model, SortByIP, false);
    tree.settle();
    std::vector<TDevicenode> changed;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        changed.clear();
        for (std::size_t i = 0; i < pass.size(); i += 5) {
            pass[i].AlarmWord = (round & 1) ? 0x80 : 0;
            changed.push_back(pass[i]);
        }
        state.ResumeTiming();
        MergeDiscoveredDevices(tree.model, changed, DiscoveryListen);
        SortDeviceTree(tree.model, SortByIP, false);
        QCoreApplication::processEvents();
    }
    state.counters["changed"] = double(changed.size());
}

// The first broadcast pass of a console started without a device list.
void BM_MergeFirstPass(benchmark::State &state)
{
    EnsureApplication();
    const std::vector<TDevicenode> pass = MakePass(int(state.range(0)));
    App().sortKey = SortByIP;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<ViewedTree>();
        tree->settle();
        state.ResumeTiming();
        MergeDiscoveredDevices(tree->model, pass, DiscoveryBroadcast);
        SortDeviceTree(tree->model, SortByIP, false);
        QCoreApplication::processEvents();
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_LoadDeviceList)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearOfflineDevices)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MergeAlarmChangePass)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeFirstPass)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
