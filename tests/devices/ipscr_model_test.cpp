/*
 * Checks how the two IP records of a scrambler travel between raw blocks, decoded structs and page
 * input, without opening a window. Patterned blocks are decoded and encoded again to pin the byte
 * layout and to show that uncovered bytes survive. The store tests begin with Record(), turn it
 * into page input with PageOf(), change the edits under test and pass both to StoreIPParams(),
 * which updates the record in place.
 */
#include "devices/scrambler/ipscrblocks.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ipscr;

QByteArray Patterned(int size) { return blocktest::Patterned(size, 5, 11); }

// The first dotted number ends up in the low byte of the word: 1, 2, 3, 4 gives 0x04030201.
quint32 Word(quint8 a, quint8 b, quint8 c, quint8 d) { return IPWordFromBytes({a, b, c, d}); }

// A page that leaves every field as the record of Record() holds it.
IPPageInput PageOf(const TIPScrIPParam &p)
{
    // Ports become decimal text because the page holds them as typed, so StoreIPParams() has to
    // parse them again.
    IPPageInput in;
    in.hostIP = IPBytesFromWord(p.HostIP);
    in.hostNetMask = IPBytesFromWord(p.HostNetMask);
    in.hostGateway = IPBytesFromWord(p.HostGateway);
    in.receiveProtocol = p.ReceiveProtocol;
    in.receiveDestIP = IPBytesFromWord(p.ReceiveDestIP);
    in.receiveDestPort = QString::number(p.ReceiveDestPort);
    in.sendEnable = p.SendEnable;
    in.sendProtocol = p.SendProtocol;
    in.sendSourcePort = QString::number(p.SendSourcePort);
    in.sendDestIP = IPBytesFromWord(p.SendDestIP);
    in.sendDestPort = QString::number(p.SendDestPort);
    return in;
}

// Begins with a decoded pattern, not an empty struct, so bytes outside the named fields hold known
// values that the layout test can look for after encoding.
TIPScrIPParam Record()
{
    TIPScrIPParam p = *DecodeIPScrIPParam(Patterned(IPParamSize));
    p.HostIP = Word(192, 168, 10, 14);
    p.HostNetMask = Word(255, 255, 255, 0);
    p.HostGateway = Word(192, 168, 10, 1);
    p.ReceiveProtocol = 1;
    p.ReceiveDestIP = Word(239, 1, 2, 1);
    p.ReceiveDestPort = 1234;
    p.SendEnable = 1;
    p.SendProtocol = 0;
    p.SendSourcePort = 4000;
    p.SendDestIP = Word(239, 9, 9, 9);
    p.SendDestPort = 5678;
    return p;
}

TEST(IPScrBlocks, IPRecordFieldsSitAtTheirOffsetsAndTheRestTravelsBack)
{
    const QByteArray loaded = Patterned(IPParamSize);
    const auto decoded = DecodeIPScrIPParam(loaded);
    ASSERT_TRUE(decoded);
    // Decoding followed by encoding must give back the identical block, including the bytes that
    // belong to no field.
    EXPECT_EQ(EncodeIPScrIPParam(*decoded), loaded);

    const QByteArray out = EncodeIPScrIPParam(Record());
    ASSERT_EQ(out.size(), IPParamSize);
    EXPECT_EQ(out.mid(0, 4), QByteArray::fromHex("C0A80A0E"));   // first dotted number first
    EXPECT_EQ(out.at(18), char(1));
    EXPECT_EQ(out.mid(24, 4), QByteArray::fromHex("EF010201"));
    EXPECT_EQ(out.mid(28, 2), QByteArray::fromHex("D204"));       // 1234 little-endian
    EXPECT_EQ(out.mid(36, 2), QByteArray::fromHex("0100"));
    // 4000 is 0x0FA0, so the low byte A0 comes first; likewise 5678 is 0x162E and is stored as 2E
    // 16.
    EXPECT_EQ(out.mid(38, 2), QByteArray::fromHex("A00F"));
    EXPECT_EQ(out.mid(40, 4), QByteArray::fromHex("EF090909"));
    EXPECT_EQ(out.mid(44, 2), QByteArray::fromHex("2E16"));
    // Bytes no field covers are those of the loaded block.
    for (const auto &[at, n] : {std::pair{12, 6}, {19, 5}, {30, 6}, {46, 10}})
        EXPECT_EQ(out.mid(at, n), loaded.mid(at, n)) << "offset " << at;
}

TEST(IPScrBlocks, HostRecordKeepsItsTail)
{
    const QByteArray loaded = Patterned(HostIPParamSize);
    auto host = DecodeIPScrHostIPParam(loaded);
    ASSERT_TRUE(host);
    EXPECT_EQ(EncodeIPScrHostIPParam(*host), loaded);
    StoreHostIPParams({10, 0, 0, 7}, {255, 0, 0, 0}, {10, 0, 0, 1}, *host);
    const QByteArray out = EncodeIPScrHostIPParam(*host);
    EXPECT_EQ(out.left(12), QByteArray::fromHex("0A000007" "FF000000" "0A000001"));
    // The three addresses fill the first 12 bytes, and storing them must leave everything from
    // offset 12 on as it was loaded.
    EXPECT_EQ(out.mid(12), loaded.mid(12));
}

TEST(IPScrBlocks, ShortBlocksAreNotDecoded)
{
    // One byte less than the record size is the longest input that still has to be refused.
    EXPECT_FALSE(DecodeIPScrIPParam(QByteArray(IPParamSize - 1, '\0')));
    EXPECT_FALSE(DecodeIPScrHostIPParam(QByteArray(HostIPParamSize - 1, '\0')));
}

TEST(IPScrBlocks, ReceiveDestinationOutsideTheMulticastRangeBecomesTheHostIP)
{
    const struct {
        IPv4Bytes shown;
        IPv4Bytes stored;
    } cases[] = {
        {{239, 1, 1, 1}, {239, 1, 1, 1}},   {{230, 0, 0, 1}, {230, 0, 0, 1}},
        {{224, 0, 0, 0}, {224, 0, 0, 0}},   {{192, 168, 1, 50}, {172, 16, 0, 9}},
        {{240, 0, 0, 1}, {172, 16, 0, 9}},  {{223, 255, 255, 255}, {172, 16, 0, 9}},
    };
    for (const auto &c : cases) {
        TIPScrIPParam p = Record();
        IPPageInput in = PageOf(p);
        in.hostIP = {172, 16, 0, 9};  // the host IP edited on the same page
        in.receiveDestIP = c.shown;
        ASSERT_TRUE(StoreIPParams(in, p).ok);
        EXPECT_EQ(IPBytesFromWord(p.ReceiveDestIP), c.stored) << int(c.shown[0]);
        EXPECT_EQ(IPBytesFromWord(p.HostIP), (IPv4Bytes{172, 16, 0, 9}));
    }
}

TEST(IPScrBlocks, StoreWritesThePage)
{
    TIPScrIPParam p = Record();
    // The edits below all differ from Record(), so a field that the store skipped would show its
    // old value.
    IPPageInput in = PageOf(p);
    in.receiveProtocol = 0;
    in.receiveDestPort = QStringLiteral("65535");
    in.sendEnable = 0;
    in.sendProtocol = 1;
    in.sendSourcePort = QStringLiteral("1");
    in.sendDestIP = {10, 1, 2, 3};
    in.sendDestPort = QStringLiteral("8000");
    ASSERT_TRUE(StoreIPParams(in, p).ok);
    EXPECT_EQ(p.ReceiveProtocol, 0);
    EXPECT_EQ(p.ReceiveDestPort, 65535);
    EXPECT_EQ(p.SendEnable, 0);
    EXPECT_EQ(p.SendProtocol, 1);
    EXPECT_EQ(p.SendSourcePort, 1);
    EXPECT_EQ(p.SendDestIP, Word(10, 1, 2, 3));
    EXPECT_EQ(p.SendDestPort, 8000);

    // A combo with nothing selected keeps what the record holds.
    in.sendProtocol = -1;
    // The 1 comes from the first store, since Record() had 0 here; selection -1 must neither reset
    // it nor fail the store.
    ASSERT_TRUE(StoreIPParams(in, p).ok);
    EXPECT_EQ(p.SendProtocol, 1);
}

// Ports are 16 bits wide while the edits take six digits: a port that does
// not fit keeps its stored value, named by its group, and the rest is stored.
// Port 0 fits.
TEST(IPScrBlocks, PortsThatDoNotFitKeepTheirStoredValue)
{
    const struct {
        // A pointer to member lets one loop put the bad text into a different edit for each case.
        QString IPPageInput::*edit;
        QString text;
        IPPageEdit restore;
        const char *message;
    } cases[] = {
        {&IPPageInput::receiveDestPort, QStringLiteral("70000"), IPPageEdit::ReceiveDestPort,
         "Receive IP Parameters: Destination  PortExceed ValueRange:0~65535!"},
        {&IPPageInput::sendSourcePort, QStringLiteral("65536"), IPPageEdit::SendSourcePort,
         "Send IP Parameters: Source  PortExceed ValueRange:0~65535!"},
        {&IPPageInput::sendDestPort, QString(), IPPageEdit::SendDestPort,
         "Send IP Parameters: Destination  PortError DataFormat"},
    };
    for (const auto &c : cases) {
        TIPScrIPParam p = Record();
        const TIPScrIPParam before = p;
        IPPageInput in = PageOf(p);
        // A valid change beside the bad port shows that a refusal does not drop the other edits,
        // even though ok is false.
        in.hostIP = {1, 2, 3, 4};
        in.*c.edit = c.text;
        const IPStoreResult r = StoreIPParams(in, p);
        EXPECT_FALSE(r.ok);
        // The restore value tells the caller which edit has to show its stored port again.
        EXPECT_EQ(r.restore, c.restore);
        EXPECT_EQ(r.message.toStdString(), c.message);
        EXPECT_EQ(p.ReceiveDestPort, before.ReceiveDestPort);
        EXPECT_EQ(p.SendSourcePort, before.SendSourcePort);
        EXPECT_EQ(p.SendDestPort, before.SendDestPort);
        EXPECT_EQ(p.HostIP, 0x04030201u) << "the rest is stored";
    }
    TIPScrIPParam p = Record();
    IPPageInput in = PageOf(p);
    in.sendSourcePort = QStringLiteral("0");
    EXPECT_TRUE(StoreIPParams(in, p).ok);
    EXPECT_EQ(p.SendSourcePort, 0);
}

}  // namespace
