/*
 * Checks the byte layout, the range checks and the list codes of an encoder slot block without
 * opening a window. DecodeSlot turns a block into a TVekSlotParam, CheckSlot merges the texts of
 * two channels into the stored value, and EncodeSlot writes the result back. Patterned blocks
 * serve as the stored state, so a byte that gets lost or moved on the way shows up as a
 * difference. Shown supplies input that passes, and the tests then change single fields of it.
 */
#include "devices/encoder/vekslot.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

namespace {

using namespace vek;

QByteArray Patterned(int size) { return blocktest::Patterned(size, 0x11, 1, 59); }

using blocktest::U16;

// These values all lie within the limits CheckSlot enforces, so a case that changes one field can
// be refused for that field alone.
ChannelInput Shown()
{
    ChannelInput in;
    in.numbers[SystemBitrate] = "10000";
    in.numbers[ServiceID] = "1";
    in.numbers[TSID] = "1";
    in.numbers[PMTPID] = "256";
    in.numbers[PCRPID] = "257";
    in.numbers[VideoPID] = "257";
    in.numbers[AudioPID] = "258";
    in.numbers[VideoAverage] = "8000";
    in.numbers[VideoMax] = "10000";
    in.numbers[VideoMin] = "4000";
    in.serviceName = "HD";
    in.providerName = "Netsim";
    in.outputMode = 0;
    in.resolution = 2;
    in.gain = 2;
    in.gopText = "IBP";
    in.audioBitrateText = "256";
    in.audioFormatText = "MPEG-2 AAC";
    return in;
}

TEST(VekSlot, ChannelRecordsAt8And128)
{
    // A channel record takes 120 bytes: the first starts at 8, the second at 8 + 120 = 128, and
    // that one ends at 248. The offsets below are record start plus field offset, so the GOP of
    // channel 1 is at 128 + 106 = 234.
    const QByteArray block = Patterned(BlockSize);
    const TVekSlotParam p = *DecodeSlot(block);
    EXPECT_EQ(p.Channels[0].PMTPID, U16(block, 16));
    EXPECT_EQ(p.Channels[0].PCRPID, U16(block, 18));
    EXPECT_EQ(p.Channels[1].VideoPID, U16(block, 140));
    EXPECT_EQ(p.Channels[1].ServiceName[0], quint8(block[150]));
    EXPECT_EQ(p.Channels[1].GOP, U16(block, 234));
    EXPECT_EQ(p.Channels[1].AudioFormat, U16(block, 246));
    EXPECT_EQ(EncodeSlot(p), block);
}

TEST(VekSlot, RangesAndMessages)
{
    struct Case {
        int field;
        const char *text;
        QString message;  // empty: passes
    };
    // The limits themselves are allowed: 25000 passes and 25001 does not, 1000 passes and 999 does
    // not.
    const Case cases[] = {
        {VideoMax, "25000", ""},
        {VideoMax, "25001", "Slot 1 Video MAX BitRate Exceed Value Range:2000~25000"},
        {VideoMin, "999", "Slot 1 Video MIN BitRate Exceed Value Range:1000~20000"},
        {VideoAverage, "20001", "Slot 1 Video AVG BitRate Exceed Value Range:1000~20000"},
        {SystemBitrate, "1000", ""},
        {SystemBitrate, "999", "Slot 1 System Bitrate Exceed Value Range:1000~99000"},
        {PCRPID, "pcr", "Slot 1 PCR PID Param Format Error"},
    };
    const TVekSlotParam stored = *DecodeSlot(Patterned(BlockSize));
    for (const Case &c : cases) {
        std::array<ChannelInput, 2> in = {Shown(), Shown()};
        // Only the second channel is changed. The message names the slot but not the channel, so
        // the caller needs r.channel, a zero-based index, to find the field.
        in[1].numbers[c.field] = c.text;
        const SlotCheck r = CheckSlot(stored, in, 1);
        EXPECT_EQ(r.ok, c.message.isEmpty()) << c.text;
        EXPECT_EQ(r.message, c.message);
        if (!r.ok) {
            EXPECT_EQ(r.channel, 1);
        }
    }
}

TEST(VekSlot, AudioFormatsFollowTheHardwareVersion)
{
    const QStringList two = {"MPEG-2 AAC", "MPEG-1 Layer II"};
    const QStringList one = {"MPEG-1 Layer II"};
    const QStringList all = {"AC3-Spdif", "MPEG-2 AAC", "MPEG-1 Layer II"};
    EXPECT_EQ(AudioFormatItems("1.0.3"), two);
    EXPECT_EQ(AudioFormatItems("1.2.3"), two);
    EXPECT_EQ(AudioFormatItems("1.0.2"), one);
    EXPECT_EQ(AudioFormatItems("1.0.1"), all);
    EXPECT_EQ(AudioFormatItems("2.1.0"), all);
    // A version with only two parts also gets the full list.
    EXPECT_EQ(AudioFormatItems("1.0"), all);
    EXPECT_EQ(AudioFormatText(4), QStringLiteral("MPEG-1 Layer II"));
    EXPECT_EQ(AudioFormatText(3), QStringLiteral("MPEG-2 AAC"));
    EXPECT_EQ(AudioFormatText(1), QStringLiteral("AC3-Spdif"));
    // An unknown code gives an empty text, while an empty text gives no code at all, which differs
    // from a code of 0.
    EXPECT_EQ(AudioFormatText(9), QString());
    EXPECT_EQ(AudioFormatCode("AC3-Spdif"), 1);
    EXPECT_EQ(AudioFormatCode("MPEG-1 Layer II"), 4);
    EXPECT_EQ(AudioFormatCode(""), std::nullopt);
    EXPECT_EQ(GOPText(2), std::nullopt);
    EXPECT_EQ(GOPCode("IBP"), 3);
}

TEST(VekSlot, StoresListsByCodeAndIndex)
{
    TVekSlotParam stored = *DecodeSlot(Patterned(BlockSize));
    stored.Channels[1].GOP = 2;
    stored.Channels[1].AudioFormat = 3;
    stored.Channels[1].AudioBitrate = 100;
    std::array<ChannelInput, 2> in = {Shown(), Shown()};
    in[1].gopText = "";            // code 2 has no item
    in[1].audioBitrateText = "";   // 100 kbit/s has no item
    in[1].audioFormatText = "";    // code 3 in the one-item list
    in[1].resolution = -1;
    in[0].gopText = " IPPP ";
    const SlotCheck r = CheckSlot(stored, in, 4);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The blanks around " IPPP " do not stop it from matching code 1.
    EXPECT_EQ(r.value.Channels[0].GOP, 1);
    EXPECT_EQ(r.value.Channels[0].AudioFormat, 3);
    EXPECT_EQ(r.value.Channels[0].AudioBitrate, 256);
    EXPECT_EQ(r.value.Channels[0].VideoMaxBitrate, 10000);
    EXPECT_EQ(r.value.Channels[1].GOP, 2);
    EXPECT_EQ(r.value.Channels[1].AudioFormat, 3);
    EXPECT_EQ(r.value.Channels[1].AudioBitrate, 100);
    EXPECT_EQ(r.value.Channels[1].VideoResolution, stored.Channels[1].VideoResolution);  // no selection keeps it
    const QByteArray block = EncodeSlot(r.value);
    // The first 12 bytes are the 8 ahead of the records plus the 4 ahead of channel 0's system
    // bitrate. They belong to no field, so they must come back from the stored raw block.
    EXPECT_EQ(block.left(12), stored.raw.left(12));
    EXPECT_EQ(block.mid(248), stored.raw.mid(248));
    EXPECT_EQ(block.mid(8 + 104, 2), stored.raw.mid(8 + 104, 2));  // not used
}

}  // namespace
