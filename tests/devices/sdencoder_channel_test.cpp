/*
 * Pins the 324-byte channel record of the SD encoder and the rules that turn edited controls into
 * one. The first tests drive the codec and the name helpers directly. The checking tests pair a
 * stored record with matching controls, change a little and run CheckChannel under the page rules
 * or the encoder rules; its result carries a verdict, messages, the fields to set back and the
 * record to write. The last group runs CheckEncoderApply, which adds the IP page and its separate
 * block, and looks at the operation arguments built from the outcome.
 */
#include "devices/common/frametexts.h"
#include "devices/encoder/sdencoderapply.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace sdenc;

// Filler for the bytes a test does not set itself. The checks that bytes are kept compare against
// it, so it has to hold more than zeros; otherwise a cleared byte would pass as a kept one.
QByteArray Patterned(int size) { return blocktest::Patterned(size, 5, 13); }

// Compares against literal bytes because a round trip alone would still pass if Encode and Decode
// shared the same wrong offset.
TEST(SdEncoderChannel, GoldenBytesOfTheFirst48)
{
    TEncChannelParam p;
    // The raw array carries bytes that no named field covers. These two come out unchanged at
    // offsets 0 and 1, ahead of the first field.
    p.raw[0] = char(0xAA);
    p.raw[1] = char(0xBB);
    p.VideoResolution = 1;
    p.VideoInput = 2;
    p.VideoFormat = 1;
    // Bitrates for video and system take four bytes, least significant first: 3000 is 0x0BB8 and
    // appears as b8 0b 00 00 at offset 8. The audio bitrate takes only two, so 192 appears as c0
    // 00 at offset 26.
    p.VideoBitrate = 3000;
    p.Brightness = 10;
    p.Contrast = 20;
    p.Saturation = 30;
    p.Hue = 40;
    p.AudioInput = 1;
    p.AudioVolume = 50;
    p.AudioSampleRate = 2;
    p.AudioBitrate = 192;
    p.AudioLayer = 1;
    p.AudioMode = 3;
    p.SystemBitrate = 4000;
    // The four PIDs follow the system bitrate in the order PMT, video, audio, PCR, at offsets 36,
    // 38, 40 and 42. That is neither the order of the edits on the channel page nor the order in
    // which other helpers here assign them.
    p.PMTPID = 0x100;
    p.VideoPID = 0x101;
    p.AudioPID = 0x102;
    p.PCRPID = 0x101;
    p.RateMode = 1;
    p.PacketSize = 3;
    p.ServiceName = NameFromText("SD-1");
    p.TSID = 0x1234;
    p.ServiceID = 0x0002;
    p.AlarmIP = {10, 1, 2, 3};
    p.HostMAC = {0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const QByteArray out = Encode(p);
    ASSERT_EQ(out.size(), 324);
    // The fields lie without gaps: resolution at 2, input at 4, format at 6, picture values from
    // 12, audio from 20, system bitrate at 32, rate mode at 44 and packet size at 46. Other tests
    // slice at these offsets, so moving a field means changing their numbers too.
    EXPECT_EQ(out.left(48).toHex(' '),
              QByteArray("aa bb 01 00 02 00 01 00 b8 0b 00 00 0a 00 14 00 1e 00 28 00 01 00 32 00 02 00 c0 00 "
                         "01 00 03 00 a0 0f 00 00 00 01 01 01 02 01 01 01 01 00 03 00"));
    // The explicit length of 5 keeps the terminating zero in the comparison. The service name
    // fills 40 bytes from offset 48 and the provider name the next 40, which puts the TSID at 128.
    EXPECT_EQ(out.mid(48, 5), QByteArray("SD-1\0", 5));
    EXPECT_EQ(out.mid(128, 4).toHex(' '), QByteArray("34 12 02 00"));
    EXPECT_EQ(out.mid(312, 10).toHex(' '), QByteArray("0a 01 02 03 00 1a 2b 3c 4d 5e"));
    EXPECT_EQ(out.mid(322, 2), QByteArray(2, '\0'));
}

TEST(SdEncoderChannel, RoundTripAndSizes)
{
    // Decoding arbitrary bytes and encoding them again must give the same bytes, including values
    // no control could show. This is what lets a record be edited in part without disturbing the
    // rest.
    const QByteArray b = Patterned(RecordSize);
    const auto p = Decode(b);
    ASSERT_TRUE(p);
    EXPECT_EQ(Encode(*p), b);
    // One byte short is refused with an empty optional rather than padded, and so is an empty
    // array.
    EXPECT_FALSE(Decode(b.left(323)));
    EXPECT_FALSE(Decode(QByteArray()));

    const QByteArray block = Patterned(BlockSize);
    const auto channels = DecodeBlock(block);
    ASSERT_TRUE(channels);
    // A block is eight records back to back, 8 * 324 = 2592 bytes. The last one starts at 7 * 324
    // = 2268, so comparing it proves the stride over the whole block.
    EXPECT_EQ((*channels)[7].raw, block.mid(7 * 324, 324));
    EXPECT_EQ(EncodeBlock(*channels), block);
    EXPECT_FALSE(DecodeBlock(block.left(2591)));
}

TEST(SdEncoderChannel, NamesAreByteStringsUpToTheFirstZero)
{
    NameBytes full{};
    // With all 40 bytes used there is no terminator, and the text must end at the end of the field
    // instead of reading on into the next one.
    full.fill('x');
    EXPECT_EQ(NameText(full).size(), 40);
    // Names hold one Latin-1 byte per character, so 0xE9 has to survive both directions; a UTF-8
    // conversion would turn it into two bytes.
    EXPECT_EQ(NameText(NameFromText(QString::fromLatin1("Caf\xE9"))), QString::fromLatin1("Caf\xE9"));
    EXPECT_EQ(AudioBitrateIndex(384), 6);
    // A bitrate absent from the list gives -1, which as a combo box position means no selection.
    // The page test with a stored 96 builds on this.
    EXPECT_EQ(AudioBitrateIndex(96), -1);
    // Positions count from zero, so a list of four ends at 3 and the value 4 is already outside.
    EXPECT_EQ(ListIndex(4, 4), -1);
}

// A name edit that still reads as the stored name leaves every byte of the
// field as loaded; an edited one is stored trimmed and zero-filled.
TEST(SdEncoderChannel, NamesReadAsLoadedKeepTheirBytes)
{
    // Builds a whole 40-byte field with zeros after the given bytes, so the comparison below
    // covers the tail as well as the visible text.
    const auto bytes = [](const QByteArray &b) {
        NameBytes n{};
        std::copy(b.begin(), b.begin() + std::min<qsizetype>(b.size(), NameSize), n.begin());
        return n;
    };
    // The length of 11 is needed to get past the embedded zero: six characters of name, the
    // terminator and four bytes of tail. Without it the array would end after the name.
    const QByteArray blanks(" News \0tail", 11);
    // The rows fix when a field counts as unedited: the edit matches the stored text either as
    // typed or after trimming. " Abc " trims to the stored "Abc" and keeps the tail xyz, while
    // "News" differs from the stored " News " both ways, so the field is rewritten and its tail
    // cleared.
    const struct {
        const char *what;
        QByteArray stored;
        QString text;
        QByteArray expected;
    } cases[] = {
        {"blanks around it", blanks, " News ", blanks},
        {"blanks around it, trimmed in the edit", blanks, "News", QByteArray("News")},
        {"bytes after the terminator", QByteArray("Abc\0xyz", 7), "Abc", QByteArray("Abc\0xyz", 7)},
        {"blanks typed around it", QByteArray("Abc\0xyz", 7), " Abc ", QByteArray("Abc\0xyz", 7)},
        {"40 bytes without a terminator", QByteArray(40, 'P'), QString(40, 'P'), QByteArray(40, 'P')},
        {"edited", QByteArray("Old\0xyz", 7), " New  ", QByteArray("New")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        NameBytes field = bytes(c.stored);
        // StoreName compares the text with what the field already holds, so the field must carry
        // the loaded bytes before the call.
        StoreName(field, c.text);
        EXPECT_EQ(field, bytes(c.expected));
    }
}

// A stored record inside every range, and controls showing it.
TEncChannelParam Stored()
{
    // Decode returns an optional; dereferencing it unchecked relies on the pattern having exactly
    // RecordSize bytes. Fields not assigned below keep pattern values, which makes unwanted writes
    // visible.
    TEncChannelParam p = *Decode(Patterned(RecordSize));
    p.SystemBitrate = 4000;
    p.VideoBitrate = 3000;
    p.AudioBitrate = 192;
    p.PMTPID = 256;
    p.PCRPID = 257;
    p.VideoPID = 257;
    p.AudioPID = 258;
    p.ServiceName = NameFromText("Old");
    p.ProviderName = NameFromText("Prov");
    p.TSID = 7;
    p.ServiceID = 9;
    return p;
}

// The edits and list positions that go with Stored(). The service name, TS ID and service ID
// differ from the stored ones on purpose, so a test can see whether they were written; the
// provider name is the same, so its bytes should stay.
ChannelInput Controls()
{
    ChannelInput in;
    in.systemBitrate = "4000";
    in.videoBitrate = "3000";
    // The bitrate is given as text here and as a list position further down. The table below
    // changes only this text to move the sum of the bitrates.
    in.audioBitrateText = "192";
    in.pmtPid = "256";
    in.pcrPid = "257";
    in.videoPid = "257";
    in.audioPid = "258";
    in.brightness = in.contrast = in.saturation = in.hue = in.audioVolume = "50";
    in.rateMode = 1;
    in.videoInput = 2;
    in.videoFormat = 1;
    in.videoResolution = 3;
    in.audioBitrate = 3;
    in.audioInput = 0;
    in.audioLayer = 1;
    in.audioSampleRate = 2;
    in.audioMode = 3;
    in.packetSize = 2;
    in.serviceName = "New";
    in.providerName = "Prov";
    in.tsid = "100";
    in.serviceId = "200";
    return in;
}

// One row of the validation table: a change applied to fresh Controls(), the rule set to use, and
// the verdict with the first message expected. An empty message stands for a check that reports
// nothing.
struct CheckCase {
    const char *name;
    bool page;  // the IP encoders' channel page (channel 1) or the SD encoder ("2.1.0")
    std::function<void(ChannelInput &)> edit;
    bool ok;
    QString message;
};

TEST(SdEncoderChannel, ValidationTable)
{
    const QString sum = "Video Bitrate and Audio Bitrate Must Be Smaller then System Bitrate ";
    // Returns an edit that writes one control, or two when a second member pointer is given. The
    // second is needed where a limit can only be reached if another control makes room: a system
    // bitrate of 2000 passes only with video lowered, since 1500 + 192 fits and 3000 + 192 does
    // not. The inner lambda captures by value because it outlives this call.
    const auto set = [](QString ChannelInput::*f, QString v, QString ChannelInput::*g = nullptr, QString w = {}) {
        return [=](ChannelInput &in) {
            in.*f = v;
            if (g)
                in.*g = w;
        };
    };
    using C = ChannelInput;
    // The messages also fix the order of the checks. A system bitrate of 1999 reports its range
    // although 3000 + 192 exceeds it, so that range comes before the sum; a page video bitrate of
    // 6001 reports the sum, so the sum comes before the video range. The sum may equal the system
    // bitrate: 3616 + 384 = 4000 passes and 3617 + 384 = 4001 fails. Reordering the checks changes
    // which message the user sees.
    const CheckCase cases[] = {
        {"page system min", true, set(&C::systemBitrate, "2000", &C::videoBitrate, "1500"), true, ""},
        {"page system max", true, set(&C::systemBitrate, "6500"), true, ""},
        {"page system below", true, set(&C::systemBitrate, "1999"), false,
         "Channel 1 System Bitrate Exceed Value Range:2000~6500"},
        {"page system above", true, set(&C::systemBitrate, "6501"), false,
         "Channel 1 System Bitrate Exceed Value Range:2000~6500"},
        {"page system empty", true, set(&C::systemBitrate, ""), false, "System Bitrate Param Format Error"},
        {"page sum equal", true, set(&C::videoBitrate, "3616", &C::audioBitrateText, "384"), true, ""},
        {"page sum over", true, set(&C::videoBitrate, "3617", &C::audioBitrateText, "384"), false,
         "Channel 1 " + sum},
        {"page audio bitrate none", true, set(&C::audioBitrateText, ""), false, "Param Format Error"},
        {"page pmt min", true, set(&C::pmtPid, "50"), true, ""},
        {"page pmt max", true, set(&C::pmtPid, "8190"), true, ""},
        {"page pmt below", true, set(&C::pmtPid, "49"), false, "Channel 1 PMT PID Exceed Value Range:50~8190"},
        {"page pmt above", true, set(&C::pmtPid, "8191"), false, "Channel 1 PMT PID Exceed Value Range:50~8190"},
        {"page pcr above", true, set(&C::pcrPid, "8191"), false, "Channel 1 PCR PID Exceed Value Range:50~8190"},
        {"page vid below", true, set(&C::videoPid, "49"), false, "Channel 1 VID PID Exceed Value Range:50~8190"},
        {"page aud text", true, set(&C::audioPid, "x"), false, "AUD PID Param Format Error"},
        {"page video min", true, set(&C::videoBitrate, "1500"), true, ""},
        {"page video max", true, set(&C::videoBitrate, "6000", &C::systemBitrate, "6500"), true, ""},
        {"page video below", true, set(&C::videoBitrate, "1499"), false,
         "Channel 1 Video Bitrate Exceed Value Range:1500~6000"},
        {"page video above", true, set(&C::videoBitrate, "6001", &C::audioBitrateText, "32"), false,
         "Channel 1 " + sum},
        {"page empty brightness", true, set(&C::brightness, ""), false, "'' is not a valid integer value"},
        {"page audio input none", true, [](C &in) { in.audioInput = -1; }, false, "InvalidType"},
        {"page packet size not checked", true, [](C &in) { in.packetSize = -1; }, true, ""},
        {"enc system max", false, set(&C::systemBitrate, "99000"), true, ""},
        {"enc system above", false, set(&C::systemBitrate, "99001"), false,
         "System Bitrate Exceed Value Range:2000~99000"},
        {"enc video max", false, set(&C::videoBitrate, "15000", &C::systemBitrate, "20000"), true, ""},
        {"enc video above", false, set(&C::videoBitrate, "15001", &C::systemBitrate, "20000"), false,
         "Video Bitrate Exceed Value Range:1500~15000"},
        {"enc video below", false, set(&C::videoBitrate, "1499"), false, "Video Bitrate Exceed Value Range:1500~15000"},
        {"enc sum equal", false,
         [](C &in) { in.systemBitrate = "5000", in.videoBitrate = "4616", in.audioBitrateText = "384"; }, true, ""},
        {"enc sum over", false,
         [](C &in) { in.systemBitrate = "5000", in.videoBitrate = "4617", in.audioBitrateText = "384"; }, false, sum},
        {"enc pcr below", false, set(&C::pcrPid, "49"), false, "PCR PID Exceed Value Range:50~8190"},
        {"enc name 40", false, set(&C::serviceName, QString(40, 'n')), true, ""},
        {"enc name 41", false, set(&C::serviceName, QString(41, 'n')), false, "Service Name Exceed LengthLimit 40!"},
        {"enc provider 41", false, set(&C::providerName, QString(41, 'p')), false,
         "Service Name Exceed LengthLimit 40!"},
        {"enc tsid max", false, set(&C::tsid, "65535"), true, ""},
        {"enc tsid text", false, set(&C::tsid, "abc"), false, "TS ID Param Format Error"},
        {"enc service id text", false, set(&C::serviceId, ""), false, "Service ID Param Format Error"},
        {"enc packet size none", false, [](C &in) { in.packetSize = -1; }, false, "InvalidType"},
        {"enc other list none", false, [](C &in) { in.otherLists = {0, -1}; }, false, "InvalidType"},
    };
    for (const CheckCase &c : cases) {
        ChannelInput in = Controls();
        c.edit(in);
        // PageRules takes a channel index from zero and its messages count from one, so 0 reads
        // "Channel 1". EncoderRules takes the firmware version and its messages have no channel
        // prefix.
        const ChannelRules rules = c.page ? PageRules(0) : EncoderRules("2.1.0");
        const TEncChannelParam stored = Stored();
        const CheckResult r = CheckChannel(stored, in, rules);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        // QList::value gives an empty string when there is no message, so passing rows go through
        // the same comparison without an index error.
        EXPECT_EQ(r.messages.value(0), c.message) << c.name;
        if (!r.ok) {
            EXPECT_EQ(Encode(r.value), Encode(stored)) << c.name;  // nothing half-written
        }
    }
}

// The IDs differ from the other numbers: a value out of range gives a message but does not stop
// the write. The TSID stays at 7 and its control is listed for setting back, while the valid
// service ID of 200 is still stored. Text that is not a number does refuse, as the table above
// shows.
TEST(SdEncoderChannel, OutOfRangeIdsShowTheMessageAndKeepTheStoredValue)
{
    ChannelInput in = Controls();
    in.tsid = "70000";
    const CheckResult r = CheckChannel(Stored(), in, EncoderRules("2.0.0"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.messages, QStringList{"TS ID Exceed Value Range:0~65535"});
    EXPECT_EQ(r.restore, QList<EncField>{EncField::TSID});
    EXPECT_EQ(r.value.TSID, 7);
    EXPECT_EQ(r.value.ServiceID, 200);
}

// Picture and volume values as stored go back whole, however long; an
// edited one is 0~99 or refused (the edit set back), never cut to 16 bits.
// Names take 8-bit characters only, refused by name otherwise.
TEST(SdEncoderChannel, TwoDigitFieldsAndNamesAreCheckedNotCut)
{
    // Both values lie above the 0~99 limit of an edit, so they can pass only by being recognised
    // as the stored ones.
    TEncChannelParam stored = Stored();
    stored.Brightness = 65535;
    stored.AudioVolume = 128;
    struct Case {
        const char *name;
        bool page;
        void (*edit)(ChannelInput &);
        QString message;  // empty: passes
        QList<EncField> restore;
    };
    // Makes the controls show the large stored values. Without it each row would count as an edit
    // of brightness and volume to 50 and would not reach the unedited path.
    const auto base = [](ChannelInput &in) { in.brightness = "65535", in.audioVolume = "128"; };
    // 95535 is the telling row: reduced to 16 bits it would become 29999 and be stored as if
    // valid, so the check has to look at the full number. 6553 would fit in 16 bits, but it is an
    // edit and the limit of 99 applies to it.
    const Case cases[] = {
        {"as stored", false, [](ChannelInput &) {}, {}, {}},
        {"overtyped 95535", false, [](ChannelInput &in) { in.brightness = "95535"; },
         "Video Brightness Exceed Value Range:0~99", {EncField::Brightness}},
        {"shortened to 6553", false, [](ChannelInput &in) { in.brightness = "6553"; },
         "Video Brightness Exceed Value Range:0~99", {EncField::Brightness}},
        {"page contrast 100", true, [](ChannelInput &in) { in.contrast = "100"; },
         "Channel 1 Video Contrast Exceed Value Range:0~99", {EncField::Contrast}},
        {"volume 12", false, [](ChannelInput &in) { in.audioVolume = "12"; }, {}, {}},
        {"volume 999", false, [](ChannelInput &in) { in.audioVolume = "999"; },
         "Audio Volume Exceed Value Range:0~99", {EncField::AudioVolume}},
        {"Latin-1 name", false, [](ChannelInput &in) { in.serviceName = QStringLiteral("Caf\u00e9"); }, {}, {}},
        {"name outside Latin-1", false, [](ChannelInput &in) { in.serviceName = QStringLiteral("\u03a9mega"); },
         "Service Name: only Latin-1 characters can be written!", {EncField::ServiceName}},
        {"provider outside Latin-1", false, [](ChannelInput &in) { in.providerName = QStringLiteral("TV\u20ac"); },
         "Service Provider Name: only Latin-1 characters can be written!", {EncField::ProviderName}},
    };
    for (const Case &c : cases) {
        ChannelInput in = Controls();
        base(in);
        c.edit(in);
        const CheckResult r = CheckChannel(stored, in, c.page ? PageRules(0) : EncoderRules("2.1.0"));
        // A row without a message is expected to pass, so the verdict needs no column of its own.
        EXPECT_EQ(r.ok, c.message.isEmpty()) << c.name;
        EXPECT_EQ(r.messages.value(0), c.message) << c.name;
        EXPECT_EQ(r.restore, c.restore) << c.name;
        if (!r.ok) {
            EXPECT_EQ(Encode(r.value), Encode(stored)) << c.name;
        }
    }
    ChannelInput in = Controls();
    base(in);
    in.serviceName = QStringLiteral("Caf\u00e9");
    const CheckResult r = CheckChannel(stored, in, EncoderRules("2.1.0"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.Brightness, 65535);
    EXPECT_EQ(r.value.AudioVolume, 128);
    // The accented letter is one byte at index 3, directly after "Caf".
    EXPECT_EQ(r.value.ServiceName[3], 0xE9);
}

// 3900 + 192 = 4092 exceeds the system bitrate of 4000. The failure lies in the combination, so
// all three controls are named for setting back, including the two that were not edited. Index 4
// must read as channel 5.
TEST(SdEncoderChannel, FailedChecksNameTheControlsToSetBack)
{
    ChannelInput in = Controls();
    in.videoBitrate = "3900";
    const CheckResult r = CheckChannel(Stored(), in, PageRules(4));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages.value(0).left(10), "Channel 5 ");
    EXPECT_EQ(r.restore,
              (QList<EncField>{EncField::SystemBitrate, EncField::VideoBitrate, EncField::AudioBitrate}));
}

TEST(SdEncoderChannel, WriteBackStoresListsAndLeavesUneditedBytes)
{
    const TEncChannelParam stored = Stored();
    const CheckResult r = CheckChannel(stored, Controls(), PageRules(0));
    ASSERT_TRUE(r.ok);
    const TEncChannelParam &v = r.value;
    // Lists are stored in different ways: audio input position 0 becomes 1, the audio bitrate is
    // written as the number 192, and rate mode and resolution take the position itself.
    EXPECT_EQ(v.AudioInput, 1);      // position + 1
    EXPECT_EQ(v.AudioBitrate, 192);  // the bitrate itself
    EXPECT_EQ(v.RateMode, 1);
    EXPECT_EQ(v.VideoResolution, 3);
    EXPECT_EQ(v.Brightness, 50);
    // The page edits offsets 2-45 only.
    const QByteArray before = Encode(stored);
    // Offset 46 is the packet size. Controls() carries a packet size, names and IDs, yet under the
    // page rules none of them may reach the record.
    const QByteArray after = Encode(v);
    EXPECT_EQ(after.left(2), before.left(2));
    EXPECT_EQ(after.mid(46), before.mid(46));
}

TEST(SdEncoderChannel, NamesAndIdsFollowTheFirmwareGates)
{
    const TEncChannelParam stored = Stored();
    const QByteArray before = Encode(stored);
    struct Case {
        QString version;
        bool names;
        bool ids;
    };
    // 1.0.4 opens the names and 1.0.5 the IDs as well. The suffix in 1.0.4a closes both, so these
    // gates do not treat it as 1.0.4 or as something later. Any change to how versions are
    // compared has to keep these rows.
    const Case cases[] = {{"1.0.3", false, false}, {"1.0.4", true, false}, {"1.0.4a", false, false},
                          {"1.0.5", true, true},   {"10.0.0", true, true}, {"2.0.0", true, true}};
    for (const Case &c : cases) {
        const CheckResult r = CheckChannel(stored, Controls(), EncoderRules(c.version));
        ASSERT_TRUE(r.ok) << c.version.toStdString();
        const QByteArray after = Encode(r.value);
        // The 80 bytes from 48 hold both names, and the four from 128 hold the TSID and service
        // ID.
        EXPECT_EQ(after.mid(48, 80) != before.mid(48, 80), c.names) << c.version.toStdString();
        EXPECT_EQ(after.mid(128, 4) != before.mid(128, 4), c.ids) << c.version.toStdString();
        if (c.names) {
            EXPECT_EQ(NameText(r.value.ServiceName), "New");
            EXPECT_EQ(after.mid(88, 40), before.mid(88, 40));  // provider unchanged: bytes kept
        }
    }
}

// The block goes into slot 1 and the channel index into slot 2. When all channels are written,
// slot 2 is left absent, which is distinct from an index of 0.
TEST(SdEncoderChannel, ChannelApplyArgs)
{
    const QByteArray block = Patterned(BlockSize);
    const OperationArgs one = ChannelApplyArgs("SetIPEncOneEncParam", block, 3);
    EXPECT_EQ(*OpBlock(one.data[1]), block);
    EXPECT_EQ(OpCell(one.data[2]), 3);
    const OperationArgs all = ChannelApplyArgs("SetIPEncEncParam", block, std::nullopt);
    EXPECT_FALSE(OpPresent(all.data[2]));
}

// ---- the SD encoder's Apply with its IP page ----------------------------------------

EncoderIPInput IPControls()
{
    EncoderIPInput ip;
    ip.protocol = 1;
    ip.igmp = 1;
    ip.destIP = {239, 1, 1, 1};
    ip.streamIP = {192, 168, 1, 20};
    ip.streamNetMask = {255, 255, 255, 0};
    ip.streamGateway = {192, 168, 1, 1};
    ip.alarmIP = {10, 0, 0, 99};
    ip.destPort = "1234";
    ip.macText = "00-1A-2B-3C-4D-5E";
    return ip;
}

TEST(SdEncoderApply, StoresTheIPPageAndTheAlarmAddress)
{
    const QByteArray channel = Encode(Stored());
    const QByteArray ipBlock = Patterned(encip::BlockSize);
    EncoderIPInput ip = IPControls();
    ip.destPort = "70000";
    const EncoderApply r = CheckEncoderApply(channel, ipBlock, Controls(), ip, "2.1.0");
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.ipBlock);
    const QByteArray &out = *r.ipBlock;
    EXPECT_EQ(out.left(12).toHex(' '), QByteArray("c0 a8 01 14 ff ff ff 00 c0 a8 01 01"));
    EXPECT_EQ(out.mid(16, 6).toHex(' '), QByteArray("00 1a 2b 3c 4d 5e"));
    EXPECT_EQ(out.mid(22, 3).toHex(' '), QByteArray("01 00 01"));
    EXPECT_EQ(out.mid(32, 6).toHex(' '), QByteArray("ef 01 01 01 70 11"));  // 70000 & 0xFFFF = 4464
    // Offsets of the 44-byte IP block that the page has no control for here; they must come back
    // as loaded.
    for (int at : {12, 13, 14, 15, 25, 31, 38, 39, 40, 41, 42, 43})
        EXPECT_EQ(out[at], ipBlock[at]) << at;
    EXPECT_EQ(r.channelBlock.mid(312, 4).toHex(' '), QByteArray("0a 00 00 63"));
    EXPECT_EQ(r.channelBlock.mid(300, 12), channel.mid(300, 12));
    EXPECT_EQ(r.channelBlock.mid(316, 8), channel.mid(316, 8));
    EXPECT_EQ(r.channelBlock.mid(46, 2).toHex(' '), QByteArray("03 00"));  // packet size position 2 + 1
}

// A MAC group that is not hexadecimal does not refuse the apply. It is stored as FF and reported
// in badMacGroups, and the other five groups are kept.
TEST(SdEncoderApply, BadMacGroupGoesOnWithFF)
{
    EncoderIPInput ip = IPControls();
    ip.macText = "G1-1A-2B-3C-4D-5E";
    const EncoderApply r =
        CheckEncoderApply(Encode(Stored()), Patterned(encip::BlockSize), Controls(), ip, "2.0.0");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.badMacGroups, QStringList{"G1"});
    EXPECT_EQ(r.ipBlock->mid(16, 6).toHex(' '), QByteArray("ff 1a 2b 3c 4d 5e"));
}

TEST(SdEncoderApply, EmptyPortOrEmptyIPListRefusesWithNothingStored)
{
    EncoderIPInput ip = IPControls();
    ip.destPort = "";
    EncoderApply r = CheckEncoderApply(Encode(Stored()), Patterned(encip::BlockSize), Controls(), ip, "2.0.0");
    EXPECT_FALSE(r.ok);
    // The port has to parse as a number even though its range is not what is tested here; an empty
    // edit refuses the whole apply.
    EXPECT_EQ(r.messages, QStringList{"'' is not a valid integer value"});
    ip = IPControls();
    ip.igmp = -1;
    r = CheckEncoderApply(Encode(Stored()), Patterned(encip::BlockSize), Controls(), ip, "2.0.0");
    EXPECT_FALSE(r.ok);
    // A list without a selection is reported through this flag, so a caller has to look at it as
    // well as at the messages.
    EXPECT_TRUE(r.invalidType);
}

TEST(SdEncoderApply, OlderFirmwareHasNoIPBlockAndKeepsTheHostBytes)
{
    const QByteArray channel = Encode(Stored());
    const EncoderApply r = CheckEncoderApply(channel, std::nullopt, Controls(), IPControls(), "1.0.5");
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.ipBlock);
    // Rate mode is written, but the packet size after it keeps its loaded bytes. The explicit
    // length of 2 is needed because the literal contains a zero.
    EXPECT_EQ(r.channelBlock.mid(44, 4), QByteArray("\x01\x00", 2) + channel.mid(46, 2));
    // The alarm address from the IP page is dropped as well: everything from offset 132 on,
    // including 312, equals the loaded record.
    EXPECT_EQ(r.channelBlock.mid(132), channel.mid(132));
    const OperationArgs args = EncoderApplyArgs(r.channelBlock, r.ipBlock);
    EXPECT_EQ(args.operation, "SetEncoder");
    EXPECT_EQ(*OpBlock(args.data[1]), r.channelBlock);
    // Without an IP block its slot stays absent, so the operation carries the channel record
    // alone.
    EXPECT_FALSE(OpPresent(args.data[2]));
}

}  // namespace
