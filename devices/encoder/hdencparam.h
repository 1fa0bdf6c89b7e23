// The single HD encoder's channel record (THDEncParam, block "HDEncParam":
// 232 bytes used in a 324-byte buffer), the HD value tables that the four-
// channel encoder shares, the firmware gates and the Apply checks. The checks
// work on the control texts and list positions and build the new blocks on
// copies; nothing is committed unless every check passed.
#pragma once

#include "core/device/blocksizes.h"
#include "core/operations/operationargs.h"
#include "devices/common/framemodel.h"
#include "devices/common/netaddress.h"
#include "devices/encoder/encipparam.h"
#include "devices/encoder/sdencoderchannel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace HDEncTexts {
using namespace EncoderTexts;
using namespace IPOutputTexts;
inline const QString FormName = QStringLiteral("FrmHDEnc");
// Captions.
inline const QString VideoMode = QStringLiteral("Video Mode");
inline const QString VideoAverageBitrate = QStringLiteral("Video Average Bitrate");
inline const QString VideoMaxBitrate = QStringLiteral("Video Max Bitrate");
inline const QString VideoMinBitrate = QStringLiteral("Video Min Bitrate");
// Captions of the field checks (messages are caption + " Exceed Value
// Range:" + range, or caption + " Param Format Error").
inline const QString VideoBitrateCheck = QStringLiteral("Video Bitrate");          // Apply's average check
inline const QString VideoBitrateExitFormat = QStringLiteral("Video  Bitrate");    // leaving the average edit
inline const QString VideoMINBitrate = QStringLiteral("Video MIN Bitrate");
inline const QString VideoMAXBitrate = QStringLiteral("Video MAX Bitrate");
// Lists.
inline const QStringList VideoInputItems = {"CVBS", "YPbPr", "HDMI", "SDI"};
inline const QStringList ResolutionItems = {"No Signal",        "1920x1080 59.94i", "1920x1080 50i",
                                            "1280x720 59.94p",  "1280x720 50p",     "720x480 59.94i",
                                            "720x576 50i",      "1920x1080 59.94p", "1920x1080 50p",
                                            "1920x1080 60i",    "1280x720 60p",     "720x480 60i",
                                            "1920x1080 60p"};
inline const QStringList AudioInputItems = {"Analog", "HDMI", "SDI"};
inline const QStringList AudioGainItems = {"-12dB", "-6dB", "0dB", "6dB", "12dB"};
inline const QStringList AudioBitrateItems = {"64", "128", "192", "256", "320", "384"};
inline const QStringList AudioFormatItemsOld = {"AC3", "LPCM", "MPEG-2 AAC", "MPEG-1 Layer II"};
inline const QStringList ProtocolItems = {"UDP", "RTP", "Pro-MPEG"};
}  // namespace HDEncTexts

// The HD value table: texts and codes by kind (TextToCode / CodeToText).
namespace hdvalues {
enum Kind { AudioInputKind = 0, AudioFormatKind = 1, VideoInputKind = 2, GOPKind = 3 };
// nullopt for a text that is not in the kind's list.
[[nodiscard]] std::optional<int> TextToCode(const QString &text, int kind);
// nullopt for a code without a text.
[[nodiscard]] std::optional<QString> CodeToText(int code, int kind);
// The single HD encoder's audio format names: variant 0 before software
// "1.0.9", variant 1 from it.
[[nodiscard]] std::optional<QString> AudioFormatName(int code, int variant);
[[nodiscard]] std::optional<int> AudioFormatCode(const QString &text);
// FEC lists "4".."16": the item of a stored value, -1 outside 4..16.
int FECIndex(int value);
}  // namespace hdvalues

namespace hdenc {

constexpr int UsedSize = DeviceBlocks::HDEncRecord;
constexpr int BufferSize = DeviceBlocks::HDEncBuffer;
constexpr int NameSize = sdenc::NameSize;
// Names are the same 40-byte zero-padded texts as in the SD record.
using sdenc::NameBytes;
using sdenc::NameFromText;
using sdenc::NameText;

struct THDEncParam {
    quint16 VideoInput = 0;       // 1 CVBS .. 4 SDI
    quint16 VideoResolution = 0;  // shown only
    quint16 VideoMode = 0;        // 0 CBR, 1 VBR
    quint16 VideoAverageBitrate = 0;
    quint16 VideoMaxBitrate = 0;
    quint16 VideoMinBitrate = 0;
    quint8 GOP = 0;               // kind 3
    quint16 AudioInput = 0;       // 1 Analog, 2 HDMI, 3 SDI
    quint16 AudioGain = 0;        // list position
    quint16 AudioBitrate = 0;     // kbit/s itself
    quint16 AudioFormat = 0;      // 1..4
    quint32 SystemBitrate = 0;
    quint16 PMTPID = 0;
    quint16 VideoPID = 0;
    quint16 AudioPID = 0;
    quint16 PCRPID = 0;
    NameBytes ServiceName{};
    NameBytes ProviderName{};
    quint16 TSID = 0;
    quint16 ServiceID = 0;
    quint16 PacketSize = 0;       // 1..3
    IPv4Bytes HostIP{};
    IPv4Bytes HostNetMask{};
    IPv4Bytes HostGateway{};
    IPv4Bytes AlarmIP{};
    MacBytes HostMAC{};
    QByteArray raw = QByteArray(BufferSize, '\0');  // the block as taken over
};

// A block of 232 (a backup file) to 324 bytes (a load); nullopt otherwise.
[[nodiscard]] std::optional<THDEncParam> Decode(const QByteArray &block);
// The taken-over bytes with every field written over them (same size).
QByteArray Encode(const THDEncParam &param);

// Firmware gates.
struct Gates {
    int audioFormatVariant = 0;  // 1 from software "1.0.9"
    bool aac = false;            // variant 1 lists "AAC" (hardware "1.0.3" on)
    bool proMpeg = false;        // software "1.3.3" on
    bool packetSize = false;     // software "1.2.2" on
    bool gopAndSystem = false;   // software "1.4.2" on
    bool hw113 = false;          // hardware exactly "1.1.3": no SDI, no IP page
};
Gates GatesOf(const QString &softwareVersion, const QString &hardwareVersion);
QStringList AudioFormatItems(const Gates &gates);
QStringList VideoInputItems(const Gates &gates);
QStringList AudioInputItems(const Gates &gates);
QStringList ProtocolItems(const Gates &gates);

// The edits a failed check sets back from the stored record.
enum class HDField {
    PMTPID, PCRPID, VideoPID, AudioPID, Average, Minimum, Maximum, ServiceName, ProviderName, TSID, ServiceID,
    SystemBitrate,
};

// The range checks of the edits, as Apply and the exit checks use them.
IntegerField FieldRule(HDField field);
// Leaving the average bitrate edit: "Video Average Bitrate" for a value out
// of range, "Video  Bitrate" for a text that is not a number.
FieldResult CheckAverageOnExit(const QString &text);

// What the controls hold: edit texts, list positions (-1: none) and texts.
struct HDEncInput {
    QString pmtPid, pcrPid, videoPid, audioPid, average, minimum, maximum;
    QString serviceName, providerName, tsid, serviceId, systemBitrate;
    int videoMode = -1, videoInput = -1, audioInput = -1, audioGain = -1, packetSize = -1;
    QString audioBitrateText, audioFormatText, gopText;
};
using HDEncIPInput = encip::IPPageInput;

struct HDEncApply {
    bool ok = false;
    QStringList messages;        // information boxes, in order
    QStringList badMacGroups;    // MAC groups stored as 0xFF (the Apply goes on)
    QList<HDField> restore;      // edits set back from the stored record
    QByteArray hdBlock;          // the new blocks when ok
    std::optional<QByteArray> ipBlock;
};
// `ipBlock` is the window's IP block (none for hardware "1.1.3"); the IP page
// is read only when there is one.
HDEncApply CheckHDEncApply(const QByteArray &hdBlock, const std::optional<QByteArray> &ipBlock,
                           const HDEncInput &in, const HDEncIPInput &ip, const Gates &gates);

// "SetHDEncoder": Data1 the HD block, Data2 the IP block when there is one.
OperationArgs HDEncApplyArgs(const QByteArray &hdBlock, const std::optional<QByteArray> &ipBlock);

}  // namespace hdenc
