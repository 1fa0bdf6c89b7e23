// The device tree's indexes: serial numbers to nodes, the list of device
// nodes with their pass marks, and what the describe leaves last showed.
#include "core/tree/devicetree.h"

#include <algorithm>

std::size_t DeviceTreeModel::serialHash(const QString &sn)
{
    return qHash(sn, QHashSeed::globalSeed());
}

// Room for `count` nodes at most half the slots full; slots are rehashed
// from their stored hashes.
void DeviceTreeModel::growSerialSlots(std::size_t count) const
{
    if (2 * count <= m_serialSlots.size())
        return;
    std::size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    if (size <= m_serialSlots.size())
        return;
    std::vector<SerialSlot> old = std::exchange(m_serialSlots, std::vector<SerialSlot>(size));
    for (const SerialSlot &slot : old)
        if (slot.node)
            placeSerial(slot.hash, slot.node);
}

void DeviceTreeModel::placeSerial(std::size_t hash, DeviceTreeNode *node) const
{
    const std::size_t mask = m_serialSlots.size() - 1;
    std::size_t i = hash & mask;
    while (m_serialSlots[i].node)
        i = (i + 1) & mask;
    m_serialSlots[i] = {hash, node};
}

void DeviceTreeModel::indexSerial(DeviceTreeNode *node)
{
    const QString &sn = node->record().SN;
    if (sn.isEmpty())
        return;
    node->m_indexedSerial = sn;
    growSerialSlots(m_serialCount + 1);
    placeSerial(serialHash(sn), node);
    ++m_serialCount;
}

void DeviceTreeModel::forgetSerial(DeviceTreeNode *node)
{
    const QString sn = std::exchange(node->m_indexedSerial, QString());
    if (sn.isEmpty() || m_serialSlots.empty())
        return;
    const std::size_t mask = m_serialSlots.size() - 1;
    std::size_t hole = serialHash(sn) & mask;
    while (m_serialSlots[hole].node && m_serialSlots[hole].node != node)
        hole = (hole + 1) & mask;
    if (!m_serialSlots[hole].node)
        return;
    --m_serialCount;
    // Moves back each later slot of the run that may live in the hole, so
    // that no probe meets an empty slot before its node.
    for (std::size_t next = (hole + 1) & mask; m_serialSlots[next].node; next = (next + 1) & mask) {
        const std::size_t home = m_serialSlots[next].hash & mask;
        const bool homeAfterHole = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!homeAfterHole) {
            m_serialSlots[hole] = m_serialSlots[next];
            hole = next;
        }
    }
    m_serialSlots[hole] = {};
}

void DeviceTreeModel::rebuildSerialIndex() const
{
    auto *self = const_cast<DeviceTreeModel *>(this);
    self->m_serialSlots.clear();
    self->m_serialCount = 0;
    forEach([self](DeviceTreeNode *n) {
        n->m_indexedSerial.clear();
        self->indexSerial(n);
        return true;
    });
}

void DeviceTreeModel::updateDeviceSlot(DeviceTreeNode *node)
{
    if (!node->m_indexed)
        return;  // not in the tree (yet): its insertion decides
    const bool device = IsDeviceImage(node->m_image);
    if (device && node->m_deviceSlot < 0) {
        node->m_deviceSlot = int(m_devices.size());
        m_devices.push_back(node);
    } else if (!device) {
        dropDeviceSlot(node);
    }
}

void DeviceTreeModel::dropDeviceSlot(DeviceTreeNode *node)
{
    const int slot = std::exchange(node->m_deviceSlot, -1);
    if (slot < 0)
        return;
    DeviceTreeNode *last = m_devices.back();
    m_devices.pop_back();
    if (last != node) {
        m_devices[std::size_t(slot)] = last;
        last->m_deviceSlot = slot;
        ++m_deviceSlotMoves;
    }
}

void DeviceTreeModel::beginDevicePass()
{
    ++m_devicePass;
    m_seenSlots.assign(m_devices.size(), 0);
    m_slotMovesAtPassStart = m_deviceSlotMoves;
}

void DeviceTreeModel::markSeen(DeviceTreeNode *node)
{
    node->m_seenInPass = m_devicePass;
    const int slot = node->m_deviceSlot;
    if (slot < 0)
        return;
    if (std::size_t(slot) >= m_seenSlots.size())
        m_seenSlots.resize(m_devices.size(), 0);
    m_seenSlots[std::size_t(slot)] = 1;
}

void DeviceTreeModel::forEachDeviceNotSeen(const std::function<void(DeviceTreeNode *)> &visit)
{
    // Marks by slot hold while no node changed its slot; otherwise each
    // node's own mark is read.
    const bool slotsHeld = m_deviceSlotMoves == m_slotMovesAtPassStart;
    for (std::size_t slot = 0; slot < m_devices.size(); ++slot) {
        if (slotsHeld && slot < m_seenSlots.size() && m_seenSlots[slot])
            continue;
        DeviceTreeNode *n = m_devices[slot];
        if (n->m_seenInPass != m_devicePass)
            visit(n);
    }
}

void DeviceTreeModel::childrenChanged(DeviceTreeNode *parent)
{
    if (parent && !parent->m_leavesShowAddress.isNull())
        parent->m_leavesShowAddress = QString();
}

void DeviceTreeModel::forgetIndexes()
{
    ++m_removals;
    m_pendingChanges.clear();
    m_serialSlots.clear();
    m_serialCount = 0;
    m_devices.clear();
}

DeviceTreeNode *DeviceTreeModel::firstNodeWithSerial(const QString &sn) const
{
    return indexedFirstWithSerial(sn, serialHash(sn));
}

DeviceTreeNode *DeviceTreeModel::indexedFirstWithSerial(const QString &sn, std::size_t hash) const
{
    if (m_serialSlots.empty() || sn.isEmpty())
        return nullptr;
    const std::size_t mask = m_serialSlots.size() - 1;
    DeviceTreeNode *first = nullptr;
    for (std::size_t i = hash & mask; m_serialSlots[i].node; i = (i + 1) & mask) {
        DeviceTreeNode *node = m_serialSlots[i].node;
        if (m_serialSlots[i].hash != hash || node->m_indexedSerial != sn)
            continue;
        if (node->record().SN != sn) {
            // A record's serial number was changed in place: index afresh.
            rebuildSerialIndex();
            return indexedFirstWithSerial(sn, hash);
        }
        if (!first || PrecedesInTreeOrder(node, first))
            first = node;
    }
    return first;
}

void DeviceTreeModel::firstNodesWithSerials(std::span<const QString *const> serials,
                                            std::span<DeviceTreeNode *> nodes) const
{
    constexpr std::size_t Line = 64;
    const auto prefetch = [](const void *object, std::size_t size) {
        for (std::size_t at = 0; at < size; at += Line)
            __builtin_prefetch(static_cast<const char *>(object) + at);
    };
    if (m_serialSlots.empty()) {
        std::fill(nodes.begin(), nodes.end(), nullptr);
        return;
    }
    // Each step reads only what the step before asked memory for: the slots
    // from the hashes, the nodes from the slots.
    const std::size_t mask = m_serialSlots.size() - 1;
    std::array<std::size_t, 64> hashes{};
    const std::size_t count = std::min(serials.size(), hashes.size());
    for (std::size_t i = 0; i < count; ++i) {
        hashes[i] = serialHash(*serials[i]);
        __builtin_prefetch(&m_serialSlots[hashes[i] & mask]);
    }
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t s = hashes[i] & mask; m_serialSlots[s].node; s = (s + 1) & mask)
            if (m_serialSlots[s].hash == hashes[i]) {
                prefetch(m_serialSlots[s].node, sizeof(DeviceTreeNode));
                break;
            }
    for (std::size_t i = 0; i < count; ++i)
        nodes[i] = indexedFirstWithSerial(*serials[i], hashes[i]);
    for (std::size_t i = count; i < serials.size(); ++i)
        nodes[i] = firstNodeWithSerial(*serials[i]);
}

void DeviceTreeModel::setSerial(DeviceTreeNode *node, const QString &sn)
{
    forgetSerial(node);
    node->record().SN = sn;
    if (node->m_indexed)
        indexSerial(node);
}

void DeviceTreeModel::reserveSerials(qsizetype more)
{
    growSerialSlots(m_serialCount + std::size_t(more));
}

bool DeviceTreeModel::leavesShowAddress(const DeviceTreeNode *node, const QString &address) const
{
    const QString &noted = node->m_leavesShowAddress;
    return !noted.isNull() && noted.size() == address.size() && noted.constData() == address.constData();
}

void DeviceTreeModel::noteLeavesShowAddress(DeviceTreeNode *node, const QString &address)
{
    node->m_leavesShowAddress = address;
}
