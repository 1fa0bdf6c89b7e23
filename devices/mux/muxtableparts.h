#pragma once

// Pieces of the program tables both multiplexer windows read alike.

#include "devices/mux/emmcat.h"
#include "devices/mux/newmuxtables.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/mux/programtables.h"

#include <QString>

#include <cstdint>
#include <span>

namespace mux {

// "pid[0xHHHH]" of the low 13 bits.
QString DecHex(uint16_t v);
// "word[0xHHHH]" of the whole stored word: the EMM lines show an output EMM
// PID as the table holds it, flag bits included.
QString WordDecHex(uint16_t v);
// The label of a PID line by stream type ("VID PID:", ...).
QString PidLineLabel(uint16_t streamType);
// The PMT PID of every loaded PMT section of an input, found by its program
// number among the input's programs (0 when none matches).
void MatchPmtPids(const InputPortTable &in, InputPortPsi &ps);
// The stream kind a PID conflict message names ("VID PID", ...), after
// "Generic " for a generic PID.
QString ConflictLabel(uint16_t streamType, bool generic);

// The input PMT PID shown in row 2: the PMT PID of the first program of the
// slot's input port whose program_number is the slot's input program
// number; 0 when the port is no input table or has no such program.
uint16_t InputPmtPidOf(std::span<const InputPortTable> inputs, const OutputTableImage &out, int slot);

// Tells the operator that a program page's OK could not derive the output
// `table` ("PMT", "SDT") of output program `programNumber`.
void TellTableRefused(const QString &table, uint16_t programNumber);

// The first CAT section of each input port (none for a port without one).
InputCatOf FirstInputCats(std::span<const InputPortPsi> inputs);

// An EMM page's OK after its checks: the entry's output EMM PID becomes `pid`
// and the port's CAT descriptors follow; false (the entry as it was) when
// the CAT has no room, or when the new PID is one an "Add" would not give
// the entry either: the null PID, or a PID another owner holds (told).
[[nodiscard]] bool ChangeEmmOutputPid(OutputTableImage &out, int entry, uint16_t pid, const InputCatOf &inputCatOf,
                                      psi::CATArray &outputCats, const CaPidOwners &ca = {});
// A TS page's OK after its checks: the table's TS ID and the SDT's follow.
void ChangeOutputTsid(OutputTableImage &out, psi::SDTArray &sdt, uint16_t tsid);

} // namespace mux
