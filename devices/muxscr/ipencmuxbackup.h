// The IP encoder-multiplexer's backup file (".bac"): the common head, the
// capability row, the output and host block, the encoder channel block, the
// TS-over-IP block (with capability bit 0x1000), the raw input and output
// program blocks, the bitrates, the lookup table and the PSI sections of
// input ports 0-9 and of the output. The reader fills a fresh record that
// the caller takes only when the whole file was read.
#pragma once

#include "devices/muxscr/muxscrbackup.h"

namespace ipencmux {

struct IPEncMuxBackupData : muxscr::FamilyBackupTables {
    quint16 capability = 0;            // the file's word
    QByteArray param;                  // 92 bytes
    QByteArray encoder;                // 2592 bytes; zeros are written when empty
    std::optional<QByteArray> ipParam; // 184 bytes, with bit 0x1000 of the word
    // inputs: ports 0-9
};

// The TS-over-IP row follows the node's capability word.
BackupWriter WriteIPEncMuxBackup(const TDevicenode &node, const IPEncMuxBackupData &data,
                                 const muxscr::BackupProgress &progress = {});
// `out` is left as it was unless None; the node should take out.capability.
muxscr::MuxScrBackupError ReadIPEncMuxBackup(const QByteArray &bytes, const TDevicenode &node,
                                             IPEncMuxBackupData &out, const muxscr::BackupProgress &progress = {});

struct IPEncMuxData;
// The window's data as the file holds it (the output program block built
// and kept as the data's last block); the PSI tables should be loaded first.
IPEncMuxBackupData BackupDataOf(IPEncMuxData &data, quint16 capability);
// A read file into the window's data: the raw input block decoded into
// ports 0-9 (length 0: ten empty ports), the output block into the output
// table (length 0: an empty table with TS ID 1), every table loaded.
void TakeBackupData(IPEncMuxData &data, const IPEncMuxBackupData &file);

[[nodiscard]] bool SaveIPEncMuxBackupFile(const QString &path, const TDevicenode &node, const IPEncMuxBackupData &data);
[[nodiscard]] bool LoadIPEncMuxBackupFile(const QString &path, TDevicenode &node, IPEncMuxBackupData &out);

}  // namespace ipencmux
