/*
 * Turns the parameter blocks of scramblers, the modulator, encoders and chassis into the device
 * section of a backup file and back. A save gathers blocks from a window's LoadResult, passes them
 * as operation arguments or straight to a Write function, builds head and section in memory and
 * hands them to SaveBackupBytes. A load reads bytes, head and section into a copy of the
 * LoadResult, which replaces the caller's only once everything was read. Items carry no tags, so a
 * writer and its reader must keep the same items, order and sizes and be changed together.
 */
#include "core/backup/backupreaders.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/operationtexts.h"
#include "core/operations/operationthread.h"
#include "psi/psidocument.h"
#include "psi/psimessages.h"
#include "psi/recordviews.h"
#include "psi/sectionparse.h"

#include <QtEndian>
#include <algorithm>
#include <mutex>

namespace {

using namespace DeviceBlocks;

// A modulator backup holds fewer section bytes than this.
constexpr int QamSectionLimit = 32768;

// `fraction` is the share of the whole job. The scrambler steps split it into ranges: AC entries
// move from 0.1 towards 0.4, programs from 0.4 towards 0.8, and the bitrates start at 0.8.
void progress(const TDevicenode &node, const QString &word, double fraction)
{
    ReportProgress(word, node.Name, fraction);
}

// Four bytes per value, lowest byte first whatever the host's byte order: {1, 256} gives 01 00 00
// 00 00 01 00 00. An empty list gives an empty array.
QByteArray le32Bytes(const QList<quint32> &values)
{
    QByteArray out(values.size() * 4, '\0');
    for (qsizetype i = 0; i < values.size(); ++i)
        qToLittleEndian<quint32>(values[i], out.data() + 4 * i);
    return out;
}

// Inverse of le32Bytes. Trailing bytes that do not fill a word are dropped, so 10 bytes give two
// values.
QList<quint32> le32Values(const QByteArray &bytes)
{
    QList<quint32> out;
    for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4)
        out.append(qFromLittleEndian<quint32>(bytes.constData() + at));
    return out;
}

// Reads the head; with `checkType`, a head naming another type is refused.
// The messages are shown here; false ends the read.
bool readHead(BackupReader &reader, const TDevicenode &node, bool checkType)
{
    BackupHead head;
    if (!ReadBackupHead(reader, head))
        return BackupReadFailed(node);
    if (checkType && head.TypeKey != node.TypeKey) {
        ShowMainMessage(node.Name, BackupTexts::UnMatchTypeWithParam, 0, 2, 0);
        ReportProgress(StatusText::UnFinish, node.Name, 1.0);
        return false;
    }
    return true;
}

// A counted array of `entry`-byte records.
bool readCounted(BackupReader &reader, int entry, QByteArray &out, int &count)
{
    // The count is a single byte but the product is formed as int, so it does not wrap at 255. A
    // count of 0 reads no record bytes and leaves an empty array. When the records are cut short
    // the count byte is already consumed, so the caller has to give up the whole read; `count` is
    // then unchanged.
    quint8 n = 0;
    if (!reader.byte(n) || !reader.fixed(n * entry, out))
        return false;
    count = n;
    return true;
}

// For the readers only, and called after `out` has been replaced. On the write side
// SaveBackupBytes reports the end.
void finished(const TDevicenode &node) { ReportProgress(StatusText::Free, node.Name, 1.0); }

// ---- scramblers ------------------------------------------------------------

void writeScrSection(BackupWriter &w, const TDevicenode &node, const ScrBackupBlocks &b, bool ipScr)
{
    // Both counts are taken from these trimmed arrays and not from the caller's blocks, so the
    // count byte and the records after it agree.
    const QByteArray ac = WholeEntries(b.acEntries, ScrACEntry);
    const QByteArray programs = WholeEntries(b.programs, ScrProgram);
    const int n = int(ac.size() / ScrACEntry);
    const int m = int(programs.size() / ScrProgram);
    w.byte(quint8(b.subType));
    // The result + 1 must fit its byte like every count.
    if (b.progHeadResult < -1 || b.progHeadResult + 1 > MaxCount)
        w.fail();
    // Stored one higher so that -1 fits an unsigned byte: -1 is written as 0 and 254 as 255. A
    // result of 255 would become 256 and wrap to 0, which is why the check above fails the writer
    // first.
    w.byte(quint8(b.progHeadResult + 1));
    w.count(n);
    for (int i = 0; i < n; ++i) {
        // `0.3 * i` is formed first, as a double, so the division is not an integer one: i = 1 of
        // n = 4 gives 0.175. With no entries the loop does not run and n = 0 never divides.
        progress(node, BackupTexts::WritingACData, 0.1 + 0.3 * i / n);
        w.fixed(ac.mid(i * ScrACEntry, ScrACEntry), ScrACEntry);
    }
    // Fixed blocks go in without a length; the reader takes their size from the same constants.
    // Nothing in the section tells whether the two IP blocks follow, so writer and reader must be
    // given the same `ipScr`.
    w.fixed(b.record, ScrParam);
    if (ipScr) {
        w.fixed(b.ipBlock, IPScrIPParam);
        w.fixed(b.hostIPBlock, IPScrHostIPParam);
    }
    w.count(m);
    for (int i = 0; i < m; ++i) {
        progress(node, BackupTexts::WritingSCRProg, 0.4 + 0.4 * i / m);
        w.fixed(programs.mid(i * ScrProgram, ScrProgram), ScrProgram);
    }
    progress(node, BackupTexts::WritingBitRate, 0.8);
    w.fixed(le32Bytes({b.tsBitRate}), 4);
    // The bitrates have a count of their own, independent of the number of programs. If that count
    // is over 255 the writer is already marked failed here, and the following items cannot make it
    // good again.
    w.count(b.progBitRates.size());
    w.fixed(le32Bytes(b.progBitRates), int(b.progBitRates.size() * 4));
    w.byteBlock(b.pmtBytes);
    w.byteBlock(b.catBytes);
}

// A device may carry up to 400 programs, more than the file's one-byte
// counts (programs, result + 1, bitrates) and the PMT bytes' two-byte length
// can hold: such a table is refused whole rather than saved shortened.
bool programTableFits(const ScrBackupBlocks &b)
{
    // AC entries and CAT bytes are not tested here. When they are over their limits the writer
    // marks itself failed and the save ends with the general save error instead.
    const qsizetype programs = b.programs.size() / ScrProgram;
    return programs <= MaxCount && b.progHeadResult + 1 <= MaxCount && b.progBitRates.size() <= MaxCount
        && b.pmtBytes.size() <= MaxByteBlock;
}

bool writeScr(const QString &path, const TDevicenode &node, const ScrBackupBlocks &blocks, bool ipScr)
{
    // Tested before anything is built, so the user reads that there are too many programs and not
    // just that the save failed.
    if (!programTableFits(blocks)) {
        ShowMainMessage(node.Name, LoadTexts::TooManyProg, 0, 2, 2);
        ReportProgress(StatusText::UnFinish, node.Name, 1.0);
        return false;
    }
    BackupWriter w;
    WriteBackupHead(w, node);
    writeScrSection(w, node, blocks, ipScr);
    return SaveBackupBytes(path, node, w);
}

bool readScr(const QString &path, const TDevicenode &node, LoadResult &out, bool ipScr)
{
    const auto bytes = ReadBackupBytes(path, node, BackupTexts::CannotOpenFile);
    if (!bytes)
        return false;
    BackupReader r(*bytes);
    if (!readHead(r, node, true))
        return false;
    progress(node, BackupTexts::LoadingSCRParam, 0.1);
    // Starting from a copy keeps the fields this section does not hold, and lets each failure
    // below return with `out` untouched.
    LoadResult res = out;
    quint8 subType = 0, result = 0;
    QByteArray ac, record, ip, hostIP, programs, tsRate, rates, pmt, cat;
    int n = 0, m = 0, k = 0;
    // The `||` chain fixes the reading order: sub type, result, then the counted AC entries.
    // Swapping operands would read the file's bytes into the wrong items.
    if (!r.byte(subType) || !r.byte(result) || !readCounted(r, ScrACEntry, ac, n))
        return BackupReadFailed(node);
    // The records were already taken in one read; this loop only moves the progress display, as
    // the one for the programs does.
    for (int i = 0; i < n; ++i)
        progress(node, BackupTexts::LoadingACData, 0.1 + 0.3 * i / n);
    if (!r.fixed(ScrParam, record))
        return BackupReadFailed(node);
    // For a plain scrambler nothing is read here and both locals stay empty; slots 6 and 7 then
    // keep what the copy brought along.
    if (ipScr && (!r.fixed(IPScrIPParam, ip) || !r.fixed(IPScrHostIPParam, hostIP)))
        return BackupReadFailed(node);
    if (!readCounted(r, ScrProgram, programs, m))
        return BackupReadFailed(node);
    for (int i = 0; i < m; ++i)
        progress(node, BackupTexts::LoadingMuxProg, 0.4 + 0.4 * i / m);
    progress(node, BackupTexts::LoadingBitRate, 0.8);
    if (!r.fixed(4, tsRate) || !readCounted(r, 4, rates, k) || ReadByteBlock(r, pmt) < 0
        || ReadByteBlock(r, cat) < 0)
        return BackupReadFailed(node);

    res.indexCell = subType;
    // Undoes the + 1 of the writer: a stored 0 comes back as -1.
    res.progHeadResult = qint32(result) - 1;
    // No entries means an absent slot, not an empty block. The programs in slot 3 follow the same
    // rule.
    res.slot[1] = n > 0 ? std::optional<QByteArray>(ac) : std::nullopt;
    res.slotLength[1] = qint32(ac.size());
    res.slot[2] = record;
    res.slotLength[2] = ScrParam;
    if (ipScr) {
        res.slot[6] = ip;
        res.slotLength[6] = IPScrIPParam;
        res.slot[7] = hostIP;
        res.slotLength[7] = IPScrHostIPParam;
    }
    res.slot[3] = m > 0 ? std::optional<QByteArray>(programs) : std::nullopt;
    res.slotLength[3] = qint32(programs.size());
    res.scrTSBitRates[0] = qFromLittleEndian<quint32>(tsRate.constData());
    res.progBitRates = le32Values(rates);

    // The PSI parses see the file's program table, as the device load's do.
    std::optional<psi::SCRProgArray> progs;
    // `table` points into `progs`, a local that has to outlive both parse calls below. A file
    // without programs leaves it null.
    if (m > 0)
        progs = psi::DecodeSCRProgArray(psi::bytesOf(programs));
    const psi::SCRProgArray *table = progs ? &*progs : nullptr;
    res.pmtBytes = pmt;
    res.catBytes = cat;
    // `res` began as a copy of the caller's result, so lists from an earlier load have to go
    // before the parser fills them.
    res.pmts.clear();
    res.cats.clear();
    if (!psi::ParseScrPSIBuffer(node.Name, res.pmts, res.pmtBytes, table)
        || !psi::ParseScrPSIBuffer(node.Name, res.cats, res.catBytes, table))
        return BackupReadFailed(node);
    // These flags tell whether the file held any bytes, not whether the parse yielded a table.
    res.hasPMTs = !pmt.isEmpty();
    res.hasCATs = !cat.isEmpty();
    out = std::move(res);
    finished(node);
    return true;
}

// ---- encoders ----------------------------------------------------------------

bool readSimpleFixed(const QString &path, const TDevicenode &node, LoadResult &out, const QString &openError,
                     const QString &word, double fraction, bool checkType,
                     const std::function<bool(BackupReader &, LoadResult &)> &body)
{
    // Common frame of the encoder and chassis readers: open, head, one progress step, `body`, then
    // commit. `body` only reads items and fills the copy. It shows no message itself, since
    // returning false makes this function report the failure, and a half-filled copy is simply
    // dropped.
    const auto bytes = ReadBackupBytes(path, node, openError);
    if (!bytes)
        return false;
    BackupReader r(*bytes);
    if (!readHead(r, node, checkType))
        return false;
    progress(node, word, fraction);
    LoadResult res = out;
    if (!body(r, res))
        return BackupReadFailed(node);
    out = std::move(res);
    finished(node);
    return true;
}

// Reads one block of known size into slot `n` and sets its length to match. When the bytes run out
// neither the slot nor its length is changed.
bool readSlot(BackupReader &r, LoadResult &res, int n, int size)
{
    QByteArray block;
    if (!r.fixed(size, block))
        return false;
    res.slot[n] = block;
    res.slotLength[n] = size;
    return true;
}

// Only this exact version string means "no IP block". Writer and reader both ask this function
// about the node, because the section does not say whether the block is there.
bool hdEncHasIP(const TDevicenode &node) { return node.HardwareVersion != QLatin1String("1.1.3"); }
// Version 2.0.0 itself counts as having the IP block. The node's version decides, not the one in
// the file's head, for writing and reading alike.
bool encHasIP(const TDevicenode &node) { return CompareVersion(node.SoftwareVersion, QStringLiteral("2.0.0")) >= 0; }

// A chassis slot block of `size` bytes behind a byte-block length: an empty
// block is an absent slot; any other length than the slot's is malformed.
bool readChassisSlot(BackupReader &r, int size, bool present, std::optional<QByteArray> &out)
{
    // Reads the length by hand instead of through ReadByteBlock, so that it can be judged before
    // the bytes are taken. High byte first: 01 2C is 1 * 256 + 44 = 300.
    quint8 high = 0, low = 0;
    if (!r.byte(high) || !r.byte(low))
        return false;
    const int length = high * 256 + low;
    if (length == 0) {
        out.reset();
        return true;
    }
    if (!present) {
        // A block behind a slot that holds no card is passed over whole.
        out.reset();
        return r.skip(length);
    }
    if (length != size)
        return false;
    QByteArray block;
    if (!r.fixed(size, block))
        return false;
    out = block;
    return true;
}

// Counterpart of readChassisSlot. An absent slot still writes its two zero length bytes, since the
// reader expects a length for every slot and would otherwise take the next slot's for this one.
void writeChassisSlot(BackupWriter &w, const std::optional<QByteArray> &block, int size)
{
    if (!block) {
        w.byteBlock({});
        return;
    }
    // A short block fails the save, because the reader accepts only the exact size; a longer one
    // is cut to `size` below for the same reason.
    if (block->size() < size) {
        w.fail();
        return;
    }
    w.byteBlock(block->left(size));
}

// ---- operations -----------------------------------------------------------------

QByteArray blockOf(const OpValue &v)
{
    const QByteArray *b = OpBlock(v);
    return b ? *b : QByteArray();
}

// Returns false so that work can end with `ok || giveUp(result)`, marking the result only when the
// save failed.
bool giveUp(OperationResult &result)
{
    result.givenUp = true;
    return false;
}

}  // namespace

bool WriteACDataBlock(const QString &path, const TDevicenode &node, const ScrBackupBlocks &blocks)
{
    return writeScr(path, node, blocks, false);
}

bool WriteIPScrACDataBlock(const QString &path, const TDevicenode &node, const ScrBackupBlocks &blocks)
{
    return writeScr(path, node, blocks, true);
}

bool WriteQAMModBlock(const QString &path, const TDevicenode &node, const QamBackupBlocks &blocks)
{
    BackupWriter w;
    WriteBackupHead(w, node);
    // Order of the section: fixed record, counted table entries, then the section bytes behind a
    // two-byte length. ReadQamBackup takes them in this order.
    progress(node, BackupTexts::WritingQAMMod, 0.3);
    w.fixed(blocks.record, QamParam);
    const QByteArray lut = WholeEntries(blocks.lut, QamLutEntry);
    const int n = int(lut.size() / QamLutEntry);
    w.count(n);
    for (int i = 0; i < n; ++i) {
        progress(node, BackupTexts::WritingPIDTable, 0.4 + 0.2 * i / n);
        w.fixed(lut.mid(i * QamLutEntry, QamLutEntry), QamLutEntry);
    }
    progress(node, BackupTexts::WritingSection, 0.6);
    const qsizetype length = blocks.sections.size();
    // Rounded up to 1024-byte pieces, for the progress display only; the bytes are written once,
    // as one block, after the loop.
    const qsizetype pieces = (length + 1023) / 1024;
    // Steps over full pieces only. 2500 bytes make 3 pieces, and k = 0 and 1 show 0.6 and 0.8. The
    // lower bound of 1 on the divisor covers a single piece, where pieces - 1 is 0.
    for (qsizetype k = 0; (k + 1) * 1024 <= length; ++k)
        progress(node, BackupTexts::WritingSection, 0.6 + 0.4 * double(k) / double(std::max<qsizetype>(1, pieces - 1)));
    // The reader refuses sections of 32768 bytes or more.
    if (length >= QamSectionLimit)
        w.fail();
    w.byteBlock(blocks.sections);
    return SaveBackupBytes(path, node, w);
}

bool WriteEncoderBlock(const QString &path, const TDevicenode &node, const EncoderBackupBlocks &blocks)
{
    BackupWriter w;
    WriteBackupHead(w, node);
    progress(node, BackupTexts::WritingHDEnc, 0.3);
    w.fixed(blocks.record, HDEncRecord);
    // ReadHDEncBackup makes the same test, so the IP block is written exactly when the reader will
    // look for it on the same node.
    if (hdEncHasIP(node))
        w.fixed(blocks.ipBlock, EncIPBlock);
    return SaveBackupBytes(path, node, w);
}

bool WriteSDEncoderBlock(const QString &path, const TDevicenode &node, const EncoderBackupBlocks &blocks)
{
    BackupWriter w;
    WriteBackupHead(w, node);
    // For other type keys the file consists of the head alone, and ReadEncBackup accepts that
    // without reading further.
    if (node.TypeKey == QLatin1String("Enc")) {
        progress(node, BackupTexts::WritingEncoderParam, 0.5);
        w.fixed(blocks.record, EncChannel);
        if (encHasIP(node)) {
            progress(node, BackupTexts::WritingEncoderParam, 0.6);
            w.fixed(blocks.ipBlock, EncIPBlock);
        }
    }
    return SaveBackupBytes(path, node, w, BackupTexts::ErrorInSavingParamSpaced);
}

bool WriteHDEnc4Backup(const QString &path, const TDevicenode &node, const HDEnc4BackupBlocks &blocks)
{
    BackupWriter w;
    WriteBackupHead(w, node);
    // Three fixed blocks without counts or lengths: their order and sizes are the whole format,
    // and ReadHDEnc4Backup puts them in slots 1, 2 and 3.
    w.fixed(blocks.channels, HDEnc4AllChannels);
    w.fixed(blocks.ipOutputs, HDEnc4IPBlock);
    w.fixed(blocks.output, HDEnc4Output);
    return SaveBackupBytes(path, node, w);
}

bool WriteMultiEncBackup(const QString &path, const TDevicenode &node, const ChassisBackupBlocks &blocks)
{
    BackupWriter w;
    WriteBackupHead(w, node);
    // The main block is required, unlike the five slots. Without it the writer is failed, and
    // SaveBackupBytes shows the error and reports the end.
    if (!blocks.blocks[0])
        w.fail();
    else
        w.fixed(*blocks.blocks[0], MultiEncMain);
    for (int i = 1; i <= 5; ++i)
        writeChassisSlot(w, blocks.blocks[std::size_t(i)], MultiEncSlot);
    return SaveBackupBytes(path, node, w);
}

bool WriteVekBackup(const QString &path, const TDevicenode &node, const ChassisBackupBlocks &blocks)
{
    BackupWriter w;
    WriteBackupHead(w, node);
    // Six bytes per card, main card included: type, the length 4, then the version as a
    // little-endian word. These stand before the blocks because the reader needs the card types to
    // judge each slot.
    for (std::size_t i = 0; i < 6; ++i) {
        w.byte(node.CardType[i]);
        w.byte(4);
        QByteArray version(4, '\0');
        qToLittleEndian<quint32>(node.CardVersion[i], version.data());
        w.fixed(version, 4);
    }
    if (!blocks.blocks[0])
        w.fail();
    else
        w.fixed(*blocks.blocks[0], VekBlock);
    for (std::size_t i = 1; i <= 5; ++i) {
        // A block is saved only where the slot also holds a slot card. A block left under another
        // card type is written as an absent slot.
        const bool present = blocks.blocks[i] && node.CardType[i] == VekSlotCard;
        writeChassisSlot(w, present ? blocks.blocks[i] : std::nullopt, VekBlock);
    }
    return SaveBackupBytes(path, node, w);
}

bool ReadScrBackup(const QString &path, const TDevicenode &node, LoadResult &out)
{
    return readScr(path, node, out, false);
}

bool ReadIPScrBackup(const QString &path, const TDevicenode &node, LoadResult &out)
{
    return readScr(path, node, out, true);
}

bool ReadQamBackup(const QString &path, const TDevicenode &node, LoadResult &out)
{
    const auto bytes = ReadBackupBytes(path, node, BackupTexts::CannotOpenFileSpaced);
    if (!bytes)
        return false;
    BackupReader r(*bytes);
    if (!readHead(r, node, false))
        return false;
    progress(node, BackupTexts::LoadingQAMMod, 0.1);
    // The section is gathered in locals and the LoadResult is copied only after the parse, so no
    // failure here touches `out`.
    QByteArray record, lut, sections;
    int n = 0;
    if (!r.fixed(QamParam, record))
        return BackupReadFailed(node);
    progress(node, BackupTexts::LoadingLut, 0.4);
    if (!readCounted(r, QamLutEntry, lut, n))
        return BackupReadFailed(node);
    progress(node, BackupTexts::LoadingSection, 0.8);
    // ReadByteBlock gives -1 when the file ends early. The upper bound is the one WriteQAMModBlock
    // keeps, so 32767 bytes pass and 32768 are refused.
    const qint32 length = ReadByteBlock(r, sections);
    if (length < 0 || length >= QamSectionLimit)
        return BackupReadFailed(node);
    // Read as the window reads them from the device: a block too short to
    // hold a section is an empty document, so the file it saved opens again.
    std::shared_ptr<psi::TPSIDocument> doc;
    if (length > 0) {
        doc = std::make_shared<psi::TPSIDocument>();
        if (length >= psi::PSIBlockMinimumBytes && !psi::ParsePSIDocument(sections, sections.size(), *doc)) {
            ShowMainMessage(node.Name, BackupTexts::ErrorInSettingParam, 0, 2, 2);
            ReportProgress(StatusText::UnFinish, node.Name, 1.0);
            return false;
        }
    }
    LoadResult res = out;
    res.slot[1] = record;
    res.slotLength[1] = QamParam;
    res.slot[2] = n > 0 ? std::optional<QByteArray>(lut) : std::nullopt;
    res.slotLength[2] = qint32(lut.size());
    // The section bytes travel in `bitRateBytes`, and QamBlocksFromLoad takes them from there for
    // the next save. The parsed document is stored beside them; it stays null when the file has no
    // section bytes.
    res.bitRateBytes = sections;
    res.psiDocument = std::move(doc);
    out = std::move(res);
    finished(node);
    return true;
}

bool ReadHDEncBackup(const QString &path, const TDevicenode &node, LoadResult &out)
{
    return readSimpleFixed(path, node, out, BackupTexts::CannotOpenFileSpaced, BackupTexts::LoadingHDEncoder, 0.1,
                           false, [&node](BackupReader &r, LoadResult &res) {
                               if (!readSlot(r, res, 1, HDEncRecord))
                                   return false;
                               // Clears the slot because the copy may still hold an IP block from
                               // an earlier load, which this node does not have.
                               if (!hdEncHasIP(node)) {
                                   res.slot[2].reset();
                                   return true;
                               }
                               return readSlot(r, res, 2, EncIPBlock);
                           });
}

bool ReadHDEnc4Backup(const QString &path, const TDevicenode &node, LoadResult &out)
{
    return readSimpleFixed(path, node, out, BackupTexts::CannotOpenFileSpaced, BackupTexts::LoadingHDEncoder, 0.1,
                           false, [](BackupReader &r, LoadResult &res) {
                               return readSlot(r, res, 1, HDEnc4AllChannels) && readSlot(r, res, 2, HDEnc4IPBlock)
                                      && readSlot(r, res, 3, HDEnc4Output);
                           });
}

bool ReadMultiEncBackup(const QString &path, const TDevicenode &node, LoadResult &out)
{
    return readSimpleFixed(path, node, out, BackupTexts::CannotOpenFileSpaced,
                           BackupTexts::LoadingBackupParameters, 0.1, false, [](BackupReader &r, LoadResult &res) {
                               // Chassis blocks go to `chassis`, not to the numbered slots: index
                               // 0 is the required main block, 1 to 5 the optional ones. There is
                               // no card table in this file, so each slot counts as present and
                               // must be empty or of the exact size.
                               QByteArray main;
                               if (!r.fixed(MultiEncMain, main))
                                   return false;
                               res.chassis[0] = main;
                               for (std::size_t i = 1; i <= 5; ++i)
                                   if (!readChassisSlot(r, MultiEncSlot, true, res.chassis[i]))
                                       return false;
                               return true;
                           });
}

bool ReadVekBackup(const QString &path, TDevicenode &node, LoadResult &out)
{
    // Card types are kept aside while reading, because the slots are judged by the file's types
    // and not by the node's. The node takes them over only after the whole file was read, so a
    // failed load leaves it as it was.
    std::array<quint8, 6> cardTypes{};
    const bool ok = readSimpleFixed(
        path, node, out, BackupTexts::CannotOpenFileSpaced, BackupTexts::LoadingBackupParameters, 0.1, false,
        [&cardTypes](BackupReader &r, LoadResult &res) {
            // The version is passed over by its stored length, so the reader does not depend on
            // that length being 4. Only the types are kept; the node's card versions stay
            // unchanged.
            for (std::size_t i = 0; i < 6; ++i) {
                quint8 length = 0;
                if (!r.byte(cardTypes[i]) || !r.byte(length) || !r.skip(length))
                    return false;
            }
            QByteArray main;
            if (!r.fixed(VekBlock, main))
                return false;
            res.chassis[0] = main;
            for (std::size_t i = 1; i <= 5; ++i)
                if (!readChassisSlot(r, VekBlock, cardTypes[i] == VekSlotCard, res.chassis[i]))
                    return false;
            return true;
        });
    if (ok)
        node.CardType = cardTypes;
    return ok;
}

bool ReadEncBackup(const QString &path, const TDevicenode &node, LoadResult &out)
{
    const bool isEnc = node.TypeKey == QLatin1String("Enc");
    return readSimpleFixed(path, node, out, BackupTexts::CannotOpenFile, BackupTexts::LoadingE1EncParam, 0.5, true,
                           [&node, isEnc](BackupReader &r, LoadResult &res) {
                               // A type other than "Enc" has no section after the head, so there
                               // is nothing to read and the load succeeds with the caller's blocks
                               // unchanged.
                               if (!isEnc)
                                   return true;
                               if (!readSlot(r, res, 1, EncChannel))
                                   return false;
                               if (!encHasIP(node)) {
                                   res.slot[2].reset();
                                   return true;
                               }
                               return readSlot(r, res, 2, EncIPBlock);
                           });
}

// ---- blocks from a window's load ---------------------------------------------------

ScrBackupBlocks ScrBlocksFromLoad(const LoadResult &load)
{
    // Goes back over the places readScr fills: slot 1 AC entries, 2 record, 3 programs, 6 and 7
    // the IP blocks. Absent blocks become empty ones, and an absent result becomes -1, which the
    // file stores as 0.
    ScrBackupBlocks b;
    b.subType = load.indexCell.value_or(0);
    b.progHeadResult = load.progHeadResult.value_or(-1);
    // The slot's buffer may be longer than its valid part, so it is cut to `slotLength` first and
    // then to whole entries. A negative length counts as 0.
    if (load.slot[1])
        b.acEntries = WholeEntries(load.slot[1]->left(std::max(0, load.slotLength[1])), ScrACEntry);
    b.record = load.slot[2].value_or(QByteArray());
    b.ipBlock = load.slot[6].value_or(QByteArray());
    b.hostIPBlock = load.slot[7].value_or(QByteArray());
    b.programs = WholeEntries(load.slot[3].value_or(QByteArray()), ScrProgram);
    b.tsBitRate = load.scrTSBitRates[0];
    b.progBitRates = load.progBitRates;
    b.pmtBytes = load.pmtBytes;
    b.catBytes = load.catBytes;
    return b;
}

QamBackupBlocks QamBlocksFromLoad(const LoadResult &load)
{
    QamBackupBlocks b;
    b.record = load.slot[1].value_or(QByteArray());
    // As with the AC entries, only the valid length of the slot is used, then only whole entries
    // of it.
    if (load.slot[2])
        b.lut = WholeEntries(load.slot[2]->left(std::max(0, load.slotLength[2])), QamLutEntry);
    // A load from a file holds the file's sections; a device load reads them
    // later, in the window, and holds none here.
    if (load.backupOpenMode == BackupOpenModeFile || load.openFromBackup)
        b.sections = load.bitRateBytes;
    return b;
}

// An absent IP block becomes an empty one. That matters only on nodes that have such a block,
// where the writer then fails.
EncoderBackupBlocks EncoderBlocksFromLoad(const LoadResult &load)
{
    return {load.slot[1].value_or(QByteArray()), load.slot[2].value_or(QByteArray())};
}

HDEnc4BackupBlocks HDEnc4BlocksFromLoad(const LoadResult &load)
{
    return {load.slot[1].value_or(QByteArray()), load.slot[2].value_or(QByteArray()),
            load.slot[3].value_or(QByteArray())};
}

// The blocks stay optional, so an absent slot remains distinct from an empty block and is written
// with length 0.
ChassisBackupBlocks ChassisBlocksFromLoad(const LoadResult &load) { return {load.chassis}; }

// ---- operation arguments ---------------------------------------------------------------

namespace {

// Where each type's blocks travel in the operation arguments, in one list
// per type that both directions walk: `field` gets the block and its place,
// and for a cell the value that stands for an absent one.
template <typename Blocks, typename Args, typename Visit>
void ScrArgFields(Blocks &b, Args &a, Visit &&field)
{
    // `Blocks` and `Args` are deduced, so either side may be const: saving reads the blocks and
    // fills the arguments, unpacking does the reverse. Two arguments mean a byte block or list,
    // three a single cell. A field moved here moves in both directions at once.
    field(b.acEntries, a.data[1]);
    field(b.record, a.data[2]);
    field(b.programs, a.data[3]);
    field(b.tsBitRate, a.data[4], 0);
    field(b.progBitRates, a.data[5]);
    field(b.progHeadResult, a.table[1], -1);
    field(b.pmtBytes, a.table[2]);
    field(b.catBytes, a.table[3]);
    field(b.ipBlock, a.table[4]);
    field(b.hostIPBlock, a.table[5]);
    field(b.subType, a.sizeCell, 0);
}

template <typename Blocks, typename Args, typename Visit>
void QamArgFields(Blocks &b, Args &a, Visit &&field)
{
    // The places differ from the scrambler's: the record is in data[1], not data[2]. Arguments
    // must therefore be unpacked by the function of the type that packed them.
    field(b.record, a.data[1]);
    field(b.lut, a.data[2]);
    field(b.sections, a.data[4]);
}

template <typename Blocks, typename Args, typename Visit>
void EncoderArgFields(Blocks &b, Args &a, Visit &&field)
{
    field(b.record, a.data[1]);
    field(b.ipBlock, a.data[2]);
}

// Packing visitor. The overload is picked by the field's type and by whether a third argument is
// given; that default is ignored here, because a block struct always has a value for its cells.
struct ToArgs {
    void operator()(const QByteArray &from, OpValue &to) const { to = from; }
    // Program bitrates as 32-bit little-endian words.
    void operator()(const QList<quint32> &from, OpValue &to) const { to = le32Bytes(from); }
    // Cells are signed 32-bit. An unsigned bitrate above 2147483647 turns negative here and comes
    // back intact through the cast in FromArgs: 3000000000 travels as -1294967296.
    template <typename T>
    void operator()(const T &from, OpValue &to, qint32) const { to = qint32(from); }
    template <typename T>
    void operator()(const T &from, std::optional<qint32> &to, qint32) const { to = qint32(from); }
};

// Unpacking visitor, with the destination first so that it fits the same field lists. A missing
// block or list comes out empty.
struct FromArgs {
    void operator()(QByteArray &to, const OpValue &from) const { to = blockOf(from); }
    void operator()(QList<quint32> &to, const OpValue &from) const { to = le32Values(blockOf(from)); }
    // `absent` applies only when the cell holds nothing, so a stored 0 stays 0 and is not replaced
    // by the -1 used for the program result.
    template <typename T>
    void operator()(T &to, const OpValue &from, qint32 absent) const { to = T(OpCell(from).value_or(absent)); }
    template <typename T>
    void operator()(T &to, const std::optional<qint32> &from, qint32 absent) const { to = T(from.value_or(absent)); }
};

// The name has to equal one registered in RegisterBackupOperations: "Scr" gives "BackupScr". File
// path and node are not set here, yet the registered work reads both, so the caller adds them
// before starting the operation.
OperationArgs BackupOperationArgs(const QString &typeKey)
{
    OperationArgs a;
    a.operation = BackupTexts::BackupPrefix + typeKey;
    return a;
}

}  // namespace

OperationArgs ScrBackupArgs(const QString &typeKey, const ScrBackupBlocks &b)
{
    OperationArgs a = BackupOperationArgs(typeKey);
    ScrArgFields(b, a, ToArgs{});
    return a;
}

OperationArgs QamBackupArgs(const QamBackupBlocks &b)
{
    OperationArgs a = BackupOperationArgs(QStringLiteral("Qam"));
    QamArgFields(b, a, ToArgs{});
    return a;
}

OperationArgs EncoderBackupArgs(const QString &typeKey, const EncoderBackupBlocks &b)
{
    OperationArgs a = BackupOperationArgs(typeKey);
    EncoderArgFields(b, a, ToArgs{});
    return a;
}

// Runs in the operation's work and rebuilds what ScrBackupArgs packed. `b` is not const here,
// which makes the shared field list write into it.
ScrBackupBlocks ScrBlocksFromArgs(const OperationArgs &a)
{
    ScrBackupBlocks b;
    ScrArgFields(b, a, FromArgs{});
    return b;
}

QamBackupBlocks QamBlocksFromArgs(const OperationArgs &a)
{
    QamBackupBlocks b;
    QamArgFields(b, a, FromArgs{});
    return b;
}

EncoderBackupBlocks EncoderBlocksFromArgs(const OperationArgs &a)
{
    EncoderBackupBlocks b;
    EncoderArgFields(b, a, FromArgs{});
    return b;
}

// Only types whose save runs as an operation give arguments. For the rest, nullopt tells the
// caller to take another way, such as WriteWindowBackupFromLoad for the four-channel encoder and
// the chassis.
std::optional<OperationArgs> BackupArgsFromLoad(const LoadResult &load, const QString &typeKey)
{
    if (typeKey == QLatin1String("Scr") || typeKey == QLatin1String("IPScr"))
        return ScrBackupArgs(typeKey, ScrBlocksFromLoad(load));
    if (typeKey == QLatin1String("Qam"))
        return QamBackupArgs(QamBlocksFromLoad(load));
    if (typeKey == QLatin1String("Enc") || typeKey == QLatin1String("HDEnc"))
        return EncoderBackupArgs(typeKey, EncoderBlocksFromLoad(load));
    return std::nullopt;
}

// Saves directly, without an operation, for the three types BackupArgsFromLoad does not cover. For
// any other type it returns false without a message or a status report, unlike a failed save.
bool WriteWindowBackupFromLoad(const QString &path, const TDevicenode &node, const LoadResult &load)
{
    if (node.TypeKey == QLatin1String("HDEnc4"))
        return WriteHDEnc4Backup(path, node, HDEnc4BlocksFromLoad(load));
    if (node.TypeKey == QLatin1String("MultiEnc"))
        return WriteMultiEncBackup(path, node, ChassisBlocksFromLoad(load));
    if (node.TypeKey == QLatin1String("Vek"))
        return WriteVekBackup(path, node, ChassisBlocksFromLoad(load));
    return false;
}

bool BackupSectionsParsed(const psi::PSIParseResult &result, psi::PSIParseKind kind)
{
    // A failure already marked `told` gets no second message. The result is returned either way,
    // so the caller must still stop on false.
    if (!result && !result.told)
        psi::showMessage({psi::MessageStyle::Warning, psi::PSIKindTableName(kind),
                          QString::fromUtf8(psi::texts::ErrorInSettingParam)});
    return result;
}

void RegisterBackupOperations()
{
    // Makes repeated calls harmless, also from several threads: the registrations run once and
    // later calls return without effect.
    static std::once_flag once;
    std::call_once(once, [] {
        // Builds the work for both scrambler types. `ip` is captured by value because the returned
        // work runs long after this call's parameter is gone.
        const auto scr = [](bool ip) {
            return [ip](const OperationArgs &a, OperationResult &result, const StopFlag &) {
                const ScrBackupBlocks b = ScrBlocksFromArgs(a);
                const bool ok = ip ? WriteIPScrACDataBlock(a.filePath, a.node, b)
                                   : WriteACDataBlock(a.filePath, a.node, b);
                return ok || giveUp(result);
            };
        };
        RegisterOperationWork(QStringLiteral("BackupScr"), scr(false));
        RegisterOperationWork(QStringLiteral("BackupIPScr"), scr(true));
        // Like the other works here it ignores the stop flag: a save that has begun runs to its
        // end. The blocks come from the arguments alone, so the work does not touch the window.
        RegisterOperationWork(QStringLiteral("BackupQam"),
                              [](const OperationArgs &a, OperationResult &result, const StopFlag &) {
                                  return WriteQAMModBlock(a.filePath, a.node, QamBlocksFromArgs(a)) || giveUp(result);
                              });
        RegisterOperationWork(QStringLiteral("BackupEnc"),
                              [](const OperationArgs &a, OperationResult &result, const StopFlag &) {
                                  return WriteSDEncoderBlock(a.filePath, a.node, EncoderBlocksFromArgs(a))
                                         || giveUp(result);
                              });
        RegisterOperationWork(QStringLiteral("BackupHDEnc"),
                              [](const OperationArgs &a, OperationResult &result, const StopFlag &) {
                                  return WriteEncoderBlock(a.filePath, a.node, EncoderBlocksFromArgs(a))
                                         || giveUp(result);
                              });
    });
}
