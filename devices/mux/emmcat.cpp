/*
 * Keeps the output CAT and SDT in step with edits of EMM PIDs and of the transport stream id. The
 * CAT is rebuilt on a copy in three steps: pick a descriptor for each route, remove those under
 * the old and new PIDs, then add the picked ones under the new PIDs. The copy replaces the output
 * only when the steps succeed.
 */
#include "devices/mux/emmcat.h"

#include <algorithm>
#include <vector>

namespace mux {

namespace {

constexpr uint8_t SDTActualTableId = 0x42;

const psi::TDescriptorSlot *DescriptorOfPid(const psi::TCATSection &cat, uint16_t pid)
{
    for (const auto &d : cat.descriptors) {
        // The PID is the low 13 bits, so a field of 0xE123 matches PID 0x0123. A descriptor
        // without a CA PID field is skipped.
        const auto field = psi::caPidField(d);
        if (field && (*field & 0x1FFF) == pid)
            return &d;
    }
    return nullptr;
}

} // namespace

bool RebuildEmmCATDescriptors(std::span<const uint16_t> previousPids, const psi::OutputTable &table,
                              const InputCatOf &inputCatOf, psi::CATArray &outputCats)
{
    psi::CATArray work = outputCats;
    if (work.empty())
        work.resize(1);
    // Each entry's descriptor: the one the output CAT held under its previous
    // PID (or already holds under its current one), else the input CAT's.
    struct Placed {
        psi::TDescriptorSlot descriptor;
        uint16_t pid;
    };
    // Holds copies, not pointers, because the removal below changes the section they came from.
    // Picking before removing lets two entries swap PIDs 0x100 and 0x101 and each keep its own
    // descriptor.
    std::vector<Placed> placed;
    std::vector<uint16_t> replaced(previousPids.begin(), previousPids.end());
    const uint16_t count = table.emmRouteCount().value_or(0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto route = table.emmRoute(i);
        if (!route)
            break;
        replaced.push_back(route->outputEmmPid);
        const bool known = std::any_of(placed.begin(), placed.end(),
                                       [&route](const Placed &p) { return p.pid == route->outputEmmPid; });
        // Entries that share an output PID get one descriptor, that of the first entry that found
        // one.
        if (known)
            continue;
        const psi::TDescriptorSlot *source =
            i < previousPids.size() ? DescriptorOfPid(work.front(), previousPids[i] & 0x1FFF) : nullptr;
        if (!source)
            source = DescriptorOfPid(work.front(), route->outputEmmPid);
        const psi::TCATSection *input = source || !inputCatOf ? nullptr : inputCatOf(route->inputPort);
        if (input)
            source = DescriptorOfPid(*input, route->inputEmmPid);
        if (source)
            placed.push_back({*source, route->outputEmmPid});
    }
    if (!psi::EditOutputCAT(psi::keys::Remove, {}, table, replaced, nullptr, work))
        return false;
    for (const Placed &p : placed)
        if (!psi::AddCATDescriptor(p.descriptor, work.front(), p.pid))
            return false;
    outputCats = std::move(work);
    return true;
}

void SetSDTTransportStreamId(psi::SDTArray &sdt, uint16_t tsid)
{
    // Sections of SDT other (0x46) describe another transport stream: they keep its id.
    for (psi::TSDTSubTables &pair : sdt)
        for (psi::TSDTSection &section : pair) {
            if (section.header.tableId() != SDTActualTableId)
                continue;
            // The id is stored high byte first: 0x1234 becomes 0x12, 0x34.
            section.header.bytes[3] = uint8_t(tsid >> 8);
            section.header.bytes[4] = uint8_t(tsid);
        }
}

} // namespace mux
