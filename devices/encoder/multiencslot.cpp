/*
 * Converts a chassis slot block to and from two channel records and checks the edits of a slot
 * page. Decoding and encoding share one visitor that knows channel A's offsets, and channel B's
 * are worked out from the width of each field. CheckSlot hands the number rules and a storing step
 * to the shared chassis check; that step fills the new slot channel by channel and stops at the
 * first refusal. Bytes without a field travel along in `raw`.
 */
#include "devices/encoder/multiencslot.h"

#include "devices/encoder/chassistexts.h"
#include "devices/encoder/hdencbytes.h"

#include <tuple>

namespace multienc {

namespace {

// Channel A's offsets; channel B's value follows A's.
enum Offset : std::size_t {
    // The gap to the next offset has to hold the value twice. VideoBitrate takes 4 bytes, so A is
    // at 200, B at 204 and the next field at 208.
    SystemBitrateAt = 4, PMTPIDAt = 12, VideoPIDAt = 16, AudioPIDAt = 20, PCRPIDAt = 24, OutputModeAt = 28,
    TSIDAt = 32, ServiceIDAt = 36, ServiceNameAt = 40, ProviderNameAt = 120, VideoBitrateAt = 200,
    ResolutionAt = 208, VideoFormatAt = 212, BrightnessAt = 216, ContrastAt = 220, SaturationAt = 224, HueAt = 228,
    AudioBitrateAt = 232, SamplingRateAt = 236, LayerAt = 240, EsModeAt = 244, GainAt = 248,
};

// Visits the fields of one channel at channel A's offsets.
template <typename Channel, typename Visit>
void Fields(Channel &c, Visit &&field)
{
    field(SystemBitrateAt, c.SystemBitrate);
    field(PMTPIDAt, c.PMTPID);
    field(VideoPIDAt, c.VideoPID);
    field(AudioPIDAt, c.AudioPID);
    field(PCRPIDAt, c.PCRPID);
    field(OutputModeAt, c.OutputMode);
    field(TSIDAt, c.TSID);
    field(ServiceIDAt, c.ServiceID);
    field(ServiceNameAt, c.ServiceName);
    field(ProviderNameAt, c.ProviderName);
    field(VideoBitrateAt, c.VideoBitrate);
    field(ResolutionAt, c.VideoResolution);
    field(VideoFormatAt, c.VideoFormat);
    field(BrightnessAt, c.Brightness);
    field(ContrastAt, c.Contrast);
    field(SaturationAt, c.Saturation);
    field(HueAt, c.Hue);
    field(AudioBitrateAt, c.AudioBitrate);
    field(SamplingRateAt, c.AudioSamplingRate);
    field(LayerAt, c.AudioLayer);
    field(EsModeAt, c.AudioEsMode);
    field(GainAt, c.AudioGain);
}

}  // namespace

std::optional<TMultiEncSlotParam> DecodeSlot(const QByteArray &block)
{
    // The exact size keeps the reads below inside the block: the last one, channel B's gain, ends
    // at byte 252.
    if (block.size() != SlotSize)
        return std::nullopt;
    const hdbytes::Reader v(psi::bytesOf(block));
    TMultiEncSlotParam p;
    // Keeps the whole block so that EncodeSlot can return the bytes no field covers.
    p.raw = block;
    const hdbytes::FieldReader read{v};
    // Brightness is 2 bytes wide at 216, so b = 0 reads 216 and b = 1 reads 218.
    for (std::size_t b = 0; b < 2; ++b)  // B's value follows A's
        Fields(p.Channels[b], [&](std::size_t at, auto &f) { read(at + sizeof(f) * b, f); });
    return p;
}

QByteArray EncodeSlot(const TMultiEncSlotParam &p)
{
    // Starts from the stored bytes; an empty `raw` grows to a full block of zeros before the
    // fields are written.
    QByteArray out = p.raw;
    out.resize(SlotSize, '\0');
    const hdbytes::Writer v(psi::bytesOf(out));
    const hdbytes::FieldWriter write{v};
    for (std::size_t b = 0; b < 2; ++b)  // B's value follows A's
        Fields(p.Channels[b], [&](std::size_t at, const auto &f) { write(at + sizeof(f) * b, f); });
    return out;
}

QString FieldText(const TMultiEncChannel &c, int field)
{
    return field == VideoBitrate ? QString::number(c.VideoBitrate) : chassis::SystemFieldText(c, field);
}

namespace {

// Built once, on the first call. The video bitrate follows the system rules, as its index follows
// the system fields in SlotField.
const QList<chassis::NumberRule> &Rules()
{
    static const QList<chassis::NumberRule> rules =
        chassis::SystemRules(2000) << chassis::NumberRule{VideoBitrate, MultiEncTexts::VideoBitrate, 1500, 15000};
    return rules;
}

// The two-digit picture edits: a value as stored goes back whole, an
// edited one must be 0~99; a refusal names the slot and the field. False
// after a message.
bool StorePicture(TMultiEncChannel &c, const ChannelInput &in, int slot, QString &message)
{
    namespace T = EncoderTexts;
    const QString prefix = ChassisTexts::Slot + QString::number(slot) + QLatin1Char(' ');
    // Each row ties an edit to its caption and its record field. The field pointer gives the
    // stored value to compare with and is also where the new value goes.
    const std::array<std::tuple<const QString *, const QString *, quint16 *>, 4> fields = {{
        {&in.brightness, &T::VideoBrightness, &c.Brightness},
        {&in.contrast, &T::VideoContrast, &c.Contrast},
        {&in.saturation, &T::VideoSaturation, &c.Saturation},
        {&in.hue, &T::VideoHue, &c.Hue},
    }};
    for (const auto &[text, caption, field] : fields) {
        const IntegerField rule{*caption, 0, 99, prefix};
        const FieldResult r = sdenc::CheckTwoDigitField(*text, *field, rule);
        if (!r.ok()) {
            // A format message gets the slot prefix here, while a range message is taken as the
            // check returned it. Fields accepted before the refusal are already written to `c`.
            message = r.error == FieldError::Format ? prefix + FormatMessage(rule) : r.message;
            return false;
        }
        *field = quint16(r.value);
    }
    return true;
}

// The audio bitrate goes by its text, since the record holds the kbit/s number and not a list
// position.
void StoreLists(TMultiEncChannel &c, const ChannelInput &in)
{
    using chassis::ListWord;
    c.VideoResolution = ListWord(in.resolution, c.VideoResolution);
    c.VideoFormat = ListWord(in.videoFormat, c.VideoFormat);
    c.AudioSamplingRate = ListWord(in.samplingRate, c.AudioSamplingRate);
    c.AudioLayer = ListWord(in.layer, c.AudioLayer);
    c.AudioEsMode = ListWord(in.esMode, c.AudioEsMode);
    c.AudioGain = ListWord(in.gain, c.AudioGain);
    c.AudioBitrate = chassis::AudioBitrateWord(in.audioBitrateText, c.AudioBitrate);
}

}  // namespace

SlotCheck CheckSlot(const TMultiEncSlotParam &stored, const std::array<ChannelInput, 2> &in, int slot)
{
    // Channel A goes through system fields, video bitrate and picture edits before channel B
    // starts, so a fault in A is reported first. `next` can be half filled when this returns
    // false.
    const auto store = [&in, slot](TMultiEncSlotParam &next, const auto &values, QString &message) {
        for (std::size_t ch = 0; ch < 2; ++ch) {
            TMultiEncChannel &c = next.Channels[ch];
            if (!chassis::StoreSystemFields(c, values[ch], in[ch], slot, message))
                return false;
            c.VideoBitrate = quint32(values[ch][VideoBitrate]);
            if (!StorePicture(c, in[ch], slot, message))
                return false;
        }
        // Lists give no message, so they are stored only after both channels have passed.
        for (std::size_t ch = 0; ch < 2; ++ch)
            StoreLists(next.Channels[ch], in[ch]);
        return true;
    };
    return chassis::CheckSlotWith(stored, in, slot, Rules(), store);
}

}  // namespace multienc
