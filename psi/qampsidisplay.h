#pragma once

// The QAM modulator window's own read-only view of its PSI document.

#include "psi/psidocument.h"
#include "psi/psitree.h"

namespace psi {

// Rebuilds the tree under a root "PSI": NIT, SDT, BAT, CAT and PMT (no PAT),
// a set's NIT, SDT or BAT shown when its table_id is not 0. An SDT or BAT
// section with a table_id but section_length 0 ends the display there. No
// document, or one with no set and no PMT, gives the root alone.
void DispQAMPSI(const TPSIDocument *doc, PsiTree &view);

} // namespace psi
