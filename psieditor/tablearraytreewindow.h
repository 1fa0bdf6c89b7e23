#pragma once

// The "PSI/SI Tree" window over one table array of a device window (PMT,
// SDT, NIT or CAT). DispPSITable edits a private copy of the caller's array
// as a tree: sections, transport streams, services and descriptors are
// added, modified and deleted through a pop-up menu and double clicks; the
// item editors change the tree, deletions go through OperateTreeItem, and OK
// rebuilds the copy from the tree and hands it back only when every check
// passed. Cancel leaves the caller's array as it was.
//
// The decisions over the tree's nodes are in tablearraytree.h.

#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/psitreeedit.h"
#include "psi/tabletree.h"
#include "psieditor/itemeditor.h"
#include "psieditor/tablearraytree.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <variant>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct TDevicenode;

namespace psieditor {

// ---- Item editors -----------------------------------------------------------
// The four item editor functions, with their argument orders. In table mode 1
// an editor applies an accepted edit to the tree itself (OperateTreeItem); in
// mode 0 and 2 it writes into the document or set and redraws the tree. The
// windows call them through this table so that a test can put fakes in.
using EditPMTItemFn = std::function<void(const QString &operation, const QString &deviceKind,
                                         const QString &itemKind, psi::PsiTreeNode *node, psi::PsiTree *tree,
                                         ItemTable table, quint8 channelMask, quint8 tableMode)>;
using EditSDTItemFn = EditPMTItemFn;
using EditNITItemFn = std::function<void(const QString &operation, const QString &deviceKind,
                                         const QString &itemKind, psi::PsiTreeNode *node, psi::PsiTree *tree,
                                         ItemTable table, const psi::CADeviceRecord *caSettings,
                                         quint8 channelMask, quint8 tableMode)>;
using EditCATItemFn = std::function<void(const QString &operation, const QString &deviceKind,
                                         const QString &itemKind, psi::PsiTreeNode *node, psi::PsiTree *tree,
                                         const psi::CADeviceRecord *caSettings, ItemTable table,
                                         quint8 channelMask, int scramblerSubType, quint8 tableMode)>;

struct TreeItemEditors {
    EditPMTItemFn pmt;
    EditCATItemFn cat;
    EditNITItemFn nit;
    EditSDTItemFn sdt;
};

// The real item editors where they are built; an empty function otherwise
// (the command then does nothing).
TreeItemEditors DefaultTreeItemEditors();
// The editors that windows created from now on use; returns the previous set.
TreeItemEditors SetTreeWindowItemEditors(TreeItemEditors editors);
const TreeItemEditors &TreeWindowItemEditors();

// ---- The window -----------------------------------------------------------------
// The table array the window owns while it is open.
using TableArrayCopy = std::variant<psi::PMTArray, psi::SDTArray, psi::NITArray, psi::CATArray>;

enum class TableTreeCommand {
    Property,
    AddSection,
    DeleteSection,
    AddTransportStream,
    DeleteTransportStream,
    AddService,
    DeleteService,
    AddDescriptor,
    DeleteDescriptor,
};

// The frame both PSI/SI tree windows share: the tree over the OK and Cancel
// buttons (Cancel closes the window), the tree model it shows, the node last
// clicked, the device kind and the item editors the window calls.
class PsiTreeDialog : public QDialog {
    Q_OBJECT
public:
    PsiTreeDialog(QWidget *parent, const QString &name, const QString &okName, const QString &cancelName);

    psi::PsiTree &model() { return m_model; }
    QTreeWidget *tree() const { return m_tree; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    psi::PsiTreeNode *clickedNode() const { return m_clicked; }

protected:
    QTreeWidget *m_tree = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    psi::PsiTree m_model;
    psi::PsiTreeNode *m_clicked = nullptr;
    QString m_deviceKind;
    TreeItemEditors m_editors;
};

class TfrmPSINew : public PsiTreeDialog {
    Q_OBJECT
public:
    explicit TfrmPSINew(QWidget *parent = nullptr);
    ~TfrmPSINew() override;

    // QDialog's own open() stays in reach beside the one below.
    using QDialog::open;
    // Takes the working copy and the caller's settings and fills the tree.
    // `port` is the port index shown ("Scr" devices: 0).
    void open(TableArrayCopy table, const QString &deviceKind, const psi::CADeviceRecord *caSettings,
              quint8 channelMask, const psi::PMTPidSource &pmtPids, int scramblerSubType = 0);

    const TableArrayCopy &table() const { return m_table; }
    TableArrayCopy takeTable() { return std::move(m_table); }
    psi::WorkingTable workingTable();
    QString tableKey() const;
    QMenu *popupMenu() const { return m_menu; }
    QAction *action(TableTreeCommand command) const;

    void setClickedNode(psi::PsiTreeNode *node);
    // Sets up the menu for a right click on the clicked node; true when it
    // would open.
    bool prepareMenu();
    const TableTreeMenu &menuState() const { return m_menuState; }
    // Runs a command on the clicked node.
    void runCommand(TableTreeCommand command);
    // Redraws the widget from the tree.
    void refreshTree();

public slots:
    // OK: rebuild the copy from the tree; closes with 1 only when it passed.
    void confirm();

private:
    void buildMenu();
    void applyMenu();
    void showMenuAt(const QPoint &pos);
    void property();
    void addSection();
    void deleteSection();
    void addEntry(bool service);
    void deleteEntry(bool service);
    void addDescriptor();
    void deleteDescriptor();
    void callEditor(const QString &operation, const QString &itemKind, psi::PsiTreeNode *node);
    bool confirmed(const QString &question) const;
    bool operate(psi::PsiTreeNode &node, psi::TreeItemLevel level);

    QMenu *m_menu = nullptr;
    std::array<QAction *, 9> m_actions{};
    TableTreeMenu m_menuState;

    TableArrayCopy m_table;
    psi::CADeviceRecord m_caSettings;
    bool m_hasCASettings = false;
    quint8 m_channelMask = 0;
    int m_port = 0;
    int m_scramblerSubType = 0;
    bool m_canAddSection = false;
};

// Edits one table array of a device window in the modal "PSI/SI Tree"
// window. On OK `table` is replaced by the rebuilt copy; on Cancel (or any
// failure) it is left as it was. `tableKind` must name the array's table.
void DispPSITable(QWidget *owner, const QString &tableKind, const QString &deviceKind,
                  const TDevicenode *deviceNode, const psi::CADeviceRecord *caSettings,
                  const psi::PMTPidSource &pmtPidSource, psi::WorkingTable table, quint8 channelMask,
                  int scramblerSubType = 0);

} // namespace psieditor
