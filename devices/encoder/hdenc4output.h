// What the four-channel HD encoder sends out: the 320-byte output block
// (THDEnc4OutputParam: the multiplex, the trap and host addresses; read as
// "HDEnc4OutPutParam", written as "HDEnc4OutputParam") and the five 80-byte
// TS-over-IP output records of the 400-byte block "HDEnc4IPParam", with the
// read-back checks of their pages, built on copies.
#pragma once

#include "core/device/blocksizes.h"
#include "core/operations/operationargs.h"
#include "devices/common/framemodel.h"
#include "devices/common/netaddress.h"
#include "devices/encoder/checkoutcome.h"
#include "devices/encoder/encodertexts.h"
#include "devices/encoder/hostaddresses.h"
#include "devices/encoder/ipoutputrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace HDEnc4OutTexts {
using namespace EncoderTexts;
using namespace IPOutputTexts;
inline const QString OutputPackLen = QStringLiteral("Output PackLen");
inline const QString OutputProgram = QStringLiteral("Output Program");
inline const QString Encoder = QStringLiteral("Encoder");  // "Encoder1".."Encoder4"
inline const QString IPSource = QStringLiteral("IP Source");
inline const QStringList SourceItems = {"Not used", "Enc1", "Enc2", "Enc3", "Enc4", "Mux"};
inline const QStringList ProtocolItems = {"UDP", "RTP", "RTP+PRO MPEG"};
}  // namespace HDEnc4OutTexts

namespace hdenc4 {

constexpr int OutputBlockSize = DeviceBlocks::HDEnc4Output;
constexpr int IPOutputSize = 80;
constexpr int IPOutputCount = 5;
constexpr int IPOutputBlockSize = IPOutputSize * IPOutputCount;  // 400
constexpr int ProtocolProMpeg = 2;

struct THDEnc4OutputParam : THostAddresses {
    quint16 TSID = 0;
    quint16 PackLen = 0;        // 1..3
    quint16 Bitrate = 0;        // kbit/s
    quint8 ProgramMask = 0;     // bit n: encoder n + 1 in the multiplex
    QByteArray raw = QByteArray(OutputBlockSize, '\0');
};

// Source 0 "Not used", 1-4 "Enc1".."Enc4", 5 "Mux"; protocol 2 "RTP+PRO MPEG".
using TIPOutputParam = ipout::TIPOutputParam;
constexpr ipout::RecordLayout IPOutputLayout{IPOutputSize, 24, 28, 36, 37, 38};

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
struct OutputInput : HostInput {
    QString tsid, bitrate;
    int packLen = -1;
    std::array<bool, 4> encoders{};
};
struct OutputCheck : CheckOutcome<OutField, THDEnc4OutputParam> {
    QStringList badMacGroups;   // MAC groups stored as 0xFF
};
OutputCheck CheckOutput(const THDEnc4OutputParam &stored, const OutputInput &in);

// "IP Output n".
using ipout::IPOutField;
struct IPOutputInput : ipout::ControlsInput {
    int source = -1;
};
using IPOutputCheck = CheckOutcome<IPOutField, TIPOutputParam>;
// `index` 0-4: the messages name output index + 1.
IPOutputCheck CheckIPOutput(const TIPOutputParam &stored, const IPOutputInput &in, int index);

// "SetHDEnc4Param": Data1 the IP outputs, Data2 the output block, Data3 the index cell (0).
OperationArgs OutputArgs(const QByteArray &ipOutputs, const QByteArray &output);

}  // namespace hdenc4
