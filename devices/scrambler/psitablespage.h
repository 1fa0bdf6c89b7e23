// The PSI/SI page the scrambler, QAM modulator and multiplexer-scrambler
// windows share: the device's tables in a tree ("TreeView3") over a row of
// buttons that the window fills.
#pragma once

class QHBoxLayout;
class QTreeWidget;
class QWidget;

namespace scr {

struct PsiTablesPage {
    QTreeWidget *tree = nullptr;
    QHBoxLayout *buttons = nullptr;
};

// Lays the tree and the (empty) button row out on `page`.
PsiTablesPage BuildPsiTablesPage(QWidget *page);

}  // namespace scr
