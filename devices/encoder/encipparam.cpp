#include "devices/encoder/encipparam.h"

#include "devices/encoder/hdencbytes.h"

namespace encip {

namespace {
enum Offset : std::size_t {
    IGMPAt = 22, ProtocolAt = 24, DestIPAt = 32, DestPortAt = 36, FECColumnOffsetAt = 40, FECColumnNAAt = 41,
};
}  // namespace

std::optional<TEncIPParam> Decode(const QByteArray &block)
{
    if (block.size() != BlockSize)
        return std::nullopt;
    const psi::LeView<const uint8_t> v(psi::bytesOf(block));
    TEncIPParam p;
    p.raw = block;
    tsip::ReadStreamInterface(v, p);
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
    tsip::WriteStreamInterface(v, p);
    v.setU16(IGMPAt, p.IGMP);
    v.setU8(ProtocolAt, p.Protocol);
    v.setU32(DestIPAt, p.DestIP);
    v.setU16(DestPortAt, p.DestPort);
    v.setU8(FECColumnOffsetAt, p.FECColumnOffset);
    v.setU8(FECColumnNAAt, p.FECColumnNA);
    return out;
}

void StorePage(TEncIPParam &param, const IPPageInput &page, qint64 destPort, QStringList *badMacGroups)
{
    hdbytes::StoreIndex(param.Protocol, page.protocol);
    param.DestIP = IPWordFromBytes(page.destIP);
    param.DestPort = quint16(destPort & 0xFFFF);
    hdbytes::StoreIndex(param.IGMP, page.igmp);
    if (param.Protocol == 2) {
        hdbytes::StoreIndex(param.FECColumnOffset, page.fecOffset, 4);
        hdbytes::StoreIndex(param.FECColumnNA, page.fecNA, 4);
    }
    tsip::StoreStreamInput(param, page, badMacGroups);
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
