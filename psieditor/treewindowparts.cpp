#include "psieditor/treewindowparts.h"

#include "psieditor/psitreeview.h"
#include "psieditor/treewindowtexts.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <utility>

namespace psieditor {

QPoint TreeMenuPosition(const QWidget &form, const QPoint &mouseInTree)
{
    return form.window()->frameGeometry().topLeft() + mouseInTree + QPoint(15, 30);
}

namespace T = treetexts;
using psi::PsiTreeNode;

TreeDialogParts BuildTreeDialog(QDialog &dialog, const QString &okName, const QString &cancelName)
{
    TreeDialogParts parts;
    parts.tree = new QTreeWidget(&dialog);
    QTreeWidget *tree = parts.tree;
    tree->setObjectName(QStringLiteral("PSITree"));
    tree->setHeaderHidden(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setExpandsOnDoubleClick(false);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    parts.ok = new QPushButton(T::OkButton, &dialog);
    parts.ok->setObjectName(okName);
    parts.cancel = new QPushButton(T::CancelButton, &dialog);
    parts.cancel->setObjectName(cancelName);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(parts.ok);
    buttons->addWidget(parts.cancel);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(tree);
    layout->addLayout(buttons);

    QObject::connect(tree, &QTreeWidget::itemExpanded, &dialog, [](QTreeWidgetItem *item) {
        if (PsiTreeNode *n = PsiNodeOf(item))
            n->expanded = true;
    });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, &dialog, [](QTreeWidgetItem *item) {
        if (PsiTreeNode *n = PsiNodeOf(item))
            n->expanded = false;
    });
    return parts;
}

TableTreeActions AddTableTreeActions(QMenu &menu, bool separatorBeforeTS,
                                     const std::function<void(TableTreeCommand)> &run)
{
    const std::array<std::pair<const QString *, const char *>, 9> items{{
        {&T::Property, "PopEditPropItem"},
        {&T::AddSection, "PopAddSectionItem"},
        {&T::DeleteSection, "PopDelSectionItem"},
        {&T::AddTransportStream, "PopAddTSItem"},
        {&T::DeleteTransportStream, "PopDelTSItem"},
        {&T::AddService, "AddService1"},
        {&T::DeleteService, "DeleteService1"},
        {&T::AddDescriptor, "PopAddDesItem"},
        {&T::DeleteDescriptor, "PopDelDesItem"},
    }};
    TableTreeActions actions{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (separatorBeforeTS && i == 3)
            menu.addSeparator()->setObjectName(QStringLiteral("N13"));
        QAction *a = menu.addAction(*items[i].first);
        a->setObjectName(QString::fromLatin1(items[i].second));
        const auto command = static_cast<TableTreeCommand>(i);
        QObject::connect(a, &QAction::triggered, &menu, [run, command] { run(command); });
        actions[i] = a;
    }
    return actions;
}

void ApplyTableTreeMenu(const TableTreeActions &actions, const TableTreeMenu &m)
{
    ApplyMenuStates(actions, std::array<const MenuItemState *, 9>{
                                 &m.property, &m.addSection, &m.deleteSection, &m.addTS, &m.deleteTS,
                                 &m.addService, &m.deleteService, &m.addDescriptor, &m.deleteDescriptor,
                             });
}

} // namespace psieditor
