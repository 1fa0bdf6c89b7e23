#include "devices/muxscr/muxscrparams.h"

#include "devices/common/framemodel.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/scrambler/scrchannels.h"
#include "psi/recordviews.h"

namespace muxscr {

namespace {

namespace T = MuxScrPageTexts;

enum Offset : std::size_t {
    BitrateAt = 0, PackLenAt = 4, ModeAt = 5, EnablesAt = 6, IntervalsAt = 8, ChannelUseAt = 16, PeriodAt = 18,
    ChannelsAt = 20, ChannelSize = 24,
};
enum ChannelOffset : std::size_t {
    IPAt = 0, PortAt = 4, EMMGModeAt = 6, TCPAt = 8, UDPAt = 10, EMMPIDAt = 12, CASAt = 14, SubCASAt = 16,
    ChannelIDAt = 18, BandwidthAt = 20,
};

using Reader = psi::LeView<const uint8_t>;
using Writer = psi::LeView<uint8_t>;

TScrChannelParam ReadChannel(const Reader &r, std::size_t at)
{
    TScrChannelParam c;
    c.ECMGIP = *r.u32(at + IPAt);
    c.ECMGPort = *r.u16(at + PortAt);
    c.EMMGMode = *r.u16(at + EMMGModeAt);
    c.EMMGTCPPort = *r.u16(at + TCPAt);
    c.EMMGUDPPort = *r.u16(at + UDPAt);
    c.EMMPID = *r.u16(at + EMMPIDAt);
    c.CASID = *r.u16(at + CASAt);
    c.SubCASID = *r.u16(at + SubCASAt);
    c.ECMChannelID = *r.u16(at + ChannelIDAt);
    c.EMMBandwidth = *r.u16(at + BandwidthAt);
    return c;
}

void WriteChannel(const Writer &w, std::size_t at, const TScrChannelParam &c)
{
    w.setU32(at + IPAt, c.ECMGIP);
    w.setU16(at + PortAt, c.ECMGPort);
    w.setU16(at + EMMGModeAt, c.EMMGMode);
    w.setU16(at + TCPAt, c.EMMGTCPPort);
    w.setU16(at + UDPAt, c.EMMGUDPPort);
    w.setU16(at + EMMPIDAt, c.EMMPID);
    w.setU16(at + CASAt, c.CASID);
    w.setU16(at + SubCASAt, c.SubCASID);
    w.setU16(at + ChannelIDAt, c.ECMChannelID);
    w.setU16(at + BandwidthAt, c.EMMBandwidth);
}

}  // namespace

std::optional<TMuxScrParam> DecodeMuxScrParam(const QByteArray &block)
{
    if (block.size() < MuxScrParamSize)
        return std::nullopt;
    TMuxScrParam p;
    p.raw = block.left(MuxScrParamSize);
    const Reader r(psi::bytesOf(p.raw));
    p.OutputBitrate = *r.u32(BitrateAt);
    p.PacketLength = *r.u8(PackLenAt);
    p.OutputMode = *r.u8(ModeAt);
    p.PSIEnables = *r.u8(EnablesAt);
    for (std::size_t i = 0; i < 4; ++i)
        p.Intervals[i] = *r.u8(IntervalsAt + i);
    p.ChannelUse = *r.u16(ChannelUseAt);
    p.CryptoPeriod = *r.u16(PeriodAt);
    for (std::size_t k = 0; k < ChannelCount; ++k)
        p.Channel[k] = ReadChannel(r, ChannelsAt + ChannelSize * k);
    return p;
}

QByteArray EncodeMuxScrParam(const TMuxScrParam &p)
{
    QByteArray out = p.raw;
    if (out.size() < MuxScrParamSize)
        out.resize(MuxScrParamSize, '\0');
    const Writer w(psi::bytesOf(out));
    w.setU32(BitrateAt, p.OutputBitrate);
    w.setU8(PackLenAt, p.PacketLength);
    w.setU8(ModeAt, p.OutputMode);
    w.setU8(EnablesAt, p.PSIEnables);
    for (std::size_t i = 0; i < 4; ++i)
        w.setU8(IntervalsAt + i, p.Intervals[i]);
    w.setU16(ChannelUseAt, p.ChannelUse);
    w.setU16(PeriodAt, p.CryptoPeriod);
    for (std::size_t k = 0; k < ChannelCount; ++k)
        WriteChannel(w, ChannelsAt + ChannelSize * k, p.Channel[k]);
    return out;
}

quint16 WithChannelUse(quint16 word, int k, bool on)
{
    if (k != 1 && k != 2)
        return word;
    const quint16 bit = quint16(1u << (k - 1));
    return on ? quint16(word | bit) : quint16(word & 0x00FF & ~bit);
}

BasicControls BasicControlsOf(const TMuxScrParam &p)
{
    BasicControls c;
    c.bitrate = QString::number(p.OutputBitrate);
    c.period = QString::number(p.CryptoPeriod);
    c.packetLength = p.PacketLength;
    c.outputMode = p.OutputMode;
    for (std::size_t b = 0; b < 4; ++b) {
        c.enables[b] = (p.PSIEnables >> b) & 1u;
        c.intervals[b] = int(p.Intervals[b]) - 1;
    }
    return c;
}

BasicStore StoreBasicParams(const BasicControls &in, bool withPeriod, std::optional<std::array<bool, 2>> useBoxes,
                            TMuxScrParam &param)
{
    if (withPeriod) {
        const auto check = scr::ExitCheckFor(scr::ExitField::Period, T::EncryptingPeriod);
        if (auto message = scr::CheckExit(in.period.trimmed(), check))
            return {false, *message, BasicEdit::Period};
    }
    const auto bitrateCheck = scr::ExitCheckFor(scr::ExitField::Bitrate, T::OutputBitrate);
    if (auto message = scr::CheckExit(in.bitrate.trimmed(), bitrateCheck))
        return {false, *message, BasicEdit::Bitrate};

    param.OutputBitrate = quint32(*ParseEditInteger(in.bitrate));
    if (withPeriod)
        param.CryptoPeriod = quint16(*ParseEditInteger(in.period));
    if (in.packetLength >= 0)
        param.PacketLength = quint8(in.packetLength);
    if (in.outputMode >= 0)
        param.OutputMode = quint8(in.outputMode);
    quint8 enables = param.PSIEnables & 0xF0;
    for (std::size_t b = 0; b < 4; ++b) {
        if (in.enables[b])
            enables |= quint8(1u << b);
        if (in.intervals[b] >= 0)
            param.Intervals[b] = quint8(in.intervals[b] + 1);
    }
    param.PSIEnables = enables;
    if (useBoxes) {
        param.ChannelUse = WithChannelUse(param.ChannelUse, 1, (*useBoxes)[0]);
        param.ChannelUse = WithChannelUse(param.ChannelUse, 2, (*useBoxes)[1]);
    }
    return {};
}

QStringList LutPortNames(bool encoderBoards)
{
    QStringList names;
    const int count = encoderBoards ? 3 : 10;
    for (int n = 1; n <= count; ++n)
        names << T::AsiPrefix + QString::number(n);
    return names;
}

int LutFirstPort(bool encoderBoards) { return encoderBoards ? 8 : 0; }

GridRows LutRowsOf(const std::vector<mux::LutEntry> &lut, bool encoderBoards)
{
    return mux::MuxLutGridRows(lut, LutFirstPort(encoderBoards));
}

LutRead ReadLutGrid(GridRows &rows, bool encoderBoards, std::vector<mux::LutEntry> &lut, bool &hasLut)
{
    return mux::ReadMuxLutGrid(rows, lut, hasLut, LutFirstPort(encoderBoards)) ? LutRead::Ok : LutRead::Refused;
}

bool AddLutRow(GridRows &rows, int *currentRow)
{
    return CheckGridItemLimit(T::LUTTable, rows, MaxLutEntries, {false, true, true, true}, {}, 0b1110, currentRow);
}

}  // namespace muxscr
