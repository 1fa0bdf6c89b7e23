// Shared by the device-tree benchmarks: one offscreen application per process
// and a discovery pass of made-up devices.
#pragma once

#include "core/settings/appstate.h"
#include "core/tree/devicetree.h"
#include "core/discovery/discovery.h"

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

} // namespace bench
