/*
 * Checks how the HDEnc4 output settings become device blocks and come back, and how values typed
 * in a window are checked before they are stored. The check tests pair a stored record with the
 * shown input, change one or a few fields, and look at the returned value, the messages and the
 * fields to restore. Stored records are decoded from patterned bytes, so a byte that belongs to no
 * field gives itself away if encoding alters it. The tests call the functions directly and need no
 * window or device.
 */
#include "devices/encoder/hdenc4output.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

namespace {

using namespace hdenc4;

// Byte i holds 0xA0 + i % 37, so byte 44 is 0xA7. The tests below work out the expected filler
// with the same formula, so both must change together.
QByteArray Patterned(int size) { return blocktest::Patterned(size, 0xA0, 1, 37); }

THDEnc4OutputParam StoredOutput()
{
    THDEnc4OutputParam p = *DecodeOutput(Patterned(OutputBlockSize));
    p.TSID = 1;
    p.PackLen = 1;
    p.Bitrate = 20000;
    p.ProgramMask = 0xAF;  // bits 4-7 belong to nobody here
    // Addresses are held with the first octet in the lowest byte: 0x020AA8C0 becomes c0 a8 0a 02
    // in the block, which is 192.168.10.2.
    p.TrapIP = 0x020AA8C0;
    return p;
}

OutputInput ShownOutput()
{
    OutputInput in;
    in.tsid = "1";
    in.bitrate = "20000";
    in.packLen = 0;
    in.encoders = {true, true, true, true};
    in.trapIP = {192, 168, 10, 2};
    in.hostIP = {192, 168, 10, 18};
    in.hostNetMask = {255, 255, 255, 0};
    in.hostGateway = {192, 168, 10, 1};
    in.macText = "00-1A-2B-3C-4D-5E";
    return in;
}

TIPOutputParam StoredIPOutput()
{
    TIPOutputParam p = *DecodeIPOutput(Patterned(IPOutputSize));
    p.Source = 1;
    p.Protocol = 0;
    p.SourcePort = 3001;
    p.DestPort = 3000;
    p.FECColumnOffset = 3;
    p.FECColumnNA = 16;
    p.IGMP = 1;
    return p;
}

IPOutputInput ShownIPOutput()
{
    IPOutputInput in;
    in.source = 1;
    in.protocol = 0;
    in.fecOffset = 0;   // the show puts a stored 3 on "4"
    in.fecNA = 12;
    in.igmp = 1;
    in.sourceIP = {192, 168, 1, 20};
    in.destIP = {239, 1, 1, 1};
    in.sourcePort = "3001";
    in.destPort = "3000";
    return in;
}

TEST(HDEnc4Output, OutputBlockFieldsAndOtherBytesKept)
{
    const QByteArray out = EncodeOutput(StoredOutput());
    ASSERT_EQ(out.size(), OutputBlockSize);
    // Numbers go out low byte first: 20000 is 0x4E20 and becomes 20 4e. The a7 at offset 7 is
    // pattern, not a field.
    EXPECT_EQ(out.left(12).toHex(' '), QByteArray("01 00 01 00 20 4e af a7 c0 a8 0a 02"));
    for (int at : {7, 12, 31, 44, 47, 54, 319})
        EXPECT_EQ(out[at], char(0xA0 + at % 37)) << at;
    // A block one byte short of 320 is refused as a whole, not decoded in part.
    EXPECT_FALSE(DecodeOutput(QByteArray(319, '\0')));
}

TEST(HDEnc4Output, IPOutputRecordFieldsAndOtherBytesKept)
{
    TIPOutputParam p = StoredIPOutput();
    p.SourceIP = 0x1401A8C0;
    p.DestIP = 0x010101EF;
    const QByteArray out = EncodeIPOutput(p);
    ASSERT_EQ(out.size(), IPOutputSize);
    EXPECT_EQ(out.mid(1, 2).toHex(' '), QByteArray("01 00"));
    EXPECT_EQ(out.mid(4, 4).toHex('.'), QByteArray("c0.a8.01.14"));
    EXPECT_EQ(out.mid(16, 2).toHex(' '), QByteArray("b9 0b"));
    EXPECT_EQ(out.mid(24, 6).toHex(' '), QByteArray("ef 01 01 01 b8 0b"));
    EXPECT_EQ(out.mid(36, 3).toHex(' '), QByteArray("03 10 01"));
    for (int at : {0, 3, 18, 23, 30, 35, 39, 79})
        EXPECT_EQ(out[at], char(0xA0 + at % 37)) << at;
    QByteArray block(IPOutputBlockSize, '\0');
    // Records are 80 bytes long, so index 4 starts at 4 * 80 = 320 and is the last one; index 5
    // gives no record.
    block = WithIPOutput(block, 4, p);
    EXPECT_EQ(block.mid(320, 80), out);
    EXPECT_EQ(IPOutputOf(block, 4)->DestPort, 3000);
    EXPECT_FALSE(IPOutputOf(block, 5));
}

TEST(HDEnc4Output, MuxChecks)
{
    struct Case {
        QString OutputInput::*field;
        const char *text;
        const char *message;  // empty: passes
    };
    const Case cases[] = {
        {&OutputInput::tsid, "65536", "TS ID Exceed Value Range:0~65535"},
        {&OutputInput::tsid, "x", "TS ID Param Format Error"},
        {&OutputInput::tsid, "65535", ""},
        {&OutputInput::bitrate, "1999", "Output Bitrate Exceed Value Range:2000~99000 Kbps"},
        {&OutputInput::bitrate, "99001", "Output Bitrate Exceed Value Range:2000~99000 Kbps"},
        {&OutputInput::bitrate, "", "Output Bitrate Param Format Error"},
        {&OutputInput::bitrate, "2000", ""},
        {&OutputInput::bitrate, "65535", ""},
        // The field holds 16 bits: a rate above that is refused, not cut.
        {&OutputInput::bitrate, "70000", "Output Bitrate Exceed Value Range:2000~65535 Kbps"},
    };
    for (const Case &c : cases) {
        OutputInput in = ShownOutput();
        // Only the field under test leaves its good value, so the single expected message and
        // restore entry can come from nothing else.
        in.*(c.field) = c.text;
        const OutputCheck r = CheckOutput(StoredOutput(), in);
        const bool passes = QByteArray(c.message).isEmpty();
        EXPECT_EQ(r.ok, passes) << c.text;
        EXPECT_EQ(r.messages, passes ? QStringList() : QStringList{c.message}) << c.text;
        EXPECT_EQ(r.restore.size(), passes ? 0 : 1) << c.text;
        if (passes) {
            EXPECT_EQ(QString::number(c.field == &OutputInput::tsid ? r.value.TSID : r.value.Bitrate), c.text);
        }
    }
}

TEST(HDEnc4Output, MuxStoresTheProgramBitsAndAddresses)
{
    OutputInput in = ShownOutput();
    in.encoders[1] = false;
    in.packLen = 2;
    in.trapIP = {10, 0, 0, 5};
    in.macText = "00-1A-ZZ-3C-4D-5E";
    const OutputCheck r = CheckOutput(StoredOutput(), in);
    ASSERT_TRUE(r.ok);
    // The high half of the stored 0xAF is kept, and switching off encoder index 1 clears bit 1:
    // 0xAF becomes 0xAD.
    EXPECT_EQ(r.value.ProgramMask, 0xAD);
    // The stored length is the list index plus one, so index 2 gives 3.
    EXPECT_EQ(r.value.PackLen, 3);
    EXPECT_EQ(r.value.TrapIP, 0x0500000Au);
    // A MAC group that is not hex is stored as 0xFF and reported in badMacGroups, but it does not
    // fail the check.
    EXPECT_EQ(r.value.HostMAC[2], 0xFF);
    EXPECT_EQ(r.badMacGroups, QStringList{"ZZ"});
    in.packLen = -1;  // no selection keeps the stored length
    EXPECT_EQ(CheckOutput(StoredOutput(), in).value.PackLen, 1);
}

TEST(HDEnc4Output, IPOutputChecksNameTheOutputInRangeMessagesOnly)
{
    struct Case {
        int index;
        QString IPOutputInput::*field;
        const char *text;
        const char *message;
        IPOutField restored;
    };
    const Case cases[] = {
        {2, &IPOutputInput::sourcePort, "70000", "IP Output 3Source  Port Exceed Value Range:0~65535",
         IPOutField::SourcePort},
        {2, &IPOutputInput::sourcePort, "", "Source  Port Param Format Error", IPOutField::SourcePort},
        {0, &IPOutputInput::destPort, "65536", "IP Output 1Destination  Port Exceed Value Range:0~65535",
         IPOutField::DestPort},
        {4, &IPOutputInput::destPort, "p", "Destination  Port Param Format Error", IPOutField::DestPort},
    };
    for (const Case &c : cases) {
        IPOutputInput in = ShownIPOutput();
        in.*(c.field) = c.text;
        // The index counts from 0 and the range messages from 1, so index 2 reads "IP Output 3".
        // The format messages carry no output number.
        const IPOutputCheck r = CheckIPOutput(StoredIPOutput(), in, c.index);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages, QStringList{c.message});
        EXPECT_EQ(r.restore, QList<IPOutField>{c.restored});
    }
}

TEST(HDEnc4Output, IPOutputStoresFECWhateverTheProtocol)
{
    IPOutputInput in = ShownIPOutput();
    in.destPort = "0";
    in.sourcePort = "65535";
    in.source = 5;
    const IPOutputCheck r = CheckIPOutput(StoredIPOutput(), in, 1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.Protocol, 0);
    // Both FEC values are the list index plus 4: index 0 gives 4 and index 12 gives 16. They are
    // stored even though protocol 0 is chosen.
    EXPECT_EQ(r.value.FECColumnOffset, 4);
    EXPECT_EQ(r.value.FECColumnNA, 16);
    EXPECT_EQ(r.value.Source, 5);
    EXPECT_EQ(r.value.SourcePort, 65535);
    EXPECT_EQ(r.value.DestPort, 0);
    EXPECT_EQ(r.value.DestIP, 0x010101EFu);
    // A FEC list without a selection keeps the stored value.
    in.fecOffset = -1;
    EXPECT_EQ(CheckIPOutput(StoredIPOutput(), in, 1).value.FECColumnOffset, 3);
}

TEST(HDEnc4Output, OperationArguments)
{
    // The two sizes differ so that a swap would show: the 400 bytes of IP outputs belong in
    // data[1], the 320 of the mux output in data[2].
    const OperationArgs a = OutputArgs(QByteArray(400, '\1'), QByteArray(320, '\2'));
    EXPECT_EQ(a.operation, QStringLiteral("SetHDEnc4Param"));
    EXPECT_EQ(OpBlock(a.data[1])->size(), 400);
    EXPECT_EQ(OpBlock(a.data[2])->size(), 320);
    EXPECT_EQ(OpCell(a.data[3]), 0);
}

}  // namespace
