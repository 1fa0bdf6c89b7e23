// The device tree: plain nodes owning their records, exposed to views as an
// item model. Every change goes through the model so attached views follow.
#pragma once

#include "core/device/devicenode.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <functional>
#include <memory>
#include <vector>

class DeviceTreeModel;

class DeviceTreeNode {
public:
    TDevicenode &record() { return *m_record; }
    const TDevicenode &record() const { return *m_record; }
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
    DeviceTreeNode *nextSibling() const;

private:
    friend class DeviceTreeModel;
    std::unique_ptr<TDevicenode> m_record = std::make_unique<TDevicenode>();
    QString m_caption;
    int m_image = 0;
    int m_selectedImage = 0;
    int m_state = 0;
    QColor m_colour;
    DeviceTreeNode *m_parent = nullptr;  // null for top-level nodes
    int m_row = 0;
    std::vector<std::unique_ptr<DeviceTreeNode>> m_children;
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
    static DeviceTreeNode *attachChild(DeviceTreeNode &detached, std::unique_ptr<DeviceTreeNode> child);
    DeviceTreeNode *addSubtree(DeviceTreeNode *parent, std::unique_ptr<DeviceTreeNode> subtree);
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
    void forgetPendingChanges(DeviceTreeNode *subtree);
    bool sortSiblings(std::vector<std::unique_ptr<DeviceTreeNode>> &list, const NodeLess &less);
    void changeLayout(const std::function<void()> &reorder);

    std::vector<std::unique_ptr<DeviceTreeNode>> m_top;
    std::vector<QIcon> m_images;
    int m_batchDepth = 0;
    bool m_rebuilding = false;
    // Open batch: parent (null: top level) -> roles changed among its children.
    QHash<DeviceTreeNode *, QList<int>> m_pendingChanges;
};


// Builds the skeleton of an empty tree: "RodEdavora" with "Local" and "Remote".
DeviceTreeNode *CreateTreeRoots(DeviceTreeModel &tree);
// Adds the "IP:" and "SN:" leaves of a device node.
void AddDescribeNodes(DeviceTreeModel &tree, DeviceTreeNode *node);
// The same for a node not yet in the tree.
void AddDescribeNodes(DeviceTreeNode &detached);
// Places a record read from the device list file; null when no parent matches.
DeviceTreeNode *InsertDeviceNode(DeviceTreeModel &tree, std::unique_ptr<TDevicenode> record);

// InsertDeviceNode for many records: finds each parent through an index of
// the nodes by name and depth instead of a walk over the tree. The tree may
// only grow through this inserter while it lives.
class DeviceNodeInserter {
public:
    explicit DeviceNodeInserter(DeviceTreeModel &tree);
    DeviceTreeNode *insert(std::unique_ptr<TDevicenode> record);
    // For a record whose level is not known: the last child of the latest
    // node in tree order named `ParentName`, at any depth; sets `Level`.
    DeviceTreeNode *insertUnderNamedParent(std::unique_ptr<TDevicenode> record);

private:
    void remember(DeviceTreeNode *node);
    DeviceTreeModel &m_tree;
    // (name, depth) -> the latest such node in tree order.
    QHash<QPair<QString, int>, DeviceTreeNode *> m_latest;
    // name -> the latest such node in tree order, at any depth.
    QHash<QString, DeviceTreeNode *> m_latestByName;
};
int FindNodeIndex(const TDevicenode *record, const DeviceTreeModel &tree);
void RelabelTreeNodes(DeviceTreeModel &tree, int sortKey);
// Removes every offline device node (selected image 2) with its subtree,
// except those `inUse` holds; returns these, last in tree order first.
std::vector<DeviceTreeNode *> ClearOfflineDevices(DeviceTreeModel &tree,
                                                  const std::function<bool(const DeviceTreeNode *)> &inUse);
