#pragma once

// Puts the program trees of oldmuxtables.h into tree widgets: one item per
// line with its image number, its tag in TagRole and its slot in SlotRole.

#include "devices/mux/muxwindowparts.h"
#include "devices/mux/oldmuxtables.h"

#include "widgets/xtreeview.h"

#include <QItemSelectionModel>
#include <QVariant>

#include <vector>

class QItemSelection;
class QTreeWidget;
class QTreeWidgetItem;

namespace mux {

inline constexpr int TreeTagRole = ProgramTreeRoles::TagRole;
inline constexpr int TreeSlotRole = ProgramTreeRoles::SlotRole;

// The number of an icon in the console's tree image list.
int TreeImageIndex(TreeIcon icon);
QTreeWidgetItem *AddTreeLine(QTreeWidget *tree, QTreeWidgetItem *parent, const TreeLine &line);
// Clears the tree and adds the lines as top-level items.
void FillTreeLines(QTreeWidget *tree, const std::vector<TreeLine> &lines);

// The old multiplexer's input tree: Ctrl adds a node to the selection, Shift
// selects no range (a Shift click selects the clicked node alone).
class CtrlSelectTreeView : public TXTreeView {
public:
    using TXTreeView::TXTreeView;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
};

// A multiple selection holds siblings only: after `added` was selected, the
// selected nodes under another parent than the current node's (or, when the
// current node is not among them, the last added node's) are deselected.
void KeepSelectionAmongSiblings(QItemSelectionModel *selection, const QItemSelection &added);

} // namespace mux
