#include "devices/encoder/vekslot.h"

#include "devices/encoder/chassistexts.h"
#include "devices/encoder/hdencbytes.h"
#include "devices/encoder/hdencparam.h"

namespace vek {

namespace {

constexpr std::array<std::size_t, 2> ChannelAt = {8, 128};

enum Offset : std::size_t {
    SystemBitrateAt = 4, PMTPIDAt = 8, PCRPIDAt = 10, VideoPIDAt = 12, AudioPIDAt = 14, OutputModeAt = 16,
    TSIDAt = 18, ServiceIDAt = 20, ServiceNameAt = 22, ProviderNameAt = 62, ResolutionAt = 102, GOPAt = 106,
    AverageAt = 108, MaximumAt = 110, MinimumAt = 112, AudioBitrateAt = 114, GainAt = 116, AudioFormatAt = 118,
};

constexpr std::array<std::pair<Offset, quint16 TVekChannelParam::*>, 15> Words = {{
    {PMTPIDAt, &TVekChannelParam::PMTPID},
    {PCRPIDAt, &TVekChannelParam::PCRPID},
    {VideoPIDAt, &TVekChannelParam::VideoPID},
    {AudioPIDAt, &TVekChannelParam::AudioPID},
    {OutputModeAt, &TVekChannelParam::OutputMode},
    {TSIDAt, &TVekChannelParam::TSID},
    {ServiceIDAt, &TVekChannelParam::ServiceID},
    {ResolutionAt, &TVekChannelParam::VideoResolution},
    {GOPAt, &TVekChannelParam::GOP},
    {AverageAt, &TVekChannelParam::VideoAverageBitrate},
    {MaximumAt, &TVekChannelParam::VideoMaxBitrate},
    {MinimumAt, &TVekChannelParam::VideoMinBitrate},
    {AudioBitrateAt, &TVekChannelParam::AudioBitrate},
    {GainAt, &TVekChannelParam::AudioGain},
    {AudioFormatAt, &TVekChannelParam::AudioFormat},
}};

}  // namespace

std::optional<TVekSlotParam> DecodeSlot(const QByteArray &block)
{
    if (block.size() != BlockSize)
        return std::nullopt;
    const hdbytes::Reader v(psi::bytesOf(block));
    TVekSlotParam p;
    p.raw = block;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        TVekChannelParam &c = p.Channels[ch];
        const std::size_t at = ChannelAt[ch];
        c.SystemBitrate = *v.u32(at + SystemBitrateAt);
        for (const auto &[offset, field] : Words)
            c.*field = *v.u16(at + offset);
        hdbytes::Read(v, at + ServiceNameAt, c.ServiceName);
        hdbytes::Read(v, at + ProviderNameAt, c.ProviderName);
    }
    return p;
}

QByteArray EncodeSlot(const TVekSlotParam &p)
{
    QByteArray out = p.raw;
    out.resize(BlockSize, '\0');
    const hdbytes::Writer v(psi::bytesOf(out));
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const TVekChannelParam &c = p.Channels[ch];
        const std::size_t at = ChannelAt[ch];
        v.setU32(at + SystemBitrateAt, c.SystemBitrate);
        for (const auto &[offset, field] : Words)
            v.setU16(at + offset, c.*field);
        hdbytes::Write(v, at + ServiceNameAt, c.ServiceName);
        hdbytes::Write(v, at + ProviderNameAt, c.ProviderName);
    }
    return out;
}

// ---- value tables ----------------------------------------------------------------

QStringList AudioFormatItems(const QString &hardwareVersion)
{
    namespace T = VekTexts;
    const QChar last = hardwareVersion.size() >= 5 ? hardwareVersion.at(4) : QChar();
    if (last == QLatin1Char('3'))
        return {T::MPEG2AAC, T::MPEG1LayerII};
    if (last == QLatin1Char('2'))
        return {T::MPEG1LayerII};
    return {T::AC3Spdif, T::MPEG2AAC, T::MPEG1LayerII};
}

namespace {
constexpr int AC3Code = 1;
}

QString AudioFormatText(quint16 code)
{
    if (code == AC3Code)
        return VekTexts::AC3Spdif;
    return hdvalues::AudioFormatName(code, 0).value_or(QString());
}

std::optional<int> AudioFormatCode(const QString &text)
{
    if (text == VekTexts::AC3Spdif)
        return AC3Code;
    return hdvalues::AudioFormatCode(text);
}

std::optional<QString> GOPText(int code) { return hdvalues::CodeToText(code, hdvalues::GOPKind); }

std::optional<int> GOPCode(const QString &text) { return hdvalues::TextToCode(text, hdvalues::GOPKind); }

// ---- read-back -------------------------------------------------------------------

QString FieldText(const TVekChannelParam &c, SlotField field)
{
    switch (field) {
    case SystemBitrate: return QString::number(c.SystemBitrate);
    case ServiceID: return QString::number(c.ServiceID);
    case TSID: return QString::number(c.TSID);
    case PMTPID: return QString::number(c.PMTPID);
    case PCRPID: return QString::number(c.PCRPID);
    case VideoPID: return QString::number(c.VideoPID);
    case AudioPID: return QString::number(c.AudioPID);
    case VideoAverage: return QString::number(c.VideoAverageBitrate);
    case VideoMax: return QString::number(c.VideoMaxBitrate);
    case VideoMin: return QString::number(c.VideoMinBitrate);
    case NumberFieldCount: break;
    }
    return {};
}

namespace {

const QList<chassis::NumberRule> &Rules()
{
    namespace T = ChassisTexts;
    namespace V = VekTexts;
    static const QList<chassis::NumberRule> rules = {
        {SystemBitrate, T::SystemBitrate, 1000, 99000},   {ServiceID, T::ServiceID, 0, 65535},
        {TSID, T::TSID, 0, 65535},                        {PMTPID, T::PMTPID, 50, 8190},
        {PCRPID, T::PCRPID, 50, 8190},                    {VideoPID, T::VIDPID, 50, 8190},
        {AudioPID, T::AUDPID, 50, 8190},                  {VideoAverage, V::VideoAverageBitrate, 1000, 20000},
        {VideoMax, V::VideoMaxBitrate, 2000, 25000},      {VideoMin, V::VideoMinBitrate, 1000, 20000},
    };
    return rules;
}

void StoreChecked(TVekChannelParam &c, const QList<qint64> &n, const ChannelInput &in)
{
    c.SystemBitrate = quint32(n[SystemBitrate]);
    c.ServiceID = quint16(n[ServiceID]);
    c.TSID = quint16(n[TSID]);
    c.PMTPID = quint16(n[PMTPID]);
    c.PCRPID = quint16(n[PCRPID]);
    c.VideoPID = quint16(n[VideoPID]);
    c.AudioPID = quint16(n[AudioPID]);
    c.VideoAverageBitrate = quint16(n[VideoAverage]);
    c.VideoMaxBitrate = quint16(n[VideoMax]);
    c.VideoMinBitrate = quint16(n[VideoMin]);
    c.ServiceName = sdenc::NameFromText(in.serviceName.trimmed());
    c.ProviderName = sdenc::NameFromText(in.providerName.trimmed());
}

// The lists; a GOP or audio format item outside the tables (a list
// without a selection) keeps the stored code.
void StoreLists(TVekChannelParam &c, const ChannelInput &in, quint16 audioBitrate)
{
    c.OutputMode = chassis::ListWord(in.outputMode);
    c.VideoResolution = chassis::ListWord(in.resolution);
    if (const auto gop = GOPCode(in.gopText.trimmed()))
        c.GOP = quint16(*gop);
    c.AudioBitrate = audioBitrate;
    c.AudioGain = chassis::ListWord(in.gain);
    if (const auto format = AudioFormatCode(in.audioFormatText))
        c.AudioFormat = quint16(*format);
}

}  // namespace

SlotCheck CheckSlot(const TVekSlotParam &stored, const std::array<ChannelInput, 2> &in, int slot)
{
    SlotCheck r;
    const chassis::SlotNumbersCheck numbers = chassis::CheckSlotNumbers(slot, Rules(), {in[0].numbers, in[1].numbers});
    if (!numbers.ok) {
        r.message = numbers.message;
        r.field = numbers.field;
        r.channel = numbers.channel;
        return r;
    }
    TVekSlotParam next = stored;
    std::array<quint16, 2> audioBitrates{};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        StoreChecked(next.Channels[ch], numbers.values[ch], in[ch]);
        // The audio bitrate item has no check of its own.
        const std::optional<qint64> audio = chassis::UncheckedNumber(in[ch].audioBitrateText, r.message);
        if (!audio)
            return r;
        audioBitrates[ch] = quint16(*audio);
    }
    for (std::size_t ch = 0; ch < 2; ++ch)
        StoreLists(next.Channels[ch], in[ch], audioBitrates[ch]);
    r.value = next;
    r.ok = true;
    return r;
}

}  // namespace vek
