/*
 * Puts programs and EMM PIDs into the old multiplexer's single output, takes them out and
 * renumbers them, all in the tables held in memory. Adding and removing wrap the tables in an
 * AssignTables, whose callbacks let the shared many-output routines work on output port 0. The
 * renumbering edits the output table directly and puts its bytes back when the new PIDs clash. The
 * functions at the end gather the PIDs that lookup rows and enabled tables own, which the placing
 * and the clash checks take as input.
 */
#include "devices/mux/oldmuxassignment.h"

#include "core/windows/devicewindowroutines.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/newmuxparams.h"
#include "psi/outputderivation.h"
#include "psi/tableitems.h"

#include <algorithm>

namespace mux {

// Bands lie 500 apart within each of three groups: input 1 starts at 1268, input 2 at 2049, input
// 5 at 3549 and input 6 at 4101. The index is not checked here; AddMuxOutputProgram rejects a port
// outside the input tables before it asks.
int MuxPidBandBase(int i)
{
    if (i <= 1)
        return 768 + 500 * i;
    if (i <= 5)
        return 2049 + 500 * (i - 2);
    return 4101 + 500 * (i - 6);
}

int AddMuxOutputProgram(OldMuxTables &t, int i, int k)
{
    if (i < 0 || i >= OldMuxInputPorts)
        return NoSuchProgram;
    const InputPortTable &in = t.inputs[std::size_t(i)];
    if (k < 0 || k >= in.programCount())
        return NoSuchProgram;
    MuxOutputTable &out = t.output;
    const int l = FindFreeMuxSlot(out.bytes());
    if (l < 0 || l >= MaxPrograms)
        return NoFreeSlot;
    FillOutputProgram(in, i, k, out, l, 0, PidBands{MuxPidBandBase(i), MuxPidBandBase(i)});
    // The old multiplexer's slot also carries its bitrate index and its length.
    out.setBitRateIndex(l, uint32_t(InputBitRateIndex(t, i, k)));
    // The length is computed from the slot's PID count, so this has to follow FillOutputProgram:
    // the head size plus one PID entry's size per PID.
    out.setSlotU16(l, MuxSlot::Length, uint16_t(MuxSlot::HeadSize + MuxSlot::PidSize * std::size_t(out.pidCount(l))));
    return l;
}

namespace {

// The old multiplexer's single output as the shared routines see it.
AssignTables muxTables(OldMuxTables &t)
{
    // The callbacks hold t by reference, so the result must not outlive it.
    AssignTables a;
    a.inputs = t.inputs;
    a.inputPsi = t.inputPsi;
    a.outputPorts = 1;
    a.output = [&t](int) -> OutputTableImage & { return t.output; };
    a.outputPsi = [&t](int) -> OutputPortPsi & { return t.outputPsi; };
    a.place = [&t](const AddItem &item, int) { return AddMuxOutputProgram(t, item.inputPort, item.index); };
    a.addedEmmNode = [&t](const AddItem &, int, int entry) { return t.output.emmBytes(entry); };
    a.removedEmmTag = [&t](int, int index) { return uint32_t(t.output.emm(index).inputPort); };
    a.ca = MuxOutputOwners(t);
    return a;
}

TableLoader portLoader(const MuxTableLoader &load)
{
    // An empty loader has to stay empty: wrapped in the lambda it would look set, and calling it
    // would throw.
    if (!load)
        return {};
    return [load](int inputPort, int) { return load(inputPort); };
}

} // namespace

AssignReport AddMuxItems(OldMuxTables &t, const std::vector<AddGroup> &groups, const MuxTableLoader &load)
{
    return AddMuxItems(t, groups, load, MuxOutputOwners(t));
}

AssignReport AddMuxItems(OldMuxTables &t, const std::vector<AddGroup> &groups, const MuxTableLoader &load,
                         const CaPidOwners &owners)
{
    const int single[] = {0};
    AssignTables tables = muxTables(t);
    // Replaces the owners muxTables took from the window before anything is placed.
    tables.ca = owners;
    AssignReport r = AddToOutputs(tables, groups, single, portLoader(load));
    r.touchedPorts.clear(); // one output: nothing to tell apart
    return r;
}

bool DeleteMuxProgram(OldMuxTables &t, int slot)
{
    // The slot is freed only once its PMT and SDT service are gone: a program
    // whose PMT is not found keeps its slot, so the PMTs and the used slots
    // still agree and the next Apply is not refused.
    if (!t.output.used(slot) || !DeleteOutputProgramPsi(t.output, t.outputPsi, slot))
        return false;
    return ReleaseOutputSlot(t.output, slot);
}

AssignReport RemoveMuxItems(OldMuxTables &t, std::vector<MuxRemoveItem> items, const MuxTableLoader &load)
{
    std::vector<RemoveItem> onPort;
    for (const MuxRemoveItem &item : items)
        onPort.push_back({item.kind == MuxRemoveItem::Kind::Emm ? RemoveItem::Kind::Emm : RemoveItem::Kind::Program, 0,
                          item.index});
    AssignReport r = RemoveFromOutputs(muxTables(t), std::move(onPort), portLoader(load));
    r.touchedPorts.clear();
    return r;
}

bool RemapMuxPids(OldMuxTables &t, const std::optional<CaPidOwners> &sheet)
{
    MuxOutputTable &out = t.output;
    const QByteArray kept = out.bytes();
    const CaPidOwners owners = sheet ? *sheet : MuxOutputOwners(t);
    const PidClashes stored = StoredPidClashes(out, owners);
    std::vector<uint16_t> oldEmms;
    // The old EMM PIDs are saved in entry order, cut to the 13 bits of a PID, because the
    // renumbering overwrites them and the CAT rebuild at the end needs them.
    for (int e = 0; e < out.emmCount(); ++e)
        oldEmms.push_back(out.emm(e).outputEmmPid & 0x1FFF);
    std::vector<psi::OldPIDArray> oldPids(MaxPrograms);
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        // The PID is kept unmasked, since the loop after the renumbering reads DisabledPidFlag
        // from it. Unused slots keep an empty list, which makes that loop pass over them.
        for (int p = 0; p < out.pidCount(s); ++p)
            oldPids[std::size_t(s)].push_back({out.pidU16(s, p, MuxPid::StreamType), out.pidU16(s, p, MuxPid::OutputPid),
                                               std::nullopt});
    }
    AssignMuxDefaultPIDs(out.bytes());
    // A renumbering enables nothing: a PID the operator disabled stays
    // disabled under its new number, and stays out of the PMT.
    for (int s = 0; s < MaxPrograms; ++s)
        for (std::size_t p = 0; p < oldPids[std::size_t(s)].size(); ++p)
            if (oldPids[std::size_t(s)][p].previousPid & DisabledPidFlag)
                out.setPidU16(s, int(p), MuxPid::OutputPid,
                              uint16_t(out.pidU16(s, int(p), MuxPid::OutputPid) | DisabledPidFlag));
    // Checked before a PMT or the CAT is touched, so putting the table's bytes back undoes the
    // whole renumbering.
    if (!CheckOutputPids(out, stored, owners)) {
        out.bytes() = kept;
        return false;
    }
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const int index = psi::FindPSIEntry(psi::keys::PMT, t.outputPsi.pmt, out.outputProgramNumber(s));
        if (index < 0)
            continue;
        const int port = out.inputPort(s);
        // A slot may name a port beyond the inputs, such as 0xFFFF for a program without one; it
        // has no input PMT to point to.
        const psi::PMTArray *inputs = port < OldMuxInputPorts ? &t.inputPsi[std::size_t(port)].pmt : nullptr;
        // The same streams with new PIDs: the section keeps its size, so this is never refused.
        (void)psi::UpdateMuxOutputPMT(psi::keys::Modify, out.programWriter(s), inputs, &oldPids[std::size_t(s)], index,
                                t.outputPsi.pmtPids, t.outputPsi.pmt);
    }
    // A full CAT keeps the descriptors it had; the PIDs are remapped all the same.
    (void)RebuildEmmCATDescriptors(oldEmms, out.view(), MuxInputCats(t), t.outputPsi.cat);
    return true;
}

CaPidOwners MuxOutputOwners(const OldMuxTables &t) { return MuxOwnersOf(t.param, t.lut, t.hasLut); }

CaPidOwners MuxOwnersOf(const QByteArray &param, const std::vector<LutEntry> &lut, bool hasLut,
                        const std::vector<int> &gridRows)
{
    CaPidOwners owners = WithLookup({}, hasLut ? lut : std::vector<LutEntry>{}, false, gridRows);
    constexpr qsizetype EnablesAt = 6;
    // A block of six bytes or fewer has no enable byte; the owners then keep the table switches
    // WithLookup gave them.
    if (param.size() > EnablesAt)
        owners.carries = CarriedByEnables(uint8_t(param[EnablesAt]));
    return owners;
}

GridLookup MuxGridLookup(const GridRows &rows, int firstPort)
{
    GridLookup g;
    for (const LutRowNumbers &n : ReadableLutRows(rows)) {
        // Both lists grow together, so gridRows[i] is the row of lut[i]. Rows that do not read are
        // left out, so an entry's index alone does not tell its row. With firstPort 0, port 3 of
        // the grid becomes index 2.
        g.lut.push_back({uint8_t(n.port - 1 + firstPort), 0, n.inputPid, n.outputPid});
        g.gridRows.push_back(n.gridRow);
    }
    return g;
}

CaPidOwners MuxSheetOwners(const OldMuxTables &t, const GridRows &rows, const QByteArray &param, int firstPort)
{
    const GridLookup g = MuxGridLookup(rows, firstPort);
    // The held block goes in with an empty lookup table, as its rows have already come in through
    // WithHeldLookup; it adds its enabled tables only.
    return WithHeldTables(WithHeldLookup(MuxOwnersOf(param, g.lut, true, g.gridRows), t.hasLut ? t.lut : std::vector<LutEntry>{}),
                          MuxOwnersOf(t.param, {}, false));
}

InputCatOf MuxInputCats(const OldMuxTables &t) { return FirstInputCats(t.inputPsi); }

} // namespace mux
