// What each simulated device type answers: its blocks, their nominal sizes,
// the names that differ between Set and Load, and the default contents.
#ifndef NETSIM_SIM_CATALOG_H
#define NETSIM_SIM_CATALOG_H

#include <QByteArray>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace netsim {

struct DeviceConfig {
    std::string sn;
    std::string ip;
    std::string type;
    std::string model;
    std::string hardware;
    std::string software;
    uint32_t capability = 0;
    // Scramblers: the program records presented until a Set replaces them
    // (0 to kScrMaxPrograms; -1 for no program table), and the sub-type
    // reported with them.
    int programs = 3;
    uint8_t subType = 10;
    uint64_t alarm = 0;
    bool remoteOnly = false;
    bool online = true;
    std::array<uint8_t, 6> cardTypes{};
    // Chassis slots 1-5 presented without a card: a Load answers no bytes,
    // a Set is refused (index 0, the main slot, is never absent).
    std::array<bool, 6> absentSlots{};
    std::array<uint8_t, 6> slotInfo{};
    std::array<uint32_t, 6> cardVersions{};
};

using BlockKey = std::pair<std::string, int>;   // block name, index
using BlockStore = std::map<BlockKey, QByteArray>;

constexpr int kScrProgramRecordSize = 436;
// The most program records a scrambler carries; its exchange buffers hold
// this many back to back.
constexpr int kScrMaxPrograms = 400;
// Stored beside the scrambler program records: the sub-type (from the
// configuration; a Set changes it only to 8 or 10).
inline const char *const kScrSubTypeKey = "#SubType";
// Stored beside them too: one byte, 1 when the device has no program table
// at all (answered as -1), 0 when it has one, which may be empty.
inline const char *const kScrNoTableKey = "#NoProgramTable";

enum class BlockShape {
    Fixed,      // parameter block: a shorter Set patches its start
    Variable,   // program, table and section data: a Set replaces it whole
    ProgHead,   // scrambler program records: sub-type in the size cell, count in the index cell
};

// A request resolved to the stored block it reads or writes.
struct ResolvedBlock {
    std::string name;          // stored name
    int index = 0;             // stored index
    int nominal = 0;           // size used for a capacity of 0 and for fixed defaults
    BlockShape shape = BlockShape::Fixed;
    int sliceOffset = -1;      // >= 0: the request covers only this part of the stored block
    int sliceLength = 0;
};

std::vector<DeviceConfig> builtInHeadEnd();

// Whether `block` at `index` is a chassis slot that the configuration
// presents without a card.
bool slotAbsent(const DeviceConfig &d, const std::string &block, int index);

// Type code handed with "Update" and "SendPSI"; 0 for an unknown type.
int32_t typeCode(const std::string &typeKey);

std::optional<ResolvedBlock> resolveBlock(const DeviceConfig &device, const std::string &block, int index);

// The Load block that asks this type to parse its inputs again, or empty.
bool isParseBlock(const DeviceConfig &device, const std::string &block);
bool isScrambler(const DeviceConfig &device);
std::string scrProgHeadBlock(const DeviceConfig &device);
int inputPortCount(const DeviceConfig &device);

BlockStore defaultBlocks(const DeviceConfig &device);

std::string padIpForSort(const std::string &ip);

} // namespace netsim

#endif
