// The multiplexer-scrambler's window data without a window: block decoding,
// PID numbering of added programs, removal, the trees and the program send.

#include "devices/mux/muxtexts.h"
#include "core/messages/sharedtexts.h"
#include "devices/muxscr/muxscrbackup.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrprograms.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"

#include "psi/sectionbuild.h"

#include "tests/devices/support/muxscrblocks.h"
#include "tests/devices/support/nitfixtures.h"
#include "tests/devices/support/oldmuxfixtures.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace muxscr;
namespace T = MuxScrTexts;

namespace {

using Pid = mux::InputPortTable::Pid;

// Words go low byte first, so 0x0123 is stored as 23 01. The section builder below writes its
// counts, lengths and PIDs through here; a change of byte order would break the decoding tests
// together.
void put16(QByteArray &b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

// The last argument also cuts a longer text, so a name takes exactly 40 bytes whatever is passed.
// The fixed 92-byte part of a program record counts on that.
QByteArray name40(const char *text) { return QByteArray(text).leftJustified(40, '\0', true); }

// One program of an input-program block section.
struct BlockProgram {
    // Goes out twice: in the list at the head of the section and again in the program's own
    // record, unless the caller gives other record numbers.
    uint16_t number = 0;
    // Written only in the list at the head, next to the number; the record itself carries the PCR
    // PID but not this one.
    uint16_t pmt = 0;
    uint16_t pcr = 0;
    std::vector<Pid> pids;
};

// One section of "MuxScrAllTS"; `recordNumbers` may differ from the list.
QByteArray inputSection(uint16_t port, const std::vector<BlockProgram> &programs,
                        const std::vector<uint16_t> &recordNumbers = {}, int emmPids = 1)
{
    // The body is built before the header because the header's first word is the length of the
    // whole section.
    QByteArray body;
    // The list of number and PMT PID pairs comes complete before the first record, so a reader
    // knows the listed programs before it meets a record to match with them.
    for (const BlockProgram &p : programs) {
        put16(body, p.number);
        put16(body, p.pmt);
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const BlockProgram &p = programs[i];
        // 92 is the record without PIDs: five words (10 bytes, this length included), two names of
        // 40 and the PID count word. Each PID adds a type word and a PID word, so a program with
        // one PID gives 96.
        put16(body, uint16_t(92 + 4 * p.pids.size()));
        // When record numbers are given there must be one for each program, since they are read by
        // the same index.
        put16(body, recordNumbers.empty() ? p.number : recordNumbers[i]);
        put16(body, 0);
        put16(body, p.pcr);
        put16(body, 1);
        body += name40("Service");
        body += name40("Provider");
        put16(body, uint16_t(p.pids.size()));
        for (const Pid &pid : p.pids) {
            put16(body, pid.streamType);
            put16(body, pid.pid);
        }
    }
    // The EMM count is followed by that many PIDs counting up from 0x0123, so a test can tell from
    // the last one that the whole list was read: with 51 of them it is 0x0123 + 50 = 0x0155.
    put16(body, uint16_t(emmPids));
    for (int j = 0; j < emmPids; ++j)
        put16(body, uint16_t(0x0123 + j));
    QByteArray section;
    // 8 is the size of the four header words, this length among them. The port word then starts at
    // byte 4 and the program count at byte 6, which the decoding tests rely on when they damage a
    // section.
    put16(section, uint16_t(8 + body.size()));
    put16(section, 0x55);
    put16(section, port);
    put16(section, uint16_t(programs.size()));
    return section + body;
}

// Puts program k of an input port in place with number 100 + k and PMT PID 500 + k. The head is
// written again on each call, with the larger of the old count and k + 1, so adding a further
// program does not lower the count of those already there.
void addProgram(MuxScrData &d, int port, int k, uint16_t pcr, std::vector<Pid> pids)
{
    mux::InputPortTable &in = d.input(port);
    in.setHead(100, 1, uint16_t(port), uint16_t(std::max(in.programCount(), k + 1)));
    in.setProgram(k, uint16_t(100 + k), uint16_t(500 + k), pcr, 1, "Name", "Prov", pids);
}

// Adds one input program to the output the way a tree selection does. The node's state word holds
// 0x13 above the low 16 bits, the program index in the second byte and the port in the lowest:
// port 1, program 1 is 0x130101. The callback just answers true, so the test's own input tables
// are used as they stand.
mux::AssignReport add(MuxScrData &d, int port, int k, bool encoders)
{
    const mux::SelectedInputNode node{1, 0x130000u + uint32_t(port) + 256u * uint32_t(k)};
    return AddSelected(d, std::span(&node, 1), encoders, [](int, int) { return true; });
}

// Gives the stream PIDs in table order. The PCR PID is not among them unless a stream carries it,
// so tests check that one separately.
std::vector<uint16_t> outputPids(const MuxScrData &d, int slot)
{
    std::vector<uint16_t> pids;
    for (int t = 0; t < d.output().pidCount(slot); ++t)
        pids.push_back(d.output().pidU16(slot, t, mux::OutputPidField::OutputPid));
    return pids;
}

// The callbacks keep the pointer, not a copy of the list, so the list must outlive the dialogs. A
// confirm is noted as title and text joined by a bar, an inform as its text alone; tests that need
// an inform's title replace that callback.
SendDialogs answering(bool yes, QStringList *asked)
{
    SendDialogs dialogs;
    dialogs.inform = [asked](const QString &, const QString &text) { *asked << text; };
    dialogs.confirm = [asked, yes](const QString &title, const QString &text) {
        *asked << title + QLatin1Char('|') + text;
        return yes;
    };
    return dialogs;
}

} // namespace

// ---- numbering ----

TEST(MuxScrNumbering, PortOneWithoutEncoderBoards)
{
    MuxScrData d;
    addProgram(d, 1, 0, 20, {{2, 30}, {4, 31}, {4, 32}, {6, 33}});
    addProgram(d, 1, 1, 40, {{2, 41}, {4, 42}});
    add(d, 1, 0, false);
    add(d, 1, 1, false);
    const mux::OutputTSTable &out = d.output();
    // The expected numbers follow from each other. The PMT PID is the program number plus 256 (81
    // gives 337). Neither input PCR PID, 20 or 40, is one of the program's streams, so the PCR
    // takes a PID of its own before them: the first program uses 1409 to 1413, five PIDs, and the
    // second goes on at 1414.
    EXPECT_EQ(out.outputProgramNumber(0), 81);
    EXPECT_EQ(out.outputProgramNumber(1), 82);
    EXPECT_EQ(out.pmtPid(0), 337);
    EXPECT_EQ(out.pmtPid(1), 338);
    EXPECT_EQ(out.outputPcrPid(0), 1409);
    EXPECT_EQ(out.outputPcrPid(1), 1414);
    EXPECT_EQ(outputPids(d, 0), (std::vector<uint16_t>{1410, 1411, 1412, 1413}));
    EXPECT_EQ(outputPids(d, 1), (std::vector<uint16_t>{1415, 1416}));
}

TEST(MuxScrNumbering, BandsPerPort)
{
    struct Case {
        int port;
        bool encoders;
        int pcr;
        int stream;
    };
    // The rows for ports 2 and 9 without encoder boards start PCRs and streams at different PIDs,
    // so a mix-up of the two fields shows there. The boards also move the bands between ports:
    // port 8 with them starts at 1409, port 10 with them at 4101 like port 3 without.
    const Case cases[] = {
        {0, false, 768, 768},   {2, false, 1909, 1859}, {3, false, 4101, 4101}, {9, false, 7101, 6801},
        {3, true, 1008, 1008},  {8, true, 1409, 1409},  {9, true, 1909, 1909},  {10, true, 4101, 4101},
    };
    for (const Case &c : cases) {
        const mux::PidBands b = PidBandsFor(c.port, c.encoders);
        EXPECT_EQ(b.pcr, c.pcr) << c.port << " " << c.encoders;
        EXPECT_EQ(b.stream, c.stream) << c.port << " " << c.encoders;
    }
}

TEST(MuxScrNumbering, EncoderPortThree)
{
    MuxScrData d;
    addProgram(d, 3, 0, 20, {{2, 30}, {4, 31}});
    add(d, 3, 0, true);
    // 241 is 80 x 3 + 1, as port 1 above starts at 80 x 1 + 1 = 81. The boards change the PID band
    // but not this pattern. The PCR takes the band's first PID, 1008, and the streams follow it.
    EXPECT_EQ(d.output().outputProgramNumber(0), 241);
    EXPECT_EQ(d.output().pmtPid(0), 497);
    EXPECT_EQ(d.output().outputPcrPid(0), 1008);
    EXPECT_EQ(outputPids(d, 0), (std::vector<uint16_t>{1009, 1010}));
}

TEST(MuxScrNumbering, SharedAudioAndPcrOnVideo)
{
    MuxScrData d;
    // Both conditions under test sit in these two lines: each program's PCR PID equals its video
    // PID (30 and 40), and audio PID 50 is listed by both programs of the same port.
    addProgram(d, 0, 0, 30, {{2, 30}, {4, 50}});
    addProgram(d, 0, 1, 40, {{2, 40}, {4, 50}});
    add(d, 0, 0, false);
    add(d, 0, 1, false);
    // The PCR rides on the video PID.
    EXPECT_EQ(d.output().outputPcrPid(0), outputPids(d, 0)[0]);
    // Both programs give the shared audio PID one output PID.
    EXPECT_EQ(outputPids(d, 1)[1], outputPids(d, 0)[1]);
}

TEST(MuxScrNumbering, SameProgramTwiceIsAddedOnceAndEmmPids)
{
    MuxScrData d;
    addProgram(d, 1, 0, 20, {{2, 30}});
    d.input(1).setEmmPids(std::vector<uint16_t>{0x100, 0x101});
    // The second add finds the program on the output already. The PMT count is checked along with
    // the program count, because a second PMT for the same program would leave the two out of
    // step.
    add(d, 1, 0, false);
    add(d, 1, 0, false);
    EXPECT_EQ(d.output().programCount(), 1);
    EXPECT_EQ(d.outputPsi().pmt.size(), 1u);
    // An EMM node is coded like a program node but with 0x12 on top: port 1, entry 1, which is
    // input PID 0x101. Its output PID is 8000 + 50 x port + entry, here 8051.
    const mux::SelectedInputNode emm{1, 0x120000u + 1u + 256u * 1u};
    AddSelected(d, std::span(&emm, 1), false, [](int, int) { return true; });
    ASSERT_EQ(d.output().emmCount(), 1);
    EXPECT_EQ(d.output().emm(0).outputEmmPid, 8000 + 50 + 1);
    EXPECT_EQ(d.output().emm(0).inputEmmPid, 0x101);
}

// The 51st EMM PID of a port is numbered as the first of the next port:
// the one added second is left out and named, never given the same PID.
TEST(MuxScrNumbering, AnEmmWhoseOutputPidIsTakenIsLeftOut)
{
    MuxScrData d;
    // Entry 50 is the last of the 51. With 50 output PIDs to a port it would get 8000 + 50 + 50 =
    // 8100, the same as entry 0 of port 2, 8000 + 100 + 0.
    std::vector<uint16_t> port1(51);
    for (std::size_t j = 0; j < port1.size(); ++j)
        port1[j] = uint16_t(0x100 + j);
    d.input(1).setHead(100, 1, 1, 0);
    d.input(1).setEmmPids(port1);
    d.input(2).setHead(100, 1, 2, 0);
    d.input(2).setEmmPids(std::vector<uint16_t>{0x300});
    const auto emmNode = [](int port, int n) {
        return mux::SelectedInputNode{1, 0x120000u + uint32_t(port) + 256u * uint32_t(n)};
    };
    // Port 2's entry goes in first and so holds 8100; the clash must then fall on port 1's entry.
    // In the other order port 2's would be the one left out.
    const mux::SelectedInputNode first = emmNode(2, 0);
    std::vector<uint16_t> conflicts;
    AddSelected(d, std::span(&first, 1), false, [](int, int) { return true; }, &conflicts);
    // The same EMM PID twice in one add is added once, without a message.
    const mux::SelectedInputNode both[] = {emmNode(1, 49), emmNode(1, 50), emmNode(1, 49)};
    AddSelected(d, both, false, [](int, int) { return true; }, &conflicts);
    ASSERT_EQ(d.output().emmCount(), 2);
    EXPECT_EQ(d.output().emm(0).outputEmmPid, 8000 + 100);
    EXPECT_EQ(d.output().emm(1).outputEmmPid, 8000 + 50 + 49);
    EXPECT_EQ(conflicts, std::vector<uint16_t>{8000 + 100});
}

TEST(MuxScrNumbering, RemoveKeepsTypedInPrograms)
{
    MuxScrData d;
    addProgram(d, 0, 0, 20, {{2, 30}});
    addProgram(d, 0, 1, 21, {{2, 31}});
    add(d, 0, 0, false);
    add(d, 0, 1, false);
    // Input port 255 is what makes slot 1 count as typed in. Both slots are then handed to the
    // removal, and the kept program stays in slot 1: the emptied slot 0 is not closed up.
    d.output().setSlotU16(1, mux::OutputSlot::InputPort, 255);
    const OutputNodeRef nodes[] = {{TreeNodeKind::Program, 0}, {TreeNodeKind::Program, 1}};
    RemoveNodes(d, nodes, [](int, int) { return true; });
    EXPECT_FALSE(d.output().used(0));
    EXPECT_TRUE(d.output().used(1));
    EXPECT_EQ(d.output().programCount(), 1);
}

// ---- decoding ----

TEST(MuxScrDecoding, UnlistedProgramNumberLandsInTheLastSlot)
{
    // The list names programs 7 and 8, but the second record calls itself 99. That record's data
    // ends up in slot 79, the last of 80, while slot 1, meant for program 8, gets no PIDs.
    const QByteArray block =
        inputSection(1, {{7, 0x100, 0x101, {{2, 0x101}}}, {8, 0x200, 0x201, {{4, 0x202}}}}, {7, 99});
    LoadResult load;
    // The block sits in a larger buffer padded with zeros, and only the length tells how much of
    // it counts. The raw copy kept in the data has a fixed size, with the true length held beside
    // it.
    load.slot[2] = block.leftJustified(65534, '\0');
    load.length[1] = qint32(block.size());
    MuxScrData d;
    EXPECT_TRUE(TakeLiveLoad(d, load, 0));
    const mux::InputPortTable &in = d.input(1);
    EXPECT_EQ(in.programCount(), 2);
    EXPECT_EQ(in.pcrPid(0), 0x101);
    EXPECT_EQ(in.pidCount(1), 0);
    EXPECT_EQ(in.pcrPid(79), 0x201);
    EXPECT_EQ(in.emmPid(0), 0x0123);
    EXPECT_EQ(d.rawInputLength, block.size());
    EXPECT_EQ(d.rawInput.size(), RawInputSize);
}

// Ports carry up to 51 EMM PIDs; a port record that cannot be read is
// refused alone and the other ports keep what they read.
TEST(MuxScrDecoding, InputPortRecordsAreRefusedAlone)
{
    const BlockProgram one{7, 0x100, 0x101, {{2, 0x101}}};
    // Port 2's section is sound in each case, placed before or after the bad one, so the checks on
    // port 2 show that a refused neighbour does not stop the reading.
    const QByteArray port2 = inputSection(2, {one});
    QByteArray tooManyPrograms = inputSection(1, {one});
    // Byte 6 is the low byte of the program count, after the length, the 0x55 word and the port.
    // 81 is one more than the 80 slots of an input table.
    tooManyPrograms[6] = char(81); // the program count word
    // The cut section loses three bytes while its length word still claims them. In the last case
    // the length is 4, less than the four header words, so reading stops there: port 1 stays empty
    // but is not listed as refused, unlike in the three refusals above it.
    const struct Case {
        const char *name;
        QByteArray block;
        std::vector<int> refused;
        int port1Emms; // -1: port 1 left empty
    } cases[] = {
        {"51 EMM PIDs", inputSection(1, {one}, {}, 51) + port2, {}, 51},
        {"52 EMM PIDs", inputSection(1, {one}, {}, 52) + port2, {1}, -1},
        {"81 programs", tooManyPrograms + port2, {1}, -1},
        {"record past the end", port2 + inputSection(1, {one}).chopped(3), {1}, -1},
        {"a length word below 8 ends the block", port2 + QByteArray("\x04\x00\x01\x00\x01\x00", 6), {}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult load;
        load.slot[2] = c.block.leftJustified(65534, '\0');
        load.length[1] = qint32(c.block.size());
        MuxScrData d;
        EXPECT_TRUE(TakeLiveLoad(d, load, 0));
        EXPECT_EQ(d.refusedInputPorts, c.refused);
        EXPECT_EQ(d.input(2).programCount(), 1);
        EXPECT_EQ(d.input(2).pcrPid(0), 0x101);
        EXPECT_EQ(d.input(1).hasData(), c.port1Emms >= 0);
        if (c.port1Emms >= 0) {
            EXPECT_EQ(d.input(1).emmCount(), c.port1Emms);
            EXPECT_EQ(d.input(1).emmPid(c.port1Emms - 1), 0x0123 + c.port1Emms - 1);
        }
    }
}

// Two records: the second would fill the table from slot 0 again over the
// first, and the table would go back without the first's programs. The
// block does not read: the table stays empty and is never sent.
TEST(MuxScrDecoding, SecondOutputSectionDoesNotRead)
{
    MuxScrData first, second;
    addProgram(first, 0, 0, 20, {{2, 30}});
    addProgram(first, 0, 1, 21, {{2, 31}});
    add(first, 0, 0, false);
    add(first, 0, 1, false);
    addProgram(second, 2, 0, 22, {{4, 32}});
    add(second, 2, 0, false);
    // Each half is a complete block that reads well on its own, so the refusal can only come from
    // the two standing together. The output block travels in slot 6 with its length in entry 2,
    // apart from the input block's slot 2 and entry 1.
    const QByteArray block = mux::BuildOutputBlock(first.output()).value() + mux::BuildOutputBlock(second.output()).value();
    LoadResult load;
    load.slot[6] = block;
    load.length[2] = qint32(block.size());
    MuxScrData d;
    EXPECT_FALSE(TakeLiveLoad(d, load, 0));
    EXPECT_TRUE(d.outputUnread);
    EXPECT_EQ(d.output().usedCount(), 0);
}

TEST(MuxScrDecoding, BitrateWordsFollowTheEncoderBoards)
{
    LoadResult load;
    // Ten port rates are offered both times. With the encoder board bit set only three are taken;
    // without it all ten. The same data object takes both loads, so the second must also replace
    // the shorter list left by the first.
    load.portBitRates = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    load.progBitRates = {100};
    MuxScrData d;
    EXPECT_TRUE(TakeLiveLoad(d, load, 0x04));
    EXPECT_EQ(d.portRates.size(), 3);
    EXPECT_TRUE(TakeLiveLoad(d, load, 0));
    EXPECT_EQ(d.portRates.size(), 10);
    EXPECT_EQ(d.progRates, QList<quint32>{100});
}

TEST(MuxScrDecoding, VersionGate)
{
    EXPECT_FALSE(OtherSdtSupported(QStringLiteral("2.2.9")));
    EXPECT_TRUE(OtherSdtSupported(QStringLiteral("2.3.0")));
    EXPECT_FALSE(OtherSdtSupported(QStringLiteral("2.10.0")));
    EXPECT_FALSE(OtherSdtSupported(QString()));
}

// ---- trees ----

TEST(MuxScrTrees, EmmEntriesInAscendingOutputPidWithHexTexts)
{
    MuxScrData d;
    // The comma joins both calls into one loop body: the entry is written at the current count,
    // and the count is raised after it. The PIDs go in out of order, so that the tree has
    // something to sort.
    for (uint16_t pid : {8051, 8000, 8050})
        d.output().setEmm(d.output().emmCount(), {1, 0, 291, 0, pid}), d.output().setEmmCount(d.output().emmCount() + 1);
    const TreeNode root = BuildOutputTree(d, 0, 0, false);
    ASSERT_EQ(root.children.size(), 4u); // TS ID and three EMM entries
    EXPECT_EQ(root.children[1].text, QStringLiteral("EMM PID:8000[0x1F40]"));
    EXPECT_EQ(root.children[2].text, QStringLiteral("EMM PID:8050[0x1F72]"));
    EXPECT_EQ(root.children[3].text, QStringLiteral("EMM PID:8051[0x1F73]"));
    const TreeNode &emm = root.children[3];
    EXPECT_EQ(emm.children[0].text, QStringLiteral("Input Port:2"));
    EXPECT_EQ(emm.children[1].text, QStringLiteral("Input Value:291[0x0123]"));
    // The index part is 0 because 8051 was entered first in the table, although the tree shows it
    // last. A state built from the place in the tree would point at another entry.
    EXPECT_EQ(emm.state, 0x120000u + 16u + 256u * 0u);
    EXPECT_EQ(emm.image, Image::OutputEmm);
}

TEST(MuxScrTrees, ContentImagesAndScrambling)
{
    MuxScrData d;
    addProgram(d, 0, 0, 30, {{27, 30}, {3, 31}});
    add(d, 0, 0, false);
    EXPECT_EQ(BuildOutputTree(d, 0x10, 0, true).children[1].image, Image::H264);
    // Mode 1 is the program scrambled as a whole. The image and the tick are read from the slot
    // when the tree is built, so a new tree is needed to see them. With the last argument false
    // the same slot shows neither.
    d.output().setSlotU16(0, mux::OutputSlot::ScrambleMode, 1);
    const TreeNode prog = BuildOutputTree(d, 0x10, 0, true).children[1];
    EXPECT_EQ(prog.image, Image::ScrambledH264);
    EXPECT_EQ(prog.check, 2);
    EXPECT_EQ(prog.state, 0x130000u + 2u);
    EXPECT_EQ(prog.children[0].text, NewMuxTexts::InputPortAsiIn + QStringLiteral("1"));
    // Without scrambling: no box and no scrambled image.
    const TreeNode plain = BuildOutputTree(d, 0, 0, false).children[1];
    EXPECT_EQ(plain.check, 0);
    EXPECT_EQ(plain.image, Image::H264);
    // The last video type in the list decides: 2 then 27 gives H264, 27 then 2 gives Video. An
    // audio type does not take over, as the program above with 27 and 3 shows, and a list with
    // type 6 alone counts as having no stream to picture.
    EXPECT_EQ(ContentImage({2, 27}), Image::H264);
    EXPECT_EQ(ContentImage({27, 2}), Image::Video);
    EXPECT_EQ(ContentImage({3, 2}), Image::Video);
    EXPECT_EQ(ContentImage({6}), Image::NoStream);
}

TEST(MuxScrTrees, InputRootsAlarmsAndBitrates)
{
    MuxScrData d;
    // With encoder boards the three rates belong to the ASI ports, which start at root 8. Root 9
    // is therefore the second ASI input and takes the second rate, 2000.
    d.portRates = {1000, 2000, 3000};
    const quint64 alarm = (quint64(1) << 57) | (quint64(1) << 25);
    const std::vector<TreeNode> roots = BuildInputTree(d, 0x08, alarm);
    ASSERT_EQ(roots.size(), 11u);
    EXPECT_EQ(roots[0].text, QStringLiteral("ENC IN 1"));
    EXPECT_EQ(roots[9].text, QStringLiteral("ASI IN 2  (Bitrate:2000Kbps)"));
    EXPECT_EQ(roots[9].image, Image::AlarmedRoot);
    // The rate is packed into the state above the low byte: 9 + 16 + 256 x 2000 = 512025. Code
    // that reads the port from a state must mask the upper part off first.
    EXPECT_EQ(roots[9].state, 9u + 16u + 256u * 2000u);
    EXPECT_EQ(roots[8].image, Image::Root);
    EXPECT_TRUE(roots[9].children.empty()); // no section
}

TEST(MuxScrTrees, OutputSumSkipsProgramsWithoutBitrate)
{
    MuxScrData d;
    addProgram(d, 0, 0, 20, {{2, 30}});
    addProgram(d, 0, 1, 21, {{2, 31}});
    add(d, 0, 0, false);
    add(d, 0, 1, false);
    // One rate for two programs: the second has none to add, and the sum must not read past the
    // end of the list.
    d.progRates = {700};
    EXPECT_EQ(OutputBitrateSum(d), 700u);
    EXPECT_EQ(BuildOutputTree(d, 0, 0, false).text, QStringLiteral("ASI OUT(Bitrate:700Kbps)"));
}

// ---- program send ----

TEST(MuxScrSend, OnlyTheCatReadSendsMaskOne)
{
    MuxScrData d;
    d.outputPsi().catLoaded = true;
    QStringList asked;
    const auto args = PrepareProgramSend(d, false, false, answering(true, &asked));
    ASSERT_TRUE(args);
    EXPECT_EQ(args->changeMask, 1u);
    EXPECT_EQ(args->operation, T::SetMuxScrProg);
    // Entry 3 holds the PMT sections, sent empty because only the CAT was read. The raw input
    // block in table entry 7 is left out altogether, since it goes with the backup mode alone.
    EXPECT_TRUE(OpBlock(args->data[3])->isEmpty());
    EXPECT_FALSE(OpPresent(args->table[7]));
    EXPECT_TRUE(asked.isEmpty());
}

TEST(MuxScrSend, AnOutputBlockThatDidNotDecodeSendsNoPrograms)
{
    MuxScrData programs;
    addProgram(programs, 0, 0, 20, {{2, 30}});
    add(programs, 0, 0, false);
    QByteArray block = mux::BuildOutputBlock(programs.output()).value();
    block[4] = char(0xFF); // a program count past the table's 80 slots
    block[5] = char(0xFF);
    LoadResult load;
    load.slot[6] = block;
    load.length[2] = qint32(block.size());
    MuxScrData d;
    ASSERT_FALSE(TakeLiveLoad(d, load, 0));
    // A read CAT alone is enough to make a send, as the test above shows. With it set here, the
    // refusal must come from the output block and not from having nothing to send.
    d.outputPsi().catLoaded = true;
    TDevicenode node;
    node.SoftwareVersion = "2.3.0";
    for (const bool applyAll : {false, true}) {
        QStringList asked;
        SendDialogs dialogs = answering(true, &asked);
        dialogs.deviceName = QStringLiteral("MuxScr 7");
        // The box of the program send is titled with the device's name.
        dialogs.inform = [&asked](const QString &title, const QString &text) { asked << title + '|' + text; };
        const std::optional<OperationArgs> args = applyAll ? PrepareApplyAll(d, node, false, false, dialogs)
                                                           : PrepareProgramSend(d, false, false, dialogs);
        EXPECT_FALSE(args) << applyAll;
        EXPECT_EQ(asked, QStringList{"MuxScr 7|ErrorInSettingParam\r\nMuxScrOutputTS OutputPort1"}) << applyAll;
    }
    FamilyBackupTables saved;
    CollectFamilyTables(d, saved, 1);
    EXPECT_TRUE(saved.outputRefused);  // nor saved as an empty table
}

// A step the device took in part leaves the output PMTs out of step with
// the programs (a reload reads them so): the Apply sends one PMT per
// program, each program keeping the PMT it has and one without getting one
// derived from its input, where every Apply used to be refused.
TEST(MuxScrSend, PmtsOutOfStepWithTheProgramsAreBuiltFromThem)
{
    namespace B = muxscrblocks;
    struct Case {
        const char *name;
        int programs;
        int pmtsDropped;   // from the front of the held PMTs
        bool strayPmt;     // a PMT of no program held too
    };
    const Case cases[] = {{"no PMT", 1, 1, false},
                          {"one of two PMTs missing", 2, 1, false},
                          {"a PMT of no program", 1, 0, true},
                          {"a stray PMT in place of one", 2, 1, true}};
    for (const Case &c : cases) {
        MuxScrData d;
        for (int k = 0; k < c.programs; ++k) {
            addProgram(d, 0, k, uint16_t(20 + k), {{2, uint16_t(30 + k)}});
            add(d, 0, k, false);
        }
        mux::OutputPortPsi &ps = d.outputPsi();
        ps.pmtLoaded = true;
        ASSERT_EQ(ps.pmt.size(), std::size_t(c.programs)) << c.name;
        // Copied before PMTs are dropped. Dropping starts at the front, so with two programs this
        // one is still held when the send begins; with one program and no PMT left, the derived
        // PMT must come out with the same number.
        const psi::TPMTSection kept = ps.pmt.back();
        if (c.strayPmt) {
            psi::TPMTSection stray = kept;
            stray.header.bytes[3] = 0x03;  // program 999
            stray.header.bytes[4] = 0xE7;
            // The stray goes in at the back before the front is cut, so it survives the cut. In
            // the last case two PMTs then stand beside two programs: the counts agree, and only
            // comparing the program numbers reveals the mismatch.
            ps.pmt.push_back(stray);
        }
        ps.pmt.erase(ps.pmt.begin(), ps.pmt.begin() + c.pmtsDropped);
        QStringList asked;
        const std::optional<OperationArgs> args = PrepareProgramSend(d, false, false, answering(true, &asked));
        ASSERT_TRUE(args) << c.name << ": " << asked.join('|').toStdString();
        EXPECT_TRUE(asked.isEmpty()) << c.name;
        EXPECT_TRUE(args->changeMask & mux::SendBit::PMT) << c.name;
        const auto sent = B::DecodeSections(*OpBlock(args->data[3]));
        ASSERT_TRUE(sent) << c.name;
        std::vector<unsigned> numbers, expected;
        // A section that is not a PMT is noted as 0, so it would spoil the comparison instead of
        // passing unseen. The comparison also fixes the order: PMTs go out in the order of the
        // program slots.
        for (const B::Section &sec : *sent)
            numbers.push_back(sec.tableId == 2 ? sec.extension : 0);
        for (int k = 0; k < c.programs; ++k)
            expected.push_back(d.output().outputProgramNumber(k));
        EXPECT_EQ(numbers, expected) << c.name;
        // The window holds what it sent: a PMT and its PID per program.
        ASSERT_EQ(ps.pmt.size(), std::size_t(c.programs)) << c.name;
        ASSERT_EQ(ps.pmtPids.size(), std::size_t(c.programs)) << c.name;
        for (int k = 0; k < c.programs; ++k)
            EXPECT_EQ(ps.pmt[std::size_t(k)].header.idField(), d.output().outputProgramNumber(k)) << c.name;
        EXPECT_EQ(ps.pmt.back().header.idField(), kept.header.idField()) << c.name;
    }
}

// A PMT out of step that cannot be built (its input's PMT, loaded since,
// derives one past a section's length) is refused with the port named, and
// nothing changes.
TEST(MuxScrSend, APmtOutOfStepThatCannotBeBuiltIsRefusedNamingThePort)
{
    MuxScrData d;
    addProgram(d, 0, 0, 20, {{2, 30}});
    add(d, 0, 0, false);
    mux::OutputPortPsi &ps = d.outputPsi();
    ASSERT_EQ(ps.pmt.size(), 1u);
    // The copy comes from the output's PMT and so bears the output program number. It is set back
    // to 100, the input program's number, so that it can be found as the source for the missing
    // PMT.
    psi::TPMTSection input = ps.pmt[0];
    input.header.bytes[3] = 0;  // the input program 100
    input.header.bytes[4] = 100;
    psi::TDescriptorSlot large;
    large.tag = 0x05;
    large.length = 250;
    // Five descriptors of 250 bytes plus 2 for tag and length make 1260 bytes, beyond the 1021
    // that the section length of a PMT allows.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(input.programDescriptors.push_back(large));
    input.setProgramInfoLength(5 * 252);
    mux::InputPortPsi &in = d.tables->inputPsi[0];
    in.pmt = {input};
    in.pmtPids = {500};
    in.pmtLoaded = true;
    ps.pmtLoaded = true;
    ps.pmt.clear();
    ps.pmtPids.clear();
    // Taken after the setup and before the send, so the comparison at the end shows whether the
    // refused send wrote into the output table.
    const QByteArray outputBefore = d.output().bytes();
    QStringList asked;
    SendDialogs dialogs = answering(true, &asked);
    dialogs.inform = [&asked](const QString &title, const QString &text) { asked << title + '|' + text; };
    EXPECT_FALSE(PrepareProgramSend(d, false, false, dialogs));
    EXPECT_EQ(asked, QStringList{OutputPortTitle(QString()) + '|' + T::PMTNOMatchWithProg});
    EXPECT_TRUE(ps.pmt.empty());
    EXPECT_EQ(d.output().bytes(), outputBefore);
    EXPECT_EQ(d.changeMask, 0u);
}

// Only the input ports the backup file held go out: a port it did not hold
// would go out as empty tables over the device's.
TEST(MuxScrSend, BackupModeAddsTheHeldInputPortsAndRawBlock)
{
    struct Case {
        std::vector<int> held;
        bool boards;
        quint32 mask;
    };
    // Port p has mask bit 4 + p. Without boards ports 0 to 9 count, giving 0x3FF0; port 3 not held
    // clears 0x80, and port 10 held adds nothing. With boards only ports 8 to 10 count, giving
    // 0x7000, so port 0 in the fourth case leaves no bit.
    const Case cases[] = {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, 0x3FF0u},
                          {{0, 1, 2, 4, 5, 6, 7, 8, 9, 10}, false, 0x3FF0u & ~0x80u},
                          {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true, 0x7000u},
                          {{0, 8, 9}, true, 0x3000u},
                          {{}, false, 0u}};
    for (const Case &c : cases) {
        MuxScrData d;
        // The buffer has its full fixed size but only 40 bytes count, and the block sent is cut to
        // those 40. The list of input blocks keeps one place per port even for ports not held; the
        // mask alone tells which are meant.
        d.rawInput = QByteArray(RawInputSize, 'x');
        d.rawInputLength = 40;
        for (const int p : c.held)
            d.inputAllLoaded[std::size_t(p)] = true;
        QStringList asked;
        const auto args = PrepareProgramSend(d, true, c.boards, answering(true, &asked));
        ASSERT_TRUE(args);
        EXPECT_EQ(args->changeMask, c.mask) << c.held.size() << " held, boards " << c.boards;
        EXPECT_EQ(OpBlock(args->table[7])->size(), 40);
        EXPECT_EQ(OpBlocks(args->table[3])->size(), MaxInputPorts);
    }
}

TEST(MuxScrSend, OversizedNitAsksAndNoSendsNothing)
{
    MuxScrData d;
    mux::OutputPortPsi &ps = d.outputPsi();
    ps.nitLoaded = true;
    // Five sections of 80 transport streams pass 2048 bytes.
    ps.nit = nitfixture::OversizedNit();
    QByteArray built;
    // The build itself succeeds above 2048 bytes. The limit is a question put to the user by the
    // send, so the No answer is what stops it, and the output block must still be empty
    // afterwards.
    EXPECT_TRUE(psi::BuildNITSections(ps.nit, built));
    ASSERT_GT(built.size(), 2048);
    QStringList asked;
    EXPECT_FALSE(PrepareProgramSend(d, false, false, answering(false, &asked)));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("OutputPort1 NIT|ExceedLengthLimit 2048\r\nConfirmDataLost"));
    EXPECT_TRUE(d.outputBlock.isEmpty());
}

TEST(MuxScrSend, OverflowCheck)
{
    MuxScrData d;
    EXPECT_FALSE(OutputWillOverflow(d));
    addProgram(d, 0, 0, 20, {{2, 30}});
    add(d, 0, 0, false);
    d.progRates = {2000};
    // The first two parameter bytes are the output rate, low byte first: 0x03E8 is 1000. A sum of
    // 2000 overflows while 1500 does not, so the check allows some excess; a plain comparison with
    // the rate would fail the last line.
    d.param[0] = char(0xE8); // 1000 kbps
    d.param[1] = char(0x03);
    EXPECT_TRUE(OutputWillOverflow(d));
    d.progRates = {1500};
    EXPECT_FALSE(OutputWillOverflow(d));
}

// An SDT of 160 sections of 80 services builds to more than 65536 bytes.
psi::SDTArray OversizedSdt()
{
    psi::SDTArray sdt(160);
    for (std::size_t i = 0; i < sdt.size(); ++i) {
        psi::TSDTSection s;
        // The length covers what follows its own field: 5 bytes of header, 3 for the network ID
        // and a reserved byte, 5 for each of 80 services and 4 of CRC, 412 in all. With the 3
        // bytes before it a section takes 415, and 160 of them make 66400, just past 65536.
        const int length = 5 + 3 + 5 * 80 + 4;
        s.header.bytes = {0x42, uint8_t(0xF0 | (length >> 8)), uint8_t(length & 0xFF), 0x00, 0x01, 0xC1,
                          uint8_t(i), uint8_t(sdt.size() - 1)};
        s.originalNetworkId.set(1);
        for (int k = 0; k < 80; ++k) {
            psi::TSDTService service;
            service.serviceId.set(uint16_t(1000 + k));
            // The low 12 bits, the descriptor length, are zero, which keeps a service at the 5
            // bytes counted above.
            service.statusAndLength.set(0x8000);
            s.services.push_back(service);
        }
        sdt[i].push_back(s);
    }
    return sdt;
}

// One program on input port 1 and one on port 2, both on the output.
void addTwoPortPrograms(MuxScrData &d)
{
    // Two ports are used so that a parse of port 1 takes one program away and leaves the other,
    // which the parse tests below can then tell apart.
    addProgram(d, 1, 0, 20, {{2, 30}});
    addProgram(d, 2, 0, 21, {{2, 31}});
    add(d, 1, 0, false);
    add(d, 2, 0, false);
}

// "Parse Program" with an SDT above 65536 bytes: No keeps the SDT bytes held
// before, and they go with their change bit; Yes sends the new ones.
TEST(MuxScrParse, SdtLengthQuestionNoSendsTheBytesHeldBefore)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        oldmuxtest::AnsweringSink sink;
        sink.answer = yes ? ResultYes : ResultNo;
        // The guard puts the sink in place before the parse runs, so that the length question
        // reaches it and gets the chosen answer instead of opening a box.
        oldmuxtest::SinkGuard guard(&sink);
        MuxScrData d;
        addTwoPortPrograms(d);
        mux::OutputPortPsi &ps = d.outputPsi();
        ps.sdt = OversizedSdt();
        ps.sdtLoaded = true;
        ps.sdtBytes = QByteArray("held before");
        QByteArray built;
        ASSERT_TRUE(psi::BuildSDTSections(ps.sdt, built));
        ASSERT_GT(built.size(), 65536);
        mux::ParseData parse;
        const mux::ParseLoaders loaders{[](int) { return true; }, [](int) { return true; }};
        std::unique_ptr<mux::NewMuxTables> parsed;
        // The byte array is the list of ports to parse, here port 1 alone. The loaders only report
        // success, so the parse works on the tables set up above.
        ASSERT_TRUE(PrepareFamilyParse(d, QByteArray(1, char(1)), loaders, CaPidOwnersOf(d), parse, parsed));
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].Title, "OutputPort1 SDT");
        EXPECT_TRUE(parse.changeMask & mux::SendBit::SDT);
        if (yes)
            EXPECT_GT(parse.outputSdt.value(0).size(), 65536);
        else
            EXPECT_EQ(parse.outputSdt.value(0), QByteArray("held before"));
        // The parse leaves its tables apart; the window's stay as they were.
        EXPECT_EQ(parsed->outputs[0].usedCount(), 1);
        EXPECT_EQ(d.output().usedCount(), 2);
    }
}

// A parse sends no parameters and no lookup table: the program it leaves
// on the output meets the tables the device's block sends and the lookup
// rows the device holds. Port 2's program keeps its stream on output PID
// 16 while port 1's is parsed away.
TEST(MuxScrParse, LeftTableMeetsTheTablesAndRowsTheDeviceHolds)
{
    // Bit 2 of parameter byte 6 turns the NIT on. The NIT travels on PID 16, which is why a stream
    // left on that output PID clashes as soon as the bit is set.
    constexpr uint8_t nitOn = 0x04, nitOff = 0x00;
    const QByteArray rowOn16("\x02\x00\x34\x12\x10\x00", 6); // input 2, PID 0x1234 onto 16
    // The last word is the output PID, low byte first: 00 10 is 0x1000, not 16. Input and input
    // PID match the other row, so the output PID alone decides between the two cases.
    const QByteArray rowElsewhere("\x02\x00\x34\x12\x00\x10", 6);
    const struct {
        const char *what;
        uint8_t enables;
        std::optional<QByteArray> lut;
        bool taken;
    } cases[] = {
        {"the device sends no NIT", nitOff, std::nullopt, true},
        {"the device sends the NIT", nitOn, std::nullopt, false},
        {"a held lookup row onto 16", nitOff, rowOn16, false},
        {"a held lookup row elsewhere", nitOff, rowElsewhere, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        oldmuxtest::AnsweringSink sink;
        oldmuxtest::SinkGuard guard(&sink);
        MuxScrData d;
        addTwoPortPrograms(d);
        int kept = -1;
        // The slot is looked up by input port instead of being assumed, as it depends on where the
        // add placed the program.
        for (int slot = 0; slot < mux::MaxPrograms; ++slot)
            if (d.output().used(slot) && d.output().inputPort(slot) == 2)
                kept = slot;
        ASSERT_GE(kept, 0);
        // Written straight into the table, because numbering by the add would not give a stream a
        // PID as low as 16.
        ASSERT_TRUE(d.output().setPidU16(kept, 0, mux::OutputPidField::OutputPid, 16));
        d.param = QByteArray(68, '\0');
        d.param[6] = char(c.enables);
        d.lut = c.lut;
        mux::ParseData parse;
        const mux::ParseLoaders loaders{[](int) { return true; }, [](int) { return true; }};
        std::unique_ptr<mux::NewMuxTables> parsed;
        EXPECT_EQ(PrepareFamilyParse(d, QByteArray(1, char(1)), loaders, CaPidOwnersOf(d), parse, parsed), c.taken);
        // A refusal must also tell the user, and a parse that goes through must stay silent; the
        // box count is tied to the result for both.
        EXPECT_EQ(sink.boxes.empty(), c.taken);
    }
}

TEST(MuxScrParse, PortListTakesAsiPortsWithEncoderBoards)
{
    // The list comes out highest port first, whatever order the states came in: 1, 9, 10 gives 10,
    // 9, 1. With encoder boards port 1 is not an ASI port and drops out, leaving 10 and 9.
    const uint32_t states[] = {1u, 9u, 10u};
    EXPECT_EQ(ParsePortList(states, false), QByteArray("\x0A\x09\x01", 3));
    EXPECT_EQ(ParsePortList(states, true), QByteArray("\x0A\x09", 2));
}
