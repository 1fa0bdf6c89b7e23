#include "devices/encoder/multiencslot.h"

#include "devices/encoder/chassistexts.h"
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

QString FieldText(const TMultiEncChannel &c, SlotField field)
{
    switch (field) {
    case SystemBitrate: return QString::number(c.SystemBitrate);
    case ServiceID: return QString::number(c.ServiceID);
    case TSID: return QString::number(c.TSID);
    case PMTPID: return QString::number(c.PMTPID);
    case PCRPID: return QString::number(c.PCRPID);
    case VideoPID: return QString::number(c.VideoPID);
    case AudioPID: return QString::number(c.AudioPID);
    case VideoBitrate: return QString::number(c.VideoBitrate);
    case NumberFieldCount: break;
    }
    return {};
}

namespace {

const QList<chassis::NumberRule> &Rules()
{
    namespace T = ChassisTexts;
    static const QList<chassis::NumberRule> rules = {
        {SystemBitrate, T::SystemBitrate, 2000, 99000}, {ServiceID, T::ServiceID, 0, 65535},
        {TSID, T::TSID, 0, 65535},                      {PMTPID, T::PMTPID, 50, 8190},
        {PCRPID, T::PCRPID, 50, 8190},                  {VideoPID, T::VIDPID, 50, 8190},
        {AudioPID, T::AUDPID, 50, 8190},                {VideoBitrate, MultiEncTexts::VideoBitrate, 1500, 15000},
    };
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

void StoreChecked(TMultiEncChannel &c, const QList<qint64> &n, const ChannelInput &in)
{
    c.SystemBitrate = quint32(n[SystemBitrate]);
    c.ServiceID = quint16(n[ServiceID]);
    c.TSID = quint16(n[TSID]);
    c.PMTPID = quint16(n[PMTPID]);
    c.PCRPID = quint16(n[PCRPID]);
    c.VideoPID = quint16(n[VideoPID]);
    c.AudioPID = quint16(n[AudioPID]);
    c.VideoBitrate = quint32(n[VideoBitrate]);
    c.ServiceName = sdenc::NameFromText(in.serviceName.trimmed());
    c.ProviderName = sdenc::NameFromText(in.providerName.trimmed());
}

void StoreLists(TMultiEncChannel &c, const ChannelInput &in)
{
    using chassis::ListWord;
    c.OutputMode = ListWord(in.outputMode);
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
    SlotCheck r;
    const chassis::SlotNumbersCheck numbers = chassis::CheckSlotNumbers(slot, Rules(), {in[0].numbers, in[1].numbers});
    if (!numbers.ok) {
        r.message = numbers.message;
        r.field = numbers.field;
        r.channel = numbers.channel;
        return r;
    }
    TMultiEncSlotParam next = stored;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        StoreChecked(next.Channels[ch], numbers.values[ch], in[ch]);
        if (!StoreUnchecked(next.Channels[ch], in[ch], r.message))
            return r;
    }
    for (std::size_t ch = 0; ch < 2; ++ch)
        StoreLists(next.Channels[ch], in[ch]);
    r.value = next;
    r.ok = true;
    return r;
}

}  // namespace multienc
