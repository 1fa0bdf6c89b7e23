/*
 * Builds what the tree windows have in common: the dialog frame, the nine-command menu and the
 * transfer of menu states to its actions. The frame's signal handlers write expansion changes back
 * to the model nodes. Menu entries, actions and states are matched by position alone, so their
 * order must stay that of TableTreeCommand.
 */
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

// With the window frame at (100, 200) and the mouse at (20, 40) in the tree, the menu opens at
// (135, 270).
QPoint TreeMenuPosition(const QWidget &form, const QPoint &mouseInTree)
{
    return form.window()->frameGeometry().topLeft() + mouseInTree + QPoint(15, 30);
}

namespace T = treetexts;
using psi::PsiTreeNode;

// The tree "PSITree" over a right-aligned OK/Cancel row; the nodes'
// expanded flags follow the tree.
PsiTreeDialog::PsiTreeDialog(QWidget *parent, const QString &name, const QString &okName,
                             const QString &cancelName)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(T::TreeCaption);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("PSITree"));
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setExpandsOnDoubleClick(false);
    // With this policy the tree emits customContextMenuRequested instead of showing a menu, and
    // the window connects its own handler to it.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_ok = new QPushButton(T::OkButton, this);
    m_ok->setObjectName(okName);
    m_cancel = new QPushButton(T::CancelButton, this);
    m_cancel->setObjectName(cancelName);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addLayout(buttons);

    // The state is kept in the node because the widget is refilled after edits; without it, opened
    // branches would be forgotten.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *item) {
        if (PsiTreeNode *n = PsiNodeOf(item))
            n->expanded = true;
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *item) {
        if (PsiTreeNode *n = PsiNodeOf(item))
            n->expanded = false;
    });
    // The set is copied at construction, so a later SetTreeWindowItemEditors does not change a
    // window that already exists.
    m_editors = TreeWindowItemEditors();
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TableTreeActions AddTableTreeActions(QMenu &menu, bool separatorBeforeTS,
                                     const std::function<void(TableTreeCommand)> &run)
{
    // The position of a row is cast to the command it runs, so a row moved here without the enum
    // would trigger the wrong command.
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
        // Index 3 is AddTransportStream, so the separator sits between the section and the
        // transport stream commands.
        if (separatorBeforeTS && i == 3)
            menu.addSeparator()->setObjectName(QStringLiteral("N13"));
        QAction *a = menu.addAction(*items[i].first);
        a->setObjectName(QString::fromLatin1(items[i].second));
        const auto command = static_cast<TableTreeCommand>(i);
        // The callback is captured by copy because the parameter is only a reference that may end
        // with this call. Using the menu as context drops the connection when the menu is
        // destroyed.
        QObject::connect(a, &QAction::triggered, &menu, [run, command] { run(command); });
        actions[i] = a;
    }
    return actions;
}

void ApplyTableTreeMenu(const TableTreeActions &actions, const TableTreeMenu &m)
{
    // The states are listed in the same order as the actions; a swapped pair would show one
    // command's state on another.
    ApplyMenuStates(actions, std::array<const MenuItemState *, 9>{
                                 &m.property, &m.addSection, &m.deleteSection, &m.addTS, &m.deleteTS,
                                 &m.addService, &m.deleteService, &m.addDescriptor, &m.deleteDescriptor,
                             });
}

} // namespace psieditor
