/*
 * Checks how the device's parameters, lists and modulator settings move between their stored
 * blocks and the page's controls. The usual path is to decode or build a value, show it as
 * controls, change one of them, store it back and compare, with refusals expected to leave the
 * stored value alone. Grids follow the same path, with row 0 as the heading and data from row 1.
 * The last group builds an output holding one program and checks its PIDs against those claimed by
 * channels and lookup rows, excusing clashes that were recorded at load.
 */
#include "devices/mux/outputassignment.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrencmod.h"
#include "devices/muxscr/muxscrparams.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrscramble.h"
#include "devices/scrambler/scrtexts.h"
#include "psi/cadescriptors.h"
#include "psi/tableitems.h"
#include "support/oldmuxfixtures.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace muxscr;
namespace T = MuxScrPageTexts;
namespace S = ScrTexts;

// Equal sizes give equal bytes, so a test may call this once for the input and again for the
// expected value.
QByteArray Patterned(int size) { return blocktest::Patterned(size, 1, 5); }

TMuxScrParam Param()
{
    TMuxScrParam p = *DecodeMuxScrParam(Patterned(MuxScrParamSize));
    p.ChannelUse = 3;
    p.CryptoPeriod = 10;
    p.OutputBitrate = 38000;
    for (int k = 1; k <= 2; ++k) {
        TScrChannelParam &c = p.channel(k);
        c.ECMGIP = 0xC80AA8C0u + (quint32(k) << 24);
        c.ECMGPort = quint16(5000 + 100 * k);
        c.EMMGTCPPort = quint16(5001 + 100 * k);
        c.EMMGUDPPort = quint16(5002 + 100 * k);
        c.EMMPID = quint16(0x1F00 + k);
        c.CASID = quint16(0x4AD0 + k);
        c.SubCASID = quint16(k);
        c.ECMChannelID = quint16(k);
        c.EMMGMode = 0;
    }
    return p;
}

TEST(MuxScrParamBlock, RoundTripsFieldsAtTheirOffsetsAndKeepsReservedBytes)
{
    const QByteArray block = Patterned(MuxScrParamSize);
    const TMuxScrParam decoded = *DecodeMuxScrParam(block);
    EXPECT_EQ(EncodeMuxScrParam(decoded), block);
    // The channel records start at 20 and 44 and take 24 bytes each, so the block is 68 bytes and
    // 67 is one short.
    EXPECT_FALSE(DecodeMuxScrParam(block.left(67)));

    TMuxScrParam p = decoded;
    p.OutputBitrate = 0x01020304;
    p.CryptoPeriod = 3600;
    p.channel(2).EMMPID = 0x1234;
    p.channel(2).CASID = 0x0B00;
    p.channel(1).EMMBandwidth = 0xBEEF;
    const QByteArray out = EncodeMuxScrParam(p);
    EXPECT_EQ(out.mid(0, 4), QByteArray::fromHex("04030201"));
    // 3600 is 0x0E10, stored with the low byte first.
    EXPECT_EQ(out.mid(18, 2), QByteArray::fromHex("100e"));
    // EMM PID and CAS ID lie next to each other, at 12 and 14 within the channel record that
    // starts at 44.
    EXPECT_EQ(out.mid(44 + 12, 4), QByteArray::fromHex("3412000b"));
    EXPECT_EQ(out.mid(20 + 20, 2), QByteArray::fromHex("efbe"));
    // These bytes belong to no field, among them the last two of each channel record. The encoder
    // must give them back as read, or a save would change what the device keeps there.
    for (int at : {7, 12, 13, 14, 15, 20 + 22, 20 + 23, 44 + 22, 44 + 23})
        EXPECT_EQ(out[at], block[at]) << at;
}

TEST(MuxScrParamBlock, ChannelUseBitsKeepOrClearTheOtherBits)
{
    // Channel k owns bit k - 1. Setting one keeps the rest: 0xFFFD with bit 1 added is 0xFFFF.
    EXPECT_EQ(WithChannelUse(0xFFFD, 2, true), 0xFFFF);
    // Clearing a bit also drops the high byte: 0xFFFF becomes 0x00FF without bit 1, which is
    // 0x00FD.
    EXPECT_EQ(WithChannelUse(0xFFFF, 2, false), 0x00FD);
    EXPECT_EQ(WithChannelUse(0xAB00, 1, true), 0xAB01);
    // Channel 3 has no bit, so the word comes back unchanged.
    EXPECT_EQ(WithChannelUse(0x0003, 3, false), 0x0003);
    // A bit that already holds the box's state changes nothing.
    EXPECT_EQ(WithChannelUse(0xF001, 2, false), 0xF001);
    EXPECT_EQ(WithChannelUse(0xF001, 1, true), 0xF001);
}

TEST(MuxScrBasicParams, PeriodAndBitrateBounds)
{
    struct Case {
        QString period, bitrate;
        bool ok;
        QString message;
        // Names the edit whose old value the page has to put back after a refusal.
        BasicEdit restore;
    };
    // The expected texts are exact, down to the exclamation mark that the bitrate's format message
    // lacks and the period's has.
    const QString periodRange = T::EncryptingPeriod + " Exceed Value Range:5~3600!";
    const QString bitrateRange = T::OutputBitrate + " Exceed Value Range:1000~50000!";
    const Case cases[] = {
        {"4", "38000", false, periodRange, BasicEdit::Period},
        {"3601", "38000", false, periodRange, BasicEdit::Period},
        {"x", "38000", false, T::EncryptingPeriod + " Error Data Format!", BasicEdit::Period},
        {"5", "999", false, bitrateRange, BasicEdit::Bitrate},
        {"3600", "50001", false, bitrateRange, BasicEdit::Bitrate},
        {"3600", "", false, T::OutputBitrate + " Error Data Format", BasicEdit::Bitrate},
        {"5", "1000", true, {}, BasicEdit::None},
        {" 3600 ", "50000", true, {}, BasicEdit::None},
    };
    for (const Case &c : cases) {
        TMuxScrParam p = Param();
        // Controls start from valid stored values, so the two texts replaced below are the sole
        // reason for a refusal.
        BasicControls in = BasicControlsOf(p);
        in.period = c.period;
        in.bitrate = c.bitrate;
        const BasicStore r = StoreBasicParams(in, true, std::array<bool, 2>{true, true}, p);
        EXPECT_EQ(r.ok, c.ok) << c.period.toStdString() << " " << c.bitrate.toStdString();
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.restore, c.restore);
        if (!c.ok) {
            // Refused input must not reach the parameters: 38000 is the value Param set.
            EXPECT_EQ(p.OutputBitrate, 38000u);
        }
    }
}

TEST(MuxScrBasicParams, StoresListsEnablesIntervalsAndChannelUse)
{
    TMuxScrParam p = Param();
    p.PSIEnables = 0xA7;
    p.ChannelUse = 0xFF03;
    BasicControls in = BasicControlsOf(p);
    in.enables = {true, false, false, true};
    // These are list indexes, and the block stores index + 1: 0, 1, 2, 4 become 1, 2, 3, 5.
    in.intervals = {0, 1, 2, 4};
    in.packetLength = 1;
    in.outputMode = 1;
    ASSERT_TRUE(StoreBasicParams(in, true, std::array<bool, 2>{true, false}, p).ok);
    // The four boxes are bits 0 to 3: on, off, off, on gives 9, and the high half of 0xA7 stays,
    // so 0xA9.
    EXPECT_EQ(p.PSIEnables, 0xA9);
    EXPECT_EQ(p.Intervals, (std::array<quint8, 4>{1, 2, 3, 5}));
    EXPECT_EQ(p.PacketLength, 1);
    EXPECT_EQ(p.OutputMode, 1);
    // Clearing channel 2's bit takes the high byte with it, as WithChannelUse does, so 0xFF03 ends
    // as 0x0001.
    EXPECT_EQ(p.ChannelUse, 0x0001);

    // The multiplexer-only page has no period and no channel-use bits.
    TMuxScrParam q = Param();
    q.ChannelUse = 0x0102;
    BasicControls mux = BasicControlsOf(q);
    // A period of 1 is below the limit of 5, yet the store succeeds because this page does not
    // read it.
    mux.period = "1";
    ASSERT_TRUE(StoreBasicParams(mux, false, std::nullopt, q).ok);
    EXPECT_EQ(q.ChannelUse, 0x0102);
    EXPECT_EQ(q.CryptoPeriod, 10);
    EXPECT_EQ(BasicControlsOf(q).intervals[0], int(q.Intervals[0]) - 1);
}

TEST(MuxScrLut, PortNamesFollowTheEncoderBoards)
{
    const std::vector<mux::LutEntry> lut{{9, 0, 100, 200}};
    // Ports count from 0. With encoder boards the ASI inputs begin at port 8, so 9 is ASI 2;
    // without them they begin at 0, so 9 is ASI 10.
    EXPECT_EQ(LutRowsOf(lut, true)[1][1], "ASI 2");
    EXPECT_EQ(LutRowsOf(lut, false)[1][1], "ASI 10");
    EXPECT_EQ(LutPortNames(true), (QStringList{"ASI 1", "ASI 2", "ASI 3"}));
    EXPECT_EQ(LutPortNames(false).size(), 10);

    for (bool boards : {true, false}) {
        GridRows rows = LutRowsOf(lut, boards);
        std::vector<mux::LutEntry> read{{0, 7, 0, 0}};
        bool has = false;
        // The names must be read with the same boards flag they were shown with, since ASI 2 means
        // port 9 in one layout and port 1 in the other.
        ASSERT_EQ(ReadLutGrid(rows, boards, read, has), LutRead::Ok);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].inputPort, 9);
        EXPECT_EQ(read[0].outputPort, 7);  // the byte the window does not show stays
        EXPECT_TRUE(has);
    }
}

TEST(MuxScrLut, EmptyGridIsNoTableAndRowsCutTheTable)
{
    oldmuxtest::AnsweringSink sink;
    oldmuxtest::SinkGuard guard(&sink);
    // Five entries make six rows with the heading.
    std::vector<mux::LutEntry> lut(5, mux::LutEntry{8, 0, 1, 2});
    GridRows rows = LutRowsOf(lut, true);
    rows.resize(4);  // three data rows left
    bool has = false;
    ASSERT_EQ(ReadLutGrid(rows, true, lut, has), LutRead::Ok);
    EXPECT_EQ(lut.size(), 3u);

    GridRows empty = LutRowsOf({}, true);
    // An empty grid is a valid answer: the read succeeds, clears the list and reports through the
    // flag that there is no table.
    ASSERT_EQ(ReadLutGrid(empty, true, lut, has), LutRead::Ok);
    EXPECT_TRUE(lut.empty());
    EXPECT_FALSE(has);

    // Repeated rows are accepted.
    GridRows twice = LutRowsOf({{8, 0, 1, 2}, {8, 0, 1, 2}}, true);
    ASSERT_EQ(ReadLutGrid(twice, true, lut, has), LutRead::Ok);
    EXPECT_EQ(lut.size(), 2u);

    GridRows bad = LutRowsOf({{8, 0, 1, 2}}, true);
    // A number followed by a letter is not cut to its digits; the read is refused and the caller's
    // list keeps its entry.
    bad[1][2] = "1x";
    std::vector<mux::LutEntry> kept{{8, 0, 5, 6}};
    EXPECT_EQ(ReadLutGrid(bad, true, kept, has), LutRead::Refused);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(sink.sawText("ParamFormatError"));
}

TEST(MuxScrLut, AddStopsAtTwoHundredRows)
{
    oldmuxtest::AnsweringSink sink;
    oldmuxtest::SinkGuard guard(&sink);
    GridRows rows = LutRowsOf(std::vector<mux::LutEntry>(200, mux::LutEntry{0, 0, 1, 2}), false);
    int current = 0;
    // The limit counts data rows: 200 entries are 201 rows with the heading, and the next is
    // refused.
    EXPECT_FALSE(AddLutRow(rows, &current));
    EXPECT_TRUE(sink.sawText("Exceed MaxItem Limit 200"));
    rows.removeLast();
    // With one row removed there are 199 entries, so one more fits, and current moves to the index
    // of the new last row.
    EXPECT_TRUE(AddLutRow(rows, &current));
    EXPECT_EQ(rows.size(), 201);
    EXPECT_EQ(current, 200);
}

// ---- CA channels -----------------------------------------------------------------

TEST(MuxScrChannels, ShowsHexCasIdsAndDottedAddress)
{
    TScrChannelParam c;
    // The first part of the address is in the lowest byte: C0, A8, 01, 0A read as 192, 168, 1, 10.
    c.ECMGIP = 0x0A01A8C0;
    c.CASID = 0x0B00;
    c.SubCASID = 0xab;
    const scr::ChannelInput in = ChannelControlsOf(c);
    EXPECT_EQ(IPText(c.ECMGIP), "192.168.1.10");
    EXPECT_EQ(in.casID, "0B00");
    // CAS IDs are padded to four digits in upper case, so 0xab shows as 00AB.
    EXPECT_EQ(in.subCasID, "00AB");
    EXPECT_EQ(in.ecmgIP, (std::array<quint8, 4>{192, 168, 1, 10}));
}

// Each case changes one field of channel k and stores it. The limits for the EMM PID are 32 and
// 8191. An EMMG TCP port counts as a repeat only when both channels are in use and share an ECMG
// address: 5201 is channel 2's port and passes for channel 1 otherwise. Out-of-range PIDs ask for
// the old value back, repeats ask for the edit to be cleared.
TEST(MuxScrChannels, EmmPidRangeRepeatsAndFormat)
{
    struct Case {
        int k;
        bool bothUsed;
        bool sameIP;
        QString field, text;
        bool ok;
        QString message;
        scr::ChannelEdit edit;
    };
    using E = scr::ChannelEdit;
    const Case cases[] = {
        {1, true, false, "emm", "31", false, S::EMMPIDExceed, E::EMMPIDRestore},
        {1, true, false, "emm", "8192", false, S::EMMPIDExceed, E::EMMPIDRestore},
        {1, true, false, "emm", "32", true, {}, E::None},
        {1, true, false, "emm", "8191", true, {}, E::None},
        {1, true, true, "tcp", "5201", false, S::EMMGTCPPortRepeat, E::EMMGTCPPortClear},
        {1, true, false, "tcp", "5201", true, {}, E::None},
        {1, false, true, "tcp", "5201", true, {}, E::None},
        {2, true, true, "emm", QString::number(0x1F01), false, S::EMMPIDRepeat, E::EMMPIDClear},
        {2, true, true, "id", "1", false, S::ECMChannelIDRepeat, E::ChannelIDClear},
        // Leading zeros and blanks name the same number.
        {2, true, true, "emm", "0" + QString::number(0x1F01), false, S::EMMPIDRepeat, E::EMMPIDClear},
        {1, true, true, "tcp", " 05201", false, S::EMMGTCPPortRepeat, E::EMMGTCPPortClear},
        {2, true, true, "id", "0001", false, S::ECMChannelIDRepeat, E::ChannelIDClear},
        {1, true, false, "port", "", false, "Channel1 Param Format Error!", E::None},
        {1, true, false, "port", "65535", true, {}, E::None},
        {1, true, false, "port", "65536", false, "Channel1 Param Format Error!", E::None},
        {2, true, false, "cas", "XYZ", false, "Channel2 Param Format Error!", E::None},
        {2, true, false, "cas", "", false, "Channel2 Param Format Error!", E::None},
    };
    for (const Case &c : cases) {
        TMuxScrParam p = Param();
        const TMuxScrParam before = p;
        scr::ChannelInput in = ChannelControlsOf(p.channel(c.k));
        // 3 - k is the other channel: 1 gives 2 and 2 gives 1.
        if (c.sameIP)
            in.ecmgIP = ChannelControlsOf(p.channel(3 - c.k)).ecmgIP;
        if (c.field == "emm")
            in.emmPID = c.text;
        else if (c.field == "tcp")
            in.emmgTCPPort = c.text;
        else if (c.field == "id")
            in.channelID = c.text;
        else if (c.field == "port")
            in.ecmgPort = c.text;
        else if (c.field == "cas")
            in.casID = c.text;
        // Empty braces pass no output tables, so this store concerns the parameter block alone.
        const auto r = StoreMuxScrChannel(c.k, in, c.bothUsed, p, {});
        EXPECT_EQ(r.ok, c.ok) << c.field.toStdString() << " " << c.text.toStdString();
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.edit, c.edit);
        if (!c.ok) {
            // Comparing the encoded blocks covers each field at once, including those the case did
            // not touch.
            EXPECT_EQ(EncodeMuxScrParam(p), EncodeMuxScrParam(before));
        }
    }
}

TEST(MuxScrChannels, ChangedEmmPidAndCasIdMoveTheCADescriptors)
{
    TMuxScrParam p = Param();
    psi::CATArray cats;
    EXPECT_TRUE(psi::InitDeviceSection(cats, 0x01, 0));
    // The descriptor carries channel 1's present CAS ID and EMM PID, by which the store can tell
    // that it belongs to this channel and must move along.
    cats[0].descriptors.push_back(psi::MakeCADescriptor(0x4AD1, 0x1F01));
    psi::PMTArray pmts;
    const QByteArray table(int(psi::OutputLayout.totalSize + 8 * 50), '\0');
    scr::ChannelInput in = ChannelControlsOf(p.channel(1));
    // PIDs are typed in decimal and CAS IDs in hexadecimal, in either case: 0b00 is stored as
    // 0x0B00.
    in.emmPID = "300";
    in.casID = "0b00";
    in.subCasID = "0001";
    in.emmgMode = 1;
    ASSERT_TRUE(StoreMuxScrChannel(1, in, true, p, {&pmts, &cats[0], &table}).ok);
    EXPECT_EQ(p.channel(1).EMMPID, 300);
    EXPECT_EQ(p.channel(1).CASID, 0x0B00);
    EXPECT_EQ(p.channel(1).EMMGMode, 1);
    ASSERT_EQ(cats[0].descriptors.size(), 1u);
    EXPECT_EQ(cats[0].descriptors[0], psi::MakeCADescriptor(0x0B00, 300));

    // Without an output table only the block changes.
    in.emmPID = "400";
    ASSERT_TRUE(StoreMuxScrChannel(1, in, true, p, {&pmts, &cats[0], nullptr}).ok);
    EXPECT_EQ(p.channel(1).EMMPID, 400);
    // The descriptor still names PID 300 although the channel now holds 400, because no output
    // table was passed.
    EXPECT_EQ(cats[0].descriptors[0], psi::MakeCADescriptor(0x0B00, 300));
}

// ---- access-criteria list ------------------------------------------------------------

TEST(MuxScrACList, EntriesRoundTripThroughTheBlock)
{
    // The second entry fills both fields to the end, 22 bytes of index and 256 of data, leaving no
    // room for a terminator.
    ACArray list{{"VIP", QByteArray::fromHex("0a1b")}, {QByteArray(22, 'A'), QByteArray(256, char(0xEE))}};
    const QByteArray block = EncodeMuxScrACList(list);
    ASSERT_EQ(block.size(), 2 * ACEntrySize);
    // The data length follows the 22-byte index, low byte first, and the data follows the length.
    EXPECT_EQ(block.mid(22, 4), QByteArray::fromHex("02000a1b"));
    EXPECT_EQ(DecodeMuxScrACList(block, 2 * ACEntrySize + 100), list);
    // An entry is 22 + 2 + 256 = 280 bytes, so 279 extra bytes are not a second entry and are
    // dropped.
    EXPECT_EQ(DecodeMuxScrACList(block, ACEntrySize + 279).size(), 1);
    QByteArray longer = block;
    // The stored length is 256, bytes 00 01. Making the high byte 2 claims 512, which would run
    // past the entry if it were believed.
    longer[ACEntrySize + 23] = 2;  // a length of 512 is cut to the field
    EXPECT_EQ(DecodeMuxScrACList(longer, longer.size())[1].Data.size(), ACDataSize);
}

TEST(MuxScrACList, GridChecksUseThisDevicesLimits)
{
    GridRows rows = ACRowsOf(ACArray{{"A", QByteArray::fromHex("01")}});
    // One character over the 22 an index may have; this refusal also asks for the cell to be
    // cleared.
    rows[1][1] = QString(23, 'x');
    scr::ACStore s = CheckACRows(rows);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.message, "NO. 1 Row ACIndex Exceed Length Limit:22");
    EXPECT_TRUE(s.clearCell);

    rows[1][1] = QString(22, 'x');
    rows[1][2] = "ABC";
    EXPECT_EQ(CheckACRows(rows).message, "NO. 1 Row ACData Length:Can not Be Odd!");
    // Two hex digits make a byte, so 512 digits fill the 256-byte field. 514 is even, so the
    // length limit and not the odd check has to refuse it.
    rows[1][2] = QString(514, 'A');
    EXPECT_EQ(CheckACRows(rows).message, "NO. 1 Row ACData Exceed Length Limit!:512");
    rows[1][2] = "0A1B";
    s = CheckACRows(rows);
    ASSERT_TRUE(s.ok && s.list);
    EXPECT_EQ(s.list->front().Data, QByteArray::fromHex("0a1b"));
}

TEST(MuxScrACList, ReadForApply)
{
    oldmuxtest::AnsweringSink sink;
    oldmuxtest::SinkGuard guard(&sink);
    GridRows empty = ACRowsOf(std::nullopt);
    ACApply a = ReadACGrid(empty);
    // An empty grid counts as a change without a list, which a caller must tell apart from a
    // refusal, where changed is false.
    EXPECT_TRUE(a.changed);
    EXPECT_FALSE(a.list);

    // The two entries differ in data but share the index A, and the index is what may not repeat.
    GridRows repeated = ACRowsOf(ACArray{{"A", "1"}, {"A", "2"}});
    a = ReadACGrid(repeated);
    EXPECT_FALSE(a.changed);
    EXPECT_FALSE(sink.boxes.empty());

    ACArray many;
    // The indexes all differ, so the 61 entries can be refused only for their number.
    for (int i = 0; i < 61; ++i)
        many.append({QByteArray::number(i), QByteArray(1, char(i))});
    GridRows big = ACRowsOf(many);
    a = ReadACGrid(big);
    EXPECT_TRUE(a.limitRefused);
    EXPECT_TRUE(sink.sawText("Exceed maximum item limit 60"));

    many.removeLast();
    GridRows sixty = ACRowsOf(many);
    a = ReadACGrid(sixty);
    ASSERT_TRUE(a.changed && a.list);
    EXPECT_EQ(a.list->size(), 60);
    // Sixty entries are accepted for sending, but the grid takes no further row.
    EXPECT_FALSE(scr::AddACRow(sixty, 1).ok);

    // A grid still as the stored list showed it keeps that list (and the
    // block's bytes past each entry's data); an edited one replaces it.
    const GridRows stored = ACRowsOf(ACArray{{"A", "1"}, {"B", "2"}});
    GridRows shown = stored;
    EXPECT_FALSE(ReadACGrid(shown, stored).changed);
    // Row 2 is the second entry and column 2 its data as hex digits.
    shown[2][2] = QStringLiteral("0A");
    a = ReadACGrid(shown, stored);
    ASSERT_TRUE(a.changed && a.list);
    EXPECT_EQ(a.list->at(1).Data, QByteArray(1, char(0x0A)));
}

// ---- encoder and modulator pages -------------------------------------------------------------

TEST(MuxScrEncoderPages, TabsAndPictureControlsFollowTheCapabilityWord)
{
    EXPECT_EQ(EncoderTabs(0x14), 4);
    EXPECT_EQ(EncoderTabs(0x8008), 8);
    // For these words there is no tab count at all, so callers have to test the result before
    // using it.
    EXPECT_FALSE(EncoderTabs(0x10));
    EXPECT_FALSE(EncoderTabs(0x5));
    // The two words differ only in the top bit, so that bit is what hides the picture controls.
    EXPECT_FALSE(PictureControlsShown(0x8008));
    EXPECT_TRUE(PictureControlsShown(0x0008));

    const QByteArray block = Patterned(EncoderBlockSize);
    const OperationArgs one = OneEncParamArgs(block, 3);
    EXPECT_EQ(one.operation, "SetMuxScrOneEncParam");
    // The encoder's index travels as an argument of its own, while the whole block is still sent.
    EXPECT_EQ(OpCell(one.data[2]), 3);
    EXPECT_EQ(AllEncParamArgs(block).operation, "SetMuxScrEncParam");
    EXPECT_EQ(*OpBlock(QamParamArgs(Patterned(320)).data[1]), Patterned(320));
}

// Levels and the RF frequency are held in tenths: 955 is 95.5, 4740 is 474 and 1100 is 110. The IF
// frequency and the symbol rate are plain numbers.
qam::TQamParam Qam()
{
    qam::TQamParam p;
    p.IFMode = 0;
    p.IFFrequency = 36125;
    p.IFLevel = 955;
    p.RFFrequency = 4740;
    p.RFLevel = 1100;
    p.SymbolRate = 6875;
    p.QAMOrder = 6;
    p.ModType = 1;
    p.InputASI1 = 1;
    return p;
}

TEST(MuxScrModPage, LayoutsSplitAtHardwareOneOneZero)
{
    qam::TQamParam p = Qam();
    ModView old = ModViewOf(p, "1.0.9");
    EXPECT_FALSE(old.annexControls);
    EXPECT_EQ(old.modTypeItems, (QStringList{"Singltone", "ASI1"}));
    EXPECT_EQ(old.modType, 1);
    EXPECT_EQ(old.ifLevel, "95.5");
    EXPECT_EQ(old.rfFrequency, "474");
    // The list index is not the order less a constant: order 6 shows as index 3, while index 0 is
    // stored below as order 2.
    EXPECT_EQ(old.qamMode, 3);

    ModControls c;
    c.modTypeText = old.modTypeItems[old.modType];
    c.qamMode = 0;
    c.symbolRate = "6875";
    c.ifFrequency = "36125";
    c.ifLevel = "95.5";
    c.rfFrequency = "474";
    c.rfLevel = "119";
    // The store returns an error text or nothing, so a false result means that the values were
    // taken.
    ASSERT_FALSE(StoreModParams(c, "1.0.9", p));
    EXPECT_EQ(p.ModType, 1);
    EXPECT_EQ(p.QAMOrder, 2);
    // The typed 119 becomes 1190 tenths.
    EXPECT_EQ(p.RFLevel, 1190u);

    qam::TQamParam n = Qam();
    n.ModType = 2;
    ModView now = ModViewOf(n, "1.1.0");
    EXPECT_TRUE(now.annexControls);
    EXPECT_EQ(now.modTypeItems[now.modType], "Annex B");
    c.modType = 0;
    c.rollOff = 2;
    c.interleaver = 4;
    ASSERT_FALSE(StoreModParams(c, "1.1.0", n));
    EXPECT_EQ(n.ModType, 1);
    EXPECT_EQ(n.RollOff, 2);
    EXPECT_EQ(n.Interleaver, 4);
    // The new layout shows Annex B for stored type 2, yet this text maps to 0, so the mapping from
    // text does not undo that layout's view.
    EXPECT_EQ(ModTextToCode("Annex B"), 0);
    EXPECT_EQ(ModTextToCode(" DS3 "), 3);
}

TEST(MuxScrModPage, FixedIFAndRefusedNumbers)
{
    qam::TQamParam p = Qam();
    p.IFMode = 1;
    p.IFFrequency = 44000;
    const ModView v = ModViewOf(p, "1.1.0");
    EXPECT_EQ(v.ifLayout, IFLayout::FixedList);
    // 44000 is the last of the four fixed frequencies, 36000, 36125, 36150 and 44000.
    EXPECT_EQ(v.fixedIF, 3);
    EXPECT_EQ(v.ifLevel, "95");
    EXPECT_FALSE(v.ifLevelEnabled);

    ModControls c;
    c.fixedIFText = "44000";
    // This level is typed into a control the fixed layout disables, and the store has to ignore
    // it.
    c.ifLevel = "12";
    c.symbolRate = "6875";
    c.rfFrequency = "474";
    c.rfLevel = "110";
    ASSERT_FALSE(StoreModParams(c, "1.1.0", p));
    EXPECT_EQ(p.IFLevel, 955u);  // the fixed IF keeps its level

    const qam::TQamParam before = p;
    c.rfLevel = "abc";
    const auto error = StoreModParams(c, "1.1.0", p);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "'abc' is not a valid floating point value");
    // The bad RF level sits beside valid fields, and none of those may be stored either: the whole
    // structure must equal its earlier copy.
    EXPECT_EQ(p, before);

    // The limits apply to the typed text in whole units, 105 to 120, not to the stored tenths.
    EXPECT_EQ(CheckModEdit(qam::QamEdit::RFLevel, "121").messages, QStringList{"ExceedValueRange:105~120!"});
    EXPECT_TRUE(CheckModEdit(qam::QamEdit::RFLevel, "121").restore);
    EXPECT_TRUE(CheckModEdit(qam::QamEdit::RFLevel, "119").messages.isEmpty());
    EXPECT_TRUE(CheckModEdit(qam::QamEdit::IFFrequency, "x").restore);
}

}  // namespace

namespace {

// What the page's controls hold after showing `v`: a list without a
// selection gives an empty text, as the toolkit's list does.
ModControls ControlsShowing(const ModView &v)
{
    // The index may be -1 for a value that has no item, and reading the list with it would be out
    // of range.
    const auto item = [](const QStringList &items, int index) {
        return index >= 0 && index < items.size() ? items[index] : QString();
    };
    ModControls c;
    c.modTypeText = item(v.modTypeItems, v.modType);
    c.modType = v.modType;
    c.rollOff = v.rollOff;
    c.interleaver = v.interleaver;
    c.qamMode = v.qamMode;
    c.symbolRate = v.symbolRate;
    c.ifFrequency = v.ifFrequency;
    c.ifLevel = v.ifLevel;
    c.fixedIFText = item(QStringList{"36000", "36125", "36150", "44000"}, v.fixedIF);
    c.rfFrequency = v.rfFrequency;
    c.rfLevel = v.rfLevel;
    return c;
}

TEST(MuxScrModPage, StoredValuesWithoutAnItemGoBackAsLoaded)
{
    struct Case {
        const char *name;
        const char *hardware;
        // Lambdas without captures convert to this plain pointer, so the cases can stay in a
        // simple array.
        void (*set)(qam::TQamParam &);
    };
    const Case cases[] = {
        {"old layout, DS3 (never listed)", "1.0.9", [](qam::TQamParam &p) { p.ModType = 3; }},
        {"old layout, ASI2 without its input", "1.0.9", [](qam::TQamParam &p) { p.ModType = 2; }},
        {"fixed IF the list does not name", "1.1.0", [](qam::TQamParam &p) { p.IFMode = 1; p.IFFrequency = 36001; }},
    };
    for (const Case &k : cases) {
        qam::TQamParam p = Qam();
        k.set(p);
        const qam::TQamParam loaded = p;
        // Showing a value and storing it untouched must change nothing. IF 36001, for example, has
        // no item, so its text arrives empty, and the store has to keep 36001 rather than turn the
        // empty text into a number.
        EXPECT_FALSE(StoreModParams(ControlsShowing(ModViewOf(p, k.hardware)), k.hardware, p)) << k.name;
        EXPECT_EQ(p, loaded) << k.name;
    }
}

}  // namespace

// ---- output PID owners of the channels and ECM PIDs --------------------------------

namespace {

// Program A of input 0 on the output (PMT PID 257, video 769), the channel
// use as loaded `loadedUse`, channel 2's EMM PID on 257; the clashes of the
// table as read taken as a load takes them.
std::unique_ptr<MuxScrData> LoadedWithProgram(quint16 loadedUse)
{
    auto d = std::make_unique<MuxScrData>();
    mux::InputPortTable &in = d->input(0);
    in.setHead(100, 0x10, 0, 1);
    const std::vector<mux::InputPortTable::Pid> pids{{2, 0x100}};
    in.setProgram(0, 1, 0x20, 0x100, 1, "A", "P", pids);
    EXPECT_EQ(mux::AddOutputProgram(in, 0, 0, d->output(), 0), 0);
    // The case depends on this number: channel 2's EMM PID below is put on the PMT PID that the
    // output assigned.
    EXPECT_EQ(d->output().pmtPid(0), 257);
    TMuxScrParam p = Param();
    p.ChannelUse = loadedUse;
    p.channel(2).EMMPID = 257;
    d->param = EncodeMuxScrParam(p);
    // Bit 0 is channel 1 and bit 1 channel 2, kept equal to the block as after a load.
    d->channelUse = {bool(loadedUse & 1u), bool(loadedUse & 2u)};
    // This comes last because it records the clashes of the state built above. With loadedUse 3
    // the clash on 257 is stored and later excused; with 1 channel 2 is unused, so the clash
    // counts as new once it is ticked. Taken earlier, it would miss the channels.
    d->tables->storedClashes[0] = mux::StoredPidClashes(d->output(), CaPidOwnersOf(*d));
    return d;
}

} // namespace

// "Use Channel" changes the flags at the tick: the channel check measures
// the parameters to be sent against the table as read, with the channel
// use as loaded, so a channel ticked over a program's PMT PID is refused,
// and one the device already sent there is not.
TEST(MuxScrOwners, ChannelCheckComparesWithTheChannelUseAsLoaded)
{
    oldmuxtest::AnsweringSink sink;
    const oldmuxtest::SinkGuard guard(&sink);
    const struct {
        const char *name;
        quint16 loadedUse;
        bool clear;
    } cases[] = {
        {"channel 2 ticked over the PMT PID", 1, false},
        {"channel 2 already on it as loaded", 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sink.boxes.clear();
        auto d = LoadedWithProgram(c.loadedUse);
        // The tick changes the flag alone; the stored block keeps the use as loaded, while toSend
        // carries both channels.
        d->channelUse[1] = true; // the tick
        TMuxScrParam toSend = *DecodeMuxScrParam(d->param);
        toSend.ChannelUse = 3;
        EXPECT_EQ(ChannelPidsClear(*d, EncodeMuxScrParam(toSend)), c.clear);
        EXPECT_EQ(sink.boxes.size(), c.clear ? 0u : 1u);
        if (!sink.boxes.empty()) {
            EXPECT_EQ(sink.boxes[0].Title, QStringLiteral("A:PMT PID Output Value"));
        }
    }
}

// One rule for an ECM PID at the edit and at the send: a scrambled
// program's ECMs need a PID of their own, so 0 (the edit's empty text),
// a PID of the output's tables and the null PID are refused at both.
TEST(MuxScrOwners, EcmPidEditRefusesWhatTheSendRefuses)
{
    oldmuxtest::AnsweringSink sink;
    const oldmuxtest::SinkGuard guard(&sink);
    auto d = LoadedWithProgram(1);
    // Freshly ticked on channel 1: scrambled as a whole, ECM PID 0.
    ASSERT_TRUE(d->output().setSlotU16(0, mux::OutputSlot::ScrambleMode, 1));
    const struct {
        QString text;
        bool taken;
    } cases[] = {
        {"", false}, {"0", false}, {"1", false}, {"16", false}, {"769", false}, {"8191", false}, {"300", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        sink.boxes.clear();
        // The text check only turns text into a number, with an empty text as 0. Whether the PID
        // may be used is decided by the two checks that follow.
        const EcmPidText value = CheckEcmPidText(c.text);
        ASSERT_TRUE(value.ok);
        EXPECT_EQ(EcmPidClear(*d, 0, -1, 1, value.value, CaPidOwnersOf(*d)), c.taken);
        // Working on a copy keeps the loaded output unchanged for the next case.
        mux::OutputTSTable sent = d->output();
        ASSERT_TRUE(sent.setSlotU16(0, mux::OutputSlot::EcmPids, value.value));
        EXPECT_EQ(mux::CheckOutputPids(sent, d->tables->storedClashes[0], CaPidOwnersOf(*d)), c.taken);
        // A refused PID gives one box from the edit and one from the send, and the titles must
        // agree so that the user sees the same owner named.
        ASSERT_EQ(sink.boxes.size(), c.taken ? 0u : 2u);
        if (!c.taken) {
            EXPECT_EQ(sink.boxes[0].Title, sink.boxes[1].Title);
            EXPECT_EQ(sink.boxes[0].Title.left(8), QStringLiteral("ECM PID "));
        }
    }
}

// The multiplexer-scrambler family's lookup rows are owners of its one
// output, counted in every check that takes the window's CA owners.
TEST(MuxScrOwners, LookupRowsCountWithTheChannels)
{
    oldmuxtest::AnsweringSink sink;
    const oldmuxtest::SinkGuard guard(&sink);
    auto d = LoadedWithProgram(1);
    // Without boards ASI 2 is port 1, the same row that is stored as a block below. Its output PID
    // 257 is the program's PMT PID.
    const GridRows rows{{"Number", "InputPort", "Input PID", "Output PID"}, {"1", "ASI 2", "4000", "257"}};
    EXPECT_FALSE(LutGridOwnersClear(*d, rows, false));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Title, QStringLiteral("A:PMT PID Output Value, Lut 1:Output PID"));
    d->lut = mux::EncodeLut({{1, 0, 4000, 257}});
    // The clashes were recorded before this row existed, so it is not excused. The channel check
    // refuses it too, though no channel's parameters changed.
    EXPECT_FALSE(mux::CheckOutputPids(d->output(), d->tables->storedClashes[0], CaPidOwnersOf(*d)));
    EXPECT_FALSE(ChannelPidsClear(*d, d->param));
    d->lut = mux::EncodeLut({{1, 0, 4000, 4000}});
    // Channel 2's EMM PID is still 257, but that channel is not in use and so claims nothing.
    EXPECT_TRUE(ChannelPidsClear(*d, d->param));
    // Channel 1's EMM PID onto the row's.
    TMuxScrParam p = *DecodeMuxScrParam(d->param);
    // 4000 is free among the program's PIDs; it is the lookup row's output PID that makes it a
    // clash.
    p.channel(1).EMMPID = 4000;
    EXPECT_FALSE(ChannelPidsClear(*d, EncodeMuxScrParam(p)));
}
