#include "devices/muxscr/ipencmuxparam.h"

#include "devices/common/framemodel.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "psi/recordviews.h"

namespace ipencmux {

namespace {

namespace T = IPEncMuxTexts;
using Reader = psi::LeView<const uint8_t>;
using Writer = psi::LeView<uint8_t>;

enum Offset : std::size_t {
    BitrateAt = 0, PackLenAt = 4, ModeAt = 5, EnablesAt = 6, IntervalsAt = 8,
    HostIPAt = 68, NetMaskAt = 72, GatewayAt = 76, AlarmAt = 80, MacAt = 84,
};

}  // namespace

int ChannelTabs(uint32_t capability)
{
    const int n = EncoderCount(capability);
    return n == 4 || n == 8 ? n : 0;
}

TIPEncMuxParam DecodeIPEncMuxParam(const QByteArray &block)
{
    TIPEncMuxParam p;
    p.raw = block.left(ParamSize);
    p.raw.append(QByteArray(ParamSize - p.raw.size(), '\0'));
    const Reader r(psi::bytesOf(std::as_const(p.raw)));
    p.OutputBitrate = *r.u32(BitrateAt);
    p.PacketLength = *r.u8(PackLenAt);
    p.OutputMode = *r.u8(ModeAt);
    p.PSIEnable = *r.u8(EnablesAt);
    for (std::size_t i = 0; i < 4; ++i)
        p.Intervals[i] = *r.u8(IntervalsAt + i);
    p.HostIP = *r.u32(HostIPAt);
    p.HostNetMask = *r.u32(NetMaskAt);
    p.HostGateway = *r.u32(GatewayAt);
    p.AlarmIP = *r.u32(AlarmAt);
    for (std::size_t i = 0; i < 6; ++i)
        p.HostMAC[i] = *r.u8(MacAt + i);
    return p;
}

QByteArray EncodeIPEncMuxParam(const TIPEncMuxParam &p)
{
    QByteArray out = p.raw.left(ParamSize);
    out.append(QByteArray(ParamSize - out.size(), '\0'));
    const Writer w(psi::bytesOf(out));
    w.setU32(BitrateAt, p.OutputBitrate);
    w.setU8(PackLenAt, p.PacketLength);
    w.setU8(ModeAt, p.OutputMode);
    w.setU8(EnablesAt, p.PSIEnable);
    for (std::size_t i = 0; i < 4; ++i)
        w.setU8(IntervalsAt + i, p.Intervals[i]);
    w.setU32(HostIPAt, p.HostIP);
    w.setU32(NetMaskAt, p.HostNetMask);
    w.setU32(GatewayAt, p.HostGateway);
    w.setU32(AlarmAt, p.AlarmIP);
    for (std::size_t i = 0; i < 6; ++i)
        w.setU8(MacAt + i, p.HostMAC[i]);
    return out;
}

QString MacText(const std::array<quint8, 6> &mac)
{
    QString text;
    for (quint8 b : mac)
        text += QStringLiteral("%1-").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return text.left(17);
}

BasicControls BasicControlsOf(const TIPEncMuxParam &p)
{
    BasicControls c;
    c.bitrate = QString::number(p.OutputBitrate);
    c.packetLength = p.PacketLength;
    c.outputMode = p.OutputMode;
    for (std::size_t b = 0; b < 4; ++b) {
        c.enables[b] = (p.PSIEnable >> b) & 1;
        const int interval = p.Intervals[b];
        c.intervals[b] = interval >= 1 && interval <= 5 ? interval - 1 : -1;
    }
    c.alarmIP = p.AlarmIP;
    return c;
}

BasicStore StoreBasicParams(const BasicControls &in, TIPEncMuxParam &p)
{
    const QString text = in.bitrate.trimmed();
    const std::optional<qint64> n = ParseEditInteger(text);
    if (!n)
        return {false, T::NotValidInteger.arg(text), false};
    const bool inRange = *n >= MinBitrate && *n <= MaxBitrate;
    if (inRange)
        p.OutputBitrate = quint32(*n);
    // A list without a selection keeps the stored byte.
    if (in.packetLength >= 0)
        p.PacketLength = quint8(in.packetLength);
    if (in.outputMode >= 0)
        p.OutputMode = quint8(in.outputMode);
    quint8 enables = p.PSIEnable & 0xF0;
    for (std::size_t b = 0; b < 4; ++b) {
        if (in.enables[b])
            enables |= quint8(1u << b);
        p.Intervals[b] = quint8(in.intervals[b] + 1);
    }
    p.PSIEnable = enables;
    p.AlarmIP = in.alarmIP;
    if (!inRange)
        return {false, MuxScrPageTexts::OutputBitrate + QLatin1Char(' ') + T::BitrateRange, true};
    return {};
}

QStringList LutPortNames(bool encoders)
{
    QStringList names;
    for (int n = 1; n <= (encoders ? 2 : 10); ++n)
        names << T::Asi + QString::number(n);
    return names;
}

int LutFirstPort(bool encoders) { return encoders ? 8 : 0; }

QString LutPortText(int port, bool encoders)
{
    return T::Asi + QString::number(encoders ? port - 7 : port + 1);
}

}  // namespace ipencmux
