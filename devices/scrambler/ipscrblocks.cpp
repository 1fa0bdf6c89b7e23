/*
 * Converts the two IP records between bytes and structs and stores the page's input into them.
 * Decoding and encoding go through the shared record codec with a read and a write function per
 * record, which must use the same offsets. The host address part is common to both records and is
 * handled by templates. Storing checks the ports one by one and then writes the other fields,
 * whether or not a port was refused.
 */
#include "devices/scrambler/ipscrblocks.h"

#include "devices/common/framemodel.h"
#include "devices/scrambler/ipscrtexts.h"
#include "devices/scrambler/recordcodec.h"
#include "devices/scrambler/scrchannels.h"
#include "devices/scrambler/scrtexts.h"

namespace ipscr {

namespace {

// An edited port must fit its 16-bit field; the message names the group
// the port sits in, as both groups have a "Destination  Port".
std::optional<QString> CheckPort(const QString &text, const QString &group, const QString &caption)
{
    using namespace ScrTexts;
    // An empty result means the port is accepted: 65535 passes, 65536 is refused.
    const auto v = ParseEditInteger(text);
    const QString where = group + QStringLiteral(": ") + caption;
    if (!v)
        return where + ErrorDataFormatShort;
    if (*v < 0 || *v > 0xFFFF)
        return where + ExceedValueRangeShort + IPScrTexts::PortFieldRange;
    return std::nullopt;
}

template <typename T>
void StorePosition(int position, T &field)
{
    // A negative position means no selection and leaves the field as it was.
    if (position >= 0)
        field = T(position);
}

}  // namespace

namespace {

// Both records start with the host address, subnet mask and gateway.
template <typename Record>
void ReadHost(const scr::RecordReader &r, Record &p)
{
    // The reads are dereferenced unchecked, which relies on decoding having turned away blocks
    // shorter than the record.
    p.HostIP = *r.u32(0);
    p.HostNetMask = *r.u32(4);
    p.HostGateway = *r.u32(8);
}

template <typename Record>
void WriteHost(const scr::RecordWriter &w, const Record &p)
{
    w.setU32(0, p.HostIP);
    w.setU32(4, p.HostNetMask);
    w.setU32(8, p.HostGateway);
}

template <typename Record>
void StoreHost(const IPv4Bytes &hostIP, const IPv4Bytes &netMask, const IPv4Bytes &gateway, Record &p)
{
    p.HostIP = IPWordFromBytes(hostIP);
    p.HostNetMask = IPWordFromBytes(netMask);
    p.HostGateway = IPWordFromBytes(gateway);
}

// Bytes between these offsets, such as 12 to 17, are not read here and survive only through the
// raw copy of the record.
void ReadIPParam(const scr::RecordReader &r, TIPScrIPParam &p)
{
    ReadHost(r, p);
    p.ReceiveProtocol = *r.u8(18);
    p.ReceiveDestIP = *r.u32(24);
    p.ReceiveDestPort = *r.u16(28);
    p.SendEnable = *r.u8(36);
    p.SendProtocol = *r.u8(37);
    p.SendSourcePort = *r.u16(38);
    p.SendDestIP = *r.u32(40);
    p.SendDestPort = *r.u16(44);
}

void WriteIPParam(const scr::RecordWriter &w, const TIPScrIPParam &p)
{
    WriteHost(w, p);
    w.setU8(18, p.ReceiveProtocol);
    w.setU32(24, p.ReceiveDestIP);
    w.setU16(28, p.ReceiveDestPort);
    w.setU8(36, p.SendEnable);
    w.setU8(37, p.SendProtocol);
    w.setU16(38, p.SendSourcePort);
    w.setU32(40, p.SendDestIP);
    w.setU16(44, p.SendDestPort);
}

}  // namespace

std::optional<TIPScrIPParam> DecodeIPScrIPParam(const QByteArray &bytes)
{
    return scr::DecodeRecord<TIPScrIPParam>(bytes, IPParamSize, ReadIPParam);
}

QByteArray EncodeIPScrIPParam(const TIPScrIPParam &p) { return scr::EncodeRecord(p, IPParamSize, WriteIPParam); }

std::optional<TIPScrHostIPParam> DecodeIPScrHostIPParam(const QByteArray &bytes)
{
    return scr::DecodeRecord<TIPScrHostIPParam>(bytes, HostIPParamSize, ReadHost<TIPScrHostIPParam>);
}

QByteArray EncodeIPScrHostIPParam(const TIPScrHostIPParam &p)
{
    return scr::EncodeRecord(p, HostIPParamSize, WriteHost<TIPScrHostIPParam>);
}

bool IsMulticastGroup(const IPv4Bytes &address) { return address[0] >= 224 && address[0] <= 239; }

IPStoreResult StoreIPParams(const IPPageInput &in, TIPScrIPParam &param)
{
    using namespace IPScrTexts;
    IPStoreResult result;
    // Each row refers to a field of the record, so the loop below writes straight into it; the row
    // order is also the order of the refusals.
    const struct {
        const QString &text;
        const QString &group;
        const QString &caption;
        IPPageEdit edit;
        quint16 &field;
    } ports[] = {{in.receiveDestPort, ReceiveIPParameters, DestinationPort, IPPageEdit::ReceiveDestPort,
                  param.ReceiveDestPort},
                 {in.sendSourcePort, SendIPParameters, SourcePort, IPPageEdit::SendSourcePort, param.SendSourcePort},
                 {in.sendDestPort, SendIPParameters, DestinationPort, IPPageEdit::SendDestPort, param.SendDestPort}};
    // A port shown as loaded goes back as loaded; a refused one keeps it.
    for (const auto &port : ports) {
        if (port.text == QString::number(port.field))
            continue;
        if (const auto message = CheckPort(port.text, port.group, port.caption)) {
            // Only the first refusal sets the message and the edit to restore. This assignment
            // also empties the refusal list, so it has to come before the append.
            if (result.ok)
                result = {false, *message, port.edit, {}};
            result.refused.append({*message, port.edit});
        } else {
            port.field = quint16(*ParseEditInteger(port.text));
        }
    }

    // The host address must be stored before the receive destination, which may fall back to it.
    StoreHost(in.hostIP, in.hostNetMask, in.hostGateway, param);
    StorePosition(in.receiveProtocol, param.ReceiveProtocol);
    // A first number of 239 keeps the entered group, while 240 or 192 puts the host address in its
    // place.
    param.ReceiveDestIP = IsMulticastGroup(in.receiveDestIP) ? IPWordFromBytes(in.receiveDestIP) : param.HostIP;
    StorePosition(in.sendEnable, param.SendEnable);
    StorePosition(in.sendProtocol, param.SendProtocol);
    param.SendDestIP = IPWordFromBytes(in.sendDestIP);
    return result;
}

void StoreHostIPParams(const IPv4Bytes &hostIP, const IPv4Bytes &netMask, const IPv4Bytes &gateway,
                       TIPScrHostIPParam &param)
{
    StoreHost(hostIP, netMask, gateway, param);
}

}  // namespace ipscr
