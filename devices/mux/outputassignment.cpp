/*
 * Assigns input programs and EMM PIDs to the outputs of a multiplexer: numbers their output PIDs,
 * writes the table entries and keeps the output PMT, SDT and CAT in step. CollectAddItems turns a
 * tree selection into groups, and AddToOutputs puts each group on each target port through the
 * callbacks in AssignTables. RemoveFromOutputs undoes this, PSI entries first and the table entry
 * after. An added program is written to the table before its PSI and PID clashes are checked, so a
 * refusal restores the saved table bytes. AddItems and RemoveItems run the same code over
 * NewMuxTables.
 */
#include "devices/mux/outputassignment.h"

#include "core/windows/devicewindowroutines.h"
#include "devices/mux/outputpidcheck.h"
#include "psi/outputderivation.h"
#include "psi/tableitems.h"

#include <algorithm>
#include <optional>

namespace mux {

namespace {

// The 13 bits of a PID without the flags above them, so 0x2100 and 0x0100 compare as the same PID.
constexpr uint16_t Pid13(uint16_t v) { return v & 0x1FFF; }

// The newer devices' slots and PID entries carry scrambling fields; the old
// multiplexer's do not.
bool carriesScrambling(const OutputTableImage &out)
{
    // The entry size alone tells the two layouts apart; the extra fields may be written only when
    // this holds.
    return out.layout().pidEntrySize == psi::OutputLayout.pidEntrySize;
}

// Step 5 of the numbering: the output PID entry t of slot l takes a PID that
// the same input PID already has elsewhere on the port. Only the PID is
// shared: the flags above it (a disabled PID) stay with the entry they were
// set on.
uint16_t sharedOutputPid(const OutputTableImage &out, int l, int t, int inputPort, uint16_t proposed)
{
    const uint16_t inPid = out.pidU16(l, t, OutputPidField::InputPid);
    uint16_t result = proposed;
    // Only the entries before t are read: those from t on are not numbered yet and may still hold
    // what an earlier program left in the slot.
    for (int e = 0; e < t; ++e) {
        if (out.pidU16(l, e, OutputPidField::InputPid) == inPid) {
            result = Pid13(out.pidU16(l, e, OutputPidField::OutputPid));
            break;
        }
    }
    // Another program of the same input port overrides a match found inside this slot. The first
    // slot that lists the PID among its streams ends the search.
    for (int o = 0; o < MaxPrograms; ++o) {
        if (o == l || !out.used(o) || out.inputPort(o) != inputPort)
            continue;
        // Within one slot the last matching entry counts, unlike the search in the program's own
        // slot, which takes the first.
        std::optional<uint16_t> last;
        for (int e = 0; e < out.pidCount(o); ++e)
            if (Pid13(out.pidU16(o, e, OutputPidField::InputPid)) == Pid13(inPid))
                last = out.pidU16(o, e, OutputPidField::OutputPid);
        if (last) {
            result = Pid13(*last);
            break;
        }
        // The PID may be known to the other program only as its PCR PID. That match is
        // provisional: the loop goes on, and a later slot that lists the PID as a stream replaces
        // it.
        if (Pid13(inPid) == Pid13(out.inputPcrPid(o)))
            result = Pid13(out.outputPcrPid(o));
    }
    return result;
}

// Writes the slot's fields and its PID count, but no PID entries; FillOutputProgram adds those and
// may replace the output PCR PID set here.
void fillProgramHead(const InputPortTable &in, int i, int k, OutputTableImage &out, int l, int pcrBase)
{
    // Each earlier program of the input reserves one number per stream plus one for its PCR. With
    // 3 and 2 streams in programs 0 and 1, program 2 gets offset 4 + 3 = 7, so a PCR base of 768
    // gives PCR PID 775. The number depends only on the input, not on which programs are already
    // assigned.
    int offset = 0;
    for (int m = 0; m < k; ++m)
        offset += in.pidCount(m) + 1;
    out.setSlotU16(l, ProgramSlot::InputPort, static_cast<uint16_t>(i));
    out.setSlotU16(l, ProgramSlot::InputProgramNumber, in.programNumber(k));
    out.setSlotU16(l, ProgramSlot::OutputProgramNumber, static_cast<uint16_t>(OutputProgramNumberFor(i, k)));
    out.setSlotU16(l, ProgramSlot::PmtPid, static_cast<uint16_t>(OutputPmtPidFor(i, k)));
    out.setSlotU16(l, ProgramSlot::InputPcrPid, in.pcrPid(k));
    out.setSlotU16(l, ProgramSlot::OutputPcrPid, static_cast<uint16_t>(pcrBase + offset));
    out.setSlotU16(l, ProgramSlot::ServiceType, in.serviceType(k));
    out.setSlotBytes(l, ProgramSlot::ServiceName, in.rawServiceName(k));
    out.setSlotBytes(l, ProgramSlot::ProviderName, in.rawProviderName(k));
    if (carriesScrambling(out)) {
        out.setSlotU16(l, OutputSlot::ScrambleMode, 0);
        out.setSlotU16(l, OutputSlot::SpareWord, 0xFFFF);
    }
    out.setPidCount(l, in.pidCount(k));
}

} // namespace

// First PID of the band an input port numbers its programs from: port 0 gives 768, ports 1 and 2
// give 1409 and 1909, port 3 gives 4101 and port 4 gives 4601.
int PidBandBase(int inputPort)
{
    if (inputPort <= 0)
        return 768;
    if (inputPort <= 2)
        return 1409 + 500 * (inputPort - 1);
    return 4101 + 500 * (inputPort - 3);
}

// The used flag must be tested first, since a released slot keeps its old port and program number.
bool IsDuplicateProgram(const OutputTableImage &out, int inputPort, uint16_t inputProgramNumber)
{
    for (int s = 0; s < MaxPrograms; ++s)
        if (out.used(s) && out.inputPort(s) == inputPort && out.inputProgramNumber(s) == inputProgramNumber)
            return true;
    return false;
}

bool IsDuplicateEmm(const OutputTableImage &out, const InputPortTable &in, int emmIndex)
{
    // The port compared below is the table's own portIndex(), while AddEmmEntry stores the port it
    // is handed, so the two must agree for a duplicate to be found.
    const uint16_t pid = in.emmPid(emmIndex);
    for (int h = 0; h < out.emmCount(); ++h) {
        const OutputEmmEntry e = out.emm(h);
        // A parse leaves its entries in place with the null PID: they carry nothing.
        if (Pid13(e.outputEmmPid) == NullPid)
            continue;
        if (e.inputEmmPid == pid && e.inputPort == in.portIndex())
            return true;
    }
    return false;
}

// Looks at the EMM entries, then at the PMT, PCR and stream PIDs of the used slots, and last at
// the owners passed in. Flags are masked off on both sides.
bool IsOutputPidTaken(const OutputTableImage &out, uint16_t pid, const CaPidOwners &ca)
{
    pid = Pid13(pid);
    for (int h = 0; h < out.emmCount(); ++h)
        if (Pid13(out.emm(h).outputEmmPid) == pid)
            return true;
    // A disabled PID keeps its number for the page that enables it again.
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        if (Pid13(out.pmtPid(s)) == pid || Pid13(out.outputPcrPid(s)) == pid)
            return true;
        for (int e = 0; e < out.pidCount(s); ++e)
            if (Pid13(out.pidU16(s, e, OutputPidField::OutputPid)) == pid)
                return true;
    }
    return IsPidOwned(out, pid, ca);
}

int AddOutputProgram(const InputPortTable &in, int i, int k, OutputTSTable &out, int p)
{
    // With one base for both bands the streams follow their PCR PID directly: the first program of
    // port 1 gets 1409 for its PCR and proposes 1410, 1411 and so on for its streams.
    return AddOutputProgram(in, i, k, out, p, PidBands{PidBandBase(i), PidBandBase(i)});
}

int AddOutputProgram(const InputPortTable &in, int i, int k, OutputTSTable &out, int p, const PidBands &bands)
{
    // Both refusals come before the first write, so a negative result leaves the table as it was.
    // The port is limited to 0xFF because the PID entries store it in one byte.
    if (k < 0 || k >= in.programCount() || i < 0 || i > 0xFF)
        return NoSuchProgram;
    const int l = FindFreeOutputSlot(out.bytes());
    if (l < 0)
        return NoFreeSlot;
    FillOutputProgram(in, i, k, out, l, p, bands);
    return l;
}

void FillOutputProgram(const InputPortTable &in, int i, int k, OutputTableImage &out, int l, int p,
                       const PidBands &bands)
{
    // The slot must be free on entry: the program count is raised without looking at the flag, so
    // filling a used slot would count it twice.
    out.setUsed(l, true);
    out.setProgramCount(static_cast<uint16_t>(out.programCount() + 1));
    fillProgramHead(in, i, k, out, l, bands.pcr);

    // The stream band starts where the PCR band does, moved by its own base.
    const uint16_t firstPid = static_cast<uint16_t>(out.outputPcrPid(l) - bands.pcr + bands.stream);
    const uint16_t inputPcr = in.pcrPid(k);
    const bool scrambling = carriesScrambling(out);
    bool pcrCarried = false;
    for (int t = 0; t < in.pidCount(k); ++t) {
        const uint16_t inPid = in.pid(k, t);
        out.setPidU8(l, t, ProgramPidField::InputPort, static_cast<uint8_t>(i));
        out.setPidU8(l, t, ProgramPidField::OutputPort, static_cast<uint8_t>(p));
        // The input PID goes in before sharedOutputPid is called, which reads it back from this
        // entry.
        out.setPidU16(l, t, ProgramPidField::InputPid, inPid);
        out.setPidU16(l, t, ProgramPidField::StreamType, in.pidStreamType(k, t));
        if (scrambling) {
            out.setPidU16(l, t, OutputPidField::Scrambled, 0);
            out.setPidU16(l, t, OutputPidField::SpareWord, 0xFFFF);
        }
        // A stream that shares a PID leaves its own proposed number unused; the streams after it
        // do not move up.
        const uint16_t outPid = sharedOutputPid(out, l, t, i, static_cast<uint16_t>(firstPid + 1 + t));
        out.setPidU16(l, t, ProgramPidField::OutputPid, outPid);
        // When a stream carries the PCR, the program's output PCR PID must be that stream's output
        // PID, shared or not, in place of the number reserved in the head.
        if (Pid13(inputPcr) == Pid13(inPid)) {
            out.setSlotU16(l, ProgramSlot::OutputPcrPid, outPid);
            pcrCarried = true;
        }
    }
    // A PCR on a PID of its own is shared with the first other program of the port that has the
    // same input PCR PID. If there is none, the reserved number stays.
    if (!pcrCarried) {
        for (int o = 0; o < MaxPrograms; ++o) {
            if (o != l && out.used(o) && out.inputPort(o) == i && out.inputPcrPid(o) == inputPcr) {
                out.setSlotU16(l, ProgramSlot::OutputPcrPid, Pid13(out.outputPcrPid(o)));
                break;
            }
        }
    }
}

bool AddEmmEntry(OutputTableImage &out, const InputPortTable &in, int i, int j, int p)
{
    // The new entry goes to the end, so its index is the old count; addEmm relies on that.
    // Duplicates are not looked for here, AddToOutputs does that beforehand.
    const int n = out.emmCount();
    if (n >= MaxOutputEmms || j < 0 || j >= in.emmCount())
        return false;
    out.setEmm(n, OutputEmmEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(p), in.emmPid(j), 0,
                                 static_cast<uint16_t>(OutputEmmPidFor(i, j))});
    out.setEmmCount(n + 1);
    return true;
}

bool ReleaseOutputSlot(OutputTableImage &out, int slot)
{
    if (!out.used(slot))
        return false;
    // Only the flag and the count change. The slot's fields stay until the next program is written
    // over them, so readers have to check used() first.
    out.setUsed(slot, false);
    out.setProgramCount(static_cast<uint16_t>(std::max(0, out.programCount() - 1)));
    return true;
}

bool RemoveEmmEntry(OutputTableImage &out, int index)
{
    const int n = out.emmCount();
    if (index < 0 || index >= n)
        return false;
    // Closes the gap and keeps the order: removing entry 1 of 4 moves 2 to 1 and 3 to 2. Indexes
    // above the removed one are therefore out of date afterwards.
    for (int h = index; h + 1 < n; ++h)
        out.setEmm(h, out.emm(h + 1));
    out.setEmmCount(n - 1);
    return true;
}

bool DeleteOutputProgramPsi(OutputTableImage &out, OutputPortPsi &psiPort, int slot)
{
    // The PMT entry is found by output program number, not by slot. If there is none, nothing has
    // been changed. The slot itself stays in use; releasing it is left to the caller.
    const uint16_t number = out.outputProgramNumber(slot);
    const int index = psi::FindPSIEntry(psi::keys::PMT, psiPort.pmt, number);
    if (index < 0)
        return false;
    // The index was just found: the removals are always made.
    (void)psi::UpdateOutputSDT(psi::keys::Delete, out.program(slot), number, psiPort.sdt, out.view());
    (void)psi::UpdateOutputPMT(psi::keys::Delete, out.programWriter(slot), nullptr, nullptr, index, psiPort.pmtPids,
                               psiPort.pmt);
    return true;
}

// ---- selections ----

std::vector<AddGroup> CollectAddItems(std::span<const SelectedInputNode> selection,
                                      std::span<const InputPortTable> inputs)
{
    std::vector<AddGroup> groups;
    bool deepSeen = false;
    // Walks from the last selected node to the first and stops at the second node of level 2 or
    // deeper. With X (level 0), A and B (both level 2) selected in that order, only B gives a
    // group, and X is not reached.
    for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
        AddGroup group;
        const uint32_t kind = nodeKind(it->tag);
        if (it->level >= 2) {
            if (deepSeen)
                break;
            deepSeen = true;
        }
        if (it->level == 0) {
            // The tag holds the port in its low bits and, for programs and EMMs, the index in bits
            // 8 to 15: 0x02 there with port bits 3 means item 2 of port 3.
            const int port = static_cast<int>(it->tag & 0x0F);
            if (port < static_cast<int>(inputs.size()) && inputs[std::size_t(port)].hasData()) {
                const InputPortTable &in = inputs[std::size_t(port)];
                // A whole port expands to its EMMs first and its programs after them, and that is
                // the order in which they are added.
                for (int j = 0; j < in.emmCount(); ++j)
                    group.push_back({AddItem::Kind::Emm, port, j});
                for (int k = 0; k < in.programCount(); ++k)
                    group.push_back({AddItem::Kind::Program, port, k});
            }
        } else if (kind == MuxNodeKind::Program) {
            group.push_back({AddItem::Kind::Program, static_cast<int>(it->tag & 0x0F),
                             static_cast<int>((it->tag >> 8) & 0xFF)});
        } else if (kind == MuxNodeKind::Emm) {
            group.push_back({AddItem::Kind::Emm, static_cast<int>(it->tag & 0xFF),
                             static_cast<int>((it->tag >> 8) & 0xFF)});
        }
        // A node that yields no items still gives an empty group, so the number of groups is not a
        // sign that there is something to add.
        groups.push_back(std::move(group));
    }
    return groups;
}

// ---- operations over the window's tables ----

namespace {

void touch(AssignReport &r, int port)
{
    // Each port is listed once, in the order of first touch.
    if (std::find(r.touchedPorts.begin(), r.touchedPorts.end(), port) == r.touchedPorts.end())
        r.touchedPorts.push_back(port);
}

// Adds one program with its output PMT and SDT entries; all or nothing.
enum class AddOutcome { Added, Full, NoRoom, Skipped };
AddOutcome addProgram(const AssignTables &t, const AddItem &item, int p)
{
    OutputTableImage &out = t.output(p);
    // The table is changed in place and needs this copy for going back, while the PSI is changed
    // in a working copy that replaces the port's own only on success.
    const QByteArray kept = out.bytes();
    const CaPidOwners ca = t.ca.atPort(p);
    // Must be taken before the program is placed; later, its own clashes would pass for ones the
    // port already had.
    const PidClashes stored = StoredPidClashes(out, ca);
    OutputPortPsi psiWork = t.outputPsi(p);
    const int slot = t.place(item, p);
    // The other negative results mean that the item names no program that can be placed; they are
    // not reported as a full table.
    if (slot == NoFreeSlot)
        return AddOutcome::Full;
    if (slot < 0)
        return AddOutcome::Skipped;
    const psi::PMTArray &inputPmts = t.inputPsi[std::size_t(item.inputPort)].pmt;
    // The SDT is tried only after the PMT has accepted the program. Restoring the bytes frees the
    // slot again and also drops whatever was written to it through programWriter.
    if (!psi::UpdateOutputPMT(psi::keys::Add, out.programWriter(slot), &inputPmts, nullptr, item.index,
                              psiWork.pmtPids, psiWork.pmt)
        || !psi::UpdateOutputSDT(psi::keys::Add, out.program(slot), out.outputProgramNumber(slot), psiWork.sdt,
                                 out.view())) {
        out.bytes() = kept;
        return AddOutcome::NoRoom;
    }
    // An EMM PID or another input's PID the new numbers meet is told, and
    // the program stays out; a clash the port held before is not this Add's.
    if (const auto clash = FindNewPidClash(stored, out, ca)) {
        out.bytes() = kept;
        TellOutputPidClash(*clash);
        return AddOutcome::Skipped;
    }
    t.outputPsi(p) = std::move(psiWork);
    return AddOutcome::Added;
}

// Full also stands for an EMM index the input does not have, since AddEmmEntry returns the same
// false for both.
enum class EmmOutcome { Added, Full, CatRefused };

// The entry and its CA descriptor in the port's CAT, or neither.
EmmOutcome addEmm(const AssignTables &t, const AddItem &item, int p)
{
    const InputPortTable &in = t.inputs[std::size_t(item.inputPort)];
    OutputTableImage &out = t.output(p);
    const QByteArray kept = out.bytes();
    if (!AddEmmEntry(out, in, item.inputPort, item.index, p))
        return EmmOutcome::Full;
    const psi::CATArray &inputCats = t.inputPsi[std::size_t(item.inputPort)].cat;
    // An input without CAT gives the output CAT nothing to copy.
    if (inputCats.empty())
        return EmmOutcome::Added;
    // The entry was just appended, so its index is the count less one.
    const psi::CATEditNode node{t.addedEmmNode(item, p, out.emmCount() - 1), static_cast<uint32_t>(item.inputPort)};
    if (!psi::EditOutputCAT(psi::keys::Add, node, out.view(), {}, &inputCats.front(), t.outputPsi(p).cat)) {
        out.bytes() = kept;
        return EmmOutcome::CatRefused;
    }
    return EmmOutcome::Added;
}

// An EMM PID's output PID also meets the PMT PIDs of the programs the same
// Add gives out, whichever is added first (their other PIDs start at 768,
// above any EMM PID's 13 bits).
bool meetsAddedPmtPid(const std::vector<AddGroup> &groups, uint16_t pid)
{
    // Goes by what was requested, not by what gets placed: a program that is later skipped or
    // refused still keeps its PMT PID from the EMMs of the same Add.
    for (const AddGroup &group : groups)
        for (const AddItem &item : group)
            if (item.kind == AddItem::Kind::Program && OutputPmtPidFor(item.inputPort, item.index) == Pid13(pid))
                return true;
    return false;
}

// The callbacks hold a reference to t, so the result must not outlive it; bands is copied. Without
// a bands function the programs are numbered from their input port's own base.
AssignTables newMuxTables(NewMuxTables &t, const PidBandsOf &bands, const CaPidOwners &ca = {})
{
    AssignTables a;
    a.ca = ca;
    a.inputs = t.inputs;
    a.inputPsi = t.inputPsi;
    a.outputPorts = NewMuxOutputPorts;
    a.output = [&t](int p) -> OutputTableImage & { return t.outputs[std::size_t(p)]; };
    a.outputPsi = [&t](int p) -> OutputPortPsi & { return t.outputPsi[std::size_t(p)]; };
    a.place = [&t, bands](const AddItem &item, int p) {
        const InputPortTable &in = t.inputs[std::size_t(item.inputPort)];
        OutputTSTable &out = t.outputs[std::size_t(p)];
        return bands ? AddOutputProgram(in, item.inputPort, item.index, out, p, bands(item.inputPort))
                     : AddOutputProgram(in, item.inputPort, item.index, out, p);
    };
    a.addedEmmNode = [&t](const AddItem &item, int, int) { return psi::bytesOf(t.inputs[std::size_t(item.inputPort)].bytes()); };
    a.removedEmmTag = [](int p, int index) { return makeTag(0, uint32_t(index), MuxNodeKind::Emm, uint32_t(p)); };
    return a;
}

} // namespace

AssignReport AddToOutputs(const AssignTables &t, const std::vector<AddGroup> &groups, std::span<const int> targets,
                          const TableLoader &load)
{
    AssignReport r;
    // A group goes to all targets before the next group starts. What was added earlier stays when
    // a later item ends the run.
    for (const AddGroup &group : groups) {
        for (int p : targets) {
            if (p < 0 || p >= t.outputPorts)
                continue;
            // A reference to the live table, so an item named twice in one request is found as a
            // duplicate the second time.
            const OutputTableImage &out = t.output(p);
            for (const AddItem &item : group) {
                if (item.inputPort < 0 || item.inputPort >= int(t.inputs.size()))
                    continue;
                const InputPortTable &in = t.inputs[std::size_t(item.inputPort)];
                const bool program = item.kind == AddItem::Kind::Program;
                if (program ? IsDuplicateProgram(out, item.inputPort, in.programNumber(item.index))
                            : IsDuplicateEmm(out, in, item.index))
                    continue;
                const auto emmPid = uint16_t(OutputEmmPidFor(item.inputPort, item.index));
                // An EMM's output PID follows from its port and index alone, so there is no other
                // number to try: a taken one is reported with its output port and the item is left
                // out.
                if (!program && (IsOutputPidTaken(out, emmPid, t.ca.atPort(p)) || meetsAddedPmtPid(groups, emmPid))) {
                    r.emmConflicts.push_back({p, Pid13(emmPid)});
                    continue;
                }
                // Asked only for items that passed the duplicate and conflict checks. A refusal
                // ends the whole Add, with the report counting what was done so far.
                if (load && !load(item.inputPort, p)) {
                    r.ended = true;
                    return r;
                }
                // Set before the outcome is known, so a port whose items were all refused can be
                // in the list too.
                touch(r, p);
                if (!program) {
                    switch (addEmm(t, item, p)) {
                    case EmmOutcome::Added: ++r.emmsAdded; break;
                    case EmmOutcome::Full: ++r.refusedEmmFull; break;
                    case EmmOutcome::CatRefused:
                        // The CAT has no room for its descriptor: the Add stops here.
                        r.refusedCat = true;
                        r.ended = true;
                        return r;
                    }
                    continue;
                }
                switch (addProgram(t, item, p)) {
                case AddOutcome::Added: ++r.programsAdded; break;
                // Full tables and refused PSI only count; the remaining items and ports are still
                // tried.
                case AddOutcome::Full: ++r.refusedFull; break;
                case AddOutcome::NoRoom: ++r.refusedPsi; break;
                // Not counted in the report; a PID clash has already been told by addProgram.
                case AddOutcome::Skipped: break;
                }
            }
        }
    }
    return r;
}

AssignReport AddItems(NewMuxTables &t, const std::vector<AddGroup> &groups, std::span<const int> targets,
                      const TableLoader &load, const PidBandsOf &bands, const CaPidOwners &ca)
{
    return AddToOutputs(newMuxTables(t, bands, ca), groups, targets, load);
}

AssignReport RemoveFromOutputs(const AssignTables &t, std::vector<RemoveItem> items, const TableLoader &load)
{
    // The items are taken by value because the loop renumbers the ones still to come.
    AssignReport r;
    for (std::size_t n = 0; n < items.size(); ++n) {
        const RemoveItem item = items[n];
        if (item.outputPort < 0 || item.outputPort >= t.outputPorts)
            continue;
        const int p = item.outputPort;
        OutputTableImage &out = t.output(p);
        OutputPortPsi &psiPort = t.outputPsi(p);
        if (item.kind == RemoveItem::Kind::Emm) {
            if (item.index < 0 || item.index >= out.emmCount())
                continue;
            // The node is built from the entry's bytes, so the CAT has to be edited before
            // RemoveEmmEntry moves other entries into this index.
            const psi::CATEditNode node{out.emmBytes(item.index), t.removedEmmTag(p, item.index)};
            // Removals: one that finds nothing to remove has nothing to do.
            (void)psi::EditOutputCAT(psi::keys::Delete, node, out.view(), {}, nullptr, psiPort.cat);
            (void)RemoveEmmEntry(out, item.index);
            touch(r, p);
            // Later items of this port name entries by their old index.
            for (std::size_t m = n + 1; m < items.size(); ++m) {
                RemoveItem &later = items[m];
                if (later.kind != RemoveItem::Kind::Emm || later.outputPort != p)
                    continue;
                if (later.index == item.index)
                    later.index = -1; // the same entry twice
                else if (later.index > item.index)
                    --later.index;
            }
            continue;
        }
        const int slot = item.index;
        // Slots do not move when one is released, so program items need no renumbering, and a slot
        // named twice is found unused the second time.
        if (!out.used(slot) || out.inputPort(slot) == GenericInputPort)
            continue;
        // A removal has no input table to load, hence -1 for the input port.
        if (load && !load(-1, p)) {
            r.ended = true;
            return r;
        }
        // Runs before the slot is released, so a program without a PMT entry stays in use and the
        // removal stops there; earlier removals are kept.
        if (!DeleteOutputProgramPsi(out, psiPort, slot)) {
            r.ended = true;
            return r;
        }
        (void)ReleaseOutputSlot(out, slot);
        touch(r, p);
    }
    return r;
}

AssignReport RemoveItems(NewMuxTables &t, std::vector<RemoveItem> items, const TableLoader &load)
{
    // No bands are passed, as they matter only when a program is placed.
    return RemoveFromOutputs(newMuxTables(t, {}), std::move(items), load);
}

} // namespace mux
