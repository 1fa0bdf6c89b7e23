#pragma once

// The PSI document and the SDT-other set as trees (plain PsiTree nodes;
// a widget adapter shows them). Data references are indexes into the
// document: sections by set index (NIT, SDT, BAT; the node's kind tells the
// table), 0 for the PAT and CAT, the PMT index for PMTs.

#include "psi/psidocument.h"
#include "psi/psitree.h"
#include "psi/sdtotherset.h"
#include "psi/tabletree.h"

#include <QString>

namespace psi {

// Rebuilds the tree under a root "PSI/SI": every table for the filter "All",
// one table for "PAT", "PMT", "NIT", "SDT", "CAT" or "BAT", the root alone
// for any other key or no document. Reports "InitDisp" per PMT and "Free"
// (fraction 1) at the end, both with the filter key as name.
void DispPSIDocument(const TPSIDocument *doc, PsiTree &view, const QString &filter,
                     const ProgressSink &progress = {});

// Creates the document's empty CAT; with the caller key "QAMSection" the
// tree is then redrawn with the filter "CAT".
[[nodiscard]] bool AddDocumentCATSection(const QString &callerKey, TPSIDocument &doc, PsiTree &view,
                           const ProgressSink &progress = {});

// Mode 0: a whole tree under a root "PSI". Mode 1: replaces the SDT-other
// groups of an existing tree with the set's sections as top-level nodes.
void DisplaySDTTree(const TSDTOtherSet *set, PsiTree &view, int mode);

} // namespace psi
