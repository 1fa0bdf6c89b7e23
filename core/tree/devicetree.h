// The device tree: plain nodes owning their records, exposed to views as an
// item model. Every change goes through the model so attached views follow.
#pragma once

#include "core/device/devicenode.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class DeviceTreeModel;

// Aligned to a cache line, so that what a discovery pass reads of a node
// (its first bytes, see DeviceTreeModel::passReadBytes) spans as few lines as
// it can.
class alignas(64) DeviceTreeNode final {
public:
    // Nodes are kept in a pool of their own, packed and on huge pages.
    static void *operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void *node, std::align_val_t alignment) noexcept;

    TDevicenode &record() { return m_record; }
    const TDevicenode &record() const { return m_record; }
    const QString &caption() const { return m_caption; }
    int imageIndex() const { return m_image; }
    int selectedIndex() const { return m_selectedImage; }
    // Discovery's per-pass marker (1 matched, 2 added, <= 0 not seen).
    int stateIndex() const { return m_state; }
    QColor captionColour() const { return m_colour; }

    DeviceTreeNode *parent() const { return m_parent; }
    int childCount() const { return int(m_children.size()); }
    DeviceTreeNode *child(int i) const { return m_children.at(std::size_t(i)).get(); }
    int row() const { return m_row; }
    // Depth in the tree: top-level nodes are at 0.
    int depth() const;
    bool isDeviceNode() const { return IsDeviceImage(m_image); }
    // Position in the model's deviceNodes(), -1 when not a device node.
    int deviceSlot() const { return m_deviceSlot; }
    DeviceTreeNode *nextSibling() const;
    // Never the same for two nodes of one run, though their memory may be
    // the same (see DeviceRecordRef).
    quint64 identity() const { return m_identity; }

private:
    friend class DeviceTreeModel;
    // What a discovery pass reads of every device comes first, up to the
    // compared fields of the record.
    int m_state = 0;
    int m_image = 0;
    int m_selectedImage = 0;
    // Position in the model's list of device nodes, -1 when not a device node.
    int m_deviceSlot = -1;
    // The device pass that last saw the node (DeviceTreeModel::markSeen).
    quint32 m_seenInPass = 0;
    // In the model's indexes: true from its insertion to its removal.
    bool m_indexed = false;
    // The address text the describe leaves were last found to show; null
    // once a child is added, removed or renamed.
    QString m_leavesShowAddress;
    TDevicenode m_record;
    std::vector<std::unique_ptr<DeviceTreeNode>> m_children;
    DeviceTreeNode *m_parent = nullptr;  // null for top-level nodes
    int m_row = 0;
    QString m_caption;
    QColor m_colour;
    // The serial number the model's index holds the node under.
    QString m_indexedSerial;
    quint64 m_identity = NextIdentity();
    static quint64 NextIdentity();
};

class DeviceTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit DeviceTreeModel(QObject *parent = nullptr);
    ~DeviceTreeModel() override;

    // Top-level nodes (the root "RodEdavora" is normally the only one).
    int topLevelCount() const { return int(m_top.size()); }
    DeviceTreeNode *topLevel(int i) const { return m_top.at(std::size_t(i)).get(); }
    DeviceTreeNode *firstNode() const { return m_top.empty() ? nullptr : m_top.front().get(); }
    bool isEmpty() const { return m_top.empty(); }
    // Number of nodes in the whole tree.
    int nodeCount() const;

    // Adds a node under `parent` (null: top level) at `position` (-1: last).
    DeviceTreeNode *addNode(DeviceTreeNode *parent, std::unique_ptr<TDevicenode> record,
                            const QString &caption, int image, int position = -1);
    // A node outside the tree, filled with attachChild and then put in with
    // addSubtree: one insertion for a node and its children.
    static std::unique_ptr<DeviceTreeNode> makeDetachedNode(std::unique_ptr<TDevicenode> record,
                                                            const QString &caption, int image);
    static std::unique_ptr<DeviceTreeNode> makeDetachedNode(TDevicenode &&record, const QString &caption,
                                                            int image);
    static DeviceTreeNode *attachChild(DeviceTreeNode &detached, std::unique_ptr<DeviceTreeNode> child);
    DeviceTreeNode *addSubtree(DeviceTreeNode *parent, std::unique_ptr<DeviceTreeNode> subtree);
    // Puts a detached node (and its children) at `row` of the parent's list.
    DeviceTreeNode *insertChild(DeviceTreeNode *parent, int row, std::unique_ptr<DeviceTreeNode> node);
    void removeNode(DeviceTreeNode *node);
    void removeChildren(DeviceTreeNode *node);
    void clear();

    void setCaption(DeviceTreeNode *node, const QString &caption);
    // Sets the image and the selected image together.
    void setImage(DeviceTreeNode *node, int image);
    void setStateIndex(DeviceTreeNode *node, int state) { node->m_state = state; }
    void setCaptionColour(DeviceTreeNode *node, const QColor &colour);
    // Tells views that fields of the node's record changed (tool tips, hints).
    void recordChanged(DeviceTreeNode *node);

    using NodeLess = std::function<bool(const DeviceTreeNode *, const DeviceTreeNode *)>;
    // Reorders the children of `parent` (null: top level) by `less`; stable.
    void sortChildren(DeviceTreeNode *parent, const NodeLess &less);
    // Reorders every list of siblings by `less` (stable) with one layout
    // change for the whole tree, and none when every list is already in order.
    void sortAll(const NodeLess &less);
    // Removes the given nodes with their subtrees, one removal per run of
    // adjacent siblings. A node inside another removed subtree is skipped.
    void removeNodes(const std::vector<DeviceTreeNode *> &nodes);

    // Empties the tree and lets it be filled anew with one reset for views
    // (the device list load): nodes added meanwhile are not told one by one.
    class Rebuild {
    public:
        explicit Rebuild(DeviceTreeModel &model);
        ~Rebuild();
        Rebuild(const Rebuild &) = delete;
        Rebuild &operator=(const Rebuild &) = delete;

    private:
        DeviceTreeModel &m_model;
    };

    // While a batch is open, changes of captions, images and records are
    // collected and told to views once per list of siblings when the
    // outermost batch closes: a pass over thousands of nodes repaints once.
    class ChangeBatch {
    public:
        explicit ChangeBatch(DeviceTreeModel &model) : m_model(model) { ++m_model.m_batchDepth; }
        ~ChangeBatch() { m_model.closeBatch(); }
        ChangeBatch(const ChangeBatch &) = delete;
        ChangeBatch &operator=(const ChangeBatch &) = delete;

    private:
        DeviceTreeModel &m_model;
    };

    // Pre-order walk over every node; stop by returning false.
    void forEach(const std::function<bool(DeviceTreeNode *)> &visit) const;
    // Position in tree order counted from 0, -1 when absent.
    int indexOfNode(const DeviceTreeNode *node) const;
    DeviceTreeNode *nodeAt(int treeIndex) const;
    // The node whose data is this very record (identity, not equality).
    DeviceTreeNode *nodeOfRecord(const TDevicenode *record) const;
    // The node `ref` was taken from, null once that node left the tree (even
    // when another node now lives at the same address).
    DeviceTreeNode *nodeOfRef(const DeviceRecordRef &ref) const;
    static DeviceRecordRef refOf(DeviceTreeNode *node);

    // The first node in tree order whose record has this serial number, found
    // through an index kept as nodes come and go. A serial number of a node
    // in the tree is changed through setSerial.
    DeviceTreeNode *firstNodeWithSerial(const QString &sn) const;
    // firstNodeWithSerial for each record of a pass in turn, with memory
    // asked ahead for what the later lookups read: the texts and the index
    // slot of the record some places ahead, the node of the one a few places
    // ahead. In a large tree each node is far from the last one; asked ahead,
    // the reads of several devices wait on memory together, while earlier
    // ones are worked on. The tree may change between lookups.
    class SerialLookahead {
    public:
        SerialLookahead(const DeviceTreeModel &tree, const std::vector<TDevicenode> &records);
        // The same as firstNodeWithSerial(records[k].SN); k rises call by call.
        DeviceTreeNode *nodeFor(std::size_t k);

    private:
        static constexpr std::size_t NodeDistance = 8;
        static constexpr std::size_t SlotDistance = 2 * NodeDistance;
        void askSlot(std::size_t k);
        void askNode(std::size_t k) const;
        const DeviceTreeModel &m_tree;
        const std::vector<TDevicenode> &m_records;
        // Serial hashes of the records from the one in hand to the last slot asked.
        std::array<std::size_t, SlotDistance + 1> m_hashes{};
        std::size_t m_slotsAsked = 0;
        std::size_t m_nodesAsked = 0;
    };
    void setSerial(DeviceTreeNode *node, const QString &sn);
    // Room in the serial index for `more` nodes beyond those it holds: a pass
    // that adds thousands grows it once.
    void reserveSerials(qsizetype more);
    // Every node showing a device image (offline, alarm, normal), in no
    // particular order. A node keeps its slot while its image stays a
    // device image; new device nodes are added at the end.
    const std::vector<DeviceTreeNode *> &deviceNodes() const { return m_devices; }
    // Whether the node's children are unchanged since noteLeavesShowAddress
    // was called with this very address text (the same string, not an equal
    // one): lets a pass skip reading leaves it already found right.
    bool leavesShowAddress(const DeviceTreeNode *node, const QString &address) const;
    void noteLeavesShowAddress(DeviceTreeNode *node, const QString &address);

    // A pass over the devices that ends with the ones it did not see: marks
    // are kept by device slot, so the end visits only the nodes not marked.
    void beginDevicePass();
    void markSeen(DeviceTreeNode *node);
    // Calls `visit` for every device node not marked since beginDevicePass;
    // `visit` may change images only between device images.
    void forEachDeviceNotSeen(const std::function<void(DeviceTreeNode *)> &visit);

    QModelIndex indexOf(const DeviceTreeNode *node) const;
    DeviceTreeNode *nodeOf(const QModelIndex &index) const;

    // Icons by image index; missing indexes show no icon.
    void setImages(std::vector<QIcon> images);

    // Called before an in-place rename is committed; returns false to refuse.
    std::function<bool(DeviceTreeNode *, QString &)> renameFilter;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // Emitted after an in-place rename was accepted.
    void nodeRenamed(DeviceTreeNode *node);

private:
    std::vector<std::unique_ptr<DeviceTreeNode>> &siblingsOf(DeviceTreeNode *parent);
    void renumber(std::vector<std::unique_ptr<DeviceTreeNode>> &list, std::size_t from);
    void emitNodeChanged(DeviceTreeNode *node, const QList<int> &roles);
    void closeBatch();
    bool sortSiblings(std::vector<std::unique_ptr<DeviceTreeNode>> &list, const NodeLess &less);
    void changeLayout(const std::function<void()> &reorder);
    void indexSubtree(DeviceTreeNode *subtree);
    void forgetSubtree(DeviceTreeNode *subtree);
    void indexSerial(DeviceTreeNode *node);
    void forgetSerial(DeviceTreeNode *node);
    void updateDeviceSlot(DeviceTreeNode *node);
    void dropDeviceSlot(DeviceTreeNode *node);
    void childrenChanged(DeviceTreeNode *parent);
    void rebuildSerialIndex() const;
    static std::size_t serialHash(const QString &sn);
    // The bytes at the start of a node that a discovery pass reads.
    static std::size_t passReadBytes();
    void growSerialSlots(std::size_t count) const;
    void placeSerial(std::size_t hash, DeviceTreeNode *node) const;
    DeviceTreeNode *indexedFirstWithSerial(const QString &sn, std::size_t hash) const;
    void forgetIndexes();

    std::vector<std::unique_ptr<DeviceTreeNode>> m_top;
    std::vector<QIcon> m_images;
    int m_batchDepth = 0;
    bool m_rebuilding = false;
    // Open batch: parent (null: top level) -> roles changed among its
    // children, and which children (read only while no node has left since).
    struct PendingChange {
        QList<int> roles;
        std::vector<DeviceTreeNode *> nodes;
        quint64 removalsAtStart = 0;
    };
    QHash<DeviceTreeNode *, PendingChange> m_pendingChanges;
    // Serial number -> the nodes with it (each under m_indexedSerial): open
    // addressing with linear probing, so that a lookup reads one slot line
    // whose address is known from the hash alone. Rebuilt when found stale.
    struct SerialSlot {
        std::size_t hash = 0;
        DeviceTreeNode *node = nullptr;
    };
    mutable std::vector<SerialSlot> m_serialSlots;
    mutable std::size_t m_serialCount = 0;
    std::vector<DeviceTreeNode *> m_devices;
    quint64 m_removals = 0;
    // Bumped when a node moves to another device slot.
    quint64 m_deviceSlotMoves = 0;
    // The open device pass: its number, marks by slot, slot moves at its start.
    quint32 m_devicePass = 0;
    std::vector<char> m_seenSlots;
    quint64 m_slotMovesAtPassStart = 0;
};

// Whether `a` comes before `b` in tree order (pre-order).
[[nodiscard]] bool PrecedesInTreeOrder(const DeviceTreeNode *a, const DeviceTreeNode *b);

// Builds the skeleton of an empty tree: "RodEdavora" with "Local" and "Remote".
DeviceTreeNode *CreateTreeRoots(DeviceTreeModel &tree);
// Adds the "IP:" and "SN:" leaves of a device node.
void AddDescribeNodes(DeviceTreeModel &tree, DeviceTreeNode *node);
// The same for a node not yet in the tree.
void AddDescribeNodes(DeviceTreeNode &detached);
// Places a record read from the device list file; null when no parent matches.
DeviceTreeNode *InsertDeviceNode(DeviceTreeModel &tree, std::unique_ptr<TDevicenode> record);

// InsertDeviceNode for many records, without a walk over the tree per
// record. While every record so far went in as the last node in tree order
// (a list written in tree order), the parent is on the path from the root to
// the last node; the first record that leaves that path turns on an index of
// the nodes by name and depth. The tree may only grow through this inserter
// while it lives.
class DeviceNodeInserter {
public:
    explicit DeviceNodeInserter(DeviceTreeModel &tree);
    DeviceTreeNode *insert(std::unique_ptr<TDevicenode> record);
    // For a record whose level is not known: the last child of the latest
    // node in tree order named `ParentName`, at any depth; sets `Level`.
    DeviceTreeNode *insertUnderNamedParent(std::unique_ptr<TDevicenode> record);

private:
    DeviceTreeNode *parentAt(const QString &name, int depth);
    void placed(DeviceTreeNode *node, bool last);
    void buildIndex();
    void remember(DeviceTreeNode *node);
    DeviceTreeModel &m_tree;
    // Every node so far is the last in tree order; m_lastPath holds the path
    // from the root to the last node, one node a depth.
    bool m_inOrder = false;
    std::vector<DeviceTreeNode *> m_lastPath;
    // Once out of order: (name, depth) -> the latest such node in tree order,
    // and name -> the latest such node at any depth.
    QHash<QPair<QString, int>, DeviceTreeNode *> m_latest;
    QHash<QString, DeviceTreeNode *> m_latestByName;
};
int FindNodeIndex(const TDevicenode *record, const DeviceTreeModel &tree);
void RelabelTreeNodes(DeviceTreeModel &tree, int sortKey);
// Removes every offline device node (selected image 2) with its subtree,
// except those `inUse` holds and the nodes above them; returns the ones
// `inUse` holds, last in tree order first.
std::vector<DeviceTreeNode *> ClearOfflineDevices(DeviceTreeModel &tree,
                                                  const std::function<bool(const DeviceTreeNode *)> &inUse);
