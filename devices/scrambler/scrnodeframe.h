// The purple frame drawn around a program tree's selected node, shared by the
// scrambler and multiplexer-scrambler windows. It is a small overlay on the
// tree's viewport; scrolling, expanding, collapsing or removing rows drops it.
#pragma once

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace scr {

// Frames `item` in `tree`; a null or hidden item hides the frame.
void FrameTreeNode(QTreeWidget *tree, QTreeWidgetItem *item);
// Hides the frame (e.g. before the tree is refilled).
void DropTreeNodeFrame(QTreeWidget *tree);
// The tree's frame overlay, or null when none was drawn yet.
QWidget *TreeNodeFrame(const QTreeWidget *tree);

}  // namespace scr
