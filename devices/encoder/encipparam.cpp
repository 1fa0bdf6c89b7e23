#include "devices/encoder/encipparam.h"

#include "psi/recordviews.h"

namespace encip {

namespace {
enum Offset : std::size_t {
    StreamIPAt = 0, StreamNetMaskAt = 4, StreamGatewayAt = 8, StreamMACAt = 16, IGMPAt = 22, ProtocolAt = 24,
    DestIPAt = 32, DestPortAt = 36, FECColumnOffsetAt = 40, FECColumnNAAt = 41,
};
}  // namespace

std::optional<TEncIPParam> Decode(const QByteArray &block)
{
    if (block.size() != BlockSize)
        return std::nullopt;
    const psi::LeView<const uint8_t> v(psi::bytesOf(block));
    TEncIPParam p;
    p.raw = block;
    p.StreamIP = *v.u32(StreamIPAt);
    p.StreamNetMask = *v.u32(StreamNetMaskAt);
    p.StreamGateway = *v.u32(StreamGatewayAt);
    for (std::size_t i = 0; i < p.StreamMAC.size(); ++i)
        p.StreamMAC[i] = *v.u8(StreamMACAt + i);
    p.IGMP = *v.u16(IGMPAt);
    p.Protocol = *v.u8(ProtocolAt);
    p.DestIP = *v.u32(DestIPAt);
    p.DestPort = *v.u16(DestPortAt);
    p.FECColumnOffset = *v.u8(FECColumnOffsetAt);
    p.FECColumnNA = *v.u8(FECColumnNAAt);
    return p;
}

QByteArray Encode(const TEncIPParam &p)
{
    QByteArray out = p.raw;
    out.resize(BlockSize, '\0');
    const psi::LeView<uint8_t> v(psi::bytesOf(out));
    v.setU32(StreamIPAt, p.StreamIP);
    v.setU32(StreamNetMaskAt, p.StreamNetMask);
    v.setU32(StreamGatewayAt, p.StreamGateway);
    for (std::size_t i = 0; i < p.StreamMAC.size(); ++i)
        v.setU8(StreamMACAt + i, p.StreamMAC[i]);
    v.setU16(IGMPAt, p.IGMP);
    v.setU8(ProtocolAt, p.Protocol);
    v.setU32(DestIPAt, p.DestIP);
    v.setU16(DestPortAt, p.DestPort);
    v.setU8(FECColumnOffsetAt, p.FECColumnOffset);
    v.setU8(FECColumnNAAt, p.FECColumnNA);
    return out;
}

OperationArgs ApplyArgs(const QString &operation, const QByteArray &channelBlock,
                        const std::optional<QByteArray> &ipBlock)
{
    OperationArgs a;
    a.operation = operation;
    a.data[1] = channelBlock;
    if (ipBlock)
        a.data[2] = *ipBlock;
    return a;
}

}  // namespace encip
