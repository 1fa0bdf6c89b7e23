/*
 * Holds a tree of owned nodes and shows it to Qt views as a one-column item model. Each node lies
 * in its parent's child list, or in the top list when it has no parent, and stores its own row, so
 * a model index is built without a search and every change of a list has to renumber it. Inserts,
 * removals and sorts keep lists, rows and lookup indexes in step. During a rebuild inserts tell
 * views nothing and one reset ends it; an open batch gathers data changes until it closes.
 */
#include "core/tree/devicetree.h"

#include "core/tree/blockpool.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

namespace {

// The sanitizer builds give each node its own allocation, so that a node
// used after its removal is caught.
#ifdef ZEVU_ADDRESS_SANITIZER
constexpr bool PoolNodes = false;
#else
constexpr bool PoolNodes = true;
#endif

BlockPool &nodePool()
{
    // Never destroyed: nodes of trees destroyed at exit come back to it.
    static auto *pool = new BlockPool(sizeof(DeviceTreeNode), alignof(DeviceTreeNode));
    return *pool;
}

}  // namespace

void *DeviceTreeNode::operator new(std::size_t size, std::align_val_t alignment)
{
    // The pool does not look at `size`: its blocks are cut for sizeof(DeviceTreeNode), so nothing
    // larger may come through this operator.
    return PoolNodes ? nodePool().allocate() : ::operator new(size, alignment);
}

void DeviceTreeNode::operator delete(void *node, std::align_val_t alignment) noexcept
{
    // Has to choose the same source as operator new, because neither can take back the other's
    // memory.
    if (PoolNodes)
        nodePool().release(node);
    else
        ::operator delete(node, alignment);
}

quint64 DeviceTreeNode::NextIdentity()
{
    // Incremented before use, so the first identity is 1; atomic, so nodes made on different
    // threads still get different numbers.
    static std::atomic<quint64> next{0};
    return ++next;
}

int DeviceTreeNode::depth() const
{
    // Counts the steps up to the top level: a top-level node has depth 0, its child 1.
    int d = 0;
    for (const DeviceTreeNode *p = m_parent; p; p = p->m_parent)
        ++d;
    return d;
}

DeviceTreeNode *DeviceTreeNode::nextSibling() const
{
    if (!m_parent)
        return nullptr;  // top-level siblings are reached through the model
    const int next = m_row + 1;
    return next < m_parent->childCount() ? m_parent->child(next) : nullptr;
}

DeviceTreeModel::DeviceTreeModel(QObject *parent) : QAbstractItemModel(parent) {}
DeviceTreeModel::~DeviceTreeModel() = default;

std::vector<std::unique_ptr<DeviceTreeNode>> &DeviceTreeModel::siblingsOf(DeviceTreeNode *parent)
{
    // A null parent stands for the top level throughout the model, so callers need no separate
    // case for top-level nodes.
    return parent ? parent->m_children : m_top;
}

// Restores the rule that a node's m_row equals its position in its list. Rows before `from` did
// not move: after row 1 of four is erased, row 0 is left alone and the two nodes behind it become
// 1 and 2.
void DeviceTreeModel::renumber(std::vector<std::unique_ptr<DeviceTreeNode>> &list, std::size_t from)
{
    for (std::size_t i = from; i < list.size(); ++i)
        list[i]->m_row = int(i);
}

int DeviceTreeModel::nodeCount() const
{
    // Walks the whole tree at each call; no count is kept.
    int n = 0;
    forEach([&n](DeviceTreeNode *) { ++n; return true; });
    return n;
}

std::unique_ptr<DeviceTreeNode> DeviceTreeModel::makeDetachedNode(std::unique_ptr<TDevicenode> record,
                                                                  const QString &caption, int image)
{
    // A null record gives a node with a default one. The contents move into the node, so the
    // address to use afterwards is that of the node's own record, not the one passed in.
    return makeDetachedNode(record ? std::move(*record) : TDevicenode{}, caption, image);
}

std::unique_ptr<DeviceTreeNode> DeviceTreeModel::makeDetachedNode(TDevicenode &&record, const QString &caption,
                                                                  int image)
{
    auto node = std::make_unique<DeviceTreeNode>();
    node->m_record = std::move(record);
    node->m_caption = caption;
    node->m_image = node->m_selectedImage = image;
    return node;
}

// Builds a subtree before it enters the model: no view is told and nothing is indexed. insertChild
// does both for the whole subtree later, so this must not be used on a node that is already in the
// tree.
DeviceTreeNode *DeviceTreeModel::attachChild(DeviceTreeNode &detached, std::unique_ptr<DeviceTreeNode> child)
{
    child->m_parent = &detached;
    child->m_row = detached.childCount();
    detached.m_children.push_back(std::move(child));
    return detached.m_children.back().get();
}

DeviceTreeNode *DeviceTreeModel::addSubtree(DeviceTreeNode *parent, std::unique_ptr<DeviceTreeNode> subtree)
{
    const int row = int(siblingsOf(parent).size());
    return insertChild(parent, row, std::move(subtree));
}

DeviceTreeNode *DeviceTreeModel::addNode(DeviceTreeNode *parent, std::unique_ptr<TDevicenode> record,
                                         const QString &caption, int image, int position)
{
    const int count = int(siblingsOf(parent).size());
    // A negative position or one past the end appends: with three children, -1, 3 and 7 all give
    // row 3.
    const int row = (position < 0 || position > count) ? count : position;
    return insertChild(parent, row, makeDetachedNode(std::move(record), caption, image));
}

DeviceTreeNode *DeviceTreeModel::insertChild(DeviceTreeNode *parent, int row, std::unique_ptr<DeviceTreeNode> node)
{
    auto &list = siblingsOf(parent);
    node->m_parent = parent;
    DeviceTreeNode *raw = node.get();
    // Qt wants the announcement before the list changes, while rowCount still gives the old
    // number.
    if (!m_rebuilding)
        beginInsertRows(indexOf(parent), row, row);
    list.insert(list.begin() + row, std::move(node));
    // Also gives the new node its own row, which indexOf relies on from here on.
    renumber(list, std::size_t(row));
    if (!m_rebuilding)
        indexSubtree(raw);  // a rebuild indexes the whole tree at its end
    childrenChanged(parent);
    // Sent last, so a slot that reacts to the new row finds the list, the rows and the indexes
    // complete.
    if (!m_rebuilding)
        endInsertRows();
    return raw;
}

void DeviceTreeModel::removeNode(DeviceTreeNode *node)
{
    if (!node)
        return;
    // Must come before the erase, which frees the node with all its descendants: the walk still
    // needs them alive. The row is read before the erase for the same reason, and `node` dangles
    // once this method returns.
    forgetSubtree(node);
    childrenChanged(node->m_parent);
    auto &list = siblingsOf(node->m_parent);
    const int row = node->m_row;
    beginRemoveRows(indexOf(node->m_parent), row, row);
    list.erase(list.begin() + row);
    renumber(list, std::size_t(row));
    endRemoveRows();
}

void DeviceTreeModel::removeChildren(DeviceTreeNode *node)
{
    if (!node || node->m_children.empty())
        return;
    for (const auto &child : node->m_children)
        forgetSubtree(child.get());
    childrenChanged(node);
    // One announcement covers all children; no sibling survives, so nothing has to be renumbered.
    beginRemoveRows(indexOf(node), 0, node->childCount() - 1);
    node->m_children.clear();
    endRemoveRows();
}

// From here to the destructor, inserts send no row signals and skip the indexes, and data changes
// are not told. LoadDeviceList holds the object in an inner block, so the reset has ended before
// it shows a message or asks for node indexes.
DeviceTreeModel::Rebuild::Rebuild(DeviceTreeModel &model) : m_model(model)
{
    m_model.beginResetModel();
    m_model.forgetIndexes();
    m_model.m_top.clear();
    m_model.m_rebuilding = true;
}

DeviceTreeModel::Rebuild::~Rebuild()
{
    // Indexing comes before endResetModel because views read the tree again as soon as that is
    // sent. Being in a destructor, this also closes the reset when filling the tree ends early by
    // a return or an exception.
    m_model.m_rebuilding = false;
    for (const auto &top : m_model.m_top)
        m_model.indexSubtree(top.get());
    m_model.endResetModel();
}

void DeviceTreeModel::clear()
{
    beginResetModel();
    forgetIndexes();
    m_top.clear();
    endResetModel();
}

// Whether `a` comes before `b` in tree order (pre-order).
bool PrecedesInTreeOrder(const DeviceTreeNode *a, const DeviceTreeNode *b)
{
    // The deeper node climbs to the depth of the other, then both climb until they share a parent,
    // where the rows decide. For a at path 0/2/1 and b at 0/1, a climbs to 0/2, and 2 < 1 is
    // false, so b comes first. A node does not precede itself. Both must belong to the same tree.
    int da = a->depth(), db = b->depth();
    // An ancestor comes before its descendants.
    while (db > da) {
        b = b->parent();
        --db;
        if (a == b)
            return true;
    }
    while (da > db) {
        a = a->parent();
        --da;
        if (a == b)
            return false;
    }
    // Ends at the top level at the latest, where both parents are null.
    while (a->parent() != b->parent()) {
        a = a->parent();
        b = b->parent();
    }
    return a->row() < b->row();
}

namespace {

// Pre-order over a subtree.
template <typename Visit>
void forEachInSubtree(DeviceTreeNode *subtree, Visit visit)
{
    std::vector<DeviceTreeNode *> stack{subtree};
    while (!stack.empty()) {
        DeviceTreeNode *n = stack.back();
        stack.pop_back();
        visit(n);
        // Pushed from last to first, so the first child is popped next. Children are read after
        // the visit, so the visitor must leave the node alive.
        for (int i = n->childCount() - 1; i >= 0; --i)
            stack.push_back(n->child(i));
    }
}

bool HasAncestorIn(const DeviceTreeNode *node, const QSet<const DeviceTreeNode *> &set)
{
    for (const DeviceTreeNode *p = node->parent(); p; p = p->parent())
        if (set.contains(p))
            return true;
    return false;
}
}  // namespace

void DeviceTreeModel::removeNodes(const std::vector<DeviceTreeNode *> &nodes)
{
    // A listed node below another listed one is skipped, since it is freed together with that
    // ancestor. This also means that no parent used as a key below is itself removed, so the keys
    // stay valid through all groups.
    QSet<const DeviceTreeNode *> doomed;
    for (const DeviceTreeNode *n : nodes)
        if (n)
            doomed.insert(n);
    // parent -> rows of its children to remove
    QHash<DeviceTreeNode *, std::vector<int>> rowsByParent;
    for (DeviceTreeNode *n : nodes)
        if (n && !HasAncestorIn(n, doomed))
            rowsByParent[n->m_parent].push_back(n->m_row);
    for (auto it = rowsByParent.begin(); it != rowsByParent.end(); ++it) {
        DeviceTreeNode *parent = it.key();
        std::vector<int> &rows = it.value();
        std::sort(rows.begin(), rows.end());
        // A node listed twice gives its row twice; without this, the second pass would remove the
        // neighbour that had moved into that row.
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        auto &list = siblingsOf(parent);
        // Runs of adjacent rows from the last, so the rows still to remove stay
        // put. The rows after a removed run are renumbered once, after the last
        // run: until then they are only too high, which keeps them outside every
        // run still to remove.
        std::size_t end = rows.size();
        while (end > 0) {
            // Finds the run that ends at rows[end - 1]. For rows 1, 2, 5 the first pass removes 5
            // and the second 1 to 2; the nodes left are then renumbered from row 1.
            std::size_t begin = end - 1;
            while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
                --begin;
            const int first = rows[begin], last = rows[end - 1];
            for (int r = first; r <= last; ++r)
                forgetSubtree(list[std::size_t(r)].get());
            childrenChanged(parent);
            beginRemoveRows(indexOf(parent), first, last);
            list.erase(list.begin() + first, list.begin() + last + 1);
            endRemoveRows();
            end = begin;
        }
        if (!rows.empty())
            renumber(list, std::size_t(rows.front()));
    }
}

void DeviceTreeModel::indexSubtree(DeviceTreeNode *subtree)
{
    // The whole subtree is walked because addSubtree can bring in descendants that were never
    // indexed.
    forEachInSubtree(subtree, [this](DeviceTreeNode *n) {
        n->m_indexed = true;
        indexSerial(n);
        updateDeviceSlot(n);
    });
}

// Drops the nodes of a subtree that leaves the tree from every index and
// from the changes an open batch would tell.
void DeviceTreeModel::forgetSubtree(DeviceTreeNode *subtree)
{
    // Tells closeBatch that noted child pointers may be dangling. The loop below drops only the
    // entry in which a node is the parent; the node may still be noted as a child under its own
    // parent.
    ++m_removals;
    forEachInSubtree(subtree, [this](DeviceTreeNode *n) {
        if (!m_pendingChanges.isEmpty())
            m_pendingChanges.remove(n);
        forgetSerial(n);
        dropDeviceSlot(n);
        n->m_indexed = false;
    });
}

void DeviceTreeModel::closeBatch()
{
    // With nested batches only the outermost close tells the views.
    if (--m_batchDepth > 0 || m_pendingChanges.isEmpty())
        return;
    // Taken out of the member first, so a slot that changes nodes in response does not alter the
    // map being walked.
    const QHash<DeviceTreeNode *, PendingChange> pending = std::exchange(m_pendingChanges, {});
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const auto &list = siblingsOf(it.key());
        if (list.empty())
            continue;
        // A view works through every row of the range: only the rows from the
        // first changed child to the last. A removal since the first change
        // may have freed a noted child: then all of them.
        int first = 0, last = int(list.size()) - 1;
        if (it->removalsAtStart == m_removals) {
            // Starts inverted and is narrowed by each noted child: with ten children it begins as
            // 9 to 0, and changes at rows 5 and 2 make it 2 to 5. The noted nodes may be read only
            // in this branch, where no node was removed since the first change.
            first = last;
            last = 0;
            for (const DeviceTreeNode *n : it->nodes) {
                if (n->m_parent != it.key())
                    continue;  // moved on: its new place was inserted afresh
                first = std::min(first, n->m_row);
                last = std::max(last, n->m_row);
            }
            if (first > last)
                continue;
        }
        emit dataChanged(createIndex(first, 0, list[std::size_t(first)].get()),
                         createIndex(last, 0, list[std::size_t(last)].get()), it->roles);
    }
}

void DeviceTreeModel::emitNodeChanged(DeviceTreeNode *node, const QList<int> &roles)
{
    if (m_rebuilding)
        return;  // the reset at the end tells views everything
    // Grouped by parent because one dataChanged range can only span siblings. The removal count is
    // stored with the first change of a group and not updated by later ones, so any removal in
    // between shows up at the close.
    if (m_batchDepth > 0) {
        auto entry = m_pendingChanges.find(node->m_parent);
        if (entry == m_pendingChanges.end())
            entry = m_pendingChanges.insert(node->m_parent, PendingChange{{}, {}, m_removals});
        PendingChange &pending = entry.value();
        for (int role : roles)
            if (!pending.roles.contains(role))
                pending.roles.append(role);
        pending.nodes.push_back(node);
        return;
    }
    const QModelIndex idx = indexOf(node);
    emit dataChanged(idx, idx, roles);
}

void DeviceTreeModel::setCaption(DeviceTreeNode *node, const QString &caption)
{
    // An unchanged caption costs the views nothing. The record is left alone: caption and record
    // are separate, and a caller that wants both changed must do both.
    if (node->m_caption == caption)
        return;
    node->m_caption = caption;
    childrenChanged(node->m_parent);
    emitNodeChanged(node, {Qt::DisplayRole, Qt::EditRole});
}

void DeviceTreeModel::setImage(DeviceTreeNode *node, int image)
{
    if (node->m_image == image && node->m_selectedImage == image)
        return;
    node->m_image = node->m_selectedImage = image;
    updateDeviceSlot(node);
    emitNodeChanged(node, {Qt::DecorationRole});
}

// An invalid colour removes the node's own one: data() then returns no value for the foreground
// role and the view uses its default.
void DeviceTreeModel::setCaptionColour(DeviceTreeNode *node, const QColor &colour)
{
    if (node->m_colour == colour)
        return;
    node->m_colour = colour;
    emitNodeChanged(node, {Qt::ForegroundRole});
}

// For callers that edited the record in place. Caption and image are not derived from the record,
// so they have to be set separately.
void DeviceTreeModel::recordChanged(DeviceTreeNode *node)
{
    emitNodeChanged(node, {Qt::ToolTipRole});
}

// Sends no signals, so it has to run inside changeLayout. Only the owning pointers move: node
// addresses stay the same, and nodes that compare equal keep their order.
bool DeviceTreeModel::sortSiblings(std::vector<std::unique_ptr<DeviceTreeNode>> &list, const NodeLess &less)
{
    const auto byNode = [&less](const auto &a, const auto &b) { return less(a.get(), b.get()); };
    if (std::is_sorted(list.begin(), list.end(), byNode))
        return false;
    std::stable_sort(list.begin(), list.end(), byNode);
    renumber(list, 0);
    return true;
}

void DeviceTreeModel::sortAll(const NodeLess &less)
{
    // The lists are checked first, so that the layout signals are sent only when something will
    // move. Pointers to the lists stay valid while others are sorted, since a sort moves the
    // owning pointers and not the nodes that hold the lists.
    std::vector<std::vector<std::unique_ptr<DeviceTreeNode>> *> unsorted;
    const auto byNode = [&less](const auto &a, const auto &b) { return less(a.get(), b.get()); };
    auto check = [&](std::vector<std::unique_ptr<DeviceTreeNode>> &list) {
        if (!std::is_sorted(list.begin(), list.end(), byNode))
            unsorted.push_back(&list);
    };
    check(m_top);
    forEach([&check](DeviceTreeNode *n) {
        if (n->m_children.size() > 1)
            check(n->m_children);
        return true;
    });
    if (unsorted.empty())
        return;  // nothing moves: views are not told
    changeLayout([&] {
        for (auto *list : unsorted)
            sortSiblings(*list, less);
    });
}

void DeviceTreeModel::sortChildren(DeviceTreeNode *parent, const NodeLess &less)
{
    auto &list = siblingsOf(parent);
    const auto byNode = [&less](const auto &a, const auto &b) { return less(a.get(), b.get()); };
    if (list.size() < 2 || std::is_sorted(list.begin(), list.end(), byNode))
        return;
    changeLayout([&] { sortSiblings(list, less); });
}

// One layout change around `reorder`: persistent indexes follow their nodes.
void DeviceTreeModel::changeLayout(const std::function<void()> &reorder)
{
    emit layoutAboutToBeChanged();
    // Read after the signal, because views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<DeviceTreeNode *> nodesBefore;
    nodesBefore.reserve(std::size_t(before.size()));
    for (const QModelIndex &i : before)
        nodesBefore.push_back(nodeOf(i));
    reorder();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        DeviceTreeNode *n = nodesBefore[std::size_t(i)];
        // The node's row is the new one by now: an index that stood at row 4 follows its node to
        // row 0 if it was sorted there. `reorder` must therefore renumber and must not free nodes.
        after.append(n ? createIndex(n->m_row, before[i].column(), n) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void DeviceTreeModel::forEach(const std::function<bool(DeviceTreeNode *)> &visit) const
{
    // Iterative pre-order walk: deep trees must not exhaust the stack.
    std::vector<DeviceTreeNode *> stack;
    for (auto it = m_top.rbegin(); it != m_top.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        DeviceTreeNode *n = stack.back();
        stack.pop_back();
        // False ends the whole walk, not just this branch.
        if (!visit(n))
            return;
        for (int i = n->childCount() - 1; i >= 0; --i)
            stack.push_back(n->child(i));
    }
}

// The position in pre-order, or -1 when the node is not in the tree. The pointer is only compared
// and not followed, so a node already removed can be asked for.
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

// The reverse of indexOfNode: for a root with children A and B, where A has one child, the root is
// 0, A 1, its child 2 and B 3. A number past the end gives null.
DeviceTreeNode *DeviceTreeModel::nodeAt(int treeIndex) const
{
    if (treeIndex < 0)
        return nullptr;
    int i = 0;
    DeviceTreeNode *found = nullptr;
    forEach([&](DeviceTreeNode *n) {
        if (i++ == treeIndex) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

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

DeviceTreeNode *DeviceTreeModel::nodeOfRef(const DeviceRecordRef &ref) const
{
    // The address alone is not enough: the pool gives the block released last to the next node, so
    // a new record can lie where an old one was. The identity tells them apart.
    DeviceTreeNode *node = ref.record ? nodeOfRecord(ref.record) : nullptr;
    return node && node->identity() == ref.identity ? node : nullptr;
}

DeviceRecordRef DeviceTreeModel::refOf(DeviceTreeNode *node)
{
    return node ? DeviceRecordRef{&node->record(), node->identity()} : DeviceRecordRef{};
}

// Null gives the invalid index, which in Qt stands for the root above the top-level rows.
QModelIndex DeviceTreeModel::indexOf(const DeviceTreeNode *node) const
{
    if (!node)
        return {};
    return createIndex(node->m_row, 0, const_cast<DeviceTreeNode *>(node));
}

// Follows the pointer stored by createIndex, so the index must come from this model and its node
// must still exist.
DeviceTreeNode *DeviceTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<DeviceTreeNode *>(index.internalPointer()) : nullptr;
}

void DeviceTreeModel::setImages(std::vector<QIcon> images)
{
    m_images = std::move(images);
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
    // By Qt's convention only column 0 has children.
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
        // An image number outside the list, such as a negative one, shows no icon.
        if (n->m_image >= 0 && std::size_t(n->m_image) < m_images.size())
            return m_images[std::size_t(n->m_image)];
        return {};
    case Qt::ForegroundRole:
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
    // Runs before anything changes, so a refused name leaves the node as it was.
    if (renameFilter && !renameFilter(n, text))
        return false;
    setCaption(n, text);
    // Sent for edits made through the model, even if the text stayed the same; a direct setCaption
    // does not send it.
    emit nodeRenamed(n);
    return true;
}

Qt::ItemFlags DeviceTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every node can be edited as far as the view knows; renameFilter decides on the text
    // afterwards.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}
