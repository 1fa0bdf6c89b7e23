// Shared by the device-tree benchmarks: one offscreen application per process
// and a discovery pass of made-up devices.
#pragma once

#include "core/settings/appstate.h"
#include "core/tree/devicetree.h"
#include "core/discovery/discovery.h"
#include "netsim/netdll_abi.h"

#include <QApplication>

#include <vector>

namespace bench {

// Made once and left to the process's end: destroying it after main
// returns would come after Qt's own globals are gone.
inline void EnsureApplication()
{
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(app);
}

// `count` devices of every type in turn, each with its own serial and address.
inline std::vector<TDevicenode> MakePass(int count)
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

// The library's answers for the devices of MakePass.
inline std::vector<NetDeviceRecord> MakeAnswers(int count)
{
    auto answers = std::vector<NetDeviceRecord>(std::size_t(count));
    const std::vector<TDevicenode> pass = MakePass(count);
    for (std::size_t i = 0; i < pass.size(); ++i)
        DeviceRecordToNet(pass[i], answers[i]);
    return answers;
}

// A pass's records, copied from the answers as discovery copies them.
inline std::vector<TDevicenode> RecordsFrom(const std::vector<NetDeviceRecord> &answers)
{
    std::vector<TDevicenode> pass;
    pass.reserve(answers.size());
    for (const NetDeviceRecord &net : answers)
        pass.push_back(DeviceRecordFromNet(net));
    return pass;
}

} // namespace bench
