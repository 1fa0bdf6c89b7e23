#pragma once

// Pieces of the program tables both multiplexer windows read alike.

#include "devices/mux/newmuxtables.h"
#include "devices/mux/programtables.h"

#include <QString>

#include <cstdint>

namespace mux {

// "pid[0xHHHH]" of the low 13 bits.
QString DecHex(uint16_t v);
// The label of a PID line by stream type ("VID PID:", ...).
QString PidLineLabel(uint16_t streamType);
// The PMT PID of every loaded PMT section of an input, found by its program
// number among the input's programs (0 when none matches).
void MatchPmtPids(const InputPortTable &in, InputPortPsi &ps);
// The stream kind a PID conflict message names ("VID PID", ...), after
// "Generic " for a generic PID.
QString ConflictLabel(uint16_t streamType, bool generic);

} // namespace mux
