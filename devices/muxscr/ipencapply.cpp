/*
 * Turns the IP encoder window's data into the arguments of a device send and into a backup file,
 * and reads such a file back. PrepareApply brings the derived SDT and CAT in step on a copy of the
 * output PSI, builds sections and program block from it, and stores the results only after the
 * last check. WriteBackup and ReadBackup go through the same items in the same order, so a change
 * to one needs the matching change in the other. ReadBackup fills a separate IPEncData and hands
 * it over at the end, so a rejected file leaves the caller's data as it was.
 */
#include "devices/muxscr/ipencapply.h"

#include "core/backup/backupreaders.h"
#include "core/messages/mainmessages.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/ipencwindowtexts.h"
#include "devices/muxscr/muxscrprogramsderived.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrtexts.h"
#include "psi/sectionbuild.h"
#include "psi/sectionparse.h"

#include <memory>

namespace ipenc {

namespace {

namespace T = IPEncTexts;
namespace M = MuxScrTexts;
namespace P = MuxScrPageTexts;

constexpr auto Report = muxscr::ReportBackupProgress;

// The array is cleared first, so an empty block gives an empty table and counts as success. Other
// bytes are parsed, and BackupSectionsParsed judges the outcome for the given kind.
template <typename Array>
bool ParseInto(QByteArray bytes, Array &array, psi::PSIParseKind kind)
{
    array.clear();
    if (bytes.isEmpty())
        return true;
    return BackupSectionsParsed(psi::ParseDevicePSIBuffer(bytes, bytes.size(), array, kind), kind);
}

} // namespace

// Only `ps` can change here, as `mux` is const. The SDT goes first, and a refusal there returns
// before the CAT descriptors are looked at. When the CAT is refused, the services in `ps` may
// already have been altered, so a caller that must keep its tables on refusal passes a copy, as
// PrepareApply does.
std::optional<psi::TableRefusal> DerivedTablesInStep(const muxscr::MuxScrData &mux, mux::OutputPortPsi &ps)
{
    const mux::OutputTSTable &out = mux.output();
    const mux::OutputTSTable device = muxscr::DeviceOutputTable(mux);
    const mux::OutputTableImage *const known[] = {&device};
    const muxscr::ConsoleNumbers own =
        muxscr::ConsoleNumbersOf(std::span<const mux::InputPortTable>(mux.tables->inputs.data(), InputPorts), known);
    if (!muxscr::ServicesInStep(ps, out, own))
        return psi::TableRefusal{QStringLiteral("SDT")};
    // No channel of a scrambler announces an EMM PID here.
    if (!muxscr::EmmDescriptorsInStep(ps, out,
                                      std::span<const mux::InputPortPsi>(mux.tables->inputPsi.data(), InputPorts), own,
                                      {}))
        return psi::TableRefusal{QStringLiteral("CAT")};
    return std::nullopt;
}

std::optional<OperationArgs> PrepareApply(IPEncData &data, bool fromBackup, bool backupApply,
                                          const muxscr::SendDialogs &dialogs)
{
    // An empty table in place of the device's would replace its programs.
    if (data.mux.outputUnread) {
        dialogs.inform(dialogs.deviceName, mux::UnreadOutputText(data.mux.outputBlockName, 0));
        return std::nullopt;
    }
    // A copy: the steps below may alter its tables, and each early return drops it together with
    // those changes.
    mux::OutputPortPsi ps = data.mux.outputPsi();
    mux::OutputTSTable &out = data.mux.output();
    if (const std::optional<psi::TableRefusal> refusal = DerivedTablesInStep(data.mux, ps))
        return muxscr::RefuseSend(dialogs, *refusal);
    // Built apart: a table that cannot be built stops the Apply, and the
    // window keeps the sections it had.
    const std::optional<muxscr::OutputSections> sections =
        muxscr::BuildOutputSections(ps, out, mux::LoadedInputPmts(data.mux.tables->inputPsi), dialogs);
    if (!sections)
        return std::nullopt;
    // Stays unset without an output table. The outputBlock already held then goes into the
    // arguments unchanged.
    std::optional<QByteArray> block;
    if (data.hasOutputTable) {
        if (!mux::CheckOutputPids(out, data.mux.tables->storedClashes[0]))
            return std::nullopt;
        block = mux::OutputBlockToSend(out, data.mux.storedOutput, mux::BuildOutputBlock);
        if (!block) {
            dialogs.inform(mux::OutputBlockRefusalTitle(0), mux::OutputBlockRefusalText());
            return std::nullopt;
        }
    }
    // Only sections whose bit is set replace the held bytes. With just the PMT and CAT bits set,
    // pmtBytes and catBytes are new, while sdtBytes and nitBytes still go into the arguments as
    // they were, and changeMask tells them apart.
    const quint32 mask = sections->mask;
    if (mask & SendBit::PMT)
        ps.pmtBytes = sections->pmt;
    if (mask & SendBit::CAT)
        ps.catBytes = sections->cat;
    if (mask & SendBit::SDT)
        ps.sdtBytes = sections->sdt;
    if (mask & SendBit::NIT)
        ps.nitBytes = sections->nit;
    if (block)
        data.mux.outputBlock = *block;
    // The window's PSI changes here, after the last possible refusal, and takes over the tables
    // brought in step as well as the bytes. `ps` is moved from, so the arguments below read the
    // stored copy.
    data.mux.outputPsi() = std::move(ps);
    data.mux.changeMask = mask;

    OperationArgs a;
    a.operation = backupApply ? T::SetIPEncBackupParam : T::SetIPEnc;
    a.data[1] = data.mux.outputBlock;
    const mux::OutputPortPsi &sent = data.mux.outputPsi();
    a.data[2] = sent.catBytes;
    a.data[3] = sent.pmtBytes;
    a.table[1] = sent.sdtBytes;
    a.table[2] = sent.nitBytes;
    a.table[3] = data.param;
    a.table[4] = data.ipParam;
    // DecodeInputBlock pads rawInput with zeros to its full size, so it is cut back to the
    // received length. After a load of 100 bytes, 100 bytes are sent.
    if (fromBackup && data.rawInputLength > 0)
        a.table[7] = data.rawInput.left(data.rawInputLength);
    if (backupApply)
        a.data[5] = data.encParam;
    a.changeMask = mask;
    return a;
}

// ---- backup file ----

std::optional<psi::TableRefusal> RebuildBackupSections(IPEncData &d)
{
    if (!d.hasOutputTable)
        return std::nullopt;
    // The tables are built as they stand, without DerivedTablesInStep. The four results wait in
    // locals until the last one has built, so a NIT that fails also discards the new CAT, PMT and
    // SDT bytes.
    mux::OutputPortPsi &ps = d.mux.outputPsi();
    QByteArray cat, pmt, sdt, nit;
    if (!psi::BuildCATSection(ps.cat, cat))
        return psi::TableRefusal{QStringLiteral("CAT")};
    if (!psi::BuildPMTSectionsForTable(ps.pmt, psi::bytesOf(d.mux.output().bytes()), pmt))
        return psi::PMTBuildRefusal(ps.pmt);
    if (!psi::BuildSDTSections(ps.sdt, sdt))
        return psi::TableRefusal{QStringLiteral("SDT")};
    if (!psi::BuildNITSections(ps.nit, nit))
        return psi::TableRefusal{QStringLiteral("NIT")};
    ps.catBytes = cat;
    ps.pmtBytes = pmt;
    ps.sdtBytes = sdt;
    ps.nitBytes = nit;
    return std::nullopt;
}

// `d` is not const because its outputBlock and section bytes are refreshed on the way. Failures
// are recorded in the writer, which the caller passes on to SaveBackupBytes.
BackupWriter WriteBackup(const TDevicenode &node, IPEncData &d, const BackupProgress &progress)
{
    BackupWriter w;
    muxscr::WriteBackupStart(w, node);
    muxscr::WriteSizedBlock(w, d.param, ParamSize);
    muxscr::WriteSizedBlock(w, d.encParam, EncBlockSize);
    if (HasTsIpBoard(node.Capability))
        muxscr::WriteSizedBlock(w, d.ipParam, IPParamSize);

    Report(progress, P::WritingTSData, 0.1);
    w.byteBlock(d.rawInput.left(d.rawInputLength));
    if (d.hasOutputTable) {
        const std::optional<QByteArray> block =
            mux::OutputBlockToSend(d.mux.output(), d.mux.storedOutput, mux::BuildOutputBlock);
        if (!block || d.mux.outputUnread)  // an undecoded table is not saved as empty
            w.fail();
        else
            d.mux.outputBlock = *block;
    }
    // Without an output table an empty block holds the place, and ReadBackup then skips decoding
    // it.
    w.byteBlock(d.hasOutputTable ? d.mux.outputBlock : QByteArray());

    Report(progress, P::WritingBitRate, 0.3);
    // The rates are written all or none: eight words after a count of 8, or a count of 0 alone. A
    // list of seven is written as 0.
    const bool rates = d.portRates.size() == InputPorts;
    w.count(rates ? InputPorts : 0);
    for (int p = 0; rates && p < InputPorts; ++p)
        WriteU32(w, d.portRates[p]);

    Report(progress, P::WritingPSISIData, 0.9);
    // A table that does not build is not written at all: neither empty nor
    // as the bytes it was loaded with, which would not be what is shown.
    if (RebuildBackupSections(d)) {
        w.fail();
        return w;
    }
    const mux::OutputPortPsi &ps = d.mux.outputPsi();
    // RebuildBackupSections does nothing without an output table, so the held bytes could be left
    // from earlier. Empty items are written in their place, which keeps the order the reader
    // expects.
    const auto section = [&](const QByteArray &bytes) { return d.hasOutputTable ? bytes : QByteArray(); };
    WriteByteBlock(w, section(ps.catBytes));
    WriteByteBlock(w, section(ps.pmtBytes));
    WritePidList(w, d.hasOutputTable ? ps.pmtPids : psi::PMTInfoArray{});
    WriteByteBlock(w, section(ps.sdtBytes));
    WriteByteBlock(w, section(ps.nitBytes));
    return w;
}

BackupError ReadBackup(const QByteArray &bytes, const TDevicenode &node, IPEncData &result, quint16 &capability,
                       const BackupProgress &progress)
{
    BackupReader reader(bytes);
    BackupItems in{reader};
    quint16 word = 0;
    if (const BackupError e = muxscr::ReadBackupStart(in, node, word); e != BackupError::None)
        return e;
    // A node whose capability is 0 skips this comparison. Otherwise node and file must agree on
    // having the TS-over-IP board, because the file holds that block only when the board is there.
    if (node.Capability != 0 && HasTsIpBoard(node.Capability) != HasTsIpBoard(word))
        return BackupError::DeviceDifferent;

    Report(progress, P::LoadingMuxParam, 0.1);
    auto d = std::make_unique<IPEncData>();
    d->freeDeviceData();
    d->param = in.fixed(ParamSize);
    d->encParam = in.fixed(EncBlockSize);
    // Nothing in the file marks this block as present, so the file's own capability word decides,
    // not the node's.
    d->ipParam = HasTsIpBoard(word) ? in.fixed(IPParamSize) : QByteArray();
    const QByteArray input = in.block();
    const QByteArray output = in.block();
    if (!in.ok)
        return BackupError::Malformed;
    // Decoded as at show time: input records past the tables' limits leave
    // their tables empty, and the raw block still goes back as it was read.
    if (!input.isEmpty())
        (void)DecodeInputBlock(*d, input);
    // An output block that does not decode would leave an empty program
    // table, which "Apply  Backup Parameters" would send over the device's.
    if (!output.isEmpty() && !DecodeOutputBlock(*d, output))
        return BackupError::Malformed;

    Report(progress, P::LoadingBitRate, 0.4);
    // The loop ends at the first failed read, and the test of in.ok further down then rejects the
    // file.
    const int k = in.byte();
    for (int i = 0; i < k && in.ok; ++i)
        d->portRates << in.u32();
    // DecodeInputBlock ran before the rates were read and gave its programs 0. This second pass
    // gives a program of port 3 the value portRates[3], or 0 if the file holds fewer rates.
    d->syncProgramRates();

    Report(progress, M::LoadingPSISITable, 0.9);
    mux::OutputPortPsi &ps = d->mux.outputPsi();
    ps.catBytes = in.block();
    ps.pmtBytes = in.block();
    ps.pmtPids = in.pidList();
    ps.sdtBytes = in.block();
    ps.nitBytes = in.block();
    if (!in.ok)
        return BackupError::Malformed;
    if (!ParseInto(ps.catBytes, ps.cat, psi::PSIParseKind::CAT) || !ParseInto(ps.pmtBytes, ps.pmt, psi::PSIParseKind::MuxPMT)
        || !ParseInto(ps.sdtBytes, ps.sdt, psi::PSIParseKind::SDT) || !ParseInto(ps.nitBytes, ps.nit, psi::PSIParseKind::NIT))
        return BackupError::ParseFailed;
    // Set for sections that came empty too, since ParseInto takes those as valid empty tables.
    ps.catLoaded = ps.pmtLoaded = ps.sdtLoaded = ps.nitLoaded = true;
    capability = word;
    result = std::move(*d);
    return BackupError::None;
}

bool SaveBackupFile(const QString &path, const TDevicenode &node, IPEncData &data)
{
    // Built once ahead of the writer so that the message can name the table. WriteBackup builds
    // again from the same tables, but can only mark its writer as failed.
    if (const std::optional<psi::TableRefusal> refusal = RebuildBackupSections(data)) {
        const psi::Message m = psi::RefusalMessage(*refusal);
        ShowMainMessage(m.title, m.text, 0, 2, 0);
        ReportProgress(StatusText::UnFinish, node.Name, 1.0);
        return false;
    }
    const BackupWriter w = WriteBackup(
        node, data, [&](const QString &status, double fraction) { ReportProgress(status, node.Name, fraction); });
    return SaveBackupBytes(path, node, w, P::ErrorInSavingParam);
}

bool LoadBackupFile(const QString &path, TDevicenode &node, IPEncData &data)
{
    const std::optional<QByteArray> bytes = muxscr::ReadFamilyBackupBytes(path, node);
    if (!bytes)
        return false;
    // Held in a local so that the node keeps its own word until the file has been accepted.
    quint16 capability = 0;
    const auto error = ReadBackup(*bytes, node, data, capability, [&](const QString &status, double fraction) {
        ReportProgress(status, node.Name, fraction);
    });
    if (!muxscr::BackupFileAccepted(error, node))
        return false;
    node.Capability = capability;
    return true;
}

} // namespace ipenc
