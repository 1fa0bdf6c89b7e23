/*
 * Converts the parameter block to a TMuxScrParam and back, moves its general part to and from the
 * "Basic Parameters" control values, and fits the shared multiplexer lookup-table functions to
 * this device's port numbers. Decoding and encoding use the same offsets, so a layout change must
 * be made in both directions. Encoding starts from the raw copy in the parameter and overwrites
 * only the fields. Storing control values runs its text checks first and touches the parameter
 * only after they pass.
 */
#include "devices/muxscr/muxscrparams.h"

#include "devices/common/framemodel.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/scrambler/recordcodec.h"
#include "devices/scrambler/scrchannels.h"
#include "psi/recordviews.h"

namespace muxscr {

namespace {

namespace T = MuxScrPageTexts;

// The head ends at byte 11, so bytes 12-15 have no field here. Channel records start at 20 and 44
// (20 + 24), and the second ends exactly at 68, the block size.
enum Offset : std::size_t { ChannelUseAt = 16, PeriodAt = 18, ChannelsAt = 20, ChannelSize = 24 };
constexpr auto Enables = &TMuxScrParam::PSIEnables;
// Offsets within one channel record: the port of the second channel is at 44 + 4 = 48. The last
// field ends at byte 21, which leaves bytes 22-23 of the 24 without a field.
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

// Must stay the mirror of ReadChannel. Bytes 22-23 of the record are not written and keep what the
// buffer already held.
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
    // The field reads dereference their results without a test, so they depend on the block having
    // its full length.
    return scr::DecodeRecord<TMuxScrParam>(block, MuxScrParamSize, [](const Reader &r, TMuxScrParam &p) {
        head::Read<Enables>(r, p);
        p.ChannelUse = *r.u16(ChannelUseAt);
        p.CryptoPeriod = *r.u16(PeriodAt);
        for (std::size_t k = 0; k < ChannelCount; ++k)
            p.Channel[k] = ReadChannel(r, ChannelsAt + ChannelSize * k);
    });
}

QByteArray EncodeMuxScrParam(const TMuxScrParam &p)
{
    QByteArray out = p.raw;
    // Pads a short raw copy with zeros but never cuts a longer one, so a tail beyond the block
    // size stays.
    if (out.size() < MuxScrParamSize)
        out.resize(MuxScrParamSize, '\0');
    const Writer w(psi::bytesOf(out));
    head::Write<Enables>(w, p);
    w.setU16(ChannelUseAt, p.ChannelUse);
    w.setU16(PeriodAt, p.CryptoPeriod);
    for (std::size_t k = 0; k < ChannelCount; ++k)
        WriteChannel(w, ChannelsAt + ChannelSize * k, p.Channel[k]);
    return out;
}

quint16 WithChannelUse(quint16 word, int k, bool on)
{
    // Other channel numbers leave the word alone, which also keeps the shift below in range.
    if (k != 1 && k != 2)
        return word;
    const quint16 bit = quint16(1u << (k - 1));
    if (bool(word & bit) == on)
        return word;  // an unchanged box leaves the device's other bits alone
    // Clearing channel 2 in 0x0103: the mask 0x00FF leaves 0x03, and removing bit 1 gives 0x0001.
    return on ? quint16(word | bit) : quint16(word & 0x00FF & ~bit);
}

BasicControls BasicControlsOf(const TMuxScrParam &p)
{
    BasicControls c;
    // An interval byte of 0 becomes -1 and one of 7 becomes 6; the page's Select shows both as no
    // selection, so StoreLists later keeps the byte.
    head::ShowLists<Enables>(p, c, head::OffListInterval::Below);
    c.period = QString::number(p.CryptoPeriod);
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
    head::StoreLists<Enables>(in, param);
    // The second call works on the first one's result: 0x0103 with boxes {off, on} becomes 0x0002,
    // then stays so. Without boxes the word is untouched.
    if (useBoxes) {
        param.ChannelUse = WithChannelUse(param.ChannelUse, 1, (*useBoxes)[0]);
        param.ChannelUse = WithChannelUse(param.ChannelUse, 2, (*useBoxes)[1]);
    }
    return {};
}

QStringList AsiPortNames(int count)
{
    QStringList names;
    for (int n = 1; n <= count; ++n)
        names << T::AsiPrefix + QString::number(n);
    return names;
}

QStringList LutPortNames(bool encoderBoards) { return AsiPortNames(encoderBoards ? 3 : 10); }

// Pairs with LutPortNames: "ASI 1" stands for index 8 or 0, so both functions must change
// together.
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
