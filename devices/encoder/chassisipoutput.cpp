#include "devices/encoder/chassisipoutput.h"

#include "devices/encoder/chassistexts.h"
#include "devices/encoder/hdencbytes.h"

namespace chassis {

namespace {

// The offsets both layouts share.
enum Offset : std::size_t {
    SourceAt = 1, ProtocolAt = 2, SourceIPAt = 4, SourceNetMaskAt = 8, SourceGatewayAt = 12, SourcePortAt = 16,
};

constexpr int FECMin = 4;
constexpr int FECMax = 16;

int RecordAt(const Layout &l, int n) { return l.ipOutputsAt + l.ipRecordSize * (n - 1); }

bool Valid(const QByteArray &mainBlock, const Layout &l, int n)
{
    return mainBlock.size() == l.mainSize && n >= 1 && n <= IPOutputCount;
}

// A list position stored in a byte: no selection stores 255.
quint8 ListByte(int index) { return quint8(index < 0 ? 0xFF : index); }

}  // namespace

std::optional<TIPOutputParam> IPOutputOf(const QByteArray &mainBlock, Kind kind, int n)
{
    const Layout &l = LayoutOf(kind);
    if (!Valid(mainBlock, l, n))
        return std::nullopt;
    TIPOutputParam p;
    p.raw = mainBlock.mid(RecordAt(l, n), l.ipRecordSize);
    const hdbytes::Reader v(psi::bytesOf(p.raw));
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

QByteArray WithIPOutput(QByteArray mainBlock, Kind kind, int n, const TIPOutputParam &p)
{
    const Layout &l = LayoutOf(kind);
    if (!Valid(mainBlock, l, n))
        return mainBlock;
    QByteArray record = p.raw;
    record.resize(l.ipRecordSize, '\0');
    const hdbytes::Writer v(psi::bytesOf(record));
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
    mainBlock.replace(RecordAt(l, n), l.ipRecordSize, record);
    return mainBlock;
}

QStringList IPOutputSourceItems(int n, const SlotPresence &present)
{
    QStringList items{ChassisTexts::NotUsed};
    if (n == IPOutputCount)
        items << ChassisTexts::Mux;
    else if (const int slot = SlotOfOutput(n); slot > 0 && present[std::size_t(slot - 1)])
        items << ChannelName(slot, n % 2 == 0);
    return items;
}

QString IPOutputSourceText(quint8 source, int n, const SlotPresence &present)
{
    const std::optional<QString> name = SourceCodeToName(source, Numbering::WithNotUsed);
    if (name && IPOutputSourceItems(n, present).contains(*name))
        return *name;
    return ChassisTexts::NotUsed;
}

int FECShownIndex(quint8 value) { return value >= FECMin && value <= FECMax ? value - FECMin : 0; }

IPOutputCheck CheckIPOutput(const TIPOutputParam &stored, const IPOutputInput &in, int n)
{
    namespace T = ChassisTexts;
    IPOutputCheck r;
    const QString prefix = T::IPOutput + QString::number(n);
    const FieldResult source = CheckField(in.sourcePort, {T::SourcePort, 0, 65535, prefix});
    if (!source.ok()) {
        r.message = source.message;
        r.restore = IPOutField::SourcePort;
        return r;
    }
    const FieldResult dest = CheckField(in.destPort, {T::DestinationPort, 0, 65535, prefix});
    if (!dest.ok()) {
        r.message = dest.message;
        r.restore = IPOutField::DestPort;
        return r;
    }
    TIPOutputParam &next = r.value;
    next = stored;
    if (const auto code = SourceNameToCode(in.sourceText, Numbering::WithNotUsed))
        next.Source = quint8(*code);
    next.Protocol = ListByte(in.protocol);
    hdbytes::StoreIndex(next.FECColumnOffset, in.fecOffset, FECMin);
    hdbytes::StoreIndex(next.FECColumnNA, in.fecNA, FECMin);
    next.IGMP = ListByte(in.igmp);
    next.SourceIP = IPWordFromBytes(in.sourceIP);
    next.SourceNetMask = IPWordFromBytes(in.sourceNetMask);
    next.SourceGateway = IPWordFromBytes(in.sourceGateway);
    next.DestIP = IPWordFromBytes(in.destIP);
    next.SourcePort = quint16(source.value);
    next.DestPort = quint16(dest.value);
    r.ok = true;
    return r;
}

}  // namespace chassis
