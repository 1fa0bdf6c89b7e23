// PIDs live in 16-bit words with flags above the 13-bit value, and output
// EMM PIDs are numbered past 8191: every comparison of the output
// assignment compares the 13-bit PIDs, and only PIDs are copied.

#include "devices/mux/outputassignment.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrprograms.h"

#include <gtest/gtest.h>

#include <string>

using namespace muxscr;

namespace {

using Pid = mux::InputPortTable::Pid;

// Bit 14, above the 13 PID bits, so masking with 0x1FFF removes it and leaves the PID: 0x4000 |
// 259 still means PID 259.
constexpr uint16_t Disabled = 0x4000;

// Names the combination of loop values in a failure message; all rows run inside one TEST body, so
// the failing line alone would not tell which one broke.
std::string Row(bool boards, int port, bool flagged, const char *what)
{
    return std::string(what) + (boards ? ", encoder boards" : ", no encoder boards") + ", port "
           + std::to_string(port) + (flagged ? ", flagged word" : ", plain word");
}

// Fills program k of an input port under program number 100 + k, which lets a test recognise the
// program later: the second one is number 101.
void addProgram(MuxScrData &d, int port, int k, uint16_t pcr, std::vector<Pid> pids)
{
    mux::InputPortTable &in = d.input(port);
    // The count only ever grows here. Filling program 0 after program 2 keeps it at 3, so programs
    // entered earlier stay within the table.
    in.setHead(100, 1, uint16_t(port), uint16_t(std::max(in.programCount(), k + 1)));
    in.setProgram(k, uint16_t(100 + k), uint16_t(500 + k), pcr, 1, "Name", "Prov", pids);
}

mux::AssignReport add(MuxScrData &d, uint32_t kind, int port, int index, bool boards,
                      std::vector<uint16_t> *conflicts = nullptr)
{
    // A selected node packs the kind above bit 16, the index in bits 8 and up, and the port in the
    // low byte. EMM index 1 of port 9 becomes 0x120109, the same layout the hand-written nodes of
    // the first test use.
    const mux::SelectedInputNode node{1, (kind << 16) + uint32_t(port) + 256u * uint32_t(index)};
    // The loader callback reports success for whatever it is asked, so a refused add comes from
    // the PID rules and not from a table that failed to load.
    return AddSelected(d, std::span(&node, 1), boards, [](int, int) { return true; }, conflicts);
}

mux::AssignReport addProgramNode(MuxScrData &d, int port, int k, bool boards)
{
    return add(d, mux::MuxNodeKind::Program, port, k, boards);
}

// Gives a port count consecutive input EMM PIDs. Ports start 0x40 apart and the tests ask for at
// most 51, so no two ports share an input PID and a clash can arise on the output side only. The
// head is rewritten with the existing program count, so programs already entered are kept.
void giveEmmPids(MuxScrData &d, int port, int count)
{
    std::vector<uint16_t> pids(std::size_t(count), 0);
    for (int j = 0; j < count; ++j)
        pids[std::size_t(j)] = uint16_t(0x100 + 0x40 * port + j);
    d.input(port).setHead(100, 1, uint16_t(port), d.input(port).programCount());
    d.input(port).setEmmPids(pids);
}

// Port 10 is tried only with encoder boards; without them the ports run from 0 to 9.
std::vector<int> Ports(bool boards) { return boards ? std::vector<int>{0, 3, 7, 8, 9, 10} : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}; }

} // namespace

// What already holds the 13-bit PID that a new EMM entry would go out on.
enum class Holder { NextPortsFirstEmm, EditedEmm, ProgramPmt, ProgramPmtInTheSameAdd, EditedStream, Reserved, Nothing };

// Each row first puts an owner on the PID, then adds one EMM PID that would go out there, and
// checks that the entry is left out and its PID reported. The Nothing rows are the counterpart:
// their PIDs are near the reserved ones but free, so a check that refuses too much fails as well.
TEST(PidComparisons, AnEmmPidMeetingAnyOtherOutputPidIsLeftOut)
{
    struct Case {
        Holder holder;
        int port;         // -1: every port of the device
        int emm;          // -1: the 51st
        const char *what;
    };
    // Output EMM PIDs are numbered 8000 + 50 * port + index, so index 50 runs into the next port's
    // block. For port 3 that is 8000 + 150 + 50 = 8200, which is also port 4's index 0, and both
    // go out as 8.
    const Case cases[] = {
        {Holder::NextPortsFirstEmm, -1, 50, "the 51st EMM PID meets the next port's first"},
        {Holder::EditedEmm, -1, 50, "an EMM entry edited to the 51st EMM PID's output PID"},
        // 8000 + 450 + 1 goes out as 259: input 0's third PMT PID.
        {Holder::ProgramPmt, 9, 1, "input 9's second EMM PID meets input 0's third PMT PID"},
        {Holder::ProgramPmtInTheSameAdd, 9, 1, "input 9's second EMM PID meets the PMT PID of a program added after it"},
        {Holder::EditedStream, 8, 50, "port 8's 51st EMM PID meets a stream PID edited to 258"},
        // 8000 + 200 + 8 goes out as 16, the NIT; 8000 + 150 + 43 as 1, the
        // CAT; 8000 + 150 + 41 as the null PID.
        {Holder::Reserved, 4, 8, "input 4's ninth EMM PID would go out on the NIT's PID"},
        {Holder::Nothing, 4, 12, "input 4's 13th EMM PID goes out as 20, where no table of these windows goes"},
        {Holder::Reserved, 3, 43, "input 3's 44th EMM PID would go out on the CAT's PID"},
        {Holder::Reserved, 3, 41, "input 3's 42nd EMM PID would go out on the null PID"},
        {Holder::Nothing, 4, 40, "input 4's 41st EMM PID goes out as 48, which nothing holds"},
        {Holder::Nothing, 4, 0, "input 4's first EMM PID goes out as 8, which nothing holds"},
    };
    for (const Case &c : cases) {
        for (const bool boards : {false, true}) {
            for (const int port : c.port >= 0 ? std::vector<int>{c.port} : Ports(boards)) {
                // This holder needs an input at port + 1, so the last input has to be skipped.
                if (c.holder == Holder::NextPortsFirstEmm && port + 1 >= MaxInputPorts)
                    continue;
                for (const bool flagged : {false, true}) {
                    const std::string row = Row(boards, port, flagged, c.what);
                    MuxScrData d;
                    d.param[6] = char(0x0F); // the output sends the NIT and SDT
                    giveEmmPids(d, port, 51);
                    // The PID as it goes out, without the bits above it: port 8, index 50 is
                    // numbered 8450 and goes out as 258.
                    const uint16_t pid = uint16_t(mux::OutputEmmPidFor(port, c.emm) & 0x1FFF);
                    if (c.holder == Holder::NextPortsFirstEmm) {
                        giveEmmPids(d, port + 1, 1);
                        add(d, mux::MuxNodeKind::Emm, port + 1, 0, boards);
                    } else if (c.holder == Holder::EditedEmm) {
                        // The holder comes from a different input than the one under test, and its
                        // entry is then overwritten with the 13-bit value. From port 3 up the two
                        // words differ although the PIDs agree, for example 8 in the table against
                        // 8200 for the new entry, so comparing whole words would miss the clash.
                        giveEmmPids(d, port == 0 ? 1 : 0, 1);
                        add(d, mux::MuxNodeKind::Emm, port == 0 ? 1 : 0, 0, boards);
                        mux::OutputEmmEntry e = d.output().emm(0);
                        e.outputEmmPid = pid;
                        ASSERT_TRUE(d.output().setEmm(0, e)) << row;
                    } else if (c.holder == Holder::ProgramPmt || c.holder == Holder::EditedStream) {
                        // All three programs are entered but only the third is added, because the
                        // PMT PID that the case needs, 259, belongs to input 0's third program. It
                        // lands in output slot 0.
                        for (int k = 0; k < 3; ++k)
                            addProgram(d, 0, k, 0x20, {{2, uint16_t(0x20 + k)}});
                        addProgramNode(d, 0, 2, boards);
                        if (c.holder == Holder::EditedStream) {
                            // The PMT PID stays on 259 while the stream moves to 258, so the
                            // stream is the one owner the new EMM PID can meet.
                            ASSERT_TRUE(d.output().setPidU16(0, 0, mux::OutputPidField::OutputPid, pid)) << row;
                        }
                    }
                    mux::OutputTSTable &out = d.output();
                    // The flag goes on the holder's word after its PID is final and before the add
                    // under test. Holders that put nothing in the table beforehand pass both
                    // conditions by, so their flagged row runs like the plain one.
                    if (flagged && out.emmCount() > 0) {
                        mux::OutputEmmEntry e = out.emm(0);
                        e.outputEmmPid |= Disabled;
                        ASSERT_TRUE(out.setEmm(0, e)) << row;
                    }
                    if (flagged && out.used(0)) {
                        ASSERT_TRUE(out.setSlotU16(0, mux::OutputSlot::PmtPid, out.pmtPid(0) | Disabled)) << row;
                        ASSERT_TRUE(out.setPidU16(0, 0, mux::OutputPidField::OutputPid,
                                                  out.pidU16(0, 0, mux::OutputPidField::OutputPid) | Disabled))
                            << row;
                    }
                    // Taken after the holder is in place, because some holders are EMM entries
                    // themselves. It is also the index at which an accepted entry will be
                    // appended.
                    const int before = out.emmCount();
                    std::vector<uint16_t> conflicts;
                    mux::AssignReport r;
                    if (c.holder == Holder::ProgramPmtInTheSameAdd) {
                        for (int k = 0; k < 3; ++k)
                            addProgram(d, 0, k, 0x20, {{2, uint16_t(0x20 + k)}});
                        // The last selected node is added first.
                        const mux::SelectedInputNode nodes[] = {{1, 0x130000u + 256u * 2u},
                                                                {1, 0x120000u + uint32_t(port) + 256u * uint32_t(c.emm)}};
                        r = AddSelected(d, nodes, boards, [](int, int) { return true; }, &conflicts);
                        // The EMM node is handled first, yet the program is the one that gets in:
                        // the EMM PID must give way to a PMT PID that arrives later in the same
                        // add.
                        EXPECT_EQ(r.programsAdded, 1) << row;
                    } else {
                        r = add(d, mux::MuxNodeKind::Emm, port, c.emm, boards, &conflicts);
                    }
                    if (c.holder == Holder::Nothing) {
                        // An ASSERT, because the next check reads the entry at this index.
                        ASSERT_EQ(out.emmCount(), before + 1) << row;
                        // The stored numbering stays.
                        EXPECT_EQ(out.emm(before).outputEmmPid, mux::OutputEmmPidFor(port, c.emm)) << row;
                        EXPECT_TRUE(conflicts.empty()) << row;
                        continue;
                    }
                    EXPECT_EQ(out.emmCount(), before) << row;
                    // The conflict is listed once and as the 13-bit PID, 259 rather than 8451,
                    // both in the caller's list and in the report.
                    EXPECT_EQ(conflicts, std::vector<uint16_t>{pid}) << row;
                    EXPECT_EQ(r.emmConflicts, (std::vector<mux::EmmConflict>{{0, pid}})) << row;
                }
            }
        }
    }
}

// Program A of an input port is in the output; program B of the same port is
// added and takes a PID from A. A's word may carry the disabled flag; B's
// never inherits it.
enum class Shared { Stream, PcrCarriedByStream, PcrOfOtherProgram, StreamOnOtherPcr };

// Program A is added and its output words are flagged, then B is added and has to find A's output
// PID through the input PID they share. The rows vary which of B's words borrows from which of
// A's, and whether A sits below or above B.
TEST(PidComparisons, ASharedInputPidLendsItsPidNotItsFlags)
{
    struct Case {
        Shared shared;
        const char *what;
    };
    const Case cases[] = {
        {Shared::Stream, "B's audio has A's audio input PID"},
        {Shared::PcrCarriedByStream, "B's PCR rides on the audio it shares with A"},
        {Shared::PcrOfOtherProgram, "B's PCR is A's PCR, carried by none of B's PIDs"},
        {Shared::StreamOnOtherPcr, "B's audio has the input PID of A's PCR"},
    };
    for (const Case &c : cases) {
        for (const bool boards : {false, true}) {
            for (const int port : Ports(boards)) {
                for (const bool flagged : {false, true}) {
                    for (const bool aFirst : {true, false}) {
                        const std::string row =
                            Row(boards, port, flagged, c.what) + (aFirst ? ", A in the lower slot" : ", A in the higher slot");
                        MuxScrData d;
                        // A: video 30 carrying its PCR (or the PCR 60 apart), audio 50.
                        const uint16_t aPcr = c.shared == Shared::Stream || c.shared == Shared::PcrCarriedByStream ? 30 : 60;
                        addProgram(d, port, 0, aPcr, {{2, 30}, {4, 50}});
                        const uint16_t bAudio = c.shared == Shared::StreamOnOtherPcr ? 60 : 50;
                        // 50 puts B's PCR on the audio it shares with A. 60 is A's separate PCR,
                        // which neither of B's PIDs 40 and 50 carries. 40 is B's own video, so in
                        // the remaining cases the PCR has nothing to do with A.
                        const uint16_t bPcr = c.shared == Shared::PcrCarriedByStream ? 50
                                            : c.shared == Shared::PcrOfOtherProgram ? 60
                                                                                      : 40;
                        addProgram(d, port, 1, bPcr, {{2, 40}, {4, bAudio}});
                        addProgram(d, port, 2, 70, {{2, 70}});
                        mux::OutputTSTable &out = d.output();
                        // Program 2 is a placeholder: it takes slot 0 so that A lands in slot 1,
                        // and is then released. B fills the freed slot 0, so the lookup of A's PID
                        // has to reach slots above B's own.
                        if (!aFirst)
                            addProgramNode(d, port, 2, boards);
                        addProgramNode(d, port, 0, boards);
                        const int a = aFirst ? 0 : 1;
                        if (!aFirst) {
                            ASSERT_TRUE(mux::ReleaseOutputSlot(out, 0)) << row;
                        }
                        const uint16_t flag = flagged ? Disabled : 0;
                        // The flags must be set between the two adds, since B takes over A's
                        // output PIDs at the moment it is added. Both words B may borrow from get
                        // one, the audio's and the PCR's.
                        ASSERT_TRUE(out.setPidU16(a, 1, mux::OutputPidField::OutputPid,
                                                  out.pidU16(a, 1, mux::OutputPidField::OutputPid) | flag));
                        ASSERT_TRUE(out.setSlotU16(a, mux::OutputSlot::OutputPcrPid, out.outputPcrPid(a) | flag));
                        addProgramNode(d, port, 1, boards);
                        const int b = aFirst ? 1 : 0;
                        ASSERT_TRUE(out.used(b)) << row;
                        // 101 is input program 1, which proves that slot b holds B and not a
                        // leftover of the placeholder.
                        ASSERT_EQ(out.inputProgramNumber(b), 101) << row;
                        // A's word is masked but B's, on the next line, is read as stored, so an
                        // inherited flag makes the comparisons below fail.
                        const uint16_t aAudio = out.pidU16(a, 1, mux::OutputPidField::OutputPid) & 0x1FFF;
                        const uint16_t bAudioOut = out.pidU16(b, 1, mux::OutputPidField::OutputPid);
                        switch (c.shared) {
                        case Shared::Stream:
                            EXPECT_EQ(bAudioOut, aAudio) << row;
                            break;
                        case Shared::PcrCarriedByStream:
                            EXPECT_EQ(bAudioOut, aAudio) << row;
                            // B's PCR must follow its carrier: both name the output PID of A's
                            // audio.
                            EXPECT_EQ(out.outputPcrPid(b), aAudio) << row;
                            break;
                        case Shared::PcrOfOtherProgram:
                            EXPECT_EQ(out.outputPcrPid(b), out.outputPcrPid(a) & 0x1FFF) << row;
                            break;
                        case Shared::StreamOnOtherPcr:
                            // The sharing crosses roles here: input PID 60 is a PCR for A and an
                            // audio stream for B, and still goes out on one output PID.
                            EXPECT_EQ(bAudioOut, out.outputPcrPid(a) & 0x1FFF) << row;
                            break;
                        }
                        // Both of B's words are checked in every case, including the one that the
                        // switch did not compare.
                        EXPECT_EQ(bAudioOut & Disabled, 0) << row;
                        EXPECT_EQ(out.outputPcrPid(b) & Disabled, 0) << row;
                    }
                }
            }
        }
    }
}

// A parse leaves the entries of a parsed port in place with the null PID:
// such an entry holds nothing, so the EMM PID can be added again.
TEST(PidComparisons, AnEntryNulledByAParseHoldsNoEmmPid)
{
    for (const bool boards : {false, true}) {
        for (const int port : Ports(boards)) {
            for (const bool flagged : {false, true}) {
                const std::string row = Row(boards, port, flagged, "EMM PID 1 nulled, EMM PID 2 after it");
                MuxScrData d;
                // The second EMM PID is the control: its entry stays untouched and must still
                // count as a duplicate.
                giveEmmPids(d, port, 2);
                add(d, mux::MuxNodeKind::Emm, port, 0, boards);
                add(d, mux::MuxNodeKind::Emm, port, 1, boards);
                mux::OutputTSTable &out = d.output();
                ASSERT_EQ(out.emmCount(), 2) << row;
                mux::OutputEmmEntry nulled = out.emm(0);
                // The null PID is recognised by its 13 bits, so with the flag, as 0x5FFF, it must
                // count as null too.
                nulled.outputEmmPid = uint16_t(8191 | (flagged ? Disabled : 0));
                ASSERT_TRUE(out.setEmm(0, nulled)) << row;
                // The duplicate test has to go by the entry's output PID as well: entry 0 still
                // carries the rest of its fields from the first add, and only its PID has become
                // null.
                EXPECT_FALSE(mux::IsDuplicateEmm(out, d.input(port), 0)) << row;
                EXPECT_TRUE(mux::IsDuplicateEmm(out, d.input(port), 1)) << row;
                const mux::AssignReport r = add(d, mux::MuxNodeKind::Emm, port, 0, boards);
                EXPECT_EQ(r.emmsAdded, 1) << row;
                // The new entry is appended as the third; the nulled entry 0 is not reused.
                ASSERT_EQ(out.emmCount(), 3) << row;
                // The number depends on the input port and the EMM index, not on the position in
                // the output table, so the PID added again gets the same number as the first time.
                EXPECT_EQ(out.emm(2).outputEmmPid, mux::OutputEmmPidFor(port, 0)) << row;
            }
        }
    }
}
