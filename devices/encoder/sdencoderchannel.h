// The 324-byte SD encoder channel record (TEncChannelParam): system, video
// and audio settings and the four PIDs of one channel. The stand-alone SD
// encoder has one; the IP encoders and the multiplexer-scrambler keep eight
// back to back (2592 bytes). Bytes that no page edits travel unchanged.
//
// The checks run on the texts and list positions of a channel's controls and
// build the new record on a copy; nothing is committed unless all passed.
#pragma once

#include "core/device/blocksizes.h"
#include "core/operations/operationargs.h"
#include "devices/common/framemodel.h"
#include "devices/common/namechars.h"
#include "devices/common/netaddress.h"
#include "devices/encoder/checkoutcome.h"
#include "devices/encoder/encodertexts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace EncTexts {
using namespace EncoderTexts;
inline const QString KHz = QStringLiteral("KHz");
inline const QString Channel = QStringLiteral("Channel ");
inline const QString ApplyAll = QStringLiteral("Apply All");
// Messages.
inline const QString BitrateSum = QStringLiteral("Video Bitrate and Audio Bitrate Must Be Smaller then System Bitrate ");
inline const QString ParamFormatError = QStringLiteral("Param Format Error");
// Lists.
inline const QStringList VideoInputItems = {"CVBS1", "CVBS2", "SDI1", "SDI2"};
inline const QStringList VideoInputItemsNew = {"CVBS1", "CVBS2", "SDI"};  // SD encoder from "2.0.0"
inline const QStringList PageAudioInputItems = {"Analog", "SDI1", "SDI2", ""};
inline const QStringList EncoderAudioInputItems = {"Analog", "SDI CH1", "SDI CH2"};
}  // namespace EncTexts

namespace sdenc {

constexpr int RecordSize = DeviceBlocks::EncChannel;
constexpr int ChannelCount = 8;
constexpr int BlockSize = RecordSize * ChannelCount;  // 2592
constexpr int NameSize = 40;

using NameBytes = std::array<quint8, NameSize>;

struct TEncChannelParam {
    quint16 VideoResolution = 0;
    quint16 VideoInput = 0;
    quint16 VideoFormat = 0;
    quint32 VideoBitrate = 0;
    quint16 Brightness = 0;
    quint16 Contrast = 0;
    quint16 Saturation = 0;
    quint16 Hue = 0;
    quint16 AudioInput = 0;       // list position + 1
    quint16 AudioVolume = 0;
    quint16 AudioSampleRate = 0;
    quint16 AudioBitrate = 0;     // kbit/s itself
    quint16 AudioLayer = 0;
    quint16 AudioMode = 0;
    quint32 SystemBitrate = 0;
    quint16 PMTPID = 0;
    quint16 VideoPID = 0;
    quint16 AudioPID = 0;
    quint16 PCRPID = 0;
    quint16 RateMode = 0;
    quint16 PacketSize = 0;       // list position + 1
    NameBytes ServiceName{};
    NameBytes ProviderName{};
    quint16 TSID = 0;
    quint16 ServiceID = 0;
    // The stand-alone SD encoder's host addresses (bytes 300-321).
    IPv4Bytes HostIP{};
    IPv4Bytes HostNetMask{};
    IPv4Bytes HostGateway{};
    IPv4Bytes AlarmIP{};
    MacBytes HostMAC{};
    QByteArray raw = QByteArray(RecordSize, '\0');  // the record as loaded
};

// nullopt unless the record is exactly 324 bytes.
[[nodiscard]] std::optional<TEncChannelParam> Decode(const QByteArray &record);
QByteArray Encode(const TEncChannelParam &param);

// The eight-record block: nullopt unless exactly 2592 bytes.
[[nodiscard]] std::optional<std::array<TEncChannelParam, ChannelCount>> DecodeBlock(const QByteArray &block);
QByteArray EncodeBlock(const std::array<TEncChannelParam, ChannelCount> &channels);

// A name's bytes up to the first zero byte, as 8-bit text.
QString NameText(const NameBytes &name);
NameBytes NameFromText(const QString &text);
// Stores a name edit's trimmed text; a text that still reads as the stored
// name (trimmed or not) leaves the field's bytes as loaded, those after its
// terminator and blanks around it included.
void StoreName(NameBytes &field, const QString &text);
using devcommon::NameCharsRefusal;

// Display helpers: a list position outside the list shows no selection (-1).
int ListIndex(int value, int count);
int AudioBitrateIndex(quint16 bitrate);

// The controls that a failed check sets back from the record.
enum class EncField {
    SystemBitrate, PMTPID, PCRPID, VideoPID, AudioPID, VideoBitrate, AudioBitrate,
    ServiceName, ProviderName, TSID, ServiceID,
    Brightness, Contrast, Saturation, Hue, AudioVolume,
};

// What a channel's controls hold: edit texts and list positions (-1: none).
struct ChannelInput {
    QString systemBitrate, pmtPid, pcrPid, videoPid, audioPid, videoBitrate;
    QString brightness, contrast, saturation, hue, audioVolume;
    QString audioBitrateText;  // the audio bitrate box's text
    int rateMode = -1, videoInput = -1, videoFormat = -1, videoResolution = -1, audioBitrate = -1,
        audioInput = -1, audioLayer = -1, audioSampleRate = -1, audioMode = -1;
    // Stand-alone SD encoder only.
    int packetSize = -1;
    QString serviceName, providerName, tsid, serviceId;
    QList<int> otherLists;  // further lists that must have a selection
};

struct ChannelRules {
    QString prefix;  // "Channel n " on the IP encoders' pages
    IntegerField systemBitrate;
    IntegerField videoBitrate;
    bool names = false;       // service and provider names
    bool ids = false;         // TS ID and service ID
    bool packetSize = false;
};
// The channel pages of the IP encoders and the multiplexer-scrambler (channel 0-7).
ChannelRules PageRules(int channel);
// The stand-alone SD encoder, by its software version.
ChannelRules EncoderRules(const QString &softwareVersion);
[[nodiscard]] bool EncoderHasNames(const QString &softwareVersion);
[[nodiscard]] bool EncoderHasIds(const QString &softwareVersion);
[[nodiscard]] bool EncoderHasIP(const QString &softwareVersion);
IntegerField PidField(const QString &caption, const QString &prefix);
IntegerField IdField(const QString &caption);
// A two-digit picture or volume edit (0~99) over a 16-bit field: a text that
// reads as the stored value passes whatever it is, so an unedited value
// goes back as stored; an edited one must be 0~99, never cut to 16 bits.
// A text that is not a number is a format error.
FieldResult CheckTwoDigitField(const QString &text, quint16 stored, const IntegerField &field);

struct CheckResult : CheckOutcome<EncField, TEncChannelParam> {
    bool invalidType = false;   // the last message is "InvalidType" (main window message)
};
// Checks the controls against the stored record and builds the new record.
CheckResult CheckChannel(const TEncChannelParam &stored, const ChannelInput &in, const ChannelRules &rules);

// Operation arguments of the encoder-channel operations: Data1 the block,
// Data2 the channel index cell for the one-channel operations.
OperationArgs ChannelApplyArgs(const QString &operation, const QByteArray &block, std::optional<int> channel);

}  // namespace sdenc
