/*
 * Converts an 816-byte slot block to a TVekSlotParam and back, maps list items to stored codes,
 * and turns a page's input into a checked slot. Decoding and encoding share one table of field
 * offsets, applied to both channels, and the decoded block travels along in `raw` so that encoding
 * can start from it. CheckSlot joins the pieces: the number rules, then the fields of both
 * channels, then the lists on top of the codes already stored.
 */
#include "devices/encoder/vekslot.h"

#include "devices/encoder/hdencbytes.h"
#include "devices/encoder/hdencparam.h"

namespace vek {

namespace {

// A record is 120 bytes long, so channel B starts where channel A ends: 8 + 120 = 128.
constexpr std::array<std::size_t, 2> ChannelAt = {8, 128};

// Offsets count from the start of a channel's record, not of the block: the GOP of channel B lies
// at 128 + 106 = 234.
enum Offset : std::size_t {
    SystemBitrateAt = 4, PMTPIDAt = 8, PCRPIDAt = 10, VideoPIDAt = 12, AudioPIDAt = 14, OutputModeAt = 16,
    TSIDAt = 18, ServiceIDAt = 20, ServiceNameAt = 22, ProviderNameAt = 62, ResolutionAt = 102, GOPAt = 106,
    AverageAt = 108, MaximumAt = 110, MinimumAt = 112, AudioBitrateAt = 114, GainAt = 116, AudioFormatAt = 118,
};

// Visits the fields of one channel at their offsets in the channel's record.
template <typename Channel, typename Visit>
void Fields(Channel &c, Visit &&field)
{
    // DecodeSlot passes a mutable channel and EncodeSlot a const one, so a field listed here is
    // both read and written; one left out would survive only in `raw`.
    field(SystemBitrateAt, c.SystemBitrate);
    field(PMTPIDAt, c.PMTPID);
    field(PCRPIDAt, c.PCRPID);
    field(VideoPIDAt, c.VideoPID);
    field(AudioPIDAt, c.AudioPID);
    field(OutputModeAt, c.OutputMode);
    field(TSIDAt, c.TSID);
    field(ServiceIDAt, c.ServiceID);
    field(ServiceNameAt, c.ServiceName);
    field(ProviderNameAt, c.ProviderName);
    field(ResolutionAt, c.VideoResolution);
    field(GOPAt, c.GOP);
    field(AverageAt, c.VideoAverageBitrate);
    field(MaximumAt, c.VideoMaxBitrate);
    field(MinimumAt, c.VideoMinBitrate);
    field(AudioBitrateAt, c.AudioBitrate);
    field(GainAt, c.AudioGain);
    field(AudioFormatAt, c.AudioFormat);
}

}  // namespace

std::optional<TVekSlotParam> DecodeSlot(const QByteArray &block)
{
    // The size is checked before any read; the last field ends at 128 + 118 + 2 = 248, well inside
    // the block.
    if (block.size() != BlockSize)
        return std::nullopt;
    const hdbytes::Reader v(psi::bytesOf(block));
    TVekSlotParam p;
    p.raw = block;
    const hdbytes::FieldReader read{v};
    for (std::size_t ch = 0; ch < 2; ++ch)
        Fields(p.Channels[ch], [&](std::size_t at, auto &f) { read(ChannelAt[ch] + at, f); });
    return p;
}

QByteArray EncodeSlot(const TVekSlotParam &p)
{
    // Bytes that no field covers, such as the first four of each record and those after the two
    // records, come from the decoded block. A slot with an empty `raw` gets zeros there.
    QByteArray out = p.raw;
    out.resize(BlockSize, '\0');
    const hdbytes::Writer v(psi::bytesOf(out));
    const hdbytes::FieldWriter write{v};
    for (std::size_t ch = 0; ch < 2; ++ch)
        Fields(p.Channels[ch], [&](std::size_t at, const auto &f) { write(ChannelAt[ch] + at, f); });
    return out;
}

// ---- value tables ----------------------------------------------------------------

QStringList AudioFormatItems(const QString &hardwareVersion)
{
    namespace T = VekTexts;
    // A version text too short to have a fifth character gets the full list.
    const QChar last = hardwareVersion.size() >= 5 ? hardwareVersion.at(4) : QChar();
    // A version "V1.03" has '3' as its fifth character and gets these two items.
    if (last == QLatin1Char('3'))
        return {T::MPEG2AAC, T::MPEG1LayerII};
    if (last == QLatin1Char('2'))
        return {T::MPEG1LayerII};
    return {T::AC3Spdif, T::MPEG2AAC, T::MPEG1LayerII};
}

// The lists offer "AC3-Spdif" where the format table names code 1 "AC3":
// code 1 shows as the item the lists offer, and that item stores code 1.
namespace {
constexpr int AC3Code = 1;
}

QString AudioFormatText(quint16 code)
{
    if (code == AC3Code)
        return VekTexts::AC3Spdif;
    // A code the table lacks gives an empty text.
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

QString FieldText(const TVekChannelParam &c, int field)
{
    switch (field) {
    case VideoAverage: return QString::number(c.VideoAverageBitrate);
    case VideoMax: return QString::number(c.VideoMaxBitrate);
    case VideoMin: return QString::number(c.VideoMinBitrate);
    default: return chassis::SystemFieldText(c, field);
    }
}

namespace {

const QList<chassis::NumberRule> &Rules()
{
    namespace V = VekTexts;
    // The video rules follow the system rules in SlotField order; CheckSlot reads the checked
    // values by those indexes.
    static const QList<chassis::NumberRule> rules = chassis::SystemRules(1000) << QList<chassis::NumberRule>{
        {VideoAverage, V::VideoAverageBitrate, 1000, 20000},
        {VideoMax, V::VideoMaxBitrate, 2000, 25000},
        {VideoMin, V::VideoMinBitrate, 1000, 20000},
    };
    return rules;
}

// The lists; a GOP, audio bitrate or audio format item outside the tables
// (a list without a selection) keeps the stored code.
void StoreLists(TVekChannelParam &c, const ChannelInput &in)
{
    c.VideoResolution = chassis::ListWord(in.resolution, c.VideoResolution);
    if (const auto gop = GOPCode(in.gopText.trimmed()))
        c.GOP = quint16(*gop);
    c.AudioBitrate = chassis::AudioBitrateWord(in.audioBitrateText, c.AudioBitrate);
    c.AudioGain = chassis::ListWord(in.gain, c.AudioGain);
    if (const auto format = AudioFormatCode(in.audioFormatText))
        c.AudioFormat = quint16(*format);
}

}  // namespace

SlotCheck CheckSlot(const TVekSlotParam &stored, const std::array<ChannelInput, 2> &in, int slot)
{
    const auto store = [&in, slot](TVekSlotParam &next, const auto &values, QString &message) {
        for (std::size_t ch = 0; ch < 2; ++ch) {
            TVekChannelParam &c = next.Channels[ch];
            if (!chassis::StoreSystemFields(c, values[ch], in[ch], slot, message))
                return false;
            // The highest limit in the video rules is 25000, so the narrowing to 16 bits loses
            // nothing.
            c.VideoAverageBitrate = quint16(values[ch][VideoAverage]);
            c.VideoMaxBitrate = quint16(values[ch][VideoMax]);
            c.VideoMinBitrate = quint16(values[ch][VideoMin]);
        }
        // A second loop, so that no list is stored until the system fields of both channels have
        // been accepted.
        for (std::size_t ch = 0; ch < 2; ++ch)
            StoreLists(next.Channels[ch], in[ch]);
        return true;
    };
    return chassis::CheckSlotWith(stored, in, slot, Rules(), store);
}

}  // namespace vek
