#include "devices/muxscr/ipencmuxbackup.h"

#include "core/messages/mainmessages.h"
#include "devices/muxscr/ipencmuxdata.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/mux/programtables.h"
#include "psi/sectionparse.h"

#include <algorithm>
#include <span>

#include <memory>

namespace ipencmux {

namespace {

namespace T = IPEncMuxTexts;
using muxscr::MuxScrBackupError;

constexpr quint8 CapabilityRowLength = 2;
constexpr int EncoderBlockSize = 2592;

void Report(const muxscr::BackupProgress &progress, const QString &status, double fraction)
{
    if (progress)
        progress(status, fraction);
}

QByteArray Sized(const QByteArray &block, int size)
{
    QByteArray out = block.left(size);
    out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

template <typename Array>
bool ParseInto(QByteArray bytes, Array &array, psi::PSIParseKind kind)
{
    return psi::ParseDevicePSIBuffer(bytes, bytes.size(), array, kind);
}

}  // namespace

BackupWriter WriteIPEncMuxBackup(const TDevicenode &node, const IPEncMuxBackupData &d,
                                 const muxscr::BackupProgress &progress)
{
    BackupWriter w;
    WriteBackupHead(w, node);
    w.byte(CapabilityRowLength);
    w.byte(quint8(node.Capability & 0xFF));
    w.byte(quint8((node.Capability >> 8) & 0xFF));
    w.fixed(Sized(d.param, ParamSize), ParamSize);
    w.fixed(Sized(d.encoder, EncoderBlockSize), EncoderBlockSize);
    if (HasTsOverIp(node.Capability))
        w.fixed(Sized(d.ipParam.value_or(QByteArray()), IpParamSize), IpParamSize);
    Report(progress, T::WritingTSData, 0.1);
    w.byteBlock(d.inputBlock);
    w.byteBlock(d.outputBlock);

    Report(progress, T::WritingBitRate, 0.3);
    muxscr::WriteRatesAndLut(w, d.portBitrates, d.progBitrates, d.lut, progress);

    if (d.inputs.size() > BackupInputPorts)
        w.fail();
    w.byte(quint8(d.inputs.size()));
    w.byte(1);
    for (qsizetype p = 0; p < d.inputs.size(); ++p) {
        Report(progress, T::WritingPSISIData, 0.5 + 0.4 * double(p) / 10.0);
        muxscr::WritePortSections(w, d.inputs[p]);
    }
    Report(progress, T::WritingPSISIData, 0.9);
    muxscr::WriteOutputSections(w, d.output);
    return w;
}

MuxScrBackupError ReadIPEncMuxBackup(const QByteArray &bytes, const TDevicenode &node, IPEncMuxBackupData &result,
                                     const muxscr::BackupProgress &progress)
{
    BackupReader reader(bytes);
    BackupItems in{reader};
    quint16 word = 0;
    if (const MuxScrBackupError e = muxscr::ReadBackupStart(in, node, word); e != MuxScrBackupError::None)
        return e;

    auto d = std::make_unique<IPEncMuxBackupData>();
    d->capability = word;
    Report(progress, T::LoadingMuxParam, 0.1);
    d->param = in.fixed(ParamSize);
    d->encoder = in.fixed(EncoderBlockSize);
    if (HasTsOverIp(word))
        d->ipParam = in.fixed(IpParamSize);
    d->inputBlock = in.block();
    d->outputBlock = in.block();

    Report(progress, T::LoadingBitRate, 0.4);
    muxscr::ReadRatesAndLut(in, d->portBitrates, d->progBitrates, d->lut, progress);

    const int inputPorts = in.byte();
    in.byte();  // output ports
    if (!in.ok || inputPorts > BackupInputPorts)
        return MuxScrBackupError::Malformed;
    for (int p = 0; p < inputPorts; ++p) {
        Report(progress, T::LoadingPSISITable, 0.5 + 0.4 * double(p) / 10.0);
        muxscr::MuxScrPortSections s;
        if (const MuxScrBackupError e = muxscr::ReadPortSections(in, s); e != MuxScrBackupError::None)
            return e;
        d->inputs << s;
    }

    Report(progress, T::LoadingPSISITable, 0.9);
    muxscr::MuxScrOutputSections &o = d->output;
    const QByteArray cat = in.block();
    const QByteArray pmt = in.block();
    o.pmtInfo = in.pidList();
    const QByteArray sdt = in.block();
    const QByteArray nit = in.block();
    if (!in.ok)
        return MuxScrBackupError::Malformed;
    if (!ParseInto(cat, o.cats, psi::PSIParseKind::CAT) || !ParseInto(pmt, o.pmts, psi::PSIParseKind::MuxPMT)
        || !ParseInto(sdt, o.sdts, psi::PSIParseKind::SDT) || !ParseInto(nit, o.nits, psi::PSIParseKind::NIT))
        return MuxScrBackupError::ParseFailed;
    result = std::move(*d);
    return MuxScrBackupError::None;
}

bool SaveIPEncMuxBackupFile(const QString &path, const TDevicenode &node, const IPEncMuxBackupData &data)
{
    const BackupWriter w = WriteIPEncMuxBackup(
        node, data, [&](const QString &status, double fraction) { ReportProgress(status, node.Name, fraction); });
    return SaveBackupBytes(path, node, w, MuxScrPageTexts::ErrorInSavingParam);
}

bool LoadIPEncMuxBackupFile(const QString &path, TDevicenode &node, IPEncMuxBackupData &out)
{
    TDevicenode unnamed = node;
    unnamed.Name.clear();
    const std::optional<QByteArray> bytes = ReadBackupBytes(path, unnamed, MuxScrPageTexts::CanNotOpenFile);
    if (!bytes)
        return false;
    const auto error = ReadIPEncMuxBackup(
        *bytes, node, out, [&](const QString &status, double fraction) { ReportProgress(status, node.Name, fraction); });
    return muxscr::FinishBackupRead(error, node, out.capability);
}

}  // namespace ipencmux

namespace ipencmux {

IPEncMuxBackupData BackupDataOf(IPEncMuxData &data, quint16 capability)
{
    muxscr::MuxScrData &d = data.mux;
    IPEncMuxBackupData out;
    out.capability = capability;
    out.param = EncodeIPEncMuxParam(data.param);
    out.encoder = d.encParam.value_or(QByteArray());
    out.ipParam = data.ipParam;
    out.inputBlock = d.rawInput.left(d.rawInputLength);
    out.outputBlock = mux::BuildOutputBlock(d.output());
    d.outputBlock = out.outputBlock;
    out.portBitrates = d.portRates;
    out.progBitrates = d.progRates;
    out.lut = d.lut ? mux::DecodeLut(*d.lut) : std::vector<mux::LutEntry>{};
    for (int p = 0; p < BackupInputPorts; ++p) {
        const mux::InputPortPsi &in = d.inputPsi(p);
        muxscr::MuxScrPortSections s;
        s.cat = in.catBytes;
        s.pmt = in.pmtBytes;
        s.pmtInfo = in.pmtPids;
        s.pat = in.patBytes;
        out.inputs << s;
    }
    const mux::OutputPortPsi &o = d.outputPsi();
    out.output.cats = o.cat;
    out.output.pmts = o.pmt;
    out.output.pmtInfo = o.pmtPids;
    out.output.sdts = o.sdt;
    out.output.nits = o.nit;
    return out;
}

void TakeBackupData(IPEncMuxData &data, const IPEncMuxBackupData &f)
{
    data.reset();
    muxscr::MuxScrData &d = data.mux;
    data.param = DecodeIPEncMuxParam(f.param);
    data.ipParam = f.ipParam;
    d.encParam = f.encoder;
    d.rawInput = QByteArray(muxscr::RawInputSize, '\0');
    const int length = int(std::min<qsizetype>(f.inputBlock.size(), muxscr::RawInputSize));
    std::copy_n(f.inputBlock.constData(), length, d.rawInput.data());
    d.rawInputLength = length;
    const std::span<mux::InputPortTable> inputs(d.tables->inputs.data(), InputPorts);
    if (length > 0
        && !mux::DecodeAllTSBlock(psi::bytesOf(std::as_const(d.rawInput)).first(std::size_t(length)),
                                  muxscr::MaxInputPorts, inputs))
        for (auto &t : inputs)
            t.clear();
    // A file without an output block leaves an empty output table (TS ID 1).
    d.output().reset(1);
    if (!f.outputBlock.isEmpty() && !mux::DecodeOutputTSBlock(psi::bytesOf(f.outputBlock), d.output()))
        d.output().reset(1);
    d.portRates = f.portBitrates;
    d.progRates = f.progBitrates;
    if (!f.lut.empty())
        d.lut = mux::EncodeLut(f.lut);
    muxscr::TakeSections(d, f.inputs, f.output, InputPorts);
}

}  // namespace ipencmux
