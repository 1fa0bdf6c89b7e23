/*
 * Checks how programs and EMM entries picked from the mux inputs are placed in the output table
 * and numbered. Typically a test fills input tables with FillPort, adds or removes items, then
 * reads back slots, output PIDs and the output PSI, which have to stay in step. Numbers given on
 * adding follow the input and the position there, while RemapMuxPids renumbers by output slot.
 * Where FillPort gets no PCR PIDs, the first stream carries the PCR.
 */
#include "devices/mux/oldmuxassignment.h"

#include "psi/psimessages.h"
#include "support/oldmuxfixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mux;
using namespace oldmuxtest;

namespace {

std::unique_ptr<OldMuxTables> freshTables()
{
    auto t = std::make_unique<OldMuxTables>();
    t->reset();
    return t;
}

const MuxTableLoader loadsFine = [](int) { return true; };

// Builds one group for a single input. The order of ks decides the slots: {0, 1} on empty tables
// puts program 0 in slot 0 and program 1 in slot 1.
AddGroup programs(int port, std::initializer_list<int> ks)
{
    AddGroup g;
    for (int k : ks)
        g.push_back({AddItem::Kind::Program, port, k});
    return g;
}

} // namespace

TEST(OldMuxAssignment, PcrCarriedByTheVideoTakesItsOutputPid)
{
    auto t = freshTables();
    FillPort(t->inputs[0], 0, {{{2, 0x100}, {4, 0x101}}});
    const int slot = AddMuxOutputProgram(*t, 0, 0);
    ASSERT_EQ(slot, 0);
    const MuxOutputTable &out = t->output;
    EXPECT_EQ(out.programCount(), 1);
    EXPECT_EQ(out.outputProgramNumber(0), 1);
    EXPECT_EQ(out.pmtPid(0), 257);
    // Input 0's band starts at 768. That number is set aside for a separate PCR, so the video gets
    // 769 and the PCR it carries takes 769 too.
    EXPECT_EQ(out.outputPcrPid(0), 769);
    EXPECT_EQ(out.pidU16(0, 0, MuxPid::OutputPid), 769);
    EXPECT_EQ(out.pidU16(0, 1, MuxPid::OutputPid), 770);
    EXPECT_EQ(out.slotU16(0, MuxSlot::Length), 98 + 16);
    EXPECT_EQ(out.serviceName(0), QByteArray("Service0"));
}

TEST(OldMuxAssignment, NumberingOfAProgramFurtherDownAPort)
{
    auto t = freshTables();
    FillPort(t->inputs[3], 3, {{{2, 0x100}, {3, 0x101}, {3, 0x102}}, {{2, 0x200}, {3, 0x201}}, {{2, 0x300}, {3, 0x301}}},
             {0x100, 0x200, 0x1FFE});
    t->progRates = QList<quint32>(10, 1);
    const int slot = AddMuxOutputProgram(*t, 3, 2);
    ASSERT_EQ(slot, 0);
    // Each input spans 80 program numbers: 3 * 80 + 2 + 1 = 243. The PMT PID runs in parallel, 257
    // + 242 = 499.
    EXPECT_EQ(t->output.outputProgramNumber(0), 243);
    EXPECT_EQ(t->output.pmtPid(0), 499);
    // Earlier programs use up numbers even when they are not in the output. From base 2549,
    // program 0 takes 1 + 3 and program 1 takes 1 + 2 (PCR plus PIDs), so program 2 starts at 2549
    // + 7 = 2556, which its separate PCR gets.
    EXPECT_EQ(t->output.outputPcrPid(0), 2556);
    EXPECT_EQ(t->output.pidU16(0, 0, MuxPid::OutputPid), 2557);
    EXPECT_EQ(t->output.bitRateIndex(0), 2u);
}

TEST(OldMuxAssignment, BandBasesOfTheEightInputs)
{
    // Neighbouring bands lie 500 apart except after inputs 1 and 5, where the steps are 781 and
    // 552, so 768 + 500 * i doesn't hold.
    const int bases[] = {768, 1268, 2049, 2549, 3049, 3549, 4101, 4601};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(MuxPidBandBase(i), bases[i]) << i;
}

TEST(OldMuxAssignment, ProgramsOfOneInputShareOutputPids)
{
    auto t = freshTables();
    // Program 1 carries program 0's audio, and its PID 0x105 is program 0's PCR.
    FillPort(t->inputs[0], 0, {{{2, 0x100}, {4, 0x101}}, {{2, 0x110}, {4, 0x101}, {6, 0x105}}}, {0x105, 0x110});
    ASSERT_EQ(AddMuxOutputProgram(*t, 0, 0), 0);
    ASSERT_EQ(AddMuxOutputProgram(*t, 0, 1), 1);
    const MuxOutputTable &out = t->output;
    EXPECT_EQ(out.pidU16(1, 1, MuxPid::OutputPid), out.pidU16(0, 1, MuxPid::OutputPid));
    EXPECT_EQ(out.pidU16(1, 2, MuxPid::OutputPid), out.outputPcrPid(0));
    EXPECT_EQ(out.outputPcrPid(0), 768); // its PCR is in none of its PIDs
}

TEST(OldMuxAssignment, AddingTwiceAddsOnceAndEmmPidsAreNumberedPerInput)
{
    auto t = freshTables();
    FillPort(t->inputs[6], 6, {{{2, 0x100}}}, {}, {0x20, 0x21});
    AddGroup emm{{AddItem::Kind::Emm, 6, 1}};
    AssignReport r = AddMuxItems(*t, {programs(6, {0}), emm}, loadsFine);
    EXPECT_EQ(r.programsAdded, 1);
    EXPECT_EQ(r.emmsAdded, 1);
    r = AddMuxItems(*t, {programs(6, {0}), emm}, loadsFine);
    EXPECT_EQ(r.programsAdded + r.emmsAdded, 0);
    EXPECT_EQ(t->output.usedCount(), 1);
    ASSERT_EQ(t->output.emmCount(), 1);
    EXPECT_EQ(t->output.emm(0).outputEmmPid, 8301);
    EXPECT_EQ(t->outputPsi.pmt.size(), 1u);
    EXPECT_EQ(t->outputPsi.pmtPids, (psi::PMTInfoArray{uint16_t(257 + 480)}));
}

TEST(OldMuxAssignment, AFailedLoadEndsTheAdd)
{
    auto t = freshTables();
    FillPort(t->inputs[0], 0, {{{2, 0x100}}, {{2, 0x200}}});
    int calls = 0;
    // The first load succeeds and the second, with calls at 2, fails. The program added before the
    // failure stays in the output.
    const AssignReport r = AddMuxItems(*t, {programs(0, {0, 1})}, [&](int) { return ++calls < 2; });
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(t->output.usedCount(), 1);
}

TEST(OldMuxAssignment, RemovingAnEmmInTheMiddleKeepsTheOthersInOrder)
{
    auto t = freshTables();
    for (int e = 0; e < 3; ++e)
        t->output.setEmm(e, {uint8_t(e), 0, uint16_t(0x20 + e), 0, uint16_t(8000 + e)});
    t->output.setEmmCount(3);
    // Entry 2 moves down into the freed place, so the list has no gap, and it keeps its output PID
    // 8002.
    RemoveMuxItems(*t, {{MuxRemoveItem::Kind::Emm, 1}}, loadsFine);
    ASSERT_EQ(t->output.emmCount(), 2);
    EXPECT_EQ(t->output.emm(0).outputEmmPid, 8000);
    EXPECT_EQ(t->output.emm(1).outputEmmPid, 8002);
}

TEST(OldMuxAssignment, RemoveLeavesOtherSlotsAndTypedInPrograms)
{
    auto t = freshTables();
    FillPort(t->inputs[0], 0, {{{2, 0x100}}, {{2, 0x200}}});
    AddMuxItems(*t, {programs(0, {0, 1})}, loadsFine);
    // UseSlot gets just the output table, so this program has no PMT, and the one PMT expected at
    // the end is program 1's.
    UseSlot(t->output, 5, GenericInputPort, 900, {});
    const QByteArray slot1 = t->output.slotBytes(1);
    RemoveMuxItems(*t, {{MuxRemoveItem::Kind::Program, 0}, {MuxRemoveItem::Kind::Program, 5}}, loadsFine);
    EXPECT_FALSE(t->output.used(0));
    EXPECT_TRUE(t->output.used(1));
    EXPECT_TRUE(t->output.used(5));
    EXPECT_EQ(t->output.slotBytes(1), slot1);
    EXPECT_EQ(t->outputPsi.pmt.size(), 1u);
}

TEST(OldMuxAssignment, DeleteProgramKeepsTheSlotWhenItsPmtIsMissing)
{
    auto t = freshTables();
    // Marks the slot used without touching the output PSI, so the delete finds no PMT and must not
    // free the slot.
    UseSlot(t->output, 0, 0, 5, {});
    psi::ScopedMessageSink quiet([](const psi::Message &) {});
    EXPECT_FALSE(DeleteMuxProgram(*t, 0));
    EXPECT_TRUE(t->output.used(0));
    EXPECT_EQ(t->output.programCount(), 1);
}

// A disabled PID keeps its mark under its new number: the renumbering does
// not put it back into the PMT.
TEST(OldMuxAssignment, RemapKeepsADisabledPidDisabled)
{
    auto t = freshTables();
    FillPort(t->inputs[0], 0, {{{2, 0x100}, {3, 0x101}}});
    AddMuxItems(*t, {programs(0, {0})}, loadsFine);
    t->outputPsi.pmtLoaded = true;
    MuxOutputTable &out = t->output;
    out.setPidU16(0, 1, MuxPid::OutputPid, uint16_t(out.pidU16(0, 1, MuxPid::OutputPid) | DisabledPidFlag));
    ASSERT_TRUE(RemapMuxPids(*t));
    EXPECT_EQ(out.pidU16(0, 0, MuxPid::OutputPid), 513);
    EXPECT_EQ(out.pidU16(0, 1, MuxPid::OutputPid), 514 | DisabledPidFlag);
    ASSERT_EQ(t->outputPsi.pmt.size(), 1u);
    for (const auto &stream : t->outputPsi.pmt[0].streams)
        EXPECT_NE(stream.elementaryPid.low13(), 514);
}

TEST(OldMuxAssignment, RemapRenumbersBySlot)
{
    auto t = freshTables();
    FillPort(t->inputs[0], 0, {{{2, 0x100}}, {{2, 0x200}}, {{2, 0x300}}, {{2, 0x400}, {3, 0x401}}}, {0x100, 0x200, 0x300, 0x1FF0});
    FillPort(t->inputs[1], 1, {}, {}, {0x30, 0x31});
    AddMuxItems(*t, {programs(0, {0, 1, 2, 3}), {{AddItem::Kind::Emm, 1, 0}, {AddItem::Kind::Emm, 1, 1}}}, loadsFine);
    ASSERT_TRUE(RemapMuxPids(*t));
    const MuxOutputTable &out = t->output;
    EXPECT_EQ(out.pmtPid(3), 259);
    // Each slot has 50 numbers from 512: slot 3 starts at 512 + 3 * 50 = 662, taken by its
    // separate PCR, and its streams follow.
    EXPECT_EQ(out.pidU16(3, 0, MuxPid::OutputPid), 663);
    EXPECT_EQ(out.pidU16(3, 1, MuxPid::OutputPid), 664);
    EXPECT_EQ(out.outputPcrPid(3), 662);
    EXPECT_EQ(out.outputPcrPid(0), 513); // carried by its video
    EXPECT_EQ(out.emm(0).outputEmmPid, 4500);
    EXPECT_EQ(out.emm(1).outputEmmPid, 4501);
    EXPECT_EQ(t->outputPsi.pmtPids[3], 259);
}
