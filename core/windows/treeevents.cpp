/*
 * Connects the device tree view to its model, popup actions, log view and device opener. An event
 * filter turns double clicks and Enter into opening a device and mouse releases into popup
 * preparation, all working on the selected node. Selection changes recolour captions and build a
 * tooltip from the log rows with the same serial number. Renames pass through a callback placed in
 * the model, which updates the record before the caption. Sort key and directions live in the
 * shared application state, where a later rename reads the key to compose its caption.
 */
#include "core/windows/treeevents.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/settings/appstate.h"
#include "core/tree/devicelistfile.h"
#include "core/tree/devicetree.h"
#include "core/windows/windowtexts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCursor>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>

#include <vector>

namespace {
using boxcodes::ButtonsOk;
using boxcodes::DialogInformation;
// Used by logColumn when the log view has no column with the expected header text.
constexpr int DefaultTimeColumn = 1;
constexpr int DefaultSerialColumn = 4;
constexpr int DefaultStatusColumn = 5;

// Folds only a to z, independent of the locale; accented letters keep their case and so compare as
// different.
char16_t FoldCase(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

// Compares UTF-16 units one by one, so digits are not read as numbers: "mux10" sorts before "mux2"
// because 1 is below 2. When one text is the start of the other, the shorter comes first.
int CompareText(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int d = int(FoldCase(a[i].unicode())) - int(FoldCase(b[i].unicode()));
        if (d != 0)
            return d;
    }
    return int(a.size() > b.size()) - int(a.size() < b.size());
}

// Returns a reference into the record, so it must not be kept longer than the record. An unknown
// key sorts by name.
const QString &SortField(const TDevicenode &r, int key)
{
    switch (key) {
    case SortBySN:
        return r.SN;
    case SortByIP:
        return r.SortIP;
    default:
        return r.Name;
    }
}

// Entries of the popup action set may be null; this helper and SetVisible let callers skip that
// check.
void SetEnabled(QAction *action, bool enabled)
{
    if (action)
        action->setEnabled(enabled);
}

void SetVisible(QAction *action, bool visible)
{
    if (action)
        action->setVisible(visible);
}

}  // namespace

// The rename editor starts from the stored name, not from the caption: a
// caption's " SN:"/" IP:" suffix left in the editor would become part of the
// name and show twice.
class DeviceTreeRenameDelegate : public QStyledItemDelegate {
public:
    DeviceTreeRenameDelegate(DeviceTreeModel *model, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model)
    {
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // With another kind of editor, or no node behind the index, the standard behaviour fills
        // in the displayed text.
        auto *line = qobject_cast<QLineEdit *>(editor);
        const DeviceTreeNode *node = m_model ? m_model->nodeOf(index) : nullptr;
        if (line && node)
            line->setText(node->record().Name);
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only an editor that was really created is counted, because destroyEditor takes one off
        // for each editor; counting a null one would leave editing() true for good.
        if (editor)
            ++m_openEditors;
        return editor;
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        --m_openEditors;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // A rename is under way (Enter then ends it and opens nothing).
    bool editing() const { return m_openEditors > 0; }

private:
    // The delegate belongs to the view and may outlive the model; the guarded pointer then reads
    // as null.
    QPointer<DeviceTreeModel> m_model;
    // Mutable because the Qt overrides that count editors are const.
    mutable int m_openEditors = 0;
};

int CompareDeviceNodes(const TDevicenode &a, const TDevicenode &b, int key, bool reverse)
{
    const int result = CompareText(SortField(a, key), SortField(b, key));
    // The result is a difference of two 16-bit units or -1, 0 or 1, so negating it cannot
    // overflow, and equal nodes stay equal in both directions.
    return reverse ? -result : result;
}

void SortDeviceTree(DeviceTreeModel &tree, int key, bool reverse)
{
    const auto less = [key, reverse](const DeviceTreeNode *a, const DeviceTreeNode *b) {
        // The direction is applied before the test against 0, so equal nodes are not "less" either
        // way. Inverting the finished bool instead would put each of them before the other, which
        // breaks the ordering a sort relies on.
        return CompareDeviceNodes(a->record(), b->record(), key, reverse) < 0;
    };
    tree.sortAll(less);
}

bool OffersSendPSIFile(const TDevicenode &record)
{
    return record.TypeKey == TreeText::MuxScr
           && QString::compare(record.SoftwareVersion, TreeText::PsiFileMinVersion) >= 0;
}

DeviceTreeController::DeviceTreeController(QTreeView *tree, DeviceTreeModel *model,
                                           TreePopupActions actions, QAbstractItemView *logView,
                                           DeviceOpener opener, QObject *parent)
    : QObject(parent),
      m_tree(tree),
      m_treeObject(tree),
      m_model(model),
      m_actions(actions),
      m_logView(logView),
      m_opener(std::move(opener))
{
    // Must come before the selection connection below, because setModel gives the view a new
    // selection model.
    if (m_tree->model() != m_model)
        m_tree->setModel(m_model);
    // Double click opens a device, so it does not start a rename.
    m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // A view does not take ownership of its delegate, so the tree is made its parent to have it
    // deleted along with the view.
    m_renameDelegate = new DeviceTreeRenameDelegate(m_model, m_tree);
    m_tree->setItemDelegate(m_renameDelegate);
    // Both filters are needed: key presses reach the view itself, while mouse events reach its
    // viewport.
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    m_model->renameFilter = [this](DeviceTreeNode *node, QString &text) {
        return acceptRename(node, text);
    };
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DeviceTreeController::onTreeSelection);
    if (m_actions.sortByName)
        connect(m_actions.sortByName, &QAction::triggered, this, &DeviceTreeController::sortByName);
    if (m_actions.sortByIP)
        connect(m_actions.sortByIP, &QAction::triggered, this, &DeviceTreeController::sortByIP);
    // The log view must already have its model here. Setting another one later replaces the
    // selection model, and this connection would not follow.
    if (m_logView && m_logView->selectionModel())
        connect(m_logView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &DeviceTreeController::onLogSelection);
}

DeviceTreeController::~DeviceTreeController()
{
    // The callback captures this controller, so a model that lives longer must not keep it.
    if (m_model)
        m_model->renameFilter = nullptr;
}

// Looks the node up from the index that preparePopup stored, instead of keeping a node pointer
// between the click and the menu action.
DeviceTreeNode *DeviceTreeController::popupNode() const
{
    return m_model ? m_model->nodeOf(m_popupNode) : nullptr;
}

DeviceTreeNode *DeviceTreeController::selectedNode() const
{
    const QItemSelectionModel *selection = m_tree ? m_tree->selectionModel() : nullptr;
    if (!selection)
        return nullptr;
    // The current index can be unselected, for instance after a selection is cleared, so it counts
    // only if it is selected too; otherwise the first selected index is used.
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current))
        return m_model->nodeOf(current);
    const QModelIndexList selected = selection->selectedIndexes();
    return selected.isEmpty() ? nullptr : m_model->nodeOf(selected.front());
}

void DeviceTreeController::openSelected()
{
    DeviceTreeNode *node = selectedNode();
    if (!node) {
        ShowMainMessage(QString(), TreeText::NoSelection, 0, ButtonsOk, DialogInformation);
        return;
    }
    // The root is at depth 0 and the groups at 1: only nodes below them open.
    if (node->depth() > 1 && m_opener)
        m_opener(node);
}

// Runs on the release of any mouse button, so the actions also follow a left click; only the right
// button opens the menu. The node comes from the selection, and the position serves just to place
// the menu.
void DeviceTreeController::preparePopup(Qt::MouseButton button, const QPoint &pos)
{
    DeviceTreeNode *node = selectedNode();
    if (!node)
        return;
    m_popupNode = m_model->indexOf(node);
    const int image = node->selectedIndex();
    if (image == ImageAlarm || image == ImageNormal) {
        SetEnabled(m_actions.updateFileSystem, true);
        SetEnabled(m_actions.updateKernel, true);
        SetEnabled(m_actions.restoreInitial, true);
    } else {
        SetEnabled(m_actions.restoreInitial, false);
    }
    SetEnabled(m_actions.saveBackup, true);
    SetEnabled(m_actions.loadBackup, true);
    SetVisible(m_actions.addRemoteDevice, node->caption().contains(TreeText::Remote));
    const bool psiFile = OffersSendPSIFile(node->record());
    SetVisible(m_actions.sendPSIFile, psiFile);
    SetEnabled(m_actions.sendPSIFile, psiFile);
    // The position is relative to the viewport and needs mapping to the screen; the menu opens 10
    // pixels right of and below the pointer.
    if (button == Qt::RightButton && m_actions.menu)
        m_actions.menu->popup(m_tree->viewport()->mapToGlobal(pos) + QPoint(10, 10));
}

int DeviceTreeController::logColumn(const QString &header, int fallback) const
{
    const QAbstractItemModel *rows = m_logView ? m_logView->model() : nullptr;
    if (!rows)
        return -1;
    for (int c = 0; c < rows->columnCount(); ++c)
        if (rows->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    // The fallback counts only if that column exists: with four columns, a fallback of 4 gives -1.
    // Callers treat -1 as having nothing to show.
    return fallback < rows->columnCount() ? fallback : -1;
}

QString DeviceTreeController::logHistory(const TDevicenode &record) const
{
    const QAbstractItemModel *rows = m_logView ? m_logView->model() : nullptr;
    const int time = logColumn(LogColumnText::Time, DefaultTimeColumn);
    const int serial = logColumn(LogColumnText::SerialNumber, DefaultSerialColumn);
    const int status = logColumn(LogColumnText::Status, DefaultStatusColumn);
    // A record without a serial number would match every row without one.
    if (!rows || time < 0 || serial < 0 || status < 0 || record.SN.isEmpty())
        return {};
    QString hint;
    for (int r = 0; r < rows->rowCount(); ++r) {
        if (rows->index(r, serial).data().toString() != record.SN)
            continue;
        const QString line = rows->index(r, time).data().toString() + QStringLiteral("  ")
                             + rows->index(r, status).data().toString();
        // Each later row goes in front of the earlier ones, so matching rows 1, 2, 3 read 3, 2, 1
        // from top to bottom.
        hint = hint.isEmpty() ? line : line + QStringLiteral("\r\n") + hint;
    }
    return hint;
}

// The text is both input and output: the typed name comes in, and the caption to display goes out.
// A bad character rejects the rename before the record is touched, while an overlong name is cut
// after a message and still accepted.
bool DeviceTreeController::acceptRename(DeviceTreeNode *node, QString &text)
{
    if (!IsStorableNodeText(text)) {
        ShowMainMessage(QString(), TreeText::NameBadChar, 1, ButtonsOk, DialogInformation);
        return false;
    }
    if (text.size() > MaxNodeNameLength) {
        ShowMainMessage(QString(), TreeText::NameTooLong, 1, ButtonsOk, DialogInformation);
        text.truncate(MaxNodeNameLength);
    }
    // The cut name is stored too, so the caption and the saved name agree.
    TDevicenode &record = node->record();
    record.Name = text;
    for (int i = 0; i < node->childCount(); ++i)
        node->child(i)->record().ParentName = text;
    // The plain name must be in the record before this line, since the caption is composed from
    // it. Nodes without a serial number display the bare name.
    if (!record.SN.isEmpty())
        text = NodeCaption(record, App().sortKey);
    return true;
}

void DeviceTreeController::sortBy(int key, QAction *action, const QString &up,
                                  const QString &down)
{
    AppState &app = App();
    // Each key has its own flag, and the reference flips it inside the shared state, so going back
    // to a key reverses the order it had last. Despite the array's name, true means descending
    // here, as it is passed on as the reverse argument. The key is used as an index and must lie
    // within the array.
    bool &reverse = app.sortAscending[std::size_t(key)];
    reverse = !reverse;
    app.sortKey = key;
    SortDeviceTree(*m_model, key, reverse);
    if (action)
        action->setText(reverse ? up : down);
    // Captions depend on the sort key, so the nodes are labelled again after the order has
    // changed.
    RelabelTreeNodes(*m_model, key);
}

void DeviceTreeController::sortByName()
{
    sortBy(SortByName, m_actions.sortByName, TreeText::SortNameUp, TreeText::SortNameDown);
}

void DeviceTreeController::sortByIP()
{
    sortBy(SortByIP, m_actions.sortByIP, TreeText::SortIPUp, TreeText::SortIPDown);
}

void DeviceTreeController::onTreeSelection(const QItemSelection &selected,
                                           const QItemSelection &deselected)
{
    for (const QModelIndex &i : deselected.indexes())
        if (DeviceTreeNode *n = m_model->nodeOf(i); n && n->isDeviceNode())
            m_model->setCaptionColour(n, Qt::black);
    for (const QModelIndex &i : selected.indexes())
        if (DeviceTreeNode *n = m_model->nodeOf(i); n && n->isDeviceNode())
            m_model->setCaptionColour(n, Qt::white);
    // The argument is ignored; the tooltip is worked out from the selection as it now stands.
    onCurrentNode(QModelIndex());
}

void DeviceTreeController::onCurrentNode(const QModelIndex &)
{
    // Cleared first, so the early return for nodes that are neither offline nor in alarm leaves no
    // hint from the previous node.
    m_tree->setToolTip(QString());
    const DeviceTreeNode *node = selectedNode();
    if (!node || (node->imageIndex() != ImageOffline && node->imageIndex() != ImageAlarm))
        return;
    m_tree->setToolTip(logHistory(node->record()));
    m_tree->setToolTipDuration(HintHidePauseMs);
}

void DeviceTreeController::onLogSelection()
{
    if (!m_logView)
        return;
    // Without this, an empty selection or a missing status column would bring up the previous
    // row's text again.
    m_logView->setToolTip(QString());
    const QItemSelectionModel *selection = m_logView->selectionModel();
    const QModelIndexList rows = selection ? selection->selectedIndexes() : QModelIndexList();
    const int status = logColumn(LogColumnText::Status, DefaultStatusColumn);
    if (!rows.isEmpty() && status >= 0) {
        const QModelIndex row = rows.front();
        m_logView->setToolTip(row.siblingAtColumn(status).data().toString());
        m_logView->setToolTipDuration(HintHidePauseMs);
    }
    // Shows the hint at once instead of waiting for the mouse to rest; an empty text hides any
    // tooltip still on screen.
    QToolTip::showText(QCursor::pos(), m_logView->toolTip(), m_logView);
}

bool DeviceTreeController::eventFilter(QObject *watched, QEvent *event)
{
    // While the view is being destroyed its viewport still sends events; a
    // view past its own destructor is no QTreeView any more and is left alone
    // (the cast sees that without downcasting it).
    if (!qobject_cast<QTreeView *>(m_treeObject.data()))
        return QObject::eventFilter(watched, event);
    if (watched == m_tree->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The event is not consumed, so the view still gets the double click after the device
            // has been opened.
            openSelected();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            preparePopup(mouse->button(), mouse->position().toPoint());
        }
    } else if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool renaming = m_renameDelegate && m_renameDelegate->editing();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !renaming
            && selectedNode()) {
            openSelected();
            // Consumed, so the view does not act on the same key press. During a rename, or with
            // nothing selected, Enter goes on to the view.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PrepareDeviceTreeView(QTreeView &view)
{
    view.setHeaderHidden(true);
    view.setIndentation(25);
    // Top-level nodes get no expand arrow; the levels below them still have theirs.
    view.setRootIsDecorated(false);
    // One line of text and a 16-pixel image per node. Without this the view
    // measures every row above a changed node to place it.
    view.setUniformRowHeights(true);
}
