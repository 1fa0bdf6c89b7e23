#include "devices/mux/emmcat.h"

#include <algorithm>

namespace mux {

namespace {

constexpr uint8_t SDTActualTableId = 0x42;

bool HoldsPid(const psi::TCATSection &cat, uint16_t pid)
{
    return std::any_of(cat.descriptors.begin(), cat.descriptors.end(), [pid](const psi::TDescriptorSlot &d) {
        const auto field = psi::caPidField(d);
        return field && (*field & 0x1FFF) == pid;
    });
}

const psi::TDescriptorSlot *DescriptorOfPid(const psi::TCATSection &cat, uint16_t pid)
{
    for (const auto &d : cat.descriptors) {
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
    if (!psi::EditOutputCAT(psi::keys::Remove, {}, table, previousPids, nullptr, work))
        return false;
    psi::TCATSection &cat = work.front();
    const uint16_t count = table.emmRouteCount().value_or(0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto route = table.emmRoute(i);
        if (!route)
            break;
        if (HoldsPid(cat, route->outputEmmPid))
            continue;
        const psi::TCATSection *input = inputCatOf ? inputCatOf(route->inputPort) : nullptr;
        const psi::TDescriptorSlot *source = input ? DescriptorOfPid(*input, route->inputEmmPid) : nullptr;
        if (source && !psi::AddCATDescriptor(*source, cat, route->outputEmmPid))
            return false;
    }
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
            section.header.bytes[3] = uint8_t(tsid >> 8);
            section.header.bytes[4] = uint8_t(tsid);
        }
}

} // namespace mux
