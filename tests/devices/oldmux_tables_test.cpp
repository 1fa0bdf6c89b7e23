/*
 * Checks how an output program table turns into the little-endian block the device holds and back
 * again, and how the same tables become tree lines. The block tests fill slots through fixtures,
 * build the bytes, then decode them into another table or compare raw offsets, so both directions
 * are held to one layout. Refused input has to leave the target table untouched, while accepted
 * but irregular input goes back unchanged until an edit. The tree tests check line text, order,
 * icons and the packed tags that tie a line to its table entry.
 */
#include "devices/mux/oldmuxtables.h"

#include "support/oldmuxfixtures.h"

#include <gtest/gtest.h>

using namespace mux;
using namespace oldmuxtest;

namespace {

// The uint8_t casts matter where char is signed: a byte such as 0xE2 would otherwise sign-extend
// and spoil the high half. Bytes E2 02 give 0x02E2, which is 738. Both at and at + 1 must lie
// inside the array.
uint16_t le16(const QByteArray &b, int at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// Takes the text of the given lines only, without descending into children, so a test can compare
// the order of one tree level.
std::vector<QString> texts(const std::vector<TreeLine> &lines)
{
    std::vector<QString> out;
    for (const TreeLine &l : lines)
        out.push_back(l.text);
    return out;
}

} // namespace

TEST(OldMuxOutputBlock, EmptyTableEncodesToTenBytesAndAnEmptyBlockKeepsTheTable)
{
    MuxOutputTable table;
    EXPECT_TRUE(DecodeMuxOutputTSBlock({}, table));
    EXPECT_EQ(table, MuxOutputTable(1));
    const QByteArray block = BuildMuxOutputBlock(table);
    // Read as words: length 10, TS ID 1, reserved 0, program count 0, then the EMM count 0 that
    // closes the record.
    EXPECT_EQ(block, QByteArray::fromHex("0a00010000000000" "0000"));
    EXPECT_EQ(table.length(), 10);
}

TEST(OldMuxOutputBlock, UsedSlotsPackInSlotOrderAndTheReservedWordComesBack)
{
    MuxOutputTable table;
    // Slots 2 and 5 leave gaps on purpose, so packing shows up as a change of slot number after
    // decoding.
    UseSlot(table, 2, 0, 7, {{2, 0x100}});
    UseSlot(table, 5, 1, 9, {{3, 0x200}, {4, 0x201}});
    table.setEmm(0, {1, 0, 0x50, 0, 8050});
    table.setEmmCount(1);
    QByteArray block = BuildMuxOutputBlock(table);
    // An 8-byte head, two slots of 98 bytes plus 8 per PID (106 and 114), the 2-byte EMM count and
    // one 8-byte EMM entry: 238 in all.
    ASSERT_EQ(block.size(), 8 + 106 + 114 + 2 + 8);
    EXPECT_EQ(le16(block, 0), block.size());
    EXPECT_EQ(le16(block, 6), 2);
    EXPECT_EQ(le16(block, 8), 106);                 // slot 2 first
    // The output program number sits 6 bytes into a slot record, and the first record starts right
    // after the 8-byte head.
    EXPECT_EQ(le16(block, 8 + 6), 7);
    EXPECT_EQ(table.slotU16(5, MuxSlot::Length), 114);

    block[4] = char(0x34); // a reserved word from the device
    block[5] = char(0x12);
    MuxOutputTable decoded;
    ASSERT_TRUE(DecodeMuxOutputTSBlock(psi::bytesOf(block), decoded));
    // Decoding fills from slot 0 without gaps, so the programs of slots 2 and 5 are now in 0 and
    // 1. Code that keeps a slot number across a round trip would point at the wrong program.
    EXPECT_TRUE(decoded.used(0));
    EXPECT_TRUE(decoded.used(1));
    EXPECT_FALSE(decoded.used(2));
    EXPECT_EQ(decoded.outputProgramNumber(0), 7);
    EXPECT_EQ(decoded.outputProgramNumber(1), 9);
    EXPECT_EQ(decoded.pidU16(1, 1, MuxPid::InputPid), 0x201);
    EXPECT_EQ(decoded.emm(0).outputEmmPid, 8050);
    EXPECT_EQ(decoded.reserved(), 0x1234);
    const QByteArray again = BuildMuxOutputBlock(decoded);
    EXPECT_EQ(le16(again, 4), 0x1234);
}

TEST(OldMuxOutputBlock, TheProgramCountIsTheRecordsWritten)
{
    // Two used slots under a count word of 1: the device would read one record.
    MuxOutputTable table;
    UseSlot(table, 0, 0, 7, {{2, 0x100}});
    UseSlot(table, 3, 1, 9, {{3, 0x200}});
    // The stored count is deliberately too low; the build has to count the used slots instead of
    // copying this word.
    table.setProgramCount(1);
    const QByteArray built = BuildMuxOutputBlock(table);
    EXPECT_EQ(le16(built, 6), 2);
    MuxOutputTable again;
    ASSERT_TRUE(DecodeMuxOutputTSBlock(psi::bytesOf(built), again));
    EXPECT_TRUE(again.used(1));
    EXPECT_EQ(again.outputProgramNumber(1), 9);
    // The second build starts from packed slots 0 and 1 instead of 0 and 3, yet gives the same
    // bytes, because empty slots take no room.
    EXPECT_EQ(BuildMuxOutputBlock(again), built);
}

TEST(OldMuxOutputBlock, EightyPidsMakeA738ByteRecord)
{
    MuxOutputTable table;
    // 80 is the largest PID count accepted, as 81 is refused below. The record is 98 + 80 * 8 =
    // 738 bytes, which needs both bytes of its length word.
    std::vector<Pid> pids(80, Pid{3, 0x300});
    UseSlot(table, 0, 0, 1, pids);
    const QByteArray block = BuildMuxOutputBlock(table);
    EXPECT_EQ(le16(block, 8), 738);
    EXPECT_EQ(block.size(), 8 + 738 + 2);
}

TEST(OldMuxOutputBlock, MalformedBlocksLeaveTheTableAsItWas)
{
    MuxOutputTable source;
    UseSlot(source, 0, 0, 1, {{2, 0x100}});
    const QByteArray good = BuildMuxOutputBlock(source);
    // Each case breaks one limit or boundary of a valid 116-byte block. In the last two, the
    // length word C3 08 claims 2243 bytes where four exist, and the trailing 0x0A is large enough
    // to count as the start of another record, unlike the 0x07 accepted in the next test.
    const struct {
        const char *name;
        QByteArray block;
    } cases[] = {
        {"cut inside a slot", good.left(40)},
        {"81 programs", [&] {
             QByteArray b = good;
             b[6] = char(81);
             return b;
         }()},
        {"81 PIDs", [&] {
             QByteArray b = good;
             // The PID count is at offset 96 of the slot record, just before the PID entries that
             // start at 98.
             b[8 + 96] = char(81);
             return b;
         }()},
        {"51 EMM entries", [&] {
             QByteArray b = good;
             // With no EMM entries the count is the last two bytes, so its low byte is at size -
             // 2.
             b[good.size() - 2] = char(51);
             return b;
         }()},
        {"length word past the bytes, cut in the head", QByteArray::fromHex("c3080001")},
        {"a byte past the record that starts a record", good + QByteArray(1, '\x0a')},
    };
    for (const auto &c : cases) {
        MuxOutputTable table;
        // A program placed beforehand makes a partial decode visible: a decoder that cleared or
        // filled the table before failing would differ from the copy.
        UseSlot(table, 3, 2, 33, {});
        const MuxOutputTable before = table;
        EXPECT_FALSE(DecodeMuxOutputTSBlock(psi::bytesOf(c.block), table)) << c.name;
        EXPECT_EQ(table, before) << c.name;
    }
}

// Forms the device's blocks are read in although the window would not build
// them: zero bytes after the record, length words that do not count the
// bytes, a record that ends without its EMM count. They read with the
// program shown and go back as stored until the table is edited.
TEST(OldMuxOutputBlock, BlocksReadAsTheDeviceReadsThemGoBackAsStored)
{
    MuxOutputTable source;
    UseSlot(source, 0, 0, 1, {{2, 0x100}});
    const QByteArray good = BuildMuxOutputBlock(source);
    const auto with = [&good](int at, char value) {
        QByteArray b = good;
        b[at] = value;
        return b;
    };
    QByteArray noEmmCount = good.left(good.size() - 2);
    // The shortened block has 114 bytes, so setting the low byte of the length word is enough; the
    // high byte is already zero.
    noEmmCount[0] = char(noEmmCount.size());
    const struct {
        const char *name;
        QByteArray block;
        int programs;
    } cases[] = {
        {"no EMM count", noEmmCount, 1},
        {"no EMM count, length word counting it", good.left(good.size() - 2), 1},
        {"zero bytes after the record", good + QByteArray(1 + 13, '\0'), 1},
        {"a byte below 8 after the record", good + QByteArray(1, '\x07'), 1},
        {"length word one short", with(0, char(good.size() - 1)), 1},
        {"slot length word off", with(8, char(0x11)), 1},
        {"all zero: no record", QByteArray(10, '\0'), 0},
    };
    for (const auto &c : cases) {
        MuxOutputTable table;
        ASSERT_TRUE(DecodeMuxOutputTSBlock(psi::bytesOf(c.block), table)) << c.name;
        EXPECT_EQ(table.usedCount(), c.programs) << c.name;
        if (c.programs) {
            EXPECT_EQ(table.serviceName(0), QByteArray("P1")) << c.name;
        }
        StoredOutputBlock stored;
        stored.keep(psi::bytesOf(c.block), table);
        EXPECT_EQ(MuxOutputBlockToSend(table, stored), c.block) << c.name;
        // The second call shows that sending uses up neither the stored bytes nor the match
        // between them and the table.
        EXPECT_EQ(MuxOutputBlockToSend(table, stored), c.block) << c.name;
        // One changed slot is enough to drop the stored form; from here on the block is built from
        // the table, irregularities gone.
        UseSlot(table, 4, 1, 9, {});
        MuxOutputTable edited = table;
        EXPECT_EQ(MuxOutputBlockToSend(table, stored), BuildMuxOutputBlock(edited)) << c.name;
    }
}

// A block of two records: read as the device's reader does, the second
// would fill the table from slot 0 again in place of the first, and the
// table would go back without the first. It does not read; each record
// alone does, and goes back byte for byte.
TEST(OldMuxOutputBlock, ASecondRecordDoesNotReadAndEachRecordAloneGoesBackAsItCame)
{
    MuxOutputTable three;
    UseSlot(three, 0, 0, 1, {{2, 0x100}});
    UseSlot(three, 1, 0, 2, {{2, 0x110}});
    UseSlot(three, 2, 1, 3, {{2, 0x120}});
    MuxOutputTable one;
    UseSlot(one, 0, 2, 9, {{3, 0x300}, {4, 0x301}});
    // Three one-PID slots make 8 + 3 * 106 + 2 = 328 bytes, so this record's length also goes
    // beyond one byte.
    const QByteArray first = BuildMuxOutputBlock(three);
    const QByteArray second = BuildMuxOutputBlock(one);

    MuxOutputTable decoded;
    UseSlot(decoded, 5, 1, 44, {});
    const MuxOutputTable before = decoded;
    EXPECT_FALSE(DecodeMuxOutputTSBlock(psi::bytesOf(first + second), decoded));
    EXPECT_EQ(decoded, before);

    for (const QByteArray &alone : {first, second}) {
        MuxOutputTable table;
        ASSERT_TRUE(DecodeMuxOutputTSBlock(psi::bytesOf(alone), table));
        EXPECT_EQ(BuildMuxOutputBlock(table), alone);
    }
}

TEST(OldMuxTrees, InputPortAlarmNeedsBitZeroAndThePortBit)
{
    OldMuxTables t;
    t.reset();
    const quint64 bit59 = quint64(1) << 59;
    // Only the first pair has both bits set. Bit 59 belongs to port index 3; the port bit alone or
    // bit 0 alone must raise nothing.
    for (const auto &[alarm, expected] : {std::pair{bit59 | 1u, true}, std::pair{bit59, false}, std::pair{quint64(1), false}}) {
        const auto ports = BuildInputTreeLines(t, alarm);
        ASSERT_EQ(ports.size(), 8u);
        EXPECT_EQ(ports[3].icon == TreeIcon::Alarm, expected);
        // An alarm adds 16 to the port number in the tag's low byte, giving 19 instead of 3, so
        // code reading the port from it must allow for that.
        EXPECT_EQ((ports[3].tag & 0xFF) == 3 + 16, expected);
        EXPECT_EQ(ports[2].icon, TreeIcon::Port);
    }
}

TEST(OldMuxTrees, InputTreeShowsPortsProgramsAndBitrates)
{
    OldMuxTables t;
    t.reset();
    FillPort(t.inputs[0], 0, {{{2, 0x100}}});
    FillPort(t.inputs[1], 1, {{{3, 0x200}}, {{2, 0x210}, {27, 0x211}}}, {}, {0x30});
    t.portRates = {1000, 2000};
    // Program rates form one flat list across the ports: entry 0 is the single program of port 0,
    // entries 1 and 2 are the two of port 1.
    t.progRates = {10, 20, 30};
    const auto ports = BuildInputTreeLines(t, 0);
    EXPECT_EQ(ports[1].text, QStringLiteral("ASI IN 2  (Bitrate:2000Kbps)"));
    EXPECT_EQ(ports[1].tag, 1u + 256u * 2000);
    ASSERT_EQ(ports[1].children.size(), 4u); // TS ID, EMM, two programs
    EXPECT_EQ(ports[1].children[0].text, QStringLiteral("TS ID:17"));
    EXPECT_EQ(ports[1].children[1].text, QStringLiteral("EMM PID:48"));
    EXPECT_EQ(ports[1].children[1].tag, 1u | 0u << 8 | 18u << 16);
    const TreeLine &second = ports[1].children[3];
    EXPECT_EQ(second.text, QStringLiteral("Service1  (Bitrate:30Kbps)"));
    // From the low byte up: port 1, program 1, node kind 19 for a program, and index 2 into the
    // flat rate list, hence the 30 Kbps above.
    EXPECT_EQ(second.tag, 1u | 1u << 8 | 19u << 16 | 2u << 24);
    EXPECT_EQ(second.icon, TreeIcon::H264); // video, then H.264 overrides
    EXPECT_EQ(ports[1].children[2].icon, TreeIcon::Audio);
    const TreeLine &pids = second.children[3];
    EXPECT_EQ(pids.children[3].text, QStringLiteral("H.264 Video PID:529"));
}

TEST(OldMuxTrees, OutputTreeOrdersProgramsByKindAndNumberAndEmmsByPid)
{
    OldMuxTables t;
    t.reset();
    EXPECT_TRUE(BuildOutputTreeLines(t, 0).children.empty()); // no "TS ID:" line without content
    // The stream types decide the order: the slot with video (2) comes first, then audio only (4),
    // then the one with just type 6. Slot order would give the reverse.
    UseSlot(t.output, 0, 0, 3, {{6, 0x100}});
    UseSlot(t.output, 1, 0, 5, {{4, 0x101}});
    UseSlot(t.output, 2, 0, 9, {{2, 0x102}, {3, 0x103}});
    t.output.setEmm(0, {0, 0, 0x20, 0, 8003});
    t.output.setEmm(1, {1, 0, 0x21, 0, 8001});
    t.output.setEmmCount(2);
    const TreeLine root = BuildOutputTreeLines(t, 0);
    ASSERT_EQ(root.children.size(), 6u);
    EXPECT_EQ(root.children[0].text, QStringLiteral("TS ID:1"));
    EXPECT_EQ(root.children[1].text, QStringLiteral("EMM PID:8001[0x1F41]"));
    EXPECT_EQ(root.children[1].tag, 1u | 1u << 8 | 18u << 16);
    EXPECT_EQ(root.children[2].text, QStringLiteral("EMM PID:8003[0x1F43]"));
    EXPECT_EQ(texts({root.children.begin() + 3, root.children.end()}),
              (std::vector<QString>{QStringLiteral("P9"), QStringLiteral("P5"), QStringLiteral("P3")}));
    // The tag keeps table slot 2 although the line is the first program shown, so a selection
    // finds its slot whatever the sort order.
    EXPECT_EQ(root.children[3].tag, 0u | 2u << 8 | 19u << 16);
}

// EMM lines show the output and input EMM PIDs as the table holds them
// (inputs 5-8 number theirs from 8200 on), in the order of those words.
TEST(OldMuxTrees, EmmLinesShowTheStoredWords)
{
    OldMuxTables t;
    t.reset();
    t.output.setEmm(0, {5, 0, 0x2021, 0, 8399});
    t.output.setEmm(1, {4, 0, 0x21, 0, 8200});
    t.output.setEmm(2, {0, 0, 0x22, 0, 8001});
    t.output.setEmmCount(3);
    const TreeLine root = BuildOutputTreeLines(t, 0);
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(texts({root.children.begin() + 1, root.children.end()}),
              (std::vector<QString>{QStringLiteral("EMM PID:8001[0x1F41]"), QStringLiteral("EMM PID:8200[0x2008]"),
                                    QStringLiteral("EMM PID:8399[0x20CF]")}));
    // The port word 5 is shown as stored, without the one added in port captions such as "ASI IN
    // 2" for index 1.
    EXPECT_EQ(texts(root.children[3].children),
              (std::vector<QString>{QStringLiteral("Input Port:5"), QStringLiteral("Input Value:8225[0x2021]"),
                                    QStringLiteral("Output Value:8399[0x20CF]")}));
}

TEST(OldMuxTrees, OutputBitrateFollowsTheInputProgramOfEachSlot)
{
    OldMuxTables t;
    t.reset();
    FillPort(t.inputs[0], 0, {{{2, 0x100}}, {{2, 0x110}}});
    FillPort(t.inputs[1], 1, {{{2, 0x200}}});
    t.progRates = {100, 200, 300};
    UseSlot(t.output, 0, 1, 200, {}); // input 1 program 0 -> index 2
    UseSlot(t.output, 1, 0, 101, {}); // input 0 program 1 -> index 1
    EXPECT_EQ(OutputBitRateIndex(t, 0), 2);
    // Slot 0 brings 300 from index 2 and slot 1 brings 200 from index 1. The 100 of the first
    // program stays out because no output slot carries it.
    EXPECT_EQ(OutputBitrate(t), 500u);
    EXPECT_EQ(BuildOutputTreeLines(t, 0).text, QStringLiteral("ASI OUT(Bitrate:500Kbps)"));
}
