#include "devices/encoder/ipoutputrecord.h"

#include "devices/encoder/encodertexts.h"
#include "devices/encoder/hdencbytes.h"

namespace ipout {

namespace {

// The offsets every layout shares.
enum Offset : std::size_t {
    SourceAt = 1, ProtocolAt = 2, SourceIPAt = 4, SourceNetMaskAt = 8, SourceGatewayAt = 12, SourcePortAt = 16,
};

}  // namespace

std::optional<TIPOutputParam> Decode(const QByteArray &record, const RecordLayout &l)
{
    if (record.size() != l.size)
        return std::nullopt;
    const hdbytes::Reader v(psi::bytesOf(record));
    TIPOutputParam p;
    p.raw = record;
    p.Source = *v.u8(SourceAt);
    p.Protocol = *v.u8(ProtocolAt);
    p.SourceIP = *v.u32(SourceIPAt);
    p.SourceNetMask = *v.u32(SourceNetMaskAt);
    p.SourceGateway = *v.u32(SourceGatewayAt);
    p.SourcePort = *v.u16(SourcePortAt);
    p.DestIP = *v.u32(std::size_t(l.destIPAt));
    p.DestPort = *v.u16(std::size_t(l.destPortAt));
    p.FECColumnOffset = *v.u8(std::size_t(l.fecOffsetAt));
    p.FECColumnNA = *v.u8(std::size_t(l.fecNAAt));
    p.IGMP = *v.u8(std::size_t(l.igmpAt));
    return p;
}

QByteArray Encode(const TIPOutputParam &p, const RecordLayout &l)
{
    QByteArray out = p.raw;
    out.resize(l.size, '\0');
    const hdbytes::Writer v(psi::bytesOf(out));
    v.setU8(SourceAt, p.Source);
    v.setU8(ProtocolAt, p.Protocol);
    v.setU32(SourceIPAt, p.SourceIP);
    v.setU32(SourceNetMaskAt, p.SourceNetMask);
    v.setU32(SourceGatewayAt, p.SourceGateway);
    v.setU16(SourcePortAt, p.SourcePort);
    v.setU32(std::size_t(l.destIPAt), p.DestIP);
    v.setU16(std::size_t(l.destPortAt), p.DestPort);
    v.setU8(std::size_t(l.fecOffsetAt), p.FECColumnOffset);
    v.setU8(std::size_t(l.fecNAAt), p.FECColumnNA);
    v.setU8(std::size_t(l.igmpAt), p.IGMP);
    return out;
}

PortsCheck CheckPorts(const ControlsInput &in, int number, FieldCheck check)
{
    namespace T = IPOutputTexts;
    PortsCheck r;
    const QString prefix = T::IPOutput + QString::number(number);
    const FieldResult source = check(in.sourcePort, {T::SourcePort, 0, 65535, prefix});
    if (!source.ok()) {
        r.message = source.message;
        r.failed = IPOutField::SourcePort;
        return r;
    }
    const FieldResult dest = check(in.destPort, {T::DestinationPort, 0, 65535, prefix});
    if (!dest.ok()) {
        r.message = dest.message;
        r.failed = IPOutField::DestPort;
        return r;
    }
    r.sourcePort = quint16(source.value);
    r.destPort = quint16(dest.value);
    r.ok = true;
    return r;
}

void StoreAddresses(TIPOutputParam &p, const ControlsInput &in, const PortsCheck &ports)
{
    p.SourceIP = IPWordFromBytes(in.sourceIP);
    p.SourceNetMask = IPWordFromBytes(in.sourceNetMask);
    p.SourceGateway = IPWordFromBytes(in.sourceGateway);
    p.DestIP = IPWordFromBytes(in.destIP);
    p.SourcePort = ports.sourcePort;
    p.DestPort = ports.destPort;
}

}  // namespace ipout
