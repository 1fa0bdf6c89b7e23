// Merging one discovery pass into a tree that already holds the same devices:
// the time per pass for a broadcast (with the offline sweep) and a listen pass,
// with the pass's texts shared with the tree or copied afresh.
#include "core/settings/appstate.h"
#include "core/tree/devicetree.h"
#include "core/discovery/discovery.h"
#include "core/discovery/merge.h"

#include "benchsupport.h"

#include <benchmark/benchmark.h>

namespace {

// Texts of a pass: shared with the tree when the same records are merged
// again, or copied from the library's answers as discovery does every pass.
enum class Texts { Shared, Copied };

void runMerge(benchmark::State &state, qint32 mode, Texts texts)
{
    const int count = int(state.range(0));
    App().sortKey = SortByIP;
    DeviceTreeModel tree;
    std::vector<NetDeviceRecord> answers = bench::MakeAnswers(count);
    std::vector<TDevicenode> pass = bench::RecordsFrom(answers);
    MergeDiscoveredDevices(tree, pass, DiscoveryBroadcast);  // the tree of the same size
    int round = 0;
    for (auto _ : state) {
        // Each pass changes one device in a hundred: an alarm comes or goes.
        state.PauseTiming();
        ++round;
        for (std::size_t i = std::size_t(round % 100); i < answers.size(); i += 100) {
            answers[i].alarmWord = (round & 1) ? 0x80 : 0;
            pass[i].AlarmWord = answers[i].alarmWord;
        }
        if (texts == Texts::Copied)
            pass = bench::RecordsFrom(answers);
        state.ResumeTiming();
        MergeDiscoveredDevices(tree, pass, mode);
    }
    state.counters["devices"] = count;
    state.counters["nodes"] = tree.nodeCount();
}

void BM_MergeBroadcastPass(benchmark::State &state) { runMerge(state, DiscoveryBroadcast, Texts::Shared); }
void BM_MergeListenPass(benchmark::State &state) { runMerge(state, DiscoveryListen, Texts::Shared); }
void BM_MergeBroadcastPassCopiedTexts(benchmark::State &state)
{
    runMerge(state, DiscoveryBroadcast, Texts::Copied);
}
void BM_MergeListenPassCopiedTexts(benchmark::State &state) { runMerge(state, DiscoveryListen, Texts::Copied); }

void BM_MergeIntoEmptyTree(benchmark::State &state)
{
    const std::vector<TDevicenode> pass = bench::MakePass(int(state.range(0)));
    for (auto _ : state) {
        DeviceTreeModel tree;
        MergeDiscoveredDevices(tree, pass, DiscoveryBroadcast);
        benchmark::DoNotOptimize(tree.nodeCount());
    }
}

void BM_CheckIPConflictsListen(benchmark::State &state)
{
    DeviceTreeModel tree;
    const std::vector<TDevicenode> pass = bench::MakePass(int(state.range(0)));
    MergeDiscoveredDevices(tree, pass, DiscoveryBroadcast);
    for (auto _ : state)
        CheckIPConflictsListen(tree, pass, tree.firstNode()->child(0));
}

}  // namespace

BENCHMARK(BM_MergeBroadcastPass)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeListenPass)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeBroadcastPassCopiedTexts)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeListenPassCopiedTexts)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeIntoEmptyTree)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckIPConflictsListen)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
