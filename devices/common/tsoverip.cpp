/*
 * Converts the TS-over-IP block between bytes and fields, and merges a page's controls into a copy
 * of the fields. Decode keeps the whole block in `raw`, ReadPage carries it along in its copy, and
 * Encode writes the fields over it, so bytes that no field covers go back as they came. ReadPage
 * hands out a result only after every port has converted.
 */
#include "devices/common/tsoverip.h"

#include "devices/common/framemodel.h"

namespace tsip {

namespace {

// The outputs are stored field by field, not output by output: eight protocol bytes from 24, eight
// addresses from 104, then the ports from 136 and 152. Channel 3 (n = 2) has its address at 112
// and its destination port at 140.
constexpr std::size_t StreamIPAt = 0;
constexpr std::size_t StreamNetMaskAt = 4;
constexpr std::size_t StreamGatewayAt = 8;
constexpr std::size_t StreamMACAt = 16;
constexpr std::size_t ProtocolAt = 24;
constexpr std::size_t DestIPAt = 104;
constexpr std::size_t DestPortAt = 136;
constexpr std::size_t SourcePortAt = 152;

}  // namespace

// The reads are dereferenced without a test, so the caller must pass a view that reaches at least
// to the last MAC byte, 21.
void ReadStreamInterface(const psi::LeView<const uint8_t> &v, TStreamInterface &stream)
{
    stream.StreamIP = *v.u32(StreamIPAt);
    stream.StreamNetMask = *v.u32(StreamNetMaskAt);
    stream.StreamGateway = *v.u32(StreamGatewayAt);
    for (std::size_t i = 0; i < stream.StreamMAC.size(); ++i)
        stream.StreamMAC[i] = *v.u8(StreamMACAt + i);
}

void WriteStreamInterface(const psi::LeView<uint8_t> &v, const TStreamInterface &stream)
{
    v.setU32(StreamIPAt, stream.StreamIP);
    v.setU32(StreamNetMaskAt, stream.StreamNetMask);
    v.setU32(StreamGatewayAt, stream.StreamGateway);
    for (std::size_t i = 0; i < stream.StreamMAC.size(); ++i)
        v.setU8(StreamMACAt + i, stream.StreamMAC[i]);
}

void StoreStreamInput(TStreamInterface &stream, const StreamInput &input, QStringList *badMacGroups)
{
    stream.StreamIP = IPWordFromBytes(input.streamIP);
    stream.StreamNetMask = IPWordFromBytes(input.streamNetMask);
    stream.StreamGateway = IPWordFromBytes(input.streamGateway);
    stream.StreamMAC = MacFromText(input.macText, badMacGroups);
}

std::optional<TIPEncIPParam> Decode(const QByteArray &block)
{
    // This exact size is what makes the untested reads below valid; the furthest, the last source
    // port, ends at byte 167.
    if (block.size() != BlockSize)
        return std::nullopt;
    const psi::LeView<const uint8_t> v(psi::bytesOf(block));
    TIPEncIPParam p;
    p.raw = block;
    ReadStreamInterface(v, p);
    for (std::size_t n = 0; n < OutputCount; ++n) {
        TsIpOutput &o = p.outputs[n];
        o.protocol = *v.u8(ProtocolAt + n);
        o.destIP = *v.u32(DestIPAt + 4 * n);
        o.destPort = *v.u16(DestPortAt + 2 * n);
        o.sourcePort = *v.u16(SourcePortAt + 2 * n);
    }
    return p;
}

QByteArray Encode(const TIPEncIPParam &p)
{
    QByteArray out = p.raw;
    // Pads or cuts `raw` to the full size, so every write below has its place even if `raw` was
    // replaced by a shorter array.
    out.resize(BlockSize, '\0');
    const psi::LeView<uint8_t> v(psi::bytesOf(out));
    WriteStreamInterface(v, p);
    for (std::size_t n = 0; n < OutputCount; ++n) {
        const TsIpOutput &o = p.outputs[n];
        v.setU8(ProtocolAt + n, o.protocol);
        v.setU32(DestIPAt + 4 * n, o.destIP);
        v.setU16(DestPortAt + 2 * n, o.destPort);
        v.setU16(SourcePortAt + 2 * n, o.sourcePort);
    }
    return out;
}

quint8 ProtocolFromList(int index, bool eightRows)
{
    if (index < 0 || (eightRows && index == ListDisable))
        return ProtocolDisabled;
    return quint8(index);
}

int ListFromProtocol(quint8 protocol, bool eightRows)
{
    const int count = eightRows ? 3 : 2;
    if (eightRows && protocol == ProtocolDisabled)
        return ListDisable;
    // The short list has no item for 255, so it gives -1, which ProtocolFromList turns back into
    // 255.
    return protocol < count ? int(protocol) : -1;
}

ReadResult ReadPage(const TIPEncIPParam &current, const PageInput &input)
{
    ReadResult result;
    TIPEncIPParam next = current;
    // The row count stands for the kind of list: a single row means UDP and RTP only, more rows
    // mean a list with "Disable".
    const bool eightRows = input.rows.size() > 1;
    for (int n = 0; n < input.rows.size() && n < OutputCount; ++n) {
        const RowInput &row = input.rows[n];
        TsIpOutput &o = next.outputs[std::size_t(n)];
        // A list left as shown keeps the byte it was shown for: values
        // without an item (2..254) are the device's, not the page's. One the
        // operator chose from is written as the list says, "Disable" as 255.
        const quint8 shown = row.shownProtocol.value_or(o.protocol);
        // A stored 7 shows as no selection (-1). While the list stays there unpicked, 7 is kept;
        // going through ProtocolFromList would turn it into 255.
        if (row.chosen || row.protocolIndex != ListFromProtocol(shown, eightRows))
            o.protocol = ProtocolFromList(row.protocolIndex, eightRows);
        else
            o.protocol = shown;
        o.destIP = IPWordFromBytes(row.destIP);
    }
    // Destination ports of every row first, then the source ports.
    const auto readPorts = [&](bool dest) {
        // The pass order decides which error is told: a bad destination port in the last row comes
        // before a bad source port in the first.
        for (int n = 0; n < input.rows.size() && n < OutputCount; ++n) {
            const QString &text = dest ? input.rows[n].destPort : input.rows[n].sourcePort;
            const std::optional<qint64> value = ParseEditInteger(text);
            if (!value) {
                result.error = ConversionErrorMessage(text);
                return false;
            }
            TsIpOutput &o = next.outputs[std::size_t(n)];
            (dest ? o.destPort : o.sourcePort) = quint16(*value & 0xFFFF);
        }
        return true;
    };
    // The second pass is skipped when the first fails, so `error` holds the first bad text and
    // `param` stays empty.
    if (!readPorts(true) || !readPorts(false))
        return result;
    // A bad MAC group does not refuse the read: `param` is still set and the caller learns of it
    // from `badMacGroups`.
    StoreStreamInput(next, input, &result.badMacGroups);
    result.param = next;
    return result;
}

}  // namespace tsip
