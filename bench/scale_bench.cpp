// The device tree at head-end scale, with a tree view attached as in the main
// window (the view's handling of the model's signals is most of the cost):
// loading the device list file, "Clear Offline Devices", and a listen pass in
// which a fifth of the devices change their alarm word, each followed by the
// sort that discovery runs after a pass. Compare the 20k and 1k times.
#include "core/settings/appstate.h"
#include "core/tree/devicelistfile.h"
#include "core/tree/devicetree.h"
#include "core/discovery/discovery.h"
#include "core/discovery/merge.h"
#include "core/windows/treeevents.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>

#include "benchsupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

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

// A saved list of `count` devices with their describe leaves.
QString WriteDeviceList(const QTemporaryDir &dir, int count)
{
    DeviceTreeModel tree;
    App().sortKey = SortByIP;
    MergeDiscoveredDevices(tree, bench::MakePass(count), DiscoveryBroadcast);
    const QString path = dir.filePath(QStringLiteral("TreeView.dls"));
    if (!SaveDeviceList(tree, path, SortByIP, false))
        std::abort();
    return path;
}

void BM_LoadDeviceList(benchmark::State &state)
{
    bench::EnsureApplication();
    QTemporaryDir dir;
    const QString path = WriteDeviceList(dir, int(state.range(0)));
    int nodes = 0;
    for (auto _ : state) {
        // The console reads the list once, at start, into an empty tree.
        state.PauseTiming();
        auto tree = std::make_unique<ViewedTree>();
        state.ResumeTiming();
        if (!LoadDeviceList(tree->model, path, [&](const QModelIndex &i) { tree->view.expand(i); }))
            state.SkipWithError("load refused");
        QCoreApplication::processEvents();
        state.PauseTiming();
        nodes = tree->model.nodeCount();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = nodes;
}

void BM_ClearOfflineDevices(benchmark::State &state)
{
    bench::EnsureApplication();
    const int count = int(state.range(0));
    std::vector<TDevicenode> pass = bench::MakePass(count);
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
    bench::EnsureApplication();
    const int count = int(state.range(0));
    App().sortKey = SortByIP;
    ViewedTree tree;
    std::vector<TDevicenode> pass = bench::MakePass(count);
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
    bench::EnsureApplication();
    const std::vector<TDevicenode> pass = bench::MakePass(int(state.range(0)));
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
