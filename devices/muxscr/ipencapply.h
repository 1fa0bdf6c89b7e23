#pragma once

// The IP encoder's sends and backup file, without widgets: the output
// sections and program block that "Apply " ("SetIPEnc") and "Apply  Backup
// Parameters" ("SetIPEncBackupParam") hand to their operations, and the
// backup file the window writes and reads itself.

#include "core/backup/backupfiles.h"
#include "core/operations/operationargs.h"
#include "devices/mux/muxportpsi.h"
#include "devices/muxscr/ipencblocks.h"
#include "devices/muxscr/muxscrbackup.h"
#include "devices/muxscr/muxscrprograms.h"

#include <functional>
#include <optional>

namespace ipenc {

// Bits of the PSI send mask (output port 0): the multiplexers'.
namespace SendBit = mux::SendBit;

// The output SDT and the EMM entries' CAT descriptors of `ps` brought in
// step with the output table `mux` holds, whatever a step cut short left in
// them: a service per program, none of the console's own numbering without
// one; hand-made services and descriptors stay. The table that found no
// room is named.
[[nodiscard]] std::optional<psi::TableRefusal> DerivedTablesInStep(const muxscr::MuxScrData &mux,
                                                                   mux::OutputPortPsi &ps);

// The sections of every loaded output table built (PMT count check, SDT and
// NIT length questions) from tables brought in step (DerivedTablesInStep)
// and the output program block; then the operation's
// arguments. `backupApply` adds the channel block. The raw input block goes
// along only while the window is in backup-file mode. Nothing after a
// refusal; the window then keeps the sections it had.
[[nodiscard]] std::optional<OperationArgs> PrepareApply(IPEncData &data, bool fromBackup, bool backupApply,
                                          const muxscr::SendDialogs &dialogs);

using muxscr::BackupProgress;

// The output CAT, PMT, SDT and NIT of a window with an output table built
// afresh into its section bytes, as the backup file holds them; the first
// table that does not build is named (and no bytes change).
[[nodiscard]] std::optional<psi::TableRefusal> RebuildBackupSections(IPEncData &data);

// The whole file. A block the format cannot hold (65536 bytes or more) or
// an output table that does not build fails the writer, so nothing is saved.
BackupWriter WriteBackup(const TDevicenode &node, IPEncData &data, const BackupProgress &progress = {});

using BackupError = muxscr::MuxScrBackupError;
// Reads the file into a fresh `out` (its tables marked loaded); `capability`
// gets the file's word.
BackupError ReadBackup(const QByteArray &bytes, const TDevicenode &node, IPEncData &out, quint16 &capability,
                       const BackupProgress &progress = {});

// SaveBackupFile and LoadBackupFile with their messages and progress words.
[[nodiscard]] bool SaveBackupFile(const QString &path, const TDevicenode &node, IPEncData &data);
// On success the node takes the file's capability word and `data` the file's contents.
[[nodiscard]] bool LoadBackupFile(const QString &path, TDevicenode &node, IPEncData &data);

} // namespace ipenc
