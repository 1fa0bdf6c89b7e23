#pragma once

// The "PSI/SI Tree" window over one table array of a device window (PMT,
// SDT, NIT or CAT). DispPSITable edits a private copy of the caller's array
// as a tree: sections, transport streams, services and descriptors are
// added, modified and deleted through a pop-up menu and double clicks; the
// item editors change the tree, deletions go through OperateTreeItem, and OK
// rebuilds the copy from the tree and hands it back only when every check
// passed. Cancel leaves the caller's array as it was.
//
// The decisions (which node kind a node has, which menu items a right click
// enables, which item an edit concerns) are plain functions over node state,
// so they can be checked without a window.

#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/psitreeedit.h"
#include "psi/tabletree.h"
#include "psieditor/itemeditor.h"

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

// ---- Node kinds -------------------------------------------------------------
// The kind the windows test: the node's image, except that a descriptor node
// is 9 (CA descriptor, tag 9) or 49 (any other descriptor) whatever image
// its decoder gave it, and every line or detail node inside a descriptor is
// a value line (7).
inline constexpr int KindValueLine = 7;
inline constexpr int KindCADescriptor = 9;
inline constexpr int KindDescriptor = 49;
int PsiNodeKind(const psi::PsiTreeNode &node);
bool IsDescriptorNode(const psi::PsiTreeNode &node);
// The descriptor tag of a descriptor node (low byte of its state).
int DescriptorTagOf(const psi::PsiTreeNode &node);
// The node a double click or "Property..." edits: value lines climb to the
// node they belong to, a port node to its root. nullptr for nullptr.
psi::PsiTreeNode *EditedNodeOf(psi::PsiTreeNode *node);

// ---- Menu of the table array window ------------------------------------------
struct MenuItemState {
    bool enabled = false;
    bool visible = true;
    friend bool operator==(const MenuItemState &, const MenuItemState &) = default;
};

struct TableTreeMenu {
    bool show = false;
    MenuItemState property, addSection, deleteSection, addTS, deleteTS, addService, deleteService, addDescriptor,
        deleteDescriptor;
    friend bool operator==(const TableTreeMenu &, const TableTreeMenu &) = default;
};

// What a right click depends on besides the node.
struct TableTreeMenuContext {
    QString tableKey;
    bool canAddSection = false;    // CanAddSection(table key, root), asked on the root only
    bool canDeleteSection = false; // CanDeleteSection, asked on a CAT section only
};

// The menu for a right click on `node`. Every item is set afresh: an item
// that the node's row leaves blank is disabled.
TableTreeMenu TableTreeMenuFor(const psi::PsiTreeNode &node, const TableTreeMenuContext &context);

// The item kind a double click on `node` opens for the table ("PMT", "SDT",
// "NIT", "CAT"); empty when nothing opens. `node` is the edited node (see
// EditedNodeOf).
QString TableTreeItemKind(const QString &tableKey, const psi::PsiTreeNode &node);
// Item kind of a descriptor tag per table (the double-click tables).
QString NITDescriptorItemKind(int tag);
QString SDTDescriptorItemKind(int tag);
QString PMTDescriptorItemKind(int tag);
QString CATDescriptorItemKind(int tag);

// The TreeItemLevel of "Delete Descriptor": 3 under a transport stream,
// service or elementary stream node, else 2.
psi::TreeItemLevel DescriptorDeleteLevel(const psi::PsiTreeNode &descriptorNode);
// The section a loop entry or descriptor goes under when the clicked node is
// a NIT (SDT) table node: its first section child; otherwise the node itself.
psi::PsiTreeNode *SectionForAdd(psi::PsiTreeNode &clicked);

// ---- The tree -----------------------------------------------------------------
// Clears `view` and builds the tree of one table array: root, port, table,
// section, entry and descriptor nodes with their value lines. `port` is the
// port index (the port node shows port + 1). No table: the root alone.
void FillPSITableTree(const psi::WorkingTable &table, int port, const psi::PMTPidSource &pmtPids,
                      psi::PsiTree &view, const psi::ProgressSink &progress = {});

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

class TfrmPSINew : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPSINew(QWidget *parent = nullptr);
    ~TfrmPSINew() override;

    // Takes the working copy and the caller's settings and fills the tree.
    // `port` is the port index shown ("Scr" devices: 0).
    void open(TableArrayCopy table, const QString &deviceKind, const psi::CADeviceRecord *caSettings,
              quint8 channelMask, const psi::PMTPidSource &pmtPids, int scramblerSubType = 0);

    const TableArrayCopy &table() const { return m_table; }
    TableArrayCopy takeTable() { return std::move(m_table); }
    psi::WorkingTable workingTable();
    QString tableKey() const;
    psi::PsiTree &model() { return m_model; }
    QTreeWidget *tree() const { return m_tree; }
    QMenu *popupMenu() const { return m_menu; }
    QAction *action(TableTreeCommand command) const;
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    psi::PsiTreeNode *clickedNode() const { return m_clicked; }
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

    QTreeWidget *m_tree = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QMenu *m_menu = nullptr;
    std::array<QAction *, 9> m_actions{};
    TableTreeMenu m_menuState;

    psi::PsiTree m_model;
    TableArrayCopy m_table;
    QString m_deviceKind;
    psi::CADeviceRecord m_caSettings;
    bool m_hasCASettings = false;
    quint8 m_channelMask = 0;
    int m_port = 0;
    int m_scramblerSubType = 0;
    psi::PsiTreeNode *m_clicked = nullptr;
    bool m_canAddSection = false;
    TreeItemEditors m_editors;
};

// Edits one table array of a device window in the modal "PSI/SI Tree"
// window. On OK `table` is replaced by the rebuilt copy; on Cancel (or any
// failure) it is left as it was. `tableKind` must name the array's table.
void DispPSITable(QWidget *owner, const QString &tableKind, const QString &deviceKind,
                  const TDevicenode *deviceNode, const psi::CADeviceRecord *caSettings,
                  const psi::PMTPidSource &pmtPidSource, psi::WorkingTable table, quint8 channelMask,
                  int scramblerSubType = 0);

} // namespace psieditor
