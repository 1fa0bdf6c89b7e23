#pragma once

// The IP encoder's output program editing, without widgets: the input tree
// of its eight encoder ports, the output tree, Add (numbered as the
// multiplexer-scrambler's encoder ports, output CAT untouched) and Remove.
// The machinery is the multiplexer-scrambler's; this module narrows it to
// eight encoder ports, one output and no scrambler.

#include "devices/mux/outputassignment.h"
#include "devices/muxscr/ipencblocks.h"
#include "devices/muxscr/muxscrprograms.h"
#include "devices/muxscr/muxscrtrees.h"

#include <span>
#include <vector>

namespace ipenc {

// The capability the shared tree and numbering rules are given: encoder
// boards, no scrambler, no modulator.
inline constexpr quint32 SharedRulesCapability = 0x08;

// Output table flags of LoadOutputTables: the multiplexers' output load flags.
namespace TableFlag {
using namespace mux::MuxLoad;
inline constexpr unsigned Remove = OutCat | OutPmt | OutSdt;
inline constexpr unsigned All = Remove | OutNit;
} // namespace TableFlag

std::vector<muxscr::TreeNode> BuildInputTreeEnc(const IPEncData &data, quint64 alarm);
muxscr::TreeNode BuildMuxOutputTree(const IPEncData &data, quint64 alarm);

// Whether a used output slot already holds this input program.
[[nodiscard]] bool IsInOutput(const IPEncData &data, int inputPort, uint16_t programNumber);

// Add: the selected input nodes resolved to programs; programs already in
// the output are skipped; output PMT and SDT follow. No table is read.
mux::AssignReport AddPrograms(IPEncData &data, std::span<const mux::SelectedInputNode> selection);
// Remove, in the order given: `load` reads the output CAT, PMT and SDT before a program.
mux::AssignReport RemovePrograms(IPEncData &data, std::span<const muxscr::OutputNodeRef> nodes,
                                 const mux::TableLoader &load);

} // namespace ipenc
