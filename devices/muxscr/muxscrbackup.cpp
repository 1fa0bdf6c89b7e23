/*
 * Turns a multiplexer-scrambler's settings and tables into one backup file and reads such a file
 * back. To save, CollectFamilyTables copies the live MuxScrData into plain backup structures and
 * SaveMuxScrBackupFile writes them; to load, LoadMuxScrBackupFile fills the same structures and
 * TakeFamilyTables moves them into MuxScrData. The items carry no names, so every write function
 * and its read partner must handle the same items in the same order and sizes. Reading is checked
 * through the shared in.ok state, tested after a run of items rather than after each one.
 */
#include "devices/muxscr/muxscrbackup.h"

#include "core/backup/backupreaders.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "devices/common/framemodel.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrencmod.h"
#include "devices/muxscr/muxscrparams.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrtexts.h"
#include "psi/sectionbuild.h"
#include "psi/sectionparse.h"

#include <algorithm>
#include <memory>
#include <span>

namespace muxscr {

namespace {

namespace T = MuxScrPageTexts;
namespace W = MuxScrTexts;

// Written ahead of the capability bytes. ReadBackupStart takes the length from the file, so it
// accepts longer rows and uses their first two bytes.
constexpr quint8 CapabilityRowLength = 2;

constexpr auto Report = ReportBackupProgress;


template <typename Array>
bool ParseInto(QByteArray bytes, Array &array, psi::PSIParseKind kind)
{
    return BackupSectionsParsed(psi::ParseDevicePSIBuffer(bytes, bytes.size(), array, kind), kind);
}

// Any of the low four bits counts as having boards: 0x0013 gives true, 0x0010 gives false.
bool EncoderBoards(quint32 capability) { return (capability & 0xF) != 0; }

// An output block that does not decode would be taken as an empty program
// table, which "Apply  Backup Parameters" would send over the device's.
bool OutputBlockDecodes(const QByteArray &block)
{
    if (block.isEmpty())
        return true;
    // The trial decode goes into a throwaway table, so a bad block is found before any live table
    // is touched. TakeFamilyTables decodes the block again for real.
    mux::OutputTSTable scratch(1);
    return mux::DecodeOutputTSBlock(psi::bytesOf(block), scratch);
}

TablesLayout MuxScrTablesLayout(const TDevicenode &node)
{
    // The other-SDT flag follows the node's software version and is not recorded in the file. The
    // reader therefore expects that extra block, or its absence, by the version of the node it
    // loads for. The two last numbers only scale the progress shown.
    return {BackupPortLimit, VersionFrom(node.SoftwareVersion, W::OtherSdtVersion), 11.0, 8.0};
}

}  // namespace

// The three leading blocks have no length in the file, so their size constants are part of the
// format and must match those in ReadMuxScrBackup.
BackupWriter WriteMuxScrBackup(const TDevicenode &node, const MuxScrBackupData &d, const BackupProgress &progress)
{
    BackupWriter w;
    WriteBackupStart(w, node);
    WriteSizedBlock(w, d.param, MuxScrParamSize);
    WriteSizedBlock(w, d.encoder, EncoderBlockSize);
    WriteSizedBlock(w, d.modulator, ModBlockSize);

    // An absent list is written as a count of 0, and the reader leaves acList unset for that
    // count. An empty list therefore comes back as an absent one.
    const QByteArray list = d.acList.value_or(QByteArray());
    // Whole entries only: the integer division drops an incomplete entry at the end of the list.
    const qsizetype entries = list.size() / ACEntrySize;
    w.count(int(entries));
    for (qsizetype i = 0; i < entries; ++i) {
        Report(progress, T::WritingACData, 0.1 + 0.3 * double(i) / double(entries));
        w.fixed(list.mid(i * ACEntrySize, ACEntrySize), ACEntrySize);
    }
    WriteFamilyTables(w, d, MuxScrTablesLayout(node), progress);
    return w;
}

void WriteBackupStart(BackupWriter &w, const TDevicenode &node)
{
    WriteBackupHead(w, node);
    w.byte(CapabilityRowLength);
    // Low byte first: capability 0x0123 is stored as the length 2, then 0x23, then 0x01. Bits
    // above the sixteenth are not saved.
    w.byte(quint8(node.Capability & 0xFF));
    w.byte(quint8((node.Capability >> 8) & 0xFF));
}

void WriteSizedBlock(BackupWriter &w, const QByteArray &block, int size)
{
    // Cutting first keeps the padding length from going negative. With size 16, a block of 10
    // bytes gains 6 zeros and one of 20 loses its last 4.
    QByteArray sized = block.left(size);
    sized.append(QByteArray(size - sized.size(), '\0'));
    w.fixed(sized, size);
}

void WriteFamilyTables(BackupWriter &w, const FamilyBackupTables &t, const TablesLayout &layout,
                       const BackupProgress &progress)
{
    Report(progress, T::WritingTSData, 0.1);
    w.byteBlock(t.inputBlock);
    // Marks the writer as failed but does not stop the walk; the outcome is left to whoever saves
    // the writer.
    if (t.outputRefused)
        w.fail();
    w.byteBlock(t.outputBlock);

    Report(progress, T::WritingBitRate, 0.3);
    WriteRatesAndLut(w, t.portBitrates, t.progBitrates, t.lut, progress);

    // ReadFamilyTables rejects a file with more ports than this limit, so such a file must not be
    // produced.
    if (t.inputs.size() > layout.portLimit)
        w.fail();
    w.byte(quint8(t.inputs.size()));
    // The number of output ports, which the reader consumes and ignores. Dropping it would shift
    // everything after it by one byte.
    w.byte(1);
    for (qsizetype p = 0; p < t.inputs.size(); ++p) {
        Report(progress, T::WritingPSISIData, 0.5 + 0.4 * double(p) / layout.writeSteps);
        WritePortSections(w, t.inputs[p]);
    }

    Report(progress, T::WritingPSISIData, 0.9);
    WriteOutputSections(w, t.output);
    if (layout.otherSdt)
        w.byteBlock(t.output.otherSdt);
}

// Reads what WriteFamilyTables wrote. Ports are appended to t.inputs, so t has to start empty;
// after an error it may be partly filled and must be discarded.
MuxScrBackupError ReadFamilyTables(BackupItems &in, FamilyBackupTables &t, const TablesLayout &layout,
                                   const BackupProgress &progress)
{
    t.inputBlock = in.block();
    t.outputBlock = in.block();
    if (!in.ok || !OutputBlockDecodes(t.outputBlock))
        return MuxScrBackupError::Malformed;

    Report(progress, T::LoadingBitRate, 0.4);
    ReadRatesAndLut(in, t.portBitrates, t.progBitrates, t.lut, progress);

    const int inputPorts = in.byte();
    in.byte();  // output ports
    // This check also covers the rates and LUT read just above, and it has to pass before the port
    // count can drive the loop.
    if (!in.ok || inputPorts > layout.portLimit)
        return MuxScrBackupError::Malformed;
    for (int p = 0; p < inputPorts; ++p) {
        Report(progress, W::LoadingPSISITable, 0.5 + 0.4 * double(p) / layout.readSteps);
        MuxScrPortSections s;
        if (const MuxScrBackupError e = ReadPortSections(in, s); e != MuxScrBackupError::None)
            return e;
        t.inputs << s;
    }

    Report(progress, W::LoadingPSISITable, 0.9);
    MuxScrOutputSections &o = t.output;
    // All blocks are taken in file order before any is parsed, so one check of in.ok covers them
    // and a truncated file is reported as Malformed rather than ParseFailed.
    const QByteArray cat = in.block();
    const QByteArray pmt = in.block();
    o.pmtInfo = in.pidList();
    const QByteArray sdt = in.block();
    const QByteArray nit = in.block();
    if (layout.otherSdt)
        o.otherSdt = in.block();
    if (!in.ok)
        return MuxScrBackupError::Malformed;
    if (!ParseInto(cat, o.cats, psi::PSIParseKind::CAT) || !ParseInto(pmt, o.pmts, psi::PSIParseKind::MuxPMT)
        || !ParseInto(sdt, o.sdts, psi::PSIParseKind::SDT) || !ParseInto(nit, o.nits, psi::PSIParseKind::NIT))
        return MuxScrBackupError::ParseFailed;
    if (layout.otherSdt) {
        // otherSet holds a value only when the layout includes the extra block, which lets a
        // caller tell "not in this file" from "in it but empty".
        o.otherSet.emplace();
        if (!psi::ParseSDTOtherSet(o.otherSdt, o.otherSdt.size(), &*o.otherSet))
            return MuxScrBackupError::ParseFailed;
    }
    return MuxScrBackupError::None;
}

// Checks the type before the capability row, so a file of another device type is reported as
// WrongType whatever its row holds. On success, word receives the file's capability.
MuxScrBackupError ReadBackupStart(BackupItems &in, const TDevicenode &node, quint16 &word)
{
    BackupHead head;
    if (!ReadBackupHead(in.r, head))
        return MuxScrBackupError::Malformed;
    if (head.TypeKey != node.TypeKey)
        return MuxScrBackupError::WrongType;
    const quint8 rowLength = in.byte();
    const QByteArray row = in.fixed(rowLength);
    if (!in.ok || row.size() < 2)
        return MuxScrBackupError::Malformed;
    word = quint16(quint8(row[0]) | quint8(row[1]) << 8);
    // Only the presence of encoder boards is compared, not which ones: 0x1 and 0x3 match, 0x0 and
    // 0x1 do not when the node holds 0x1. A node whose own capability is 0 accepts either kind.
    if (node.Capability != 0 && EncoderBoards(node.Capability) != EncoderBoards(word))
        return MuxScrBackupError::DeviceDifferent;
    return MuxScrBackupError::None;
}

void WriteRatesAndLut(BackupWriter &w, const QList<quint32> &ports, const QList<quint32> &programs,
                      const std::vector<mux::LutEntry> &lut, const BackupProgress &progress)
{
    w.count(ports.size());
    for (quint32 rate : ports)
        WriteU32(w, rate);
    mux::WriteProgramRatesAndLut(w, programs, lut, progress);
}

void ReadRatesAndLut(BackupItems &in, QList<quint32> &ports, QList<quint32> &programs,
                     std::vector<mux::LutEntry> &lut, const BackupProgress &progress)
{
    // The loop stops at the first failed read but reports nothing itself, so the caller must test
    // in.ok before using the lists.
    const int portCount = in.byte();
    for (int i = 0; i < portCount && in.ok; ++i)
        ports << in.u32();
    mux::ReadProgramRatesAndLut(in, programs, lut, progress);
}

// Ports beyond portLimit are ignored, and ports the file does not list keep what they held. Output
// tables come across parsed, while input ports also receive their raw section bytes.
void TakeSections(MuxScrData &d, const QList<MuxScrPortSections> &inputs, const MuxScrOutputSections &out,
                  int portLimit)
{
    for (qsizetype p = 0; p < inputs.size() && p < portLimit; ++p) {
        mux::InputPortPsi &in = d.inputPsi(int(p));
        const MuxScrPortSections &s = inputs[p];
        in.cat = s.cats;
        in.catBytes = s.cat;
        in.pmt = s.pmts;
        in.pmtBytes = s.pmt;
        in.pmtPids = s.pmtInfo;
        in.patBytes = s.pat;
        d.inputSdtBytes[std::size_t(p)] = s.sdt;
        // The loaded flags mark these tables as present. A loader that reads only tables with a
        // clear flag, as TFrmIPEnc::loadOutputTables does for output tables, will then not replace
        // the file's content with the device's.
        in.catLoaded = in.pmtLoaded = in.patLoaded = true;
        d.inputAllLoaded[std::size_t(p)] = true;
    }
    mux::OutputPortPsi &o = d.outputPsi();
    o.cat = out.cats;
    o.pmt = out.pmts;
    o.pmtPids = out.pmtInfo;
    o.sdt = out.sdts;
    o.nit = out.nits;
    o.catLoaded = o.pmtLoaded = o.sdtLoaded = o.nitLoaded = true;
    d.outputAllLoaded = true;
}

// Takes a snapshot of the live data for saving. Ports are appended to out.inputs, so out must
// start empty, and ports must not exceed the input ports d holds.
void CollectFamilyTables(MuxScrData &d, FamilyBackupTables &out, int ports)
{
    // rawInput can be longer than its content, since TakeFamilyTables makes it a fixed-size,
    // zero-filled buffer; rawInputLength marks the part that counts.
    out.inputBlock = d.rawInput.left(d.rawInputLength);
    const std::optional<QByteArray> block = mux::OutputBlockToSend(d.output(), d.storedOutput, mux::BuildOutputBlock);
    // A table that did not decode is not the device's: it is not saved as empty.
    out.outputRefused = !block || d.outputUnread;
    // The same bytes go to the live data and to the backup, so d.outputBlock matches what is
    // saved. When no block could be built, both stay as they were.
    if (block)
        d.outputBlock = out.outputBlock = *block;
    out.portBitrates = d.portRates;
    out.progBitrates = d.progRates;
    out.lut = LutEntries(d.lut);
    for (int p = 0; p < ports; ++p) {
        const mux::InputPortPsi &in = d.inputPsi(p);
        MuxScrPortSections s;
        s.cat = in.catBytes;
        s.pmt = in.pmtBytes;
        s.pmtInfo = in.pmtPids;
        s.pat = in.patBytes;
        s.sdt = d.inputSdtBytes[std::size_t(p)];
        out.inputs << s;
    }
    const mux::OutputPortPsi &o = d.outputPsi();
    // Output tables are copied in parsed form only; their section bytes are built when the file is
    // written.
    out.output.cats = o.cat;
    out.output.pmts = o.pmt;
    out.output.pmtInfo = o.pmtPids;
    out.output.sdts = o.sdt;
    out.output.nits = o.nit;
}

// Replaces the live tables with the file's. Call it only with data that ReadFamilyTables accepted;
// inputPorts must not exceed the entries in d.tables->inputs.
void TakeFamilyTables(MuxScrData &d, const FamilyBackupTables &f, int inputPorts)
{
    d.rawInput = QByteArray(RawInputSize, '\0');
    // An input block longer than the buffer is cut to RawInputSize; a shorter one leaves zeros
    // behind it.
    const int length = int(std::min<qsizetype>(f.inputBlock.size(), RawInputSize));
    std::copy_n(f.inputBlock.constData(), length, d.rawInput.data());
    d.rawInputLength = length;
    const std::span<mux::InputPortTable> inputs(d.tables->inputs.data(), std::size_t(inputPorts));
    // Only the first length bytes are decoded, so the zero padding is not taken for table data.
    // The result records the ports that were refused.
    d.refusedInputPorts = DecodeInputPorts(psi::bytesOf(std::as_const(d.rawInput)).first(std::size_t(length)), inputs);
    // A file without an output block leaves an empty output table (TS ID 1);
    // the reader has refused a block that does not decode.
    d.output().reset(1);
    d.outputUnread = false;
    d.storedOutput.clear();
    // The stored copy is kept only after a successful decode, so it always belongs to the table
    // beside it. A failed decode resets the table again, as it may have been partly filled.
    if (!f.outputBlock.isEmpty() && !mux::DecodeOutputTSBlock(psi::bytesOf(f.outputBlock), d.output()))
        d.output().reset(1);
    else if (!f.outputBlock.isEmpty())
        d.storedOutput.keep(psi::bytesOf(f.outputBlock), d.output());
    d.portRates = f.portBitrates;
    d.progRates = f.progBitrates;
    d.lut = LutBlock(f.lut, true);
    TakeSections(d, f.inputs, f.output, inputPorts);
}

// The order must match ReadPortSections: the PID list sits between the PMT and the SDT.
void WritePortSections(BackupWriter &w, const MuxScrPortSections &in)
{
    w.byteBlock(in.cat);
    w.byteBlock(in.pmt);
    WritePidList(w, in.pmtInfo);
    w.byteBlock(in.sdt);
    w.byteBlock(in.pat);
}

// A returned value means failure and nullopt means success. Building stops at the first table that
// refuses, so bytes is complete only on nullopt.
std::optional<psi::TableRefusal> BuildOutputSectionBytes(const MuxScrOutputSections &out, OutputSectionBytes &bytes)
{
    if (!psi::BuildCATSection(out.cats, bytes.cat))
        return psi::TableRefusal{QStringLiteral("CAT")};
    if (!psi::BuildPMTSections(out.pmts, bytes.pmt))
        return psi::PMTBuildRefusal(out.pmts);
    if (!psi::BuildSDTSections(out.sdts, bytes.sdt))
        return psi::TableRefusal{QStringLiteral("SDT")};
    if (!psi::BuildNITSections(out.nits, bytes.nit))
        return psi::TableRefusal{QStringLiteral("NIT")};
    return std::nullopt;
}

void WriteOutputSections(BackupWriter &w, const MuxScrOutputSections &out)
{
    // A table that does not build is never written as an empty block: that
    // file would load back without the table.
    OutputSectionBytes bytes;
    // True here means that a table refused. Nothing has been written yet, so no half set of output
    // sections enters the writer.
    if (BuildOutputSectionBytes(out, bytes)) {
        w.fail();
        return;
    }
    w.byteBlock(bytes.cat);
    w.byteBlock(bytes.pmt);
    WritePidList(w, out.pmtInfo);
    w.byteBlock(bytes.sdt);
    w.byteBlock(bytes.nit);
}

// A trial build whose bytes are thrown away. It lets the operator see which table is refused and
// ends the progress display, which WriteOutputSections cannot do, as it only marks the writer
// failed.
bool OutputTablesBuild(const MuxScrOutputSections &out, const TDevicenode &node)
{
    OutputSectionBytes bytes;
    const std::optional<psi::TableRefusal> refusal = BuildOutputSectionBytes(out, bytes);
    if (!refusal)
        return true;
    const psi::Message m = psi::RefusalMessage(*refusal);
    ShowMainMessage(m.title, m.text, 0, 2, 0);
    ReportProgress(StatusText::UnFinish, node.Name, 1.0);
    return false;
}

// CAT and PMT are parsed as well as kept raw; SDT and PAT stay raw bytes, so damage inside them is
// not noticed here.
MuxScrBackupError ReadPortSections(BackupItems &in, MuxScrPortSections &s)
{
    s.cat = in.block();
    s.pmt = in.block();
    s.pmtInfo = in.pidList();
    s.sdt = in.block();
    s.pat = in.block();
    if (!in.ok)
        return MuxScrBackupError::Malformed;
    if (!ParseInto(s.cat, s.cats, psi::PSIParseKind::CAT) || !ParseInto(s.pmt, s.pmts, psi::PSIParseKind::MuxPMT))
        return MuxScrBackupError::ParseFailed;
    return MuxScrBackupError::None;
}

MuxScrBackupError ReadMuxScrBackup(const QByteArray &bytes, const TDevicenode &node, MuxScrBackupData &result,
                                   const BackupProgress &progress)
{
    BackupReader reader(bytes);
    BackupItems in{reader};
    quint16 word = 0;
    if (const MuxScrBackupError e = ReadBackupStart(in, node, word); e != MuxScrBackupError::None)
        return e;

    // The file is read into a separate object, and result is assigned only at the end, so a file
    // refused halfway leaves the caller's data unchanged.
    auto d = std::make_unique<MuxScrBackupData>();
    d->capability = word;
    Report(progress, T::LoadingMuxParam, 0.1);
    d->param = in.fixed(MuxScrParamSize);
    d->encoder = in.fixed(EncoderBlockSize);
    d->modulator = in.fixed(ModBlockSize);

    const int entries = in.byte();
    // acList gets a value only when the file lists entries, so "no list" remains distinct from a
    // list whose entries were all dropped.
    if (entries > 0) {
        d->acList = QByteArray();
        for (int i = 0; i < entries && in.ok; ++i) {
            // This stage covers 0.1 up to 0.4 of the progress: with 4 entries, the one at index 2
            // reports 0.1 + 0.3 * 2 / 4 = 0.25.
            Report(progress, T::LoadingACData, 0.1 + 0.3 * double(i) / double(entries));
            const QByteArray entry = in.fixed(ACEntrySize);
            // An entry that does not decode is skipped without failing the load, so the list may
            // hold fewer entries than the file's count.
            if (DecodeMuxScrACEntry(entry))
                d->acList->append(entry);
        }
    }
    if (const MuxScrBackupError e = ReadFamilyTables(in, *d, MuxScrTablesLayout(node), progress);
        e != MuxScrBackupError::None)
        return e;
    result = std::move(*d);
    return MuxScrBackupError::None;
}

// True means that saving may go on. An unread output block stops it with a message naming the
// block, and the progress display is ended here.
bool OutputReadForBackup(const QString &deviceName, const QString &blockName, bool unread)
{
    if (!unread)
        return true;
    ShowMainMessage(deviceName,
                    T::ErrorInSavingParam + QStringLiteral("\r\n") + blockName + QLatin1Char(' ')
                        + mux::OutputBlockRefusalTitle(0),
                    0, 2, 2);
    ReportProgress(StatusText::UnFinish, deviceName, 1.0);
    return false;
}

bool SaveMuxScrBackupFile(const QString &path, const TDevicenode &node, const MuxScrBackupData &data)
{
    // Runs before any writing, because a failure inside the writer would not tell the operator
    // which table was at fault.
    if (!OutputTablesBuild(data.output, node))
        return false;
    const BackupWriter w = WriteMuxScrBackup(
        node, data, [&](const QString &status, double fraction) { ReportProgress(status, node.Name, fraction); });
    return SaveBackupBytes(path, node, w, T::ErrorInSavingParam);
}

std::optional<QByteArray> ReadFamilyBackupBytes(const QString &path, const TDevicenode &node)
{
    // The name is cleared on a copy, so the caller's node keeps its own for later messages and
    // progress.
    TDevicenode unnamed = node;
    unnamed.Name.clear();
    // The window that refuses the file ends the display, once.
    return ReadBackupBytes(path, unnamed, T::CanNotOpenFile, false);
}

bool BackupFileAccepted(MuxScrBackupError error, const TDevicenode &node)
{
    // Only the messages: the window refusing the file reports "UnFinish".
    switch (error) {
    case MuxScrBackupError::None:
        return true;
    case MuxScrBackupError::WrongType:
        ShowMainMessage(node.Name, T::UnMatchTypeWithParam, 0, 2, 2);
        return false;
    case MuxScrBackupError::DeviceDifferent:
        ShowMainMessage(QString(), T::DeviceTypeDifferent, 0, 2, 2);
        return false;
    // Refused like the others, but without a message from here.
    case MuxScrBackupError::ParseFailed:
        return false;
    case MuxScrBackupError::Malformed:
        break;
    }
    ShowMainMessage(node.Name, T::ErrorInLoadingParam, 0, 2, 2);
    return false;
}

bool FinishBackupRead(MuxScrBackupError error, TDevicenode &node, quint16 capability)
{
    if (!BackupFileAccepted(error, node))
        return false;
    // The node takes the file's capability only once the file has been accepted; a refused file
    // leaves it as it was.
    node.Capability = capability;
    return true;
}

// Returns true only when out is completely filled and the node's capability updated. On failure
// both are unchanged, and the caller still has to end the progress display.
bool LoadMuxScrBackupFile(const QString &path, TDevicenode &node, MuxScrBackupData &out)
{
    const std::optional<QByteArray> bytes = ReadFamilyBackupBytes(path, node);
    if (!bytes)
        return false;
    const auto error = ReadMuxScrBackup(
        *bytes, node, out, [&](const QString &status, double fraction) { ReportProgress(status, node.Name, fraction); });
    return FinishBackupRead(error, node, out.capability);
}

}  // namespace muxscr
