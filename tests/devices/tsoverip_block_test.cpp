/*
 * Checks the conversion between the raw TS-over-IP block and its decoded form, and the reading of
 * a page's input into that form, without any widgets. Decode turns the bytes into a parameter
 * record, ReadPage applies typed rows to a copy of it, and Encode gives bytes again. Most tests
 * start from a patterned block, so that a byte changed by mistake shows up. Numbers in the block
 * are little-endian, while addresses keep their four bytes in reading order, so an address looks
 * reversed when compared as a number.
 */
#include "devices/common/tsoverip.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

namespace {

using namespace tsip;

QByteArray Patterned()
{
    return blocktest::Patterned(BlockSize, 3, 7);
}

TEST(TsOverIpBlock, DecodesFieldsAtTheirOffsets)
{
    // The zeroed block is filled at fixed offsets: addresses at 0, 4 and 8, the MAC at 16, then
    // per output one protocol byte from 24, four address bytes from 104, two destination port
    // bytes from 136 and two source port bytes from 152. Outputs 0 and 7 are the ends of these
    // arrays, so a wrong stride shows at 7.
    QByteArray b(BlockSize, '\0');
    const char head[] = "\xC0\xA8\x01\x14"  // 192.168.1.20
                        "\xFF\xFF\xFF\x00"
                        "\xC0\xA8\x01\x01";
    // The lengths are given because the data holds zero bytes, at which a plain C string would
    // end.
    b.replace(0, 12, QByteArray(head, 12));
    b.replace(16, 6, QByteArray("\x00\x1A\x2B\x3C\x4D\x5E", 6));
    b[24] = 1;
    b[31] = char(0xFF);
    b.replace(104 + 4 * 7, 4, QByteArray("\xEF\x01\x02\x08", 4));
    b.replace(136 + 2 * 7, 2, QByteArray("\xB8\x0B", 2));  // 3000
    b.replace(152 + 2 * 7, 2, QByteArray("\xB9\x0B", 2));  // 3001
    const auto p = Decode(b);
    ASSERT_TRUE(p);
    // Bytes C0 A8 01 14 read as a little-endian number give 0x1401A8C0.
    EXPECT_EQ(p->StreamIP, 0x1401A8C0u);
    EXPECT_EQ(p->StreamNetMask, 0x00FFFFFFu);
    EXPECT_EQ(p->StreamGateway, 0x0101A8C0u);
    EXPECT_EQ(MacText(p->StreamMAC), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(p->outputs[0].protocol, 1);
    EXPECT_EQ(p->outputs[7].protocol, 255);
    EXPECT_EQ(p->outputs[7].destIP, 0x080201EFu);
    EXPECT_EQ(p->outputs[7].destPort, 3000);
    EXPECT_EQ(p->outputs[7].sourcePort, 3001);
}

TEST(TsOverIpBlock, RoundTripKeepsEveryByteAndRejectsOtherSizes)
{
    const QByteArray b = Patterned();
    const auto p = Decode(b);
    ASSERT_TRUE(p);
    EXPECT_EQ(Encode(*p), b);
    // The block is 184 bytes long; one byte less and one byte more are both refused.
    EXPECT_FALSE(Decode(b.left(183)));
    EXPECT_FALSE(Decode(b + '\0'));
}

TEST(TsOverIpBlock, EncodeChangesOnlyTheEditedFields)
{
    const QByteArray b = Patterned();
    TIPEncIPParam p = *Decode(b);
    p.outputs[2].destPort = 0x1234;
    const QByteArray out = Encode(p);
    QByteArray expected = b;
    // Output 2 has its destination port at 136 + 2 * 2 = 140, low byte first: 0x1234 is stored as
    // 34 12.
    expected[136 + 4] = 0x34;
    expected[136 + 5] = 0x12;
    EXPECT_EQ(out, expected);
}

TEST(TsOverIpBlock, ProtocolListMapping)
{
    struct Case {
        int index;
        bool eight;
        quint8 stored;
    };
    // No selected item (-1) is stored as 255, the same as "Disable", in the long list and the
    // short one.
    const Case cases[] = {{0, true, 0}, {1, true, 1}, {2, true, 255}, {-1, true, 255},
                          {0, false, 0}, {1, false, 1}, {-1, false, 255}};
    for (const Case &c : cases)
        EXPECT_EQ(ProtocolFromList(c.index, c.eight), c.stored) << c.index;
    EXPECT_EQ(ListFromProtocol(255, true), ListDisable);
    EXPECT_EQ(ListFromProtocol(2, true), ListDisable);  // shown as "Disable", row left enabled
    EXPECT_FALSE(RowDisabled(2));
    EXPECT_EQ(ListFromProtocol(7, true), -1);
    // The short list has no "Disable" item, so a stored 2 has nothing to show there.
    EXPECT_EQ(ListFromProtocol(2, false), -1);
}

// A list left where the stored value put it writes the stored value back;
// one the operator moved writes the list's value.
TEST(TsOverIpBlock, ProtocolListLeftAsShownKeepsTheStoredValue)
{
    // The marker for "as shown" is -2 because -1 already means a list with no item selected.
    struct Case {
        quint8 stored;
        bool eight;
        int index;  // -2: as shown
        quint8 written;
        bool chosen = false;  // the operator picked the item
    };
    const Case cases[] = {{2, true, -2, 2},    {7, true, -2, 7},     {254, true, -2, 254}, {255, true, -2, 255},
                          {2, false, -2, 2},   {255, false, -2, 255}, {0, true, -2, 0},    {1, false, -2, 1},
                          {7, true, ListUDP, 0}, {2, true, ListRTP, 1}, {0, true, ListDisable, 255},
                          {9, false, ListRTP, 1},
                          // An item picked where the list already stood is written as the list says.
                          {2, true, -2, 255, true}, {255, true, -2, 255, true}, {1, false, -2, 1, true},
                          {0, true, -2, 0, true}};
    for (const Case &c : cases) {
        QByteArray b = Patterned();
        b[24] = char(c.stored);
        PageInput in;
        // The MAC text comes from the block itself, so the read changes no MAC byte and reports no
        // bad group.
        in.macText = MacText(Decode(b)->StreamMAC);
        // For a stored 7 in the long list this gives -1; reading -1 back must then keep 7 and not
        // turn it into 255.
        const int index = c.index == -2 ? ListFromProtocol(c.stored, c.eight) : c.index;
        in.rows.append({index, {}, "3000", "3001", c.chosen});
        // The number of rows is what sets the two kinds of page apart here. Rows 1 to 7 are filled
        // with the item their own stored byte shows, so they count as untouched; rows.size() is
        // the index of the row about to be added.
        if (c.eight)
            while (in.rows.size() < OutputCount)
                in.rows.append({ListFromProtocol(quint8(b[24 + in.rows.size()]), true), {}, "3000", "3001"});
        const ReadResult r = ReadPage(*Decode(b), in);
        ASSERT_TRUE(r.param);
        EXPECT_EQ(r.param->outputs[0].protocol, c.written) << c.stored << (c.eight ? " eight rows" : " one row");
        for (int n = 1; n < OutputCount; ++n)
            EXPECT_EQ(r.param->outputs[std::size_t(n)].protocol, quint8(b[24 + n])) << n;
    }
}

// A full page of valid input. Protocol items cycle 0, 1, 2, so rows 2 and 5 are "Disable"; row n
// sends to 239.1.1.(n + 1) with ports 3000 + n and 4000 + n.
PageInput EightRows()
{
    PageInput in;
    in.streamIP = {192, 168, 1, 20};
    in.streamNetMask = {255, 255, 255, 0};
    in.streamGateway = {192, 168, 1, 1};
    in.macText = "00-1A-2B-3C-4D-5E";
    for (int n = 0; n < OutputCount; ++n)
        in.rows.append({n % 3, {239, 1, 1, quint8(n + 1)}, QString::number(3000 + n), QString::number(4000 + n)});
    return in;
}

TEST(TsOverIpBlock, ReadPageStoresAddressesBytesInOrderAndPortsModulo)
{
    const QByteArray b = Patterned();
    PageInput in = EightRows();
    // A port is cut to 16 bits, not refused: 65537 - 65536 = 1.
    in.rows[4].destPort = "65537";
    const ReadResult r = ReadPage(*Decode(b), in);
    ASSERT_TRUE(r.param);
    const QByteArray out = Encode(*r.param);
    EXPECT_EQ(out.mid(0, 4), QByteArray("\xC0\xA8\x01\x14", 4));
    EXPECT_EQ(out.mid(16, 6), QByteArray("\x00\x1A\x2B\x3C\x4D\x5E", 6));
    EXPECT_EQ(quint8(out[24 + 2]), 255);  // "Disable"
    EXPECT_EQ(quint8(out[24 + 1]), 1);
    EXPECT_EQ(out.mid(104 + 4 * 3, 4), QByteArray("\xEF\x01\x01\x04", 4));
    EXPECT_EQ(r.param->outputs[4].destPort, 1);
    EXPECT_EQ(r.param->outputs[7].sourcePort, 4007);
    // Reserved bytes as loaded.
    for (int at : {12, 13, 14, 15, 22, 23, 32, 60, 103, 168, 183})
        EXPECT_EQ(out[at], b[at]) << at;
}

TEST(TsOverIpBlock, SingleOutputPageLeavesOtherOutputsAlone)
{
    const QByteArray b = Patterned();
    PageInput in = EightRows();
    // One row stands for output 0 alone. The ranges compared below are what remains of each array
    // after its first entry: 25 to 31, 108 to 135, 138 to 151 and 154 to 167.
    in.rows = {{-1, {10, 0, 0, 1}, "3000", "3001"}};
    const ReadResult r = ReadPage(*Decode(b), in);
    ASSERT_TRUE(r.param);
    EXPECT_EQ(r.param->outputs[0].protocol, quint8(b[24]));  // no item: kept
    EXPECT_EQ(r.param->outputs[0].destIP, 0x0100000Au);
    const QByteArray out = Encode(*r.param);
    EXPECT_EQ(out.mid(25, 7), b.mid(25, 7));
    EXPECT_EQ(out.mid(108, 28), b.mid(108, 28));
    EXPECT_EQ(out.mid(138, 14), b.mid(138, 14));
    EXPECT_EQ(out.mid(154, 14), b.mid(154, 14));
}

// One bad port in a late row refuses the whole read: no record is returned, not even with the rows
// before it.
TEST(TsOverIpBlock, PortThatIsNotANumberRefusesTheRead)
{
    PageInput in = EightRows();
    in.rows[6].sourcePort = "";
    const ReadResult r = ReadPage(*Decode(Patterned()), in);
    EXPECT_FALSE(r.param);
    EXPECT_EQ(r.error, "'' is not a valid integer value");
}

// Unlike a bad port, a bad MAC group does not stop the read. Its byte becomes FF, the other five
// are stored as typed, and the group is listed for the caller to report.
TEST(TsOverIpBlock, BadMacGroupStoresFFAndIsReported)
{
    PageInput in = EightRows();
    in.macText = "00-G1-2B-3C-4D-5E";
    const ReadResult r = ReadPage(*Decode(Patterned()), in);
    ASSERT_TRUE(r.param);
    EXPECT_EQ(MacText(r.param->StreamMAC), "00-FF-2B-3C-4D-5E");
    EXPECT_EQ(r.badMacGroups, QStringList{"G1"});
}

}  // namespace
