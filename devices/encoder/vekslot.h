// One slot of the HD encoder chassis (TVekSlotParam, 816 bytes, block
// "VekParam" index 1-5): two 120-byte HD channel records (TVekChannelParam)
// at offsets 8 (channel A) and 128 (channel B), the value tables of their
// lists, and the read-back of a slot page, built on a copy.
#pragma once

#include "core/device/blocksizes.h"
#include "devices/encoder/chassisslot.h"
#include "devices/encoder/encodertexts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace VekTexts {
using namespace EncoderTexts;
inline const QString VideoAverageBitrate = QStringLiteral("Video AVG BitRate");
inline const QString VideoMaxBitrate = QStringLiteral("Video MAX BitRate");
inline const QString VideoMinBitrate = QStringLiteral("Video MIN BitRate");
inline const QStringList ResolutionItems = {
    "No Signal",        "1920X1080 59.94i", "1920X1080 50i",    "1280X720 59.94p", "1280X720 50p",
    "720X480 59.94i",   "720X576 50i",      "1920x1080 59.94p", "1920x1080 50p",   "1920x1080 60i",
    "1280x720 60p",     "720x480 60i",      "1920x1080 60p"};
inline const QStringList AudioGainItems = {"-12 dB", "-6 dB", "0  dB ", "+6 dB  ", "+12 dB"};
inline const QString AC3Spdif = QStringLiteral("AC3-Spdif");
inline const QString MPEG2AAC = QStringLiteral("MPEG-2 AAC");
inline const QString MPEG1LayerII = QStringLiteral("MPEG-1 Layer II");
}  // namespace VekTexts

namespace vek {

constexpr int BlockSize = DeviceBlocks::VekBlock;
constexpr quint8 SlotCardType = DeviceBlocks::VekSlotCard;

struct TVekChannelParam : chassis::TSystemChannel {
    quint16 VideoResolution = 0;  // list index, shown only
    quint16 GOP = 0;              // code: IBBP 0, IPPP 1, IBP 3
    quint16 VideoAverageBitrate = 0;
    quint16 VideoMaxBitrate = 0;
    quint16 VideoMinBitrate = 0;
    quint16 AudioBitrate = 0;     // kbit/s itself
    quint16 AudioGain = 0;        // list index
    quint16 AudioFormat = 0;      // code: 1 AC3, 2 LPCM, 3 MPEG-2 AAC, 4 MPEG-1 Layer II
};

struct TVekSlotParam {
    std::array<TVekChannelParam, 2> Channels{};  // A, B
    QByteArray raw;
};

// nullopt unless the block is 816 bytes.
[[nodiscard]] std::optional<TVekSlotParam> DecodeSlot(const QByteArray &block);
QByteArray EncodeSlot(const TVekSlotParam &param);

// The "Audio Format" items by the fifth character of the hardware version:
// '3' the AAC and Layer II items, '2' Layer II alone, otherwise all three
// (also for a version text shorter than five characters).
QStringList AudioFormatItems(const QString &hardwareVersion);
// The item a stored code shows: the first-variant name of the HD encoder's
// table; code 1 (AC3) is the "AC3-Spdif" item.
QString AudioFormatText(quint16 code);
// The code of an item: the HD encoder's table, and "AC3-Spdif" as AC3 (1).
[[nodiscard]] std::optional<int> AudioFormatCode(const QString &text);
// "IBBP" 0, "IPPP" 1, "IBP" 3; nullopt for another code or text.
[[nodiscard]] std::optional<QString> GOPText(int code);
[[nodiscard]] std::optional<int> GOPCode(const QString &text);

// The range-checked edits, in the order of the checks: the system fields,
// then the three video bitrates.
using enum chassis::SystemField;
enum SlotField : int { VideoAverage = chassis::SystemFieldCount, VideoMax, VideoMin, NumberFieldCount };
QString FieldText(const TVekChannelParam &channel, int field);

struct ChannelInput : chassis::SystemInput {
    ChannelInput() { numbers = QStringList(NumberFieldCount, QString()); }
    int resolution = -1, gain = -1;
    QString gopText, audioBitrateText, audioFormatText;
};
using SlotCheck = chassis::SlotCheck<TVekSlotParam>;
// ReadSlot for slot 1-5.
SlotCheck CheckSlot(const TVekSlotParam &stored, const std::array<ChannelInput, 2> &in, int slot);

}  // namespace vek
