#pragma once

// Shows a PSI tree model (psi/psitree.h) in a QTreeWidget. The model stays
// the owner of the nodes; each item keeps its node's image, packed state and
// a pointer to the node, so a window can read a selected item's meaning
// without the widget holding any table data.

#include "psi/psitree.h"

#include <QIcon>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace psieditor {

inline constexpr int PsiImageRole = Qt::UserRole + 1;
inline constexpr int PsiStateRole = Qt::UserRole + 2;
inline constexpr int PsiNodeRole = Qt::UserRole + 3;

// The icon of an image index; by default the console's one image list.
using PsiImageProvider = std::function<QIcon(int image)>;

// Replaces the widget's content with the model's top-level nodes.
void FillPsiTreeWidget(QTreeWidget *tree, const psi::PsiTree &model, const PsiImageProvider &icons = {});

// Rebuilds the item of one top-level node (a table root refreshed by
// DisplayDeviceTable), adding it at the end when the widget has none yet.
// Returns the item.
QTreeWidgetItem *RefreshPsiRootItem(QTreeWidget *tree, const psi::PsiTreeNode &root,
                                    const PsiImageProvider &icons = {});

// The model node an item shows; nullptr for items not made here.
psi::PsiTreeNode *PsiNodeOf(const QTreeWidgetItem *item);

} // namespace psieditor
