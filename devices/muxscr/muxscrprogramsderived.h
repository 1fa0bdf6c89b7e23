#pragma once

// The output tables the multiplexer-scrambler family derives from its own
// blocks, brought back in step with the blocks a send carries. A step cut
// short may leave a table the device took beside a program block or a
// parameter block it did not take (or the reverse); the next send derives
// each table again from what the device will hold, whatever came between.
// Only what the console itself puts into a table is touched: services and
// descriptors the operator added by hand stay.

#include "devices/mux/newmuxtables.h"
#include "devices/mux/programtables.h"
#include "psi/cadescriptors.h"

#include <span>
#include <vector>

namespace muxscr {

// The output program numbers and output EMM PIDs (13 bits) the console
// gives: those of every program and EMM PID of the input ports, and of
// every program and EMM entry of `known` (the program blocks the device is
// known to have held).
struct ConsoleNumbers {
    std::vector<uint16_t> services;
    std::vector<uint16_t> emmPids;
};
ConsoleNumbers ConsoleNumbersOf(std::span<const mux::InputPortTable> inputs,
                                std::span<const mux::OutputTableImage *const> known);

// The SDT of `ps` (when loaded) holds one service per program of `out`:
// a missing service is added from its slot, a second service of a program
// and a service of the console's own numbering (`own.services`) without a
// program go. False when a missing service found no room.
[[nodiscard]] bool ServicesInStep(mux::OutputPortPsi &ps, const mux::OutputTSTable &out, const ConsoleNumbers &own);

// The CAT of `ps` (when loaded) holds one descriptor per EMM entry of
// `out` that goes out (an entry a parse took out holds the null PID and
// has none): a missing one is copied from its input port's CAT (when
// `inputCats` holds that port's; an empty CAT gets its section first), a
// console EMM PID (`own.emmPids`) or the null PID that no entry and no
// channel in use carries goes.
[[nodiscard]] bool EmmDescriptorsInStep(mux::OutputPortPsi &ps, const mux::OutputTSTable &out,
                                        std::span<const mux::InputPortPsi> inputCats, const ConsoleNumbers &own,
                                        const std::vector<uint16_t> &channelEmmPids);
// The input ports whose CAT a send must read before EmmDescriptorsInStep
// can derive the descriptor of an EMM entry the loaded output CAT lacks
// (a window opened afresh after a step the device took in part).
// Encoder ports have no input tables to read.
[[nodiscard]] inline bool InputTablesReadable(int inputPort, bool encoderBoards)
{
    return inputPort >= 0 && (!encoderBoards || inputPort >= 8);
}
[[nodiscard]] std::vector<int> EmmInputCatsUnread(const mux::OutputPortPsi &ps, const mux::OutputTSTable &out,
                                                  std::span<const mux::InputPortPsi> inputCats);

// The scrambling descriptors of the CAT and the PMTs of `ps` as the
// channels of `param` and the programs of `out` give them: a descriptor of
// a channel's CA system id (or of a channel's EMM PID in the CAT) that a
// cut step left with another value takes the held one in its place, a
// second one or one no channel in use asks for goes. Descriptors whose PID
// is one the output routes from an input (EMM entries, ECM entries of a
// program) are the inputs' and stay. ApplyMuxScrCADescriptors then adds
// what is still missing.
void ScramblingDescriptorsInStep(mux::OutputPortPsi &ps, const mux::OutputTSTable &out, const psi::TMuxScrParam &param,
                                 const psi::MuxScrChannelUse &channelUse);

} // namespace muxscr
