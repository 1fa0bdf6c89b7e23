/*
 * Checks the calculations behind the encoder chassis pages without opening a window or calling a
 * device. The block tests decode a patterned byte block, compare fields with the bytes at offsets
 * written out by hand, and encode the block again, for the SD and the HD layout. The form tests
 * start from input that passes, spoil a value or two, and compare the message and the field to
 * restore, or they look at the values to be stored. The stored record goes into those checks too,
 * because whatever the form does not set is taken from it.
 */
#include "devices/encoder/chassisipoutput.h"
#include "devices/encoder/chassismain.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

namespace {

using namespace chassis;

// The decode tests read their expected values from the same block, so they state offsets and not
// numbers. A shifted offset shows up as a different byte.
QByteArray Patterned(int size) { return blocktest::Patterned(size, 0x31, 1, 41); }

using blocktest::U16;
using blocktest::U32;

// Entries stand for slots 1 to 5 in order.
constexpr SlotPresence AllSlots = {true, true, true, true, true};
constexpr SlotPresence NoSlotTwoFour = {true, false, true, false, true};

// ---- source codes ----------------------------------------------------------------

TEST(ChassisSourceCode, BothNumberings)
{
    // The same name carries two codes, one for each numbering.
    struct Case {
        QString name;
        int without, with;
    };
    // Without "Not used", channel A of slot s is 2 * (s - 1) and channel B is one more:
    // Slot3-ChannelA gives 4. Mux follows the ten channels as 10. The other numbering puts "Not
    // used" at 0 and moves the rest up by one, so the same channel is 5 there.
    const Case cases[] = {{"Slot1-ChannelA", 0, 1}, {"Slot1-ChannelB", 1, 2}, {"Slot3-ChannelA", 4, 5},
                          {"Slot5-ChannelB", 9, 10}, {"Mux", 10, 11}};
    for (const Case &c : cases) {
        EXPECT_EQ(SourceNameToCode(c.name, Numbering::WithoutNotUsed), c.without) << c.name.toStdString();
        EXPECT_EQ(SourceNameToCode(c.name, Numbering::WithNotUsed), c.with) << c.name.toStdString();
        EXPECT_EQ(SourceCodeToName(c.without, Numbering::WithoutNotUsed), c.name);
        EXPECT_EQ(SourceCodeToName(c.with, Numbering::WithNotUsed), c.name);
    }
    EXPECT_EQ(SourceCodeToName(0, Numbering::WithNotUsed), QStringLiteral("Not used"));
    EXPECT_EQ(SourceNameToCode("Not used", Numbering::WithNotUsed), 0);
    // A name that the numbering lacks gives no code at all. Falling back to 0 would select
    // Slot1-ChannelA here.
    EXPECT_EQ(SourceNameToCode("Not used", Numbering::WithoutNotUsed), std::nullopt);
    // One past the last code of each numbering: Mux is 10 without "Not used" and 11 with it.
    EXPECT_EQ(SourceCodeToName(11, Numbering::WithoutNotUsed), std::nullopt);
    EXPECT_EQ(SourceCodeToName(12, Numbering::WithNotUsed), std::nullopt);
    EXPECT_EQ(SourceCodeToName(-1, Numbering::WithoutNotUsed), std::nullopt);
    // Names are matched with their case.
    EXPECT_EQ(SourceNameToCode("mux", Numbering::WithoutNotUsed), std::nullopt);
    EXPECT_EQ(SourceNameToCode("", Numbering::WithNotUsed), std::nullopt);
}

// ---- TS-over-IP outputs ----------------------------------------------------------

TEST(ChassisIPOutput, SourceListOffersTheOutputsOwnChannel)
{
    // Output 5 belongs to slot 3, channel A: two outputs for each slot, the odd one being channel
    // A. Output 4 is channel B of slot 2, which is empty here, so only "Not used" is left.
    EXPECT_EQ(IPOutputSourceItems(5, NoSlotTwoFour), (QStringList{"Not used", "Slot3-ChannelA"}));
    EXPECT_EQ(IPOutputSourceItems(4, NoSlotTwoFour), QStringList{"Not used"});
    EXPECT_EQ(IPOutputSourceItems(2, AllSlots), (QStringList{"Not used", "Slot1-ChannelB"}));
    // Output 11 is the multiplexer and depends on no slot.
    EXPECT_EQ(IPOutputSourceItems(11, SlotPresence{}), (QStringList{"Not used", "Mux"}));
    // Output 2 names only channel B of slot 1; another channel's code shows "Not used".
    EXPECT_EQ(IPOutputSourceText(1, 2, AllSlots), QStringLiteral("Not used"));
    EXPECT_EQ(IPOutputSourceText(2, 2, AllSlots), QStringLiteral("Slot1-ChannelB"));
    // Code 5 is output 5's own channel, but slot 3 is missing from this presence list, so the text
    // falls back.
    EXPECT_EQ(IPOutputSourceText(5, 5, {true, true, false, true, true}), QStringLiteral("Not used"));
    EXPECT_EQ(IPOutputSourceText(11, 11, AllSlots), QStringLiteral("Mux"));
    // A stored byte outside the numbering is shown as "Not used" and not as an empty text.
    EXPECT_EQ(IPOutputSourceText(200, 11, AllSlots), QStringLiteral("Not used"));
}

TEST(ChassisIPOutput, FECValuesOutsideTheListShowNoItem)
{
    // The list holds 4 to 16, so the index is the value less 4. Values beyond either end give -1,
    // which selects nothing.
    EXPECT_EQ(FECShownIndex(3), -1);
    EXPECT_EQ(FECShownIndex(17), -1);
    EXPECT_EQ(FECShownIndex(4), 0);
    EXPECT_EQ(FECShownIndex(16), 12);
}

TEST(ChassisIPOutput, RecordsOfBothLayouts)
{
    // recordAt counts from the start of the block, the other offsets from the start of the record.
    struct Case {
        Kind kind;
        int recordAt, destIPAt, destPortAt, fecAt, igmpAt;
    };
    // Outputs are numbered from 1, so output 3 lies two records in: 204 + 80 = 284 for SD and 240
    // + 96 = 336 for HD. Inside the HD record the destination fields come 4 bytes later than in
    // SD, and the FEC and IGMP bytes 8 bytes later.
    for (const Case &c : {Case{Kind::SD, 204 + 40 * 2, 24, 28, 36, 38}, Case{Kind::HD, 240 + 48 * 2, 28, 32, 44, 46}}) {
        const QByteArray block = Patterned(LayoutOf(c.kind).mainSize);
        const TIPOutputParam p = *IPOutputOf(block, c.kind, 3);
        EXPECT_EQ(p.Source, quint8(block[c.recordAt + 1]));
        EXPECT_EQ(p.SourcePort, U16(block, c.recordAt + 16));
        EXPECT_EQ(p.DestIP, U32(block, c.recordAt + c.destIPAt));
        EXPECT_EQ(p.DestPort, U16(block, c.recordAt + c.destPortAt));
        EXPECT_EQ(p.FECColumnNA, quint8(block[c.recordAt + c.fecAt + 1]));
        EXPECT_EQ(p.IGMP, quint8(block[c.recordAt + c.igmpAt]));
        // Writing the record back changes nothing, the bytes no field covers included.
        EXPECT_EQ(WithIPOutput(block, c.kind, 3, p), block);
        // With a single field changed, the bytes in front of it must stay as they were. For SD
        // that is the first 284 + 28 = 312 bytes.
        TIPOutputParam changed = p;
        changed.DestPort = 0x1234;
        const QByteArray written = WithIPOutput(block, c.kind, 3, changed);
        EXPECT_EQ(U16(written, c.recordAt + c.destPortAt), 0x1234);
        EXPECT_EQ(written.left(c.recordAt + c.destPortAt), block.left(c.recordAt + c.destPortAt));
    }
    // Output 12 is refused for its number and not for lack of room: eleven SD records end at 204 +
    // 440 = 644, and 40 more bytes follow.
    EXPECT_EQ(IPOutputOf(Patterned(684), Kind::SD, 12), std::nullopt);
    // A block longer than the SD layout is refused as well, so a block of the HD size cannot be
    // read with SD offsets.
    EXPECT_EQ(IPOutputOf(Patterned(816), Kind::SD, 1), std::nullopt);
}

// Input for output 11 that passes the check. The lists are given as item indexes, not as stored
// values, and the ports as the typed text.
IPOutputInput ShownOutput()
{
    IPOutputInput in;
    in.sourceText = "Mux";
    in.protocol = 1;
    in.fecOffset = 0;
    in.fecNA = 12;
    in.igmp = 1;
    in.sourceIP = {192, 168, 1, 20};
    in.destIP = {239, 1, 1, 11};
    in.sourcePort = "3001";
    in.destPort = "3000";
    return in;
}

TEST(ChassisIPOutput, PortMessages)
{
    // restore names the field whose old text the page has to put back.
    struct Case {
        const char *sourcePort, *destPort;
        int n;
        QString message;
        IPOutField restore;
    };
    // A signed number such as "-1" counts as out of range, while an empty text or a stray letter
    // is a format error. In the last row both ports are wrong and the source port is reported, so
    // it is checked first. The texts are joined without a space after the output number, and the
    // expected messages keep that.
    const Case cases[] = {
        {"3001", "65536", 11, "IP Output 11Destination  Port Exceed Value Range:0~65535", IPOutField::DestPort},
        {"3001", "", 11, "IP Output 11Destination  Port Param Format Error", IPOutField::DestPort},
        {"70000", "3000", 3, "IP Output 3Source  Port Exceed Value Range:0~65535", IPOutField::SourcePort},
        {"-1", "3000", 1, "IP Output 1Source  Port Exceed Value Range:0~65535", IPOutField::SourcePort},
        {"3a", "x", 7, "IP Output 7Source  Port Param Format Error", IPOutField::SourcePort},
    };
    const TIPOutputParam stored = *IPOutputOf(Patterned(684), Kind::SD, 1);
    for (const Case &c : cases) {
        IPOutputInput in = ShownOutput();
        in.sourcePort = c.sourcePort;
        in.destPort = c.destPort;
        const IPOutputCheck r = CheckIPOutput(stored, in, c.n);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.restore, c.restore);
    }
    // Both ends of the range are allowed.
    for (const char *port : {"0", "65535"}) {
        IPOutputInput in = ShownOutput();
        in.destPort = port;
        EXPECT_TRUE(CheckIPOutput(stored, in, 11).ok) << port;
    }
}

TEST(ChassisIPOutput, StoresTheGroup)
{
    TIPOutputParam stored = *IPOutputOf(Patterned(816), Kind::HD, 11);
    IPOutputInput in = ShownOutput();
    IPOutputCheck r = CheckIPOutput(stored, in, 11);
    ASSERT_TRUE(r.ok);
    // Mux is 11 here because these outputs use the numbering with "Not used".
    EXPECT_EQ(r.value.Source, 11);
    EXPECT_EQ(r.value.Protocol, 1);
    // Item 0 is stored as 4 and item 12 as 16, the reverse of FECShownIndex.
    EXPECT_EQ(r.value.FECColumnOffset, 4);
    EXPECT_EQ(r.value.FECColumnNA, 16);
    EXPECT_EQ(r.value.SourceIP, 0x1401A8C0u);
    EXPECT_EQ(r.value.DestIP, 0x0B0101EFu);
    EXPECT_EQ(r.value.DestPort, 3000);
    // The raw bytes must come through the check, since writing the record back takes the bytes
    // outside the fields from them.
    EXPECT_EQ(r.value.raw, stored.raw);
    // Lists without a selection keep the stored bytes (protocol 2, IGMP 3,
    // FEC 3 and 17 have no item); "Not used" is source 0.
    stored.Protocol = 2;
    stored.IGMP = 3;
    stored.FECColumnOffset = 3;
    stored.FECColumnNA = 17;
    in.protocol = -1;
    in.igmp = -1;
    in.fecOffset = -1;
    in.fecNA = -1;
    in.sourceText = "Not used";
    r = CheckIPOutput(stored, in, 11);
    EXPECT_EQ(r.value.Protocol, 2);
    EXPECT_EQ(r.value.IGMP, 3);
    EXPECT_EQ(r.value.FECColumnOffset, 3);
    EXPECT_EQ(r.value.FECColumnNA, 17);
    EXPECT_EQ(r.value.Source, 0);
}

// ---- main slot -------------------------------------------------------------------

TEST(ChassisMain, FieldsOfBothLayouts)
{
    struct Case {
        Kind kind;
        int hostIPAt, trapAt, macAt, asi2At, slot3BAt;  // slot 3 channel B of ASI output 2
    };
    // An ASI group starts with the bitrate, has the source at 5 and the TS ID at 6, and its
    // program words begin at 8. Channel B of slot 3 in output 2 is therefore at 116 + 8 + 32 + 4 =
    // 160 for SD and at 136 + 8 + 48 + 4 = 196 for HD.
    for (const Case &c : {Case{Kind::SD, 4, 16, 20, 116, 116 + 8 + 16 * 2 + 4},
                          Case{Kind::HD, 8, 28, 20, 136, 136 + 8 + 16 * 3 + 4}}) {
        const QByteArray block = Patterned(LayoutOf(c.kind).mainSize);
        const TChassisMainParam p = *DecodeMain(block, c.kind);
        EXPECT_EQ(p.HostIP, U32(block, c.hostIPAt));
        EXPECT_EQ(p.TrapIP, U32(block, c.trapAt));
        // The last of the six MAC bytes is compared, so a copy that stops short is noticed.
        EXPECT_EQ(p.HostMAC[5], quint8(block[c.macAt + 5]));
        EXPECT_EQ(p.ASI[1].Bitrate, U32(block, c.asi2At));
        EXPECT_EQ(p.ASI[1].Source, quint8(block[c.asi2At + 5]));
        EXPECT_EQ(p.ASI[1].TSID, U16(block, c.asi2At + 6));
        EXPECT_EQ(p.ASI[1].Programs[std::size_t(ProgramIndex(3, true))], U32(block, c.slot3BAt));
        // An unedited block must encode to the same bytes, including those that no field covers.
        EXPECT_EQ(EncodeMain(p, c.kind), block);
    }
    // One byte short of the SD size is enough for a refusal.
    EXPECT_EQ(DecodeMain(Patterned(683), Kind::SD), std::nullopt);
}

TEST(ChassisMain, SourceListOfTheFittedSlots)
{
    // Both channels of a fitted slot are offered, in slot order, with Mux last. There is no "Not
    // used" entry, so these codes follow the other numbering than the IP outputs.
    EXPECT_EQ(ASISourceItems(NoSlotTwoFour), (QStringList{"Slot1-ChannelA", "Slot1-ChannelB", "Slot3-ChannelA",
                                                          "Slot3-ChannelB", "Slot5-ChannelA", "Slot5-ChannelB",
                                                          "Mux"}));
    // Code 2 is valid, but its slot is empty. The result is an empty text, where an IP output
    // would show "Not used".
    EXPECT_EQ(ASISourceText(2, NoSlotTwoFour), QString());  // "Slot2-ChannelA"
    EXPECT_EQ(ASISourceText(4, NoSlotTwoFour), QStringLiteral("Slot3-ChannelA"));
    EXPECT_EQ(ASISourceText(10, NoSlotTwoFour), QStringLiteral("Mux"));
    EXPECT_EQ(ASISourceText(11, AllSlots), QString());
}

// Input that passes for both ASI outputs, so a test needs to overwrite only the values it is
// about.
MainInput ShownMain()
{
    MainInput in;
    for (ASIInput &asi : in.asi) {
        asi.bitrate = "20000";
        asi.tsid = "1";
        asi.sourceText = "Mux";
    }
    in.trapIP = {192, 168, 10, 2};
    in.hostIP = {192, 168, 10, 19};
    in.hostNetMask = {255, 255, 255, 0};
    in.hostGateway = {192, 168, 10, 1};
    in.macText = "00-1A-2B-3C-4D-5E";
    return in;
}

TEST(ChassisMain, Messages)
{
    // asi counts from 0, while the messages and MainField count the outputs from 1.
    struct Case {
        int asi;
        const char *bitrate, *tsid;
        QString message;
        MainField restore;
    };
    // The bitrate message does not say which output is meant, so only restore tells the two apart.
    // The TS ID messages carry the number.
    const Case cases[] = {
        {0, "1999", "1", "Output Bitrate Exceed Value Range:2000~99000 Kbps", MainField::Bitrate1},
        {0, "99001", "1", "Output Bitrate Exceed Value Range:2000~99000 Kbps", MainField::Bitrate1},
        {0, "20a00", "1", "Output Bitrate Param Format Error", MainField::Bitrate1},
        {1, "0", "1", "Output Bitrate Exceed Value Range:2000~99000 Kbps", MainField::Bitrate2},
        {0, "2000", "65536", "ASI OutPut1 ParametersTS ID Exceed Value Range:0~65535", MainField::TSID1},
        {0, "2000", "", "ASI OutPut1 ParametersTS ID Param Format Error", MainField::TSID1},
        {1, "99000", "x", "ASI OutPut2 ParametersTS ID Param Format Error", MainField::TSID2},
    };
    const TChassisMainParam stored = *DecodeMain(Patterned(684), Kind::SD);
    for (const Case &c : cases) {
        MainInput in = ShownMain();
        in.asi[std::size_t(c.asi)].bitrate = c.bitrate;
        in.asi[std::size_t(c.asi)].tsid = c.tsid;
        const MainCheck r = CheckMain(stored, in);
        EXPECT_FALSE(r.ok) << c.message.toStdString();
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.restore, c.restore);
    }
    MainInput in = ShownMain();
    // The lowest and the highest bitrate pass, one on each output.
    in.asi[0].bitrate = "2000";
    in.asi[1].bitrate = "99000";
    EXPECT_TRUE(CheckMain(stored, in).ok);
}

TEST(ChassisMain, StoresKeepingTheOtherProgramBits)
{
    TChassisMainParam stored = *DecodeMain(Patterned(816), Kind::HD);
    // A program word holds more than the tick box, which is bit 0. Clearing it turns 0xF1 into
    // 0xF0, and setting it turns 0x100 into 0x101.
    stored.ASI[0].Programs[0] = 0xF1;
    stored.ASI[0].Programs[1] = 0x100;
    stored.ASI[0].Source = 3;
    MainInput in = ShownMain();
    in.asi[0].programs[0] = false;
    in.asi[0].programs[1] = true;
    in.asi[0].sourceText = "";  // a channel of an empty slot: no selection
    in.asi[1].sourceText = "Slot2-ChannelB";
    const MainCheck r = CheckMain(stored, in);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.ASI[0].Programs[0], 0xF0u);
    EXPECT_EQ(r.value.ASI[0].Programs[1], 0x101u);
    EXPECT_EQ(r.value.ASI[0].Source, 3);
    // This 3 is worked out from the name, 2 * (2 - 1) + 1, whereas the 3 of the first output is
    // the stored code kept for want of a selection.
    EXPECT_EQ(r.value.ASI[1].Source, 3);
    EXPECT_EQ(r.value.ASI[0].Bitrate, 20000u);
    EXPECT_EQ(r.value.TrapIP, 0x020AA8C0u);
    EXPECT_EQ(r.value.HostMAC, (MacBytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    // Well-formed MAC text leaves no group to complain about.
    EXPECT_TRUE(r.badMacGroups.isEmpty());
    // Bytes the page does not show travel unchanged.
    const QByteArray block = EncodeMain(r.value, Kind::HD);
    // In the HD layout the host address starts at byte 8, and the eleven IP output records end at
    // 240 + 48 * 11 = 768. The bytes before and after must equal the stored ones.
    EXPECT_EQ(block.left(8), stored.raw.left(8));
    EXPECT_EQ(block.mid(768), stored.raw.mid(768));
}

}  // namespace
