// The JSON side of the stand-in head end: device and failure entries of its
// configuration file and control commands, and the stored blocks it saves
// per device.
#ifndef NETSIM_SIM_CONFIG_H
#define NETSIM_SIM_CONFIG_H

#include "netsim/simulation.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <string>

namespace netsim {

inline std::string Latin1(const QString &s) { return s.toLatin1().toStdString(); }

// A number given as a JSON number or a decimal or "0x" hexadecimal string.
std::optional<uint64_t> ParseConfigWord(const QJsonValue &v);
// A device entry; nullopt when a required field is missing or a word is not a
// number (decimal or "0x" hexadecimal). A scrambler entry may give
// "programs" (0 to kScrMaxPrograms records presented by default, -1 for no
// program table) and "subType" (the byte reported with them, default 10).
std::optional<DeviceConfig> ParseDeviceConfig(const QJsonObject &o);
// A failure to inject; nullopt without an IP or with a negative count.
std::optional<FailureRule> ParseFailureRule(const QJsonObject &o);
// A device's saved state: {"sn": ..., "blocks": {"name#index": base64, ...},
// "snapshot": {...}}, the snapshot only when there is one.
QByteArray DeviceStateJson(const std::string &sn, const BlockStore &blocks, const BlockStore *snapshot);
// Lays the saved blocks over the device's; entries that do not parse are skipped.
void OverlayBlockStore(const QJsonObject &o, BlockStore &store);

}  // namespace netsim

#endif
