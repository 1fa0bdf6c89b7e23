/*
 * Converts the channel records of the four-channel HD encoder and checks what its window gives
 * back. ChannelOf() and WithChannel() cut one record out of the block of all channels and put it
 * back, using the codec that is driven by Fields(). CheckChannel() works on a copy of the stored
 * record and reports messages, fields to restore and the new record together; the caller commits
 * the value only if ok is set. The last two functions pack the blocks for sending one channel or
 * all of them.
 */
#include "devices/encoder/hdenc4channel.h"

#include "devices/common/frametexts.h"
#include "devices/encoder/hdencbytes.h"
#include "devices/encoder/hdenccheck.h"

namespace hdenc4 {

namespace {

// Byte offsets within one channel record. Enable takes a single byte, as the next field starts at
// 2; the service name has the 40 bytes from 40 to 79 before the provider name begins.
enum Offset : std::size_t {
    EnableAt = 1, VideoInputAt = 2, VideoResolutionAt = 4, VideoModeAt = 6, GOPAt = 8, AverageAt = 10,
    MaximumAt = 12, MinimumAt = 14, AudioInputAt = 16, AudioBitrateAt = 18, AudioFormatAt = 20, AudioGainAt = 22,
    PMTPIDAt = 24, PCRPIDAt = 26, VideoPIDAt = 28, AudioPIDAt = 30, ServiceIDAt = 32, TSIDAt = 34,
    PacketSizeAt = 36, ServiceNameAt = 40, ProviderNameAt = 80,
};

// The fields at their offsets, for reading and writing alike.
template <typename Record, typename Visit>
void Fields(Record &p, Visit &&field)
{
    // Record is const when encoding and writable when decoding, so one list serves both. A new
    // field needs its offset above and one line here.
    field(EnableAt, p.Enable);
    field(VideoInputAt, p.VideoInput);
    field(VideoResolutionAt, p.VideoResolution);
    field(VideoModeAt, p.VideoMode);
    field(GOPAt, p.GOP);
    field(AverageAt, p.VideoAverageBitrate);
    field(MaximumAt, p.VideoMaxBitrate);
    field(MinimumAt, p.VideoMinBitrate);
    field(AudioInputAt, p.AudioInput);
    field(AudioBitrateAt, p.AudioBitrate);
    field(AudioFormatAt, p.AudioFormat);
    field(AudioGainAt, p.AudioGain);
    field(PMTPIDAt, p.PMTPID);
    field(PCRPIDAt, p.PCRPID);
    field(VideoPIDAt, p.VideoPID);
    field(AudioPIDAt, p.AudioPID);
    field(ServiceIDAt, p.ServiceID);
    field(TSIDAt, p.TSID);
    field(PacketSizeAt, p.PacketSize);
    field(ServiceNameAt, p.ServiceName);
    field(ProviderNameAt, p.ProviderName);
}

}  // namespace

std::optional<THDEnc4ChannelParam> DecodeChannel(const QByteArray &record)
{
    return hdbytes::DecodeRecord<THDEnc4ChannelParam>(record, ChannelSize,
                                                      [](auto &p, auto field) { Fields(p, field); });
}

QByteArray EncodeChannel(const THDEnc4ChannelParam &p)
{
    return hdbytes::EncodeRecord(p, ChannelSize, [](auto &q, auto field) { Fields(q, field); });
}

// Gives nothing unless the block has its full size and the index is in range. Index 2 reads from
// byte 2 * ChannelSize on.
std::optional<THDEnc4ChannelParam> ChannelOf(const QByteArray &block, int index)
{
    if (block.size() != ChannelBlockSize || index < 0 || index >= ChannelCount)
        return std::nullopt;
    return DecodeChannel(block.mid(index * ChannelSize, ChannelSize));
}

// Works on its own copy and returns it. A block of the wrong size or an index out of range comes
// back unchanged, without any sign of failure, so the caller has to check beforehand if that
// matters.
QByteArray WithChannel(QByteArray block, int index, const THDEnc4ChannelParam &param)
{
    if (block.size() == ChannelBlockSize && index >= 0 && index < ChannelCount)
        block.replace(index * ChannelSize, ChannelSize, EncodeChannel(param));
    return block;
}

// The count sits in the low four bits: 0x12 gives 2. A 0 there, or anything from 4 to 15, gives
// the full ChannelCount.
int ChannelCountOf(quint32 capability)
{
    const int low = int(capability & 0xF);
    return low >= 1 && low <= 3 ? low : ChannelCount;
}

// The third and fifth characters of the version decide: a 1 and a 2 give two formats, a 1 and a 3
// give three. A shorter string yields a null character that matches neither, so the list is empty.
QStringList AudioFormatItems(const QString &hw)
{
    const QChar third = hw.size() > 2 ? hw.at(2) : QChar();
    const QChar fifth = hw.size() > 4 ? hw.at(4) : QChar();
    if (third == QLatin1Char('1') && fifth == QLatin1Char('2'))
        return {QStringLiteral("AC3-Spdif"), QStringLiteral("MPEG-1 Layer II")};
    if (third == QLatin1Char('1') && fifth == QLatin1Char('3'))
        return {QStringLiteral("AC3-Spdif"), QStringLiteral("MPEG-2 AAC"), QStringLiteral("MPEG-1 Layer II")};
    return {};
}

// Values 0 to 12 are their own position, while 13 and above show as item 0. CheckChannel compares
// against this result: a stored 14 shows as 0, and reading 0 back keeps the 14.
int ResolutionIndex(quint16 value) { return value > 12 ? 0 : value; }

// ---- read-back -------------------------------------------------------------------

namespace {

// The index counts from 0 and the text from 1, so index 0 is named as channel 1. The closing space
// lets a message follow directly.
QString PrefixOf(int index) { return HDEnc4Texts::Channel + QString::number(index + 1) + QLatin1Char(' '); }

IntegerField RuleOf(Ch4Field field, int index)
{
    using namespace HDEncTexts;
    const QString prefix = PrefixOf(index);
    switch (field) {
    // The upper bound keeps out 8191, the PID that MPEG transport streams reserve for null
    // packets.
    case Ch4Field::PMTPID: return {PMTPID, 50, 8190, prefix};
    case Ch4Field::PCRPID: return {PCRPID, 50, 8190, prefix};
    case Ch4Field::VideoPID: return {VIDPID, 50, 8190, prefix};
    case Ch4Field::AudioPID: return {AUDPID, 50, 8190, prefix};
    case Ch4Field::ServiceID: return {ServiceID, 0, 65535, prefix};
    case Ch4Field::Average: return {VideoAverageBitrate, 1000, 20000, prefix};
    case Ch4Field::Minimum: return {VideoMINBitrate, 1000, 20000, prefix};
    case Ch4Field::Maximum: return {VideoMAXBitrate, 2000, 20000, prefix};
    // Names have no number range; CheckChannel sends them through the name check instead of a rule
    // from here.
    case Ch4Field::ServiceName:
    case Ch4Field::ProviderName: break;
    }
    return {};
}

// Every message of a channel names it, the format texts too.
FieldResult CheckField(const QString &text, Ch4Field field, int index)
{
    const IntegerField rule = RuleOf(field, index);
    FieldResult result = CheckIntegerField(text, rule);
    // The format message arrives without the channel's name and gets it here. The other messages
    // are passed on as they come, since the rule already handed over the prefix.
    if (result.error == FieldError::Format)
        result.message = rule.prefix + result.message;
    return result;
}

// A position of -1 means nothing is selected. The enable and gain lists are left out, as they are
// stored through StoreIndex and not by a plain cast or a text lookup.
bool ListsSelected(const ChannelInput &in)
{
    for (int position : {in.videoInput, in.resolution, in.videoMode, in.gop, in.audioInput, in.audioFormat,
                         in.audioBitrate})
        if (position < 0)
            return false;
    return true;
}

template <typename T>
void StoreCode(T &field, const QString &text, int kind)
{
    // A text without a known code leaves the field as it was, so the stored value survives.
    if (const std::optional<int> code = hdvalues::TextToCode(text.trimmed(), kind))
        field = T(*code);
}

}  // namespace

ChannelCheck CheckChannel(const THDEnc4ChannelParam &stored, const ChannelInput &in, int index)
{
    ChannelCheck r;
    hdcheck::Checks<Ch4Field> c(r.messages, r.restore,
                                [index](const QString &text, Ch4Field field) { return CheckField(text, field, index); });
    const QString prefix = PrefixOf(index);
    qint64 pmt = 0, pcr = 0, vid = 0, aud = 0, serviceId = 0, average = 0, tsid = 0, audioBitrate = 0;
    // These two start from the stored rates, unlike the numbers above, because their checks are
    // lenient: a check that passes without delivering a number leaves the stored rate in place.
    qint64 minimum = stored.VideoMinBitrate, maximum = stored.VideoMaxBitrate;
    // The chain stops at the first check that fails, so its order is the order in which the user
    // meets the messages. The TS ID and the audio bitrate come last and are read without a range
    // rule.
    const bool passed = c.strict(in.pmtPid, Ch4Field::PMTPID, pmt)
                        && c.strict(in.pcrPid, Ch4Field::PCRPID, pcr)
                        && c.strict(in.videoPid, Ch4Field::VideoPID, vid)
                        && c.strict(in.audioPid, Ch4Field::AudioPID, aud)
                        && c.strict(in.serviceId, Ch4Field::ServiceID, serviceId)
                        && c.name(in.serviceName, prefix + HDEncTexts::NameTooLong, prefix + EncoderTexts::ServiceName,
                                  Ch4Field::ServiceName)
                        && c.name(in.providerName, prefix + HDEncTexts::NameTooLong,
                                  prefix + EncoderTexts::ServiceProviderName, Ch4Field::ProviderName)
                        && c.strict(in.average, Ch4Field::Average, average)
                        && c.lenient(in.minimum, Ch4Field::Minimum, minimum)
                        && c.lenient(in.maximum, Ch4Field::Maximum, maximum)
                        && (ListsSelected(in) || c.fail(prefix + FrameTexts::InvalidType))
                        && c.number(in.tsid, tsid) && c.number(in.audioBitrateText, audioBitrate);
    if (!passed)
        return r;
    THDEnc4ChannelParam &next = r.value;
    // Starting from the stored record keeps whatever the page does not set, the packet size for
    // example.
    next = stored;
    // The hidden enable list shows the stored value, so the device's value
    // travels back: a list that always read "disable" would switch off every
    // channel an Apply sends.
    hdbytes::StoreIndex(next.Enable, in.enable);
    next.PMTPID = quint16(pmt);
    next.PCRPID = quint16(pcr);
    next.VideoPID = quint16(vid);
    next.AudioPID = quint16(aud);
    sdenc::StoreName(next.ServiceName, in.serviceName);
    sdenc::StoreName(next.ProviderName, in.providerName);
    // Having no range rule, the TS ID is cut to 16 bits here: 65537 is stored as 1.
    next.TSID = quint16(tsid & 0xFFFF);
    next.ServiceID = quint16(serviceId);
    StoreCode(next.VideoInput, in.videoInputText, hdvalues::VideoInputKind);
    // The display-only list shows a resolution past it as its first item;
    // the device's value travels back.
    if (in.resolution != ResolutionIndex(stored.VideoResolution))
        next.VideoResolution = quint16(in.resolution);
    // ListsSelected has already refused -1, which this cast would turn into 65535.
    next.VideoMode = quint16(in.videoMode);
    StoreCode(next.GOP, in.gopText, hdvalues::GOPKind);
    next.VideoAverageBitrate = quint16(average);
    next.VideoMaxBitrate = quint16(maximum);
    next.VideoMinBitrate = quint16(minimum);
    StoreCode(next.AudioInput, in.audioInputText, hdvalues::AudioInputKind);
    // The stored value is the number read from the list's text and not its position.
    next.AudioBitrate = quint16(audioBitrate);
    StoreCode(next.AudioFormat, in.audioFormatText, hdvalues::AudioFormatKind);
    hdbytes::StoreIndex(next.AudioGain, in.audioGain);
    r.ok = true;
    return r;
}

OperationArgs OneChannelArgs(const QByteArray &channels, int index)
{
    OperationArgs a;
    a.operation = QStringLiteral("SetHDEnc4OneEncParam");
    a.data[1] = channels;
    // Tells which of the channels in the block the operation is meant for.
    a.data[2] = qint32(index);
    return a;
}

OperationArgs AllArgs(const QByteArray &channels, const QByteArray &ipOutputs, const QByteArray &output)
{
    OperationArgs a;
    a.operation = QStringLiteral("SetHDEnc4AllEncParam");
    a.data[1] = channels;
    // Takes the slot in which the one-channel operation carries its index.
    a.data[2] = AllChannels;
    a.data[3] = ipOutputs;
    a.data[4] = output;
    a.data[5] = qint32(0);
    return a;
}

}  // namespace hdenc4
