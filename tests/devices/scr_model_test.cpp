/*
 * Exercises the scrambler logic behind the windows without opening one: the codecs of the
 * parameter and AC blocks, the checks and stores of typed channel texts, the AC grid, and the
 * program tree with its scramble and ECM rules. The channel tests start from Param(), turn a
 * channel into typed texts with InputOf(), spoil one field and store it back, so a difference
 * comes from that field. The program tests build their tables with Program() and set scramble
 * states and PIDs by hand. Results are compared down to the message text and, for the blocks, down
 * to the byte, so rewording a message or moving a field fails here. The tests share no state and
 * can run in any order.
 */
#include "devices/scrambler/scraclist.h"
#include "devices/scrambler/scrblocks.h"
#include "devices/scrambler/scrchannels.h"
#include "devices/scrambler/scrprograms.h"
#include "psi/cadescriptors.h"
#include "psi/psirecords.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

namespace {

using namespace scr;

QByteArray Patterned(int size) { return blocktest::Patterned(size, 3, 7); }

// Two channels used, distinct ECMG addresses, values inside every range.
TScrParam Param()
{
    // Fields not set below keep what the fill pattern decodes to, so only the ones named here may
    // be relied on by value.
    TScrParam p = *DecodeScrParam(Patterned(ParamSize));
    p.ChannelUse = 3;
    p.CryptoPeriod = 10;
    p.OutputBitrate = 38000;
    for (int k = 0; k < 2; ++k) {
        TScrCAChannel &c = p.Channel[std::size_t(k)];
        // The lowest byte holds the first octet, so adding k at bit 24 raises the last octet: 0xC8
        // for channel 1, 0xC9 for channel 2. The two ECMGs must differ, because a repeated port or
        // PID is refused only between channels on one ECMG.
        c.ECMGIP = 0xC80AA8C0u + (quint32(k) << 24);
        // Steps of 100 keep the ports of the two channels apart: 5000 to 5002 for channel 1 and
        // 5100 to 5102 for channel 2. A repeat then exists only where a test makes one.
        c.ECMGPort = quint16(5000 + 100 * k);
        c.EMMGTCPPort = quint16(5001 + 100 * k);
        c.EMMPID = quint16(0x1F00 + k);
        c.EMMGUDPPort = quint16(5002 + 100 * k);
        // The upper 16 bits are the CA system id and the lower 16 the sub id, so the channels
        // share 0x4AD0 and differ in the sub id, 0 and 1.
        c.SuperCASID = 0x4AD00000u + quint32(k);
        c.ECMChannelID = quint16(1 + k);
    }
    return p;
}

// Gives the texts an unedited window would hand to StoreChannelParams for this channel. `k` counts
// from 1, as it does there, and must be 1 or 2; the arrays inside the block count from 0.
ChannelInput InputOf(const TScrParam &p, int k)
{
    const TScrCAChannel &c = p.Channel[std::size_t(k - 1)];
    ChannelInput in;
    for (int i = 0; i < 4; ++i)
        in.ecmgIP[std::size_t(i)] = quint8(c.ECMGIP >> (8 * i));
    in.ecmgPort = QString::number(c.ECMGPort);
    in.channelID = QString::number(c.ECMChannelID);
    in.emmgTCPPort = QString::number(c.EMMGTCPPort);
    in.emmgUDPPort = QString::number(c.EMMGUDPPort);
    in.emmPID = QString::number(c.EMMPID);
    // Both halves are padded to four hex digits: 0x4AD00001 becomes "4AD0" and "0001".
    in.casID = QStringLiteral("%1").arg(c.SuperCASID >> 16, 4, 16, QLatin1Char('0'));
    in.subCasID = QStringLiteral("%1").arg(c.SuperCASID & 0xFFFF, 4, 16, QLatin1Char('0'));
    in.emmgMode = p.EMMGMode[std::size_t(k - 1)];
    return in;
}

psi::TScrProgram Program(quint16 number, QByteArray name, std::initializer_list<std::pair<quint16, quint8>> streams)
{
    psi::TScrProgram p;
    p.setProgramNumber(number);
    p.setProgramName(name);
    // The PIDs follow from the program number, so expected texts can be worked out: number 5 gives
    // PMT PID 0x105, shown as 261, and PCR PID 0x205, shown as 517.
    p.setPmtPid(quint16(0x100 + number));
    p.setPcrPid(quint16(0x200 + number));
    int j = 0;
    for (const auto &[pid, type] : streams)
        p.setStream(std::size_t(j++), pid, type);
    // The count is the number of slots filled above, since `j` has moved one past the last stream.
    p.setStreamCount(quint16(j));
    return p;
}

}  // namespace

// Encoding a decoded block must give the same bytes, and changing one field must leave its
// neighbours alone. This matters because the block is written back whole, with bytes that no field
// of the window shows.
TEST(ScrBlocks, ParamRoundTripKeepsUnshownBytes)
{
    const QByteArray loaded = Patterned(ParamSize);
    const TScrParam p = *DecodeScrParam(loaded);
    EXPECT_EQ(EncodeScrParam(p), loaded);
    TScrParam changed = p;
    changed.Channel[1].SuperCASID = 0x0B000001u;
    changed.InputPort = 2;
    const QByteArray out = EncodeScrParam(changed);
    EXPECT_EQ(out.mid(52, 4), QByteArray::fromHex("0100000B"));  // channel 2 at 40, SuperCASID at +12
    EXPECT_EQ(quint8(out[13]), 2);
    // Bytes 14 to 19 lie between the input port at 13 and channel 1 at 20, and bytes 58 and 59 end
    // channel 2. Neither edit above may disturb them.
    EXPECT_EQ(out.mid(14, 6), loaded.mid(14, 6));
    EXPECT_EQ(out.mid(58, 2), loaded.mid(58, 2));
    EXPECT_FALSE(DecodeScrParam(loaded.left(99)));
}

// The second entry fills its room exactly, with 12 characters of index text and 80 bytes of data,
// so a codec that needed a terminator or a spare byte would lose its end.
TEST(ScrBlocks, ACListCodecTakesWholeReceivedEntriesOnly)
{
    ACArray list{{"VIP", QByteArray::fromHex("0102A0")}, {"123456789012", QByteArray(80, char(0xEE))}};
    QByteArray block = EncodeACArray(list);
    ASSERT_EQ(block.size(), 2 * ACEntrySize);
    // The index text takes bytes 0 to 11. The data length stands at byte 14, low byte first, and
    // is 3 for the first entry.
    EXPECT_EQ(block.mid(12, 4), QByteArray::fromHex("00000300"));
    // The padding makes the buffer far longer than what counts as received. The number of entries
    // must therefore come from the second argument: two entries and 50 bytes over give two
    // entries.
    block.append(QByteArray(22400 - block.size(), '\0'));
    EXPECT_EQ(DecodeACArray(block, 2 * ACEntrySize + 50), list);
    // A data length beyond 80 is cut to the entry's room.
    block[14] = char(200);
    EXPECT_EQ(DecodeACArray(block, ACEntrySize).front().Data.size(), ACDataSize);
    EXPECT_TRUE(DecodeACArray(block, 95).isEmpty());
}

TEST(ScrChannels, ExitChecksUseEachFieldsOwnWording)
{
    struct Case {
        ExitField field;
        QString caption, text;
        QString expected;  // empty: passes
    };
    // The texts are matched character for character, including the missing spaces between caption
    // and wording in the port, channel id and PID messages. An empty text gets the format message,
    // not the range message. EMM PID 1 passes this check although StoreChannelParams refuses a PID
    // below 32.
    const Case cases[] = {
        {ExitField::Period, "Encrypting period", "4", "Encrypting period Exceed Value Range:5~3600!"},
        {ExitField::Period, "Encrypting period", "", "Encrypting period Error Data Format!"},
        {ExitField::Bitrate, "Output Bitrate", "50001", "Output Bitrate Exceed Value Range:1000~50000!"},
        {ExitField::Bitrate, "Output Bitrate", "x", "Output Bitrate Error Data Format"},
        {ExitField::Port, "ECMG Port", "0", "ECMG PortExceed ValueRange:1~65535!"},
        {ExitField::Port, "EMMG UDP Port", "", "EMMG UDP PortError DataFormat"},
        {ExitField::ChannelID, "ECMG Channel ID", "10000", "ECMG Channel IDExceed ValueRange:1~9999!"},
        {ExitField::ChannelID, "ECMG Channel ID", "", "ECMG Channel IDErrorDataFormat"},
        {ExitField::EMMPID, "EMM PID", "8192", "EMM PIDExceed ValueRange:1~8191!"},
        {ExitField::EMMPID, "EMM PID", "1", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckExit(c.text, ExitCheckFor(c.field, c.caption)).value_or(QString()), c.expected) << c.expected.toStdString();
}

TEST(ScrChannels, OutputStoreKeepsARefusedFieldAndStoresTheRest)
{
    TScrParam p = Param();
    const TScrParam before = p;
    // 999 is refused here because it is out of range and differs from the stored 38000. The same
    // text passes at the end of the test, where 999 is the stored value.
    StoreResult r = StoreOutputParams({"999", "10", 1, 1}, p);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Output Bitrate Exceed Value Range:1000~50000!");
    EXPECT_EQ(r.restore, OutputEdit::Bitrate);
    EXPECT_EQ(p.OutputBitrate, before.OutputBitrate);
    EXPECT_EQ(p.CryptoPeriod, 10);
    // The period is refused, yet the bitrate beside it is stored: one bad field does not hold back
    // the other.
    r = StoreOutputParams({"2000", "abc", 1, 1}, p);
    EXPECT_EQ(r.message, "Encrypting period Error Data Format!");
    EXPECT_EQ(p.CryptoPeriod, 10);
    EXPECT_EQ(p.OutputBitrate, 2000u);
    ASSERT_TRUE(StoreOutputParams({"2000", " 60 ", 1, 1}, p).ok);
    EXPECT_EQ(p.CryptoPeriod, 60);
    // Both choices were given as 1, but the input port is stored one higher, as 2, while the
    // packet length is stored as given.
    EXPECT_EQ(p.PacketLength, 1);
    EXPECT_EQ(p.InputPort, 2);
    // Stored values outside the ranges go back as stored while unedited.
    p.CryptoPeriod = 12000;
    p.OutputBitrate = 999;
    EXPECT_TRUE(StoreOutputParams({"999", "12000", 1, 1}, p).ok);
    EXPECT_EQ(p.CryptoPeriod, 12000);
}

// A repeat between the channels refuses the whole channel; a field refused
// on its own keeps its stored value while the rest is stored.
TEST(ScrBlocks, ACEntriesShownAsLoadedGoBackAsLoaded)
{
    // Bytes past the index text and the data, and a length past 80.
    QByteArray loaded(2 * ACEntrySize, '\x5A');
    // The index text of the first entry ends here after two characters, which leaves bytes 3 to 11
    // as leftovers that decoding drops. A plain re-encode from the list could not bring them back.
    loaded[2] = '\0';
    loaded[ACEntrySize + 14] = char(0xFF);
    ACArray list = DecodeACArray(loaded, int(loaded.size()));
    EXPECT_EQ(EncodeACArrayOver(list, loaded), loaded);
    // Changing one entry gives up the loaded bytes of that entry only: it is encoded afresh, while
    // the first still goes back byte for byte.
    list[1].Data = QByteArray(1, '\x01');
    const QByteArray edited = EncodeACArrayOver(list, loaded);
    EXPECT_EQ(edited.left(ACEntrySize), loaded.left(ACEntrySize));
    EXPECT_EQ(edited.mid(ACEntrySize), EncodeACArray({list[1]}));
}

// There are two kinds of refusal. A repeat between the channels makes the store fail, names the
// edit to clear and changes nothing. A field bad in itself leaves `ok` true, is listed in
// `refused` and keeps its stored value while the others are stored.
TEST(ScrChannels, ChannelStoreRefusals)
{
    struct Case {
        const char *name;
        std::function<void(TScrParam &, ChannelInput &)> adjust;
        QString message;
        ChannelEdit edit;          // a repeat: the edit cleared
        std::optional<ChannelField> field;  // a field refused on its own
    };
    // Param() gives the channels different ECMGs, so the repeat cases need this first. It sets the
    // stored addresses; the typed address of channel 1 still differs from channel 2's, and the
    // repeat is refused all the same.
    const auto sameECMG = [](TScrParam &p) { p.Channel[1].ECMGIP = p.Channel[0].ECMGIP; };
    // The leading zero case has "07937" against a stored 7937: PIDs are compared as numbers, not
    // as texts.
    const Case cases[] = {
        {"emm pid below 32", [](TScrParam &, ChannelInput &in) { in.emmPID = "20"; },
         "EMM PID  Exceed ValueRange (32~8191)!", ChannelEdit::None, ChannelField::EMMPID},
        {"repeated tcp port, same ecmg",
         [&](TScrParam &p, ChannelInput &in) { sameECMG(p); in.emmgTCPPort = QString::number(p.Channel[1].EMMGTCPPort); },
         "EMMG TCP Port Can not Repeat", ChannelEdit::EMMGTCPPortClear, std::nullopt},
        {"repeated emm pid", [&](TScrParam &p, ChannelInput &in) { sameECMG(p); in.emmPID = QString::number(p.Channel[1].EMMPID); },
         "EMM PID  Can not Repeat!", ChannelEdit::EMMPIDClear, std::nullopt},
        {"repeated emm pid with a leading zero",
         [&](TScrParam &p, ChannelInput &in) { sameECMG(p); in.emmPID = "0" + QString::number(p.Channel[1].EMMPID); },
         "EMM PID  Can not Repeat!", ChannelEdit::EMMPIDClear, std::nullopt},
        {"repeated channel id", [&](TScrParam &p, ChannelInput &in) { sameECMG(p); in.channelID = QString::number(p.Channel[1].ECMChannelID); },
         "ECM  Channel ID  Can not Repeat!", ChannelEdit::ChannelIDClear, std::nullopt},
        {"empty ecmg port", [](TScrParam &, ChannelInput &in) { in.ecmgPort.clear(); }, "Channel1 Param Format Error!",
         ChannelEdit::None, ChannelField::ECMGPort},
        {"port beyond 16 bits", [](TScrParam &, ChannelInput &in) { in.emmgUDPPort = "70000"; },
         "Channel1 Param Format Error!", ChannelEdit::None, ChannelField::EMMGUDPPort},
        {"cas id not hex", [](TScrParam &, ChannelInput &in) { in.casID = "0G00"; }, "Invalid Hex String!:0G00",
         ChannelEdit::None, ChannelField::CASID},
    };
    for (const Case &c : cases) {
        TScrParam p = Param();
        ChannelInput in = InputOf(p, 1);
        in.ecmgIP = {10, 9, 8, 7};  // an edit beside the refused one
        c.adjust(p, in);
        // Taken after `adjust`, which may itself change the block through sameECMG; a copy taken
        // earlier would differ even when the store changes nothing.
        const QByteArray before = EncodeScrParam(p);
        const ChannelStoreResult r = StoreChannelParams(1, in, p, {});
        if (!c.field) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.message, c.message) << c.name;
            EXPECT_EQ(r.edit, c.edit) << c.name;
            EXPECT_EQ(EncodeScrParam(p), before) << c.name << ": a repeat stores nothing";
            continue;
        }
        EXPECT_TRUE(r.ok) << c.name;
        ASSERT_EQ(r.refused.size(), 1) << c.name;
        EXPECT_EQ(r.refused[0].message, c.message) << c.name;
        EXPECT_EQ(r.refused[0].field, *c.field) << c.name;
        EXPECT_EQ(ShownChannel(p, 1).emmPID, ShownChannel(DecodeScrParam(before).value(), 1).emmPID) << c.name;
        // The octets 10, 9, 8, 7 are packed with the first one lowest, which gives 0x0708090A.
        EXPECT_EQ(p.Channel[0].ECMGIP, 0x0708090Au) << c.name << ": the rest is stored";
    }
}

TEST(ScrChannels, RepeatsAreAllowedWithOneChannelOrDifferentECMGs)
{
    // Each round removes one of the two conditions for a repeat. With use 1 the ECMGs are the same
    // but only one channel is in use; with use 3 both are in use but on different ECMGs.
    for (quint16 use : {quint16(1), quint16(3)}) {
        TScrParam p = Param();
        p.ChannelUse = use;
        if (use == 1)
            p.Channel[1].ECMGIP = p.Channel[0].ECMGIP;
        ChannelInput in = InputOf(p, 1);
        in.emmgTCPPort = QString::number(p.Channel[1].EMMGTCPPort);
        EXPECT_TRUE(StoreChannelParams(1, in, p, {}).ok) << use;
        EXPECT_EQ(p.Channel[0].EMMGTCPPort, p.Channel[1].EMMGTCPPort);
    }
}

TEST(ScrChannels, StoreMovesCADescriptorsOfChangedEMMPIDAndCASID)
{
    TScrParam p = Param();
    psi::CATArray cats;
    EXPECT_TRUE(psi::InitDeviceSection(cats, 0x01, 0));
    // This is the descriptor of channel 1 as Param() has it: 0x4AD0 is the upper half of its
    // SuperCASID and 0x1F00 its EMM PID. The store finds the descriptor to change by these old
    // values.
    cats[0].descriptors.push_back(psi::MakeCADescriptor(0x4AD0, 0x1F00));
    psi::PMTArray pmts;
    const psi::SCRProgArray programs;
    ChannelInput in = InputOf(p, 1);
    in.emmPID = "300";
    in.casID = "0B00";
    in.subCasID = "0001";
    ASSERT_TRUE(StoreChannelParams(1, in, p, {&pmts, &cats, &programs}).ok);
    EXPECT_EQ(p.Channel[0].EMMPID, 300);
    EXPECT_EQ(p.Channel[0].SuperCASID, 0x0B000001u);
    // The PID text is decimal and the id texts are hex. The sub id goes into SuperCASID but not
    // into the descriptor, and the count of 1 below shows that the old descriptor is replaced
    // rather than joined by a new one.
    const psi::TDescriptorSlot expected = psi::MakeCADescriptor(0x0B00, 300);
    ASSERT_EQ(cats[0].descriptors.size(), 1u);
    EXPECT_EQ(cats[0].descriptors[0], expected);
}

TEST(ScrACList, AddAndDeleteRows)
{
    ACArray list;
    for (int i = 0; i < 5; ++i)
        list.append({QByteArray::number(i + 1), QByteArray(1, char(i))});
    GridRows rows = ACRowsOf(list);
    // Row 0 is the heading, so five entries make six rows. A new row goes in at the current row
    // and pushes that entry down with a new number; with the last row current, as in the second
    // call, it goes after it.
    RowEdit r = AddACRow(rows, 2);
    EXPECT_EQ(r.currentRow, 2);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[2], (QStringList{"2", "", ""}));
    EXPECT_EQ(rows[3], (QStringList{"3", "2", "01"}));
    r = AddACRow(rows, 6);
    EXPECT_EQ(r.currentRow, 7);
    EXPECT_EQ(rows.size(), 8);
    // The higher row goes first, because deleting row 2 would shift row 7 to 6.
    DeleteACRow(rows, 7);
    DeleteACRow(rows, 2);
    EXPECT_EQ(rows, ACRowsOf(list));

    GridRows one = ACRowsOf({{"A", "B"}});
    // Deleting the only entry leaves one blank numbered row, the same grid an empty list gives, so
    // there is still a row to type in.
    DeleteACRow(one, 1);
    EXPECT_EQ(one, ACRowsOf({}));
    EXPECT_EQ(one[1], (QStringList{"1", "", ""}));
}

TEST(ScrACList, MovedRowKeepsItsCellsAndIsRenumbered)
{
    GridRows rows = ACRowsOf({{"A", "\x01"}, {"B", "\x02"}, {"C", "\x03"}});
    MoveACRow(rows, 3, 1);
    EXPECT_EQ(rows[1], (QStringList{"1", "C", "03"}));
    EXPECT_EQ(rows[3], (QStringList{"3", "B", "02"}));
    const GridRows kept = rows;
    // Row 0 is the heading and row 4 lies past the last entry, so both moves must leave the grid
    // as it is.
    MoveACRow(rows, 0, 2);
    MoveACRow(rows, 2, 4);
    EXPECT_EQ(rows, kept);
}

TEST(ScrACList, AddStopsAtSixtyEntries)
{
    ACArray list(59, TACEntry{"X", {}});
    GridRows rows = ACRowsOf(list);
    // The limit counts entries, not rows: this add makes the 60th entry, and the grid then has 61
    // rows with its heading.
    EXPECT_TRUE(AddACRow(rows, 59).ok);
    const RowEdit r = AddACRow(rows, 60);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Exceed maximum item limit 60");
    EXPECT_EQ(rows.size(), 61);
}

TEST(ScrACList, StoreRows)
{
    // A grid with just its blank row is accepted but yields no list, which callers must tell apart
    // from a refusal by looking at `ok`.
    EXPECT_FALSE(StoreACRows(ACRowsOf({})).list);
    EXPECT_TRUE(StoreACRows(ACRowsOf({})).ok);
    struct Case {
        QString index, data;
        QString message;
        int col;
        bool clear;
    };
    // 162 hex digits are 81 bytes, one over the limit, and an even count, so the length check
    // answers and not the odd one. The hex message names only the bad pair, "G2". Here only the
    // texts that are too long ask for the cell to be cleared.
    const Case cases[] = {
        {"1234567890123", "00", "NO. 1 Row ACIndex Exceed Length Limit:12", 1, true},
        {"A", "ABC", "NO. 1 Row ACData Length:Can not Be Odd!", 2, false},
        {"A", QString(162, 'A'), "NO. 1 Row ACData Exceed Length Limit!:160", 2, true},
        {"A", "01G2", "Invalid Hex String!:G2", 2, false},
        {QStringLiteral("Caf\u00e9\u20ac"), "00", "NO. 1 Row AC Index: only Latin-1 characters can be written!", 1, false},
    };
    for (const Case &c : cases) {
        GridRows rows{{"Number", "AC Index", "AC Data (Hex)"}, {"1", c.index, c.data}};
        const ACStore s = StoreACRows(rows);
        EXPECT_FALSE(s.ok) << c.message.toStdString();
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(s.row, 1);
        EXPECT_EQ(s.col, c.col);
        EXPECT_EQ(s.clearCell, c.clear);
    }
    // Latin-1 characters beyond ASCII are bytes of their own.
    const ACStore latin1 = StoreACRows({{"Number", "AC Index", "AC Data (Hex)"}, {"1", QStringLiteral("Caf\u00e9"), "00"}});
    ASSERT_TRUE(latin1.ok);
    EXPECT_EQ(latin1.list->at(0).IndexText, QByteArray("Caf\xe9"));
    GridRows rows{{"Number", "AC Index", "AC Data (Hex)"}, {"1", "VIP", "0a0B"}, {"2", "", ""}};
    const ACStore s = StoreACRows(rows);
    ASSERT_TRUE(s.ok && s.list);
    // A blank row beside a filled one is kept as an empty entry, unlike the lone blank row above.
    EXPECT_EQ(*s.list, (ACArray{{"VIP", QByteArray::fromHex("0A0B")}, {"", ""}}));
    EXPECT_EQ(ACRowsOf(*s.list)[1], (QStringList{"1", "VIP", "0A0B"}));
}

TEST(ScrPrograms, TextsAndImages)
{
    psi::TScrProgram p = Program(5, "News", {{0x101, 3}, {0x102, 2}, {0x103, 6}});
    EXPECT_EQ(ProgramPlainImage(p), Images::Video);
    p.setScrambleState(2);
    EXPECT_EQ(ProgramImage(p), 56);
    EXPECT_EQ(ProgramPlainImage(Program(1, "R", {{0x10, 4}})), Images::Audio);
    // The H.264 stream decides the image although an MPEG-2 video stream comes before it, just as
    // video wins over the audio listed first in "News".
    EXPECT_EQ(ProgramPlainImage(Program(1, "H", {{0x10, 2}, {0x11, 27}, {0x12, 3}})), Images::H264);
    EXPECT_EQ(ProgramPlainImage(Program(1, "D", {{0x10, 6}})), Images::Other);
    EXPECT_EQ(StreamText(p, 0), "AUD PID:257[0x0101]");
    EXPECT_EQ(StreamText(p, 2), "PVT PID:259[0x0103]");
    EXPECT_EQ(StreamLabel(200), "UserPrivate PID:");
    EXPECT_EQ(InfoLines(p, 4000),
              (QStringList{"Program BitRate:4000Kbps", "Program Number:5", "Program Provider:", "PMT PID:261[0x0105]",
                           "PCR PID:517[0x0205]"}));
    EXPECT_EQ(TSNodeText(38000), "TS1(38000Kbps)");
    // Bit 5 shows an alarm only when the text beside it is given, while bit 8 does so even with an
    // empty one.
    EXPECT_EQ(TSNodeImage(quint64(1) << 5, "2.3.1"), Images::TSAlarm);
    EXPECT_EQ(TSNodeImage(quint64(1) << 5, ""), Images::TSNormal);
    EXPECT_EQ(TSNodeImage(quint64(1) << 8, ""), Images::TSAlarm);
}

TEST(ScrPrograms, ListingOrder)
{
    using S = SiblingKey;
    // Siblings are ordered by kind of image first and by the second value within a kind. So
    // {Audio, 0} goes to 1, past the video entry despite its lower value, and {H264, 1} goes to
    // the end.
    const std::vector<S> siblings{{Images::Video, 3}, {Images::Audio, 1}, {Images::Other, 2}};
    EXPECT_EQ(InsertPosition(siblings, {Images::Video, 1}), 0);
    EXPECT_EQ(InsertPosition(siblings, {Images::Video, 4}), 1);
    EXPECT_EQ(InsertPosition(siblings, {Images::Audio, 0}), 1);
    EXPECT_EQ(InsertPosition(siblings, {Images::Other, 9}), 3);
    EXPECT_EQ(InsertPosition(siblings, {Images::H264, 1}), 3);
    // A scrambled sibling is neither of a lower kind nor of the same image.
    EXPECT_EQ(InsertPosition({{56, 9}, {Images::Audio, 1}}, {Images::Video, 1}), 1);
}

// The scramble state is 0 for clear, 1 for the whole program and 2 for single streams. As in a
// window, the box is changed first and ApplyCheck is called after it, with the stream index or -1
// for the program box; it then updates the program and brings the other boxes into line. The steps
// build on each other, so their order matters.
TEST(ScrPrograms, CheckBoxesDriveTheScrambleState)
{
    psi::TScrProgram p = Program(1, "A", {{0x101, 2}, {0x102, 3}, {0x103, 3}});
    ProgramChecks c = ChecksOf(p);
    // No AC list: refused and unchecked.
    c.streams[1] = true;
    EXPECT_FALSE(ApplyCheck(p, c, 1, true, 10, false));
    EXPECT_FALSE(c.streams[1]);
    EXPECT_EQ(p.scrambleState(), 0);
    // One stream of a clear program.
    c.streams[1] = true;
    ASSERT_TRUE(ApplyCheck(p, c, 1, true, 10, true));
    EXPECT_EQ(p.scrambleState(), 2);
    EXPECT_FALSE(c.program);
    EXPECT_EQ(p.streamScrambled(1), 1);
    // The whole program.
    c.program = true;
    EXPECT_TRUE(ApplyCheck(p, c, -1, true, 10, true));
    EXPECT_EQ(p.scrambleState(), 1);
    EXPECT_EQ(c.streams, (std::vector<bool>{true, true, true}));
    // Unchecking one stream keeps the others scrambled.
    c.streams[0] = false;
    EXPECT_TRUE(ApplyCheck(p, c, 0, false, 10, true));
    // Leaving the whole-program state must mark the remaining streams one by one, since state 2
    // scrambles only marked streams.
    EXPECT_EQ(p.scrambleState(), 2);
    EXPECT_FALSE(c.program);
    EXPECT_EQ(p.streamScrambled(0), 0);
    EXPECT_EQ(p.streamScrambled(1), 1);
    EXPECT_EQ(p.streamScrambled(2), 1);
    // Unchecking the last streams clears the program.
    c.streams[1] = c.streams[2] = false;
    EXPECT_TRUE(ApplyCheck(p, c, 1, false, 10, true));
    EXPECT_TRUE(ApplyCheck(p, c, 2, false, 10, true));
    EXPECT_EQ(p.scrambleState(), 0);
    // Unchecking a wholly scrambled program clears every stream.
    c.program = true;
    EXPECT_TRUE(ApplyCheck(p, c, -1, true, 10, true));
    c.program = false;
    EXPECT_TRUE(ApplyCheck(p, c, -1, false, 10, true));
    EXPECT_EQ(p.scrambleState(), 0);
    EXPECT_EQ(c.streams, (std::vector<bool>{false, false, false}));
}

TEST(ScrPrograms, ItemsANodeShowsAndEdits)
{
    const NodeRef stream{ProgramNodeKind::Stream, 2, 4};
    // With the flag set, a stream node leads to the AC item of its program, while its ECM item
    // stays that of the stream.
    EXPECT_TRUE(ACItemOf(stream, true).isProgram());
    EXPECT_EQ(ACItemOf(stream, false).stream, 4);
    EXPECT_EQ(ECMItemOf(stream).stream, 4);
    EXPECT_TRUE(ECMItemOf({ProgramNodeKind::Info, 2, -1}).isProgram());
    EXPECT_EQ(ACItemOf({ProgramNodeKind::TS, -1, -1}, false).program, -1);
}

TEST(ScrPrograms, OlderFirmwareRules)
{
    // Two wholly scrambled programs sharing the channel 1 ECM PID.
    psi::SCRProgArray programs{Program(1, "First", {{0x101, 2}}), Program(2, "Second", {{0x201, 2}})};
    for (auto &p : programs)
        p.setScrambleState(1);
    ProgramCA::setProgramECM(programs[0], 1, 0x300);
    ProgramCA::setProgramECM(programs[0], 2, 0x301);
    ProgramCA::setProgramAC(programs[0], 2, 1);
    ProgramCA::setProgramECM(programs[1], 1, 0x300);
    ProgramCA::setProgramECM(programs[1], 2, 0x400);
    const QStringList acItems{"A", "B"};

    // The two numbers after the table are a channel pair: the programs agree on the first, and the
    // PID and AC index in braces are the candidate for the second. Both have 0x300 on channel 1,
    // so channel 2 must follow "First" with 0x301, which is 769, and its AC index 1. The -1 stands
    // for the program itself rather than a stream, and the 1 after it is its place in the table.
    RuleOutcome o = CheckProgramECMRules(programs, 1, 2, {0x400, 0, acItems}, "Second", "Second", -1, 1, 10);
    EXPECT_TRUE(o.failed && o.takes);
    EXPECT_EQ(o.message, "Second Restricted By Program First ,Channel 2 ECM PID Must Be 769");
    EXPECT_EQ(o.ecmPid, 0x301);
    EXPECT_EQ(o.acIndex, 1);

    // Pair (2, 1): equal channel 2, different channel 1.
    ProgramCA::setProgramECM(programs[1], 1, 0x500);
    ProgramCA::setProgramECM(programs[1], 2, 0x301);
    o = CheckProgramECMRules(programs, 2, 1, {0x500, 0, acItems}, "Second", "Second", -1, 1, 10);
    EXPECT_TRUE(o.failed);
    // Here there is no value to take over: the clash is on channel 2, and the outcome only refuses
    // it.
    EXPECT_FALSE(o.takes);
    EXPECT_EQ(o.message, "Second Restricted By Program First ,Channel 2 ECM PID Cannot Repeat");

    // Same ECM PIDs, different AC index on channel 2.
    ProgramCA::setProgramECM(programs[1], 1, 0x300);
    o = CheckProgramECMRules(programs, 1, 2, {0x301, 0, acItems}, "Second", "Second", -1, 1, 10);
    // Index 1 is shown by its name in `acItems`, which is "B".
    EXPECT_EQ(o.message, "Second Restricted By Program First ,Channel 2ACIndex Must Be B");
    EXPECT_TRUE(o.takes);

    // One program with one ECM PID on both channels.
    psi::SCRProgArray single{programs[0]};
    ProgramCA::setProgramECM(single[0], 2, 0x300);
    o = CheckProgramECMRules(single, 1, 2, {0x300, 1, acItems}, "First", "First", -1, 0, 10);
    EXPECT_EQ(o.message, "FirstChannel 1,2 ECM PID Can not Repeat");

    // Sub-type 8 and clear items are never refused.
    EXPECT_FALSE(CheckProgramECMRules(programs, 1, 2, {0x400, 0, acItems}, "Second", "Second", -1, 1, 8).failed);
    programs[1].setScrambleState(0);
    EXPECT_FALSE(CheckProgramECMRules(programs, 1, 2, {0x400, 0, acItems}, "Second", "Second", -1, 1, 10).failed);
}

TEST(ScrPrograms, OlderFirmwareStreamRules)
{
    psi::SCRProgArray programs{Program(1, "First", {{0x101, 2}, {0x102, 3}}), Program(2, "Second", {{0x201, 2}})};
    programs[0].setScrambleState(2);
    // State 2 needs the marks on the streams as well, because the rules pass over clear items.
    programs[0].setStreamScrambled(0, 1);
    programs[0].setStreamScrambled(1, 1);
    ProgramCA::setStreamECM(programs[0], 1, 0, 0x300);
    ProgramCA::setStreamECM(programs[0], 2, 0, 0x301);
    ProgramCA::setStreamECM(programs[0], 1, 1, 0x300);
    ProgramCA::setStreamECM(programs[0], 2, 1, 0x301);
    ProgramCA::setStreamAC(programs[0], 2, 1, 1);
    const QStringList acItems{"A", "B"};
    // Stream 0 against stream 1 of the same program: same ECM PIDs, other AC index.
    RuleOutcome o = CheckProgramECMRules(programs, 1, 2, {0x301, 0, acItems}, "VID PID:257[0x0101]", "First", 0, 0, 10);
    // The ECM PIDs already agree, so `keepEcm` leaves them and only the AC index is taken over.
    // The message names the other stream by its PID, 258, which is 0x102.
    EXPECT_TRUE(o.takes && o.keepEcm);
    EXPECT_EQ(o.message, "FirstVID PID:257[0x0101] Restricted By Program First PID 258,Channel 2 ACIndex Must Be B");
    // A stream with one ECM PID on both channels.
    ProgramCA::setStreamECM(programs[0], 1, 1, 0x999);
    // Stream 1 was moved off 0x300 on channel 1 so that it no longer restricts stream 0. The
    // repeat is found from the candidate 0x300, since the stored channel 2 PID is still 0x301.
    o = CheckProgramECMRules(programs, 1, 2, {0x300, 0, acItems}, "VID PID:257[0x0101]", "First", 0, 0, 10);
    EXPECT_EQ(o.message, "FirstVID PID:257[0x0101] : Channel 1,2 ECM PID Can not Repeat");
    // A stream against a wholly scrambled program.
    programs[1].setScrambleState(1);
    ProgramCA::setProgramECM(programs[1], 1, 0x300);
    ProgramCA::setProgramECM(programs[1], 2, 0x777);
    o = CheckProgramECMRules(programs, 1, 2, {0x301, 0, acItems}, "VID PID:257[0x0101]", "First", 0, 0, 10);
    // Only "Second" still shares 0x300 on channel 1 with stream 0, so its channel 2 PID, 0x777 or
    // 1911, is the one demanded.
    EXPECT_EQ(o.message, "First Restricted By Programe Second ,Channel 2 ECM PID Must Be 1911");
    EXPECT_EQ(o.ecmPid, 0x777);
}
