// The multiplexer-scrambler's backup file (".bac"): the common head, the
// capability row, the parameter, encoder and modulator blocks, the access-
// criteria list, the raw input and the output program blocks, the bitrates,
// the lookup table, and the input and output PSI sections. Written from and
// read into a MuxScrBackupData; the reader fills a fresh record that the
// caller takes only when the whole file was read.
#pragma once

#include "core/backup/backupfiles.h"
#include "devices/mux/muxbackupparts.h"
#include "devices/mux/newmuxparams.h"
#include "devices/muxscr/muxscrca.h"
#include "psi/psimessages.h"
#include "psi/psirecords.h"
#include "psi/sdtotherset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace muxscr {

constexpr int BackupPortLimit = 11;

struct MuxScrPortSections {
    QByteArray cat, pmt, sdt, pat;  // section bytes as the device sends them
    psi::PMTInfoArray pmtInfo;
    psi::CATArray cats;             // parsed by the reader
    psi::PMTArray pmts;
};

struct MuxScrOutputSections {
    psi::CATArray cats;
    psi::PMTArray pmts;
    psi::PMTInfoArray pmtInfo;
    psi::SDTArray sdts;
    psi::NITArray nits;
    QByteArray otherSdt;                     // as held ("2.3.0" on)
    std::optional<psi::TSDTOtherSet> otherSet;  // parsed by the reader
};

// What every backup file of the family holds after its device blocks: the
// raw input and output program blocks, the bitrates, the lookup table and
// the PSI sections of the input ports and of the output.
struct FamilyBackupTables {
    QByteArray inputBlock;    // the raw all-TS bytes (empty: none)
    QByteArray outputBlock;   // the output program block (empty: no output table)
    bool outputRefused = false; // the output table gave no block: the file is not written
    QList<quint32> portBitrates, progBitrates;
    std::vector<mux::LutEntry> lut;
    QList<MuxScrPortSections> inputs;
    MuxScrOutputSections output;
};

struct MuxScrBackupData : FamilyBackupTables {
    quint16 capability = 0;   // the file's word (the low 16 bits of the node's)
    QByteArray param;         // 68 bytes
    QByteArray encoder;       // 2592 bytes; zero bytes are written when empty
    QByteArray modulator;     // 320 bytes; likewise
    // The access-criteria entries (280 bytes each) as the device holds
    // them: the bytes past an entry's data go into the file unchanged.
    std::optional<QByteArray> acList;
    // inputs: 11 with encoder boards, else 10
};

using mux::BackupProgress;

// The whole file. An item the format cannot hold (a block over 65535 bytes,
// such as an output SDT of 65536 bytes) fails the writer: nothing may be saved.
BackupWriter WriteMuxScrBackup(const TDevicenode &node, const MuxScrBackupData &data,
                               const BackupProgress &progress = {});

enum class MuxScrBackupError { None, WrongType, DeviceDifferent, ParseFailed, Malformed };
// Reads the file's bytes into `out` (left as it was unless None). The
// capability word the node should take is out.capability.
MuxScrBackupError ReadMuxScrBackup(const QByteArray &bytes, const TDevicenode &node, MuxScrBackupData &out,
                                   const BackupProgress &progress = {});

// The file's bytes for LoadBackupFile ("Can not OpenFile" when it cannot be
// read); no end report, the refusing window gives it.
[[nodiscard]] std::optional<QByteArray> ReadFamilyBackupBytes(const QString &path, const TDevicenode &node);
// The messages of a refused file (the refusing window reports "UnFinish");
// true for None.
[[nodiscard]] bool BackupFileAccepted(MuxScrBackupError error, const TDevicenode &node);

// The common head and the capability row of the node's word.
void WriteBackupStart(BackupWriter &writer, const TDevicenode &node);
// A device block of `size` bytes: cut, or padded with zero bytes.
void WriteSizedBlock(BackupWriter &writer, const QByteArray &block, int size);
using mux::ReportBackupProgress;

// The family's tables rows: at most `portLimit` input ports; the other-SDT
// block follows the output's when `otherSdt`. `portSteps` spreads the
// progress of the input ports (writing, reading).
struct TablesLayout {
    int portLimit = 0;
    bool otherSdt = false;
    double writeSteps = 0;
    double readSteps = 0;
};
void WriteFamilyTables(BackupWriter &writer, const FamilyBackupTables &tables, const TablesLayout &layout,
                       const BackupProgress &progress);
MuxScrBackupError ReadFamilyTables(BackupItems &in, FamilyBackupTables &tables, const TablesLayout &layout,
                                   const BackupProgress &progress);

// The common head, the type key and the capability row: `word` is the
// file's capability word; a file of a device with encoders is refused on a
// node without them and the other way round (a node with word 0 takes both).
MuxScrBackupError ReadBackupStart(BackupItems &in, const TDevicenode &node, quint16 &word);
// The bitrate and lookup-table rows shared by the family's backup files
// (the reader's failures stick in `in`).
void WriteRatesAndLut(BackupWriter &writer, const QList<quint32> &ports, const QList<quint32> &programs,
                      const std::vector<mux::LutEntry> &lut, const BackupProgress &progress);
void ReadRatesAndLut(BackupItems &in, QList<quint32> &ports, QList<quint32> &programs,
                     std::vector<mux::LutEntry> &lut, const BackupProgress &progress);
struct MuxScrData;
// A read file's sections into the window's data, ports 0..portLimit-1;
// every table counts as loaded.
void TakeSections(MuxScrData &data, const QList<MuxScrPortSections> &inputs, const MuxScrOutputSections &output,
                  int portLimit);
// The window's tables as a file holds them, input ports 0..ports-1 (the
// output program block is built and kept as the data's last block); the
// PSI tables should be loaded first.
void CollectFamilyTables(MuxScrData &data, FamilyBackupTables &out, int ports);
// A read file's tables into the window's data: the raw input block decoded
// into `inputPorts` ports (a port record that does not decode leaves its
// port empty and is listed in data.refusedInputPorts), the input SDT bytes
// kept as they are,
// the output block into the output table (none: an empty table with TS ID 1;
// ReadFamilyTables refuses a file whose block does not decode), the
// bitrates, the lookup table and the sections; every table counts as loaded.
void TakeFamilyTables(MuxScrData &data, const FamilyBackupTables &file, int inputPorts);

// The PSI rows shared by the family's backup files: one input port's
// sections, and the output CAT, PMT (with its info list), SDT and NIT. An
// output table that does not build fails the writer.
void WritePortSections(BackupWriter &writer, const MuxScrPortSections &port);
void WriteOutputSections(BackupWriter &writer, const MuxScrOutputSections &output);
// The output CAT, PMT, SDT and NIT built as a backup file holds them; the
// first table that does not build is named.
struct OutputSectionBytes {
    QByteArray cat, pmt, sdt, nit;
};
[[nodiscard]] std::optional<psi::TableRefusal> BuildOutputSectionBytes(const MuxScrOutputSections &output,
                                                                      OutputSectionBytes &bytes);
// Before a save: false (the operator told which table, "UnFinish") when an
// output table does not build, so that no file is written.
[[nodiscard]] bool OutputTablesBuild(const MuxScrOutputSections &output, const TDevicenode &node);
MuxScrBackupError ReadPortSections(BackupItems &in, MuxScrPortSections &port);
// The messages of a read's outcome; on success the node takes `capability`.
[[nodiscard]] bool FinishBackupRead(MuxScrBackupError error, TDevicenode &node, quint16 capability);

// Before a save: false (the device and the block named, "UnFinish") when
// the output program block was not read, so that no file is written: an
// empty table saved in its place would go back over the device's.
[[nodiscard]] bool OutputReadForBackup(const QString &deviceName, const QString &blockName, bool unread);

// SaveBackupFile and LoadBackupFile with their messages and progress words.
[[nodiscard]] bool SaveMuxScrBackupFile(const QString &path, const TDevicenode &node, const MuxScrBackupData &data);
// On success the node takes the file's capability word.
[[nodiscard]] bool LoadMuxScrBackupFile(const QString &path, TDevicenode &node, MuxScrBackupData &out);

}  // namespace muxscr
