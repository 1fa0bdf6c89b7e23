#include "devices/mux/oldmuxtreeview.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include <map>

namespace mux {

QIcon TreeIconImage(TreeIcon icon)
{
    static std::map<TreeIcon, QIcon> cache;
    const auto it = cache.find(icon);
    if (it != cache.end())
        return it->second;
    QColor colour;
    switch (icon) {
    case TreeIcon::Port: colour = QColor(0, 128, 0); break;
    case TreeIcon::Alarm: colour = Qt::red; break;
    case TreeIcon::Line: colour = Qt::gray; break;
    case TreeIcon::PidLine: colour = Qt::darkCyan; break;
    case TreeIcon::Emm: colour = QColor(128, 0, 128); break;
    case TreeIcon::AlarmEmm: colour = QColor(255, 128, 0); break;
    case TreeIcon::Video: colour = Qt::blue; break;
    case TreeIcon::H264: colour = Qt::darkBlue; break;
    case TreeIcon::Audio: colour = Qt::darkYellow; break;
    case TreeIcon::Plain: colour = Qt::lightGray; break;
    }
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(colour);
    painter.setPen(Qt::black);
    painter.drawRect(1, 1, 9, 9);
    painter.end();
    return cache.emplace(icon, QIcon(pixmap)).first->second;
}

QTreeWidgetItem *AddTreeLine(QTreeWidget *tree, QTreeWidgetItem *parent, const TreeLine &line)
{
    auto *item = parent ? new QTreeWidgetItem(parent, QStringList{line.text}) : new QTreeWidgetItem(tree, QStringList{line.text});
    item->setData(0, TreeTagRole, line.tag);
    item->setData(0, TreeSlotRole, line.slot);
    item->setIcon(0, TreeIconImage(line.icon));
    for (const TreeLine &child : line.children)
        AddTreeLine(tree, item, child);
    return item;
}

void FillTreeLines(QTreeWidget *tree, const std::vector<TreeLine> &lines)
{
    tree->setUpdatesEnabled(false);
    tree->clear();
    for (const TreeLine &line : lines)
        AddTreeLine(tree, nullptr, line);
    tree->setUpdatesEnabled(true);
}

uint32_t ItemTag(const QTreeWidgetItem *item) { return item ? item->data(0, TreeTagRole).toUInt() : 0; }

int ItemSlot(const QTreeWidgetItem *item) { return item ? item->data(0, TreeSlotRole).toInt() : -1; }

int ItemLevel(const QTreeWidgetItem *item)
{
    int level = 0;
    for (const QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

QTreeWidgetItem *AncestorAt(QTreeWidgetItem *item, int level)
{
    while (item && ItemLevel(item) > level)
        item = item->parent();
    return item;
}

void KeepSelectionAmongSiblings(QItemSelectionModel *selection, const QItemSelection &added)
{
    const QModelIndexList addedIndexes = added.indexes();
    if (addedIndexes.isEmpty())
        return;
    const QModelIndex current = selection->currentIndex();
    const QModelIndex anchor = addedIndexes.contains(current) ? current : addedIndexes.last();
    QItemSelection strays;
    for (const QModelIndex &index : selection->selectedIndexes())
        if (index.parent() != anchor.parent())
            strays.select(index, index);
    if (!strays.isEmpty())
        selection->select(strays, QItemSelectionModel::Deselect);
}

} // namespace mux
