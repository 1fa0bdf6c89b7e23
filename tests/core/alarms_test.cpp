/*
 * Fills TDevicenode records by hand, passes them to DecodeAlarmWords and compares the returned
 * text exactly, spaces and punctuation included. For most types the input is the type key and the
 * 64-bit alarm word, with the capability changing the wording in one case; for Vek it is the card
 * type and card word of the slots. One table holds combined words, which show order, separators
 * and grouping, and a later one sets a single bit at a time, which shows a rule placed on the
 * wrong bit. A new record is made for every decode, so no case depends on an earlier one.
 */
#include "core/device/alarms.h"
#include "core/device/devicenode.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

namespace {

// Builds a word from bit numbers, 0 to 63, in whatever order they are listed; a repeated number
// changes nothing and an empty list gives 0. For example, {0, 56, 58} gives 0x0500000000000001.
quint64 bits(std::initializer_list<int> list)
{
    quint64 w = 0;
    // The one is widened before the shift because shifting a plain int by 56 would be undefined.
    for (int b : list)
        w |= quint64(1) << b;
    return w;
}

// One word and its full text. In the first row bit 0 brings the Mux input text, while bits 56 and
// 58 add the port names ASI 1 and ASI 3; with bit 1 in place of bit 0, bit 56 adds nothing. The
// order of the text is the decoder's, not that of the bits: QPSKMod with bits 0, 1 and 4 names bit
// 4 (ASI2) before bit 1 (DS3).
struct AlarmCase {
    const char *type;
    quint64 word;
    // Zero in all rows but one: 0x8000 turns "CVBS" into "SDI" in the MuxScr encoder alarm for the
    // same word.
    quint32 capability;
    const char *expected;  // UTF-8
};

// Expected texts are written out in full here, apart from the decoder's constants.
const AlarmCase Cases[] = {
    {"Mux", bits({0, 56, 58}), 0, "Input Port ASI 1\u3001ASI 3 InputLost!"},
    {"Mux", bits({0, 56, 57, 63}), 0, "Input Port ASI 1\u3001ASI 2\u3001ASI 8 InputLost!"},
    {"Mux", bits({0, 1}), 0, "Input Port  InputLost!Output Port OverFlow\uFF01"},
    {"Mux", bits({1, 56}), 0, "Output Port OverFlow\uFF01"},
    {"MultiEnc", bits({56, 48, 51}), 0, " Encoder Alarm:Slot1_ChannelA,Slot2_ChannelB CVBS input Lost"},
    {"MultiEnc", bits({56}), 0, " Encoder Alarm: CVBS input Lost"},
    {"MultiEnc", bits({56, 60, 61, 62, 40, 41}), 0,
     " OutPut OverFlow  Power1 Failed  Power2 Failed  Encoder Alarm:Slot5_ChannelA,Slot5_ChannelB CVBS input Lost"},
    {"MuxScr", bits({56, 48}), 0, " Encoder Alarm: Encoder 1 CVBS input Lost  "},
    {"MuxScr", bits({56, 48}), 0x8000, " Encoder Alarm: Encoder 1 SDI input Lost  "},
    {"IPEnc", bits({56, 55, 40}), 0, " Encoder Alarm: Encoder 8 CVBS input Lost Encoder 1 input Error  "},
    {"IPEncMux", bits({57, 24, 33}), 0, " Multiplexer Alarm: ASI 1 input Error ASI 10 input Error  "},
    {"MuxScr", bits({58, 16, 19, 60}), 0,
     " Scrambler Alarm: ECMG1 Not Connect EMMG2 Not Connect   OutPut OverFlow Alarm"},
    {"MuxScr", bits({48, 24, 16}), 0, ""},  // detail bits without their group bit
    {"Scr", bits({53, 62}), 0, " Input Port SectionLost EMMG2 Not Connect"},
    {"Scr", bits({54, 55, 59, 60, 61}), 0,
     " Output Port 1 OverFlow Output Port 2 OverFlow ECMG1 Not Connect EMMG1 Not Connect ECMG2 Not Connect"},
    {"Scr", bits({0}), 0, ""},
    {"Qam", bits({7, 6}), 0, " ASI  InputLost ASI2 InputLost"},
    {"Qam", bits({5, 4, 3}), 0, " DS3  InputLost Input Stream OverFlow RF Output Error"},
    {"QPSKMod", bits({0, 1, 4}), 0, " ASI Input Lost ASI2 Input Lost DS3 Input Lost"},
    {"QPSKMod", bits({2, 3}), 0, " Input Stream OverFlow RF Unlock"},
    {"HDEnc4", bits({56, 57, 24, 31, 1}), 0,
     "power1 failed! power2 failed! channel 1:  CVBS Signal Lost Channel Initialized Error;channel 4:  YPrPb Signal Lost;"},
    {"HDEnc4", bits({16 + 2, 16 + 3, 8 + 4, 8 + 5, 8 + 6}), 0,
     "channel 2:  HDMI Signal Lost SDI Signal Lost;channel 3:  Analog Audio Lost HDMI Audio Signal Lost SDI Audio Signal Lost;"},
    {"HDEnc", bits({0, 6}), 0, " SDI Audio Signal Lost CVBS Signal Lost"},
    {"HDEnc", bits({1, 2, 3, 4, 5}), 0,
     " HDMI Audio Signal Lost Analog Audio Lost SDI Signal Lost HDMI Signal Lost YPrPb Signal Lost"},
    {"Enc", bits({7, 4}), 0, " CVBS Signal Lost Embedded Audio Lost"},
    {"Enc", bits({6, 5}), 0, " Analog Audio Lost SDI Input Lost"},
    {"NewMux", ~quint64(0), 0, ""},
    {"IPScr", ~quint64(0), 0, ""},
    {"Unknown", ~quint64(0), 0, ""},
};

}  // namespace

TEST(DecodeAlarmWords, TextsPerTypeAndBit)
{
    // The expectation does not stop the loop, so one run reports every row that differs, with its
    // type and its word in hexadecimal.
    for (const AlarmCase &c : Cases) {
        TDevicenode r;
        r.TypeKey = QString::fromLatin1(c.type);
        r.AlarmWord = c.word;
        r.Capability = c.capability;
        EXPECT_EQ(DecodeAlarmWords(r), QString::fromUtf8(c.expected))
            << c.type << " word 0x" << std::hex << c.word;
    }
}

// With nothing raised, even the types that write group headings must return an empty text, with no
// stray heading or space. Vek is included although its text comes from the cards: a newly made
// record must report nothing for them either.
TEST(DecodeAlarmWords, ZeroWordGivesEmptyTextForEveryType)
{
    for (const char *type : {"Mux", "MuxScr", "IPEnc", "IPEncMux", "MultiEnc", "Vek", "Scr", "Qam",
                             "QPSKMod", "HDEnc4", "HDEnc", "Enc"}) {
        TDevicenode r;
        r.TypeKey = QString::fromLatin1(type);
        EXPECT_EQ(DecodeAlarmWords(r), QString()) << type;
    }
}

// Each case fills a single slot and leaves the others as a new record has them, so the text can
// come from that slot alone.
TEST(DecodeAlarmWords, VekSlotsByCardType)
{
    // The slot is the index into both card arrays, and the word is stored in CardVersion, where
    // the decoder looks for a slot's alarms.
    struct VekCase {
        int slot;
        quint8 cardType;
        quint32 word;
        const char *expected;
    };
    // Card type 129 has two channels: bits 24 to 26 are video, audio and coder for channel A, and
    // bits 16 to 18 the same for channel B. Card type 128 is the main slot, and its second byte is
    // matched as a whole value: 4 gives Fan1 and 16 gives Fan3, but 3 gives no text although its
    // lowest bit is set. A word that is not zero but matches nothing still leaves the slot
    // heading, while a zero word or the card type 7 leaves nothing at all.
    const VekCase cases[] = {
        {2, 129, (1u << 24) | (1u << 16), " Slot 2 Alarm: ChannelA Video Input Lost  ChannelB Video Input Lost "},
        {5, 129, (1u << 25) | (1u << 26) | (1u << 18),
         " Slot 5 Alarm: ChannelA Audio Input Lost  Coder Error  ChannelB Coder Error "},
        {1, 129, 1u << 0, " Slot 1 Alarm:"},
        {0, 128, 3u << 8, " Main Slot Alarm:"},
        {0, 128, (1u << 24) | (4u << 8), " Main Slot Alarm: OutPut OverFlow  Fan1 Failed "},
        {0, 128, 16u << 8, " Main Slot Alarm: Fan3 Failed "},
        {0, 128, 2u << 24, " Main Slot Alarm:"},
        {3, 7, 0xFFFFFFFFu, ""},
        {3, 129, 0, ""},
    };
    for (const VekCase &c : cases) {
        TDevicenode r;
        r.TypeKey = QStringLiteral("Vek");
        r.AlarmWord = ~quint64(0);  // never decoded for a chassis
        r.CardType[std::size_t(c.slot)] = c.cardType;
        r.CardVersion[std::size_t(c.slot)] = c.word;
        EXPECT_EQ(DecodeAlarmWords(r), QString::fromUtf8(c.expected)) << "slot " << c.slot;
    }
}

// Slot 1 holds a known card with a zero word, so it must add neither a heading nor a gap between
// slots 0 and 5. The trailing space of one slot and the leading space of the next both stay in the
// joined text.
TEST(DecodeAlarmWords, VekSlotsAppendInSlotOrder)
{
    TDevicenode r;
    r.TypeKey = QStringLiteral("Vek");
    r.CardType = {128, 129, 0, 0, 0, 129};
    r.CardVersion = {1u << 8, 0, 0, 0, 0, 1u << 17};
    EXPECT_EQ(DecodeAlarmWords(r),
              QStringLiteral(" Main Slot Alarm: Power1 Failed  Slot 5 Alarm: ChannelB Audio Input Lost "));
}

// Every single bit of the word, per type: a bit without a rule gives nothing,
// so a rule on the wrong bit shows up twice.
TEST(DecodeAlarmWords, EachSingleBitPerType)
{
    using BitTexts = std::map<int, std::string>;
    // A group bit alone gives its heading with no details after it, which leaves two spaces at the
    // end. Bits missing here, such as the detail bits, must give an empty text when they stand
    // alone.
    const BitTexts encoderMux = {{56, " Encoder Alarm:  "},
                                 {57, " Multiplexer Alarm:  "},
                                 {58, " Scrambler Alarm:  "},
                                 {60, " OutPut OverFlow Alarm"}};
    BitTexts hdEnc4 = {{56, "power1 failed! "}, {57, "power2 failed! "}};
    // The position in this list is the bit's offset within its channel's byte.
    const char *const channelBits[] = {" CVBS Signal Lost",   " YPrPb Signal Lost",
                                       " HDMI Signal Lost",   " SDI Signal Lost",
                                       " Analog Audio Lost",  " HDMI Audio Signal Lost",
                                       " SDI Audio Signal Lost", " Channel Initialized Error"};
    // Channel 1 has the highest of the four bytes, bits 24 to 31, and channel 4 the lowest, bits 0
    // to 7. Channel 3 with offset 2 is bit 32 - 24 + 2 = 10, "channel 3:  HDMI Signal Lost;",
    // where the second space comes from the list above.
    for (int channel = 1; channel <= 4; ++channel)
        for (int b = 0; b < 8; ++b)
            hdEnc4[32 - 8 * channel + b] =
                "channel " + std::to_string(channel) + ": " + channelBits[b] + ";";
    // Only bits that give a text are listed. A type with an empty map must stay silent for all 64
    // bits, so a rule added to the decoder needs its entry here as well.
    const std::map<std::string, BitTexts> table = {
        {"Mux", {{0, "Input Port  InputLost!"}, {1, "Output Port OverFlow\uFF01"}}},
        {"MuxScr", encoderMux},
        {"IPEnc", encoderMux},
        {"IPEncMux", encoderMux},
        {"MultiEnc", {{56, " Encoder Alarm: CVBS input Lost"},
                      {60, " OutPut OverFlow "},
                      {61, " Power1 Failed "},
                      {62, " Power2 Failed "}}},
        {"Scr", {{53, " Input Port SectionLost"},
                 {54, " Output Port 1 OverFlow"},
                 {55, " Output Port 2 OverFlow"},
                 {59, " ECMG1 Not Connect"},
                 {60, " EMMG1 Not Connect"},
                 {61, " ECMG2 Not Connect"},
                 {62, " EMMG2 Not Connect"}}},
        {"Qam", {{7, " ASI  InputLost"},
                 {6, " ASI2 InputLost"},
                 {5, " DS3  InputLost"},
                 {4, " Input Stream OverFlow"},
                 {3, " RF Output Error"}}},
        {"QPSKMod", {{0, " ASI Input Lost"},
                     {4, " ASI2 Input Lost"},
                     {1, " DS3 Input Lost"},
                     {2, " Input Stream OverFlow"},
                     {3, " RF Unlock"}}},
        {"HDEnc4", hdEnc4},
        {"HDEnc", {{6, " SDI Audio Signal Lost"},
                   {5, " HDMI Audio Signal Lost"},
                   {4, " Analog Audio Lost"},
                   {3, " SDI Signal Lost"},
                   {2, " HDMI Signal Lost"},
                   {1, " YPrPb Signal Lost"},
                   {0, " CVBS Signal Lost"}}},
        {"Enc", {{7, " CVBS Signal Lost"},
                 {6, " Analog Audio Lost"},
                 {5, " SDI Input Lost"},
                 {4, " Embedded Audio Lost"}}},
        {"Vek", {}},  // the chassis word is never decoded
        {"NewMux", {}},
        {"IPScr", {}},
    };
    for (const auto &[type, texts] : table) {
        for (int bit = 0; bit < 64; ++bit) {
            TDevicenode r;
            r.TypeKey = QString::fromStdString(type);
            r.AlarmWord = quint64(1) << bit;
            // A bit without an entry is expected to give an empty text; it is not skipped.
            const auto it = texts.find(bit);
            const std::string expected = it == texts.end() ? std::string() : it->second;
            EXPECT_EQ(DecodeAlarmWords(r), QString::fromUtf8(expected.c_str()))
                << type << " bit " << bit;
        }
    }
}
