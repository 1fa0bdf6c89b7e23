#pragma once

// Output PMT and SDT entries of a multiplexing device, derived from its input
// tables through the PID routing of an output program slot. The same code
// serves the old multiplexer's TMuxOutputProgram and the newer devices'
// TOutputProgram (the slot view carries its layout). Output CAT edits are in
// tableitems.h.

#include "psi/psirecords.h"
#include "psi/recordviews.h"
#include "psi/tableitems.h"

#include <QStringView>

#include <cstdint>

namespace psi {

// `out` becomes `in` with the stream PIDs and the CA PIDs of ECM entries
// (stream type 256) rewritten through the slot's PID list.
void CopyPMTWithPIDMap(const TPMTSection &in, TPMTSection &out, const OutputProgram &program);

// "Add" appends a PMT derived for the slot (from the input PMT of the slot's
// input program number when `inputPmts` holds one) and its PMT PID; "Delete"
// removes PMT `pmtIndex` and its PMT PID; "Modify" (and any other key)
// re-derives PMT `pmtIndex`. `oldPids` (none for "Add") says where each PID
// entry stood in the output PMT before the update. Bit 0x4000 may be set on
// ECM entries of the slot whose PID no stream uses any more. False, with
// nothing changed, for an index outside the arrays, a slot that does not fit
// its view, or a PMT that would pass 40 streams or a section_length of 1021.
[[nodiscard]] bool UpdateOutputPMT(QStringView operation, const OutputProgramWriter &program, const PMTArray *inputPmts,
                     const OldPIDArray *oldPids, int pmtIndex, PMTInfoArray &pmtInfo, PMTArray &outputPmts);
[[nodiscard]] bool UpdateMuxOutputPMT(QStringView operation, const OutputProgramWriter &program, const PMTArray *inputPmts,
                        const OldPIDArray *oldPids, int pmtIndex, PMTInfoArray &pmtInfo, PMTArray &outputPmts);

// Actual SDT (inner [0] of every section): "Add" stores a service for the
// slot (false when both sections are full); "Modify" moves the services of
// `serviceId` to the slot's output program number and rewrites their service
// descriptors; "Delete" removes the first service of `serviceId` in every
// section. Another key does nothing. A refusal changes nothing.
[[nodiscard]] bool UpdateOutputSDT(QStringView operation, const OutputProgram &program, uint16_t serviceId, SDTArray &sdt,
                     const OutputTable &programTable);
[[nodiscard]] bool UpdateMuxOutputSDT(QStringView operation, const OutputProgram &program, uint16_t serviceId, SDTArray &sdt,
                        const OutputTable &programTable);

// A service the console put in: it carries a service descriptor (0x48), as
// "Add" gives every program's service (descriptors the operator added on top
// leave it the console's). A service without one was added by hand.
[[nodiscard]] bool IsDerivedService(const TSDTService &service);

// The actual SDT in step with the programs of `programTable` (the block the
// device holds or will hold): each used slot's output program number has one
// service (a missing one derived as "Add" derives it), and a service the
// console put in (IsDerivedService) of a number no slot holds, or a second
// one of a number, is removed; services added by hand, and what the operator
// added to a program's service, stay. The sections are renumbered whole. False, with `sdt` untouched, when a derived service does
// not fit.
[[nodiscard]] bool BringOutputSDTInStep(const OutputTable &programTable, SDTArray &sdt);
// True when BringOutputSDTInStep would change nothing.
[[nodiscard]] bool OutputSDTInStep(const OutputTable &programTable, const SDTArray &sdt);

} // namespace psi
