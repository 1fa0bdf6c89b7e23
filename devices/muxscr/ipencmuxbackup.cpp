#include "devices/muxscr/ipencmuxbackup.h"

#include "core/mainmessages.h"
#include "devices/muxscr/ipencmuxdata.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "psi/sectionparse.h"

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
    w.count(d.portBitrates.size());
    for (quint32 rate : d.portBitrates)
        WriteU32(w, rate);
    WriteBe16(w, d.progBitrates.size());
    for (quint32 rate : d.progBitrates)
        WriteU32(w, rate);

    WriteBe16(w, qsizetype(d.lut.size()));
    for (std::size_t e = 0; e < d.lut.size(); ++e) {
        Report(progress, T::WritingPIDTable, 0.3 + 0.1 * double(e) / double(d.lut.size()));
        w.fixed(mux::EncodeLut({d.lut[e]}), mux::LutEntrySize);
    }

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
    BackupHead head;
    if (!ReadBackupHead(reader, head))
        return MuxScrBackupError::Malformed;
    if (head.TypeKey != node.TypeKey)
        return MuxScrBackupError::WrongType;
    BackupItems in{reader};
    const quint8 rowLength = in.byte();
    const QByteArray row = in.fixed(rowLength);
    if (!in.ok || row.size() < 2)
        return MuxScrBackupError::Malformed;
    const quint16 word = quint16(quint8(row[0]) | quint8(row[1]) << 8);
    if (node.Capability != 0 && HasEncoders(node.Capability) != HasEncoders(word))
        return MuxScrBackupError::DeviceDifferent;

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
    const int ports = in.byte();
    for (int i = 0; i < ports && in.ok; ++i)
        d->portBitrates << in.u32();
    const int rates = in.be16();
    for (int i = 0; i < rates && in.ok; ++i)
        d->progBitrates << in.u32();
    const int lutEntries = in.be16();
    for (int e = 0; e < lutEntries && in.ok; ++e) {
        Report(progress, T::LoadingPIDTable, 0.4 + 0.1 * double(e) / double(lutEntries));
        const std::vector<mux::LutEntry> one = mux::DecodeLut(in.fixed(mux::LutEntrySize));
        if (!one.empty())
            d->lut.push_back(one.front());
    }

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
