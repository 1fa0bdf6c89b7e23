// What the main window's device tree and log view do on mouse and keyboard:
// open a device, prepare the pop-up menu, show a troubled device's log history
// and a log row's full text as hints, rename nodes in place, sort the tree and
// colour device captions.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <functional>

class DeviceTreeModel;
class DeviceTreeRenameDelegate;
class DeviceTreeNode;
class QAbstractItemView;
class QAction;
class QItemSelection;
class QMenu;
class QTreeView;
struct TDevicenode;

// The pop-up menu of the tree and the items whose state depends on the node.
// Missing items may be null.
struct TreePopupActions {
    QMenu *menu = nullptr;
    QAction *updateFileSystem = nullptr;
    QAction *updateKernel = nullptr;
    QAction *restoreInitial = nullptr;
    QAction *saveBackup = nullptr;
    QAction *loadBackup = nullptr;
    QAction *addRemoteDevice = nullptr;
    QAction *sendPSIFile = nullptr;
    QAction *sortByName = nullptr;  // its caption shows the direction
    QAction *sortByIP = nullptr;
};

inline constexpr int MaxNodeNameLength = 100;
inline constexpr int HintHidePauseMs = 60000;

// The tree comparison: key 0 name, 1 serial number, 2 padded IP; letters a-z
// fold to upper case; `reverse` inverts the sign.
int CompareDeviceNodes(const TDevicenode &a, const TDevicenode &b, int key, bool reverse);
// Sorts every sibling list of the tree by that comparison (stable).
void SortDeviceTree(DeviceTreeModel &tree, int key, bool reverse);
// Whether "Send PSI File" applies to the record.
[[nodiscard]] bool OffersSendPSIFile(const TDevicenode &record);

class DeviceTreeController : public QObject {
    Q_OBJECT
public:
    using DeviceOpener = std::function<void(DeviceTreeNode *)>;

    // The tree view shows `model`; the log view (may be null) shows the log
    // rows. Takes over the model's rename filter and the tree's edit triggers.
    DeviceTreeController(QTreeView *tree, DeviceTreeModel *model, TreePopupActions actions,
                         QAbstractItemView *logView, DeviceOpener opener,
                         QObject *parent = nullptr);
    ~DeviceTreeController() override;

    // The node of the last mouse release over the tree (null when gone).
    DeviceTreeNode *popupNode() const;
    DeviceTreeNode *selectedNode() const;

    // Double click, or Enter with a node selected.
    void openSelected();
    // A mouse button released over the tree at `pos` (viewport coordinates).
    void preparePopup(Qt::MouseButton button, const QPoint &pos);
    // The log rows of the record's serial number, newest first, one per line.
    QString logHistory(const TDevicenode &record) const;
    // The rename filter: stores the typed name and turns `text` into the caption.
    bool acceptRename(DeviceTreeNode *node, QString &text);

public slots:
    void sortByName();
    void sortByIP();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sortBy(int key, QAction *action, const QString &up, const QString &down);
    void onTreeSelection(const QItemSelection &selected, const QItemSelection &deselected);
    void onCurrentNode(const QModelIndex &current);
    void onLogSelection();
    int logColumn(const QString &header, int fallback) const;

    QPointer<QTreeView> m_tree;
    QPointer<QObject> m_treeObject;  // the view, for checks that must not downcast it
    QPointer<DeviceTreeModel> m_model;
    TreePopupActions m_actions;
    QPointer<QAbstractItemView> m_logView;
    DeviceOpener m_opener;
    QPersistentModelIndex m_popupNode;
    QPointer<DeviceTreeRenameDelegate> m_renameDelegate;
};

// Sets up a view of the device tree (the main window's and the benchmarks').
void PrepareDeviceTreeView(QTreeView &view);
