#include "devices/muxscr/ipencblocks.h"

#include "devices/common/framemodel.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/ipencwindowtexts.h"

#include <QtEndian>

#include <algorithm>

namespace ipenc {

namespace T = IPEncTexts;

namespace {

namespace Offset {
constexpr int OutputBitrate = 0;
constexpr int PacketLength = 4;
constexpr int HostIP = 68;
constexpr int HostNetMask = 72;
constexpr int HostGateway = 76;
constexpr int AlarmIP = 80;
constexpr int HostMAC = 84;
} // namespace Offset

template <std::size_t N>
std::array<quint8, N> BytesAt(const QByteArray &b, int at)
{
    std::array<quint8, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = quint8(b[at + int(i)]);
    return out;
}

template <std::size_t N>
void PutBytes(QByteArray &b, int at, const std::array<quint8, N> &v)
{
    for (std::size_t i = 0; i < N; ++i)
        b[at + int(i)] = char(v[i]);
}

} // namespace

std::optional<int> ChannelTabs(quint32 capability)
{
    const int n = int(capability & 0xF);
    if (n == 2 || n == 4 || n == 6 || n == 8)
        return n;
    return std::nullopt;
}

bool IPPageGeneration(const QString &softwareVersion) { return VersionFrom(softwareVersion, T::IPPageVersion); }

bool BitrateEditEnabled(quint32 capability, const QString &softwareVersion)
{
    return !HasTsIpBoard(capability) || VersionFrom(softwareVersion, T::BitrateEditVersion);
}

std::optional<TIPEncParam> DecodeParam(const QByteArray &block)
{
    if (block.size() != ParamSize)
        return std::nullopt;
    TIPEncParam p;
    p.raw = block;
    const auto *b = reinterpret_cast<const uchar *>(block.constData());
    p.OutputBitrate = qFromLittleEndian<quint32>(b + Offset::OutputBitrate);
    p.PacketLength = quint8(block[Offset::PacketLength]);
    p.HostIP = BytesAt<4>(block, Offset::HostIP);
    p.HostNetMask = BytesAt<4>(block, Offset::HostNetMask);
    p.HostGateway = BytesAt<4>(block, Offset::HostGateway);
    p.AlarmIP = BytesAt<4>(block, Offset::AlarmIP);
    p.HostMAC = BytesAt<6>(block, Offset::HostMAC);
    return p;
}

QByteArray EncodeParam(const TIPEncParam &p)
{
    QByteArray b = p.raw.leftJustified(ParamSize, '\0', true);
    qToLittleEndian<quint32>(p.OutputBitrate, reinterpret_cast<uchar *>(b.data()) + Offset::OutputBitrate);
    b[Offset::PacketLength] = char(p.PacketLength);
    PutBytes(b, Offset::HostIP, p.HostIP);
    PutBytes(b, Offset::HostNetMask, p.HostNetMask);
    PutBytes(b, Offset::HostGateway, p.HostGateway);
    PutBytes(b, Offset::AlarmIP, p.AlarmIP);
    PutBytes(b, Offset::HostMAC, p.HostMAC);
    return b;
}

OutputRead ReadOutputParams(TIPEncParam &param, const OutputInput &input, bool ipPageGeneration)
{
    if (!ipPageGeneration) {
        bool ok = false;
        const qint64 rate = input.bitrateText.trimmed().toLongLong(&ok);
        const QString label = T::OutputBitrate + QLatin1Char(' ');
        if (!ok)
            return {label + T::ErrorDataFormat, true};
        if (rate < MinOutputBitrate || rate > MaxOutputBitrate)
            return {label + T::ExceedBitrateRange, true};
        param.OutputBitrate = quint32(rate);
        param.PacketLength = quint8(std::clamp(input.packetLength, 0, 1));
    }
    param.AlarmIP = input.alarmIP;
    return {};
}

// ---- the window's data ----

void IPEncData::freeDeviceData()
{
    mux.reset();
    rawInput.clear();
    rawInputLength = 0;
    param.clear();
    portRates.clear();
    hasOutputTable = false;
}

void IPEncData::syncProgramRates()
{
    mux.portRates = portRates;
    mux.progRates.clear();
    for (int p = 0; p < InputPorts; ++p) {
        const quint32 rate = p < portRates.size() ? portRates[p] : 0;
        for (int k = 0; k < mux.input(p).programCount(); ++k)
            mux.progRates << rate;
    }
}

bool DecodeInputBlock(IPEncData &data, const QByteArray &bytes)
{
    const qint32 received = qint32(std::min<qsizetype>(bytes.size(), muxscr::RawInputSize));
    data.rawInput = bytes.left(received).leftJustified(muxscr::RawInputSize, '\0', true);
    data.rawInputLength = received;
    const std::span<mux::InputPortTable> inputs(data.mux.tables->inputs.data(), muxscr::MaxInputPorts);
    const bool ok = mux::DecodeAllTSBlock(psi::bytesOf(data.rawInput).first(std::size_t(received)),
                                          muxscr::MaxInputPorts, inputs);
    if (!ok)
        for (auto &t : inputs)
            t.clear();
    // Only the eight encoder ports exist on this device.
    for (int p = InputPorts; p < muxscr::MaxInputPorts; ++p)
        data.mux.input(p).clear();
    data.syncProgramRates();
    return ok;
}

bool DecodeOutputBlock(IPEncData &data, const QByteArray &bytes)
{
    data.hasOutputTable = true;
    data.mux.output().reset(1);
    if (bytes.isEmpty())
        return true;
    if (!mux::DecodeOutputTSBlock(psi::bytesOf(bytes), data.mux.output())) {
        data.mux.output().reset(1);
        return false;
    }
    data.mux.outputBlock = bytes;
    return true;
}

bool TakeLiveLoad(IPEncData &data, const LoadResult &load, bool ipPageGeneration)
{
    bool ok = true;
    if (load.slot[1])
        data.param = load.slot[1]->leftJustified(ParamSize, '\0', true);
    if (load.slot[5])
        data.encParam = *load.slot[5];
    if (load.slot[3])
        data.ipParam = load.slot[3]->leftJustified(IPParamSize, '\0', true);
    if (ipPageGeneration)
        return true;
    data.hasOutputTable = true;
    if (load.slot[2]) {
        const qint32 received = std::clamp<qint32>(load.length[1].value_or(0), 0, muxscr::RawInputSize);
        ok = DecodeInputBlock(data, load.slot[2]->left(received)) && ok;
    }
    if (load.slot[6] && load.length[2].value_or(0) > 0) {
        const qint32 received = std::min<qint32>(*load.length[2], qint32(load.slot[6]->size()));
        ok = DecodeOutputBlock(data, load.slot[6]->left(received)) && ok;
    }
    data.portRates = load.portBitRates.mid(0, InputPorts);
    while (data.portRates.size() < InputPorts)
        data.portRates << 0;
    data.syncProgramRates();
    return ok;
}

} // namespace ipenc
