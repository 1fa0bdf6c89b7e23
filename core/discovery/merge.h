// Merging discovered devices into the device tree, the IP conflict checks and
// the single-device queries. Everything here runs on the GUI thread.
#pragma once

#include "core/device/devicenode.h"
#include "core/messages/sharedtexts.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class DeviceTreeModel;
class DeviceTreeNode;

namespace MergeText {
inline const QString GetNormal = QStringLiteral("Get Normal");
inline const QString ErrorInDisp = QStringLiteral("ErrorInDisp");
inline const QString NoFindDevNode = QStringLiteral("NoFindDevNode");
inline const QString SearchingRemoteDevice = QStringLiteral("SearchingRemoteDevice");
inline const QString AddDevice = QStringLiteral("Add Device");
inline const QString RemotePrefix = QStringLiteral("Remote ");
inline const QString RemoteRenamePrefix = QStringLiteral("Remote");
inline const QString IPLeafPrefix = QStringLiteral("IP:");
inline const QString SNSuffix = QStringLiteral(" SN:");
inline const QString IPSuffix = QStringLiteral(" IP:");
}  // namespace MergeText

struct MergeHooks {
    std::function<void(DeviceTreeNode *)> expandNode;
    std::function<void(DeviceTreeNode *)> selectNode;
};

// Merges one pass's records (mode 0 broadcast, 1201 listen). Records with an
// empty serial number are skipped. Linear in the records and the tree.
void MergeDiscoveredDevices(DeviceTreeModel &tree, const std::vector<TDevicenode> &found,
                            qint32 mode, const MergeHooks &hooks = {});

// Posts an "Alarm" log record with the record's alarm text, or "Get Normal".
void ReportDeviceAlarm(const TDevicenode &record);

// Puts on the forbidden-IP list each address that two found records with
// different serial numbers share.
void CheckIPConflicts(const std::vector<TDevicenode> &found);
// Puts on the list the address of each online device node, from `firstNode`
// and its later siblings down, that a found record with another serial number reports.
void CheckIPConflictsListen(const DeviceTreeModel &tree, const std::vector<TDevicenode> &found,
                            const DeviceTreeNode *firstNode);

// Fills a record that holds only an IP text from the device at that address.
[[nodiscard]] bool AddRemoteDevice(TDevicenode &record);
// Adds the record as the last child of `target`.
DeviceTreeNode *InsertFoundDevice(DeviceTreeModel &tree, DeviceTreeNode *target,
                                  std::unique_ptr<TDevicenode> record);
// Asks the record's device again and updates its node; restarts listen discovery.
void RefreshDeviceNode(TDevicenode *record, DeviceTreeModel &tree);

// GetLocalIPList (the host's addresses for the settings) is in core/settings.h.
