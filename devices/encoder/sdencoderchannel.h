// The 324-byte SD encoder channel record (TEncChannelParam): system, video
// and audio settings and the four PIDs of one channel. The stand-alone SD
// encoder has one; the IP encoders and the multiplexer-scrambler keep eight
// back to back (2592 bytes). Bytes that no page edits travel unchanged.
//
// The checks run on the texts and list positions of a channel's controls and
// build the new record on a copy; nothing is committed unless all passed.
#pragma once

#include "devices/common/framemodel.h"
#include "devices/common/netaddress.h"
#include "core/operations/operationargs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace EncTexts {
// Group boxes and captions of a channel page.
inline const QString SystemParameters = QStringLiteral("System Parameters");
inline const QString VideoParameters = QStringLiteral("Video Parameters");
inline const QString AudioParameters = QStringLiteral("Audio Parameters");
inline const QString SystemBitrate = QStringLiteral("System Bitrate");
inline const QString PMTPID = QStringLiteral("PMT PID");
inline const QString PCRPID = QStringLiteral("PCR PID");
inline const QString VIDPID = QStringLiteral("VID PID");
inline const QString AUDPID = QStringLiteral("AUD PID");
inline const QString OutputMode = QStringLiteral("Output Mode");
inline const QString VideoInput = QStringLiteral("Video Input");
inline const QString VideoFormat = QStringLiteral("Video Format");
inline const QString VideoResolution = QStringLiteral("Video Resolution");
inline const QString VideoBitrate = QStringLiteral("Video Bitrate");
inline const QString VideoBrightness = QStringLiteral("Video Brightness");
inline const QString VideoContrast = QStringLiteral("Video Contrast");
inline const QString VideoSaturation = QStringLiteral("Video Saturation");
inline const QString VideoHue = QStringLiteral("Video Hue");
inline const QString AudioInput = QStringLiteral("Audio Input");
inline const QString AudioBitrate = QStringLiteral("Audio Bitrate");
inline const QString AudioSamplingRate = QStringLiteral("Audio Sampling Rate");
inline const QString AudioLayer = QStringLiteral("Audio Layer");
inline const QString AudioEsMode = QStringLiteral("Audio Es Mode");
inline const QString AudioVolume = QStringLiteral("Audio Volume");
inline const QString PacketSize = QStringLiteral("Packet Size");
inline const QString ServiceName = QStringLiteral("Service Name");
inline const QString ServiceProviderName = QStringLiteral("Service Provider Name");
inline const QString TSID = QStringLiteral("TS ID");
inline const QString ServiceID = QStringLiteral("Service ID");
inline const QString Kbps = QStringLiteral("Kbps");
inline const QString KHz = QStringLiteral("KHz");
inline const QString Channel = QStringLiteral("Channel ");
inline const QString ApplyAll = QStringLiteral("Apply All");
// Messages.
inline const QString BitrateSum = QStringLiteral("Video Bitrate and Audio Bitrate Must Be Smaller then System Bitrate ");
inline const QString ParamFormatError = QStringLiteral("Param Format Error");
inline const QString NameTooLong = QStringLiteral("Service Name Exceed LengthLimit 40!");
// Lists.
inline const QStringList ResolutionItems = {"D1", "HD1", "SIF", "QSIF"};
inline const QStringList VideoInputItems = {"CVBS1", "CVBS2", "SDI1", "SDI2"};
inline const QStringList VideoInputItemsNew = {"CVBS1", "CVBS2", "SDI"};  // SD encoder from "2.0.0"
inline const QStringList VideoFormatItems = {"PAL", "NTSC"};
inline const QStringList PageAudioInputItems = {"Analog", "SDI1", "SDI2", ""};
inline const QStringList EncoderAudioInputItems = {"Analog", "SDI CH1", "SDI CH2"};
inline const QStringList SampleRateItems = {"32", "44.1", "48"};
inline const QStringList AudioBitrateItems = {"32", "64", "128", "192", "256", "320", "384"};
inline const QStringList LayerItems = {"Layer I", "Layer II"};
inline const QStringList AudioModeItems = {"Stereo", "Joint Stereo", "Dual Channel", "Single Channel "};
inline const QStringList RateModeItems = {"CBR", "VBR"};
inline const QStringList PacketSizeItems = {"188", "204 FEC OFF", "204 FEC ON"};
}  // namespace EncTexts

namespace sdenc {

constexpr int RecordSize = 324;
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

// Display helpers: a list position outside the list shows no selection (-1).
int ListIndex(int value, int count);
int AudioBitrateIndex(quint16 bitrate);

// The controls that a failed check sets back from the record.
enum class EncField {
    SystemBitrate, PMTPID, PCRPID, VideoPID, AudioPID, VideoBitrate, AudioBitrate,
    ServiceName, ProviderName, TSID, ServiceID,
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

struct CheckResult {
    bool ok = false;
    bool invalidType = false;   // the last message is "InvalidType" (main window message)
    QStringList messages;       // shown in order, information boxes with OK
    QList<EncField> restore;    // controls set back from the stored record
    TEncChannelParam value;     // the record to commit when ok
};
// Checks the controls against the stored record and builds the new record.
CheckResult CheckChannel(const TEncChannelParam &stored, const ChannelInput &in, const ChannelRules &rules);

// Operation arguments of the encoder-channel operations: Data1 the block,
// Data2 the channel index cell for the one-channel operations.
OperationArgs ChannelApplyArgs(const QString &operation, const QByteArray &block, std::optional<int> channel);

}  // namespace sdenc
