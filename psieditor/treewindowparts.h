#pragma once

// Pieces the two PSI tree windows (TfrmPSI, TfrmPSINew) build alike: the
// frame of their common base (the tree with its OK/Cancel row), the table
// tree's nine-command menu and the showing of a menu's item states on its
// actions.

#include "psieditor/tablearraytreewindow.h"

#include <QPoint>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>

class QAction;
class QDialog;
class QMenu;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace psieditor {

// Where a tree window's pop-up menu opens: the window's outer top-left on
// the screen plus the mouse position in the tree plus (15, 30).
QPoint TreeMenuPosition(const QWidget &form, const QPoint &mouseInTree);

using TableTreeActions = std::array<QAction *, 9>;

// Adds the table tree's commands to the menu in TableTreeCommand order;
// with separatorBeforeTS a separator "N13" precedes the transport stream items.
TableTreeActions AddTableTreeActions(QMenu &menu, bool separatorBeforeTS,
                                     const std::function<void(TableTreeCommand)> &run);

// Enables and shows each action as its state says.
template <std::size_t N>
void ApplyMenuStates(const std::array<QAction *, N> &actions, const std::array<const MenuItemState *, N> &states)
{
    for (std::size_t i = 0; i < N; ++i) {
        actions[i]->setEnabled(states[i]->enabled);
        actions[i]->setVisible(states[i]->visible);
    }
}

void ApplyTableTreeMenu(const TableTreeActions &actions, const TableTreeMenu &menu);

} // namespace psieditor
