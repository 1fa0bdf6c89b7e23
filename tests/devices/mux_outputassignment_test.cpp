/*
 * Exercises the rules by which programs and EMM PIDs of the input ports are placed on an output
 * port and taken off again. The early cases call the single-step functions on one OutputTSTable
 * and check slots, numbers and PIDs. The later ones pass item lists to AddItems and RemoveItems on
 * a NewMuxTables, where the output table and the PSI in outputPsi must change together. Input
 * tables are filled first, because items name programs and EMM PIDs by their index there. A
 * TableLoader stands between the two and can end an Add by returning false.
 */
#include "devices/mux/outputassignment.h"

#include "psi/psimessages.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mux;

namespace {

using Pid = InputPortTable::Pid;

// Input port with programs given by their PID lists (PCR on the first PID
// unless `pcrs` says otherwise).
void fillPort(InputPortTable &t, int port, const std::vector<std::vector<Pid>> &programs,
              const std::vector<uint16_t> &pcrs = {}, const std::vector<uint16_t> &emms = {})
{
    t.setHead(100, uint16_t(0x10 + port), uint16_t(port), uint16_t(programs.size()));
    for (std::size_t k = 0; k < programs.size(); ++k) {
        // A program without streams has no first PID to carry its PCR, so it gets 0x1FFF, the null
        // PID, which in a PMT means no PCR.
        const uint16_t pcr = k < pcrs.size() ? pcrs[k] : (programs[k].empty() ? 0x1FFF : programs[k][0].pid);
        // Input program numbers are kept far from the output ones: program 2 of port 1 is 2002
        // here but 83 on the output, so a test cannot pass by copying the input number.
        t.setProgram(int(k), uint16_t(1000 * (port + 1) + k), uint16_t(0x100 + k), pcr, 1,
                     "Service" + QByteArray::number(int(k)), "Provider", programs[k]);
    }
    t.setEmmPids(emms);
}

std::unique_ptr<NewMuxTables> freshTables()
{
    auto t = std::make_unique<NewMuxTables>();
    t->reset();
    return t;
}

// For tests where loading must not influence the result; a loader that returns false ends the Add.
const TableLoader loadsFine = [](int, int) { return true; };

psi::TDescriptorSlot caDescriptor(uint16_t pid)
{
    // Tag 9, four bytes of payload: a two-byte CA system ID, then the 13-bit PID under three
    // reserved bits set to one. The shift binds tighter than the OR, so PID 0x41 gives 0B 00 E0
    // 41.
    return {9, 4, {0x0B, 0x00, uint8_t(0xE0 | pid >> 8), uint8_t(pid)}};
}

} // namespace

TEST(MuxOutputAssignment, PcrOnVideoTakesTheVideoOutputPid)
{
    InputPortTable in;
    fillPort(in, 0, {{{2, 0x100}, {4, 0x101}}});
    OutputTSTable out(1);
    const int slot = AddOutputProgram(in, 0, 0, out, 0);
    ASSERT_EQ(slot, 0);
    EXPECT_TRUE(out.used(0));
    EXPECT_EQ(out.programCount(), 1);
    EXPECT_EQ(out.outputProgramNumber(0), 1);
    EXPECT_EQ(out.pmtPid(0), 257);
    // Input 0 starts its band at 768, and that first value of the block is kept for a PCR with a
    // PID of its own. Here the PCR shares input PID 0x100 with the video, so it follows the video
    // to 769 and 768 stays unused.
    EXPECT_EQ(out.outputPcrPid(0), 769);
    EXPECT_EQ(out.pidU16(0, 0, OutputPidField::OutputPid), 769);
    EXPECT_EQ(out.pidU16(0, 1, OutputPidField::OutputPid), 770);
    EXPECT_EQ(out.slotU16(0, OutputSlot::SpareWord), 0xFFFF);
    EXPECT_EQ(out.pidU16(0, 1, OutputPidField::SpareWord), 0xFFFF);
    EXPECT_EQ(out.serviceName(0), QByteArray("Service0"));
}

// Numbering of programs by input port and index: program numbers 80 per
// input, PMT PIDs from 257, one PID block of (PID count + 1) per program in
// the input's band.
TEST(MuxOutputAssignment, NumberingAndPidBands)
{
    EXPECT_EQ(PidBandBase(0), 768);
    EXPECT_EQ(PidBandBase(1), 1409);
    EXPECT_EQ(PidBandBase(2), 1909);
    EXPECT_EQ(PidBandBase(3), 4101);
    EXPECT_EQ(PidBandBase(5), 5101);

    InputPortTable in;
    // PCR PIDs on no stream: the PCR takes the block's first value.
    fillPort(in, 1, {{{2, 0x200}, {4, 0x201}, {6, 0x202}}, {{2, 0x210}, {4, 0x211}}, {{2, 0x220}, {4, 0x221}}},
             {0x1F00, 0x1F01, 0x1F02});
    OutputTSTable out(1);
    ASSERT_EQ(AddOutputProgram(in, 1, 2, out, 0), 0);
    // 80 * 1 + 2 + 1: the input port and program index count from zero, output program numbers
    // from one.
    EXPECT_EQ(out.outputProgramNumber(0), 83);
    EXPECT_EQ(out.pmtPid(0), 257 + 80 + 2);
    // The blocks of the programs before it are counted even though they were not added: 1409 + (3
    // + 1) + (2 + 1) = 1416. The streams follow at 1417 and 1418.
    EXPECT_EQ(out.outputPcrPid(0), 1416);
    EXPECT_EQ(out.pidU16(0, 0, OutputPidField::OutputPid), 1417);
    EXPECT_EQ(out.pidU16(0, 1, OutputPidField::OutputPid), 1418);
    EXPECT_EQ(out.pidU16(0, 0, OutputPidField::InputPort), 1 | (0 << 8));
    // The port has three programs, so index 3 is the first one past the end.
    EXPECT_EQ(AddOutputProgram(in, 1, 3, out, 0), NoSuchProgram);
}

TEST(MuxOutputAssignment, SharedInputPidsShareTheOutputPid)
{
    InputPortTable in;
    fillPort(in, 0, {{{2, 0x100}, {4, 0x150}}, {{2, 0x110}, {4, 0x150}}});
    OutputTSTable out(1);
    ASSERT_EQ(AddOutputProgram(in, 0, 0, out, 0), 0);
    ASSERT_EQ(AddOutputProgram(in, 0, 1, out, 0), 1);
    // Input PID 0x150 belongs to both programs and goes out once, so the second program reuses the
    // output PID the first one gave it instead of a value from its own block.
    EXPECT_EQ(out.pidU16(1, 1, OutputPidField::OutputPid), out.pidU16(0, 1, OutputPidField::OutputPid));
    // Program 0 takes 768 to 770, two PIDs plus one. The block of program 1 starts at 771, and its
    // video comes right after that first value, at 772.
    EXPECT_EQ(out.pidU16(1, 0, OutputPidField::OutputPid), 768 + 3 + 1);
}

TEST(MuxOutputAssignment, FullPortRefusesAndRemoveFreesTheSlot)
{
    InputPortTable in;
    fillPort(in, 0, {{{2, 0x100}}});
    OutputTSTable out(1);
    for (int s = 0; s < MaxPrograms; ++s)
        out.setUsed(s, true);
    // The used flags and the program count are separate fields, so a hand-filled table must set
    // both to be consistent.
    out.setProgramCount(MaxPrograms);
    const OutputTSTable before = out;
    EXPECT_EQ(AddOutputProgram(in, 0, 0, out, 0), NoFreeSlot);
    // A refused program must leave no trace, so the whole table is compared and not just the
    // count.
    EXPECT_EQ(out, before);

    EXPECT_TRUE(ReleaseOutputSlot(out, 37));
    EXPECT_EQ(out.programCount(), MaxPrograms - 1);
    // Slot 37 is the one gap, and the new program has to land there; slots in use are not moved up
    // when one is released.
    EXPECT_EQ(AddOutputProgram(in, 0, 0, out, 0), 37);
    EXPECT_FALSE(ReleaseOutputSlot(out, 80));
}

TEST(MuxOutputAssignment, EmmEntriesNumberAndRemoveInOrder)
{
    InputPortTable in;
    fillPort(in, 9, {}, {}, {0x40, 0x41, 0x42});
    OutputTSTable out(1);
    for (int j = 0; j < 3; ++j)
        ASSERT_TRUE(AddEmmEntry(out, in, 9, j, 0));
    EXPECT_EQ(out.emm(1).outputEmmPid, 8451);
    EXPECT_EQ(out.emm(1).inputEmmPid, 0x41);
    // The last argument is an index into the input port's EMM list, not into the output entries.
    // After the removal below, input index 1 (PID 0x41) is no longer a duplicate although output
    // entry 1 still exists.
    EXPECT_TRUE(IsDuplicateEmm(out, in, 2));
    ASSERT_TRUE(RemoveEmmEntry(out, 1));
    ASSERT_EQ(out.emmCount(), 2);
    EXPECT_EQ(out.emm(0).inputEmmPid, 0x40);
    EXPECT_EQ(out.emm(1).inputEmmPid, 0x42);
    EXPECT_FALSE(IsDuplicateEmm(out, in, 1));

    // The same input PID is added again and again, which works because AddEmmEntry does not look
    // for duplicates itself; a caller that cares must ask IsDuplicateEmm first.
    for (int n = 2; n < MaxOutputEmms; ++n)
        ASSERT_TRUE(AddEmmEntry(out, in, 9, 0, 0));
    EXPECT_FALSE(AddEmmEntry(out, in, 9, 1, 0)); // 50 entries: no room
    EXPECT_EQ(out.emmCount(), MaxOutputEmms);
}

TEST(MuxOutputAssignment, SelectionGivesItemsFromLastSelectedAndStopsAtSecondDeepNode)
{
    auto t = freshTables();
    fillPort(t->inputs[2], 2, {{{2, 0x100}}, {{2, 0x110}}}, {}, {0x30});
    // The port is taken from the low byte of the tag. The 12345 above it must not disturb that,
    // and the group expected for this node below names port 2.
    const SelectedInputNode port2{0, 2 | (12345u << 8)};
    const SelectedInputNode prog1{1, makeTag(2, 1, MuxNodeKind::Program)};
    const SelectedInputNode deepEmm{3, makeTag(2, 0, MuxNodeKind::Emm)};
    const SelectedInputNode tsLine{1, makeTag(0, 0, MuxNodeKind::TSID)};

    const std::vector<SelectedInputNode> sel = {port2, prog1, deepEmm, tsLine};
    // The selection is walked from its end, with one group per node. A port node expands to its
    // EMM PIDs first and then its programs, and the TS ID line still yields a group, though an
    // empty one.
    const auto groups = CollectAddItems(sel, t->inputs);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_TRUE(groups[0].empty()); // the TS ID line
    EXPECT_EQ(groups[1], (AddGroup{{AddItem::Kind::Emm, 2, 0}}));
    EXPECT_EQ(groups[2], (AddGroup{{AddItem::Kind::Program, 2, 1}}));
    EXPECT_EQ(groups[3], (AddGroup{{AddItem::Kind::Emm, 2, 0}, {AddItem::Kind::Program, 2, 0},
                                   {AddItem::Kind::Program, 2, 1}}));

    // Walking from the end, the level 2 program and prog1 give a group each. The level 3 EMM node
    // is then the second deep one and stops the walk without a group. In the selection above it
    // was the only deep node, so the walk went on.
    const std::vector<SelectedInputNode> twoDeep = {deepEmm, prog1, {2, makeTag(2, 0, MuxNodeKind::Program)}};
    EXPECT_EQ(CollectAddItems(twoDeep, t->inputs).size(), 2u);
}

TEST(MuxOutputAssignment, AddItemsKeepsPsiInStepAndSkipsDuplicates)
{
    auto t = freshTables();
    fillPort(t->inputs[0], 0, {{{2, 0x100}, {4, 0x101}}, {{2, 0x110}}});
    const std::vector<AddGroup> groups = {{{AddItem::Kind::Program, 0, 0}, {AddItem::Kind::Program, 0, 1}},
                                          {{AddItem::Kind::Program, 0, 0}}};
    const int targets[] = {0, 1};
    std::vector<std::pair<int, int>> loads;
    // The loader runs once for each program really added. Each port is offered three items and
    // skips the repeat, so four calls are expected and not six.
    const AssignReport r = AddItems(*t, groups, targets, [&](int i, int p) {
        loads.push_back({i, p});
        return true;
    });
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(r.programsAdded, 4); // the repeat of program 0 was skipped on both ports
    EXPECT_EQ(loads.size(), 4u);
    for (int p : {0, 1}) {
        const auto &out = t->outputs[std::size_t(p)];
        EXPECT_EQ(out.programCount(), 2);
        const auto &psiPort = t->outputPsi[std::size_t(p)];
        ASSERT_EQ(psiPort.pmt.size(), 2u);
        // PMT PIDs are 257 plus the program index for input 0, and they stand in the same order as
        // the PMT sections they belong to.
        EXPECT_EQ(psiPort.pmtPids, (psi::PMTInfoArray{257, 258}));
        EXPECT_EQ(psiPort.pmt[1].header.idField(), 2);
        ASSERT_FALSE(psiPort.sdt.empty());
        EXPECT_EQ(psiPort.sdt[0][0].services.size(), 2u);
    }

    // Removing program 1 of port 0 takes its PMT and SDT service along.
    const AssignReport removed = RemoveItems(*t, {{RemoveItem::Kind::Program, 0, 0}}, loadsFine);
    EXPECT_FALSE(removed.ended);
    const auto &out0 = t->outputs[0];
    EXPECT_FALSE(out0.used(0));
    EXPECT_TRUE(out0.used(1));
    EXPECT_EQ(out0.programCount(), 1);
    EXPECT_EQ(out0.outputProgramNumber(1), 2); // the other slot is untouched
    EXPECT_EQ(t->outputPsi[0].pmtPids, (psi::PMTInfoArray{258}));
    EXPECT_EQ(t->outputPsi[0].sdt[0][0].services.size(), 1u);
}

TEST(MuxOutputAssignment, FullPortAndFailedLoadAreReported)
{
    auto t = freshTables();
    fillPort(t->inputs[0], 0, {{{2, 0x100}}, {{2, 0x110}}});
    // One slot is left free, so the first program of the group fits and the second is counted in
    // refusedFull.
    for (int s = 0; s < MaxPrograms - 1; ++s)
        t->outputs[0].setUsed(s, true);
    t->outputs[0].setProgramCount(MaxPrograms - 1);
    const std::vector<AddGroup> groups = {{{AddItem::Kind::Program, 0, 0}, {AddItem::Kind::Program, 0, 1}}};
    const int port0[] = {0};
    const AssignReport r = AddItems(*t, groups, port0, loadsFine);
    EXPECT_EQ(r.programsAdded, 1);
    EXPECT_EQ(r.refusedFull, 1);

    const int port1[] = {1};
    // When the load fails, the Add ends at once and the port is left without the program it was
    // working on.
    const AssignReport failed = AddItems(*t, groups, port1, [](int, int) { return false; });
    EXPECT_TRUE(failed.ended);
    EXPECT_EQ(t->outputs[1].programCount(), 0);
}

// An EMM PID whose CA descriptor the output CAT has no room for ends the Add
// there: its entry is not kept and the later items are not added.
TEST(MuxOutputAssignment, EmmWhoseCatDescriptorFindsNoRoomEndsTheAdd)
{
    auto t = freshTables();
    fillPort(t->inputs[0], 0, {{{2, 0x100}}}, {}, {0x40, 0x41});
    psi::TCATSection inputCat;
    psi::InitCATSectionRecord(inputCat);
    // The input CAT needs a descriptor for both EMM PIDs, as these are what the Add has to carry
    // over to the output CAT.
    for (uint16_t pid : {0x40, 0x41})
        ASSERT_TRUE(psi::AddCATDescriptor(caDescriptor(pid), inputCat, pid));
    t->inputPsi[0].cat = {inputCat};
    psi::TCATSection full;
    psi::InitCATSectionRecord(full);
    // The filler PIDs start at 100, above 0x40 and 0x41 (64 and 65), so the full CAT holds no
    // descriptor for the PIDs about to be added.
    for (uint16_t pid = 100; !full.descriptors.full(); ++pid)
        ASSERT_TRUE(psi::AddCATDescriptor(caDescriptor(pid), full, pid));
    t->outputPsi[0].cat = {full};
    const psi::CATArray before = t->outputPsi[0].cat;

    const std::vector<AddGroup> groups = {
        {{AddItem::Kind::Emm, 0, 0}, {AddItem::Kind::Emm, 0, 1}, {AddItem::Kind::Program, 0, 0}}};
    const int port0[] = {0};
    const AssignReport r = AddItems(*t, groups, port0, loadsFine);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.refusedCat);
    EXPECT_EQ(r.emmsAdded, 0);
    EXPECT_EQ(r.programsAdded, 0);
    EXPECT_EQ(t->outputs[0].emmCount(), 0);
    EXPECT_EQ(t->outputs[0].programCount(), 0);
    EXPECT_EQ(t->outputPsi[0].cat, before);

    // With room in the CAT the same EMM PIDs are added with their descriptors.
    t->outputPsi[0].cat.clear();
    const AssignReport added = AddItems(*t, groups, port0, loadsFine);
    EXPECT_FALSE(added.ended);
    EXPECT_EQ(added.emmsAdded, 2);
    // The output had no CAT section left, so the Add creates one, and both descriptors share it.
    ASSERT_EQ(t->outputPsi[0].cat.size(), 1u);
    EXPECT_EQ(t->outputPsi[0].cat.front().descriptors.size(), 2u);
}

// EMM entries listed by their index as the tree showed them: removing the
// first one must not shift the second selection onto another entry.
TEST(MuxOutputAssignment, RemovingSeveralEmmEntriesTakesTheSelectedOnes)
{
    auto t = freshTables();
    fillPort(t->inputs[1], 1, {}, {}, {0x40, 0x41, 0x42, 0x43});
    for (int j = 0; j < 4; ++j)
        ASSERT_TRUE(AddEmmEntry(t->outputs[0], t->inputs[1], 1, j, 0));
    // Indices refer to the list before any removal, and entry 1 is given twice. Handled naively in
    // this order, removing 1 would shift 0x43 down to index 2, and the second 1 would then take
    // 0x42. The right result keeps 0x40 and 0x42.
    const AssignReport r =
        RemoveItems(*t, {{RemoveItem::Kind::Emm, 0, 1}, {RemoveItem::Kind::Emm, 0, 3}, {RemoveItem::Kind::Emm, 0, 1}},
                    loadsFine);
    EXPECT_FALSE(r.ended);
    const auto &out = t->outputs[0];
    ASSERT_EQ(out.emmCount(), 2);
    EXPECT_EQ(out.emm(0).inputEmmPid, 0x40);
    EXPECT_EQ(out.emm(1).inputEmmPid, 0x42);
}

TEST(MuxOutputAssignment, RemoveEndsWhenThePmtIsMissing)
{
    auto t = freshTables();
    fillPort(t->inputs[0], 0, {{{2, 0x100}}});
    // AddOutputProgram fills the output table but not the PSI, which gives a used slot without a
    // PMT.
    ASSERT_EQ(AddOutputProgram(t->inputs[0], 0, 0, t->outputs[0], 0), 0);
    std::vector<psi::Message> shown;
    // The sink has to be in place before RemoveItems runs, and the vector is declared ahead of it
    // so that it outlives the lambda holding a reference to it.
    psi::ScopedMessageSink sink([&](const psi::Message &m) { shown.push_back(m); });
    const AssignReport r = RemoveItems(*t, {{RemoveItem::Kind::Program, 0, 0}}, loadsFine);
    EXPECT_TRUE(r.ended);
    // The removal stops before the slot is released, so the output table still lists the program
    // whose PSI could not be found.
    EXPECT_TRUE(t->outputs[0].used(0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("CannotFindCorrespondingPSI"));
}
