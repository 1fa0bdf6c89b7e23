#pragma once

// PSI document fixtures shared by the document and display tests.

#include "psi/psidocument.h"

namespace psitest {

void fixBatLengths(psi::TBATSection &s);
psi::TBATSection bat(uint16_t bouquetId, uint8_t sectionNumber, int transportStreams);
// PAT: program 0 (NIT PID 0x10), programs 1..n (PMT PIDs 0x100 + i), and
// 0xFFFF, which gets no PMT.
psi::TPATSection patWithNitEntry(int programs);
// Three sets (actual and other NIT, SDT, BAT), a CAT, a PAT with four
// programs and their PMTs.
psi::TPSIDocument realisticDocument();

} // namespace psitest
