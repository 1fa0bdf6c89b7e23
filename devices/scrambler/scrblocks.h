// The scrambler's device blocks as the window edits them: the 100-byte
// parameter record with its four CA channels, the access-criteria list and
// the per-channel fields of the program records. Codecs are explicit
// little-endian; bytes no field covers travel back unchanged.
#pragma once

#include "core/device/blocksizes.h"
#include "psi/recordviews.h"

#include <QByteArray>
#include <QList>
#include <array>
#include <optional>

namespace scr {

constexpr int ParamSize = DeviceBlocks::ScrParam;
constexpr int ChannelCount = 4;
constexpr int ACEntrySize = DeviceBlocks::ScrACEntry;
constexpr int ACIndexTextSize = 12;
constexpr int ACDataSize = 80;
constexpr int MaxACEntries = 60;

struct TScrCAChannel {
    quint32 ECMGIP = 0;       // first dotted number in the lowest byte
    quint16 ECMGPort = 0;
    quint16 EMMGTCPPort = 0;
    quint16 EMMPID = 0;
    quint16 EMMGUDPPort = 0;
    quint32 SuperCASID = 0;   // CAS ID high half, Sub CAS ID low half
    quint16 ECMChannelID = 0;
};

struct TScrParam {
    QByteArray raw = QByteArray(ParamSize, '\0');  // the record as loaded
    quint16 ChannelUse = 0;
    quint16 CryptoPeriod = 0;
    quint32 OutputBitrate = 0;
    quint8 PacketLength = 0;
    std::array<quint8, ChannelCount> EMMGMode{};
    quint8 InputPort = 0;
    std::array<TScrCAChannel, ChannelCount> Channel{};

    [[nodiscard]] bool channelUsed(int k) const { return k >= 1 && k <= ChannelCount && (ChannelUse >> (k - 1)) & 1; }
    void setChannelUsed(int k, bool on);
    quint16 casId(int k) const { return quint16(Channel[std::size_t(k - 1)].SuperCASID >> 16); }
};

// Nothing for a record shorter than 100 bytes.
[[nodiscard]] std::optional<TScrParam> DecodeScrParam(const QByteArray &bytes);
QByteArray EncodeScrParam(const TScrParam &param);
// The channel-use flags of channels 1-4.
std::array<bool, ChannelCount> ChannelUseFlags(const TScrParam &param);

struct TACEntry {
    QByteArray IndexText;  // up to 12 bytes
    QByteArray Data;       // up to 80 bytes
    friend bool operator==(const TACEntry &, const TACEntry &) = default;
};
using ACArray = QList<TACEntry>;

// Whole 96-byte entries of the first `received` bytes (clamped to the block).
ACArray DecodeACArray(const QByteArray &block, int received);
QByteArray EncodeACArray(const ACArray &list);
// As EncodeACArray, but an entry that still equals the entry `loaded` holds
// at its position goes back as those 96 bytes: the bytes past its index
// text and data are the device's.
QByteArray EncodeACArrayOver(const ACArray &list, const QByteArray &loaded);

// Per-channel fields of a program record that the window edits. Channel k
// is 1-4; stream s is 0-19.
struct ProgramCA {
    static quint8 programAC(const psi::TScrProgram &p, int k) { return p.programEcmChannel(std::size_t(k - 1)); }
    static quint16 programECM(const psi::TScrProgram &p, int k) { return p.programEcmPid(std::size_t(k - 1)); }
    static quint8 streamAC(const psi::TScrProgram &p, int k, int s)
    {
        return p.streamEcmChannel(std::size_t(k - 1), std::size_t(s));
    }
    static quint16 streamECM(const psi::TScrProgram &p, int k, int s)
    {
        return p.streamEcmPid(std::size_t(k - 1), std::size_t(s));
    }
    static void setProgramAC(psi::TScrProgram &p, int k, quint8 v) { p.setProgramEcm(std::size_t(k - 1), v, programECM(p, k)); }
    static void setProgramECM(psi::TScrProgram &p, int k, quint16 v) { p.setProgramEcm(std::size_t(k - 1), programAC(p, k), v); }
    static void setStreamAC(psi::TScrProgram &p, int k, int s, quint8 v)
    {
        p.setStreamEcm(std::size_t(k - 1), std::size_t(s), v, streamECM(p, k, s));
    }
    static void setStreamECM(psi::TScrProgram &p, int k, int s, quint16 v)
    {
        p.setStreamEcm(std::size_t(k - 1), std::size_t(s), streamAC(p, k, s), v);
    }
};

// Fields of a program record the tree shows besides those of TScrProgram.
quint16 ProgramTSIndex(const psi::TScrProgram &p);
QByteArray ProgramProvider(const psi::TScrProgram &p);

}  // namespace scr
