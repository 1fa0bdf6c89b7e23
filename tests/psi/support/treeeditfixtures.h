#pragma once

// Helpers of the tree editing and rebuilding tests: message capture, tree
// navigation by path, padding descriptors and SDT/NIT arrays.

#include "psi/psimessages.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "messagelog.h"

#include <QStringList>

#include <initializer_list>
#include <string>
#include <vector>

namespace psitest {

// Child by child index from `from` (e.g. {0, 0, 1}).
psi::PsiTreeNode &nodeAt(psi::PsiTreeNode &from, std::initializer_list<int> path);
// First node (depth first) whose text starts with `prefix`.
psi::PsiTreeNode *findText(psi::PsiTreeNode &from, const char *prefix);
std::string treeText(const psi::PsiTreeNode &n);

// A descriptor of `wire` bytes in all (tag 0x80, body wire - 2 bytes).
psi::TDescriptorSlot padding(int wire, uint8_t fill = 0xA5);
// Network descriptors (after the existing ones) that take the section to
// `sectionLength` (fixLengths applied).
void padNetworkLoop(psi::TNITSection &s, int sectionLength);

psi::NITArray nitArray(std::initializer_list<psi::TNITSection> sections);
psi::SDTArray sdtArray(std::initializer_list<psi::TSDTSection> sections);

} // namespace psitest
