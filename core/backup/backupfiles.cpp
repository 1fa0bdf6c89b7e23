/*
 * Turns device settings into the bytes of a backup file and back, and reads and writes those
 * files. On the way out, a writer gathers the bytes and notes any item its format cannot hold;
 * SaveBackupBytes looks at that note before it opens the file, so callers need not check each
 * item. On the way in, ReadBackupBytes loads the file and BackupReader hands out its bytes without
 * going past the end, while BackupItems remembers the first failure. Items carry no tags, so reads
 * must follow the order of the writes. LoadBackupFile chooses the reader by the device's type key.
 */
#include "core/backup/backupfiles.h"

#include "core/backup/backupreaders.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

// ---- writer / reader ---------------------------------------------------------

void BackupWriter::fixed(const QByteArray &block, int size)
{
    // A longer block is cut to `size`, but a shorter one is not padded: it fails the writer, since
    // a short item would shift everything after it.
    if (block.size() < size) {
        m_ok = false;
        return;
    }
    m_bytes.append(block.constData(), size);
}

void BackupWriter::text(const QString &text)
{
    // Text that is too long is cut, not refused. The length goes into one byte, so MaxBackupText
    // must not exceed 255. Characters outside Latin-1 do not survive the round trip.
    const QByteArray bytes = text.left(MaxBackupText).toLatin1();
    byte(quint8(bytes.size()));
    m_bytes.append(bytes);
}

void BackupWriter::count(qsizetype n)
{
    // Without the check the cast would wrap: 300 would be stored as 44 and the reader would take
    // the wrong number of items.
    if (n < 0 || n > MaxCount) {
        m_ok = false;
        return;
    }
    byte(quint8(n));
}

void BackupWriter::byteBlock(const QByteArray &bytes)
{
    if (bytes.size() > MaxByteBlock) {
        m_ok = false;
        return;
    }
    // Length first, high byte before low: 300 bytes are announced as 1, 44.
    byte(quint8(bytes.size() >> 8));
    byte(quint8(bytes.size() & 0xFF));
    m_bytes.append(bytes);
}

bool BackupReader::byte(quint8 &value)
{
    if (remaining() < 1)
        return false;
    value = quint8(m_bytes.at(m_pos++));
    return true;
}

bool BackupReader::fixed(int size, QByteArray &out)
{
    // On failure neither the position nor `out` changes. A negative size is refused here because
    // mid() would take it as "all the rest".
    if (size < 0 || remaining() < size)
        return false;
    out = m_bytes.mid(m_pos, size);
    m_pos += size;
    return true;
}

bool BackupReader::text(QString &out)
{
    // If the length byte is there but the body is cut short, byte() has already moved on, so the
    // position is put back.
    const qsizetype start = m_pos;
    quint8 length = 0;
    QByteArray bytes;
    if (!byte(length) || !fixed(length, bytes)) {
        m_pos = start;
        return false;
    }
    out = QString::fromLatin1(bytes);
    return true;
}

bool BackupReader::skip(int size)
{
    if (size < 0 || remaining() < size)
        return false;
    m_pos += size;
    return true;
}

void WriteByteBlock(BackupWriter &writer, const QByteArray &bytes) { writer.byteBlock(bytes); }

// Returns the length, or -1 if the block is incomplete; 0 is a valid empty block. All reads go
// through a copy of the reader, so a failure leaves both arguments as they were.
qint32 ReadByteBlock(BackupReader &reader, QByteArray &bytes)
{
    BackupReader probe = reader;
    quint8 high = 0, low = 0;
    QByteArray body;
    if (!probe.byte(high) || !probe.byte(low))
        return -1;
    const int length = high * 256 + low;
    if (!probe.fixed(length, body))
        return -1;
    reader = std::move(probe);
    bytes = body;
    return length;
}

bool ReadFixedBlock(BackupReader &reader, QByteArray &bytes, int length)
{
    QByteArray body;
    if (!reader.fixed(length, body))
        return false;
    bytes = body;
    return true;
}

// The order of these five texts is the file format; ReadBackupHead must read them in the same
// order.
void WriteBackupHead(BackupWriter &writer, const TDevicenode &node)
{
    writer.text(node.SN);
    writer.text(node.Name);
    writer.text(node.IP);
    writer.text(node.TypeKey);
    writer.text(node.SoftwareVersion);
}

bool ReadBackupHead(BackupReader &reader, BackupHead &head)
{
    // Filled aside so that `head` changes only when all five texts were read. The reader itself is
    // not put back on failure and stays behind the last text it got.
    BackupHead h;
    if (!reader.text(h.SN) || !reader.text(h.Name) || !reader.text(h.IP) || !reader.text(h.TypeKey)
        || !reader.text(h.SoftwareVersion))
        return false;
    head = h;
    return true;
}

// ---- files -------------------------------------------------------------------

bool SaveBackupBytes(const QString &path, const TDevicenode &node, const BackupWriter &writer,
                     const QString &errorText)
{
    // An item that could not be expressed would make a file that reads back
    // as something else: nothing is written.
    if (!writer.ok()) {
        ShowMainMessage(node.Name, errorText, 0, 2, 2);
        ReportProgress(StatusText::UnFinish, node.Name, 1.0);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an earlier
    // backup at this path survives a failed save.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowMainMessage(node.Name, BackupTexts::FileError, 0, 2, 3);
        ReportProgress(StatusText::UnFinish, node.Name, 1.0);
        return false;
    }
    if (file.write(writer.bytes()) != writer.bytes().size() || !file.commit()) {
        file.cancelWriting();
        ShowMainMessage(node.Name, errorText, 0, 2, 2);
        ReportProgress(StatusText::UnFinish, node.Name, 1.0);
        return false;
    }
    ReportProgress(StatusText::Free, node.Name, 1.0);
    return true;
}

// Returns nullopt after showing a message; an empty file is no error here and gives an empty
// array. With `reportEnd` false a failure is shown but no final progress is reported, which is
// then left to the caller.
std::optional<QByteArray> ReadBackupBytes(const QString &path, const TDevicenode &node,
                                          const QString &openErrorText, bool reportEnd)
{
    const auto refuse = [&](const QString &title, const QString &text, quint8 type) -> std::optional<QByteArray> {
        ShowMainMessage(title, text, 0, 2, type);
        if (reportEnd)
            ReportProgress(StatusText::UnFinish, node.Name, 1.0);
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QString(), openErrorText, 3);
    // Checked before reading, so that an oversized file is never loaded into memory.
    if (file.size() > MaxBackupFileSize)
        return refuse(node.Name, BackupTexts::ErrorInLoadingParam, 2);
    QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so only error() tells a partial read from a
    // full one.
    if (file.error() != QFileDevice::NoError)
        return refuse(node.Name, BackupTexts::ErrorInLoadingParam, 2);
    return bytes;
}

void WriteBe16(BackupWriter &w, qsizetype n)
{
    // The limit is the one for byte blocks, as both use a two-byte length; a value out of range
    // fails the writer and so the whole save.
    if (n < 0 || n > MaxByteBlock) {
        w.fail();
        return;
    }
    w.byte(quint8(n >> 8));
    w.byte(quint8(n & 0xFF));
}

void WriteU32(BackupWriter &w, quint32 v)
{
    // Low byte first, the reverse of WriteBe16: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        w.byte(quint8(v >> (8 * i)));
}

void WritePidList(BackupWriter &w, const std::vector<quint16> &pids)
{
    // The prefix counts bytes, not PIDs, and has its high byte first, while each PID has its low
    // byte first. A list with just 0x0123 becomes 00 02 23 01.
    WriteBe16(w, qsizetype(2 * pids.size()));
    for (quint16 pid : pids) {
        w.byte(quint8(pid & 0xFF));
        w.byte(quint8(pid >> 8));
    }
}

quint8 BackupItems::byte()
{
    quint8 v = 0;
    // Once `ok` is false nothing more is read and each call gives 0, so a caller can read a run of
    // items and test `ok` once at the end.
    ok = ok && r.byte(v);
    return ok ? v : 0;
}

int BackupItems::be16()
{
    // Two statements, because the operands of one expression may be evaluated in either order and
    // the bytes could be swapped.
    const int hi = byte();
    const int lo = byte();
    return ok ? hi * 256 + lo : 0;
}

QByteArray BackupItems::fixed(int n)
{
    QByteArray out;
    ok = ok && n >= 0 && r.fixed(n, out);
    return ok ? out : QByteArray();
}

quint32 BackupItems::u32()
{
    const QByteArray b = fixed(4);
    // A failed read gives an empty array, which must not be indexed.
    if (!ok)
        return 0;
    return quint32(quint8(b[0])) | quint32(quint8(b[1])) << 8 | quint32(quint8(b[2])) << 16
         | quint32(quint8(b[3])) << 24;
}

std::vector<quint16> BackupItems::pidList()
{
    const QByteArray b = block();
    std::vector<quint16> pids;
    // Stops before an unpaired last byte: a block of 5 bytes gives 2 PIDs.
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        pids.push_back(quint16(quint8(b[i]) | quint8(b[i + 1]) << 8));
    return pids;
}

// Always false, so that a reader can report the failure and leave in one return statement.
bool BackupReadFailed(const TDevicenode &node)
{
    ShowMainMessage(node.Name, BackupTexts::ErrorInLoadingParam, 0, 2, 2);
    ReportProgress(StatusText::UnFinish, node.Name, 1.0);
    return false;
}

// ---- save dispatch ---------------------------------------------------------------

const QList<BackupFormEntry> &BackupFormTable()
{
    using namespace BackupTexts;
    using K = BackupWriterKind;
    // Names that contain another name of the table come before it.
    static const QList<BackupFormEntry> table = {
        {QStringLiteral("FrmMuxSCR"), WritingMuxScr, K::WindowWriter},
        {QStringLiteral("FrmIPEncMux"), WritingIPEncoder, K::WindowWriter},
        {QStringLiteral("FrmIPEnc"), WritingIPEncoder, K::WindowWriter},
        {QStringLiteral("FrmHDEnc4"), WritingIPEncoder, K::WindowWriter},
        {QStringLiteral("FrmMultiEnc"), WritingIPEncoder, K::WindowWriter},
        {QStringLiteral("FrmVek"), WritingIPEncoder, K::WindowWriter},
        {QStringLiteral("FrmMux"), WritingMux, K::WindowWriter},
        {QStringLiteral("FrmOldScr"), WritingSCR, K::Operation},
        {QStringLiteral("FrmIPSCR"), WritingSCR, K::Operation},
        {QStringLiteral("FrmQAMMod"), WritingQAMMod, K::Operation},
        {QStringLiteral("FrmEncoder"), WritingE1EncParam, K::Operation},
        {QStringLiteral("FrmHDEnc"), WritingHDEncParam, K::Operation},
    };
    return table;
}

const BackupFormEntry *FindBackupForm(const QString &formName)
{
    // The first entry contained in the form name wins, hence the order of the table: "FrmHDEnc4"
    // also contains "FrmHDEnc" and would get the wrong writer if that came first. "FrmNewMux"
    // contains none of the names and gives nullptr.
    for (const BackupFormEntry &entry : BackupFormTable())
        if (formName.contains(entry.formName))
            return &entry;
    return nullptr;
}

QString DeviceFormName(const QString &typeKey)
{
    static const QHash<QString, QString> forms = {
        {QStringLiteral("Mux"), QStringLiteral("FrmMux")},         {QStringLiteral("Scr"), QStringLiteral("FrmOldScr")},
        {QStringLiteral("IPScr"), QStringLiteral("FrmIPSCR")},     {QStringLiteral("Qam"), QStringLiteral("FrmQAMMod")},
        {QStringLiteral("Enc"), QStringLiteral("FrmEncoder")},     {QStringLiteral("MuxScr"), QStringLiteral("FrmMuxSCR")},
        {QStringLiteral("HDEnc4"), QStringLiteral("FrmHDEnc4")},   {QStringLiteral("HDEnc"), QStringLiteral("FrmHDEnc")},
        {QStringLiteral("NewMux"), QStringLiteral("FrmNewMux")},   {QStringLiteral("IPEncMux"), QStringLiteral("FrmIPEncMux")},
        {QStringLiteral("MultiEnc"), QStringLiteral("FrmMultiEnc")}, {QStringLiteral("Vek"), QStringLiteral("FrmVek")},
        {QStringLiteral("IPEnc"), QStringLiteral("FrmIPEnc")},
    };
    // An unknown type key gives an empty string.
    return forms.value(typeKey);
}

// ---- load ------------------------------------------------------------------

bool LoadBackupFile(const QString &fileName, TDevicenode &node, LoadResult &out)
{
    // Built aside, so `out` keeps its old content when the load fails.
    LoadResult result;
    result.typeKey = node.TypeKey;
    result.backupFileName = fileName;
    result.backupOpenMode = BackupOpenModeFile;
    const QString &type = node.TypeKey;
    // For the first group of types the file is not opened here, so a true result does not yet mean
    // that it can be read.
    bool ok = false;
    if (type == QLatin1String("Mux") || type == QLatin1String("MuxScr") || type == QLatin1String("IPEnc")
        || type == QLatin1String("IPEncMux"))
        ok = true;  // the window reads the file in its show handler
    else if (type == QLatin1String("Scr"))
        ok = ReadScrBackup(fileName, node, result);
    else if (type == QLatin1String("IPScr"))
        ok = ReadIPScrBackup(fileName, node, result);
    else if (type == QLatin1String("Qam") || type == QLatin1String("QAMMod"))
        ok = ReadQamBackup(fileName, node, result);
    else if (type == QLatin1String("HDEnc"))
        ok = ReadHDEncBackup(fileName, node, result);
    else if (type == QLatin1String("HDEnc4"))
        ok = ReadHDEnc4Backup(fileName, node, result);
    else if (type == QLatin1String("MultiEnc"))
        ok = ReadMultiEncBackup(fileName, node, result);
    else if (type == QLatin1String("Vek"))
        ok = ReadVekBackup(fileName, node, result);
    else if (type == QLatin1String("Enc"))
        ok = ReadEncBackup(fileName, node, result);
    else
        ok = BackupReadFailed(node);  // no backup section for this type
    if (!ok)
        return false;
    // Set again after the reader has run: whatever it left in these fields, the result names this
    // type, file and open mode.
    result.typeKey = node.TypeKey;
    result.backupFileName = fileName;
    result.backupOpenMode = BackupOpenModeFile;
    out = std::move(result);
    return true;
}
