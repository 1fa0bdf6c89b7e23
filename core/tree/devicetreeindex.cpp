// The device tree's indexes: serial numbers to nodes, the list of device
// nodes with their pass marks, and what the describe leaves last showed.
#include "core/tree/devicetree.h"

#include <algorithm>
#include <cstring>

std::size_t DeviceTreeModel::serialHash(const QString &sn)
{
    // A short mix of our own, seeded per process as Qt's is. Qt's string
    // hash runs in wide vector units; called once per device between the
    // other work of a pass, it made the pass three times slower.
    static const quint64 seed = quint64(QHashSeed::globalSeed()) | 1;
    constexpr quint64 Multiplier = 0x9E3779B97F4A7C15ull;
    quint64 h = seed ^ quint64(sn.size());
    const QChar *units = sn.constData();
    qsizetype i = 0;
    for (; i + 4 <= sn.size(); i += 4) {
        quint64 word;
        std::memcpy(&word, units + i, sizeof word);
        h = (h ^ word) * Multiplier;
        h ^= h >> 29;
    }
    for (; i < sn.size(); ++i)
        h = ((h ^ units[i].unicode()) * Multiplier) ^ (h >> 31);
    h *= Multiplier;
    return std::size_t(h ^ (h >> 32));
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
        if (m_serialSlots[i].hash != hash)
            continue;
        if (node->record().SN != sn) {
            if (node->m_indexedSerial != sn)
                continue;
            // A record's serial number was changed in place: index afresh.
            rebuildSerialIndex();
            return indexedFirstWithSerial(sn, hash);
        }
        if (!first || PrecedesInTreeOrder(node, first))
            first = node;
    }
    return first;
}

std::size_t DeviceTreeModel::passReadBytes()
{
    static const std::size_t bytes = [] {
        const DeviceTreeNode node;
        const auto *start = reinterpret_cast<const char *>(&node);
        const auto *end = reinterpret_cast<const char *>(&node.m_record.AlarmWord + 1);
        return std::size_t(end - start);
    }();
    return bytes;
}

DeviceTreeModel::SerialLookahead::SerialLookahead(const DeviceTreeModel &tree,
                                                  const std::vector<TDevicenode> &records)
    : m_tree(tree), m_records(records)
{
}

DeviceTreeNode *DeviceTreeModel::SerialLookahead::nodeFor(std::size_t k)
{
    const std::size_t count = m_records.size();
    while (m_slotsAsked < std::min(k + SlotDistance + 1, count))
        askSlot(m_slotsAsked++);
    while (m_nodesAsked < std::min(k + NodeDistance + 1, count))
        askNode(m_nodesAsked++);
    return m_tree.indexedFirstWithSerial(m_records[k].SN, m_hashes[k % m_hashes.size()]);
}

void DeviceTreeModel::SerialLookahead::askSlot(std::size_t k)
{
    // The texts of the record further on: its serial number is hashed then,
    // and the others compared.
    if (k + SlotDistance < m_records.size()) {
        const TDevicenode &r = m_records[k + SlotDistance];
        for (const QString *text :
             {&r.SN, &r.TypeKey, &r.IP, &r.SortIP, &r.HardwareVersion, &r.SoftwareVersion, &r.ModelName})
            __builtin_prefetch(text->constData());
    }
    const std::size_t hash = serialHash(m_records[k].SN);
    m_hashes[k % m_hashes.size()] = hash;
    const std::vector<SerialSlot> &table = m_tree.m_serialSlots;
    // The run of slots a lookup reads may go on into the next line.
    if (!table.empty()) {
        const std::size_t mask = table.size() - 1;
        __builtin_prefetch(&table[hash & mask]);
        __builtin_prefetch(&table[(hash + 2) & mask]);
    }
}

// Only asks: a node met here is not read, since it may leave the tree
// before its record's turn.
void DeviceTreeModel::SerialLookahead::askNode(std::size_t k) const
{
    constexpr std::size_t Line = 64;
    const std::vector<SerialSlot> &table = m_tree.m_serialSlots;
    if (table.empty())
        return;
    const std::size_t hash = m_hashes[k % m_hashes.size()];
    const std::size_t mask = table.size() - 1;
    for (std::size_t s = hash & mask; table[s].node; s = (s + 1) & mask) {
        if (table[s].hash != hash)
            continue;
        const auto *node = reinterpret_cast<const char *>(table[s].node);
        const std::size_t bytes = passReadBytes();
        for (std::size_t at = 0; at < bytes; at += Line)
            __builtin_prefetch(node + at);
        return;
    }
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
