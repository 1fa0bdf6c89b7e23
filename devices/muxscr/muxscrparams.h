// The multiplexer-scrambler's 68-byte parameter block ("MuxScrParam",
// TMuxScrParam) with its two CA channel records, the rules of the two
// "Basic Parameters" pages that edit its general part, and its PID lookup
// table ("MuxScrLut"). Codecs are explicit little-endian; bytes that no
// field covers travel back unchanged.
#pragma once

#include "core/device/blocksizes.h"
#include "core/windows/devicewindowroutines.h"
#include "devices/mux/newmuxparams.h"
#include "devices/muxscr/muxscroutputhead.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace muxscr {

constexpr int MuxScrParamSize = DeviceBlocks::MuxScrParam;
constexpr int ChannelCount = 2;
constexpr int MaxLutEntries = mux::MaxLutRows;

struct TScrChannelParam {
    quint32 ECMGIP = 0;  // first dotted number in the lowest byte
    quint16 ECMGPort = 0;
    quint16 EMMGMode = 0;  // 0 "TCP", 1 "TCP+UDP"
    quint16 EMMGTCPPort = 0;
    quint16 EMMGUDPPort = 0;
    quint16 EMMPID = 0;
    quint16 CASID = 0;
    quint16 SubCASID = 0;
    quint16 ECMChannelID = 0;
    quint16 EMMBandwidth = 0;  // shown only
    friend bool operator==(const TScrChannelParam &, const TScrChannelParam &) = default;
};

struct TMuxScrParam {
    QByteArray raw = QByteArray(MuxScrParamSize, '\0');  // the block as taken over
    quint32 OutputBitrate = 0;                     // kbps
    quint8 PacketLength = 0;                       // 0: 188, 1: 204
    quint8 OutputMode = 0;                         // 0: "TS", 1: "Packet"
    quint8 PSIEnables = 0;                         // bit 0 PAT, 1 PMT, 2 NIT, 3 SDT
    std::array<quint8, 4> Intervals{};             // PAT, PMT, NIT, SDT: 1-5 = 100-500 ms
    quint16 ChannelUse = 0;                        // bit 0 channel 1, bit 1 channel 2
    quint16 CryptoPeriod = 0;                      // seconds
    std::array<TScrChannelParam, ChannelCount> Channel{};

    [[nodiscard]] bool channelUsed(int k) const { return (k == 1 || k == 2) && (ChannelUse >> (k - 1)) & 1; }
    TScrChannelParam &channel(int k) { return Channel[std::size_t(k - 1)]; }
    const TScrChannelParam &channel(int k) const { return Channel[std::size_t(k - 1)]; }
};

// Nothing for a block shorter than 68 bytes.
[[nodiscard]] std::optional<TMuxScrParam> DecodeMuxScrParam(const QByteArray &block);
QByteArray EncodeMuxScrParam(const TMuxScrParam &param);
// Channel k's (1 or 2) use bit: setting keeps the other bits; clearing
// writes bits 8-15 as zero and keeps bits 2-7. A bit that already holds
// `on` leaves the word as it is.
quint16 WithChannelUse(quint16 word, int k, bool on);

// ---- "Basic Parameters" pages ---------------------------------------------

BasicControls BasicControlsOf(const TMuxScrParam &param);

enum class BasicEdit { None, Period, Bitrate };
struct BasicStore {
    bool ok = true;
    QString message;                      // an information box when not ok
    BasicEdit restore = BasicEdit::None;  // the edit that gets its stored value back
};
// The scrambler page (withPeriod, and `useBoxes` the two "Use Channel"
// boxes stored as the channel-use bits) or the multiplexer-only page.
// Nothing is stored unless every check passed.
BasicStore StoreBasicParams(const BasicControls &in, bool withPeriod, std::optional<std::array<bool, 2>> useBoxes,
                            TMuxScrParam &param);

// ---- lookup table -----------------------------------------------------------

// "ASI 1".."ASI 3" (port indices 8-10) with encoder boards, else "ASI 1"..
// "ASI 10" (indices 0-9).
QStringList LutPortNames(bool encoderBoards);
// "ASI 1".."ASI <count>".
QStringList AsiPortNames(int count);
int LutFirstPort(bool encoderBoards);
GridRows LutRowsOf(const std::vector<mux::LutEntry> &lut, bool encoderBoards);

enum class LutRead { Ok, Refused };
// Reads the trimmed grid into `lut` (hasLut false: no table). A refusal has
// already shown its message; `lut` is then unchanged.
LutRead ReadLutGrid(GridRows &rows, bool encoderBoards, std::vector<mux::LutEntry> &lut, bool &hasLut);
// "Add" under the table: false with the limit or grid message; otherwise
// the new current row.
[[nodiscard]] bool AddLutRow(GridRows &rows, int *currentRow);

}  // namespace muxscr
