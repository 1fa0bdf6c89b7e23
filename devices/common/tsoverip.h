// The stream interface that every TS-over-IP block starts with, and the
// 184-byte TS-over-IP block of the IP encoders ("IPEncIPParam",
// "IPEncMuxIPParam"): the stream interface and eight outputs, one per
// encoder channel. Reserved bytes travel unchanged.
#pragma once

#include "core/device/blocksizes.h"
#include "devices/common/netaddress.h"
#include "psi/recordviews.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace TsIpTexts {
inline const QString StreamIP = QStringLiteral("Stream IP ");
inline const QString StreamNetMask = QStringLiteral("Stream NetMask");
inline const QString StreamGateway = QStringLiteral("Stream Gateway");
inline const QString StreamMAC = QStringLiteral("Stream MAC Address");
inline const QString Protocol = QStringLiteral("Protocol");
inline const QString DestinationIP = QStringLiteral("Destination  IP");
inline const QString DestinationPort = QStringLiteral("Destination  Port");
inline const QString SourcePort = QStringLiteral("Source Port");
inline const QString ChannelNo = QStringLiteral("Channel No.");
inline const QString Channel = QStringLiteral("Channel ");
inline const QString UDP = QStringLiteral("UDP");
inline const QString RTP = QStringLiteral("RTP");
inline const QString Disable = QStringLiteral("Disable");
inline const QString TSIPParameters = QStringLiteral("TS IP Parameters");
inline const QString HostIPParameters = QStringLiteral("Host IP Parameters");
inline const QString IPParameters = QStringLiteral("IP Parameters");
inline const QString HostIP = QStringLiteral("Host IP ");
inline const QString HostNetMask = QStringLiteral("Host NetMask");
inline const QString HostGateway = QStringLiteral("Host Gateway");
inline const QString HostMAC = QStringLiteral("Host MAC Address");
inline const QString AlarmIP = QStringLiteral("Alarm  IP");
inline const QString DefaultDestPort = QStringLiteral("3000");
inline const QString DefaultSourcePort = QStringLiteral("3001");
// The MAC edits' mask: six groups of two characters, upper case.
inline const QString MacMask = QStringLiteral(">NN-NN-NN-NN-NN-NN;_");
}  // namespace TsIpTexts

namespace tsip {

constexpr int BlockSize = DeviceBlocks::TsIpBlock;
constexpr int OutputCount = 8;
constexpr quint8 ProtocolDisabled = 255;
// Positions in the eight-row page's protocol lists.
constexpr int ListUDP = 0;
constexpr int ListRTP = 1;
constexpr int ListDisable = 2;

// The stream interface at the head of a TS-over-IP block: address, mask
// and gateway at bytes 0, 4 and 8, the MAC at byte 16.
struct TStreamInterface {
    quint32 StreamIP = 0;
    quint32 StreamNetMask = 0;
    quint32 StreamGateway = 0;
    MacBytes StreamMAC{};
};
void ReadStreamInterface(const psi::LeView<const uint8_t> &block, TStreamInterface &stream);
void WriteStreamInterface(const psi::LeView<uint8_t> &block, const TStreamInterface &stream);

// The stream controls of a page.
struct StreamInput {
    IPv4Bytes streamIP{};
    IPv4Bytes streamNetMask{};
    IPv4Bytes streamGateway{};
    QString macText;
};
// Stores the controls into `stream`; MAC groups that are not hexadecimal
// are stored as 0xFF and listed in `badMacGroups`.
void StoreStreamInput(TStreamInterface &stream, const StreamInput &input, QStringList *badMacGroups);

struct TsIpOutput {
    quint8 protocol = 0;  // 0 UDP, 1 RTP, 255 disabled
    quint32 destIP = 0;
    quint16 destPort = 0;
    quint16 sourcePort = 0;
    bool operator==(const TsIpOutput &) const = default;
};

struct TIPEncIPParam : TStreamInterface {
    std::array<TsIpOutput, OutputCount> outputs{};
    QByteArray raw = QByteArray(BlockSize, '\0');  // the block as loaded
};

// nullopt when the block is not exactly 184 bytes.
[[nodiscard]] std::optional<TIPEncIPParam> Decode(const QByteArray &block);
// The loaded bytes with every field written over them.
QByteArray Encode(const TIPEncIPParam &param);

// What the page's controls hold when it is read back.
struct RowInput {
    int protocolIndex = -1;  // list position, -1 for no selection
    IPv4Bytes destIP{};
    QString destPort;
    QString sourcePort;
    // The operator picked an item of the list since it was shown (the
    // shown one too): the row is written as the list says.
    bool chosen = false;
    // The protocol byte the list was shown for (none: the block's). A list
    // left as shown sends it, also over a block read back since that holds
    // another (the page sends what it shows).
    std::optional<quint8> shownProtocol = std::nullopt;
};
struct PageInput : StreamInput {
    QList<RowInput> rows;  // one row (output page) or eight (IP page)
};

// The protocol stored for a list position: the eight-row lists store 255
// for "Disable"; no selection stores 255 in both.
quint8 ProtocolFromList(int index, bool eightRows);
// The list position shown for a stored protocol (-1: no selection).
int ListFromProtocol(quint8 protocol, bool eightRows);
// A row is greyed when its protocol is 255 (show) or its list is at "Disable".
[[nodiscard]] inline bool RowDisabled(quint8 protocol) { return protocol == ProtocolDisabled; }

struct ReadResult {
    std::optional<TIPEncIPParam> param;  // set when every field converted
    QString error;                       // the conversion error otherwise
    QStringList badMacGroups;            // MAC groups stored as 0xFF
};
// Reads the page back into a copy of `current`: row n into output n, the
// other outputs unchanged. A protocol list left where the stored value
// showed it keeps the stored value. Ports are stored in 16 bits (modulo 65536).
// A port that is not a number refuses the whole read, and `current` keeps
// every field: a page stored field by field up to the bad port would leave
// the window (and a backup saved from it) with values the device never got.
ReadResult ReadPage(const TIPEncIPParam &current, const PageInput &input);

}  // namespace tsip
