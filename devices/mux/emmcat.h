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

// After an EMM PID edit: the output CAT holds one CA descriptor per EMM entry
// of `table`, under the entry's current output PID, and none under a PID in
// `previousPids` (entry i's output EMM PID before the edit) that no entry
// keeps. An entry's descriptor is the one the output CAT held for it, else
// the input CAT descriptor of its input EMM PID; an entry with neither gets
// none. Other descriptors stay. False, with `outputCats` untouched, when the
// CAT has no room.
[[nodiscard]] bool RebuildEmmCATDescriptors(std::span<const uint16_t> previousPids, const psi::OutputTable &table,
                                            const InputCatOf &inputCatOf, psi::CATArray &outputCats);

// Writes `tsid` into the transport_stream_id of every SDT actual section of
// the output SDT, whatever its section number.
void SetSDTTransportStreamId(psi::SDTArray &sdt, uint16_t tsid);

} // namespace mux
