// What the four-channel HD encoder sends out: the 320-byte output block
// (THDEnc4OutputParam: the multiplex, the trap and host addresses; read as
// "HDEnc4OutPutParam", written as "HDEnc4OutputParam") and the five 80-byte
// TS-over-IP output records of the 400-byte block "HDEnc4IPParam", with the
// read-back checks of their pages, built on copies.
#pragma once

#include "core/operations/operationargs.h"
#include "devices/common/framemodel.h"
#include "devices/common/netaddress.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace HDEnc4OutTexts {
inline const QString MuxParameters = QStringLiteral("Mux Parameters");
inline const QString IPOutput = QStringLiteral("IP Output ");  // tab "IP Output 1"; messages "IP Output 3..."
inline const QString TSID = QStringLiteral("TS ID");
inline const QString OutputPackLen = QStringLiteral("Output PackLen");
inline const QString OutputBitrate = QStringLiteral("Output Bitrate");
inline const QString OutputProgram = QStringLiteral("Output Program");
inline const QString Encoder = QStringLiteral("Encoder");  // "Encoder1".."Encoder4"
inline const QString TrapIP = QStringLiteral("Trap IP Address");
inline const QString IPSource = QStringLiteral("IP Source");
inline const QString Protocol = QStringLiteral("Protocol");
inline const QString SourceIP = QStringLiteral("Source IP ");
inline const QString SourceNetMask = QStringLiteral("Source NetMask");
inline const QString SourceGateway = QStringLiteral("Source Gateway");
inline const QString SourcePort = QStringLiteral("Source  Port");
inline const QString DestinationIP = QStringLiteral("Destination  IP");
inline const QString DestinationPort = QStringLiteral("Destination  Port");
inline const QString FECColumnOffset = QStringLiteral("FEC Column Offset Number");
inline const QString FECColumnNA = QStringLiteral("FEC Column NA Number");
inline const QString IGMP = QStringLiteral("IGMP");
inline const QString KbpsSuffix = QStringLiteral(" Kbps");
inline const QStringList PackLenItems = {"188", "204 FEC OFF", "204 FEC ON"};
inline const QStringList SourceItems = {"Not used", "Enc1", "Enc2", "Enc3", "Enc4", "Mux"};
inline const QStringList ProtocolItems = {"UDP", "RTP", "RTP+PRO MPEG"};
inline const QStringList IGMPItems = {"Disable", "Enable"};
}  // namespace HDEnc4OutTexts

namespace hdenc4 {

constexpr int OutputBlockSize = 320;
constexpr int IPOutputSize = 80;
constexpr int IPOutputCount = 5;
constexpr int IPOutputBlockSize = IPOutputSize * IPOutputCount;  // 400
constexpr int ProtocolProMpeg = 2;

struct THDEnc4OutputParam {
    quint16 TSID = 0;
    quint16 PackLen = 0;        // 1..3
    quint16 Bitrate = 0;        // kbit/s
    quint8 ProgramMask = 0;     // bit n: encoder n + 1 in the multiplex
    quint32 TrapIP = 0;
    quint32 HostIP = 0;
    quint32 HostNetMask = 0;
    quint32 HostGateway = 0;
    MacBytes HostMAC{};
    QByteArray raw = QByteArray(OutputBlockSize, '\0');
};

struct TIPOutputParam {
    quint8 Source = 0;          // 0 "Not used", 1-4 "Enc1".."Enc4", 5 "Mux"
    quint8 Protocol = 0;        // 0 UDP, 1 RTP, 2 RTP+PRO MPEG
    quint32 SourceIP = 0;
    quint32 SourceNetMask = 0;
    quint32 SourceGateway = 0;
    quint16 SourcePort = 0;
    quint32 DestIP = 0;
    quint16 DestPort = 0;
    quint8 FECColumnOffset = 0; // 4..16
    quint8 FECColumnNA = 0;
    quint8 IGMP = 0;
    QByteArray raw = QByteArray(IPOutputSize, '\0');
};

// nullopt unless the block has exactly its size.
[[nodiscard]] std::optional<THDEnc4OutputParam> DecodeOutput(const QByteArray &block);
QByteArray EncodeOutput(const THDEnc4OutputParam &param);
[[nodiscard]] std::optional<TIPOutputParam> DecodeIPOutput(const QByteArray &record);
QByteArray EncodeIPOutput(const TIPOutputParam &param);
// Output `index` (0-4) of the 400-byte block; nullopt for another size.
[[nodiscard]] std::optional<TIPOutputParam> IPOutputOf(const QByteArray &block, int index);
QByteArray WithIPOutput(QByteArray block, int index, const TIPOutputParam &param);

// "Mux Parameters".
enum class OutField { TSID, Bitrate };
struct OutputInput {
    QString tsid, bitrate;
    int packLen = -1;
    std::array<bool, 4> encoders{};
    IPv4Bytes trapIP{}, hostIP{}, hostNetMask{}, hostGateway{};
    QString macText;
};
struct OutputCheck {
    bool ok = false;
    QStringList messages;
    QList<OutField> restore;
    QStringList badMacGroups;   // MAC groups stored as 0xFF
    THDEnc4OutputParam value;
};
OutputCheck CheckOutput(const THDEnc4OutputParam &stored, const OutputInput &in);

// "IP Output n".
enum class IPOutField { SourcePort, DestPort };
struct IPOutputInput {
    int source = -1, protocol = -1, fecOffset = -1, fecNA = -1, igmp = -1;
    IPv4Bytes sourceIP{}, sourceNetMask{}, sourceGateway{}, destIP{};
    QString sourcePort, destPort;
};
struct IPOutputCheck {
    bool ok = false;
    QStringList messages;
    QList<IPOutField> restore;
    TIPOutputParam value;
};
// `index` 0-4: the messages name output index + 1.
IPOutputCheck CheckIPOutput(const TIPOutputParam &stored, const IPOutputInput &in, int index);

// "SetHDEnc4Param": Data1 the IP outputs, Data2 the output block, Data3 the index cell (0).
OperationArgs OutputArgs(const QByteArray &ipOutputs, const QByteArray &output);

}  // namespace hdenc4
