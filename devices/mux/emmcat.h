#pragma once

// The output CAT and TS ID rules that the old and the new multiplexer share:
// the EMM CA descriptors after an EMM PID edit, and the SDT sections after a
// TS ID edit.

#include "psi/psirecords.h"
#include "psi/tableitems.h"

#include <cstdint>
#include <functional>
#include <span>

namespace mux {

// The first input CAT section of an input port, or null when there is none.
using InputCatOf = std::function<const psi::TCATSection *(uint8_t inputPort)>;

// After an EMM PID edit: removes the output CAT's CA descriptors of
// `previousPids` (the output EMM PIDs before the edit), then gives every EMM
// entry of `table` one CA descriptor under its current output PID, copied
// from the input CAT descriptor of its input EMM PID. An entry whose input
// CAT has no such descriptor adds none. False, with `outputCats` untouched,
// when the CAT has no room for a descriptor.
[[nodiscard]] bool RebuildEmmCATDescriptors(std::span<const uint16_t> previousPids, const psi::OutputTable &table,
                                            const InputCatOf &inputCatOf, psi::CATArray &outputCats);

// Writes `tsid` into the transport_stream_id of every SDT actual section of
// the output SDT, whatever its section number.
void SetSDTTransportStreamId(psi::SDTArray &sdt, uint16_t tsid);

} // namespace mux
