/*
 * Stacks a tree without a header, which takes the spare height, over an empty button row on the
 * given page and returns pointers to both.
 */
#include "devices/scrambler/psitablespage.h"

#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace scr {

PsiTablesPage BuildPsiTablesPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    PsiTablesPage parts;
    parts.tree = new QTreeWidget(page);
    parts.tree->setObjectName(QStringLiteral("TreeView3"));
    parts.tree->setHeaderHidden(true);
    layout->addWidget(parts.tree, 1);
    parts.buttons = new QHBoxLayout;
    layout->addLayout(parts.buttons);
    return parts;
}

}  // namespace scr
