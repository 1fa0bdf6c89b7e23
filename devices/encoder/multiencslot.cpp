#include "devices/encoder/multiencslot.h"

#include "devices/encoder/hdencbytes.h"

namespace multienc {

namespace {

// Channel A's offsets; channel B's value follows A's.
enum Offset : std::size_t {
    SystemBitrateAt = 4, PMTPIDAt = 12, VideoPIDAt = 16, AudioPIDAt = 20, PCRPIDAt = 24, OutputModeAt = 28,
    TSIDAt = 32, ServiceIDAt = 36, ServiceNameAt = 40, ProviderNameAt = 120, VideoBitrateAt = 200,
    ResolutionAt = 208, VideoFormatAt = 212, BrightnessAt = 216, ContrastAt = 220, SaturationAt = 224, HueAt = 228,
    AudioBitrateAt = 232, SamplingRateAt = 236, LayerAt = 240, EsModeAt = 244, GainAt = 248,
};

// Visits the fields of one channel at channel A's offsets.
template <typename U32, typename U16, typename Name, typename Channel>
void Fields(U32 &&u32, U16 &&u16, Name &&name, Channel &c)
{
    u32(SystemBitrateAt, c.SystemBitrate);
    u16(PMTPIDAt, c.PMTPID);
    u16(VideoPIDAt, c.VideoPID);
    u16(AudioPIDAt, c.AudioPID);
    u16(PCRPIDAt, c.PCRPID);
    u16(OutputModeAt, c.OutputMode);
    u16(TSIDAt, c.TSID);
    u16(ServiceIDAt, c.ServiceID);
    name(ServiceNameAt, c.ServiceName);
    name(ProviderNameAt, c.ProviderName);
    u32(VideoBitrateAt, c.VideoBitrate);
    u16(ResolutionAt, c.VideoResolution);
    u16(VideoFormatAt, c.VideoFormat);
    u16(BrightnessAt, c.Brightness);
    u16(ContrastAt, c.Contrast);
    u16(SaturationAt, c.Saturation);
    u16(HueAt, c.Hue);
    u16(AudioBitrateAt, c.AudioBitrate);
    u16(SamplingRateAt, c.AudioSamplingRate);
    u16(LayerAt, c.AudioLayer);
    u16(EsModeAt, c.AudioEsMode);
    u16(GainAt, c.AudioGain);
}

}  // namespace

std::optional<TMultiEncSlotParam> DecodeSlot(const QByteArray &block)
{
    if (block.size() != SlotSize)
        return std::nullopt;
    const hdbytes::Reader v(psi::bytesOf(block));
    TMultiEncSlotParam p;
    p.raw = block;
    for (std::size_t b = 0; b < 2; ++b) {  // B's value follows A's
        Fields([&](std::size_t at, quint32 &f) { f = *v.u32(at + 4 * b); },
               [&](std::size_t at, quint16 &f) { f = *v.u16(at + 2 * b); },
               [&](std::size_t at, sdenc::NameBytes &f) { hdbytes::Read(v, at + 40 * b, f); },
               p.Channels[b]);
    }
    return p;
}

QByteArray EncodeSlot(const TMultiEncSlotParam &p)
{
    QByteArray out = p.raw;
    out.resize(SlotSize, '\0');
    const hdbytes::Writer v(psi::bytesOf(out));
    for (std::size_t b = 0; b < 2; ++b) {  // B's value follows A's
        Fields([&](std::size_t at, const quint32 &f) { v.setU32(at + 4 * b, f); },
               [&](std::size_t at, const quint16 &f) { v.setU16(at + 2 * b, f); },
               [&](std::size_t at, const sdenc::NameBytes &f) { hdbytes::Write(v, at + 40 * b, f); },
               p.Channels[b]);
    }
    return out;
}

QString FieldText(const TMultiEncChannel &c, int field)
{
    return field == VideoBitrate ? QString::number(c.VideoBitrate) : chassis::SystemFieldText(c, field);
}

namespace {

const QList<chassis::NumberRule> &Rules()
{
    static const QList<chassis::NumberRule> rules =
        chassis::SystemRules(2000) << chassis::NumberRule{VideoBitrate, MultiEncTexts::VideoBitrate, 1500, 15000};
    return rules;
}

// The numbers without a check of their own: brightness, contrast,
// saturation, hue and the audio bitrate item. False after a conversion error.
bool StoreUnchecked(TMultiEncChannel &c, const ChannelInput &in, QString &message)
{
    const std::array<std::pair<const QString *, quint16 *>, 5> fields = {{
        {&in.brightness, &c.Brightness},
        {&in.contrast, &c.Contrast},
        {&in.saturation, &c.Saturation},
        {&in.hue, &c.Hue},
        {&in.audioBitrateText, &c.AudioBitrate},
    }};
    for (const auto &[text, field] : fields) {
        const std::optional<qint64> value = chassis::UncheckedNumber(*text, message);
        if (!value)
            return false;
        *field = quint16(*value);
    }
    return true;
}

void StoreLists(TMultiEncChannel &c, const ChannelInput &in)
{
    using chassis::ListWord;
    c.VideoResolution = ListWord(in.resolution);
    c.VideoFormat = ListWord(in.videoFormat);
    c.AudioSamplingRate = ListWord(in.samplingRate);
    c.AudioLayer = ListWord(in.layer);
    c.AudioEsMode = ListWord(in.esMode);
    c.AudioGain = ListWord(in.gain);
}

}  // namespace

SlotCheck CheckSlot(const TMultiEncSlotParam &stored, const std::array<ChannelInput, 2> &in, int slot)
{
    const auto store = [&in](TMultiEncSlotParam &next, const auto &values, QString &message) {
        for (std::size_t ch = 0; ch < 2; ++ch) {
            TMultiEncChannel &c = next.Channels[ch];
            chassis::StoreSystemFields(c, values[ch], in[ch]);
            c.VideoBitrate = quint32(values[ch][VideoBitrate]);
            if (!StoreUnchecked(c, in[ch], message))
                return false;
        }
        for (std::size_t ch = 0; ch < 2; ++ch)
            StoreLists(next.Channels[ch], in[ch]);
        return true;
    };
    return chassis::CheckSlotWith(stored, in, slot, Rules(), store);
}

}  // namespace multienc
