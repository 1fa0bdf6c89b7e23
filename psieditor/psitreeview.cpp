/*
 * Mirrors a PSI node tree into QTreeWidget items. One helper writes a node's text, roles and icon,
 * a second builds the children recursively, and a third opens items after they are attached;
 * makeRoot runs the three in that order for a top-level node. Each item holds the raw address of
 * its node, so the nodes must outlive the items or the widget must be refilled before the
 * addresses are used.
 */
#include "psieditor/psitreeview.h"

#include "widgets/treeimages.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace psieditor {

namespace {

void describe(QTreeWidgetItem *item, const psi::PsiTreeNode &node, const PsiImageProvider &icons)
{
    item->setText(0, node.text);
    item->setData(0, PsiImageRole, node.image);
    item->setData(0, PsiStateRole, node.state);
    // Stored as an integer because QVariant carries quintptr without a registered pointer type;
    // PsiNodeOf casts it back.
    item->setData(0, PsiNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    item->setIcon(0, icons ? icons(node.image) : TreeImages::Icon(node.image));
}

// The children are built apart and added at once: items outside a tree
// widget cost no model signals.
void addChildren(QTreeWidgetItem *item, const psi::PsiTreeNode &node, const PsiImageProvider &icons)
{
    QList<QTreeWidgetItem *> children;
    children.reserve(qsizetype(node.children.size()));
    for (const auto &child : node.children) {
        auto *c = new QTreeWidgetItem;
        describe(c, *child, icons);
        addChildren(c, *child, icons);
        children.append(c);
    }
    item->addChildren(children);
}

// Expansion is applied once the items are in the widget.
void applyExpansion(QTreeWidgetItem *item, const psi::PsiTreeNode &node)
{
    item->setExpanded(node.expanded);
    // Items and nodes pair up by index, which works because addChildren appends one item per child
    // in model order.
    for (int i = 0; i < item->childCount() && i < node.childCount(); ++i)
        applyExpansion(item->child(i), *node.child(i));
}

QTreeWidgetItem *makeRoot(QTreeWidget *tree, const psi::PsiTreeNode &root, const PsiImageProvider &icons)
{
    auto *item = new QTreeWidgetItem;
    describe(item, root, icons);
    addChildren(item, root, icons);
    tree->addTopLevelItem(item);
    applyExpansion(item, root);
    return item;
}

} // namespace

void FillPsiTreeWidget(QTreeWidget *tree, const psi::PsiTree &model, const PsiImageProvider &icons)
{
    if (!tree)
        return;
    tree->setUpdatesEnabled(false);
    tree->clear();
    for (const auto &node : model.top.children)
        makeRoot(tree, *node, icons);
    tree->setUpdatesEnabled(true);
}

QTreeWidgetItem *RefreshPsiRootItem(QTreeWidget *tree, const psi::PsiTreeNode &root, const PsiImageProvider &icons)
{
    if (!tree)
        return nullptr;
    tree->setUpdatesEnabled(false);
    QTreeWidgetItem *item = nullptr;
    // Roots are matched by node address, not by caption, so two roots with equal text stay
    // distinct.
    for (int i = 0; i < tree->topLevelItemCount() && !item; ++i)
        if (PsiNodeOf(tree->topLevelItem(i)) == &root)
            item = tree->topLevelItem(i);
    if (item) {
        // takeChildren passes ownership to the caller, so the old items are deleted here; the root
        // item itself survives and keeps its position.
        qDeleteAll(item->takeChildren());
        describe(item, root, icons);
        addChildren(item, root, icons);
        applyExpansion(item, root);
    } else {
        item = makeRoot(tree, root, icons);
    }
    tree->setUpdatesEnabled(true);
    return item;
}

psi::PsiTreeNode *PsiNodeOf(const QTreeWidgetItem *item)
{
    if (!item)
        return nullptr;
    const QVariant v = item->data(0, PsiNodeRole);
    return v.isValid() ? reinterpret_cast<psi::PsiTreeNode *>(v.value<quintptr>()) : nullptr;
}

} // namespace psieditor
