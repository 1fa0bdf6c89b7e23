// The 44-byte TS-over-IP block of the SD and HD encoders (TEncIPParam;
// "EncIPParam", "HDEncIPParam"). Reserved bytes travel unchanged.
#pragma once

#include "core/operations/operationargs.h"
#include "devices/common/netaddress.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace EncIPTexts {
inline const QStringList ProtocolItems = {"UDP", "RTP"};
inline const QStringList IGMPItems = {"Disable", "Enable"};
inline const QString IGMP = QStringLiteral("IGMP");
}  // namespace EncIPTexts

namespace encip {

constexpr int BlockSize = 44;

struct TEncIPParam {
    quint32 StreamIP = 0;
    quint32 StreamNetMask = 0;
    quint32 StreamGateway = 0;
    MacBytes StreamMAC{};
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

// The apply operation of an encoder: Data1 the channel block, Data2 this IP
// block when it is sent too.
OperationArgs ApplyArgs(const QString &operation, const QByteArray &channelBlock,
                        const std::optional<QByteArray> &ipBlock);

}  // namespace encip
