// Generated sequences of Adds, Removes, EMM-page and program-page edits on
// the output tables of the multiplexer families: after every step the table
// an Apply would send has one owner per PID, or the step was refused with
// its message and changed nothing.

#include "devices/mux/muxtableparts.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxprogrampage.h"
#include "devices/mux/outputassignment.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/mux/programpage.h"
#include "devices/muxscr/muxscrprograms.h"
#include "psi/outputderivation.h"
#include "psi/tableitems.h"
#include "tests/devices/muxtestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "tests/support/seeds.h"

using namespace mux;

namespace {

using Pid = InputPortTable::Pid;

// Reports success for any load, so no Add or Remove that takes it ends because a load failed.
const TableLoader loadsFine = [](int, int) { return true; };

// One row of the sweep. The outputs count bounds both the port a step may pick and the ports the
// test checks after it, so the two stay in line.
struct Family {
    const char *name;
    int outputs;       // output ports the Adds target
    PidBandsOf bands;  // none: the new multiplexer's numbering
};

// The position in this array is the test parameter. The suite takes its range from the array's
// size, so a new entry is run without another edit.
const Family Families[] = {
    {"NewMux", 2, {}},
    {"MuxScr", 1, [](int p) { return muxscr::PidBandsFor(p, false); }},
    {"MuxScr with encoder boards", 1, [](int p) { return muxscr::PidBandsFor(p, true); }},
};

// Input indexes run from 0 to 10. The last two, 9 and 10, are the ones fillInput gives long EMM
// lists.
constexpr int Inputs = 11;

// One table set and one random engine, driven step by step. Each choice draws from the same
// engine, so the seed fixes the whole run, and adding, dropping or reordering a single pick
// changes all that follows for that seed. The family is held by reference and must outlive the
// object.
class Sequence {
public:
    Sequence(const Family &f, unsigned seed) : family_(f), rng_(seed)
    {
        // The tables are reset before the inputs are filled, and the inputs are filled before the
        // first step, since Adds choose from what the inputs hold.
        tables_ = std::make_unique<NewMuxTables>();
        tables_->reset();
        for (int i = 0; i < Inputs; ++i)
            fillInput(i);
    }

    // One random step; the log names it.
    void step(QString &log)
    {
        // The weights are 4 in 10 for an Add, 1 for a Remove, 2 for the EMM page and 3 for the
        // program page. Adds outnumber Removes, so the output tends to fill up and PIDs get
        // crowded.
        switch (pick(0, 9)) {
        case 0: case 1: case 2: case 3: add(log); break;
        case 4: remove(log); break;
        case 5: case 6: editEmm(log); break;
        default: editProgram(log); break;
        }
    }
    NewMuxTables &tables() { return *tables_; }

private:
    // Both ends are included and lo must not exceed hi. Callers therefore make sure a count is
    // above zero before they ask for pick(0, count - 1).
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    void fillInput(int i)
    {
        InputPortTable &in = tables_->inputs[std::size_t(i)];
        // Inputs 0 and 1 have at least three programs, so there is something to add whatever the
        // seed; the others may have none.
        const int programs = i <= 1 ? pick(3, 5) : pick(0, 4);
        in.setHead(100, uint16_t(0x10 + i), uint16_t(i), uint16_t(programs));
        for (int k = 0; k < programs; ++k) {
            // Stream PIDs come from only nine values, 0x100 to 0x108, so programs of one input
            // often share a PID and one program can even list the same PID twice.
            std::vector<Pid> pids;
            for (int n = pick(1, 3); n-- > 0;)
                pids.push_back({uint16_t(pick(0, 1) ? 2 : 4), uint16_t(0x100 + pick(0, 8))});
            // Program numbers differ between inputs: input 2's fourth program gets 100 * 2 + 3 + 1
            // = 204. The PMT PIDs 0x20 + k repeat on each input. The first stream's PID doubles as
            // the PCR PID, which needs the list not to be empty; pick(1, 3) sees to that.
            in.setProgram(k, uint16_t(100 * i + k + 1), uint16_t(0x20 + k), pids.front().pid, 1,
                          "S" + QByteArray::number(i) + "_" + QByteArray::number(k), "P", pids);
        }
        std::vector<uint16_t> emms;
        // Inputs 9 and 10 get 2 to 35 EMMs and the others at most 3. The PID comes from the list's
        // size before the push, so they run 0x600, 0x601 and on without gaps, and start at the
        // same value on each input.
        for (int n = i >= 9 ? pick(2, 35) : pick(0, 3); n-- > 0;)
            emms.push_back(uint16_t(0x600 + emms.size()));
        in.setEmmPids(emms);
    }

    int outputPort() { return pick(0, family_.outputs - 1); }

    void add(QString &log)
    {
        // One to three draws make one group. The same item can be drawn twice, and an input with
        // neither programs nor EMMs contributes nothing, so the group may also be empty.
        AddGroup group;
        for (int n = pick(1, 3); n-- > 0;) {
            const int i = pick(0, Inputs - 1);
            const InputPortTable &in = tables_->inputs[std::size_t(i)];
            // An input without programs must give an EMM if it has one, and one without EMMs falls
            // through to a program. The coin is tossed only when it has both.
            const bool emm = in.emmCount() > 0 && (in.programCount() == 0 || pick(0, 1));
            if (emm)
                group.push_back({AddItem::Kind::Emm, i, pick(0, in.emmCount() - 1)});
            else if (in.programCount() > 0)
                group.push_back({AddItem::Kind::Program, i, pick(0, in.programCount() - 1)});
        }
        const int targets[] = {outputPort()};
        // The log line is written before the call and whatever its outcome, so a failing run can
        // be followed from it. P0.2 stands for input 0, program index 2, and E9.1 for input 9, EMM
        // index 1.
        log += QStringLiteral("Add to %1:").arg(targets[0]);
        for (const AddItem &it : group)
            log += QStringLiteral(" %1%2.%3").arg(it.kind == AddItem::Kind::Emm ? "E" : "P").arg(it.inputPort).arg(it.index);
        (void)AddItems(*tables_, {group}, targets, loadsFine, family_.bands);
    }

    void remove(QString &log)
    {
        const int p = outputPort();
        const OutputTSTable &out = tables_->outputs[std::size_t(p)];
        // The EMM branch needs an EMM and a won toss; otherwise a program slot is tried. With no
        // used slot either, the step does nothing and its log line stays empty.
        if (out.emmCount() > 0 && pick(0, 1)) {
            const int e = pick(0, out.emmCount() - 1);
            log += QStringLiteral("Remove EMM %1 of %2").arg(e).arg(p);
            (void)RemoveItems(*tables_, {{RemoveItem::Kind::Emm, p, e}}, loadsFine);
        } else if (const int s = usedSlot(out); s >= 0) {
            log += QStringLiteral("Remove slot %1 of %2").arg(s).arg(p);
            (void)RemoveItems(*tables_, {{RemoveItem::Kind::Program, p, s}}, loadsFine);
        }
    }

    int usedSlot(const OutputTSTable &out)
    {
        // Removes can leave gaps between used slots, so the used indexes are gathered first and
        // one of them is drawn. With slots 0 and 3 used, the draw is between 0 and 3. An empty
        // table gives -1 without drawing.
        std::vector<int> used;
        for (int s = 0; s < MaxPrograms; ++s)
            if (out.used(s))
                used.push_back(s);
        return used.empty() ? -1 : used[std::size_t(pick(0, int(used.size()) - 1))];
    }

    // A PID an edit types: often one that already has an owner.
    uint16_t typedPid(const OutputTSTable &out)
    {
        // This slot is drawn separately from the one the caller edits, so the typed PID may belong
        // to another program or to the edited program itself.
        const int s = usedSlot(out);
        // Values 4 and 5 both reach the default, so a third of the typed PIDs are plain random
        // ones and the rest aim at fixed or already owned PIDs.
        switch (pick(0, 5)) {
        case 0: return uint16_t(pick(0, 1) ? 16 : 0x14);
        // Stored numbers can be larger than a PID, so the low 13 bits are taken: 8205 becomes 13.
        // The fallback 300 serves a table with no program.
        case 1: return s >= 0 ? uint16_t(out.pmtPid(s) & 0x1FFF) : uint16_t(300);
        case 2: return s >= 0 ? uint16_t(out.outputPcrPid(s) & 0x1FFF) : uint16_t(800);
        case 3:
            return out.emmCount() > 0 ? uint16_t(out.emm(pick(0, out.emmCount() - 1)).outputEmmPid & 0x1FFF)
                                      : uint16_t(259);
        // The range stops at 8190, which leaves out the null PID 8191.
        default: return uint16_t(pick(32, 8190));
        }
    }

    void editEmm(QString &log)
    {
        const int p = outputPort();
        OutputTSTable &out = tables_->outputs[std::size_t(p)];
        if (out.emmCount() == 0)
            return;
        const int e = pick(0, out.emmCount() - 1);
        // The PID is drawn while the table is still unedited, so it can be the very number this
        // EMM holds already.
        const uint16_t pid = typedPid(out);
        log += QStringLiteral("EMM page %1 of %2 = %3").arg(e).arg(p).arg(pid);
        (void)ChangeEmmOutputPid(out, e, pid, FirstInputCats(tables_->inputPsi), tables_->outputPsi[std::size_t(p)].cat);
    }

    void editProgram(QString &log)
    {
        const int p = outputPort();
        OutputTSTable &out = tables_->outputs[std::size_t(p)];
        const int s = usedSlot(out);
        if (s < 0)
            return;
        // The title row goes in front of the built rows, so it takes index 0 and the program's own
        // rows start at 1. The lowest row drawn below, 2, depends on that.
        GridRows rows{NewMuxPageTexts::GridTitles};
        rows += BuildProgramGrid(out.program(s), InputPmtPidOf(tables_->inputs, out, s), true).rows;
        const int row = pick(2, int(rows.size()) - 1); // PMT PID, PCR PID or a stream
        const uint16_t pid = typedPid(out);
        // Only column 3 of the chosen row is overwritten. The other cells keep what the grid was
        // built with, so the typed PID is the one change to the rows.
        rows[row][3] = QString::number(pid);
        log += QStringLiteral("Program page slot %1 of %2 row %3 = %4").arg(s).arg(p).arg(row).arg(pid);
        // Name, provider and service type are read back from the slot, so the commit carries the
        // program's present texts along with the new PID.
        const ProgramPageValues values{QString::fromLatin1(out.serviceName(s)), QString::fromLatin1(out.providerName(s)),
                                       ServiceTypeIndex(out.serviceType(s)), false, false};
        // The PMT is looked up by output program number and not by slot index.
        const int pmtIndex =
            psi::FindPSIEntry(psi::keys::PMT, tables_->outputPsi[std::size_t(p)].pmt, out.outputProgramNumber(s));
        (void)CommitProgramEdit(rows, values, *tables_, p, s, pmtIndex, MakeOldPids(out, s));
    }

    const Family &family_;
    std::mt19937 rng_;
    std::unique_ptr<NewMuxTables> tables_;
};

} // namespace

// One entry a family, so that they run side by side.
class MuxPidSequenceFamily : public testing::TestWithParam<int> {};

// After each step the check covers all output ports the family uses, not just the one the step
// touched, so a side effect on the other port of the new multiplexer shows up too.
TEST_P(MuxPidSequenceFamily, EveryStepLeavesOneOwnerPerPidOrIsRefused)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    constexpr int Seeds = 40, Steps = 60;
    {
        const Family &family = Families[GetParam()];
        // How many seeds run is what testseeds::Count makes of the 40; each gets 60 steps on newly
        // built tables.
        for (unsigned k = 1; k <= unsigned(testseeds::Count(Seeds)); ++k) {
            const unsigned seed = testseeds::Seed(k);
            Sequence seq(family, seed);
            QStringList log;
            for (int n = 0; n < Steps; ++n) {
                QString step;
                seq.step(step);
                // The step is logged before the check, so the last line of a failure's log is the
                // step that broke the table.
                log << step;
                for (int p = 0; p < family.outputs; ++p) {
                    const OutputTSTable &out = seq.tables().outputs[std::size_t(p)];
                    // An empty result means no clash. The message below reads through the result,
                    // which is sound because the assertion evaluates it only when a clash was
                    // found.
                    const auto clash = FindOutputPidClash(out);
                    ASSERT_FALSE(clash) << family.name << " seed " << seed << " port " << p << ": PID " << clash->pid
                                        << " (" << clash->title.toStdString() << ") after\n"
                                        << log.join(QLatin1Char('\n')).toStdString();
                }
            }
        }
    }
    SetMainWindowSink(nullptr);
}

// Range leaves out its upper end, so the parameters are the valid indexes of Families.
INSTANTIATE_TEST_SUITE_P(MuxPidSequence, MuxPidSequenceFamily, testing::Range(0, int(std::size(Families))));

namespace {

// The old multiplexer: eight input ports, one output table, its own EMM and
// program pages. A page OK that is refused leaves the table as it was and
// shows why.
class OldMuxSequence {
public:
    explicit OldMuxSequence(unsigned seed) : rng_(seed)
    {
        tables_ = std::make_unique<OldMuxTables>();
        tables_->reset();
        tables_->outputPsi.pmtLoaded = tables_->outputPsi.sdtLoaded = true;
        for (int i = 0; i < OldMuxInputPorts; ++i)
            fillInput(i);
    }

    // One random step; the log names it. False when a refused page OK
    // changed the table or told nothing.
    [[nodiscard]] bool step(QString &log, const RecordingSink &sink)
    {
        // This is a copy of the table's bytes from before the step, needed because a refused edit
        // is judged by comparing them afterwards.
        const QByteArray before = tables_->output.bytes();
        // The sink keeps collecting over the whole test, so the count at the start marks where
        // this step's own messages begin.
        const qsizetype told = sink.shown.size();
        // Only the two page edits can set this. The outcome of an Add or Remove is left to the
        // caller's clash check.
        bool refused = false;
        switch (pick(0, 9)) {
        case 0: case 1: case 2: case 3: add(log); break;
        case 4: remove(log); break;
        case 5: case 6: refused = !editEmm(log); break;
        default: refused = !editProgram(log); break;
        }
        if (!refused)
            return true;
        log += QStringLiteral(" (refused: %1)").arg(sink.shown.mid(told).join(QLatin1Char('|')));
        // A refusal passes only if both hold: the bytes are the same as before and at least one
        // new message was shown.
        return tables_->output.bytes() == before && sink.shown.size() > told;
    }
    const MuxOutputTable &output() const { return tables_->output; }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    void fillInput(int i)
    {
        InputPortTable &in = tables_->inputs[std::size_t(i)];
        const int programs = i <= 1 ? pick(3, 5) : pick(0, 4);
        in.setHead(100, uint16_t(0x10 + i), uint16_t(i), uint16_t(programs));
        for (int k = 0; k < programs; ++k) {
            std::vector<Pid> pids;
            for (int n = pick(1, 3); n-- > 0;)
                pids.push_back({uint16_t(pick(0, 1) ? 2 : 4), uint16_t(0x100 + pick(0, 8))});
            in.setProgram(k, uint16_t(100 * i + k + 1), uint16_t(0x20 + k), pids.front().pid, 1,
                          "S" + QByteArray::number(i) + "_" + QByteArray::number(k), "P", pids);
        }
        std::vector<uint16_t> emms;
        // The long EMM lists are on inputs 6 and 7 here, the last two of the eight.
        for (int n = i >= 6 ? pick(2, 35) : pick(0, 3); n-- > 0;)
            emms.push_back(uint16_t(0x600 + emms.size()));
        in.setEmmPids(emms);
    }

    void add(QString &log)
    {
        // Groups are drawn as for the other families, but there is no port to choose since there
        // is a single output table.
        AddGroup group;
        for (int n = pick(1, 3); n-- > 0;) {
            const int i = pick(0, OldMuxInputPorts - 1);
            const InputPortTable &in = tables_->inputs[std::size_t(i)];
            const bool emm = in.emmCount() > 0 && (in.programCount() == 0 || pick(0, 1));
            if (emm)
                group.push_back({AddItem::Kind::Emm, i, pick(0, in.emmCount() - 1)});
            else if (in.programCount() > 0)
                group.push_back({AddItem::Kind::Program, i, pick(0, in.programCount() - 1)});
        }
        log += QStringLiteral("Add:");
        for (const AddItem &it : group)
            log += QStringLiteral(" %1%2.%3").arg(it.kind == AddItem::Kind::Emm ? "E" : "P").arg(it.inputPort).arg(it.index);
        (void)AddMuxItems(*tables_, {group}, [](int) { return true; });
    }

    void remove(QString &log)
    {
        const MuxOutputTable &out = tables_->output;
        if (out.emmCount() > 0 && pick(0, 1)) {
            const int e = pick(0, out.emmCount() - 1);
            log += QStringLiteral("Remove EMM %1").arg(e);
            (void)RemoveMuxItems(*tables_, {{MuxRemoveItem::Kind::Emm, e}}, [](int) { return true; });
        } else if (const int s = usedSlot(); s >= 0) {
            log += QStringLiteral("Remove slot %1").arg(s);
            (void)RemoveMuxItems(*tables_, {{MuxRemoveItem::Kind::Program, s}}, [](int) { return true; });
        }
    }

    int usedSlot()
    {
        std::vector<int> used;
        for (int s = 0; s < MaxPrograms; ++s)
            if (tables_->output.used(s))
                used.push_back(s);
        return used.empty() ? -1 : used[std::size_t(pick(0, int(used.size()) - 1))];
    }

    // A PID an edit types: often one that already has an owner.
    uint16_t typedPid()
    {
        const MuxOutputTable &out = tables_->output;
        const int s = usedSlot();
        switch (pick(0, 5)) {
        case 0: return uint16_t(pick(0, 1) ? 16 : 0x14);
        case 1: return s >= 0 ? uint16_t(out.pmtPid(s) & 0x1FFF) : uint16_t(300);
        case 2: return s >= 0 ? uint16_t(out.outputPcrPid(s) & 0x1FFF) : uint16_t(800);
        case 3:
            return out.emmCount() > 0 ? uint16_t(out.emm(pick(0, out.emmCount() - 1)).outputEmmPid & 0x1FFF)
                                      : uint16_t(259);
        default: return uint16_t(pick(32, 8190));
        }
    }

    bool editEmm(QString &log)
    {
        const MuxOutputTable &out = tables_->output;
        // Having nothing to edit counts as not refused. Returning false here would make step look
        // for a message that nobody showed.
        if (out.emmCount() == 0)
            return true;
        MuxProgramPage page;
        page.mode = OldMuxPageMode::EMM;
        page.emmIndex = pick(0, out.emmCount() - 1);
        const uint16_t pid = typedPid();
        log += QStringLiteral("EMM page %1 = %2").arg(page.emmIndex).arg(pid);
        // The page works on texts. The input PID goes in as the 13 bits already stored, so only
        // the output PID is new.
        return ApplyEmmPage(*tables_, page, QString::number(out.emm(page.emmIndex).inputEmmPid & 0x1FFF),
                            QString::number(pid));
    }

    bool editProgram(QString &log)
    {
        const MuxOutputTable &out = tables_->output;
        const int s = usedSlot();
        if (s < 0)
            return true;
        MuxProgramPage page;
        page.mode = OldMuxPageMode::Program;
        page.pmtIndex =
            psi::FindPSIEntry(psi::keys::PMT, tables_->outputPsi.pmt, out.outputProgramNumber(s));
        OpenProgram(page, out, s);
        // These rows are used as they come, with no title row put in front, and row 2 is again the
        // first one drawn.
        GridRows rows = MuxProgramGridRows(*tables_, s);
        const ProgramPanel panel{QString::fromLatin1(out.serviceName(s)), QString::fromLatin1(out.providerName(s)),
                                 ServiceTypeItem(out.serviceType(s)), QString()};
        const int row = pick(2, int(rows.size()) - 1); // PMT PID, PCR PID or a stream
        const uint16_t pid = typedPid();
        rows[row][3] = QString::number(pid);
        log += QStringLiteral("Program page slot %1 row %2 = %3").arg(s).arg(row).arg(pid);
        // Filled by the call but not read here; the result says whether the OK was refused, and
        // step looks for the message in the sink.
        PageRefusal refusal;
        return ApplyProgramPage(*tables_, page, panel, rows, refusal);
    }

    std::mt19937 rng_;
    std::unique_ptr<OldMuxTables> tables_;
};

} // namespace

TEST(MuxPidSequence, OldMuxEveryStepLeavesOneOwnerPerPidOrIsRefused)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    constexpr int Seeds = 40, Steps = 60;
    for (unsigned k = 1; k <= unsigned(testseeds::Count(Seeds)); ++k) {
        const unsigned seed = testseeds::Seed(k);
        OldMuxSequence seq(seed);
        QStringList log;
        for (int n = 0; n < Steps; ++n) {
            QString step;
            // The sink goes in so that the step can compare the message count before and after
            // itself.
            const bool kept = seq.step(step, sink);
            log << step;
            ASSERT_TRUE(kept) << "Mux seed " << seed << ": a refused step changed the table or told nothing after\n"
                              << log.join(QLatin1Char('\n')).toStdString();
            // Runs after accepted and refused steps alike: an accepted edit must not have put two
            // owners on one PID.
            const auto clash = FindOutputPidClash(seq.output());
            ASSERT_FALSE(clash) << "Mux seed " << seed << ": PID " << clash->pid << " (" << clash->title.toStdString()
                                << ") after\n"
                                << log.join(QLatin1Char('\n')).toStdString();
        }
    }
    SetMainWindowSink(nullptr);
}

namespace {

// Input i with `programs` one-PID programs and `emms` EMM PIDs.
void simpleInput(NewMuxTables &t, int i, int programs, int emms)
{
    InputPortTable &in = t.inputs[std::size_t(i)];
    in.setHead(100, uint16_t(0x10 + i), uint16_t(i), uint16_t(programs));
    for (int k = 0; k < programs; ++k) {
        // The single stream's PID is also the PCR PID. Program index 2 gets number 3, PMT PID 0x22
        // and stream PID 0x102.
        const std::vector<Pid> pids{{2, uint16_t(0x100 + k)}};
        in.setProgram(k, uint16_t(k + 1), uint16_t(0x20 + k), uint16_t(0x100 + k), 1, "S", "P", pids);
    }
    std::vector<uint16_t> list;
    // The index gives the PID directly: EMM index 5 is on 0x605. With a count of zero an empty
    // list is stored.
    for (int j = 0; j < emms; ++j)
        list.push_back(uint16_t(0x600 + j));
    in.setEmmPids(list);
}

} // namespace

// The orders of the reported cases: an EMM added first and a program added in
// a later Add that would go out on the EMM's PID is refused with the window's
// conflict message, as the reverse order is.
TEST(MuxPidSequence, ProgramAddedAfterAnEmmOnItsPidIsRefused)
{
    struct Case {
        const char *name;
        PidBandsOf bands;
        int emmInput, emmIndex, programInput, programIndex;
        uint16_t pid;
    };
    // Indexes count from 0, while some names count from 1: ASI IN 10 is input 9, ENC IN 2 is input
    // 1, and the 30th EMM is index 29. The last number is the PID both items would go out on.
    const Case cases[] = {
        {"new multiplexer input 9's second EMM, input 0's third program", {}, 9, 1, 0, 2, 259},
        {"ASI IN 10's EMM against ASI IN 1's program", [](int p) { return muxscr::PidBandsFor(p, false); }, 9, 0, 0,
         1, 258},
        {"ASI 3's 30th EMM against ENC IN 2's PMT PID 337", [](int p) { return muxscr::PidBandsFor(p, true); }, 10, 29,
         1, 0, 337},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        SetMainWindowSink(&sink);
        auto t = std::make_unique<NewMuxTables>();
        t->reset();
        // The two inputs are split by kind, and the sizes cover the highest indexes in the table
        // of cases: 35 EMMs for index 29, three programs for index 2.
        simpleInput(*t, c.emmInput, 0, 35);
        simpleInput(*t, c.programInput, 3, 0);
        const int port0[] = {0};
        const AssignReport emm = AddItems(*t, {{{AddItem::Kind::Emm, c.emmInput, c.emmIndex}}}, port0, loadsFine, c.bands);
        ASSERT_EQ(emm.emmsAdded, 1);
        // Pins the EMM's PID first. Without it, a change in the numbering could make the refusal
        // below fail for a reason that is hard to see.
        ASSERT_EQ(t->outputs[0].emm(0).outputEmmPid & 0x1FFF, c.pid);
        const QByteArray before = t->outputs[0].bytes();
        (void)AddItems(*t, {{{AddItem::Kind::Program, c.programInput, c.programIndex}}}, port0, loadsFine, c.bands);
        EXPECT_EQ(t->outputs[0].bytes(), before);
        // Comparing the whole list also demands that the message is shown exactly once and that
        // the first Add showed none.
        EXPECT_EQ(sink.shown, QStringList{QStringLiteral("EMM PID ") + QString::number(c.pid)
                                          + QStringLiteral(":Conflict With Other PID!")});
        EXPECT_FALSE(FindOutputPidClash(t->outputs[0]));
        SetMainWindowSink(nullptr);
    }
}

// The EMM page's OK: a typed PID another owner holds is refused; the stored
// 8000+ number typed back as the 13 bits the page shows stays as stored.
TEST(MuxPidSequence, EmmPageKeepsTheStoredNumberAndRefusesATakenPid)
{
    RecordingSink sink;
    SetMainWindowSink(&sink);
    auto t = std::make_unique<NewMuxTables>();
    t->reset();
    simpleInput(*t, 0, 2, 0);
    simpleInput(*t, 4, 0, 6);
    const int port0[] = {0};
    (void)AddItems(*t, {{{AddItem::Kind::Program, 0, 0}, {AddItem::Kind::Emm, 4, 5}}}, port0, loadsFine);
    OutputTSTable &out = t->outputs[0];
    ASSERT_EQ(out.emmCount(), 1);
    // 8205 is 8192 + 13, so the page shows it as 13. The cases below rest on this starting number.
    ASSERT_EQ(out.emm(0).outputEmmPid, 8205);
    const auto cats = FirstInputCats(t->inputPsi);
    psi::CATArray &cat = t->outputPsi[0].cat;

    // 13 equals the low 13 bits of 8205, so the OK is accepted but the stored number keeps its
    // upper part.
    EXPECT_TRUE(ChangeEmmOutputPid(out, 0, 13, cats, cat));
    EXPECT_EQ(out.emm(0).outputEmmPid, 8205);

    const struct {
        uint16_t pid;
        QString message;
    } refused[] = {
        {16, QStringLiteral("EMM PID 16, NIT PID 16:Conflict With Other PID!")},
        {257, QStringLiteral("EMM PID 257:Conflict With Other PID!")}, // the program's PMT PID
        {769, QStringLiteral("EMM PID 769:Conflict With Other PID!")}, // its video
    };
    for (const auto &r : refused) {
        // Emptied for each case so that the comparison sees only this refusal's message.
        sink.shown.clear();
        EXPECT_FALSE(ChangeEmmOutputPid(out, 0, r.pid, cats, cat)) << r.pid;
        EXPECT_EQ(out.emm(0).outputEmmPid, 8205);
        EXPECT_EQ(sink.shown, QStringList{r.message});
    }
    // No owner in this table holds 500, so it is accepted, and it is stored as typed without 8192
    // added.
    EXPECT_TRUE(ChangeEmmOutputPid(out, 0, 500, cats, cat));
    EXPECT_EQ(out.emm(0).outputEmmPid, 500);
    SetMainWindowSink(nullptr);
}

// The owners the rule tells apart: shared input PIDs of one input and a PCR
// on a stream's PID are one owner; the table PIDs and the null PID belong to
// the output itself.
TEST(MuxPidSequence, OwnersOfOnePid)
{
    auto t = std::make_unique<NewMuxTables>();
    t->reset();
    InputPortTable &in = t->inputs[0];
    in.setHead(100, 0x10, 0, 2);
    // Both programs carry audio 0x101 of the same input, and each has its own video, which
    // setProgram below also names as the PCR PID.
    const std::vector<Pid> p0{{2, 0x100}, {4, 0x101}};
    const std::vector<Pid> p1{{2, 0x110}, {4, 0x101}};
    in.setProgram(0, 1, 0x20, 0x100, 1, "A", "P", p0);
    in.setProgram(1, 2, 0x21, 0x110, 1, "B", "P", p1);
    OutputTSTable &out = t->outputs[0];
    ASSERT_EQ(AddOutputProgram(in, 0, 0, out, 0), 0);
    // The slot numbers are asserted because the cases below edit slot 1, program B, and expect
    // slot 0 to hold A.
    ASSERT_EQ(AddOutputProgram(in, 0, 1, out, 0), 1);
    EXPECT_FALSE(FindOutputPidClash(out)); // the shared audio and the PCRs on the videos

    // The edits put one field of program B on a PID that is taken. A is in slot 0 with PMT PID 257
    // and video 769, which the second and fourth cases aim at. clashPid is the 13-bit value:
    // 0x2000 | 257 is 8449 as stored, yet it clashes as 257.
    const struct {
        const char *name;
        // Used only when pidEntry is -1. The video cases leave it 0 and write the entry's output
        // PID instead.
        std::size_t field;
        int pidEntry; // -1: a slot field
        uint16_t value;
        uint16_t clashPid;
        QString title;
    } cases[] = {
        {"PMT PID on the CAT's PID", ProgramSlot::PmtPid, -1, 1, 1, QStringLiteral("B:PMT PID Output Value")},
        {"PMT PID on the other PMT's, 13 bits", ProgramSlot::PmtPid, -1, 0x2000 | 257, 257,
         QStringLiteral("B:PMT PID Output Value")},
        {"video on the null PID", 0, 0, 8191, 8191, QStringLiteral("B:VID PID Output Value")},
        {"video on the other program's video", 0, 0, 769, 769, QStringLiteral("B:VID PID Output Value")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray kept = out.bytes();
        if (c.pidEntry < 0)
            ASSERT_TRUE(out.setSlotU16(1, c.field, c.value));
        else
            ASSERT_TRUE(out.setPidU16(1, c.pidEntry, ProgramPidField::OutputPid, c.value));
        const auto clash = FindOutputPidClash(out);
        ASSERT_TRUE(clash);
        EXPECT_EQ(clash->pid, c.clashPid);
        EXPECT_EQ(clash->title, c.title);
        // Writes the whole table back, so each case starts from the table without a clash and the
        // edits do not add up.
        out.bytes() = kept;
    }
}
