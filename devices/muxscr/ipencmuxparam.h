// The IP encoder-multiplexer's 92-byte output and host block
// ("IPEncMuxParam"), the rules of its "Basic Parameters" page and the port
// names of its lookup table. Bytes no field covers (7, 12-67, 90-91) travel
// back unchanged. The IP encoder's window reads the same block through this
// codec (ipencblocks.h).
#pragma once

#include "core/device/blocksizes.h"
#include "devices/common/netaddress.h"
#include "devices/muxscr/muxscrparams.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace ipencmux {

inline constexpr int ParamSize = DeviceBlocks::IPEncParam;
inline constexpr quint32 MinBitrate = 1000;
inline constexpr quint32 MaxBitrate = 160000;

namespace Cap {
inline constexpr uint32_t EncoderMask = 0x0F;
inline constexpr uint32_t FixedOutput = 0x100;  // output mode, packet length, bitrate greyed
inline constexpr uint32_t TsOverIp = 0x1000;
inline constexpr uint32_t NoPicture = 0x8000;   // read by the encoder channel pages
}  // namespace Cap
inline int EncoderCount(uint32_t capability) { return int(capability & Cap::EncoderMask); }
[[nodiscard]] inline bool HasEncoders(uint32_t capability) { return EncoderCount(capability) != 0; }
[[nodiscard]] inline bool HasTsOverIp(uint32_t capability) { return capability & Cap::TsOverIp; }
// Channel tabs shown: 4 or 8; 0 leaves the page as built.
int ChannelTabs(uint32_t capability);

struct TIPEncMuxParam {
    QByteArray raw = QByteArray(ParamSize, '\0');  // the block as taken over
    quint32 OutputBitrate = 0;
    quint8 PacketLength = 0;
    quint8 OutputMode = 0;
    quint8 PSIEnable = 0;                 // bit 0 PAT, 1 PMT, 2 NIT, 3 SDT
    std::array<quint8, 4> Intervals{};    // PAT, PMT, NIT, SDT: 1-5 = 100-500 ms
    quint32 HostIP = 0, HostNetMask = 0, HostGateway = 0, AlarmIP = 0;  // first number lowest
    std::array<quint8, 6> HostMAC{};
};

// A short block is padded with zeros, a long one cut.
TIPEncMuxParam DecodeIPEncMuxParam(const QByteArray &block);
QByteArray EncodeIPEncMuxParam(const TIPEncMuxParam &param);
// "12-34-56-78-AA-AB".
using ::MacText;

// What the "Basic Parameters" controls hold: the multiplexer-scrambler's
// page (no period; -1 for an interval byte 0 or above 5) and the alarm
// address of the TS-over-IP tab.
struct BasicControls : muxscr::BasicControls {
    quint32 alarmIP = 0;
};
BasicControls BasicControlsOf(const TIPEncMuxParam &param);

struct BasicStore {
    bool ok = true;
    QString message;  // shown (information box) when not ok
    bool restoreBitrate = false;  // the edit shows the stored bitrate again
};
// Reads the controls back. A bitrate that is not a number stores nothing; a
// bitrate out of 1000~160000 stores every other field and keeps the old rate.
BasicStore StoreBasicParams(const BasicControls &in, TIPEncMuxParam &param);

// ---- lookup table -------------------------------------------------------
// "ASI 1", "ASI 2" (ports 8, 9) with encoders, else "ASI 1".."ASI 10" (0-9).
QStringList LutPortNames(bool encoders);
using muxscr::LutFirstPort;
QString LutPortText(int port, bool encoders);

}  // namespace ipencmux
