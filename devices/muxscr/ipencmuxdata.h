// What the IP encoder-multiplexer window holds of its device, without
// widgets: the multiplexer family's tables (ten input ports: encoder ports
// 0-7, ASI ports 8 and 9; output port 0) with their PSI, the lookup table,
// encoder channel block, raw input block and bitrates, plus its own output
// and host block and TS-over-IP block; the decoding of a device load into
// them and what "Apply " and "Apply  Backup Parameters" hand to their
// operations.
#pragma once

#include "core/operations/initialloads.h"
#include "core/operations/operationargs.h"
#include "devices/common/tsoverip.h"
#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrprograms.h"
#include "devices/muxscr/muxscrtrees.h"

#include <optional>

namespace ipencmux {

inline constexpr int InputPorts = 10;
inline constexpr int PortBitRateWords = 2;

struct IPEncMuxData {
    muxscr::MuxScrData mux;             // its 68-byte parameter block is not used here
    TIPEncMuxParam param;
    std::optional<QByteArray> ipParam;  // TIPEncIPParam, with capability bit 0x1000

    void reset();
};

// The tables the output sends by the output and host block the window holds
// ("NIT:" and "SDT:"), and with them the output's other owners (the lookup
// table the window holds; no CA channels).
[[nodiscard]] mux::CarriedTables HeldCarries(const IPEncMuxData &data);
[[nodiscard]] mux::CaPidOwners HeldOwners(const IPEncMuxData &data);

// Takes a live load over: "IPEncMuxParam" (slot 1), "IPEncMuxIPParam" (3),
// "IPEncMuxLut" (4), "IPEncMuxAllEncParam" (5), the input programs (slot 2,
// received length 1) into ports 0-9 (a section of another port is dropped)
// and the output programs (slot 6, length 2), the two port bitrates and the
// program bitrates. A program block that does not read leaves its tables
// empty and gives false; the rest is still taken.
[[nodiscard]] bool TakeIPEncMuxLoad(IPEncMuxData &data, const LoadResult &load);
// The window's copy of a parameter block becomes the read-back's (see
// muxscr::AdoptReadBack); false when the read-back lacks it.
[[nodiscard]] bool AdoptReadBack(IPEncMuxData &data, const LoadResult &load, const QString &block);

// The input and output trees: always ten input ports, encoder ports 0-7
// ("ENC IN 1".."ENC IN 8") and ASI ports 8-9 ("ASI IN 1", "ASI IN 2" with
// the two port bitrates); the output tree never shows scrambling.
std::vector<muxscr::TreeNode> BuildInputTree(const IPEncMuxData &data, uint32_t capability, quint64 alarm);
muxscr::TreeNode BuildOutputTree(const IPEncMuxData &data, uint32_t capability, quint64 alarm);

// The change-mask bits of the input ports the backup sends carry.
quint32 BackupInputMask(bool apply, bool backupApply, bool encoders);

// "SetIPEncMux" ("Apply "), or "SetIPEncMuxBackupParam" with `backupApply`:
// the output sections built, the output program block, the output and host
// block, the lookup table (none: 0 bytes), the TS-over-IP block with bit
// 0x1000, and from a backup file the raw input block. Nothing after a
// refusal (PMT count, a length question answered No); the data is then
// unchanged.
[[nodiscard]] std::optional<OperationArgs> PrepareIPEncMuxApply(IPEncMuxData &data, const TDevicenode &node, bool fromBackup,
                                                  bool backupApply, const muxscr::SendDialogs &dialogs);

// "SetIPEncMuxEncParam" (channel < 0, the whole block) or
// "SetIPEncMuxOneEncParam" (channel 0-7).
OperationArgs EncoderApplyArgs(const QByteArray &encParam, int channel);

}  // namespace ipencmux
