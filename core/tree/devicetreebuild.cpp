// Building the device tree: its roots, the describe leaves of a device,
// nodes placed under their named parents, relabelling, and clearing the
// devices that went offline.
#include "core/tree/devicetree.h"

#include <QSet>

DeviceTreeNode *CreateTreeRoots(DeviceTreeModel &tree)
{
    auto root = std::make_unique<TDevicenode>();
    root->Name = RootName;
    root->TypeKey = NodeKind::Console;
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

namespace {
// Calls `add(caption, record)` for each describe leaf of the device.
template <typename Add>
void ForEachDescribeLeaf(const TDevicenode &device, Add add)
{
    auto leaf = [&](const QString &caption) {
        TDevicenode record;
        record.Name = caption;
        record.TypeKey = NodeKind::Describe;
        record.ParentName = device.Name;
        record.Level = qint16(device.Level + 1);
        add(caption, std::move(record));
    };
    if (!device.IP.isEmpty())
        leaf(QStringLiteral("IP:") + device.IP);
    if (!device.SN.isEmpty())
        leaf(QStringLiteral("SN:") + device.SN);
}
}  // namespace

void AddDescribeNodes(DeviceTreeModel &tree, DeviceTreeNode *node)
{
    if (!node)
        return;
    ForEachDescribeLeaf(node->record(), [&](const QString &caption, TDevicenode &&record) {
        tree.addNode(node, std::make_unique<TDevicenode>(std::move(record)), caption, ImageDescribe);
    });
}

void AddDescribeNodes(DeviceTreeNode &detached)
{
    ForEachDescribeLeaf(detached.record(), [&](const QString &caption, TDevicenode &&record) {
        DeviceTreeModel::attachChild(
            detached, DeviceTreeModel::makeDetachedNode(std::move(record), caption, ImageDescribe));
    });
}

DeviceNodeInserter::DeviceNodeInserter(DeviceTreeModel &tree) : m_tree(tree)
{
    m_inOrder = tree.isEmpty();
    if (!m_inOrder)
        buildIndex();
}

void DeviceNodeInserter::buildIndex()
{
    m_inOrder = false;
    m_lastPath.clear();
    const auto count = qsizetype(m_tree.nodeCount());
    m_latest.reserve(count);
    m_latestByName.reserve(count);
    // Pre-order: a later node of the same name and depth replaces an earlier one.
    m_tree.forEach([this](DeviceTreeNode *n) {
        m_latest.insert({n->record().Name, n->depth()}, n);
        m_latestByName.insert(n->record().Name, n);
        return true;
    });
}

void DeviceNodeInserter::remember(DeviceTreeNode *node)
{
    for (DeviceTreeNode **latest : {&m_latest[{node->record().Name, node->depth()}],
                                    &m_latestByName[node->record().Name]})
        if (!*latest || PrecedesInTreeOrder(*latest, node))
            *latest = node;
}

// In order, the latest node at a depth is the one on the last path: it is
// the parent when it has the name; otherwise the index decides.
DeviceTreeNode *DeviceNodeInserter::parentAt(const QString &name, int depth)
{
    if (m_inOrder) {
        if (depth >= 0 && std::size_t(depth) < m_lastPath.size() && m_lastPath[std::size_t(depth)]->record().Name == name)
            return m_lastPath[std::size_t(depth)];
        buildIndex();
    }
    return m_latest.value({name, depth});
}

// `last`: the node went in as the last node in tree order.
void DeviceNodeInserter::placed(DeviceTreeNode *node, bool last)
{
    if (!m_inOrder) {
        remember(node);
        return;
    }
    if (!last) {
        buildIndex();  // the walk takes in the new node too
        return;
    }
    const DeviceTreeNode *parent = node->parent();
    std::size_t depth = 0;
    if (parent) {
        while (m_lastPath[depth] != parent)
            ++depth;
        ++depth;
    }
    m_lastPath.resize(depth);
    m_lastPath.push_back(node);
}

DeviceTreeNode *DeviceNodeInserter::insertUnderNamedParent(std::unique_ptr<TDevicenode> record)
{
    if (!record)
        return nullptr;
    // The latest node of a name at any depth may be off the last path.
    if (m_inOrder)
        buildIndex();
    DeviceTreeNode *parent = m_latestByName.value(record->ParentName);
    if (!parent)
        return nullptr;
    record->Level = qint16(parent->depth() + 1);
    const QString caption = record->Name;
    DeviceTreeNode *node = m_tree.addNode(parent, std::move(record), caption, ImageOffline);
    remember(node);
    return node;
}

DeviceTreeNode *DeviceNodeInserter::insert(std::unique_ptr<TDevicenode> record)
{
    if (!record)
        return nullptr;
    const QString caption = record->Name;
    if (record->ParentName == QLatin1String("null") && record->Level == 0) {
        // A root goes first among the top-level nodes.
        const bool last = m_tree.isEmpty();
        DeviceTreeNode *node = m_tree.addNode(nullptr, std::move(record), caption, ImageRoot, 0);
        placed(node, last);
        return node;
    }
    DeviceTreeNode *parent = parentAt(record->ParentName, record->Level - 1);
    if (!parent)
        return nullptr;
    // On the last path, the new last child is the last node in tree order.
    DeviceTreeNode *node = m_tree.addNode(parent, std::move(record), caption, ImageOffline);
    placed(node, m_inOrder);
    return node;
}

DeviceTreeNode *InsertDeviceNode(DeviceTreeModel &tree, std::unique_ptr<TDevicenode> record)
{
    if (!record)
        return nullptr;
    const QString caption = record->Name;
    if (record->ParentName == QLatin1String("null") && record->Level == 0)
        return tree.addNode(nullptr, std::move(record), caption, ImageRoot, 0);
    // The latest node in tree order with the parent's name at the parent's depth.
    DeviceTreeNode *parent = nullptr;
    tree.forEach([&](DeviceTreeNode *n) {
        if (n->record().Name == record->ParentName && n->depth() == record->Level - 1)
            parent = n;
        return true;
    });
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
    DeviceTreeModel::ChangeBatch batch(tree);
    tree.forEach([&](DeviceTreeNode *n) {
        if (n->isDeviceNode())
            tree.setCaption(n, NodeCaption(n->record(), sortKey));
        return true;
    });
}

std::vector<DeviceTreeNode *> ClearOfflineDevices(DeviceTreeModel &tree,
                                                  const std::function<bool(const DeviceTreeNode *)> &inUse)
{
    std::vector<DeviceTreeNode *> offline;
    tree.forEach([&offline](DeviceTreeNode *n) {
        if (n->selectedIndex() == ImageOffline)
            offline.push_back(n);
        return true;
    });
    std::vector<DeviceTreeNode *> kept, removed;
    // Nodes above a kept one (a device added by address under another
    // device's leaf): removing them would take the open device along and
    // leave its message naming a freed node.
    QSet<const DeviceTreeNode *> holdKept;
    // Judged from the last to the first, as the operator sees the messages:
    // a node's subtree is judged before the node.
    for (auto it = offline.rbegin(); it != offline.rend(); ++it) {
        DeviceTreeNode *node = *it;
        if (inUse && inUse(node)) {
            kept.push_back(node);
            for (const DeviceTreeNode *p = node->parent(); p && !holdKept.contains(p); p = p->parent())
                holdKept.insert(p);
        } else if (!holdKept.contains(node)) {
            removed.push_back(node);
        }
    }
    tree.removeNodes(removed);
    return kept;
}
