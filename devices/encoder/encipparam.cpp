/*
 * Turns the encoders' IP block into a record and back, and merges the page's input into that
 * record. Decode() and Encode() run through the same field list, after the stream interface part
 * that tsip handles, so both directions agree on the layout. StorePage() changes a record in
 * place, and ApplyArgs() packs the encoded blocks for sending.
 */
#include "devices/encoder/encipparam.h"

#include "devices/encoder/hdencbytes.h"

namespace encip {

namespace {
enum Offset : std::size_t {
    IGMPAt = 22, ProtocolAt = 24, DestIPAt = 32, DestPortAt = 36, FECColumnOffsetAt = 40, FECColumnNAAt = 41,
};

// The fields at their offsets, for reading and writing alike.
template <typename Record, typename Visit>
void Fields(Record &p, Visit &&field)
{
    field(IGMPAt, p.IGMP);
    field(ProtocolAt, p.Protocol);
    field(DestIPAt, p.DestIP);
    field(DestPortAt, p.DestPort);
    field(FECColumnOffsetAt, p.FECColumnOffset);
    field(FECColumnNAAt, p.FECColumnNA);
}

}  // namespace

std::optional<TEncIPParam> Decode(const QByteArray &block)
{
    return hdbytes::DecodeRecord<TEncIPParam>(block, BlockSize, [](TEncIPParam &p, const hdbytes::FieldReader &field) {
        tsip::ReadStreamInterface(field.view, p);
        Fields(p, field);
    });
}

QByteArray Encode(const TEncIPParam &p)
{
    return hdbytes::EncodeRecord(p, BlockSize, [](const TEncIPParam &q, const hdbytes::FieldWriter &field) {
        tsip::WriteStreamInterface(field.view, q);
        Fields(q, field);
    });
}

void StorePage(TEncIPParam &param, const IPPageInput &page, qint64 destPort, QStringList *badMacGroups)
{
    hdbytes::StoreIndex(param.Protocol, page.protocol);
    param.DestIP = IPWordFromBytes(page.destIP);
    // Keeps the low 16 bits: 65536 would become 0, so the range has to be settled before this
    // call.
    param.DestPort = quint16(destPort & 0xFFFF);
    hdbytes::StoreIndex(param.IGMP, page.igmp);
    // Tests the record and not the page, so the protocol must be stored first. For other protocols
    // the stored FEC values stay as they are.
    if (param.Protocol == 2) {
        // The lists begin at 4, hence the base: position 0 stores 4 and position 12 stores 16.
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
