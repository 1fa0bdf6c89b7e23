/*
 * Maps the TS-over-IP output record to and from bytes and checks an output's two ports. One field
 * visitor serves Decode and Encode, so both directions use the same offsets for a given layout. On
 * the way back CheckPorts runs first, and its numbers go with the addresses into StoreAddresses,
 * which leaves source, protocol, FEC and IGMP alone.
 */
#include "devices/encoder/ipoutputrecord.h"

#include "devices/encoder/encodertexts.h"
#include "devices/encoder/hdencbytes.h"

namespace ipout {

namespace {

// The offsets every layout shares.
enum Offset : std::size_t {
    // Bytes 0 and 3 belong to no field, so Encode passes them on from the stored record.
    SourceAt = 1, ProtocolAt = 2, SourceIPAt = 4, SourceNetMaskAt = 8, SourceGatewayAt = 12, SourcePortAt = 16,
};

// The fields at their offsets in layout `l`, for reading and writing alike.
template <typename Record, typename Visit>
void Fields(Record &p, const RecordLayout &l, Visit &&field)
{
    field(SourceAt, p.Source);
    field(ProtocolAt, p.Protocol);
    field(SourceIPAt, p.SourceIP);
    field(SourceNetMaskAt, p.SourceNetMask);
    field(SourceGatewayAt, p.SourceGateway);
    field(SourcePortAt, p.SourcePort);
    field(std::size_t(l.destIPAt), p.DestIP);
    field(std::size_t(l.destPortAt), p.DestPort);
    field(std::size_t(l.fecOffsetAt), p.FECColumnOffset);
    field(std::size_t(l.fecNAAt), p.FECColumnNA);
    field(std::size_t(l.igmpAt), p.IGMP);
}

}  // namespace

std::optional<TIPOutputParam> Decode(const QByteArray &record, const RecordLayout &l)
{
    return hdbytes::DecodeRecord<TIPOutputParam>(record, l.size, [&l](auto &p, auto field) { Fields(p, l, field); });
}

QByteArray Encode(const TIPOutputParam &p, const RecordLayout &l)
{
    return hdbytes::EncodeRecord(p, l.size, [&l](auto &q, auto field) { Fields(q, l, field); });
}

// The source port is checked first and the first refusal returns, so there is one message at most
// and `failed` names the port to restore.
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
    // The range 0~65535 has passed by now, so the narrowing to 16 bits loses nothing.
    r.sourcePort = quint16(source.value);
    r.destPort = quint16(dest.value);
    r.ok = true;
    return r;
}

// Needs a result whose `ok` is true: after a refusal both port members are still 0 and would be
// stored as such.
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
