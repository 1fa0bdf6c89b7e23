/*
 * Converts the output and host block between bytes and fields, and checks what the basic page
 * holds before it enters the fields. Encoding starts from the raw bytes kept by decoding and
 * overwrites only the known fields.
 */
#include "devices/muxscr/ipencmuxparam.h"

#include "devices/common/framemodel.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/muxscrparams.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "psi/recordviews.h"

namespace ipencmux {

namespace {

namespace T = IPEncMuxTexts;
using Reader = psi::LeView<const uint8_t>;
using Writer = psi::LeView<uint8_t>;

// Byte offsets of four 32-bit words, hence the steps of 4, and of the six MAC bytes at 84-89.
enum Offset : std::size_t { HostIPAt = 68, NetMaskAt = 72, GatewayAt = 76, AlarmAt = 80, MacAt = 84 };
constexpr auto Enables = &TIPEncMuxParam::PSIEnable;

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
    // left() caps the size at 92, so the padding count cannot be negative. The full size is what
    // makes the unchecked reads below valid; the last one is at byte 89.
    p.raw.append(QByteArray(ParamSize - p.raw.size(), '\0'));
    const Reader r(psi::bytesOf(std::as_const(p.raw)));
    muxscr::head::Read<Enables>(r, p);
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
    muxscr::head::Write<Enables>(w, p);
    w.setU32(HostIPAt, p.HostIP);
    w.setU32(NetMaskAt, p.HostNetMask);
    w.setU32(GatewayAt, p.HostGateway);
    w.setU32(AlarmAt, p.AlarmIP);
    for (std::size_t i = 0; i < 6; ++i)
        w.setU8(MacAt + i, p.HostMAC[i]);
    return out;
}

BasicControls BasicControlsOf(const TIPEncMuxParam &p)
{
    BasicControls c;
    muxscr::head::ShowLists<Enables>(p, c, muxscr::head::OffListInterval::Blank);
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
    // The verdict is kept until the other fields are stored. A rate of 999 leaves the old one in
    // place, while 1000 is accepted.
    if (inRange)
        p.OutputBitrate = quint32(*n);
    muxscr::head::StoreLists<Enables>(in, p);
    p.AlarmIP = in.alarmIP;
    if (!inRange)
        return {false, MuxScrPageTexts::OutputBitrate + QLatin1Char(' ') + T::BitrateRange, true};
    return {};
}

QStringList LutPortNames(bool encoders) { return muxscr::AsiPortNames(encoders ? 2 : 10); }

QString LutPortText(int port, bool encoders)
{
    // With encoders port 8 shows as 1 (8 - 7); without them port 0 does.
    return MuxScrPageTexts::AsiPrefix + QString::number(encoders ? port - 7 : port + 1);
}

}  // namespace ipencmux
