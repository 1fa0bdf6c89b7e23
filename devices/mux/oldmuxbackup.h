#pragma once

// The old multiplexer's backup file: the common head, the parameter block,
// the input and output program blocks, the bitrates, the lookup table and
// the input and output PSI sections. Written from and read into the
// window's tables; reading works on fresh tables that replace the window's
// only when the whole file was read.

#include "core/backup/backupfiles.h"
#include "devices/mux/muxbackupparts.h"
#include "devices/mux/oldmuxtables.h"
#include "psi/psimessages.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace mux {

// The two bytes that follow the lookup table.
inline constexpr char BackupMarker[] = {0x08, 0x01};
// A program of the file with more PIDs keeps this many.
inline constexpr int BackupPidLimit = 49;

// The whole file. The input and output blocks are always counted (a count
// of 0 for a missing block) so that the items after them stay in place. An
// output table that cannot be built fails the writer (nothing may be saved:
// an empty block would read back as a table never loaded) and names the
// table in `refusal`.
BackupWriter WriteMuxBackup(const TDevicenode &node, OldMuxTables &t, const BackupProgress &progress = {},
                            psi::TableRefusal *refusal = nullptr);

enum class MuxBackupError { None, WrongType, Malformed };
struct MuxBackupRead {
    MuxBackupError error = MuxBackupError::None;
    std::vector<uint16_t> cutPrograms; // programs whose PID list was cut to 49
};
// Reads the file's bytes into `out` (left as it was unless the result has
// no error). The tables that the file carries are marked loaded.
MuxBackupRead ReadMuxBackup(const QByteArray &bytes, const TDevicenode &node, OldMuxTables &out,
                            const BackupProgress &progress = {});

// The text of the alarm log record for cut programs.
QString CutProgramsLogText(const std::vector<uint16_t> &programs);

} // namespace mux
