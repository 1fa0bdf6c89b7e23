// Stored values of the encoder and chassis windows that their edits cannot
// show at the edit's length, or that no list item names: seeded before the
// window opens, so that an unchanged Apply sends them back whole, keeps them,
// or is refused by the window's own check (then nothing is sent).
#pragma once

#include "tests/devices/support/storedblocks.h"

#include "core/network/netbridge.h"
#include "devices/encoder/chassisipoutput.h"
#include "devices/encoder/hdenc4channel.h"
#include "devices/encoder/hdencparam.h"
#include "devices/encoder/multiencslot.h"
#include "devices/encoder/sdencoderchannel.h"
#include "devices/encoder/vekslot.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>

namespace fieldseeds_encoder {

using storedblocks::LoadBlock;
using storedblocks::StoreBlock;

// Loads a block, decodes it, lets `edit` change the record and stores it back.
template <typename DecodeFn, typename EncodeFn, typename EditFn>
bool EditBlock(const QString &ip, const char *block, int capacity, qint32 index, DecodeFn decode, EncodeFn encode,
               EditFn edit)
{
    auto record = decode(LoadBlock(ip, block, capacity, index));
    if (!record)
        return false;
    edit(*record);
    return StoreBlock(ip, block, encode(*record), index);
}

inline sdenc::NameBytes Name(const QByteArray &bytes)
{
    sdenc::NameBytes name{};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), sdenc::NameSize), name.begin());
    return name;
}

// A name with blanks around it and bytes after its terminator, and one
// that fills all 40 bytes without a terminator.
template <typename Record>
void SeedNames(Record &r)
{
    r.ServiceName = Name(QByteArray(" News ", 6) + '\0' + QByteArray("tail"));
    r.ProviderName = Name(QByteArray(sdenc::NameSize, 'P'));
}

// Brightness, contrast, saturation and hue past their two-character edits.
template <typename Record>
void SeedPicture(Record &r)
{
    r.Brightness = 128;
    r.Contrast = 255;
    r.Saturation = 100;
    r.Hue = 999;
}

// ---- SD encoder ---------------------------------------------------------------

template <typename EditFn>
bool EditEnc(const QString &ip, EditFn edit)
{
    return EditBlock(ip, "Enc", sdenc::RecordSize, 0, sdenc::Decode, sdenc::Encode, edit);
}

inline bool EncPastTheirFields(const QString &ip)
{
    return EditEnc(ip, [](sdenc::TEncChannelParam &r) {
        SeedPicture(r);
        r.AudioVolume = 100;
        SeedNames(r);
    });
}

inline bool EncSystemBitrate(const QString &ip)
{
    return EditEnc(ip, [](sdenc::TEncChannelParam &r) { r.SystemBitrate = 100000; });
}

inline bool EncPid(const QString &ip)
{
    return EditEnc(ip, [](sdenc::TEncChannelParam &r) { r.PMTPID = 10000; });
}

// Every list of the record outside its items (the audio bitrate has its own
// message).
inline bool EncListsWithoutItem(const QString &ip)
{
    return EditEnc(ip, [](sdenc::TEncChannelParam &r) {
        r.VideoResolution = r.VideoInput = r.VideoFormat = r.AudioInput = r.AudioSampleRate = r.AudioLayer =
            r.AudioMode = r.RateMode = r.PacketSize = 99;
    });
}

// ---- encoder channel pages of the multiplexer-scrambler and IP encoders ---------

template <typename EditFn>
bool EditFirstChannel(const QString &ip, const char *block, EditFn edit)
{
    return EditBlock(ip, block, sdenc::BlockSize, 0, sdenc::DecodeBlock, sdenc::EncodeBlock,
                     [&edit](auto &channels) { edit(channels[0]); });
}

template <const char *Block>
bool ChannelPastTheirFields(const QString &ip)
{
    return EditFirstChannel(ip, Block, [](sdenc::TEncChannelParam &r) {
        SeedPicture(r);
        r.AudioVolume = 100;
    });
}

template <const char *Block>
bool ChannelSystemBitrate(const QString &ip)
{
    return EditFirstChannel(ip, Block, [](sdenc::TEncChannelParam &r) { r.SystemBitrate = 38000; });
}

template <const char *Block>
bool ChannelVideoBitrate(const QString &ip)
{
    return EditFirstChannel(ip, Block, [](sdenc::TEncChannelParam &r) { r.VideoBitrate = 15000; });
}

template <const char *Block>
bool ChannelPid(const QString &ip)
{
    return EditFirstChannel(ip, Block, [](sdenc::TEncChannelParam &r) { r.PMTPID = 65535; });
}

// The page's lists outside their items (the audio bitrate has its own message).
template <const char *Block>
bool ChannelListsWithoutItem(const QString &ip)
{
    return EditFirstChannel(ip, Block, [](sdenc::TEncChannelParam &r) {
        r.RateMode = r.VideoFormat = r.VideoResolution = r.AudioLayer = r.AudioSampleRate = r.AudioMode = 99;
    });
}

inline constexpr char MuxScrEncoders[] = "MuxScrAllEncParam";
inline constexpr char IPEncMuxEncoders[] = "IPEncMuxAllEncParam";
inline constexpr char IPEncEncoders[] = "IPEncAllEncParam";

// ---- HD encoder -----------------------------------------------------------------

template <typename EditFn>
bool EditHDEnc(const QString &ip, EditFn edit)
{
    return EditBlock(ip, "HDEncParam", hdenc::BufferSize, 0, hdenc::Decode, hdenc::Encode, edit);
}

// Names, and every list that keeps a value without an item.
inline bool HDEncNamesAndLists(const QString &ip)
{
    return EditHDEnc(ip, [](hdenc::THDEncParam &r) {
        SeedNames(r);
        r.VideoInput = r.VideoMode = r.AudioInput = r.AudioGain = r.AudioFormat = r.PacketSize = 99;
    });
}

inline bool HDEncPid(const QString &ip)
{
    return EditHDEnc(ip, [](hdenc::THDEncParam &r) { r.PMTPID = 10000; });
}

// ---- four-channel HD encoder -------------------------------------------------------

template <typename EditFn>
bool EditHDEnc4First(const QString &ip, EditFn edit)
{
    const auto decode = [](const QByteArray &all) { return hdenc4::DecodeChannel(all.left(hdenc4::ChannelSize)); };
    QByteArray all = LoadBlock(ip, "HDEnc4EncParam", hdenc4::ChannelBlockSize, hdenc4::AllChannels);
    std::optional<hdenc4::THDEnc4ChannelParam> first = decode(all);
    if (!first)
        return false;
    edit(*first);
    all.replace(0, hdenc4::ChannelSize, hdenc4::EncodeChannel(*first));
    return StoreBlock(ip, "HDEnc4EncParam", all, hdenc4::AllChannels);
}

inline bool HDEnc4Names(const QString &ip)
{
    return EditHDEnc4First(ip, [](hdenc4::THDEnc4ChannelParam &r) { SeedNames(r); });
}

inline bool HDEnc4Pid(const QString &ip)
{
    return EditHDEnc4First(ip, [](hdenc4::THDEnc4ChannelParam &r) { r.PMTPID = 10000; });
}

// ---- encoder chassis (slot 1, channel A) ---------------------------------------------

template <typename EditFn>
bool EditMultiEncSlot(const QString &ip, EditFn edit)
{
    return EditBlock(ip, "MultiEncParam", multienc::SlotSize, 1, multienc::DecodeSlot, multienc::EncodeSlot,
                     [&edit](multienc::TMultiEncSlotParam &p) { edit(p.Channels[0]); });
}

inline bool MultiEncPastTheirFields(const QString &ip)
{
    return EditMultiEncSlot(ip, [](multienc::TMultiEncChannel &c) {
        SeedPicture(c);
        SeedNames(c);
        c.OutputMode = c.VideoResolution = c.VideoFormat = c.AudioSamplingRate = c.AudioLayer = c.AudioEsMode =
            c.AudioGain = 99;
        c.AudioBitrate = 100;  // kbit/s, no item
    });
}

inline bool MultiEncVideoBitrate(const QString &ip)
{
    return EditMultiEncSlot(ip, [](multienc::TMultiEncChannel &c) { c.VideoBitrate = 100000; });
}

// ---- HD encoder chassis (slot 1, channel A) -------------------------------------------

template <typename EditFn>
bool EditVekSlot(const QString &ip, EditFn edit)
{
    return EditBlock(ip, "VekParam", vek::BlockSize, 1, vek::DecodeSlot, vek::EncodeSlot,
                     [&edit](vek::TVekSlotParam &p) { edit(p.Channels[0]); });
}

// Names, and every list without an item: resolution past the list, gain,
// output mode, GOP code 2, audio bitrate 100 and audio format code 1
// ("AC3", in no list).
inline bool VekNamesAndLists(const QString &ip)
{
    return EditVekSlot(ip, [](vek::TVekChannelParam &c) {
        SeedNames(c);
        c.OutputMode = c.VideoResolution = c.AudioGain = 99;
        c.GOP = 2;
        c.AudioBitrate = 100;
        c.AudioFormat = 1;
    });
}

inline bool VekPid(const QString &ip)
{
    return EditVekSlot(ip, [](vek::TVekChannelParam &c) { c.PMTPID = 10000; });
}

// ---- chassis TS-over-IP outputs -----------------------------------------------------

// Output 1 with values its lists have no item for: protocol 2 (the device
// sends FEC there), IGMP 3, FEC 3 and 17.
inline bool ChassisIPOutputLists(const QString &ip, const char *block, chassis::Kind kind, int mainSize)
{
    const QByteArray main = LoadBlock(ip, block, mainSize, 0);
    auto p = chassis::IPOutputOf(main, kind, 1);
    if (!p)
        return false;
    p->Protocol = 2;
    p->IGMP = 3;
    p->FECColumnOffset = 3;
    p->FECColumnNA = 17;
    return StoreBlock(ip, block, chassis::WithIPOutput(main, kind, 1, *p), 0);
}

}  // namespace fieldseeds_encoder
