// One slot of the SD encoder chassis (TMultiEncSlotParam, 292 bytes, block
// "MultiEncParam" index 1-5): two SD encoder channels stored as pairs,
// channel A's value first and channel B's right after it. The read-back of
// a slot page builds the new block on a copy.
#pragma once

#include "core/device/blocksizes.h"
#include "devices/encoder/chassisslot.h"
#include "devices/encoder/encodertexts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace MultiEncTexts {
using namespace EncoderTexts;
inline const QStringList AudioGainItems = {"0  dB ", "+6 dB  ", "+12 dB"};
}  // namespace MultiEncTexts

namespace multienc {

constexpr int SlotSize = DeviceBlocks::MultiEncSlot;
constexpr int MainSize = DeviceBlocks::MultiEncMain;

struct TMultiEncChannel : chassis::TSystemChannel {
    quint32 VideoBitrate = 0;
    quint16 VideoResolution = 0;  // list index
    quint16 VideoFormat = 0;      // list index
    quint16 Brightness = 0;
    quint16 Contrast = 0;
    quint16 Saturation = 0;
    quint16 Hue = 0;
    quint16 AudioBitrate = 0;     // kbit/s itself
    quint16 AudioSamplingRate = 0;
    quint16 AudioLayer = 0;
    quint16 AudioEsMode = 0;
    quint16 AudioGain = 0;
};

struct TMultiEncSlotParam {
    std::array<TMultiEncChannel, 2> Channels{};  // A, B
    QByteArray raw;
};

// nullopt unless the block is 292 bytes.
[[nodiscard]] std::optional<TMultiEncSlotParam> DecodeSlot(const QByteArray &block);
QByteArray EncodeSlot(const TMultiEncSlotParam &param);

// The range-checked edits, in the order of the checks: the system fields,
// then the video bitrate.
using enum chassis::SystemField;
enum SlotField : int { VideoBitrate = chassis::SystemFieldCount, NumberFieldCount };
// An edit's text as the record shows it.
QString FieldText(const TMultiEncChannel &channel, int field);

// What one channel group holds besides the system controls: the unchecked
// numbers and the list positions (-1: none).
struct ChannelInput : chassis::SystemInput {
    ChannelInput() { numbers = QStringList(NumberFieldCount, QString()); }
    QString brightness, contrast, saturation, hue;
    int resolution = -1, videoFormat = -1, samplingRate = -1, layer = -1, esMode = -1, gain = -1;
    QString audioBitrateText;
};
using SlotCheck = chassis::SlotCheck<TMultiEncSlotParam>;
// ReadSlot for slot 1-5.
SlotCheck CheckSlot(const TMultiEncSlotParam &stored, const std::array<ChannelInput, 2> &in, int slot);

}  // namespace multienc
