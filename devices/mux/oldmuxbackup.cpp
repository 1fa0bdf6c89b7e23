/*
 * Writes the old multiplexer's tables as one run of bytes and reads such a run back. Writer and
 * reader walk the same items in the same order, so a change to one needs the matching change in
 * the other. The input PSI sections are saved as the bytes held, while the output sections are
 * built anew from their arrays. The writer notes a failure and carries on to the end; the reader
 * fills fresh tables and moves them over the caller's in one step at the end.
 */
#include "devices/mux/oldmuxbackup.h"

#include "devices/mux/oldmuxtexts.h"
#include "psi/sectionbuild.h"
#include "psi/sectionparse.h"

namespace mux {

namespace T = OldMuxTexts;

namespace {

constexpr auto report = ReportBackupProgress;

// The sections of one output table; a table that does not build fails the
// writer and is named, the first one only.
template <typename Array, typename Build, typename Refusal>
QByteArray built(const Array &array, Build build, BackupWriter &w, Refusal what, psi::TableRefusal *refusal)
{
    QByteArray bytes;
    if (!build(array, bytes)) {
        // The writer is asked before it is failed; the other way round no table would be named.
        // After a failure for an unread output, no table is named either.
        if (w.ok() && refusal)
            *refusal = what();
        w.fail();
        return {};
    }
    return bytes;
}

// Programs with more than 49 PIDs keep their first 49.
std::vector<uint16_t> cutLongPidLists(std::span<InputPortTable> tables)
{
    std::vector<uint16_t> cut;
    for (InputPortTable &in : tables) {
        for (int k = 0; k < in.programCount(); ++k) {
            if (in.pidCount(k) <= BackupPidLimit)
                continue;
            cut.push_back(in.programNumber(k));
            // Only the count in the slot is lowered; the entries behind it stay in the bytes. A
            // program with 60 PIDs gets the count 49 and is listed, one with exactly 49 is left
            // alone.
            const std::size_t at = InputPortTable::SlotsAt + InputPortTable::SlotSize * std::size_t(k)
                + InputPortTable::Slot::PidCount;
            psi::LeView<uint8_t>(psi::bytesOf(in.bytes())).setU16(at, BackupPidLimit);
        }
    }
    return cut;
}

// The bytes come in by value, so the parser works on its own copy and the section bytes kept
// beside the array stay as read.
template <typename Array>
bool parseInto(QByteArray bytes, Array &array, psi::PSIParseKind kind,
               std::optional<psi::TInputPortTable> programTable = std::nullopt)
{
    return psi::ParseDevicePSIBuffer(bytes, bytes.size(), array, kind, programTable);
}

} // namespace

BackupWriter WriteMuxBackup(const TDevicenode &node, OldMuxTables &t, const BackupProgress &progress,
                            psi::TableRefusal *refusal)
{
    BackupWriter w;
    WriteBackupHead(w, node);
    // A longer block is cut and a shorter one padded with zeros, because the reader takes exactly
    // MuxParamSize bytes. After the cut the padding length cannot be negative.
    QByteArray param = t.param.left(MuxParamSize);
    param.append(QByteArray(MuxParamSize - param.size(), '\0'));
    w.fixed(param, MuxParamSize);
    report(progress, T::WritingTSData, 0.1);
    w.byteBlock(t.inputBlock);
    // A table whose block did not read is not saved as the device's.
    if (t.outputUnread)
        w.fail();
    w.byteBlock(MuxOutputBlockToSend(t.output, t.storedOutput));
    report(progress, T::WritingBitRate, 0.3);
    // A rate that was never read is written as 0, so the file holds one value per input whatever
    // the list's length.
    for (int i = 0; i < OldMuxInputPorts; ++i)
        WriteU32(w, i < t.portRates.size() ? t.portRates[i] : 0);
    WriteProgramRatesAndLut(w, t.progRates, t.hasLut ? t.lut : std::vector<LutEntry>{}, progress);
    w.byte(quint8(BackupMarker[0]));
    w.byte(quint8(BackupMarker[1]));
    for (int i = 0; i < OldMuxInputPorts; ++i) {
        // The inputs share the stretch from 0.5 to 0.9: input 4 reports 0.5 + 0.4 * 4 / 8 = 0.7.
        report(progress, T::WritingPSISIData, 0.5 + 0.4 * i / 8.0);
        const InputPortPsi &ps = t.inputPsi[std::size_t(i)];
        w.byteBlock(ps.catBytes);
        w.byteBlock(ps.pmtBytes);
        WritePidList(w, ps.pmtPids);
        // An empty block that keeps a place in the order; the reader steps over it between the PMT
        // PIDs and the PAT.
        w.byteBlock(QByteArray());
        w.byteBlock(ps.patBytes);
    }
    report(progress, T::WritingPSISIData, 0.9);
    const OutputPortPsi &out = t.outputPsi;
    const auto named = [](const char *table) { return [table] { return psi::TableRefusal{QLatin1String(table)}; }; };
    w.byteBlock(built(out.cat, psi::BuildCATSection, w, named("CAT"), refusal));
    w.byteBlock(built(out.pmt, psi::BuildPMTSections, w, [&out] { return psi::PMTBuildRefusal(out.pmt); }, refusal));
    WritePidList(w, out.pmtPids);
    w.byteBlock(built(out.sdt, psi::BuildSDTSections, w, named("SDT"), refusal));
    w.byteBlock(built(out.nit, psi::BuildNITSections, w, named("NIT"), refusal));
    return w;
}

MuxBackupRead ReadMuxBackup(const QByteArray &bytes, const TDevicenode &node, OldMuxTables &out,
                            const BackupProgress &progress)
{
    MuxBackupRead result;
    BackupReader reader(bytes);
    BackupHead head;
    if (!ReadBackupHead(reader, head)) {
        result.error = MuxBackupError::Malformed;
        return result;
    }
    if (head.TypeKey != node.TypeKey) {
        result.error = MuxBackupError::WrongType;
        return result;
    }
    auto t = std::make_unique<OldMuxTables>();
    t->reset();
    BackupItems in{reader};
    report(progress, T::LoadingMuxParam, 0.1);
    t->param = in.fixed(MuxParamSize);
    t->inputBlock = in.block();
    bool ok = in.ok && DecodeAllTSBlock(psi::bytesOf(t->inputBlock), OldMuxAllTSRecordLimit, t->inputs);
    // Cut before the input PMTs are parsed, because that parse is given the bytes of these tables.
    result.cutPrograms = cutLongPidLists(t->inputs);
    const QByteArray outputBlock = in.block();
    ok = ok && in.ok && DecodeMuxOutputTSBlock(psi::bytesOf(outputBlock), t->output);
    if (ok)
        t->storedOutput.keep(psi::bytesOf(outputBlock), t->output);
    report(progress, T::LoadingBitRate, 0.4);
    for (int i = 0; i < OldMuxInputPorts; ++i)
        t->portRates << in.u32();
    ReadProgramRatesAndLut(in, t->progRates, t->lut, progress);
    // The file has no flag for the lookup table: one written as absent and one without rows both
    // come back as absent.
    t->hasLut = !t->lut.empty();
    // Steps over the two marker bytes, so that the next block is read from its start.
    in.fixed(2);
    for (int i = 0; i < OldMuxInputPorts && ok && in.ok; ++i) {
        report(progress, T::LoadingPSISITable, 0.5 + 0.4 * i / 8.0);
        InputPortPsi &ps = t->inputPsi[std::size_t(i)];
        ps.catBytes = in.block();
        ps.pmtBytes = in.block();
        ps.pmtPids = in.pidList();
        in.block();
        ps.patBytes = in.block();
        const auto table = psi::TInputPortTable(psi::bytesOf(t->inputs[std::size_t(i)].bytes()));
        ok = in.ok && parseInto(ps.catBytes, ps.cat, psi::PSIParseKind::CAT)
            && parseInto(ps.pmtBytes, ps.pmt, psi::PSIParseKind::MuxPMT, table);
        // Set even after a failed parse; the fresh tables are then dropped, so the flags do not
        // reach the caller.
        ps.catLoaded = ps.pmtLoaded = ps.patLoaded = true;
    }
    report(progress, T::LoadingPSISITable, 0.9);
    OutputPortPsi &ps = t->outputPsi;
    ps.catBytes = in.block();
    ps.pmtBytes = in.block();
    ps.pmtPids = in.pidList();
    ps.sdtBytes = in.block();
    ps.nitBytes = in.block();
    ok = ok && in.ok && parseInto(ps.catBytes, ps.cat, psi::PSIParseKind::CAT)
        && parseInto(ps.pmtBytes, ps.pmt, psi::PSIParseKind::MuxPMT)
        && parseInto(ps.sdtBytes, ps.sdt, psi::PSIParseKind::SDT) && parseInto(ps.nitBytes, ps.nit, psi::PSIParseKind::NIT);
    ps.catLoaded = ps.pmtLoaded = ps.sdtLoaded = ps.nitLoaded = true;
    if (!ok) {
        result.error = MuxBackupError::Malformed;
        // A file that is refused changes nothing, so no cut programs are reported for it.
        result.cutPrograms.clear();
        return result;
    }
    out = std::move(*t);
    return result;
}

// The prefix is repeated before each number and the suffix comes once at the end; an empty list
// gives the suffix alone.
QString CutProgramsLogText(const std::vector<uint16_t> &programs)
{
    QString text;
    for (uint16_t number : programs)
        text += T::CutProgramPrefix + QString::number(number);
    return text + T::CutProgramSuffix;
}

} // namespace mux
