// The multiplexer-scrambler's backup file (".bac"): the common head, the
// capability row, the parameter, encoder and modulator blocks, the access-
// criteria list, the raw input and the output program blocks, the bitrates,
// the lookup table, and the input and output PSI sections. Written from and
// read into a MuxScrBackupData; the reader fills a fresh record that the
// caller takes only when the whole file was read.
#pragma once

#include "core/backup/backupfiles.h"
#include "devices/mux/newmuxparams.h"
#include "devices/muxscr/muxscrca.h"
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

struct MuxScrBackupData {
    quint16 capability = 0;   // the file's word (the low 16 bits of the node's)
    QByteArray param;         // 68 bytes
    QByteArray encoder;       // 2592 bytes; zero bytes are written when empty
    QByteArray modulator;     // 320 bytes; likewise
    std::optional<ACArray> acList;
    QByteArray inputBlock;    // the raw "MuxScrAllTS" bytes (empty: none)
    QByteArray outputBlock;   // the output program block (empty: no output table)
    QList<quint32> portBitrates, progBitrates;
    std::vector<mux::LutEntry> lut;
    QList<MuxScrPortSections> inputs;  // 11 with encoder boards, else 10
    MuxScrOutputSections output;
};

using BackupProgress = std::function<void(const QString &status, double fraction)>;

// The whole file. An item the format cannot hold (a block over 65535 bytes,
// such as an output SDT of 65536 bytes) fails the writer: nothing may be saved.
BackupWriter WriteMuxScrBackup(const TDevicenode &node, const MuxScrBackupData &data,
                               const BackupProgress &progress = {});

enum class MuxScrBackupError { None, WrongType, DeviceDifferent, ParseFailed, Malformed };
// Reads the file's bytes into `out` (left as it was unless None). The
// capability word the node should take is out.capability.
MuxScrBackupError ReadMuxScrBackup(const QByteArray &bytes, const TDevicenode &node, MuxScrBackupData &out,
                                   const BackupProgress &progress = {});

// The file's bytes for LoadBackupFile ("Can not OpenFile" when it cannot be read).
[[nodiscard]] std::optional<QByteArray> ReadFamilyBackupBytes(const QString &path, const TDevicenode &node);
// The messages and progress of a refused file; true for None.
[[nodiscard]] bool BackupFileAccepted(MuxScrBackupError error, const TDevicenode &node);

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

// The PSI rows shared by the family's backup files: one input port's
// sections, and the output CAT, PMT (with its info list), SDT and NIT.
void WritePortSections(BackupWriter &writer, const MuxScrPortSections &port);
void WriteOutputSections(BackupWriter &writer, const MuxScrOutputSections &output);
MuxScrBackupError ReadPortSections(BackupItems &in, MuxScrPortSections &port);
// The messages and progress words of a read's outcome; on success the node
// takes `capability`.
[[nodiscard]] bool FinishBackupRead(MuxScrBackupError error, TDevicenode &node, quint16 capability);

// SaveBackupFile and LoadBackupFile with their messages and progress words.
[[nodiscard]] bool SaveMuxScrBackupFile(const QString &path, const TDevicenode &node, const MuxScrBackupData &data);
// On success the node takes the file's capability word.
[[nodiscard]] bool LoadMuxScrBackupFile(const QString &path, TDevicenode &node, MuxScrBackupData &out);

}  // namespace muxscr
