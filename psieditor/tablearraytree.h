#pragma once

// The tree of one table array in the "PSI/SI Tree" window, without the
// window: filling it from the array, and the decisions the window takes over
// its nodes (which node kind a node has, which menu items a right click
// enables, which item an edit concerns), as plain functions over node state.

#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/psitreeedit.h"
#include "psi/tableitems.h"
#include "psi/tabletree.h"

#include <QString>

namespace psieditor {

// Descriptor tags the tree windows treat apart.
inline constexpr int ServiceDescriptorTag = 0x48;
inline constexpr int CATag = psi::CADescriptorTag;

// ---- Node kinds -------------------------------------------------------------
// The kind the windows test: the node's image, except that a descriptor node
// is 9 (CA descriptor, tag 9) or 49 (any other descriptor) whatever image
// its decoder gave it, and every line or detail node inside a descriptor is
// a value line (7).
inline constexpr int KindValueLine = 7;
inline constexpr int KindCADescriptor = 9;
inline constexpr int KindDescriptor = 49;
int PsiNodeKind(const psi::PsiTreeNode &node);
bool IsDescriptorNode(const psi::PsiTreeNode &node);
// The descriptor tag of a descriptor node (low byte of its state).
int DescriptorTagOf(const psi::PsiTreeNode &node);
// The node a double click or "Property..." edits: value lines climb to the
// node they belong to, a port node to its root. nullptr for nullptr.
psi::PsiTreeNode *EditedNodeOf(psi::PsiTreeNode *node);

// ---- Menu of the table array window ------------------------------------------
struct MenuItemState {
    bool enabled = false;
    bool visible = true;
    friend bool operator==(const MenuItemState &, const MenuItemState &) = default;
};

struct TableTreeMenu {
    bool show = false;
    MenuItemState property, addSection, deleteSection, addTS, deleteTS, addService, deleteService, addDescriptor,
        deleteDescriptor;
    friend bool operator==(const TableTreeMenu &, const TableTreeMenu &) = default;
};

// What a right click depends on besides the node.
struct TableTreeMenuContext {
    QString tableKey;
    bool canAddSection = false;    // CanAddSection(table key, root), asked on the root only
    bool canDeleteSection = false; // CanDeleteSection, asked on a CAT section only
};

// The menu for a right click on `node`. Every item is set afresh: an item
// that the node's row leaves blank is disabled.
TableTreeMenu TableTreeMenuFor(const psi::PsiTreeNode &node, const TableTreeMenuContext &context);

// The item kind a double click on `node` opens for the table ("PMT", "SDT",
// "NIT", "CAT"); empty when nothing opens. `node` is the edited node (see
// EditedNodeOf).
QString TableTreeItemKind(const QString &tableKey, const psi::PsiTreeNode &node);
// Item kind of a descriptor tag per table (the double-click tables).
QString NITDescriptorItemKind(int tag);
QString SDTDescriptorItemKind(int tag);
QString PMTDescriptorItemKind(int tag);
QString CATDescriptorItemKind(int tag);

// The TreeItemLevel of "Delete Descriptor": 3 under a transport stream,
// service or elementary stream node, else 2.
psi::TreeItemLevel DescriptorDeleteLevel(const psi::PsiTreeNode &descriptorNode);
// The section a loop entry or descriptor goes under when the clicked node is
// a NIT (SDT) table node: its first section child; otherwise the node itself.
psi::PsiTreeNode *SectionForAdd(psi::PsiTreeNode &clicked);

// ---- The tree -----------------------------------------------------------------
// Clears `view` and builds the tree of one table array: root, port, table,
// section, entry and descriptor nodes with their value lines. `port` is the
// port index (the port node shows port + 1). No table: the root alone.
void FillPSITableTree(const psi::WorkingTable &table, int port, const psi::PMTPidSource &pmtPids,
                      psi::PsiTree &view, const psi::ProgressSink &progress = {});

} // namespace psieditor
