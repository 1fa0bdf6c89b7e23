/*
 * Converts the HD encoder's byte block to a THDEncParam and back, and turns the operator's input
 * into new blocks to send. Decode and Encode walk one shared field list, so reading and writing
 * use the same offsets. CheckHDEncApply decodes the stored block, runs the checks in order, and
 * only when they pass stores the input into a copy and encodes it; HDEncApplyArgs then packs the
 * blocks for the operation. The gates, derived from the version strings, decide which list items
 * are offered and which fields an apply may touch. The value tables translate between list texts
 * and stored codes.
 */
#include "devices/encoder/hdencparam.h"

#include "devices/common/frametexts.h"
#include "devices/encoder/hdencbytes.h"
#include "devices/encoder/hdenccheck.h"

#include <utility>

// ---- value tables ----------------------------------------------------------------

namespace hdvalues {

namespace {

using Entry = std::pair<const char *, int>;

// Codes are not list positions: "IBP" is third in the GOP table but has code 3, and 2 is not used.
// An unknown kind gives an empty table, so both lookups return nullopt.
QList<Entry> KindTable(int kind)
{
    switch (kind) {
    case AudioInputKind: return {{"Analog", 1}, {"HDMI", 2}, {"SDI", 3}};
    case AudioFormatKind:
        return {{"AC3", 0}, {"AC3-Spdif", 1}, {"LPCM", 2}, {"MPEG-2 AAC", 3}, {"MPEG-1 Layer II", 4}};
    case VideoInputKind: return {{"CVBS", 1}, {"YPbPr", 2}, {"HDMI", 3}, {"SDI", 4}};
    case GOPKind: return {{"IBBP", 0}, {"IPPP", 1}, {"IBP", 3}};
    default: return {};
    }
}

}  // namespace

// The text must match exactly, including case and spaces; a caller with padded text trims it
// first.
std::optional<int> TextToCode(const QString &text, int kind)
{
    for (const Entry &e : KindTable(kind))
        if (text == QLatin1String(e.first))
            return e.second;
    return std::nullopt;
}

std::optional<QString> CodeToText(int code, int kind)
{
    for (const Entry &e : KindTable(kind))
        if (code == e.second)
            return QString::fromLatin1(e.first);
    return std::nullopt;
}

std::optional<QString> AudioFormatName(int code, int variant)
{
    // Indexed directly by code, with nullptr where a variant has no name. Code 2 is "LPCM" in
    // variant 0 and has no name in the other.
    static const std::array<const char *, 5> old = {nullptr, "AC3", "LPCM", "MPEG-2 AAC", "MPEG-1 Layer II"};
    static const std::array<const char *, 5> current = {nullptr, "SPDIF AC3", nullptr, "AAC", "MPEG-1 Layer II"};
    if (code < 1 || code > 4)
        return std::nullopt;
    const char *name = (variant == 0 ? old : current)[std::size_t(code)];
    if (!name)
        return std::nullopt;
    return QString::fromLatin1(name);
}

std::optional<int> AudioFormatCode(const QString &text)
{
    // Holds the names of both variants, so no variant is needed: "AC3" and "SPDIF AC3" both give
    // 1, "AAC" and "MPEG-2 AAC" both give 3. These codes differ from those of AudioFormatKind,
    // where "AC3" is 0.
    static const QList<Entry> names = {{"AC3", 1},        {"SPDIF AC3", 1},  {"LPCM", 2},
                                       {"AAC", 3},        {"MPEG-2 AAC", 3}, {"MPEG-1 Layer II", 4}};
    for (const Entry &e : names)
        if (text == QLatin1String(e.first))
            return e.second;
    return std::nullopt;
}

// Position in a list that starts at 4: 4 gives 0, 16 gives 12, while 3 and 17 give -1, no
// selection.
int FECIndex(int value) { return value >= 4 && value <= 16 ? value - 4 : -1; }

}  // namespace hdvalues

// ---- record ----------------------------------------------------------------------

namespace hdenc {

namespace {

// Byte offsets within the block; the width comes from the type of the field. Ranges without an
// entry, such as the bytes between PacketSizeAt and HostIPAt, are not interpreted and survive
// through `raw`.
enum Offset : std::size_t {
    VideoInputAt = 2, VideoResolutionAt = 4, VideoModeAt = 6, AverageAt = 8, MaximumAt = 10, MinimumAt = 12,
    GOPAt = 14, AudioInputAt = 22, AudioGainAt = 24, AudioBitrateAt = 28, AudioFormatAt = 30, SystemBitrateAt = 32,
    PMTPIDAt = 36, VideoPIDAt = 38, AudioPIDAt = 40, PCRPIDAt = 42, ServiceNameAt = 44, ProviderNameAt = 84,
    TSIDAt = 124, ServiceIDAt = 126, PacketSizeAt = 128, HostIPAt = 208, HostNetMaskAt = 212, HostGatewayAt = 216,
    AlarmIPAt = 220, HostMACAt = 224,
};

// The fields at their offsets, for reading and writing alike.
template <typename Record, typename Visit>
void Fields(Record &p, Visit &&field)
{
    // Record is deduced as const when Encode calls and as non-const when Decode does, which lets
    // one list serve both. A new field needs its line here as well as its offset, or it is neither
    // read nor written.
    field(VideoInputAt, p.VideoInput);
    field(VideoResolutionAt, p.VideoResolution);
    field(VideoModeAt, p.VideoMode);
    field(AverageAt, p.VideoAverageBitrate);
    field(MaximumAt, p.VideoMaxBitrate);
    field(MinimumAt, p.VideoMinBitrate);
    field(GOPAt, p.GOP);
    field(AudioInputAt, p.AudioInput);
    field(AudioGainAt, p.AudioGain);
    field(AudioBitrateAt, p.AudioBitrate);
    field(AudioFormatAt, p.AudioFormat);
    field(SystemBitrateAt, p.SystemBitrate);
    field(PMTPIDAt, p.PMTPID);
    field(VideoPIDAt, p.VideoPID);
    field(AudioPIDAt, p.AudioPID);
    field(PCRPIDAt, p.PCRPID);
    field(ServiceNameAt, p.ServiceName);
    field(ProviderNameAt, p.ProviderName);
    field(TSIDAt, p.TSID);
    field(ServiceIDAt, p.ServiceID);
    field(PacketSizeAt, p.PacketSize);
    field(HostIPAt, p.HostIP);
    field(HostNetMaskAt, p.HostNetMask);
    field(HostGatewayAt, p.HostGateway);
    field(AlarmIPAt, p.AlarmIP);
    field(HostMACAt, p.HostMAC);
}

}  // namespace

std::optional<THDEncParam> Decode(const QByteArray &block)
{
    // Accepts a range of lengths, not one exact size. The lower bound matters because FieldReader
    // dereferences each number without a test, so UsedSize must cover every number in the list.
    if (block.size() < UsedSize || block.size() > BufferSize)
        return std::nullopt;
    const hdbytes::Reader v(psi::bytesOf(block));
    THDEncParam p;
    p.raw = block;
    Fields(p, hdbytes::FieldReader{v});
    return p;
}

QByteArray Encode(const THDEncParam &p)
{
    // Starting from the loaded bytes keeps everything the field list does not name, including a
    // tail beyond UsedSize. A record that was never loaded has an empty `raw` and grows to
    // UsedSize with zeros.
    QByteArray out = p.raw;
    if (out.size() < UsedSize)
        out.resize(UsedSize, '\0');
    const hdbytes::Writer v(psi::bytesOf(out));
    Fields(p, hdbytes::FieldWriter{v});
    return out;
}

// ---- gates -----------------------------------------------------------------------

Gates GatesOf(const QString &sw, const QString &hw)
{
    // `sw` and `hw` are compared separately: AAC depends on the hardware, the audio format variant
    // and the other features on the software. hw113 is an equality test, so a later hardware
    // version does not count.
    Gates g;
    g.audioFormatVariant = VersionBefore(sw, QStringLiteral("1.0.9")) ? 0 : 1;
    g.aac = VersionFrom(hw, QStringLiteral("1.0.3"));
    g.proMpeg = VersionFrom(sw, QStringLiteral("1.3.3"));
    g.packetSize = VersionFrom(sw, QStringLiteral("1.2.2"));
    g.gopAndSystem = VersionFrom(sw, QStringLiteral("1.4.2"));
    g.hw113 = hw == QLatin1String("1.1.3");
    return g;
}

QStringList AudioFormatItems(const Gates &g)
{
    // The old list is returned whole; the AAC gate has a say only in the newer variant.
    if (g.audioFormatVariant == 0)
        return HDEncTexts::AudioFormatItemsOld;
    QStringList items = {QStringLiteral("SPDIF AC3"), QStringLiteral("MPEG-1 Layer II")};
    if (g.aac)
        items << QStringLiteral("AAC");
    return items;
}

QStringList VideoInputItems(const Gates &g)
{
    // Items are cut only from the end, so the remaining positions keep their meaning when
    // CheckHDEncApply stores position + 1. The audio input list relies on the same.
    return g.hw113 ? HDEncTexts::VideoInputItems.mid(0, 3) : HDEncTexts::VideoInputItems;
}

QStringList AudioInputItems(const Gates &g)
{
    return g.hw113 ? HDEncTexts::AudioInputItems.mid(0, 2) : HDEncTexts::AudioInputItems;
}

QStringList ProtocolItems(const Gates &g)
{
    return g.proMpeg ? HDEncTexts::ProtocolItems : HDEncTexts::ProtocolItems.mid(0, 2);
}

// ---- checks ----------------------------------------------------------------------

IntegerField FieldRule(HDField field)
{
    using namespace HDEncTexts;
    // The two name fields have no numeric range and fall through to an empty rule; they are
    // checked with Checks::name instead.
    switch (field) {
    case HDField::PMTPID: return {PMTPID, 50, 8190, {}};
    case HDField::PCRPID: return {PCRPID, 50, 8190, {}};
    case HDField::VideoPID: return {VIDPID, 50, 8190, {}};
    case HDField::AudioPID: return {AUDPID, 50, 8190, {}};
    case HDField::Average: return {VideoBitrateCheck, 1000, 20000, {}};
    case HDField::Minimum: return {VideoMINBitrate, 1000, 20000, {}};
    case HDField::Maximum: return {VideoMAXBitrate, 2000, 20000, {}};
    case HDField::TSID: return {TSID, 0, 65535, {}};
    case HDField::ServiceID: return {ServiceID, 0, 65535, {}};
    case HDField::SystemBitrate: return {SystemBitrate, 2000, 30000, {}};
    case HDField::ServiceName:
    case HDField::ProviderName: break;
    }
    return {};
}

FieldResult CheckAverageOnExit(const QString &text)
{
    // Uses the range the apply uses, but with its own caption. Only the message for text that is
    // not a number is replaced; a range error keeps the one from CheckIntegerField.
    FieldResult r = CheckIntegerField(text, {HDEncTexts::VideoAverageBitrate, 1000, 20000, {}});
    if (r.error == FieldError::Format)
        r.message = FormatMessage({HDEncTexts::VideoBitrateExitFormat, 1000, 20000, {}});
    return r;
}


HDEncApply CheckHDEncApply(const QByteArray &hdBlock, const std::optional<QByteArray> &ipBlock,
                           const HDEncInput &in, const HDEncIPInput &ip, const Gates &gates)
{
    HDEncApply r;
    const std::optional<THDEncParam> stored = Decode(hdBlock);
    std::optional<encip::TEncIPParam> ipParam = ipBlock ? encip::Decode(*ipBlock) : std::nullopt;
    // A missing IP block is fine and skips the IP part. A block that is present but cannot be
    // decoded ends the call with no message.
    if (!stored || (ipBlock && !ipParam))
        return r;
    hdcheck::Checks<HDField> c(r.messages, r.restore,
                               [](const QString &text, HDField field) { return CheckIntegerField(text, FieldRule(field)); });
    // Working on a copy of the stored record means that a field not assigned below goes out with
    // its loaded value.
    THDEncParam next = *stored;
    qint64 pmt = 0, pcr = 0, vid = 0, aud = 0, average = 0, audioBitrate = 0, destPort = 0;
    // The leniently checked values start from the stored ones, because a range error leaves them
    // alone. With 3000 stored, a typed minimum of 900 is below 1000: the message is shown, 3000 is
    // kept and the apply goes on.
    qint64 minimum = stored->VideoMinBitrate, maximum = stored->VideoMaxBitrate;
    qint64 tsid = stored->TSID, serviceId = stored->ServiceID, system = stored->SystemBitrate;
    // The && chain stops at the first hard failure, so the order decides which message the
    // operator sees; lenient warnings from before it are kept. System bitrate and destination port
    // are checked only when the gate or the IP block makes them apply.
    const bool passed = c.strict(in.pmtPid, HDField::PMTPID, pmt) && c.strict(in.pcrPid, HDField::PCRPID, pcr)
                        && c.strict(in.videoPid, HDField::VideoPID, vid)
                        && c.strict(in.audioPid, HDField::AudioPID, aud)
                        && c.strict(in.average, HDField::Average, average)
                        && c.lenient(in.minimum, HDField::Minimum, minimum)
                        && c.lenient(in.maximum, HDField::Maximum, maximum)
                        && c.name(in.serviceName, HDEncTexts::NameTooLong, EncoderTexts::ServiceName, HDField::ServiceName)
                        && c.name(in.providerName, HDEncTexts::NameTooLong, EncoderTexts::ServiceProviderName,
                                  HDField::ProviderName)
                        && c.lenient(in.tsid, HDField::TSID, tsid)
                        && c.lenient(in.serviceId, HDField::ServiceID, serviceId)
                        && (!gates.gopAndSystem || c.lenient(in.systemBitrate, HDField::SystemBitrate, system))
                        && c.number(in.audioBitrateText, audioBitrate)
                        && (!ipParam || c.number(ip.destPort, destPort));
    // The messages and the edits to restore still reach the caller, but no block has been built.
    if (!passed)
        return r;

    next.PMTPID = quint16(pmt);
    next.PCRPID = quint16(pcr);
    next.VideoPID = quint16(vid);
    next.AudioPID = quint16(aud);
    hdbytes::StoreIndex(next.VideoMode, in.videoMode);
    next.VideoAverageBitrate = quint16(average);
    next.VideoMaxBitrate = quint16(maximum);
    next.VideoMinBitrate = quint16(minimum);
    // Inputs are stored counting from 1, so position 2 becomes 3, whereas video mode and audio
    // gain are stored as the position itself.
    hdbytes::StoreIndex(next.VideoInput, in.videoInput, 1);
    next.AudioBitrate = quint16(audioBitrate);
    hdbytes::StoreIndex(next.AudioInput, in.audioInput, 1);
    // Goes by text because the list varies with the gates: "AAC" sits at position 2 in the newer
    // list but is stored as 3. An unknown or empty text keeps the stored format.
    if (const auto code = hdvalues::AudioFormatCode(in.audioFormatText))
        next.AudioFormat = quint16(*code);
    hdbytes::StoreIndex(next.AudioGain, in.audioGain);
    sdenc::StoreName(next.ServiceName, in.serviceName);
    sdenc::StoreName(next.ProviderName, in.providerName);
    next.TSID = quint16(tsid);
    next.ServiceID = quint16(serviceId);
    // With the gate closed, the packet size stays as loaded whatever the control shows.
    if (gates.packetSize)
        hdbytes::StoreIndex(next.PacketSize, in.packetSize, 1);
    if (gates.gopAndSystem) {
        next.SystemBitrate = quint32(system);
        // GOP codes have a gap, so the text is looked up rather than the position: "IBP" is stored
        // as 3. An unknown text leaves the stored code.
        if (const auto code = hdvalues::TextToCode(in.gopText.trimmed(), hdvalues::GOPKind))
            next.GOP = quint8(*code);
    }
    if (ipParam) {
        encip::StorePage(*ipParam, ip, destPort, &r.badMacGroups);
        // The alarm address is entered with the IP settings but lives in the HD block, so it
        // changes only when there is an IP block.
        next.AlarmIP = ip.alarmIP;
        r.ipBlock = encip::Encode(*ipParam);
    }
    // Must come after the IP branch, which still writes AlarmIP into `next`.
    r.hdBlock = Encode(next);
    r.ok = true;
    return r;
}

// CheckHDEncApply sets its ipBlock only when it was given one, and that absence is passed on here.
OperationArgs HDEncApplyArgs(const QByteArray &hdBlock, const std::optional<QByteArray> &ipBlock)
{
    return encip::ApplyArgs(QStringLiteral("SetHDEncoder"), hdBlock, ipBlock);
}

}  // namespace hdenc
