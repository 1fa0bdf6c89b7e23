// The 44-byte TS-over-IP block of the SD and HD encoders (TEncIPParam;
// "EncIPParam", "HDEncIPParam"). Reserved bytes travel unchanged.
#pragma once

#include "core/device/blocksizes.h"
#include "core/operations/operationargs.h"
#include "devices/common/tsoverip.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace EncIPTexts {
inline const QStringList ProtocolItems = {"UDP", "RTP"};
inline const QStringList IGMPItems = {"Disable", "Enable"};
inline const QString IGMP = QStringLiteral("IGMP");
}  // namespace EncIPTexts

namespace encip {

constexpr int BlockSize = DeviceBlocks::EncIPBlock;

struct TEncIPParam : tsip::TStreamInterface {
    quint16 IGMP = 0;            // 0 "Disable", 1 "Enable"
    quint8 Protocol = 0;         // 0 UDP, 1 RTP, 2 Pro-MPEG
    quint32 DestIP = 0;
    quint16 DestPort = 0;
    quint8 FECColumnOffset = 0;
    quint8 FECColumnNA = 0;
    QByteArray raw = QByteArray(BlockSize, '\0');
};

// nullopt unless exactly 44 bytes.
[[nodiscard]] std::optional<TEncIPParam> Decode(const QByteArray &block);
QByteArray Encode(const TEncIPParam &param);

// What the IP page of the SD and HD encoder windows holds: the stream
// controls, list positions (-1: none) and texts.
struct IPPageInput : tsip::StreamInput {
    int protocol = -1;
    int igmp = -1;
    int fecOffset = -1;  // the FEC lists ("4".."16") of a Pro-MPEG device
    int fecNA = -1;
    IPv4Bytes destIP{};
    IPv4Bytes alarmIP{};  // stored in the channel block, not here
    QString destPort;
};
// Stores the page into `param` with the destination port already read;
// the FEC lists count only for the Pro-MPEG protocol (2).
void StorePage(TEncIPParam &param, const IPPageInput &page, qint64 destPort, QStringList *badMacGroups);

// The apply operation of an encoder: Data1 the channel block, Data2 this IP
// block when it is sent too.
OperationArgs ApplyArgs(const QString &operation, const QByteArray &channelBlock,
                        const std::optional<QByteArray> &ipBlock);

}  // namespace encip
