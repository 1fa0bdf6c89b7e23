// Backup parameter files (".bac"): one device's parameter blocks, so a device
// window can be opened from the file, edited offline and sent back. Every
// file starts with the same head (five length-prefixed strings) followed by
// the device type's section, built from fixed blocks, counted arrays and
// byte blocks (2-byte big-endian length). No magic, version or checksum.
//
// Files are built in memory and written in one go through QSaveFile, so a
// failed save leaves the previous file whole. Readers work on the file's
// bytes with a bounded cursor: a short or hostile file gives the reader's
// message and false, never a partly filled result.
#pragma once

#include "core/device/devicenode.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/initialloads.h"
#include "core/operations/operationargs.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace BackupTexts {
inline const QString Extension = QStringLiteral(".bac");
inline const QString BackupPrefix = QStringLiteral("Backup");
// Messages.
inline const QString FileError = QStringLiteral("FileError");
inline const QString ErrorInSavingParam = QStringLiteral("ErrorInSavingParam");
inline const QString ErrorInSavingParamSpaced = QStringLiteral("Error In Saving Param");
inline const QString CannotOpenFile = QStringLiteral("CannotOpenFile");
inline const QString CannotOpenFileSpaced = QStringLiteral("Cannot Open File");
inline const QString UnMatchTypeWithParam = QStringLiteral("UnMatchTypeWithParam");
inline const QString ErrorInLoadingParam = QStringLiteral("Error In Loading Param");
// A window whose device type has no backup section (the new multiplexer).
inline const QString NoBackupForDevice = QStringLiteral("This device has no backup parameters: nothing is saved");
using ParamText::ErrorInSettingParam;
// Status words.
// Save dispatch, by form name.
inline const QString WritingMuxScr = QStringLiteral("WritingMuxScr");
inline const QString WritingIPEncoder = QStringLiteral("Writing IPEncoder");
inline const QString WritingMux = QStringLiteral("WritingMux");
inline const QString WritingSCR = QStringLiteral("Writing SCR");
inline const QString WritingQAMMod = QStringLiteral("WritingQAMMod");
inline const QString WritingE1EncParam = QStringLiteral("WritingE1EncParam");
inline const QString WritingHDEncParam = QStringLiteral("WritingHDEncParam");
// Writers.
inline const QString WritingACData = QStringLiteral("WritingACData");
inline const QString WritingSCRProg = QStringLiteral("WritingSCRProg");
inline const QString WritingBitRate = QStringLiteral("WritingBitRate");
inline const QString WritingPIDTable = QStringLiteral("WritingPIDTable");
inline const QString WritingSection = QStringLiteral("WritingSection");
inline const QString WritingHDEnc = QStringLiteral("WritingHDEnc");
inline const QString WritingEncoderParam = QStringLiteral("Writing Encoder Param");
// Readers.
inline const QString LoadingSCRParam = QStringLiteral("LoadingSCRParam");
inline const QString LoadingACData = QStringLiteral("Loading ACData");
inline const QString LoadingMuxProg = QStringLiteral("LoadingMuxProg");
inline const QString LoadingBitRate = QStringLiteral("Loading BitRate");
inline const QString LoadingQAMMod = QStringLiteral("LoadingQAMMod");
inline const QString LoadingLut = QStringLiteral("LoadingLut");
inline const QString LoadingSection = QStringLiteral("LoadingSection");
inline const QString LoadingHDEncoder = QStringLiteral("LoadingHDEncoder");
inline const QString LoadingBackupParameters = QStringLiteral("Loading Backup Parameters");
inline const QString LoadingE1EncParam = QStringLiteral("LoadingE1EncParam");
}  // namespace BackupTexts

// Every backup load sets this open mode (the modulator window copies it).
constexpr int BackupOpenModeFile = 2;
constexpr int MaxBackupText = 255;
constexpr int MaxByteBlock = 65535;
constexpr int MaxCount = 255;
// Larger files are not backup files of this system; refused unread.
constexpr qint64 MaxBackupFileSize = 32 * 1024 * 1024;

// Appends the items of a backup file. An item that cannot be expressed (a
// text, block or count over its limit) marks the writer failed and is not
// written; a failed writer must not be saved.
class BackupWriter {
public:
    void byte(quint8 value) { m_bytes.append(char(value)); }
    // A fixed block of exactly `size` bytes; a shorter block fails.
    void fixed(const QByteArray &block, int size);
    // One length byte, then the text's Latin-1 bytes (longer texts are cut to 255).
    void text(const QString &text);
    // A count byte; counts over 255 fail.
    void count(qsizetype n);
    // Two-byte big-endian length, then the bytes; over 65535 bytes fails.
    void byteBlock(const QByteArray &bytes);
    void fail() { m_ok = false; }

    [[nodiscard]] bool ok() const { return m_ok; }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    bool m_ok = true;
};

// Reads the items of a backup file, bounded by its bytes. Every read fails
// (false, nothing consumed) when the item runs past the end.
class BackupReader {
public:
    explicit BackupReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    [[nodiscard]] bool byte(quint8 &value);
    [[nodiscard]] bool fixed(int size, QByteArray &out);
    [[nodiscard]] bool text(QString &out);
    [[nodiscard]] bool skip(int size);
    qsizetype remaining() const { return m_bytes.size() - m_pos; }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// Byte blocks, as the windows that read and write their own sections use them.
void WriteByteBlock(BackupWriter &writer, const QByteArray &bytes);
// The block's length, or -1 when the file ends early (`bytes` unchanged then).
[[nodiscard]] qint32 ReadByteBlock(BackupReader &reader, QByteArray &bytes);
[[nodiscard]] bool ReadFixedBlock(BackupReader &reader, QByteArray &bytes, int length);

// Numbers and lists inside the windows' own sections: 16-bit big-endian
// counts, 32-bit little-endian words, and PMT PID lists (a 16-bit big-endian
// byte count, then little-endian PIDs). A count over 65535 fails the writer.
void WriteBe16(BackupWriter &writer, qsizetype n);
void WriteU32(BackupWriter &writer, quint32 value);
void WritePidList(BackupWriter &writer, const std::vector<quint16> &pids);

// Bounded reads of those items; the first failure sticks (ok false) and the
// later reads give zeros and empty blocks.
struct BackupItems {
    BackupReader &r;
    bool ok = true;

    quint8 byte();
    int be16();
    QByteArray fixed(int n);
    quint32 u32();
    QByteArray block() { return fixed(be16()); }
    std::vector<quint16> pidList();
};

struct BackupHead {
    QString SN, Name, IP, TypeKey, SoftwareVersion;
};
void WriteBackupHead(BackupWriter &writer, const TDevicenode &node);
[[nodiscard]] bool ReadBackupHead(BackupReader &reader, BackupHead &head);

// Saves a finished writer atomically. A failed writer or write shows
// `errorText` titled with the device's name (warning); a file that cannot be
// created shows "FileError" (error). Both report "UnFinish". Success reports
// "Free". Returns whether the file was written.
[[nodiscard]] bool SaveBackupBytes(const QString &path, const TDevicenode &node, const BackupWriter &writer,
                     const QString &errorText = BackupTexts::ErrorInSavingParam);
// The file's bytes, or nullopt after `openErrorText` (empty title, error box)
// and "UnFinish". A file over the size limit is a read error. A reader whose
// window ends the display itself passes `reportEnd` false.
[[nodiscard]] std::optional<QByteArray> ReadBackupBytes(const QString &path, const TDevicenode &node,
                                          const QString &openErrorText, bool reportEnd = true);
// The read-failure message ("Error In Loading Param") and "UnFinish"; false.
bool BackupReadFailed(const TDevicenode &node);

// ---- save dispatch -------------------------------------------------------

// How the active window's backup is written, picked by its form name.
enum class BackupWriterKind { None, WindowWriter, Operation };
struct BackupFormEntry {
    QString formName;      // tested by containment, in table order
    QString progressWord;
    BackupWriterKind kind;
};
const QList<BackupFormEntry> &BackupFormTable();
// The first entry whose form name `formName` contains; null for none.
const BackupFormEntry *FindBackupForm(const QString &formName);
// The form name of a window class, by the device type key (empty for none).
QString DeviceFormName(const QString &typeKey);

// Windows that write their own backup section (the multiplexing family,
// the four-channel encoder and the chassis) implement this.
class BackupFileWriter {
public:
    virtual ~BackupFileWriter() = default;
    virtual void SaveBackupFile(const QString &path, const TDevicenode &node) = 0;
};
// Windows whose backup runs as an operation may hand over their current
// blocks; without it the blocks they took over at show time are written.
class BackupBlockSource {
public:
    virtual ~BackupBlockSource() = default;
    virtual OperationArgs backupArgs() const = 0;
};

// Fills `out` from the file for `node`'s type. True also for the types whose
// window reads the file itself ("Mux", "MuxScr", "IPEnc", "IPEncMux"); a
// type without a backup section is refused. May update the node's card
// types ("Vek").
[[nodiscard]] bool LoadBackupFile(const QString &fileName, TDevicenode &node, LoadResult &out);

