/*
 * Decodes, checks and encodes the channel record of the SD encoder, alone or as a block of several
 * channels. PageRules and EncoderRules supply ranges and switches, and CheckChannel applies them
 * to the texts and list positions of a page. Its checks form one chain that stops at the first
 * refusal and collects messages and controls to restore; the new values reach the record only when
 * the chain has passed, apart from the picture and volume edits, which are undone on failure.
 * Helpers convert names and list positions for display and storage.
 */
#include "devices/encoder/sdencoderchannel.h"

#include "devices/common/frametexts.h"
#include "devices/encoder/hdencbytes.h"
#include "psieditor/editortexts.h"

namespace sdenc {

namespace {

// Field offsets of the 324-byte record.
enum Offset : std::size_t {
    // Bytes 0 and 1 and bytes 132 to 299 have no field here. A new field needs an entry in this
    // list and a line in Fields, which serves both directions.
    VideoResolutionAt = 2, VideoInputAt = 4, VideoFormatAt = 6, VideoBitrateAt = 8,
    BrightnessAt = 12, ContrastAt = 14, SaturationAt = 16, HueAt = 18,
    AudioInputAt = 20, AudioVolumeAt = 22, AudioSampleRateAt = 24, AudioBitrateAt = 26,
    AudioLayerAt = 28, AudioModeAt = 30, SystemBitrateAt = 32,
    PMTPIDAt = 36, VideoPIDAt = 38, AudioPIDAt = 40, PCRPIDAt = 42, RateModeAt = 44, PacketSizeAt = 46,
    ServiceNameAt = 48, ProviderNameAt = 88, TSIDAt = 128, ServiceIDAt = 130,
    HostIPAt = 300, HostNetMaskAt = 304, HostGatewayAt = 308, AlarmIPAt = 312, HostMACAt = 316,
};

// The record's fields at their offsets, for reading and writing alike.
template <typename Record, typename Visit>
void Fields(Record &p, Visit &&field)
{
    field(VideoResolutionAt, p.VideoResolution);
    field(VideoInputAt, p.VideoInput);
    field(VideoFormatAt, p.VideoFormat);
    field(VideoBitrateAt, p.VideoBitrate);
    field(BrightnessAt, p.Brightness);
    field(ContrastAt, p.Contrast);
    field(SaturationAt, p.Saturation);
    field(HueAt, p.Hue);
    field(AudioInputAt, p.AudioInput);
    field(AudioVolumeAt, p.AudioVolume);
    field(AudioSampleRateAt, p.AudioSampleRate);
    field(AudioBitrateAt, p.AudioBitrate);
    field(AudioLayerAt, p.AudioLayer);
    field(AudioModeAt, p.AudioMode);
    field(SystemBitrateAt, p.SystemBitrate);
    field(PMTPIDAt, p.PMTPID);
    field(VideoPIDAt, p.VideoPID);
    field(AudioPIDAt, p.AudioPID);
    field(PCRPIDAt, p.PCRPID);
    field(RateModeAt, p.RateMode);
    field(PacketSizeAt, p.PacketSize);
    field(ServiceNameAt, p.ServiceName);
    field(ProviderNameAt, p.ProviderName);
    field(TSIDAt, p.TSID);
    field(ServiceIDAt, p.ServiceID);
    field(HostIPAt, p.HostIP);
    field(HostNetMaskAt, p.HostNetMask);
    field(HostGatewayAt, p.HostGateway);
    field(AlarmIPAt, p.AlarmIP);
    field(HostMACAt, p.HostMAC);
}

constexpr qint64 PidMin = 50;
// 8191 is the PID of null packets in an MPEG transport stream, so the range ends one below it.
constexpr qint64 PidMax = 8190;

}  // namespace

std::optional<TEncChannelParam> Decode(const QByteArray &record)
{
    return hdbytes::DecodeRecord<TEncChannelParam>(record, RecordSize, [](auto &p, auto field) { Fields(p, field); });
}

QByteArray Encode(const TEncChannelParam &p)
{
    return hdbytes::EncodeRecord(p, RecordSize, [](auto &q, auto field) { Fields(q, field); });
}

// Fails as a whole on a wrong size, so the caller gets all channels or none.
std::optional<std::array<TEncChannelParam, ChannelCount>> DecodeBlock(const QByteArray &block)
{
    if (block.size() != BlockSize)
        return std::nullopt;
    std::array<TEncChannelParam, ChannelCount> channels;
    // The dereference relies on BlockSize being exactly ChannelCount records, which makes each
    // slice a full record that Decode accepts.
    for (int c = 0; c < ChannelCount; ++c)
        channels[std::size_t(c)] = *Decode(block.mid(c * RecordSize, RecordSize));
    return channels;
}

QByteArray EncodeBlock(const std::array<TEncChannelParam, ChannelCount> &channels)
{
    QByteArray out;
    out.reserve(BlockSize);
    // Appends the records in channel order, the order DecodeBlock cuts them in.
    for (const TEncChannelParam &c : channels)
        out += Encode(c);
    return out;
}

// Ends at the first zero byte or at the end of the field, so a name that fills the field needs no
// terminator.
QString NameText(const NameBytes &name)
{
    std::size_t n = 0;
    while (n < name.size() && name[n] != 0)
        ++n;
    return QString::fromLatin1(reinterpret_cast<const char *>(name.data()), qsizetype(n));
}

// Starts from zeros, so a short name is padded: "TV1" becomes 0x54, 0x56, 0x31 and then zeros.
// Bytes beyond NameSize are dropped.
NameBytes NameFromText(const QString &text)
{
    NameBytes out{};
    const QByteArray bytes = text.toLatin1();
    for (qsizetype i = 0; i < bytes.size() && i < NameSize; ++i)
        out[std::size_t(i)] = quint8(bytes[i]);
    return out;
}

// Leaves the stored bytes alone when the text equals the stored name as typed or once trimmed. A
// stored "News " shown and sent back keeps its trailing space and whatever follows its first zero,
// while " Sports " is stored as "Sports".
void StoreName(NameBytes &field, const QString &text)
{
    const QString stored = NameText(field);
    const QString trimmed = text.trimmed();
    if (text != stored && trimmed != stored)
        field = NameFromText(trimmed);
}

// Turns a stored value that has no item into -1, no selection. With three items 2 stays 2 and 3
// becomes -1.
int ListIndex(int value, int count) { return value >= 0 && value < count ? value : -1; }

// The record holds the bitrate itself, so the item is found by its text; a bitrate not in the list
// gives -1.
int AudioBitrateIndex(quint16 bitrate) { return int(EncTexts::AudioBitrateItems.indexOf(QString::number(bitrate))); }

// ---- rules -------------------------------------------------------------------------

IntegerField PidField(const QString &caption, const QString &prefix) { return {caption, PidMin, PidMax, prefix}; }

IntegerField IdField(const QString &caption) { return {caption, 0, 65535, QString()}; }

// A value equal to the stored one passes even outside the range. With 150 stored the text "150" is
// accepted and "151" is refused, so a device's own odd value does not block an Apply.
FieldResult CheckTwoDigitField(const QString &text, quint16 stored, const IntegerField &field)
{
    const std::optional<qint64> value = ParseEditInteger(text);
    if (value && *value == stored)
        return {FieldError::None, *value, QString()};
    return CheckIntegerField(text, field);
}

ChannelRules PageRules(int channel)
{
    ChannelRules r;
    // `channel` counts from 0 and the prefix from 1, so channel 0 is named 1 in the messages.
    r.prefix = EncTexts::Channel + QString::number(channel + 1) + QLatin1Char(' ');
    r.systemBitrate = {EncTexts::SystemBitrate, 2000, 6500, r.prefix};
    r.videoBitrate = {EncTexts::VideoBitrate, 1500, 6000, r.prefix};
    return r;
}

bool EncoderHasNames(const QString &v)
{
    // Names are used where they are shown: exactly "1.0.4", and from "1.0.5".
    return v == QLatin1String("1.0.4") || VersionFrom(v, QStringLiteral("1.0.5"));
}
bool EncoderHasIds(const QString &v) { return VersionFrom(v, QStringLiteral("1.0.5")); }
bool EncoderHasIP(const QString &v) { return VersionFrom(v, QStringLiteral("2.0.0")); }

// The switches follow the version: "1.0.4" checks names only, "1.0.5" names and ids, "2.0.0" also
// the packet size. The prefix stays unset, as there is only one channel to name.
ChannelRules EncoderRules(const QString &softwareVersion)
{
    ChannelRules r;
    r.systemBitrate = {EncTexts::SystemBitrate, 2000, 99000, QString()};
    r.videoBitrate = {EncTexts::VideoBitrate, 1500, 15000, QString()};
    r.names = EncoderHasNames(softwareVersion);
    r.ids = EncoderHasIds(softwareVersion);
    r.packetSize = EncoderHasIP(softwareVersion);
    return r;
}

// ---- check -------------------------------------------------------------------------

namespace {

// Holds the state of one run. Each check returns false to end the chain in CheckChannel and has by
// then left its message in `r`. `in` and `rules` are references and must outlive the checker.
struct Checker {
    const ChannelInput &in;
    const ChannelRules &rules;
    CheckResult r;

    // Returns false in every case, so a check can end with "condition || fail(...)".
    bool fail(const QString &message, std::initializer_list<EncField> restore = {})
    {
        r.messages << message;
        for (EncField f : restore)
            r.restore << f;
        return false;
    }
    bool field(const QString &text, const IntegerField &f, EncField id, qint64 &value)
    {
        const FieldResult result = CheckIntegerField(text, f);
        // Written even when the check fails; CheckChannel does not use the number then.
        value = result.value;
        return result.ok() || fail(result.message, {id});
    }
    // Only the sum is judged here; the video bitrate's own range comes later in the chain. Video
    // 6000 and audio 384 make 6384, which passes with a system bitrate of 6400 and fails with
    // 6300. An equal sum passes.
    bool bitrateSum(qint64 system, qint64 &video, qint64 &audio)
    {
        const std::optional<qint64> v = ParseEditInteger(in.videoBitrate);
        const std::optional<qint64> a = ParseEditInteger(in.audioBitrateText);
        // The sum does not tell which number is wrong, so all three controls go back.
        const auto restore = {EncField::SystemBitrate, EncField::VideoBitrate, EncField::AudioBitrate};
        if (!v || !a)
            return fail(EncTexts::ParamFormatError, restore);
        video = *v;
        audio = *a;
        return video + audio <= system || fail(rules.prefix + EncTexts::BitrateSum, restore);
    }
    bool name(const QString &text, const QString &caption, EncField id)
    {
        // Measured on the trimmed Latin-1 bytes, the form StoreName writes, so outer spaces do not
        // count towards the limit.
        if (text.trimmed().toLatin1().size() > NameSize)
            return fail(EncTexts::NameTooLong, {id});
        const QString refusal = NameCharsRefusal(text, caption);
        return refusal.isEmpty() || fail(refusal, {id});
    }
    // A range error shows its message and keeps the stored value; a format error ends the check.
    bool id(const QString &text, const QString &caption, EncField which, quint16 &value)
    {
        const FieldResult result = CheckIntegerField(text, IdField(caption));
        if (result.error == FieldError::Format)
            return fail(result.message, {which});
        // With 5 stored, the text "70000" gives a message and a restored control, `value` stays 5
        // and the check goes on. A result can therefore be ok and still carry messages.
        if (result.error == FieldError::Range) {
            r.messages << result.message;
            r.restore << which;
            return true;
        }
        value = quint16(result.value);
        return true;
    }
    bool lists()
    {
        QList<int> all = {in.rateMode, in.videoInput, in.videoFormat, in.videoResolution, in.audioBitrate,
                          in.audioInput, in.audioLayer, in.audioSampleRate, in.audioMode};
        // The packet size list counts only where the rules use it, so a missing selection there
        // does not block older software.
        if (rules.packetSize)
            all << in.packetSize;
        all += in.otherLists;
        // One list without a selection is enough to refuse. No control is named for restoring, as
        // there is no edit to put back.
        for (int index : all)
            if (index < 0) {
                r.invalidType = true;
                return fail(FrameTexts::InvalidType);
            }
        return true;
    }
    // A picture or volume edit; an empty or non-numeric one keeps the
    // toolkit's conversion error.
    bool twoDigits(const QString &text, const QString &caption, EncField id, quint16 &out)
    {
        // `out` serves twice: it must still hold the stored value on entry, for the comparison,
        // and takes the new value on success.
        const FieldResult result = CheckTwoDigitField(text, out, {caption, 0, 99, rules.prefix});
        // This refusal names no control, so the faulty text is not put back.
        if (result.error == FieldError::Format)
            return fail(ConversionErrorMessage(text));
        if (!result.ok())
            return fail(result.message, {id});
        out = quint16(result.value);
        return true;
    }
};

}  // namespace

// Returns the stored record with the accepted edits in it, or the stored record unchanged when a
// check refuses.
CheckResult CheckChannel(const TEncChannelParam &stored, const ChannelInput &in, const ChannelRules &rules)
{
    Checker c{in, rules, {}};
    // A reference into the result, so the picture checks below write straight into what is
    // returned.
    TEncChannelParam &next = c.r.value;
    next = stored;
    qint64 system = 0, video = 0, audio = 0, pmt = 0, pcr = 0, vid = 0, aud = 0;
    // Preset with the stored ids, since an id out of range leaves its variable untouched and the
    // chain goes on.
    quint16 tsid = stored.TSID, serviceId = stored.ServiceID;
    // The order of the && terms decides which message the operator sees. `video` is first set by
    // bitrateSum and then again by its range check, so a bad sum is reported before a video
    // bitrate out of range.
    const bool passed =
        c.field(in.systemBitrate, rules.systemBitrate, EncField::SystemBitrate, system)
        && c.bitrateSum(system, video, audio)
        && c.field(in.pmtPid, PidField(EncTexts::PMTPID, rules.prefix), EncField::PMTPID, pmt)
        && c.field(in.pcrPid, PidField(EncTexts::PCRPID, rules.prefix), EncField::PCRPID, pcr)
        && c.field(in.videoPid, PidField(EncTexts::VIDPID, rules.prefix), EncField::VideoPID, vid)
        && c.field(in.audioPid, PidField(EncTexts::AUDPID, rules.prefix), EncField::AudioPID, aud)
        && c.field(in.videoBitrate, rules.videoBitrate, EncField::VideoBitrate, video)
        && (!rules.names || (c.name(in.serviceName, EncTexts::ServiceName, EncField::ServiceName)
                             && c.name(in.providerName, EncTexts::ServiceProviderName, EncField::ProviderName)))
        && (!rules.ids || (c.id(in.tsid, EncTexts::TSID, EncField::TSID, tsid)
                           && c.id(in.serviceId, EncTexts::ServiceID, EncField::ServiceID, serviceId)))
        && c.lists()
        && c.twoDigits(in.brightness, EncTexts::VideoBrightness, EncField::Brightness, next.Brightness)
        && c.twoDigits(in.contrast, EncTexts::VideoContrast, EncField::Contrast, next.Contrast)
        && c.twoDigits(in.saturation, EncTexts::VideoSaturation, EncField::Saturation, next.Saturation)
        && c.twoDigits(in.hue, EncTexts::VideoHue, EncField::Hue, next.Hue)
        && c.twoDigits(in.audioVolume, EncTexts::AudioVolume, EncField::AudioVolume, next.AudioVolume);
    // Brightness may already be written when contrast is refused, so the stored record is put back
    // whole.
    if (!passed) {
        c.r.value = stored;
        return c.r;
    }
    // The casts below rely on the chain: the PIDs are at most 8190, and lists() has refused
    // negative positions.
    next.SystemBitrate = quint32(system);
    next.PMTPID = quint16(pmt);
    next.PCRPID = quint16(pcr);
    next.VideoPID = quint16(vid);
    next.AudioPID = quint16(aud);
    next.RateMode = quint16(in.rateMode);
    next.VideoBitrate = quint32(video);
    next.VideoInput = quint16(in.videoInput);
    next.VideoFormat = quint16(in.videoFormat);
    next.VideoResolution = quint16(in.videoResolution);
    next.AudioBitrate = quint16(audio);
    // Stored counting from 1 while the list counts from 0, so position 0 is written as 1. The
    // packet size below works the same way.
    next.AudioInput = quint16(in.audioInput + 1);
    next.AudioLayer = quint16(in.audioLayer);
    next.AudioSampleRate = quint16(in.audioSampleRate);
    next.AudioMode = quint16(in.audioMode);
    if (rules.packetSize)
        next.PacketSize = quint16(in.packetSize + 1);
    // Names and ids the rules leave out were not checked either, so the record keeps its stored
    // ones.
    if (rules.names) {
        StoreName(next.ServiceName, in.serviceName);
        StoreName(next.ProviderName, in.providerName);
    }
    if (rules.ids) {
        next.TSID = tsid;
        next.ServiceID = serviceId;
    }
    c.r.ok = true;
    return c.r;
}

// The block goes into data[1] and the channel number, if given, into data[2] as a 32-bit integer.
// Without a channel data[2] is not set.
OperationArgs ChannelApplyArgs(const QString &operation, const QByteArray &block, std::optional<int> channel)
{
    OperationArgs a;
    a.operation = operation;
    a.data[1] = block;
    if (channel)
        a.data[2] = qint32(*channel);
    return a;
}

}  // namespace sdenc
