/*
 * Converts the 320-byte output block and the 80-byte IP output records to structs and back, and
 * turns page input into a new record. CheckOutput and CheckIPOutput test the typed numbers first;
 * on a failure they return the message and the fields to set back, before the result's value is
 * filled. On success the value is a copy of the stored record with the page's input written over
 * it. The caller can then encode it, put an IP record into its block with WithIPOutput and pass
 * both blocks to OutputArgs.
 */
#include "devices/encoder/hdenc4output.h"

#include "devices/encoder/hdencbytes.h"

namespace hdenc4 {

namespace {

enum OutputOffset : std::size_t {
    TSIDAt = 0, PackLenAt = 2, BitrateAt = 4, ProgramMaskAt = 6, TrapIPAt = 8, HostIPAt = 32, HostNetMaskAt = 36,
    HostGatewayAt = 40, HostMACAt = 48,
};

// The output bitrate field holds 16 bits.
constexpr qint64 BitrateFieldMax = 65535;

// The fields at their offsets, for reading and writing alike.
template <typename Record, typename Visit>
void OutputFields(Record &p, Visit &&field)
{
    // Decoding and encoding both go through this list, so a field added here is handled in both
    // directions.
    field(TSIDAt, p.TSID);
    field(PackLenAt, p.PackLen);
    field(BitrateAt, p.Bitrate);
    field(ProgramMaskAt, p.ProgramMask);
    field(TrapIPAt, p.TrapIP);
    field(HostIPAt, p.HostIP);
    field(HostNetMaskAt, p.HostNetMask);
    field(HostGatewayAt, p.HostGateway);
    field(HostMACAt, p.HostMAC);
}

}  // namespace

std::optional<THDEnc4OutputParam> DecodeOutput(const QByteArray &block)
{
    return hdbytes::DecodeRecord<THDEnc4OutputParam>(block, OutputBlockSize,
                                                     [](auto &p, auto field) { OutputFields(p, field); });
}

QByteArray EncodeOutput(const THDEnc4OutputParam &p)
{
    return hdbytes::EncodeRecord(p, OutputBlockSize, [](auto &q, auto field) { OutputFields(q, field); });
}

std::optional<TIPOutputParam> DecodeIPOutput(const QByteArray &record)
{
    return ipout::Decode(record, IPOutputLayout);
}

QByteArray EncodeIPOutput(const TIPOutputParam &p) { return ipout::Encode(p, IPOutputLayout); }

std::optional<TIPOutputParam> IPOutputOf(const QByteArray &block, int index)
{
    // The checks keep the slice inside the block: index 2 takes bytes 160 to 239 of the 400.
    if (block.size() != IPOutputBlockSize || index < 0 || index >= IPOutputCount)
        return std::nullopt;
    return DecodeIPOutput(block.mid(index * IPOutputSize, IPOutputSize));
}

QByteArray WithIPOutput(QByteArray block, int index, const TIPOutputParam &param)
{
    // A block of another size or an index outside 0-4 gives the block back unchanged, with no sign
    // of it to the caller.
    if (block.size() == IPOutputBlockSize && index >= 0 && index < IPOutputCount)
        block.replace(index * IPOutputSize, IPOutputSize, EncodeIPOutput(param));
    return block;
}

// ---- read-back -------------------------------------------------------------------

OutputCheck CheckOutput(const THDEnc4OutputParam &stored, const OutputInput &in)
{
    using namespace HDEnc4OutTexts;
    OutputCheck r;
    const FieldResult tsid = CheckIntegerField(in.tsid, {TSID, 0, 65535, {}});
    if (!tsid.ok()) {
        r.messages << tsid.message;
        r.restore << OutField::TSID;
        return r;
    }
    FieldResult bitrate = CheckIntegerField(in.bitrate, {OutputBitrate, 2000, 99000, {}});
    if (bitrate.error == FieldError::Range)
        bitrate.message += KbpsSuffix;
    // A rate the 16-bit field cannot hold is refused with the range it can.
    if (bitrate.ok() && bitrate.value > BitrateFieldMax) {
        // 70000 passes the first check, but the cast to quint16 below would store it as 4464.
        bitrate.error = FieldError::Range;
        bitrate.message = RangeMessage({OutputBitrate, 2000, BitrateFieldMax, {}}) + KbpsSuffix;
    }
    if (!bitrate.ok()) {
        r.messages << bitrate.message;
        r.restore << OutField::Bitrate;
        return r;
    }
    THDEnc4OutputParam &next = r.value;
    next = stored;
    next.TSID = quint16(tsid.value);
    next.Bitrate = quint16(bitrate.value);
    // List position 0 stands for length 1, the reverse of the PackLen - 1 in showOutput.
    hdbytes::StoreIndex(next.PackLen, in.packLen, 1);
    for (std::size_t bit = 0; bit < in.encoders.size(); ++bit) {
        const quint8 mask = quint8(1u << bit);
        // Only the low four bits change: a stored 0xF5 with just encoders 1 and 2 ticked becomes
        // 0xF3.
        next.ProgramMask = in.encoders[bit] ? quint8(next.ProgramMask | mask) : quint8(next.ProgramMask & ~mask);
    }
    // MAC groups reported here do not fail the check; the result is still ok and carries them in
    // badMacGroups.
    StoreHostInput(next, in, &r.badMacGroups);
    r.ok = true;
    return r;
}

IPOutputCheck CheckIPOutput(const TIPOutputParam &stored, const IPOutputInput &in, int index)
{
    IPOutputCheck r;
    // Range messages name the output ("IP Output 3Source  Port ..."); format messages do not.
    const ipout::PortsCheck ports = ipout::CheckPorts(in, index + 1, CheckIntegerField);
    // A failed port ends the check before any list or address is stored.
    if (!ports.ok) {
        r.messages << ports.message;
        r.restore << ports.failed;
        return r;
    }
    TIPOutputParam &next = r.value;
    next = stored;
    hdbytes::StoreIndex(next.Protocol, in.protocol);
    hdbytes::StoreIndex(next.FECColumnOffset, in.fecOffset, 4);
    hdbytes::StoreIndex(next.FECColumnNA, in.fecNA, 4);
    hdbytes::StoreIndex(next.IGMP, in.igmp);
    hdbytes::StoreIndex(next.Source, in.source);
    ipout::StoreAddresses(next, in, ports);
    r.ok = true;
    return r;
}

OperationArgs OutputArgs(const QByteArray &ipOutputs, const QByteArray &output)
{
    OperationArgs a;
    a.operation = QStringLiteral("SetHDEnc4Param");
    a.data[1] = ipOutputs;
    a.data[2] = output;
    a.data[3] = qint32(0);
    return a;
}

}  // namespace hdenc4
