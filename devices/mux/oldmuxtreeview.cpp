/*
 * Turns plain tree lines into widget items and narrows what may be selected among them. Filling
 * walks the lines depth first and stores tag and slot on each item, from which the window later
 * works out what a selected node stands for. The selection code works separately, on Qt events and
 * model indexes.
 */
#include "devices/mux/oldmuxtreeview.h"

#include "widgets/treeimages.h"
#include "widgets/xtreeview.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

namespace mux {

// The base class decides on a copy of the event that lacks Shift, so Ctrl+Shift acts as Ctrl and
// Shift alone as no modifier.
QItemSelectionModel::SelectionFlags CtrlSelectTreeView::selectionCommand(const QModelIndex &index,
                                                                         const QEvent *event) const
{
    // The same command as for the event without its Shift key.
    if (const auto *mouse = dynamic_cast<const QMouseEvent *>(event); mouse && (mouse->modifiers() & Qt::ShiftModifier)) {
        const QMouseEvent plain(mouse->type(), mouse->position(), mouse->scenePosition(), mouse->globalPosition(),
                                mouse->button(), mouse->buttons(), mouse->modifiers() & ~Qt::ShiftModifier);
        return TXTreeView::selectionCommand(index, &plain);
    }
    if (const auto *key = dynamic_cast<const QKeyEvent *>(event); key && (key->modifiers() & Qt::ShiftModifier)) {
        const QKeyEvent plain(key->type(), key->key(), key->modifiers() & ~Qt::ShiftModifier, key->text(),
                              key->isAutoRepeat(), quint16(key->count()));
        return TXTreeView::selectionCommand(index, &plain);
    }
    // A null event lands here too, since both casts then give null.
    return TXTreeView::selectionCommand(index, event);
}

int TreeImageIndex(TreeIcon icon)
{
    switch (icon) {
    case TreeIcon::Port: return TreeImages::Port;
    case TreeIcon::Alarm: return TreeImages::AlarmedPort;
    case TreeIcon::Line: return TreeImages::TextLine;
    case TreeIcon::PidLine: return TreeImages::PidLine;
    case TreeIcon::Emm: return TreeImages::OutputEmm;
    case TreeIcon::AlarmEmm: return TreeImages::Stopped;
    case TreeIcon::Video: return TreeImages::Video;
    case TreeIcon::H264: return TreeImages::H264;
    case TreeIcon::Audio: return TreeImages::Audio;
    case TreeIcon::Plain: return TreeImages::PlainProgram;
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return TreeImages::TextLine;
}

QTreeWidgetItem *AddTreeLine(QTreeWidget *tree, QTreeWidgetItem *parent, const TreeLine &line)
{
    auto *item = parent ? new QTreeWidgetItem(parent, QStringList{line.text}) : new QTreeWidgetItem(tree, QStringList{line.text});
    // Removal reads the index back as (tag >> 8) & 0xFF, so a tag of 0x0302 gives 3.
    item->setData(0, TreeTagRole, line.tag);
    item->setData(0, TreeSlotRole, line.slot);
    TXTreeView::SetImageIndex(item, TreeImageIndex(line.icon));
    for (const TreeLine &child : line.children)
        AddTreeLine(tree, item, child);
    return item;
}

void FillTreeLines(QTreeWidget *tree, const std::vector<TreeLine> &lines)
{
    tree->setUpdatesEnabled(false);
    // Deletes the old items, so item pointers kept from before dangle; buildOutputTree resets
    // m_popup for that reason.
    tree->clear();
    for (const TreeLine &line : lines)
        AddTreeLine(tree, nullptr, line);
    tree->setUpdatesEnabled(true);
}

void KeepSelectionAmongSiblings(QItemSelectionModel *selection, const QItemSelection &added)
{
    const QModelIndexList addedIndexes = added.indexes();
    if (addedIndexes.isEmpty())
        return;
    const QModelIndex current = selection->currentIndex();
    // The current node may lie outside the added ones, and then the last added node decides which
    // parent stays.
    const QModelIndex anchor = addedIndexes.contains(current) ? current : addedIndexes.last();
    QItemSelection strays;
    // Top-level nodes all have the invalid index as parent, so they count as siblings.
    for (const QModelIndex &index : selection->selectedIndexes())
        if (index.parent() != anchor.parent())
            strays.select(index, index);
    // Deselecting in one call after the loop gives one change signal, whose added part is empty,
    // so a handler passing it back here returns early.
    if (!strays.isEmpty())
        selection->select(strays, QItemSelectionModel::Deselect);
}

} // namespace mux
