// The backup sections of the scrambler, IP scrambler, modulator, SD and HD
// encoder, four-channel encoder and both encoder chassis: their writers,
// their readers into a LoadResult, and the "Backup" + type operations.
#pragma once

#include "core/backup/backupfiles.h"
#include "core/device/blocksizes.h"
#include "psi/sectionparse.h"

#include <QList>
#include <array>
#include <optional>

// What the scrambler windows back up (the IP blocks only for "IPScr").
struct ScrBackupBlocks {
    qint32 subType = 0;              // 8 or 10
    qint32 progHeadResult = -1;      // -1: the device had no program table
    QByteArray acEntries;            // whole 96-byte entries
    QByteArray record;               // 100 bytes
    QByteArray ipBlock;              // 56 bytes
    QByteArray hostIPBlock;          // 24 bytes
    QByteArray programs;             // whole 436-byte records
    quint32 tsBitRate = 0;
    QList<quint32> progBitRates;
    QByteArray pmtBytes;
    QByteArray catBytes;
};

struct QamBackupBlocks {
    QByteArray record;    // 320 bytes
    QByteArray lut;       // whole 4-byte entries
    QByteArray sections;  // the "Section" bytes
};

// SD ("Enc") and HD ("HDEnc") encoders: record and IP block.
struct EncoderBackupBlocks {
    QByteArray record;
    QByteArray ipBlock;  // 44 bytes; absent where the device has none
};

struct HDEnc4BackupBlocks {
    QByteArray channels;  // 1440
    QByteArray ipOutputs; // 400
    QByteArray output;    // 320
};

// Chassis: [0] the main slot, [1]..[5] the slots; nullopt for an absent slot.
struct ChassisBackupBlocks {
    std::array<std::optional<QByteArray>, 6> blocks{};
};

// Writers: the head from `node`, then the type's section. True when the
// file was written; on failure the message and "UnFinish" were shown and a
// previous file is left whole.
[[nodiscard]] bool WriteACDataBlock(const QString &path, const TDevicenode &node, const ScrBackupBlocks &blocks);
[[nodiscard]] bool WriteIPScrACDataBlock(const QString &path, const TDevicenode &node, const ScrBackupBlocks &blocks);
[[nodiscard]] bool WriteQAMModBlock(const QString &path, const TDevicenode &node, const QamBackupBlocks &blocks);
[[nodiscard]] bool WriteEncoderBlock(const QString &path, const TDevicenode &node, const EncoderBackupBlocks &blocks);
[[nodiscard]] bool WriteSDEncoderBlock(const QString &path, const TDevicenode &node, const EncoderBackupBlocks &blocks);
// The layouts the four-channel encoder and chassis windows write.
[[nodiscard]] bool WriteHDEnc4Backup(const QString &path, const TDevicenode &node, const HDEnc4BackupBlocks &blocks);
[[nodiscard]] bool WriteMultiEncBackup(const QString &path, const TDevicenode &node, const ChassisBackupBlocks &blocks);
// Card records from the node's card types and card version words.
[[nodiscard]] bool WriteVekBackup(const QString &path, const TDevicenode &node, const ChassisBackupBlocks &blocks);

// Readers into a fresh result. `out` is only written when the whole file
// was read; the node is only changed then ("Vek": the file's card types).
[[nodiscard]] bool ReadScrBackup(const QString &path, const TDevicenode &node, LoadResult &out);
[[nodiscard]] bool ReadIPScrBackup(const QString &path, const TDevicenode &node, LoadResult &out);
[[nodiscard]] bool ReadQamBackup(const QString &path, const TDevicenode &node, LoadResult &out);
[[nodiscard]] bool ReadHDEncBackup(const QString &path, const TDevicenode &node, LoadResult &out);
[[nodiscard]] bool ReadHDEnc4Backup(const QString &path, const TDevicenode &node, LoadResult &out);
[[nodiscard]] bool ReadMultiEncBackup(const QString &path, const TDevicenode &node, LoadResult &out);
[[nodiscard]] bool ReadVekBackup(const QString &path, TDevicenode &node, LoadResult &out);
[[nodiscard]] bool ReadEncBackup(const QString &path, const TDevicenode &node, LoadResult &out);

// The blocks a window took over at show time (or was opened with from a file).
ScrBackupBlocks ScrBlocksFromLoad(const LoadResult &load);
QamBackupBlocks QamBlocksFromLoad(const LoadResult &load);
EncoderBackupBlocks EncoderBlocksFromLoad(const LoadResult &load);
HDEnc4BackupBlocks HDEnc4BlocksFromLoad(const LoadResult &load);
ChassisBackupBlocks ChassisBlocksFromLoad(const LoadResult &load);

// The "Backup" + type operations carry their blocks in OperationArgs, laid
// out as the type's "Set" operation lays them out: scramblers Data1 the
// access-criteria entries, Data2 the record, Data3 the program table, Data4
// the transport-stream bitrate cell, Data5 the program bitrates (32-bit
// little-endian), Table1 the program-table result cell, Table2/Table3 the
// PMT/CAT bytes, Table4/Table5 the IP and host IP blocks, SizeCell the
// sub-type; modulator Data1 record, Data2 lookup table, Data4 sections;
// encoders Data1 record, Data2 IP block. filePath is the backup file.
OperationArgs ScrBackupArgs(const QString &typeKey, const ScrBackupBlocks &blocks);
OperationArgs QamBackupArgs(const QamBackupBlocks &blocks);
OperationArgs EncoderBackupArgs(const QString &typeKey, const EncoderBackupBlocks &blocks);
ScrBackupBlocks ScrBlocksFromArgs(const OperationArgs &args);
QamBackupBlocks QamBlocksFromArgs(const OperationArgs &args);
EncoderBackupBlocks EncoderBlocksFromArgs(const OperationArgs &args);

// The operation arguments for "Backup" + the load's type, from what the
// window took over; nullopt for a type without a backup operation.
[[nodiscard]] std::optional<OperationArgs> BackupArgsFromLoad(const LoadResult &load, const QString &typeKey);
// Writes the section of a window that writes its own file ("HDEnc4",
// "MultiEnc", "Vek") from the blocks it took over; false for other types.
[[nodiscard]] bool WriteWindowBackupFromLoad(const QString &path, const TDevicenode &node, const LoadResult &load);

// Whether a file's section block parsed. A parse that stopped without the
// parser's own message (a section of a table the block does not hold) is
// told here: "ErrorInSettingParam", titled with the table.
[[nodiscard]] bool BackupSectionsParsed(const psi::PSIParseResult &result, psi::PSIParseKind kind);

// Registers "BackupScr", "BackupIPScr", "BackupQam", "BackupEnc" and
// "BackupHDEnc" with the operation thread. Idempotent.
void RegisterBackupOperations();
