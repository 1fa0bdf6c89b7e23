#pragma once

// Putting items into the PSI document: PAT program bookkeeping and the
// uniqueness tests of the PMT page.

#include "psi/psidocument.h"

#include <QString>

#include <cstdint>

namespace psi {

// "Add": appends the PAT entry (program_number, PID word) and PMT PID `pmtPid`
// with an empty PMT record; refused with "Exceed MaxItem Limit " 80 (title
// "Program") when the PAT holds 80 entries. A PAT with section_length 0 is
// first given its header (B0 09, version byte C1, section 0 of 0).
// "Modify": rewrites the PAT entry of PMT m and PMT PID m.
// "Delete": removes the PAT entry of PMT m, PMT PID m and PMT m.
// The PAT entry of PMT m is the m-th PAT entry whose program_number is 1 to
// 0xFFFD. Any other operation: true, nothing changes.
bool EditPATProgram(const QString &operation, TPSIDocument &doc, int pmtIndex, uint16_t pmtPid,
                    uint16_t programNumber);

// The PID word (reserved bits included) of the first entry with this
// program_number and its index; 0 and index -1 when there is none.
uint16_t FindPATProgram(const TPATSection &pat, uint16_t programNumber, int &index);

// False when a PMT other than `skipIndex` has this program_number.
bool IsProgramNumberUnique(const TPSIDocument &doc, uint16_t programNumber, int skipIndex);
// False when a PMT PID other than entry `skipIndex` has this value.
bool IsPMTPIDUnique(const TPSIDocument &doc, uint16_t pmtPid, int skipIndex);

} // namespace psi
