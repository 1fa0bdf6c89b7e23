#pragma once

// Text dumps of PSI tree nodes for the tree tests: one entry per node,
// depth-first, indented by two spaces per level below the given node.

#include "psi/psitree.h"

#include <QStringList>

namespace psitest {

// The node's children (not the node itself).
QStringList dumpChildren(const psi::PsiTreeNode &node);
// The node and its subtree.
QStringList dumpTree(const psi::PsiTreeNode &node);
// A slot from hex text "tag length data..."; data bytes past the length
// byte's count stay in the slot (so a reader that passes them is caught),
// and the rest of the slot is filled with 0xEE.
psi::TDescriptorSlot slotFromHex(const char *text);

} // namespace psitest
