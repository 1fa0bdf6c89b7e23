#pragma once

// The IP encoder's device blocks as model code: the 92-byte output and host
// block (TIPEncParam: the IP encoder-multiplexer's block, ipencmuxparam.h,
// in this window's view), the capability word and firmware gates, the output
// parameters read back from the output page, and what the window holds of
// its device (the multiplexer-scrambler's tables with eight encoder input
// ports, the channel and TS-over-IP blocks, the port bitrates).

#include "core/operations/initialloads.h"
#include "devices/common/netaddress.h"
#include "devices/common/tsoverip.h"
#include "devices/encoder/sdencoderchannel.h"
#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/muxscrdata.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace ipenc {

// The blocks this window shares with the IP encoder-multiplexer.
using ipencmux::ParamSize;
inline constexpr int IPParamSize = tsip::BlockSize;
inline constexpr int EncBlockSize = sdenc::BlockSize;
inline constexpr int InputPorts = 8;
inline constexpr int MinOutputBitrate = 1000;
inline constexpr int MaxOutputBitrate = 70000;

// The capability word as this window reads it.
[[nodiscard]] inline bool HasTsIpBoard(quint32 capability) { return ipencmux::HasTsOverIp(capability); }
// Visible channel tabs: 2, 4, 6 or 8; nothing for any other count (the
// channel pages are then left as they are).
[[nodiscard]] std::optional<int> ChannelTabs(quint32 capability);

// Firmware "2.0.0" and later: the IP page generation (compared as text).
[[nodiscard]] bool IPPageGeneration(const QString &softwareVersion);
// The output bitrate edit is enabled without the TS-over-IP board, and
// with it from firmware "1.2.0".
[[nodiscard]] bool BitrateEditEnabled(quint32 capability, const QString &softwareVersion);

// TIPEncParam: the fields this window reads and writes; every other byte
// travels as loaded.
struct TIPEncParam {
    quint32 OutputBitrate = 0;   // kbit/s
    quint8 PacketLength = 0;     // list position: 0 "188", 1 "204"
    IPv4Bytes HostIP{};
    IPv4Bytes HostNetMask{};
    IPv4Bytes HostGateway{};
    IPv4Bytes AlarmIP{};
    MacBytes HostMAC{};
    QByteArray raw = QByteArray(ParamSize, '\0');
};
// nullopt unless the block is exactly 92 bytes.
[[nodiscard]] std::optional<TIPEncParam> DecodeParam(const QByteArray &block);
QByteArray EncodeParam(const TIPEncParam &param);

// What the output page holds when it is read back.
struct OutputInput {
    QString bitrateText;
    int packetLength = 0;
    IPv4Bytes alarmIP{};
};
struct OutputRead {
    QString message;   // the range or format message (label, blank, text); empty when read
    bool restore = false; // the edit gets the stored bitrate back
};
// ReadOutputParams: older firmware checks the bitrate (1000~70000) and then
// stores bitrate, packet length (a list without a selection keeps the
// loaded byte) and alarm address; the IP page generation stores only the
// alarm address. A refused bitrate stores nothing.
OutputRead ReadOutputParams(TIPEncParam &param, const OutputInput &input, bool ipPageGeneration);

// What the window holds of its device.
struct IPEncData {
    muxscr::MuxScrData mux;          // input ports 0-7 and output port 0 with its PSI
    QByteArray param;                // TIPEncParam, 92 bytes (empty: none)
    // TIPEncIPParam, 184 bytes; empty when the window holds none (a backup
    // written without the TS-over-IP board has none): nothing is then shown
    // of it or sent in its place.
    QByteArray ipParam;
    QByteArray encParam;             // eight channel records (empty: none)
    QByteArray rawInput;             // the received "IPEncAllTS" bytes
    qint32 rawInputLength = 0;       // this window's own received length
    bool hasOutputTable = false;
    QList<quint32> portRates;        // eight words, or none

    // Releases what a show took (the channel and TS-over-IP blocks stay).
    void freeDeviceData();
    // Each program's bitrate is its port's (the trees and the output sum read it).
    void syncProgramRates();
};

// The window's copy of a parameter block becomes the read-back's (see
// muxscr::AdoptReadBack); false when the read-back lacks it.
[[nodiscard]] bool AdoptReadBack(IPEncData &data, const LoadResult &load, const QString &block);

// Decodes a live load: "IPEncAllTS" into the input tables and "IPEncOutputTS"
// into the output table (older firmware), the bitrates and the other blocks.
// False when the output block passed the table's limits (the table stays
// empty); refused input port records are listed in data.mux.refusedInputPorts.
[[nodiscard]] bool TakeLiveLoad(IPEncData &data, const LoadResult &load, bool ipPageGeneration);
// Decodes raw input and output program blocks as at show time. The input
// block gives false when a port record was refused (listed in
// data.mux.refusedInputPorts, its table empty; the other ports read).
[[nodiscard]] bool DecodeInputBlock(IPEncData &data, const QByteArray &bytes);
[[nodiscard]] bool DecodeOutputBlock(IPEncData &data, const QByteArray &bytes);

} // namespace ipenc
