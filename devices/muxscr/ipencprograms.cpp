/*
 * Adapts the shared tree, add and remove routines to IPEncData by passing a fixed capability word,
 * cutting the ports to InputPorts and dropping nodes that are not programs. The tree builders
 * return plain nodes and leave the data unchanged, while AddPrograms and RemovePrograms work
 * directly on data.mux and return a report.
 */
#include "devices/muxscr/ipencprograms.h"

#include <algorithm>

namespace ipenc {

std::vector<muxscr::TreeNode> BuildInputTreeEnc(const IPEncData &data, quint64 alarm)
{
    std::vector<muxscr::TreeNode> roots = muxscr::BuildInputTree(data.mux, SharedRulesCapability, alarm);
    // The minimum lets the resize only cut, never append blank roots.
    roots.resize(std::min<std::size_t>(roots.size(), InputPorts));
    for (std::size_t p = 0; p < roots.size(); ++p) {
        // A port beyond the end of portRates counts as rate 0.
        const quint32 rate = int(p) < data.portRates.size() ? data.portRates[int(p)] : 0;
        // The rate goes above the state's low byte, which stays intact: rate 5 adds 1280.
        roots[p].state += 256u * rate;
    }
    return roots;
}

muxscr::TreeNode BuildMuxOutputTree(const IPEncData &data, quint64 alarm)
{
    return muxscr::BuildOutputTree(data.mux, SharedRulesCapability, alarm, false);
}

bool IsInOutput(const IPEncData &data, int inputPort, uint16_t programNumber)
{
    return mux::IsDuplicateProgram(data.mux.output(), inputPort, programNumber);
}

mux::AssignReport AddPrograms(IPEncData &data, std::span<const mux::SelectedInputNode> selection)
{
    // Dereferences data.mux.tables, so the tables must exist before an Add.
    const std::span<const mux::InputPortTable> inputs(data.mux.tables->inputs.data(), InputPorts);
    std::vector<mux::AddGroup> groups = mux::CollectAddItems(selection, inputs);
    // Only programs go to this output; EMM PIDs (and with them the output CAT) stay.
    for (mux::AddGroup &g : groups)
        std::erase_if(g, [](const mux::AddItem &i) { return i.kind != mux::AddItem::Kind::Program || i.inputPort >= InputPorts; });
    static constexpr int Target[] = {0};
    return mux::AddItems(*data.mux.tables, groups, Target, [](int, int) { return true; },
                         [](int port) { return muxscr::PidBandsFor(port, true); });
}

mux::AssignReport RemovePrograms(IPEncData &data, std::span<const muxscr::OutputNodeRef> nodes,
                                 const mux::TableLoader &load)
{
    std::vector<muxscr::OutputNodeRef> programs;
    // Copying keeps the selection's order; a selection without programs passes on an empty list.
    std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(programs),
                 [](const muxscr::OutputNodeRef &n) { return n.kind == muxscr::TreeNodeKind::Program; });
    return muxscr::RemoveNodes(data.mux, programs, load);
}

} // namespace ipenc
