// The multiplexer-scrambler's whole-configuration sends: "Apply " (operation
// "SetMuxScr"), "Apply  Backup Parameters" ("SetMuxScrBackupParam") and the
// hidden "Apply Parameters" ("SetMuxScrParam"), prepared from the window's
// data once its pages have been read.
#pragma once

#include "core/operations/operationargs.h"
#include "devices/mux/newmuxparams.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrprograms.h"

#include <optional>
#include <vector>

namespace muxscr {

struct MuxScrData;

// The lookup table and access-criteria list as the data keeps them.
[[nodiscard]] std::optional<QByteArray> LutBlock(const std::vector<mux::LutEntry> &lut, bool hasLut);
std::vector<mux::LutEntry> LutEntries(const std::optional<QByteArray> &block);
[[nodiscard]] std::optional<QByteArray> ACBlock(const std::optional<ACArray> &list);
[[nodiscard]] std::optional<ACArray> ACEntries(const std::optional<QByteArray> &block);

// The output sections, the output program block and the operation's
// arguments. The other SDT goes with "Apply " only when it was read.
// `backupApply` sends the encoder and modulator blocks as well, always
// hands over the raw input block and never the other SDT. Nothing
// after a refusal (PMT count, a length question answered No); the data is
// then unchanged.
[[nodiscard]] std::optional<OperationArgs> PrepareApplyAll(MuxScrData &data, const TDevicenode &node, bool fromBackup,
                                             bool backupApply, const SendDialogs &dialogs);
// "SetMuxScrParam": the parameter block, the lookup table and the list.
OperationArgs ParamApplyArgs(const MuxScrData &data);

}  // namespace muxscr
