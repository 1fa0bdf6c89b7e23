// Device discovery: one worker thread at a time asks the network library for
// the devices that answer (a broadcast pass, then a listen pass every 300 ms)
// and hands copies of their records to the GUI thread, which merges them into
// the device tree. The worker never touches the tree, a widget or the GUI's state.
#pragma once

#include "core/device/devicenode.h"
#include "core/messages/sharedtexts.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class DeviceTreeModel;
class DeviceTreeNode;
class LogRowsModel;

enum DiscoveryMode : qint32 { DiscoveryBroadcast = 0, DiscoveryListen = 1201 };

namespace DiscoveryText {
inline const QString ModeBroadcast = QStringLiteral("UDPBroadCast");
inline const QString ModeListen = QStringLiteral("UDPListen");
inline const QString ModeListen2 = QStringLiteral("UDPListen2");
inline const QString CannotLoadDLL = QStringLiteral("CannotLoadDLL");
inline const QString ErrorUDP = QStringLiteral("ErrorUDP");
inline const QString RefreshingDeviceTree = QStringLiteral("RefreshingDeviceTree");
inline const QString CreatingOnlineDevice = QStringLiteral("CreatingOnlineDevice");
inline const QString Refresh = QStringLiteral("Refresh");
inline const char ExportUDPListen[] = "UDPListen";
inline const char ExportRemoteUDP[] = "RemoteUDP";
}  // namespace DiscoveryText

// The library calls discovery makes; tests put a fake in place of the bridge.
// The functions are called from the discovery worker and must be thread-safe.
struct DiscoveryLibrary {
    std::function<bool(const char *exportName)> resolve;
    // nullopt: the library returned no list.
    std::function<std::optional<std::vector<TDevicenode>>(qint32 mode, const QByteArray &addresses,
                                                          quint8 stop)>
        udpListen;
    std::function<std::optional<TDevicenode>(const QString &ip)> remoteUDP;
};
// The network bridge's calls.
DiscoveryLibrary NetBridgeDiscoveryLibrary();
// Replaces the library used from the next StartDiscovery (and by the single
// device queries of the merge); an empty value restores the bridge.
void SetDiscoveryLibrary(std::optional<DiscoveryLibrary> library);
DiscoveryLibrary CurrentDiscoveryLibrary();

// What discovery needs of the main window; called on the GUI thread. Any may be empty.
struct DiscoveryHooks {
    // Disables (false) and enables (true) "Clear Offline Devices" and the three sort items.
    std::function<void(bool enabled)> switchTreeMenu;
    // Sorts the whole tree with the window's comparison for the current sort key.
    std::function<void()> sortTree;
    // The record of the active device window, or null.
    std::function<TDevicenode *()> activeDeviceRecord;
    // Expands a node one level (a collapsed root, the nodes after a merge).
    std::function<void(DeviceTreeNode *)> expandNode;
    // Selects a node (the second describe leaf after the leaves were rebuilt).
    std::function<void(DeviceTreeNode *)> selectNode;
};
void SetDiscoveryHooks(DiscoveryHooks hooks);
const DiscoveryHooks &CurrentDiscoveryHooks();

// The listen address of the settings; read afresh for each listen pass of a
// discovery started in broadcast mode. Any thread.
void SetDiscoveryListenAddress(const QString &address);
QString DiscoveryListenAddress();

// Starts discovery in broadcast (0) or listen (1201) mode, stopping a running
// one first. From another thread the start is handed to the GUI thread.
void StartDiscovery(qint32 mode, const QString &addresses, DeviceTreeModel *tree,
                    LogRowsModel *log = nullptr);
// Stops the running discovery: the worker makes no new library call and
// whatever its current pass returns is dropped. GUI thread; never waits for the worker.
void StopDiscovery(qint32 mode = DiscoveryListen);
[[nodiscard]] bool DiscoveryFailed();
[[nodiscard]] bool DiscoveryRunning();
// Worker threads that have not yet returned (a stopped worker returns after
// its current library call), the threads that carry stop requests and
// single-device queries included.
int DiscoveryWorkersAlive();

// The answer of one device to a single query, or why there is none.
struct RemoteQueryResult {
    bool finished = false;  // false: the application quit before the library returned
    bool failed = false;    // the library call threw
    std::optional<TDevicenode> answer;  // nullopt: the device did not answer
};
// Asks the device at `ip` through `library` from a worker thread. On the GUI
// thread the caller's events (paint, timers, passes) are served meanwhile, user
// input excepted, so the window never waits behind another library call;
// elsewhere the call is made in place.
RemoteQueryResult QueryRemoteDevice(const DiscoveryLibrary &library, const QString &ip);

// The main window's one-second tick: with auto refresh on, restarts broadcast
// discovery on the tick after the count has reached the interval. Returns
// whether it restarted.
[[nodiscard]] bool AutoRefreshTick(bool autoRefresh, qint32 refreshIntervalMinutes, const QString &broadcastList,
                     DeviceTreeModel *tree, LogRowsModel *log = nullptr);
