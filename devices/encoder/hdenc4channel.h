// The four-channel HD encoder's channel records (THDEnc4ChannelParam: four
// 360-byte records in the 1440-byte block "HDEnc4EncParam") and the read-back
// of one channel page: its checks with the "Channel n " messages, built on a
// copy of the record. The HD value table is the single HD encoder's.
#pragma once

#include "core/device/blocksizes.h"
#include "core/operations/operationargs.h"
#include "devices/common/framemodel.h"
#include "devices/encoder/hdencparam.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace HDEnc4Texts {
using namespace EncoderTexts;
inline const QString FormName = QStringLiteral("FrmHDEnc4");
inline const QString OutputParameters = QStringLiteral("Output Parameters");
inline const QString Channel = QStringLiteral("Channel ");
inline const QString ChannelEnable = QStringLiteral("Channel Enable");
// Lists of the channel pages: channel 1 offers the single HD encoder's
// inputs, channels 2-4 these.
inline const QStringList OtherVideoInputItems = {"HDMI", "SDI"};
inline const QStringList OtherAudioInputItems = {"HDMI", "SDI"};
inline const QStringList AudioGainItems = {"-12dB", "-6dB", "0dB", "+6dB", "+12dB"};
inline const QStringList EnableItems = {"disable", "enable"};
}  // namespace HDEnc4Texts

namespace hdenc4 {

constexpr int ChannelSize = DeviceBlocks::HDEnc4Channel;
constexpr int ChannelCount = 4;
constexpr int ChannelBlockSize = ChannelSize * ChannelCount;  // 1440
constexpr qint32 AllChannels = 65535;

struct THDEnc4ChannelParam {
    quint8 Enable = 0;            // 0 disable, 1 enable (never shown)
    quint16 VideoInput = 0;       // kind 2
    quint16 VideoResolution = 0;  // list position, shown only
    quint16 VideoMode = 0;        // 0 CBR, 1 VBR
    quint16 GOP = 0;              // kind 3
    quint16 VideoAverageBitrate = 0;
    quint16 VideoMaxBitrate = 0;
    quint16 VideoMinBitrate = 0;
    quint16 AudioInput = 0;       // kind 0
    quint16 AudioBitrate = 0;     // kbit/s itself
    quint16 AudioFormat = 0;      // kind 1
    quint16 AudioGain = 0;        // list position
    quint16 PMTPID = 0;
    quint16 PCRPID = 0;
    quint16 VideoPID = 0;
    quint16 AudioPID = 0;
    quint16 ServiceID = 0;
    quint16 TSID = 0;
    quint16 PacketSize = 0;       // 1..3, shown only
    hdenc::NameBytes ServiceName{};
    hdenc::NameBytes ProviderName{};
    QByteArray raw = QByteArray(ChannelSize, '\0');
};

// nullopt unless exactly 360 bytes.
[[nodiscard]] std::optional<THDEnc4ChannelParam> DecodeChannel(const QByteArray &record);
QByteArray EncodeChannel(const THDEnc4ChannelParam &param);
// Channel `index` (0-3) of the 1440-byte block; nullopt for a block of another size.
[[nodiscard]] std::optional<THDEnc4ChannelParam> ChannelOf(const QByteArray &block, int index);
// The block with channel `index` replaced.
QByteArray WithChannel(QByteArray block, int index, const THDEnc4ChannelParam &param);

// The channels the device has: the low four bits of its capability word
// when they are 1, 2 or 3, otherwise 4.
int ChannelCountOf(quint32 capability);
// The audio format list by the hardware version's third and fifth characters.
QStringList AudioFormatItems(const QString &hardwareVersion);
// The resolution shown for a stored value (0 "No Signal" above 12).
int ResolutionIndex(quint16 value);

// The edits a failed check sets back from the stored record.
enum class Ch4Field { PMTPID, PCRPID, VideoPID, AudioPID, ServiceID, ServiceName, ProviderName, Average, Minimum,
                      Maximum };

// What one channel page's controls hold (list positions -1: none).
struct ChannelInput {
    QString pmtPid, pcrPid, videoPid, audioPid, serviceId, serviceName, providerName, average, minimum, maximum,
        tsid;
    int enable = -1, videoInput = -1, resolution = -1, videoMode = -1, gop = -1, audioInput = -1,
        audioFormat = -1, audioBitrate = -1, audioGain = -1;
    QString videoInputText, gopText, audioInputText, audioFormatText, audioBitrateText;
};

using ChannelCheck = CheckOutcome<Ch4Field, THDEnc4ChannelParam>;
// ReadChannel: checks channel `index` (0-3) against its stored record.
ChannelCheck CheckChannel(const THDEnc4ChannelParam &stored, const ChannelInput &in, int index);

// "SetHDEnc4OneEncParam": Data1 the channel block, Data2 the channel index.
OperationArgs OneChannelArgs(const QByteArray &channels, int index);
// "SetHDEnc4AllEncParam": Data1 the channels, Data2 65535, Data3 the IP
// outputs, Data4 the output block, Data5 the index cell of the IP outputs (0).
OperationArgs AllArgs(const QByteArray &channels, const QByteArray &ipOutputs, const QByteArray &output);

}  // namespace hdenc4
