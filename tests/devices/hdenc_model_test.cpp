/*
 * Checks the HD encoder's record layout, its value tables, its version gates and the step that
 * turns control values into blocks to send, all without a window. Stored and StoredIP build the
 * blocks a device holds, and ShownInput and ShownIP hold the control values that stand for those
 * same blocks. The apply tests change a few of these values, pass them to CheckHDEncApply and
 * compare the returned bytes, messages and flags with the stored ones. The helpers return fresh
 * values, so no test depends on another. A changed value in a stored block needs the same change
 * in its shown counterpart, or the test with unchanged controls fails.
 */
#include "devices/encoder/hdencparam.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

namespace {

using namespace hdenc;

using blocktest::U16;

// A 324-byte block as a device answers: every byte set, the fields inside
// their ranges.
THDEncParam Stored()
{
    // The filler byte at offset i is 0xC0 + i % 31, so it runs from 0xC0 to 0xDE and is never
    // zero. A byte that gets cleared or moved by one place is therefore noticed.
    THDEncParam p = *Decode(blocktest::Patterned(BufferSize, 0xC0, 1, 31));
    p.VideoInput = 4;
    p.VideoResolution = 2;
    p.VideoMode = 1;
    p.VideoAverageBitrate = 8000;
    p.VideoMaxBitrate = 10000;
    p.VideoMinBitrate = 4000;
    p.GOP = 1;
    p.AudioInput = 1;
    p.AudioGain = 2;
    p.AudioBitrate = 192;
    p.AudioFormat = 4;
    p.SystemBitrate = 12000;
    p.PMTPID = 256;
    p.VideoPID = 257;
    p.AudioPID = 258;
    p.PCRPID = 257;
    p.ServiceName = NameFromText("HD Encoder");
    p.ProviderName = NameFromText("Netsim");
    p.TSID = 1;
    p.ServiceID = 1;
    p.PacketSize = 1;
    p.AlarmIP = {192, 168, 10, 2};
    return p;
}

QByteArray StoredIP()
{
    // The raw bytes are filled first and the fields set afterwards. Encode then lays the fields
    // over the pattern, and bytes outside them stay recognisable.
    encip::TEncIPParam p;
    for (int i = 0; i < encip::BlockSize; ++i)
        p.raw[i] = char(0x30 + i);
    p.Protocol = 0;
    p.IGMP = 1;
    p.DestPort = 1234;
    p.FECColumnOffset = 6;
    p.FECColumnNA = 7;
    return encip::Encode(p);
}

// The controls as the window shows the stored blocks.
HDEncInput ShownInput()
{
    // List positions are not always the stored codes. Video input, audio input and packet size are
    // stored as index plus one, so 3, 0 and 0 here match 4, 1 and 1 in Stored, while video mode
    // and gain are stored as the index itself.
    HDEncInput in;
    in.pmtPid = "256";
    in.pcrPid = "257";
    in.videoPid = "257";
    in.audioPid = "258";
    in.average = "8000";
    in.maximum = "10000";
    in.minimum = "4000";
    in.serviceName = "HD Encoder";
    in.providerName = "Netsim";
    in.tsid = "1";
    in.serviceId = "1";
    in.systemBitrate = "12000";
    in.videoMode = 1;
    in.videoInput = 3;
    in.audioInput = 0;
    in.audioGain = 2;
    in.packetSize = 0;
    in.audioBitrateText = "192";
    in.audioFormatText = "MPEG-1 Layer II";
    in.gopText = "IPPP";
    return in;
}

HDEncIPInput ShownIP()
{
    // The FEC lists begin at 4, so index 2 stands for the stored 6 and index 3 for 7. The alarm
    // address equals the one in Stored because it is written into the HD record, not into the IP
    // block.
    HDEncIPInput ip;
    ip.protocol = 0;
    ip.igmp = 1;
    ip.fecOffset = 2;
    ip.fecNA = 3;
    ip.destPort = "1234";
    ip.alarmIP = {192, 168, 10, 2};
    ip.macText = "00-11-22-33-44-55";
    return ip;
}

// Software version first, hardware version second. This pair opens the system bitrate, the GOP
// list and the IP page, so the tests that use it run the full set of checks.
const Gates Newest = GatesOf("1.4.2", "1.2.0");

TEST(HDEncValues, TablesMapBothWays)
{
    // The kind picks the table and has to be passed with each lookup, because one text can have
    // several codes: "SDI" is 3 under kind 0 but 4 under kind 2.
    struct Case {
        int kind;
        const char *text;
        int code;
    };
    const Case cases[] = {
        {0, "Analog", 1}, {0, "SDI", 3},         {1, "AC3", 0},        {1, "AC3-Spdif", 1}, {1, "MPEG-2 AAC", 3},
        {1, "MPEG-1 Layer II", 4}, {2, "CVBS", 1}, {2, "SDI", 4},      {3, "IBBP", 0},      {3, "IBP", 3},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hdvalues::TextToCode(c.text, c.kind), c.code) << c.text;
        EXPECT_EQ(hdvalues::CodeToText(c.code, c.kind), QString(c.text)) << c.text;
    }
    // A code or text the chosen table lacks gives nullopt instead of a default, so a caller can
    // tell "unknown" from code 0, which is a real entry such as "IBBP".
    EXPECT_EQ(hdvalues::CodeToText(2, hdvalues::GOPKind), std::nullopt);
    EXPECT_EQ(hdvalues::TextToCode("", hdvalues::GOPKind), std::nullopt);
    EXPECT_EQ(hdvalues::TextToCode("SDI", hdvalues::GOPKind), std::nullopt);

    // The second argument selects the naming variant: code 2 is "LPCM" under 0 and has no name
    // under 1. The reverse lookup takes both "AAC" and "MPEG-2 AAC" for 3, yet does not know the
    // "AC3-Spdif" spelling that TextToCode accepts.
    EXPECT_EQ(hdvalues::AudioFormatName(2, 0), QStringLiteral("LPCM"));
    EXPECT_EQ(hdvalues::AudioFormatName(2, 1), std::nullopt);
    EXPECT_EQ(hdvalues::AudioFormatName(1, 1), QStringLiteral("SPDIF AC3"));
    EXPECT_EQ(hdvalues::AudioFormatName(0, 0), std::nullopt);
    EXPECT_EQ(hdvalues::AudioFormatCode("SPDIF AC3"), 1);
    EXPECT_EQ(hdvalues::AudioFormatCode("AAC"), 3);
    EXPECT_EQ(hdvalues::AudioFormatCode("MPEG-2 AAC"), 3);
    EXPECT_EQ(hdvalues::AudioFormatCode("AC3-Spdif"), std::nullopt);
    // The index is the value minus 4 inside 4 to 16, so 16 gives 12. Outside that range it is -1,
    // which a combo box takes as no selection.
    EXPECT_EQ(hdvalues::FECIndex(4), 0);
    EXPECT_EQ(hdvalues::FECIndex(16), 12);
    EXPECT_EQ(hdvalues::FECIndex(17), -1);
}

TEST(HDEncRecord, FieldsAtTheirOffsetsAndOtherBytesKept)
{
    THDEncParam p = Stored();
    const QByteArray out = Encode(p);
    ASSERT_EQ(out.size(), BufferSize);
    // Numbers are stored low byte first: 40 1f is 0x1F40 or 8000, 10 27 is 10000 and a0 0f is
    // 4000. The closing cf is filler at offset 15, 0xC0 + 15, and shows that GOP takes a single
    // byte.
    EXPECT_EQ(out.mid(2, 14).toHex(' '), QByteArray("04 00 02 00 01 00 40 1f 10 27 a0 0f 01 cf"));
    EXPECT_EQ(U16(out, 22), 1);
    EXPECT_EQ(U16(out, 28), 192);
    // The system bitrate takes four bytes, e0 2e 00 00 for 12000. The PMT, video, audio and PCR
    // PIDs follow with two bytes each.
    EXPECT_EQ(out.mid(32, 12).toHex(' '), QByteArray("e0 2e 00 00 00 01 01 01 02 01 01 01"));
    // The explicit length of 11 brings the terminating zero into the comparison; without it the
    // literal would end at the "r".
    EXPECT_EQ(out.mid(44, 11), QByteArray("HD Encoder\0", 11));
    EXPECT_EQ(U16(out, 124), 1);
    EXPECT_EQ(U16(out, 128), 1);
    // The alarm address is stored in reading order, unlike the destination address of the IP
    // block, which is held as a little-endian number.
    EXPECT_EQ(out.mid(220, 4).toHex('.'), QByteArray("c0.a8.0a.02"));
    // Bytes no field covers travel as they came.
    for (int at : {0, 1, 15, 21, 26, 27, 130, 207, 230, 231, 232, 323})
        EXPECT_EQ(out[at], char(0xC0 + at % 31)) << at;
    EXPECT_EQ(Decode(out)->VideoMaxBitrate, 10000);
}

// Two lengths are valid, 232 and 324 bytes, and Encode gives back the length that was decoded. The
// neighbours 231 and 325 show that the sizes are matched exactly, not as a minimum or maximum.
TEST(HDEncRecord, SizesOfALoadAndOfABackupFile)
{
    EXPECT_TRUE(Decode(QByteArray(232, '\0')));
    EXPECT_EQ(Encode(*Decode(QByteArray(232, '\0'))).size(), 232);
    EXPECT_TRUE(Decode(QByteArray(324, '\0')));
    EXPECT_FALSE(Decode(QByteArray(231, '\0')));
    EXPECT_FALSE(Decode(QByteArray(325, '\0')));
}

TEST(HDEncGates, ListsFollowTheVersions)
{
    EXPECT_EQ(AudioFormatItems(GatesOf("1.0.8", "1.2.0")), HDEncTexts::AudioFormatItemsOld);
    // From software 1.0.9 on, the hardware version decides about AAC: 1.0.2 lacks it and 1.0.3 has
    // it.
    EXPECT_EQ(AudioFormatItems(GatesOf("1.0.9", "1.0.2")), (QStringList{"SPDIF AC3", "MPEG-1 Layer II"}));
    EXPECT_EQ(AudioFormatItems(GatesOf("1.0.9", "1.0.3")), (QStringList{"SPDIF AC3", "MPEG-1 Layer II", "AAC"}));
    // Hardware 1.1.3 takes SDI out of both input lists. SDI is the last entry, so the positions of
    // the others, and with them the stored codes, do not shift.
    const Gates old = GatesOf("1.1.0", "1.1.3");
    EXPECT_EQ(VideoInputItems(old), (QStringList{"CVBS", "YPbPr", "HDMI"}));
    EXPECT_EQ(AudioInputItems(old), (QStringList{"Analog", "HDMI"}));
    EXPECT_EQ(ProtocolItems(old), (QStringList{"UDP", "RTP"}));
    EXPECT_FALSE(old.packetSize);
    EXPECT_FALSE(old.gopAndSystem);
    EXPECT_TRUE(old.hw113);
    EXPECT_EQ(ProtocolItems(GatesOf("1.3.3", "1.2.0")).size(), 3);
    EXPECT_TRUE(GatesOf("1.2.2", "").packetSize);
    EXPECT_FALSE(GatesOf("1.10.0", "").gopAndSystem);  // byte-wise: "1.10.0" sorts before "1.4.2"
}

TEST(HDEncApply, UnchangedControlsGiveTheStoredBlocks)
{
    const QByteArray hd = Encode(Stored());
    const HDEncApply r = CheckHDEncApply(hd, StoredIP(), ShownInput(), ShownIP(), Newest);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_EQ(r.hdBlock, hd);
    // The MAC edit and the address fields were zero in ShownIP; the rest is as stored.
    const encip::TEncIPParam ip = *encip::Decode(*r.ipBlock);
    EXPECT_EQ(ip.StreamMAC, (MacBytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(r.ipBlock->mid(22, 4), StoredIP().mid(22, 4));
    EXPECT_EQ(r.ipBlock->mid(36, 8), StoredIP().mid(36, 8));
}

// The pointer to member lets one loop spoil a different control in each row. goesOn separates
// faults that are reported while the apply continues from those that stop it.
struct RefusalCase {
    const char *name;
    QString HDEncInput::*field;
    const char *text;
    const char *message;
    bool goesOn;
};

TEST(HDEncApply, ChecksInTheirOrderWithTheirMessages)
{
    // In these rows a format fault always stops the apply, while a range fault stops it only for
    // the PIDs and the average bitrate. The names have 41 characters, one over the limit, and the
    // provider's length fault uses the same "Service Name" text.
    const RefusalCase cases[] = {
        {"pmt", &HDEncInput::pmtPid, "9000", "PMT PID Exceed Value Range:50~8190", false},
        {"pcr", &HDEncInput::pcrPid, "x", "PCR PID Param Format Error", false},
        {"aud", &HDEncInput::audioPid, "49", "AUD PID Exceed Value Range:50~8190", false},
        {"average", &HDEncInput::average, "999", "Video Bitrate Exceed Value Range:1000~20000", false},
        {"average format", &HDEncInput::average, "", "Video Bitrate Param Format Error", false},
        {"min", &HDEncInput::minimum, "20001", "Video MIN Bitrate Exceed Value Range:1000~20000", true},
        {"min format", &HDEncInput::minimum, "", "Video MIN Bitrate Param Format Error", false},
        {"max", &HDEncInput::maximum, "25000", "Video MAX Bitrate Exceed Value Range:2000~20000", true},
        {"name", &HDEncInput::serviceName, "12345678901234567890123456789012345678901",
         "Service Name Exceed LengthLimit 40!", false},
        {"provider", &HDEncInput::providerName, "12345678901234567890123456789012345678901",
         "Service Name Exceed LengthLimit 40!", false},
        {"name outside Latin-1", &HDEncInput::serviceName, "\xce\xa9mega",
         "Service Name: only Latin-1 characters can be written!", false},
        {"provider outside Latin-1", &HDEncInput::providerName, "TV\xe2\x82\xac",
         "Service Provider Name: only Latin-1 characters can be written!", false},
        {"tsid", &HDEncInput::tsid, "70000", "TS ID Exceed Value Range:0~65535", true},
        {"service id format", &HDEncInput::serviceId, "1a", "Service ID Param Format Error", false},
        {"system", &HDEncInput::systemBitrate, "1999", "System Bitrate Exceed Value Range:2000~30000", true},
        {"system format", &HDEncInput::systemBitrate, "", "System Bitrate Param Format Error", false},
        {"audio bitrate", &HDEncInput::audioBitrateText, "", "'' is not a valid integer value", false},
    };
    const QByteArray hd = Encode(Stored());
    for (const RefusalCase &c : cases) {
        HDEncInput in = ShownInput();
        in.pmtPid = c.field == &HDEncInput::pmtPid ? c.text : "300";  // an edit that must not reach the block early
        in.*(c.field) = c.text;
        const HDEncApply r = CheckHDEncApply(hd, StoredIP(), in, ShownIP(), Newest);
        ASSERT_EQ(r.messages, QStringList{c.message}) << c.name;
        EXPECT_EQ(r.ok, c.goesOn) << c.name;
        // Offsets 8 to 13 hold the average, maximum and minimum bitrate, 32 to 35 the system
        // bitrate and 124 on the TS ID. The new PMT PID at 36 shows that the valid edits still
        // went in.
        if (c.goesOn) {
            // The stored value is what is sent; the other edits are taken.
            EXPECT_EQ(r.hdBlock.mid(8, 6), hd.mid(8, 6)) << c.name;
            EXPECT_EQ(r.hdBlock.mid(32, 4), hd.mid(32, 4)) << c.name;
            EXPECT_EQ(r.hdBlock.mid(124, 4), hd.mid(124, 4)) << c.name;
            EXPECT_EQ(U16(r.hdBlock, 36), 300) << c.name;
        } else {
            // A stopped apply returns neither block, so a caller has no half-edited data to send.
            EXPECT_TRUE(r.hdBlock.isEmpty()) << c.name;
            EXPECT_FALSE(r.ipBlock) << c.name;
        }
        if (c.field != &HDEncInput::audioBitrateText) {
            EXPECT_EQ(r.restore.size(), 1) << c.name;
        }
    }
}

TEST(HDEncApply, SystemBitrateIsLeftAloneBefore142)
{
    // Both edits would matter to newer firmware: the GOP code would become 3, and the bitrate text
    // would be refused. Under 1.4.1 byte 14 and bytes 32 to 35 keep the stored values and no check
    // runs on them.
    HDEncInput in = ShownInput();
    in.systemBitrate = "";
    in.gopText = "IBP";
    const QByteArray hd = Encode(Stored());
    const HDEncApply r = CheckHDEncApply(hd, StoredIP(), in, ShownIP(), GatesOf("1.4.1", "1.2.0"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.hdBlock.mid(14, 1), hd.mid(14, 1));
    EXPECT_EQ(r.hdBlock.mid(32, 4), hd.mid(32, 4));
    const HDEncApply newer = CheckHDEncApply(hd, StoredIP(), in, ShownIP(), Newest);
    EXPECT_FALSE(newer.ok);
}

TEST(HDEncApply, StoresTheEditedControls)
{
    HDEncInput in = ShownInput();
    in.videoMode = 0;
    in.videoInput = 1;      // YPbPr
    in.audioInput = 2;      // SDI
    in.audioGain = 4;
    in.packetSize = 2;      // 204 FEC ON
    in.audioBitrateText = "384";
    in.audioFormatText = "AAC";
    in.gopText = " IBP ";
    in.serviceName = "  News  ";
    in.tsid = "65535";
    HDEncIPInput ip = ShownIP();
    ip.protocol = 1;
    ip.destIP = {239, 1, 2, 3};
    ip.destPort = "70000";  // stored as its low 16 bits
    ip.alarmIP = {10, 0, 0, 9};
    ip.macText = "G1-11-22-33-44-55";
    const HDEncApply r = CheckHDEncApply(Encode(Stored()), StoredIP(), in, ip, Newest);
    ASSERT_TRUE(r.ok);
    const THDEncParam p = *Decode(r.hdBlock);
    EXPECT_EQ(p.VideoMode, 0);
    EXPECT_EQ(p.VideoInput, 2);
    EXPECT_EQ(p.AudioInput, 3);
    EXPECT_EQ(p.AudioGain, 4);
    EXPECT_EQ(p.PacketSize, 3);
    EXPECT_EQ(p.AudioBitrate, 384);
    EXPECT_EQ(p.AudioFormat, 3);
    EXPECT_EQ(p.GOP, 3);
    EXPECT_EQ(NameText(p.ServiceName), QStringLiteral("News"));
    EXPECT_EQ(p.TSID, 65535);
    EXPECT_EQ(p.AlarmIP, (IPv4Bytes{10, 0, 0, 9}));
    const encip::TEncIPParam out = *encip::Decode(*r.ipBlock);
    EXPECT_EQ(out.Protocol, 1);
    EXPECT_EQ(out.DestIP, 0x030201EFu);
    EXPECT_EQ(out.DestPort, 70000 & 0xFFFF);
    // "G1" is not hexadecimal, so that group is stored as 0xFF and listed in badMacGroups. The
    // apply still succeeds.
    EXPECT_EQ(out.StreamMAC[0], 0xFF);
    EXPECT_EQ(r.badMacGroups, QStringList{"G1"});
    // Not Pro-MPEG: the FEC bytes keep the stored values.
    EXPECT_EQ(out.FECColumnOffset, 6);
    EXPECT_EQ(out.FECColumnNA, 7);
}

TEST(HDEncApply, FECStoredOnlyWithProMpeg)
{
    HDEncIPInput ip = ShownIP();
    ip.protocol = 2;
    ip.fecOffset = 0;
    ip.fecNA = 12;
    HDEncApply r = CheckHDEncApply(Encode(Stored()), StoredIP(), ShownInput(), ip, Newest);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(encip::Decode(*r.ipBlock)->FECColumnOffset, 4);
    EXPECT_EQ(encip::Decode(*r.ipBlock)->FECColumnNA, 16);
    // A FEC list without a selection keeps the stored value (never 3).
    ip.fecOffset = -1;
    // Adding 4 to the index would turn -1 into 3, a value outside the list, so -1 needs its own
    // branch.
    r = CheckHDEncApply(Encode(Stored()), StoredIP(), ShownInput(), ip, Newest);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(encip::Decode(*r.ipBlock)->FECColumnOffset, 6);
}

TEST(HDEncApply, ListsWithoutSelectionKeepTheStoredValues)
{
    HDEncInput in = ShownInput();
    // With index plus one, -1 would be stored as 0. The whole-block comparison below proves that
    // no list falls into that.
    in.videoMode = in.videoInput = in.audioInput = in.audioGain = in.packetSize = -1;
    in.audioFormatText.clear();
    in.gopText.clear();
    HDEncIPInput ip = ShownIP();
    ip.protocol = ip.igmp = -1;
    const QByteArray hd = Encode(Stored());
    const HDEncApply r = CheckHDEncApply(hd, StoredIP(), in, ip, Newest);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.hdBlock, hd);
    EXPECT_EQ(r.ipBlock->mid(22, 3), StoredIP().mid(22, 3));
}

TEST(HDEncApply, WithoutAnIPBlockOnlyTheRecordIsBuilt)
{
    HDEncIPInput ip = ShownIP();
    ip.destPort = "";  // the hidden page is not read
    ip.alarmIP = {1, 2, 3, 4};
    const QByteArray hd = Encode(Stored());
    const HDEncApply r = CheckHDEncApply(hd, std::nullopt, ShownInput(), ip, GatesOf("1.4.2", "1.1.3"));
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.ipBlock);
    EXPECT_EQ(r.hdBlock.mid(220, 4), hd.mid(220, 4));
    const OperationArgs a = HDEncApplyArgs(r.hdBlock, r.ipBlock);
    EXPECT_EQ(a.operation, QStringLiteral("SetHDEncoder"));
    EXPECT_FALSE(OpPresent(a.data[2]));
}

TEST(HDEncExit, AverageNamesTheFieldItsOwnWay)
{
    // Leaving the edit uses other wording than the apply, which says "Video Bitrate". The double
    // space in the format message is part of the expected text, and 20000 itself is still in
    // range.
    EXPECT_EQ(CheckAverageOnExit("999").message, QStringLiteral("Video Average Bitrate Exceed Value Range:1000~20000"));
    EXPECT_EQ(CheckAverageOnExit("").message, QStringLiteral("Video  Bitrate Param Format Error"));
    EXPECT_TRUE(CheckAverageOnExit("20000").ok());
}

}  // namespace
