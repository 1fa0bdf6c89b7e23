#include "devices/mux/oldmuxassignment.h"

#include "core/windows/devicewindowroutines.h"
#include "psi/outputderivation.h"
#include "psi/tableitems.h"

#include <algorithm>

namespace mux {

int MuxPidBandBase(int i)
{
    if (i <= 1)
        return 768 + 500 * i;
    if (i <= 5)
        return 2049 + 500 * (i - 2);
    return 4101 + 500 * (i - 6);
}

bool IsDuplicateMuxProgram(const MuxOutputTable &out, int inputPort, uint16_t inputProgramNumber)
{
    for (int s = 0; s < MaxPrograms; ++s)
        if (out.used(s) && out.inputPort(s) == inputPort && out.inputProgramNumber(s) == inputProgramNumber)
            return true;
    return false;
}

bool IsDuplicateMuxEmm(const MuxOutputTable &out, const InputPortTable &in, int emmIndex)
{
    const uint16_t pid = in.emmPid(emmIndex);
    for (int e = 0; e < out.emmCount(); ++e) {
        const OutputEmmEntry entry = out.emm(e);
        if (entry.inputEmmPid == pid && entry.inputPort == in.portIndex())
            return true;
    }
    return false;
}

namespace {

// Output PID of PID t of the new slot, shared with earlier entries of the
// program or with other programs of the same input that carry the input PID.
void sharePid(MuxOutputTable &out, int slot, int t, int inputPort)
{
    const uint16_t inPid = out.pidU16(slot, t, MuxPid::InputPid);
    for (int u = 0; u < t; ++u)
        if (out.pidU16(slot, u, MuxPid::InputPid) == inPid) {
            out.setPidU16(slot, t, MuxPid::OutputPid, out.pidU16(slot, u, MuxPid::OutputPid));
            break;
        }
    for (int s = 0; s < MaxPrograms; ++s) {
        if (s == slot || !out.used(s) || out.inputPort(s) != inputPort)
            continue;
        int last = -1;
        for (int u = 0; u < out.pidCount(s); ++u)
            if ((out.pidU16(s, u, MuxPid::InputPid) & 0x1FFF) == (inPid & 0x1FFF))
                last = u;
        if (last >= 0) {
            out.setPidU16(slot, t, MuxPid::OutputPid, out.pidU16(s, last, MuxPid::OutputPid));
            break;
        }
        if ((out.inputPcrPid(s) & 0x1FFF) == (inPid & 0x1FFF))
            out.setPidU16(slot, t, MuxPid::OutputPid, out.outputPcrPid(s));
    }
}

} // namespace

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
    int offset = 0;
    for (int p = 0; p < k; ++p)
        offset += in.pidCount(p) + 1;
    const int base = MuxPidBandBase(i) + offset;

    out.setUsed(l, true);
    out.setProgramCount(uint16_t(out.programCount() + 1));
    const int n = in.pidCount(k);
    out.setSlotU16(l, MuxSlot::InputPort, uint16_t(i));
    out.setSlotU16(l, MuxSlot::InputProgramNumber, in.programNumber(k));
    out.setSlotU16(l, MuxSlot::OutputProgramNumber, uint16_t(MuxOutputProgramNumber(i, k)));
    out.setSlotU16(l, MuxSlot::PmtPid, uint16_t(MuxOutputPmtPid(i, k)));
    out.setSlotU16(l, MuxSlot::OutputPcrPid, uint16_t(base));
    out.setSlotU16(l, MuxSlot::InputPcrPid, in.pcrPid(k));
    out.setSlotU16(l, MuxSlot::ServiceType, in.serviceType(k));
    out.setSlotName(l, MuxSlot::ServiceName, in.rawServiceName(k));
    out.setSlotName(l, MuxSlot::ProviderName, in.rawProviderName(k));
    out.setPidCount(l, n);
    out.setBitRateIndex(l, uint32_t(InputBitRateIndex(t, i, k)));
    out.setSlotU16(l, MuxSlot::Length, uint16_t(MuxSlot::HeadSize + MuxSlot::PidSize * std::size_t(n)));

    bool pcrCarried = false;
    for (int p = 0; p < n; ++p) {
        out.setPidU8(l, p, MuxPid::InputPort, uint8_t(i));
        out.setPidU8(l, p, MuxPid::OutputPort, 0);
        out.setPidU16(l, p, MuxPid::InputPid, in.pid(k, p));
        out.setPidU16(l, p, MuxPid::StreamType, in.pidStreamType(k, p));
        out.setPidU16(l, p, MuxPid::OutputPid, uint16_t(base + 1 + p));
        sharePid(out, l, p, i);
        if ((out.inputPcrPid(l) & 0x1FFF) == (in.pid(k, p) & 0x1FFF)) {
            out.setSlotU16(l, MuxSlot::OutputPcrPid, out.pidU16(l, p, MuxPid::OutputPid));
            pcrCarried = true;
        }
    }
    if (!pcrCarried)
        for (int s = 0; s < MaxPrograms; ++s)
            if (s != l && out.used(s) && out.inputPort(s) == i && out.inputPcrPid(s) == out.inputPcrPid(l)) {
                out.setSlotU16(l, MuxSlot::OutputPcrPid, out.outputPcrPid(s));
                break;
            }
    return l;
}

bool AddMuxEmmEntry(MuxOutputTable &out, const InputPortTable &in, int inputPort, int j)
{
    const int n = out.emmCount();
    if (n >= MaxOutputEmms || j < 0 || j >= in.emmCount())
        return false;
    out.setEmm(n, {uint8_t(inputPort), 0, in.emmPid(j), 0, uint16_t(MuxOutputEmmPid(inputPort, j))});
    out.setEmmCount(n + 1);
    return true;
}

bool ReleaseMuxSlot(MuxOutputTable &out, int slot)
{
    if (!out.used(slot))
        return false;
    out.setUsed(slot, false);
    out.setProgramCount(uint16_t(std::max(0, out.programCount() - 1)));
    return true;
}

bool RemoveMuxEmmEntry(MuxOutputTable &out, int index)
{
    const int n = out.emmCount();
    if (index < 0 || index >= n)
        return false;
    for (int h = index; h + 1 < n; ++h)
        out.setEmm(h, out.emm(h + 1));
    out.setEmmCount(n - 1);
    return true;
}

namespace {

enum class AddOutcome { Added, Full, NoRoom, Skipped };

// One program with its output PMT and SDT entries; all or nothing.
AddOutcome addProgram(OldMuxTables &t, const AddItem &item)
{
    const MuxOutputTable keptTable = t.output;
    OutputPortPsi work = t.outputPsi;
    const int slot = AddMuxOutputProgram(t, item.inputPort, item.index);
    if (slot == NoFreeSlot)
        return AddOutcome::Full;
    if (slot < 0)
        return AddOutcome::Skipped;
    const psi::PMTArray &inputPmts = t.inputPsi[std::size_t(item.inputPort)].pmt;
    const bool ok = psi::UpdateMuxOutputPMT(psi::keys::Add, t.output.programWriter(slot), &inputPmts, nullptr,
                                            item.index, work.pmtPids, work.pmt)
        && psi::UpdateMuxOutputSDT(psi::keys::Add, t.output.program(slot), t.output.outputProgramNumber(slot), work.sdt,
                                   t.output.view());
    if (!ok) {
        t.output = keptTable;
        return AddOutcome::NoRoom;
    }
    t.outputPsi = std::move(work);
    return AddOutcome::Added;
}

bool addEmm(OldMuxTables &t, const AddItem &item)
{
    const InputPortTable &in = t.inputs[std::size_t(item.inputPort)];
    if (!AddMuxEmmEntry(t.output, in, item.inputPort, item.index))
        return false;
    const psi::CATArray &inputCats = t.inputPsi[std::size_t(item.inputPort)].cat;
    const int e = t.output.emmCount() - 1;
    const psi::CATEditNode node{t.output.emmBytes(e), uint32_t(item.inputPort)};
    // An input without CAT gives the output CAT nothing to copy.
    (void)psi::EditMuxCAT(psi::keys::Add, node, t.output.view(), {}, inputCats.empty() ? nullptr : &inputCats.front(),
                    t.outputPsi.cat);
    return true;
}

} // namespace

AssignReport AddMuxItems(OldMuxTables &t, const std::vector<AddGroup> &groups, const MuxTableLoader &load)
{
    AssignReport r;
    for (const AddGroup &group : groups) {
        for (const AddItem &item : group) {
            if (item.inputPort < 0 || item.inputPort >= OldMuxInputPorts)
                continue;
            const InputPortTable &in = t.inputs[std::size_t(item.inputPort)];
            const bool program = item.kind == AddItem::Kind::Program;
            if (program ? IsDuplicateMuxProgram(t.output, item.inputPort, in.programNumber(item.index))
                        : IsDuplicateMuxEmm(t.output, in, item.index))
                continue;
            if (load && !load(item.inputPort)) {
                r.ended = true;
                return r;
            }
            if (!program) {
                addEmm(t, item) ? ++r.emmsAdded : ++r.refusedEmmFull;
                continue;
            }
            switch (addProgram(t, item)) {
            case AddOutcome::Added: ++r.programsAdded; break;
            case AddOutcome::Full: ++r.refusedFull; break;
            case AddOutcome::NoRoom: ++r.refusedPsi; break;
            case AddOutcome::Skipped: break;
            }
        }
    }
    return r;
}

bool DeleteProgramPSI(OldMuxTables &t, int slot)
{
    const uint16_t number = t.output.outputProgramNumber(slot);
    const int index = psi::FindPSIEntry(psi::keys::PMT, t.outputPsi.pmt, number);
    if (index < 0)
        return false;
    // Removals: one that finds nothing to remove has nothing to do.
    (void)psi::UpdateMuxOutputSDT(psi::keys::Delete, t.output.program(slot), number, t.outputPsi.sdt, t.output.view());
    (void)psi::UpdateMuxOutputPMT(psi::keys::Delete, t.output.programWriter(slot), nullptr, nullptr, index, t.outputPsi.pmtPids,
                            t.outputPsi.pmt);
    return true;
}

bool DeleteMuxProgram(OldMuxTables &t, int slot)
{
    if (!t.output.used(slot) || !DeleteProgramPSI(t, slot))
        return false;
    return ReleaseMuxSlot(t.output, slot);
}

AssignReport RemoveMuxItems(OldMuxTables &t, std::vector<MuxRemoveItem> items, const MuxTableLoader &load)
{
    AssignReport r;
    MuxOutputTable &out = t.output;
    for (std::size_t n = 0; n < items.size(); ++n) {
        const MuxRemoveItem item = items[n];
        if (item.kind == MuxRemoveItem::Kind::Emm) {
            if (item.index < 0 || item.index >= out.emmCount())
                continue;
            const psi::CATEditNode node{out.emmBytes(item.index), uint32_t(out.emm(item.index).inputPort)};
            // Removals: one that finds nothing to remove has nothing to do.
            (void)psi::EditMuxCAT(psi::keys::Delete, node, out.view(), {}, nullptr, t.outputPsi.cat);
            (void)RemoveMuxEmmEntry(out, item.index);
            for (std::size_t m = n + 1; m < items.size(); ++m) {
                MuxRemoveItem &later = items[m];
                if (later.kind != MuxRemoveItem::Kind::Emm)
                    continue;
                if (later.index == item.index)
                    later.index = -1;
                else if (later.index > item.index)
                    --later.index;
            }
            continue;
        }
        const int slot = item.index;
        if (!out.used(slot) || out.inputPort(slot) == GenericInputPort)
            continue;
        if (load && !load(-1)) {
            r.ended = true;
            return r;
        }
        if (!DeleteMuxProgram(t, slot)) {
            r.ended = true;
            return r;
        }
    }
    return r;
}

void RemapMuxPids(OldMuxTables &t)
{
    MuxOutputTable &out = t.output;
    std::vector<uint16_t> oldEmms;
    for (int e = 0; e < out.emmCount(); ++e)
        oldEmms.push_back(out.emm(e).outputEmmPid & 0x1FFF);
    std::vector<psi::OldPIDArray> oldPids(MaxPrograms);
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        for (int p = 0; p < out.pidCount(s); ++p)
            oldPids[std::size_t(s)].push_back({out.pidU16(s, p, MuxPid::StreamType), out.pidU16(s, p, MuxPid::OutputPid),
                                               std::nullopt});
    }
    AssignMuxDefaultPIDs(out.bytes());
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const int index = psi::FindPSIEntry(psi::keys::PMT, t.outputPsi.pmt, out.outputProgramNumber(s));
        if (index < 0)
            continue;
        const int port = out.inputPort(s);
        const psi::PMTArray *inputs = port < OldMuxInputPorts ? &t.inputPsi[std::size_t(port)].pmt : nullptr;
        // The same streams with new PIDs: the section keeps its size, so this is never refused.
        (void)psi::UpdateMuxOutputPMT(psi::keys::Modify, out.programWriter(s), inputs, &oldPids[std::size_t(s)], index,
                                t.outputPsi.pmtPids, t.outputPsi.pmt);
    }
    // A full CAT keeps the descriptors it had; the PIDs are remapped all the same.
    (void)RebuildEmmCATDescriptors(oldEmms, out.view(), MuxInputCats(t), t.outputPsi.cat);
}

InputCatOf MuxInputCats(const OldMuxTables &t)
{
    return [&t](uint8_t port) -> const psi::TCATSection * {
        if (port >= OldMuxInputPorts || t.inputPsi[port].cat.empty())
            return nullptr;
        return &t.inputPsi[port].cat.front();
    };
}

} // namespace mux
