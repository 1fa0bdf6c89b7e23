// Generated lookup sequences on the four families with a lookup table: the
// old and new multiplexer, the multiplexer-scrambler and the IP
// encoder-multiplexer. Random lookup rows, program and EMM Adds, EMM PID
// edits and (on the multiplexer-scrambler) CA channel EMM PIDs, each through
// the routine the window calls. After every step the output, the lookup rows
// and the channels hold one owner per output PID, counted here on their own;
// a refused step changed nothing, and a refusal that meets a lookup row names
// it with the other owner.

#include "devices/mux/muxtableparts.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/mux/outputassignment.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "devices/muxscr/muxscrca.h"
#include "tests/devices/muxtestsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "tests/support/seeds.h"
#include <set>
#include <string>

using namespace mux;

namespace {

// The seed of every sequence here: sequence k of a family runs on
// LookupSequenceSeed + k.
constexpr unsigned LookupSequenceSeed = 4301;
// The default number of sequences per family, handed to testseeds::Count, and the steps in each
// one.
constexpr int Sequences = 6;
constexpr int Steps = 120;

using Pid = InputPortTable::Pid;
constexpr int Port0[] = {0};
// Reports success for each table an Add asks for, so a failed load is never the reason for a
// refusal here.
const TableLoader loadsFine = [](int, int) { return true; };

// ---- the owners, counted apart from the check under test ----

struct Owners {
    // Names are kept as a set: two users of one output PID that carry the same input stream share
    // a name and count as a single owner. More than one name on a PID is a conflict.
    std::map<uint16_t, std::set<std::string>> at; // output PID -> owner names
    std::set<uint16_t> lookupPids;
};

// Lookup rows, PCRs and elementary streams all build their names here. A row taking input 0 PID
// 256 to some output PID therefore agrees with a program stream that takes the same input there,
// and the two do not clash.
std::string in(int port, int pid) { return "in " + std::to_string(port) + ":" + std::to_string(pid & 0x1FFF); }

// Rebuilds the ownership from the raw output table, the rows and the channel PIDs, without calling
// the checks under test. PIDs are masked to 13 bits before they are compared, so flag bits above
// them cannot hide a clash.
Owners CountOwners(const OutputTableImage &out, const std::vector<LutEntry> &lut, std::array<uint16_t, 2> channels)
{
    Owners o;
    // The PAT, CAT, NIT and SDT (the fixtures carry all three); nothing on 18-20.
    for (uint16_t pid : {0x00, 0x01, 0x10, 0x11})
        o.at[pid].insert("table");
    for (int c = 0; c < 2; ++c)
        if ((channels[std::size_t(c)] & 0x1FFF) != NullPid)
            o.at[channels[std::size_t(c)] & 0x1FFF].insert("channel " + std::to_string(c));
    for (const LutEntry &e : lut) {
        const uint16_t pid = e.outputPid & 0x1FFF;
        // A row onto the null PID owns nothing, and several such rows may coexist.
        if (pid == NullPid)
            continue;
        o.at[pid].insert(in(e.inputPort, e.inputPid));
        o.lookupPids.insert(pid);
    }
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const int port = out.inputPort(s);
        o.at[out.pmtPid(s) & 0x1FFF].insert("pmt " + std::to_string(s));
        const uint16_t pcr = out.inputPcrPid(s) & 0x1FFF;
        // An input PCR PID of 0 or the null PID means there is no PCR stream to own anything.
        // Otherwise the PCR is named as an input stream, so a PCR carried on one of the program's
        // own streams adds no second owner.
        if (pcr > 0 && pcr < NullPid)
            o.at[out.outputPcrPid(s) & 0x1FFF].insert(in(port, pcr));
        for (int e = 0; e < out.pidCount(s); ++e) {
            // A disabled stream keeps its PID.
            const uint16_t outPid = out.pidU16(s, e, ProgramPidField::OutputPid);
            o.at[outPid & 0x1FFF].insert(in(port, out.pidU16(s, e, ProgramPidField::InputPid)));
        }
    }
    for (int h = 0; h < out.emmCount(); ++h) {
        const OutputEmmEntry e = out.emm(h);
        // EMMs have their own prefix, so an EMM and a lookup row on the same output PID count as
        // two owners even when both read the same input PID.
        if ((e.outputEmmPid & 0x1FFF) != NullPid)
            o.at[e.outputEmmPid & 0x1FFF].insert("emm " + std::to_string(e.inputPort) + ":"
                                                 + std::to_string(e.inputEmmPid & 0x1FFF));
    }
    return o;
}

// ---- one family as a sequence sees it ----

struct Family {
    virtual ~Family() = default;
    virtual OutputTableImage &out() = 0;
    virtual std::vector<LutEntry> lut() const = 0;
    // CountOwners skips the null PID, so a family without channels adds no channel owners.
    virtual std::array<uint16_t, 2> channels() const { return {NullPid, NullPid}; }
    // Each step runs the window's routine; false: refused, nothing changed.
    virtual bool sendLut(const std::vector<LutEntry> &lut) = 0;
    virtual bool addProgram(int port, int k) = 0;
    virtual bool addEmm(int port, int k) = 0;
    virtual bool editEmm(int entry, uint16_t pid) = 0;
    // Not reached in a family without channels, because RunSequence then never draws the channel
    // step.
    virtual bool editChannel(int, uint16_t) { return true; }
    virtual bool hasChannels() const { return false; }
};

// Inputs 0-2, each with three programs of two streams and two EMM PIDs.
template <typename Inputs>
void FillInputs(Inputs &inputs)
{
    for (int i = 0; i < 3; ++i) {
        InputPortTable &t = inputs[std::size_t(i)];
        t.setHead(100, uint16_t(0x10 + i), uint16_t(i), 3);
        for (int k = 0; k < 3; ++k) {
            // The stream PIDs do not depend on the input: programs 0, 1 and 2 start at 0x100,
            // 0x120 and 0x140 on all three inputs. Adds from different inputs thus compete for the
            // same PIDs, which is what provokes conflicts.
            const uint16_t base = uint16_t(0x100 + 0x20 * k);
            const std::vector<Pid> pids{{2, base}, {4, uint16_t(base + 1)}};
            t.setProgram(k, uint16_t(k + 1), uint16_t(0x20 + k), base, 1, "S" + QByteArray::number(10 * i + k), "P",
                         pids);
        }
        // These do differ by input; input 2, for example, has 0x602 and 0x702. The index addEmm
        // receives picks one of the two.
        t.setEmmPids(std::vector<uint16_t>{uint16_t(0x600 + i), uint16_t(0x700 + i)});
    }
}

// The lookup rows live only in the encoded block, outside the tables, so each routine that must
// respect them gets them through NewMuxOwners.
struct NewMux : Family {
    NewMux()
    {
        t->reset();
        FillInputs(t->inputs);
    }
    OutputTableImage &out() override { return t->outputs[0]; }
    std::vector<LutEntry> lut() const override
    {
        // Rows of the other output port are left out, since the owner count covers output port 0
        // alone.
        std::vector<LutEntry> port0;
        for (const LutEntry &e : DecodeLut(block))
            if (e.outputPort == 0)
                port0.push_back(e);
        return port0;
    }
    bool sendLut(const std::vector<LutEntry> &rows) override
    {
        // Port 1's rows stay with the block and never meet port 0's programs.
        std::vector<LutEntry> all{{0, 1, 0x100, 257}};
        // The row is a copy, so setting its output port leaves the caller's list as it was.
        for (LutEntry e : rows) {
            e.outputPort = 0;
            all.push_back(e);
        }
        // The check sees the new rows beside the old block, and the block is replaced only after
        // it passes. A refusal therefore leaves the state untouched.
        if (!CheckPortLutOwners(*t, 0, LutGridRows(all, 0), block, {}, {}))
            return false;
        block = EncodeLut(all);
        return true;
    }
    bool addProgram(int port, int k) override
    {
        // Exactly one program must have been added. A repeat that is skipped or an Add that finds
        // no room also returns false, and RunSequence then expects the tables to be unchanged.
        return AddItems(*t, {{{AddItem::Kind::Program, port, k}}}, Port0, loadsFine, {}, NewMuxOwners(block, {}))
                   .programsAdded
            == 1;
    }
    bool addEmm(int port, int k) override
    {
        const AssignReport r =
            AddItems(*t, {{{AddItem::Kind::Emm, port, k}}}, Port0, loadsFine, {}, NewMuxOwners(block, {}));
        return r.emmsAdded == 1;
    }
    bool editEmm(int entry, uint16_t pid) override
    {
        return ChangeEmmOutputPid(out(), entry, pid, FirstInputCats(t->inputPsi), t->outputPsi[0].cat,
                                  NewMuxOwners(block, {}).atPort(0));
    }
    std::unique_ptr<NewMuxTables> t = std::make_unique<NewMuxTables>();
    QByteArray block;
};

// Here the rows are part of the tables themselves, so the Add routines receive no separate owners
// and the EMM edit derives them from the tables.
struct OldMux : Family {
    OldMux()
    {
        t->reset();
        FillInputs(t->inputs);
    }
    OutputTableImage &out() override { return t->output; }
    std::vector<LutEntry> lut() const override { return t->hasLut ? t->lut : std::vector<LutEntry>{}; }
    bool sendLut(const std::vector<LutEntry> &rows) override
    {
        // The third argument says whether a lookup table is in use. It must agree with the hasLut
        // stored below, or the check would judge another state than the one kept.
        if (!CheckMuxLutOwners(*t, rows, !rows.empty(), t->param))
            return false;
        t->lut = rows;
        t->hasLut = !rows.empty();
        return true;
    }
    bool addProgram(int port, int k) override
    {
        return AddMuxItems(*t, {{{AddItem::Kind::Program, port, k}}}, {}).programsAdded == 1;
    }
    bool addEmm(int port, int k) override
    {
        return AddMuxItems(*t, {{{AddItem::Kind::Emm, port, k}}}, {}).emmsAdded == 1;
    }
    bool editEmm(int entry, uint16_t pid) override
    {
        return ChangeEmmOutputPid(t->output, entry, pid, MuxInputCats(*t), t->outputPsi.cat, MuxOutputOwners(*t));
    }
    std::unique_ptr<OldMuxTables> t = std::make_unique<OldMuxTables>();
};

// The multiplexer-scrambler (channels 1 and 2 in use) or, without channels,
// the IP encoder-multiplexer, which keeps its programs in the same data.
struct MuxScr : Family {
    explicit MuxScr(bool channels) : withChannels(channels)
    {
        FillInputs(d.tables->inputs);
        // The default parameter block is decoded, changed and encoded again, so fields not set
        // here keep their values.
        muxscr::TMuxScrParam p = *muxscr::DecodeMuxScrParam(d.param);
        p.PSIEnables = 0x0F; // the output sends the NIT and SDT, as the owner count here takes it
        if (withChannels) {
            // The two low bits stand for channels 1 and 2. Their EMM PIDs, 7936 and 7937, start
            // out different so that the sequence begins without a conflict between them.
            p.ChannelUse = 3;
            p.channel(1).EMMPID = 7936;
            p.channel(2).EMMPID = 7937;
            d.channelUse = {true, true};
        }
        d.param = muxscr::EncodeMuxScrParam(p);
        // Must come after the parameter block is stored, because the owners are taken from the
        // whole of d.
        d.tables->storedClashes[0] = StoredPidClashes(d.output(), muxscr::CaPidOwnersOf(d));
    }
    OutputTableImage &out() override { return d.output(); }
    std::vector<LutEntry> lut() const override { return muxscr::LutEntries(d.lut); }
    std::array<uint16_t, 2> channels() const override
    {
        const CaPidOwners ca = muxscr::CaPidOwnersOf(d);
        return ca.channelEmmPid;
    }
    bool hasChannels() const override { return withChannels; }
    bool sendLut(const std::vector<LutEntry> &rows) override
    {
        // What "Apply " and "Apply Parameters" check before they send.
        if (!muxscr::OutputOwnersClear(d, d.param, muxscr::LutBlock(rows, true)))
            return false;
        d.lut = muxscr::LutBlock(rows, true);
        return true;
    }
    bool addProgram(int port, int k) override
    {
        return AddItems(*d.tables, {{{AddItem::Kind::Program, port, k}}}, Port0, loadsFine, {},
                        muxscr::CaPidOwnersOf(d))
                   .programsAdded
            == 1;
    }
    bool addEmm(int port, int k) override
    {
        return AddItems(*d.tables, {{{AddItem::Kind::Emm, port, k}}}, Port0, loadsFine, {}, muxscr::CaPidOwnersOf(d))
                   .emmsAdded
            == 1;
    }
    bool editEmm(int entry, uint16_t pid) override
    {
        return ChangeEmmOutputPid(d.output(), entry, pid, FirstInputCats(d.tables->inputPsi), d.outputPsi().cat,
                                  muxscr::CaPidOwnersOf(d));
    }
    bool editChannel(int k, uint16_t pid) override
    {
        muxscr::TMuxScrParam p = *muxscr::DecodeMuxScrParam(d.param);
        // Channels are numbered from 1 here, whereas the array from channels() starts at 0.
        p.channel(k).EMMPID = pid;
        const QByteArray param = muxscr::EncodeMuxScrParam(p);
        // The new PID exists only in the local block until the check passes, so a refusal leaves
        // d.param as it was.
        if (!muxscr::ChannelPidsClear(d, param))
            return false;
        d.param = param;
        return true;
    }
    bool withChannels;
    muxscr::MuxScrData d;
};

// A PID a step aims at: mostly one some owner holds, else any.
uint16_t Target(std::mt19937 &rng, const Owners &owners)
{
    std::uniform_int_distribution<int> pick(0, 9);
    // Seven draws in ten take a PID that already has an owner, including the table PIDs 0, 1, 16
    // and 17. Purely random PIDs would seldom collide and leave the refusals almost untested.
    if (pick(rng) < 7 && !owners.at.empty()) {
        auto it = owners.at.begin();
        std::advance(it, std::uniform_int_distribution<int>(0, int(owners.at.size()) - 1)(rng));
        return it->first;
    }
    // The range includes 8191, the null PID, which CountOwners gives no owner.
    return uint16_t(std::uniform_int_distribution<int>(32, 8191)(rng));
}

// Runs random steps on one family, comparing the state before and after each. The expectations do
// not abort, so a failing step is reported and the sequence goes on.
void RunSequence(Family &f, unsigned seed)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    std::mt19937 rng(seed);
    // Kinds 0 and 1 are both lookup steps, which makes them twice as likely as any other kind.
    // Kind 5 is drawn only where there are channels.
    std::uniform_int_distribution<int> kind(0, f.hasChannels() ? 5 : 4), port(0, 2), k(0, 2), bit(0, 1);
    for (int step = 0; step < Steps; ++step) {
        const Owners before = CountOwners(f.out(), f.lut(), f.channels());
        const QByteArray table = f.out().bytes();
        const std::vector<LutEntry> lut = f.lut();
        const std::array<uint16_t, 2> channels = f.channels();
        // Cleared before each step, so the last message read below belongs to this step and not to
        // an earlier refusal.
        sink.shown.clear();
        std::string what;
        // Stays 0 for program and EMM Adds, which choose their own output PIDs; the message check
        // below uses that to leave them out.
        uint16_t aim = 0;
        bool lookupStep = false;
        bool taken = true;
        switch (kind(rng)) {
        case 0:
        case 1: { // a lookup row changed or added, then sent
            std::vector<LutEntry> rows = lut;
            aim = Target(rng, before);
            // The input PID is either the first stream of a program, which may meet that same
            // stream in the output, or 0x900 plus the step, such as 0x90A at step 10, which no
            // input program carries.
            const LutEntry row{uint8_t(port(rng)), 0, uint16_t(bit(rng) ? 0x100 + 0x20 * k(rng) : 0x900 + step), aim};
            // The first row is always appended. Below six rows a coin decides between appending
            // and replacing, and from six on a row is replaced, so the table stays at six rows at
            // most.
            if (rows.empty() || (rows.size() < 6 && bit(rng)))
                rows.push_back(row);
            else
                rows[std::size_t(std::uniform_int_distribution<int>(0, int(rows.size()) - 1)(rng))] = row;
            what = "lookup row onto " + std::to_string(aim);
            lookupStep = true;
            taken = f.sendLut(rows);
            break;
        }
        case 2:
            what = "program add";
            taken = f.addProgram(port(rng), k(rng));
            break;
        case 3:
            what = "EMM add";
            taken = f.addEmm(port(rng), bit(rng));
            break;
        case 4:
            // With no EMM entry the index range below would be 0 to -1, which the distribution
            // does not allow. The step is used up without a check.
            if (f.out().emmCount() == 0)
                continue;
            aim = Target(rng, before);
            what = "EMM edit onto " + std::to_string(aim);
            taken = f.editEmm(std::uniform_int_distribution<int>(0, f.out().emmCount() - 1)(rng), aim);
            break;
        case 5:
            aim = Target(rng, before);
            what = "channel EMM PID onto " + std::to_string(aim);
            taken = f.editChannel(1 + bit(rng), aim);
            break;
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + what);
        const Owners after = CountOwners(f.out(), f.lut(), f.channels());
        // Holds for refused steps as well as accepted ones. A PID with two names means that a
        // routine let a clash through.
        for (const auto &[pid, names] : after.at)
            EXPECT_LE(names.size(), 1u) << "PID " << pid << " went out with " << names.size() << " owners";
        if (taken)
            continue;
        // The whole table is compared byte by byte, so even a partial write by a refused routine
        // shows up.
        EXPECT_EQ(f.out().bytes(), table);
        EXPECT_EQ(f.lut(), lut);
        EXPECT_EQ(f.channels(), channels);
        if (sink.shown.isEmpty() || !sink.shown.last().endsWith(QStringLiteral("Conflict With Other PID!")))
            continue; // an Add that found no room or a skipped repeat
        const QString told = sink.shown.last();
        // The conditional yields a temporary set, and binding it to a const reference keeps it
        // alive to the end of the step. A PID without owners gives an empty set.
        const auto &held = before.at.count(aim) ? before.at.at(aim) : std::set<std::string>{};
        const bool metRow = before.lookupPids.count(aim) != 0;
        // The PAT, CAT, NIT and SDT are left out, so a refusal caused by a table PID alone does
        // not have to name a lookup row.
        const bool metOther = std::any_of(held.begin(), held.end(), [](const std::string &n) { return n != "table"; });
        // A lookup step is itself one side of the clash, so any owner but a table is enough; a row
        // aimed at 7936 while channel 0 holds it must produce "Lut " and a comma before the other
        // owner. An EMM or channel edit must name a row only if one already held the PID.
        if ((lookupStep && metOther) || (!lookupStep && aim != 0 && metRow)) {
            EXPECT_TRUE(told.contains(QStringLiteral("Lut "))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral(", "))) << told.toStdString();
        }
    }
    // The sink is local to this function, so the global pointer must be cleared before it goes out
    // of scope.
    SetMainWindowSink(nullptr);
}

} // namespace

TEST(LookupSequences, OldMultiplexer)
{
    for (int s = 0; s < testseeds::Count(Sequences); ++s) {
        // A new family for each sequence, so every one starts from the same filled inputs and
        // differs only by its seed, built from 4301, 4302 and so on.
        OldMux f;
        RunSequence(f, testseeds::Seed(LookupSequenceSeed + unsigned(s)));
    }
}

TEST(LookupSequences, NewMultiplexer)
{
    for (int s = 0; s < testseeds::Count(Sequences); ++s) {
        NewMux f;
        RunSequence(f, testseeds::Seed(LookupSequenceSeed + unsigned(s)));
    }
}

TEST(LookupSequences, MultiplexerScrambler)
{
    for (int s = 0; s < testseeds::Count(Sequences); ++s) {
        MuxScr f(true);
        RunSequence(f, testseeds::Seed(LookupSequenceSeed + unsigned(s)));
    }
}

TEST(LookupSequences, IpEncoderMultiplexer)
{
    for (int s = 0; s < testseeds::Count(Sequences); ++s) {
        // Without channels the random steps stop at kind 4, so this run covers lookup rows, Adds
        // and EMM edits on the shared data.
        MuxScr f(false);
        RunSequence(f, testseeds::Seed(LookupSequenceSeed + unsigned(s)));
    }
}
