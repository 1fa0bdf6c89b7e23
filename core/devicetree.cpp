/*
 * Implements a one-column Qt item model over a tree of nodes, with helpers that build, search,
 * relabel and prune it. Each node is owned by its parent's child list, or by m_top at the top
 * level, and model indexes carry the node's address. A node also stores its own row, so whatever
 * changes a sibling list must renumber it before Qt is told that the change is complete. Searches
 * and tree positions all rest on forEach, which visits a parent before its children.
 */
#include "core/devicetree.h"

#include <QTreeView>

#include <algorithm>

// Counts the steps up to the top level, so a top-level node has depth 0 and its children 1.
// InsertDeviceNode compares this with the record's Level.
int DeviceTreeNode::depth() const
{
    int d = 0;
    for (const DeviceTreeNode *p = m_parent; p; p = p->m_parent)
        ++d;
    return d;
}

// Finds its place from the stored row instead of searching, and gives null after the last child.
DeviceTreeNode *DeviceTreeNode::nextSibling() const
{
    if (!m_parent)
        return nullptr;  // top-level siblings are reached through the model
    const int next = m_row + 1;
    return next < m_parent->childCount() ? m_parent->child(next) : nullptr;
}

DeviceTreeModel::DeviceTreeModel(QObject *parent) : QAbstractItemModel(parent) {}
DeviceTreeModel::~DeviceTreeModel() = default;

// A null parent stands for the top level, so adding, removing and sorting need no separate case
// for it.
std::vector<std::unique_ptr<DeviceTreeNode>> &DeviceTreeModel::siblingsOf(DeviceTreeNode *parent)
{
    return parent ? parent->m_children : m_top;
}

// Only nodes from the changed position on have moved, so earlier rows are left alone. Stale rows
// would make indexOf produce indexes that point at the wrong place.
void DeviceTreeModel::renumber(std::vector<std::unique_ptr<DeviceTreeNode>> &list, std::size_t from)
{
    for (std::size_t i = from; i < list.size(); ++i)
        list[i]->m_row = int(i);
}

// Walks the whole tree on each call; the count is not stored.
int DeviceTreeModel::nodeCount() const
{
    int n = 0;
    forEach([&n](DeviceTreeNode *) { ++n; return true; });
    return n;
}

// Takes over the record and returns a pointer that the tree still owns, valid until the node or
// one of its ancestors is removed.
DeviceTreeNode *DeviceTreeModel::addNode(DeviceTreeNode *parent, std::unique_ptr<TDevicenode> record,
                                         const QString &caption, int image, int position)
{
    auto &list = siblingsOf(parent);
    // A negative position or one beyond the end appends.
    const int row = (position < 0 || position > int(list.size())) ? int(list.size()) : position;
    auto node = std::make_unique<DeviceTreeNode>();
    if (record)
        node->m_record = std::move(record);
    node->m_caption = caption;
    node->m_image = node->m_selectedImage = image;
    node->m_parent = parent;
    DeviceTreeNode *raw = node.get();
    // Qt must be told before the list changes, and with the row the node is about to get.
    beginInsertRows(indexOf(parent), row, row);
    list.insert(list.begin() + row, std::move(node));
    // Before endInsertRows(), since views may ask for indexes as soon as that call signals them.
    renumber(list, std::size_t(row));
    endInsertRows();
    return raw;
}

// Destroys the node with its whole subtree, so pointers to any of them are dead afterwards. Null
// is ignored.
void DeviceTreeModel::removeNode(DeviceTreeNode *node)
{
    if (!node)
        return;
    auto &list = siblingsOf(node->m_parent);
    // Row and parent are used before the erase, which frees the node they are read from.
    const int row = node->m_row;
    beginRemoveRows(indexOf(node->m_parent), row, row);
    list.erase(list.begin() + row);
    renumber(list, std::size_t(row));
    endRemoveRows();
}

void DeviceTreeModel::removeChildren(DeviceTreeNode *node)
{
    // With no children the range below would run from 0 to -1, which Qt does not accept.
    if (!node || node->m_children.empty())
        return;
    beginRemoveRows(indexOf(node), 0, node->childCount() - 1);
    node->m_children.clear();
    endRemoveRows();
}

void DeviceTreeModel::clear()
{
    // A reset tells views to forget all their indexes, whose node addresses die with the list.
    beginResetModel();
    m_top.clear();
    endResetModel();
}

// Expects a node of this tree; null would give an invalid index to signal.
void DeviceTreeModel::emitNodeChanged(DeviceTreeNode *node, const QList<int> &roles)
{
    const QModelIndex idx = indexOf(node);
    emit dataChanged(idx, idx, roles);
}

void DeviceTreeModel::setCaption(DeviceTreeNode *node, const QString &caption)
{
    // Unchanged values return early here and in the two setters below, sparing views needless
    // updates.
    if (node->m_caption == caption)
        return;
    node->m_caption = caption;
    emitNodeChanged(node, {Qt::DisplayRole, Qt::EditRole});
}

void DeviceTreeModel::setImage(DeviceTreeNode *node, int image)
{
    if (node->m_image == image && node->m_selectedImage == image)
        return;
    node->m_image = node->m_selectedImage = image;
    emitNodeChanged(node, {Qt::DecorationRole});
}

void DeviceTreeModel::setCaptionColour(DeviceTreeNode *node, const QColor &colour)
{
    if (node->m_colour == colour)
        return;
    node->m_colour = colour;
    emitNodeChanged(node, {Qt::ForegroundRole});
}

void DeviceTreeModel::recordChanged(DeviceTreeNode *node)
{
    emitNodeChanged(node, {Qt::ToolTipRole});
}

// Sorts the direct children only, and equal ones keep their order. The comparison must be a strict
// ordering: false for a node compared with itself.
void DeviceTreeModel::sortChildren(
    DeviceTreeNode *parent,
    const std::function<bool(const DeviceTreeNode *, const DeviceTreeNode *)> &less)
{
    auto &list = siblingsOf(parent);
    if (list.size() < 2)
        return;
    emit layoutAboutToBeChanged();
    // Views hold persistent indexes, for example for the selection. Sorting moves the owning
    // pointers but not the nodes, so the addresses saved here still identify the nodes afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<DeviceTreeNode *> nodesBefore;
    nodesBefore.reserve(std::size_t(before.size()));
    for (const QModelIndex &i : before)
        nodesBefore.push_back(nodeOf(i));
    std::stable_sort(list.begin(), list.end(),
                     [&less](const auto &a, const auto &b) { return less(a.get(), b.get()); });
    // Needed before the new indexes are built, because they take their rows from m_row.
    renumber(list, 0);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(nodesBefore[std::size_t(i)] ? createIndex(nodesBefore[std::size_t(i)]->m_row,
                                                               before[i].column(),
                                                               nodesBefore[std::size_t(i)])
                                                 : QModelIndex());
    // Has to happen between the two layout signals; otherwise a selected row would go on naming
    // its old position, now held by another node.
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void DeviceTreeModel::forEach(const std::function<bool(DeviceTreeNode *)> &visit) const
{
    // Iterative pre-order walk: deep trees must not exhaust the stack.
    std::vector<DeviceTreeNode *> stack;
    // Pushed last to first, so that the first node is popped first: for A and B the stack holds B,
    // A and the walk starts with A.
    for (auto it = m_top.rbegin(); it != m_top.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        DeviceTreeNode *n = stack.back();
        stack.pop_back();
        // False from the visitor ends the whole walk, not just this branch.
        if (!visit(n))
            return;
        // Children are read after the visit, so the visitor must not remove the node it is given,
        // nor any node still waiting on the stack.
        for (int i = n->childCount() - 1; i >= 0; --i)
            stack.push_back(n->child(i));
    }
}

// Counts from 0 in the same order as nodeAt, which does the reverse; a node not in the tree gives
// -1.
int DeviceTreeModel::indexOfNode(const DeviceTreeNode *node) const
{
    int i = 0, found = -1;
    forEach([&](DeviceTreeNode *n) {
        if (n == node) {
            found = i;
            return false;
        }
        ++i;
        return true;
    });
    return found;
}

DeviceTreeNode *DeviceTreeModel::nodeAt(int treeIndex) const
{
    if (treeIndex < 0)
        return nullptr;
    int i = 0;
    DeviceTreeNode *found = nullptr;
    forEach([&](DeviceTreeNode *n) {
        // Compares first and counts afterwards, so index 0 is the first node visited. An index
        // past the end leaves null.
        if (i++ == treeIndex) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

// Compares addresses only and never reads through the pointer, so two records with equal content
// are still told apart.
DeviceTreeNode *DeviceTreeModel::nodeOfRecord(const TDevicenode *record) const
{
    DeviceTreeNode *found = nullptr;
    forEach([&](DeviceTreeNode *n) {
        if (&n->record() == record) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

// Null becomes the invalid index, Qt's form of the invisible root. That is what lets the row
// signals work for top-level nodes.
QModelIndex DeviceTreeModel::indexOf(const DeviceTreeNode *node) const
{
    if (!node)
        return {};
    return createIndex(node->m_row, 0, const_cast<DeviceTreeNode *>(node));
}

DeviceTreeNode *DeviceTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<DeviceTreeNode *>(index.internalPointer()) : nullptr;
}

void DeviceTreeModel::setImages(std::vector<QIcon> images)
{
    m_images = std::move(images);
    // An empty tree has no row to put into the signal's range.
    if (!m_top.empty())
        emit dataChanged(index(0, 0), index(int(m_top.size()) - 1, 0), {Qt::DecorationRole});
}

QModelIndex DeviceTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const DeviceTreeNode *p = nodeOf(parent);
    const auto &list = p ? p->m_children : m_top;
    if (row >= int(list.size()))
        return {};
    return createIndex(row, 0, list[std::size_t(row)].get());
}

QModelIndex DeviceTreeModel::parent(const QModelIndex &child) const
{
    const DeviceTreeNode *n = nodeOf(child);
    return n ? indexOf(n->m_parent) : QModelIndex();
}

int DeviceTreeModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children. The invalid index has column -1 and passes on
    // to the top-level count.
    if (parent.column() > 0)
        return 0;
    const DeviceTreeNode *p = nodeOf(parent);
    return p ? p->childCount() : int(m_top.size());
}

int DeviceTreeModel::columnCount(const QModelIndex &) const { return 1; }

QVariant DeviceTreeModel::data(const QModelIndex &index, int role) const
{
    const DeviceTreeNode *n = nodeOf(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->m_caption;
    case Qt::DecorationRole:
        // An image number without an icon, as before setImages is called, gives no decoration.
        if (n->m_image >= 0 && std::size_t(n->m_image) < m_images.size())
            return m_images[std::size_t(n->m_image)];
        return {};
    case Qt::ForegroundRole:
        // An unset colour is returned as an empty value, which leaves the choice to the view.
        return n->m_colour.isValid() ? QVariant(n->m_colour) : QVariant();
    default:
        return {};
    }
}

bool DeviceTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    DeviceTreeNode *n = nodeOf(index);
    if (!n || role != Qt::EditRole)
        return false;
    QString text = value.toString();
    // The filter is optional and can refuse the edit, in which case caption and signal are both
    // skipped.
    if (renameFilter && !renameFilter(n, text))
        return false;
    setCaption(n, text);
    // Only the caption was changed here; the record's name is left to whoever receives the signal.
    // It is sent even when the text is the same as before.
    emit nodeRenamed(n);
    return true;
}

Qt::ItemFlags DeviceTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void PrepareDeviceTreeView(QTreeView &view)
{
    view.setHeaderHidden(true);
    view.setIndentation(25);
    view.setRootIsDecorated(false);
}

// Meant for an empty tree, since the root is appended without looking for an existing one.
DeviceTreeNode *CreateTreeRoots(DeviceTreeModel &tree)
{
    auto root = std::make_unique<TDevicenode>();
    root->Name = RootName;
    root->TypeKey = NodeKind::Console;
    // This parent name together with level 0 is how InsertDeviceNode recognises the root when a
    // saved tree is loaded.
    root->ParentName = QStringLiteral("null");
    root->Level = 0;
    DeviceTreeNode *rootNode = tree.addNode(nullptr, std::move(root), RootName, ImageRoot);
    for (const QString &group : {NodeKind::Local, NodeKind::Remote}) {
        auto rec = std::make_unique<TDevicenode>();
        rec->Name = group;
        rec->TypeKey = group;
        rec->ParentName = RootName;
        rec->Level = 1;
        tree.addNode(rootNode, std::move(rec), group, ImageGroup);
    }
    return rootNode;
}

// Adds leaves without looking for old ones, so a second call on the same node would double them.
// Empty fields get no leaf.
void AddDescribeNodes(DeviceTreeModel &tree, DeviceTreeNode *node)
{
    if (!node)
        return;
    const TDevicenode &device = node->record();
    auto addLeaf = [&](const QString &caption) {
        auto leaf = std::make_unique<TDevicenode>();
        leaf->Name = caption;
        leaf->TypeKey = NodeKind::Describe;
        leaf->ParentName = device.Name;
        // One level below the device, so that a reload finds it as the parent: a device at level 2
        // has leaves at level 3.
        leaf->Level = qint16(device.Level + 1);
        tree.addNode(node, std::move(leaf), caption, ImageDescribe);
    };
    if (!device.IP.isEmpty())
        addLeaf(QStringLiteral("IP:") + device.IP);
    if (!device.SN.isEmpty())
        addLeaf(QStringLiteral("SN:") + device.SN);
}

DeviceTreeNode *InsertDeviceNode(DeviceTreeModel &tree, std::unique_ptr<TDevicenode> record)
{
    if (!record)
        return nullptr;
    // Copied because the record is moved into the tree before its name could be read again.
    const QString caption = record->Name;
    if (record->ParentName == QLatin1String("null") && record->Level == 0)
        return tree.addNode(nullptr, std::move(record), caption, ImageRoot, 0);
    // The latest node in tree order with the parent's name at the parent's depth.
    DeviceTreeNode *parent = nullptr;
    // The walk does not stop at a match. When two devices share name and depth, the later one
    // wins; while a file is loading, that is the one whose child lines are just being read.
    tree.forEach([&](DeviceTreeNode *n) {
        if (n->record().Name == record->ParentName && n->depth() == record->Level - 1)
            parent = n;
        return true;
    });
    // The record is destroyed here together with its pointer, and the caller learns of it only
    // through the null result.
    if (!parent)
        return nullptr;
    return tree.addNode(parent, std::move(record), caption, ImageOffline);
}

int FindNodeIndex(const TDevicenode *record, const DeviceTreeModel &tree)
{
    const DeviceTreeNode *node = tree.nodeOfRecord(record);
    return node ? tree.indexOfNode(node) : -1;
}

void RelabelTreeNodes(DeviceTreeModel &tree, int sortKey)
{
    // Changes captions only and leaves the structure alone, as the walk requires.
    tree.forEach([&](DeviceTreeNode *n) {
        if (n->isDeviceNode())
            tree.setCaption(n, NodeCaption(n->record(), sortKey));
        return true;
    });
}

// Returns the offline nodes that had to stay because they are in use, last in tree order first.
// Without a test function none is kept.
std::vector<DeviceTreeNode *> ClearOfflineDevices(DeviceTreeModel &tree,
                                                  const std::function<bool(const DeviceTreeNode *)> &inUse)
{
    std::vector<DeviceTreeNode *> kept;
    // From the last node to the first, so the indexes still to visit stay put.
    for (int i = tree.nodeCount() - 1; i >= 0; --i) {
        DeviceTreeNode *node = tree.nodeAt(i);
        // Judged by the displayed image, not by the record's Online field, so images must be up to
        // date before this is called.
        if (!node || node->selectedIndex() != ImageOffline)
            continue;
        if (inUse && inUse(node)) {
            kept.push_back(node);
            continue;
        }
        // Takes the node's description leaves along; their own image would not have marked them
        // for removal.
        tree.removeNode(node);
    }
    return kept;
}
