/*
 * Checks how a 360-byte channel record is encoded, how a page of entered text and list choices is
 * turned into such a record, and what arguments the set operations carry. Most page tests start
 * from one matched pair: Stored() is the record on the device and Shown() the page that displays
 * it. They change a field or two of the page, run CheckChannel and look at the messages, the ok
 * flag and the resulting record. Because the pair agrees, a difference in the result comes from
 * the changed field.
 */
#include "devices/encoder/hdenc4channel.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

namespace {

using namespace hdenc4;

THDEnc4ChannelParam Stored()
{
    // Fills the record with a byte pattern first, so bytes that no assignment below covers hold
    // recognisable values and a lost one shows up.
    THDEnc4ChannelParam p = *DecodeChannel(blocktest::Patterned(ChannelSize, 0x80, 1, 29));
    p.Enable = 1;
    p.VideoInput = 4;
    p.VideoResolution = 2;
    p.VideoMode = 1;
    p.GOP = 0;
    p.VideoAverageBitrate = 8000;
    p.VideoMaxBitrate = 10000;
    p.VideoMinBitrate = 4000;
    p.AudioInput = 1;
    p.AudioBitrate = 192;
    p.AudioFormat = 4;
    p.AudioGain = 2;
    p.PMTPID = 256;
    p.PCRPID = 257;
    p.VideoPID = 257;
    p.AudioPID = 258;
    p.ServiceID = 1;
    p.TSID = 1;
    p.PacketSize = 1;
    p.ServiceName = hdenc::NameFromText("HD Encoder 1");
    p.ProviderName = hdenc::NameFromText("Netsim");
    return p;
}

// Channel 1's page as shown for hardware "1.1.2".
ChannelInput Shown()
{
    // Must stay in step with Stored(): the unchanged-page test compares the encoded bytes of both.
    ChannelInput in;
    in.pmtPid = "256";
    in.pcrPid = "257";
    in.videoPid = "257";
    in.audioPid = "258";
    in.serviceId = "1";
    in.serviceName = "HD Encoder 1";
    in.providerName = "Netsim";
    in.average = "8000";
    in.minimum = "4000";
    in.maximum = "10000";
    in.tsid = "1";
    in.enable = 1;
    // List position and stored value differ: position 3 with the text "SDI" stands for the stored
    // 4. Both are given because the check reads the position for a missing selection and the text
    // for the value.
    in.videoInput = 3;
    in.videoInputText = "SDI";
    in.resolution = 2;
    in.videoMode = 1;
    in.gop = 0;
    in.gopText = "IBBP";
    in.audioInput = 0;
    in.audioInputText = "Analog";
    in.audioFormat = 1;
    in.audioFormatText = "MPEG-1 Layer II";
    in.audioBitrate = 3;
    in.audioBitrateText = "192";
    in.audioGain = 2;
    return in;
}

TEST(HDEnc4Channel, FieldsAtTheirOffsetsAndOtherBytesKept)
{
    const QByteArray out = EncodeChannel(Stored());
    ASSERT_EQ(out.size(), ChannelSize);
    // Numbers are little-endian: 8000 is 0x1F40, so bytes 10 and 11 are 40 1f.
    EXPECT_EQ(out.mid(1, 37).toHex(' '),
              QByteArray("01 04 00 02 00 01 00 00 00 40 1f 10 27 a0 0f 01 00 c0 00 04 00 02 00 00 01 01 01 01 01 "
                         "02 01 01 00 01 00 01 00"));
    // The explicit length keeps the closing zero in the comparison: 12 characters plus one.
    EXPECT_EQ(out.mid(40, 13), QByteArray("HD Encoder 1\0", 13));
    EXPECT_EQ(out.mid(80, 7), QByteArray("Netsim\0", 7));
    // Bytes outside the fields set above must keep the pattern, for example byte 120 is 0x80 + 120
    // % 29 = 0x84.
    for (int at : {0, 38, 39, 120, 200, 359})
        EXPECT_EQ(out[at], char(0x80 + at % 29)) << at;

    // Channel 2 starts at 2 * 360 = 720, and the channels before it stay untouched. A block of
    // 1439 bytes gives no record, even for channel 0, whose own 360 bytes are all there.
    QByteArray block(ChannelBlockSize, '\0');
    block = WithChannel(block, 2, Stored());
    EXPECT_EQ(block.mid(720, 360), out);
    EXPECT_EQ(block.left(720), QByteArray(720, '\0'));
    EXPECT_EQ(ChannelOf(block, 2)->AudioPID, 258);
    EXPECT_FALSE(ChannelOf(block.left(1439), 0));
}

TEST(HDEnc4Channel, ChannelCountFromTheCapabilityWord)
{
    // Low bits of 1 to 4 are the count itself and other values give 4; 0x12 gives 2, so the higher
    // bits are ignored.
    const std::pair<quint32, int> cases[] = {{0, 4}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {0xF, 4}, {0x12, 2}};
    for (const auto &[capability, count] : cases)
        EXPECT_EQ(ChannelCountOf(capability), count) << capability;
}

TEST(HDEnc4Channel, AudioFormatsByTheHardwareVersion)
{
    EXPECT_EQ(AudioFormatItems("2.1.2"), (QStringList{"AC3-Spdif", "MPEG-1 Layer II"}));
    EXPECT_EQ(AudioFormatItems("1.1.3"), (QStringList{"AC3-Spdif", "MPEG-2 AAC", "MPEG-1 Layer II"}));
    EXPECT_TRUE(AudioFormatItems("1.0.0").isEmpty());
    EXPECT_TRUE(AudioFormatItems("1.1").isEmpty());
    EXPECT_TRUE(AudioFormatItems("").isEmpty());
}

TEST(HDEnc4Channel, UnchangedPageGivesTheStoredRecord)
{
    const ChannelCheck r = CheckChannel(Stored(), Shown(), 0);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.isEmpty());
    // Compares encoded bytes, so stored bytes that the page doesn't show must survive too.
    EXPECT_EQ(EncodeChannel(r.value), EncodeChannel(Stored()));
}

TEST(HDEnc4Channel, ChecksNameTheChannel)
{
    struct Case {
        int index;
        QString ChannelInput::*field;
        const char *text;
        const char *message;
        // True where a message is reported but the check still succeeds.
        bool goesOn;
    };
    // Index is zero-based while messages count from 1. An average out of range stops the check,
    // but a maximum or minimum out of range only warns; a maximum that isn't a number stops it as
    // well.
    const Case cases[] = {
        {0, &ChannelInput::pmtPid, "9000", "Channel 1 PMT PID Exceed Value Range:50~8190", false},
        {1, &ChannelInput::pmtPid, "", "Channel 2 PMT PID Param Format Error", false},
        {3, &ChannelInput::audioPid, "8191", "Channel 4 AUD PID Exceed Value Range:50~8190", false},
        {0, &ChannelInput::serviceId, "70000", "Channel 1 Service ID Exceed Value Range:0~65535", false},
        {0, &ChannelInput::serviceName, "12345678901234567890123456789012345678901",
         "Channel 1 Service Name Exceed LengthLimit 40!", false},
        {1, &ChannelInput::providerName, "12345678901234567890123456789012345678901",
         "Channel 2 Service Name Exceed LengthLimit 40!", false},
        {1, &ChannelInput::serviceName, "\xce\xa9mega", "Channel 2 Service Name: only Latin-1 characters can be written!",
         false},
        {0, &ChannelInput::average, "999", "Channel 1 Video Average Bitrate Exceed Value Range:1000~20000", false},
        {2, &ChannelInput::maximum, "25000", "Channel 3 Video MAX Bitrate Exceed Value Range:2000~20000", true},
        {2, &ChannelInput::maximum, "x", "Channel 3 Video MAX Bitrate Param Format Error", false},
        {0, &ChannelInput::minimum, "500", "Channel 1 Video MIN Bitrate Exceed Value Range:1000~20000", true},
        {0, &ChannelInput::tsid, "", "'' is not a valid integer value", false},
    };
    for (const Case &c : cases) {
        ChannelInput in = Shown();
        // Differs from the stored 257, to prove that the rest of the page is still taken after a
        // warning.
        in.pcrPid = "300";
        in.*(c.field) = c.text;
        const ChannelCheck r = CheckChannel(Stored(), in, c.index);
        ASSERT_EQ(r.messages, QStringList{c.message}) << c.text;
        EXPECT_EQ(r.ok, c.goesOn) << c.text;
        // The rejected bitrate falls back to the stored one, so 25000 leaves the maximum at 10000.
        if (c.goesOn) {
            EXPECT_EQ(r.value.VideoMaxBitrate, 10000);
            EXPECT_EQ(r.value.VideoMinBitrate, 4000);
            EXPECT_EQ(r.value.PCRPID, 300);
        }
    }
}

TEST(HDEnc4Channel, EveryRequiredListNeedsASelection)
{
    int ChannelInput::*const lists[] = {&ChannelInput::videoInput, &ChannelInput::resolution,
                                        &ChannelInput::videoMode,  &ChannelInput::gop,
                                        &ChannelInput::audioInput, &ChannelInput::audioFormat,
                                        &ChannelInput::audioBitrate};
    for (auto list : lists) {
        ChannelInput in = Shown();
        // -1 means that nothing is selected in the list.
        in.*list = -1;
        const ChannelCheck r = CheckChannel(Stored(), in, 1);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages, QStringList{"Channel 2 InvalidType"});
    }
    // Gain, packet size and the hidden enable list take no part.
    ChannelInput in = Shown();
    // Without a selection these two keep their stored values instead of failing the check.
    in.audioGain = in.enable = -1;
    const ChannelCheck r = CheckChannel(Stored(), in, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.AudioGain, 2);
    EXPECT_EQ(r.value.Enable, 1);
}

TEST(HDEnc4Channel, StoresThePage)
{
    ChannelInput in = Shown();
    // 70000 - 65536 = 4464 is what gets stored.
    in.tsid = "70000";         // no range check: the low 16 bits
    // Only the texts of these lists change, not their positions, so the new stored values can come
    // only from the text. Resolution and video mode below are set by position.
    in.videoInputText = "HDMI";
    in.gopText = "IBP";
    in.audioInputText = "SDI";
    in.audioFormatText = "AC3-Spdif";
    in.audioBitrateText = "384";
    in.videoMode = 0;
    in.resolution = 12;
    in.audioGain = 4;
    in.enable = 0;
    // The blanks around the name are gone when it is read back.
    in.serviceName = " Sport ";
    const ChannelCheck r = CheckChannel(Stored(), in, 0);
    ASSERT_TRUE(r.ok);
    const THDEnc4ChannelParam &p = r.value;
    EXPECT_EQ(p.TSID, 4464);
    EXPECT_EQ(p.VideoInput, 3);
    EXPECT_EQ(p.GOP, 3);
    EXPECT_EQ(p.AudioInput, 3);
    EXPECT_EQ(p.AudioFormat, 1);
    EXPECT_EQ(p.AudioBitrate, 384);
    EXPECT_EQ(p.VideoMode, 0);
    EXPECT_EQ(p.VideoResolution, 12);
    EXPECT_EQ(p.AudioGain, 4);
    EXPECT_EQ(p.Enable, 0);
    EXPECT_EQ(p.PacketSize, 1);  // shown only
    EXPECT_EQ(hdenc::NameText(p.ServiceName), QStringLiteral("Sport"));
}

TEST(HDEnc4Channel, OperationArguments)
{
    const QByteArray channels(ChannelBlockSize, '\1');
    const OperationArgs one = OneChannelArgs(channels, 3);
    EXPECT_EQ(one.operation, QStringLiteral("SetHDEnc4OneEncParam"));
    EXPECT_EQ(*OpBlock(one.data[1]), channels);
    EXPECT_EQ(OpCell(one.data[2]), 3);
    const OperationArgs all = AllArgs(channels, QByteArray(400, '\2'), QByteArray(320, '\3'));
    EXPECT_EQ(all.operation, QStringLiteral("SetHDEnc4AllEncParam"));
    // 65535 stands where the single-channel operation carries its channel index.
    EXPECT_EQ(OpCell(all.data[2]), 65535);
    EXPECT_EQ(OpBlock(all.data[3])->size(), 400);
    EXPECT_EQ(OpBlock(all.data[4])->size(), 320);
    EXPECT_EQ(OpCell(all.data[5]), 0);
    // 12 is kept as it is, while 13 falls back to 0.
    EXPECT_EQ(ResolutionIndex(13), 0);
    EXPECT_EQ(ResolutionIndex(12), 12);
}

}  // namespace
