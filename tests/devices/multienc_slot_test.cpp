/*
 * Checks the slot block of the multi-channel encoder without a window: DecodeSlot() turns the
 * bytes into a parameter struct, CheckSlot() merges two channels' shown inputs into a stored
 * struct, and EncodeSlot() gives the bytes back. Most tests start from a decoded patterned block,
 * replace one or two fields of otherwise acceptable inputs, and compare either the refusal or the
 * bytes at fixed offsets. Bytes that no input covers must come back from the stored block, which
 * is why the struct carries the raw bytes along.
 */
#include "devices/encoder/multiencslot.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

namespace {

using namespace multienc;

QByteArray Patterned(int size) { return blocktest::Patterned(size, 0x21, 1, 53); }

using blocktest::U16;

// Gives inputs that CheckSlot() accepts, so a test can spoil one field and know that the refusal
// comes from it. The service ID is channel + 1, which tells A (1) from B (2) in the encoded block;
// the PIDs are equal in both channels, and that is no reason for refusal.
ChannelInput Shown(int channel)
{
    ChannelInput in;
    in.numbers[SystemBitrate] = "4000";
    in.numbers[ServiceID] = QString::number(channel + 1);
    in.numbers[TSID] = "1";
    in.numbers[PMTPID] = "256";
    in.numbers[PCRPID] = "257";
    in.numbers[VideoPID] = "257";
    in.numbers[AudioPID] = "258";
    in.numbers[VideoBitrate] = "3000";
    in.brightness = in.contrast = in.saturation = in.hue = "50";
    in.serviceName = "Encoder";
    in.providerName = "Netsim";
    in.outputMode = 1;
    in.resolution = 3;
    in.videoFormat = 1;
    in.samplingRate = 2;
    in.layer = 1;
    in.esMode = 3;
    in.gain = 2;
    in.audioBitrateText = "192";
    return in;
}

// Fields lie as pairs, A's value directly before B's: PMT PID at 12 and 14. The expected values
// are read from the block itself, so the test depends on the offsets and not on the pattern.
TEST(MultiEncSlot, ChannelsAreStoredAsPairs)
{
    const QByteArray block = Patterned(SlotSize);
    const TMultiEncSlotParam p = *DecodeSlot(block);
    EXPECT_EQ(p.Channels[0].PMTPID, U16(block, 12));
    EXPECT_EQ(p.Channels[1].PMTPID, U16(block, 14));
    EXPECT_EQ(p.Channels[1].PCRPID, U16(block, 26));
    // A 32-bit value is put together from two 16-bit words, the low word first.
    EXPECT_EQ(p.Channels[1].VideoBitrate, U16(block, 204) | quint32(U16(block, 206)) << 16);
    EXPECT_EQ(p.Channels[1].ServiceName[0], quint8(block[80]));
    EXPECT_EQ(p.Channels[1].ProviderName[39], quint8(block[199]));
    EXPECT_EQ(p.Channels[1].AudioGain, U16(block, 250));
    // The round trip covers the whole block, so bytes that belong to no decoded field must survive
    // as well.
    EXPECT_EQ(EncodeSlot(p), block);
    // One byte short of the 292 a slot takes: decoding yields no value instead of a partly filled
    // struct.
    EXPECT_EQ(DecodeSlot(Patterned(291)), std::nullopt);
}

TEST(MultiEncSlot, ChecksInOrderAndStoresNothingOnFailure)
{
    struct Case {
        int slot, channel;
        int field;
        const char *text;
        QString message;
    };
    // Empty or non-numeric text is a format error, while a number outside the limits, "-1"
    // included, is a range error. Several values sit one step outside their range, such as 1999
    // and 8191.
    const Case cases[] = {
        {1, 1, SystemBitrate, "", "Slot 1 System Bitrate Param Format Error"},
        {1, 0, SystemBitrate, "1999", "Slot 1 System Bitrate Exceed Value Range:2000~99000"},
        {2, 1, PMTPID, "49", "Slot 2 PMT PID Exceed Value Range:50~8190"},
        {3, 0, PCRPID, "8191", "Slot 3 PCR PID Exceed Value Range:50~8190"},
        {4, 1, VideoPID, "x", "Slot 4 VID PID Param Format Error"},
        {5, 0, AudioPID, "9000", "Slot 5 AUD PID Exceed Value Range:50~8190"},
        {2, 0, VideoBitrate, "15001", "Slot 2 Video Bitrate Exceed Value Range:1500~15000"},
        {1, 1, ServiceID, "65536", "Slot 1 Service ID Exceed Value Range:0~65535"},
        {1, 0, TSID, "-1", "Slot 1 TS ID Exceed Value Range:0~65535"},
    };
    const TMultiEncSlotParam stored = *DecodeSlot(Patterned(SlotSize));
    for (const Case &c : cases) {
        std::array<ChannelInput, 2> in = {Shown(0), Shown(1)};
        in[std::size_t(c.channel)].numbers[c.field] = c.text;
        const SlotCheck r = CheckSlot(stored, in, c.slot);
        EXPECT_FALSE(r.ok) << c.message.toStdString();
        EXPECT_EQ(r.message, c.message);
        // The message names the slot but not the channel, so the field and channel of the result
        // are what lead to the refused edit.
        EXPECT_EQ(r.field, c.field);
        EXPECT_EQ(r.channel, c.channel);
    }
    // The service ID is checked before the PIDs, channel A before B.
    std::array<ChannelInput, 2> in = {Shown(0), Shown(1)};
    // Both values are out of range. If channel A were checked completely before B, A's PMT PID of
    // 1 would be reported first.
    in[0].numbers[PMTPID] = "1";
    in[1].numbers[ServiceID] = "70000";
    EXPECT_EQ(CheckSlot(stored, in, 1).message, QStringLiteral("Slot 1 Service ID Exceed Value Range:0~65535"));
}

TEST(MultiEncSlot, StoresBothChannels)
{
    TMultiEncSlotParam stored = *DecodeSlot(Patterned(SlotSize));
    std::array<ChannelInput, 2> in = {Shown(0), Shown(1)};
    in[0].serviceName = "  Abc  ";
    // Exactly 40 characters fill the name field to its last byte.
    in[1].serviceName = QString(40, QLatin1Char('N'));
    in[1].layer = -1;
    // The upper limit itself is accepted. 99000 does not fit 16 bits: it is stored as low word
    // 33464 and high word 1 (65536 + 33464).
    in[1].numbers[SystemBitrate] = "99000";
    const SlotCheck r = CheckSlot(stored, in, 3);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QByteArray block = EncodeSlot(r.value);
    EXPECT_EQ(block.mid(40, 40), QByteArray("Abc") + QByteArray(37, '\0'));
    EXPECT_EQ(block.mid(80, 40), QByteArray(40, 'N'));  // no terminating zero
    EXPECT_EQ(U16(block, 4), 4000);                    // A's system bitrate
    EXPECT_EQ(U16(block, 8) | quint32(U16(block, 10)) << 16, 99000u);  // B's
    EXPECT_EQ(U16(block, 36), 1);
    EXPECT_EQ(U16(block, 38), 2);
    EXPECT_EQ(U16(block, 232), 192);
    EXPECT_EQ(U16(block, 208), 3);
    EXPECT_EQ(block.mid(242, 2), stored.raw.mid(242, 2));  // no layer selected: kept
    EXPECT_EQ(U16(block, 226), 50);
    // The channel fields take bytes 4 to 251; what lies before and after them must come from the
    // stored block.
    EXPECT_EQ(block.left(4), stored.raw.left(4));
    EXPECT_EQ(block.mid(252), stored.raw.mid(252));
}

// The picture edits have no range of the slot's checks: an empty one is
// refused naming its slot and field. An audio bitrate that no item shows
// (the list has no selection) goes back as stored.
TEST(MultiEncSlot, EmptyPictureIsRefusedByNameAndUnshownAudioBitrateKept)
{
    TMultiEncSlotParam stored = *DecodeSlot(Patterned(SlotSize));
    std::array<ChannelInput, 2> in = {Shown(0), Shown(1)};
    in[1].hue = "";
    SlotCheck r = CheckSlot(stored, in, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("Slot 1 Video Hue Param Format Error"));
    // The picture values are not among the numbered fields, so this refusal carries channel -1
    // although the empty edit is channel B's. The value must not be used as an index.
    EXPECT_EQ(r.channel, -1);
    // 100 differs from the 192 that Shown() gives, so the result tells a kept value from a written
    // one.
    stored.Channels[0].AudioBitrate = 100;
    in = {Shown(0), Shown(1)};
    in[0].audioBitrateText = "";
    r = CheckSlot(stored, in, 1);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(U16(EncodeSlot(r.value), 232), 100);
    EXPECT_EQ(r.value.Channels[1].AudioBitrate, 192);
}

// A picture value as stored goes back whole, however long; an edited one
// is 0~99 or refused, never cut to 16 bits. A name takes 8-bit characters only.
TEST(MultiEncSlot, PictureValuesAndNamesAreCheckedNotCut)
{
    TMultiEncSlotParam stored = *DecodeSlot(Patterned(SlotSize));
    // Far outside 0~99, yet it must pass as long as the edit still shows it unchanged.
    stored.Channels[1].Brightness = 65535;
    struct Case {
        const char *name;
        void (*edit)(ChannelInput &);
        const char *message;  // empty: passes
        quint16 brightness;
    };
    // Shown() puts "50" into brightness, so cases about other fields restore "65535" first. Cut to
    // 16 bits, the overtyped 95535 would become 29999. The brightness column is compared only for
    // cases that pass.
    const Case cases[] = {
        {"as stored", [](ChannelInput &in) { in.brightness = "65535"; }, "", 65535},
        {"overtyped", [](ChannelInput &in) { in.brightness = "95535"; },
         "Slot 2 Video Brightness Exceed Value Range:0~99", 65535},
        {"shortened", [](ChannelInput &in) { in.brightness = "655"; },
         "Slot 2 Video Brightness Exceed Value Range:0~99", 65535},
        {"two digits", [](ChannelInput &in) { in.brightness = "99"; }, "", 99},
        {"hue above", [](ChannelInput &in) { in.brightness = "65535", in.hue = "100"; },
         "Slot 2 Video Hue Exceed Value Range:0~99", 65535},
        {"contrast pasted with a letter", [](ChannelInput &in) { in.brightness = "65535", in.contrast = "5x"; },
         "Slot 2 Video Contrast Param Format Error", 65535},
        {"Latin-1 name", [](ChannelInput &in) { in.brightness = "65535", in.serviceName = QStringLiteral("Caf\u00e9"); },
         "", 65535},
        {"name outside Latin-1", [](ChannelInput &in) { in.brightness = "65535", in.serviceName = QStringLiteral("\u03a9mega"); },
         "Slot 2 Service Name: only Latin-1 characters can be written!", 65535},
        {"provider outside Latin-1", [](ChannelInput &in) { in.brightness = "65535", in.providerName = QStringLiteral("\u20ac"); },
         "Slot 2 Service Provider Name: only Latin-1 characters can be written!", 65535},
    };
    for (const Case &c : cases) {
        std::array<ChannelInput, 2> in = {Shown(0), Shown(1)};
        c.edit(in[1]);
        const SlotCheck r = CheckSlot(stored, in, 2);
        EXPECT_EQ(r.ok, !*c.message) << c.name;
        EXPECT_EQ(r.message, QString::fromLatin1(c.message)) << c.name;
        if (r.ok) {
            EXPECT_EQ(r.value.Channels[1].Brightness, c.brightness) << c.name;
        }
    }
}

}  // namespace
