// The stand-in head end at scale: its start over a configuration of N
// devices, and a live change of the alarm word of a fifth of them picked up
// by the next listen pass. Compare the 20k and 1k times.
#include "netsim/netdll_abi.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

extern "C" {
int32_t NetSimControl(const char *json, char *reply, int32_t capacity);
const NetDeviceRecord *UDPListen(int32_t mode, const char *addresses, uint8_t stop, int32_t *count);
}

namespace {

// Every fifth device alarmed; with `changed` another fifth too.
bool WriteHeadEnd(const QString &path, int count, bool changed)
{
    QByteArray json = "{\"devices\":[";
    for (int i = 0; i < count; ++i) {
        const bool alarmed = i % 5 == 0 || (changed && i % 5 == 1);
        json += QStringLiteral("%1{\"sn\":\"BN%2\",\"ip\":\"10.%3.%4.%5\",\"type\":\"Qam\",\"alarm\":\"%6\"}")
                    .arg(i ? "," : "")
                    .arg(i, 6, 10, QLatin1Char('0'))
                    .arg(i / 65536)
                    .arg((i / 256) % 256)
                    .arg(i % 256)
                    .arg(alarmed ? "0x80" : "0x0")
                    .toLatin1();
    }
    json += "]}";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}

struct HeadEnd {
    QTemporaryDir dir;
    QString config = dir.filePath(QStringLiteral("netsim.json"));
    explicit HeadEnd(int count)
    {
        qputenv("NETSIM_CONFIG", config.toLocal8Bit());
        qputenv("NETSIM_STATE", dir.filePath(QStringLiteral("state")).toLocal8Bit());
        qunsetenv("NETSIM_JOURNAL");
        WriteHeadEnd(config, count, false);
    }
};

void BM_SimulationStart(benchmark::State &state)
{
    HeadEnd headEnd(int(state.range(0)));
    for (auto _ : state)
        NetSimControl(R"({"cmd":"reset"})", nullptr, 0);
}

void BM_SimulationLiveAlarmChange(benchmark::State &state)
{
    const int count = int(state.range(0));
    HeadEnd headEnd(count);
    NetSimControl(R"({"cmd":"reset"})", nullptr, 0);
    int32_t found = 0;
    UDPListen(0, "255.255.255.255", 0, &found);
    bool changed = false;
    for (auto _ : state) {
        state.PauseTiming();
        changed = !changed;
        WriteHeadEnd(headEnd.config, count, changed);
        QThread::msleep(300);  // past the library's check interval for the file
        state.ResumeTiming();
        UDPListen(1201, "192.168.1.1", 0, &found);
        if (found != count / 5)
            state.SkipWithError("the change was not reported");
    }
}

}  // namespace

BENCHMARK(BM_SimulationStart)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulationLiveAlarmChange)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
