#include "core/device/devicenode.h"
#include "core/tree/devicetree.h"

#include "netsim/netdll_abi.h"

#include <QPersistentModelIndex>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>

TEST(PadIPForSort, PadsFourSteps)
{
    const std::pair<const char *, const char *> cases[] = {
        {"192.168.1.10", "192.168.001.010"},
        {"10.0.0.5", "010.000.000.005"},
        {"", "000000000000"},
        {"1.2", "001.002002002"},
        {"1234.5.6.7", "1234.005.006.007"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(PadIPForSort(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(DeviceDisplayName, FollowsTypeRules)
{
    struct Case {
        const char *type;
        quint32 capability;
        const char *sn;
        const char *expected;
    };
    const Case cases[] = {
        {"NewMux", 0x0208, "SN0417", "8*2Mux0417"},
        {"Qam", 0, "AB0042", "Qam0042"},
        {"Qam", 0, "42", "Qam42"},
        {"MultiEnc", 0x05, "X9999", "MultiEnc5-9999"},
        {"MuxScr", 0x8000, "0001", "SDIMuxScr0001"},
        {"MuxScr", 0, "0001", "MuxScr0001"},
        {"HDEnc4", 0x0100, "1234", "4SDEnc1234"},
        {"HDEnc4", 0x0000, "1234", "4HDEnc1234"},
        {"HDEnc", 0x8000, "H0007", "HDEnc0007"},
        {"Vek", 0x0100, "V12345", "Vek2345"},
        {"IPEncMux", 0x8000, "IM0012", "IPEncMux0012"},
        {"Mux", 0, "", "Mux"},
        {"Unknown", 0, "123456", "Unknown3456"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DeviceDisplayName(c.type, c.capability, c.sn), QString::fromLatin1(c.expected))
            << c.type;
    EXPECT_EQ(DeviceDisplayName("HDEnc4", 0x0200, "1234", "kept"), "kept");
}

TEST(NodeCaption, FollowsSortKey)
{
    TDevicenode r;
    r.Name = "Qam0042";
    r.SN = "AB0042";
    r.IP = "10.1.1.1";
    EXPECT_EQ(NodeCaption(r, SortByName), "Qam0042");
    EXPECT_EQ(NodeCaption(r, SortBySN), "Qam0042 SN:AB0042");
    EXPECT_EQ(NodeCaption(r, SortByIP), "Qam0042 IP:10.1.1.1");
}

TEST(DeviceTree, RootsDescribeLeavesAndIdentity)
{
    DeviceTreeModel tree;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->caption(), "Local");
    EXPECT_EQ(root->child(1)->record().ParentName, RootName);

    auto rec = std::make_unique<TDevicenode>();
    rec->Name = "Qam0042";
    rec->IP = "10.0.0.1";
    rec->Level = 2;
    DeviceTreeNode *dev = tree.addNode(root->child(0), std::move(rec), "Qam0042", ImageNormal);
    AddDescribeNodes(tree, dev);
    ASSERT_EQ(dev->childCount(), 1);  // empty SN: only the IP leaf
    EXPECT_EQ(dev->child(0)->caption(), "IP:10.0.0.1");
    EXPECT_EQ(dev->child(0)->record().Level, 3);
    EXPECT_EQ(dev->child(0)->imageIndex(), ImageDescribe);

    TDevicenode equalCopy = dev->record();
    EXPECT_EQ(FindNodeIndex(&dev->record(), tree), 2);  // root, Local, device
    EXPECT_EQ(FindNodeIndex(&equalCopy, tree), -1);
}

TEST(DeviceTree, InsertDeviceNodePicksLatestMatchingParent)
{
    DeviceTreeModel tree;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    auto group = [](const char *name) {
        auto r = std::make_unique<TDevicenode>();
        r->Name = name;
        r->ParentName = RootName;
        r->Level = 1;
        return r;
    };
    DeviceTreeNode *second = tree.addNode(root, group("Local"), "Local", ImageGroup);
    auto dev = std::make_unique<TDevicenode>();
    dev->Name = "Enc0001";
    dev->ParentName = "Local";
    dev->Level = 2;
    DeviceTreeNode *placed = InsertDeviceNode(tree, std::move(dev));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->parent(), second);

    auto orphan = std::make_unique<TDevicenode>();
    orphan->Name = "X";
    orphan->ParentName = "Nowhere";
    orphan->Level = 2;
    EXPECT_EQ(InsertDeviceNode(tree, std::move(orphan)), nullptr);
}

TEST(DeviceRecordFromNet, CopiesEveryFieldTheLibraryFills)
{
    TDevicenode r;
    r.SN = "SIM1010";
    r.Name = "Vek1010";
    r.ModelName = "SIM-VEK";
    r.IP = "192.168.10.20";
    r.SortIP = "192.168.010.020";
    r.TypeKey = "Vek";
    r.HardwareVersion = "1.2.0";
    r.SoftwareVersion = "1.3.0";
    r.ParentName = "Local";
    r.Online = 1;
    r.Level = 2;
    r.AlarmWord = 0x8000000100000002ull;
    r.Capability = 0xA1B2C3D4;
    r.MarkFlag = 1;
    r.CardType = {0x80, 0x81, 0x81, 0, 0x81, 0};
    r.SlotInfo = {1, 2, 3, 4, 5, 6};
    r.CardVersion = {0, 7, 0, 0xFFFFFFFF, 0, 9};
    NetDeviceRecord net;
    DeviceRecordToNet(r, net);
    EXPECT_EQ(DeviceRecordFromNet(net), r);
}

TEST(DeviceRecordFromNet, TextsStayInsideTheirCapacity)
{
    NetDeviceRecord net;
    std::memset(&net, 0, sizeof net);
    // A length word past the capacity and no terminator: read the capacity only.
    net.sn.length = 100000;
    std::memset(net.sn.chars, 'A', sizeof net.sn.chars);
    // A length word longer than the zero-terminated text: stop at the zero.
    net.ip.length = 20;
    std::memcpy(net.ip.chars, "10.0.0.1", 9);
    // Bytes above 127 come back unchanged.
    net.modelName.length = 2;
    net.modelName.chars[0] = char(0xE9);
    net.modelName.chars[1] = char(0xFF);
    const TDevicenode r = DeviceRecordFromNet(net);
    EXPECT_EQ(r.SN, QString(NET_TEXT_CAPACITY, QLatin1Char('A')));
    EXPECT_EQ(r.IP, "10.0.0.1");
    EXPECT_EQ(r.ModelName.toLatin1(), QByteArray("\xE9\xFF"));

    TDevicenode longText;
    longText.SN = QString(200, QLatin1Char('S'));
    DeviceRecordToNet(longText, net);
    EXPECT_EQ(net.sn.length, uint32_t(NET_TEXT_CAPACITY - 1));
    EXPECT_EQ(net.sn.chars[NET_TEXT_CAPACITY - 1], '\0');
}

// The inserter's index must pick the latest parent in tree order, not the
// latest inserted: here the later insertion sits earlier in the tree.
TEST(DeviceTree, InserterAgreesWithInsertDeviceNodeOnTreeOrder)
{
    auto record = [](const char *name, const char *parent, int level) {
        auto r = std::make_unique<TDevicenode>();
        r->Name = name;
        r->ParentName = parent;
        r->Level = qint16(level);
        return r;
    };
    auto build = [&](DeviceTreeModel &tree) {
        DeviceTreeNode *root = CreateTreeRoots(tree);
        DeviceTreeNode *local = root->child(0), *remote = root->child(1);
        tree.addNode(remote, record("P", "Remote", 2), "P", ImageOffline);
        tree.addNode(local, record("P", "Local", 2), "P", ImageOffline);  // earlier in tree order
    };
    DeviceTreeModel scanned, indexed;
    build(scanned);
    build(indexed);
    DeviceNodeInserter inserter(indexed);
    // The second P under Local is added through the inserter this time.
    inserter.insert(record("P", "Local", 2));
    InsertDeviceNode(scanned, record("P", "Local", 2));
    DeviceTreeNode *a = InsertDeviceNode(scanned, record("leaf", "P", 3));
    DeviceTreeNode *b = inserter.insert(record("leaf", "P", 3));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->parent()->parent()->caption(), "Remote");
    EXPECT_EQ(b->parent()->parent()->caption(), "Remote");
    EXPECT_EQ(FindNodeIndex(&a->record(), scanned), FindNodeIndex(&b->record(), indexed));
    // A new first root comes before everything: it is never the latest.
    inserter.insert(record("P", "null", 0));
    EXPECT_EQ(inserter.insert(record("leaf2", "P", 3))->parent()->parent()->caption(), "Remote");
}

// The inserter reads a list written in tree order without an index, and must
// still place every record where a walk of the tree would: the latest node in
// tree order with the parent's name at the parent's depth. Each case is a
// list of "name<parent:level" records (level -1: not known).
TEST(DeviceTree, InserterPlacesEachRecordWhereAWalkWould)
{
    struct Line {
        const char *name;
        const char *parent;
        int level;
    };
    const std::vector<std::vector<Line>> cases = {
        // In tree order, with twins: the later twin is the parent.
        {{"R", "null", 0}, {"L", "R", 1}, {"A", "L", 2}, {"x", "A", 3}, {"A", "L", 2}, {"y", "A", 3}},
        // A parent on an earlier branch: the new node leaves the order.
        {{"R", "null", 0}, {"L", "R", 1}, {"A", "L", 2}, {"B", "L", 2}, {"x", "A", 3}, {"C", "L", 2},
         {"y", "A", 3}, {"z", "C", 3}},
        // A deeper node whose parent sits off the last path, then an orphan.
        {{"R", "null", 0}, {"L", "R", 1}, {"A", "L", 2}, {"x", "A", 3}, {"M", "R", 1}, {"q", "x", 4},
         {"o", "Nowhere", 2}, {"w", "M", 2}},
        // A second root goes first; a level not known takes any depth.
        {{"R", "null", 0}, {"L", "R", 1}, {"S", "null", 0}, {"A", "L", 2}, {"u", "A", -1},
         {"v", "R", -1}, {"T", "S", 1}},
        // A twin under a second root lies earlier in tree order than the first.
        {{"R", "null", 0}, {"T", "R", 1}, {"S", "null", 0}, {"T", "S", 1}, {"x", "T", 2}},
        // The level not known first, then in order again.
        {{"R", "null", 0}, {"L", "R", 1}, {"u", "L", -1}, {"A", "L", 2}, {"x", "A", 3}},
    };
    auto record = [](const Line &l) {
        auto r = std::make_unique<TDevicenode>();
        r->Name = l.name;
        r->ParentName = l.parent;
        r->Level = qint16(l.level < 0 ? 0 : l.level);
        return r;
    };
    // The walk's rule for a record whose level is not known.
    auto underLatestNamed = [](DeviceTreeModel &tree, std::unique_ptr<TDevicenode> r) -> DeviceTreeNode * {
        DeviceTreeNode *parent = nullptr;
        tree.forEach([&](DeviceTreeNode *n) {
            if (n->record().Name == r->ParentName)
                parent = n;
            return true;
        });
        if (!parent)
            return nullptr;
        const QString caption = r->Name;
        return tree.addNode(parent, std::move(r), caption, ImageOffline);
    };
    auto outline = [](const DeviceTreeModel &tree) {
        QStringList out;
        tree.forEach([&](DeviceTreeNode *n) {
            out << QString::number(n->depth()) + n->caption();
            return true;
        });
        return out.join(u' ');
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        DeviceTreeModel walked, indexed;
        DeviceNodeInserter inserter(indexed);
        for (const Line &l : cases[c]) {
            const bool known = l.level >= 0;
            const bool byWalk = known ? InsertDeviceNode(walked, record(l)) != nullptr
                                      : underLatestNamed(walked, record(l)) != nullptr;
            const bool byInserter = known ? inserter.insert(record(l)) != nullptr
                                          : inserter.insertUnderNamedParent(record(l)) != nullptr;
            EXPECT_EQ(byWalk, byInserter) << "case " << c << ", record " << l.name;
        }
        EXPECT_EQ(outline(indexed), outline(walked)) << "case " << c;
    }
}

// A sort that moves nothing tells views nothing; one that moves nodes in
// several lists tells them once.
TEST(DeviceTree, SortAllChangesTheLayoutOnceOrNotAtAll)
{
    DeviceTreeModel tree;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    for (DeviceTreeNode *group : {root->child(0), root->child(1)})
        for (const char *name : {"b", "a", "c"})
            tree.addNode(group, nullptr, name, ImageOffline);
    int layouts = 0;
    QObject::connect(&tree, &QAbstractItemModel::layoutChanged, [&layouts] { ++layouts; });
    const auto byCaption = [](const DeviceTreeNode *a, const DeviceTreeNode *b) { return a->caption() < b->caption(); };
    tree.sortAll(byCaption);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(root->child(0)->child(0)->caption(), "a");
    EXPECT_EQ(root->child(1)->child(2)->caption(), "c");
    EXPECT_EQ(root->child(1)->child(2)->row(), 2);
    tree.sortAll(byCaption);
    EXPECT_EQ(layouts, 1);
}

// Removing scattered nodes: one removal per run of adjacent siblings, a node
// inside a removed subtree goes with it, the rows left are renumbered.
TEST(DeviceTree, RemoveNodesByRuns)
{
    DeviceTreeModel tree;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    DeviceTreeNode *local = root->child(0);
    std::vector<DeviceTreeNode *> nodes;
    for (int i = 0; i < 8; ++i)
        nodes.push_back(tree.addNode(local, nullptr, QString::number(i), ImageOffline));
    DeviceTreeNode *leaf = tree.addNode(nodes[6], nullptr, "leaf", ImageDescribe);
    int removals = 0;
    QObject::connect(&tree, &QAbstractItemModel::rowsRemoved, [&removals] { ++removals; });
    tree.removeNodes({nodes[1], nodes[2], leaf, nodes[4], nodes[6], nodes[7]});
    EXPECT_EQ(removals, 3);  // rows 1-2, row 4, rows 6-7 (the leaf goes with its parent)
    ASSERT_EQ(local->childCount(), 3);
    QStringList left;
    for (int i = 0; i < local->childCount(); ++i) {
        left << local->child(i)->caption();
        EXPECT_EQ(local->child(i)->row(), i);
    }
    EXPECT_EQ(left, QStringList({"0", "3", "5"}));
}

// Clear Offline Devices: an offline device whose window is open stays, and
// so does every node above it, whose removal would take it along (a device
// added by address under another device's leaf).
TEST(DeviceTree, ClearOfflineKeepsWhatHoldsAnOpenDevice)
{
    struct Case {
        const char *name;
        bool outerOpen, innerOpen;
        bool outerStays, innerStays;
    };
    const Case cases[] = {
        {"inner open", false, true, true, true},
        {"outer open", true, false, true, false},
        {"none open", false, false, false, false},
        {"both open", true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceTreeModel tree;
        DeviceTreeNode *local = CreateTreeRoots(tree)->child(0);
        DeviceTreeNode *outer = tree.addNode(local, nullptr, "outer", ImageOffline);
        DeviceTreeNode *leaf = tree.addNode(outer, nullptr, "IP:10.0.0.1", ImageParent);
        DeviceTreeNode *inner = tree.addNode(leaf, nullptr, "inner", ImageOffline);
        const DeviceTreeNode *online = tree.addNode(local, nullptr, "online", ImageNormal);
        const auto open = [&](const DeviceTreeNode *n) {
            return (n == outer && c.outerOpen) || (n == inner && c.innerOpen);
        };
        const std::vector<DeviceTreeNode *> kept = ClearOfflineDevices(tree, open);
        EXPECT_EQ(tree.indexOfNode(outer) >= 0, c.outerStays);
        EXPECT_EQ(tree.indexOfNode(inner) >= 0, c.innerStays);
        EXPECT_GE(tree.indexOfNode(online), 0);
        // Only the open devices are told, each still in the tree.
        std::vector<DeviceTreeNode *> told;
        if (c.innerOpen)
            told.push_back(inner);
        if (c.outerOpen)
            told.push_back(outer);
        EXPECT_EQ(kept, told);
    }
}

// Scattered removals in a list and in a list below it: every index held across
// them, and every parent a view asks for afterwards, names the node's true row.
TEST(DeviceTree, RemoveNodesKeepsHeldIndexesAndParentsTrue)
{
    DeviceTreeModel tree;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    DeviceTreeNode *local = root->child(0);
    std::vector<DeviceTreeNode *> nodes, leaves;
    for (int i = 0; i < 12; ++i) {
        nodes.push_back(tree.addNode(local, nullptr, QString::number(i), ImageOffline));
        leaves.push_back(tree.addNode(nodes.back(), nullptr, "leaf" + QString::number(i), ImageDescribe));
        tree.addNode(nodes.back(), nullptr, "other" + QString::number(i), ImageDescribe);
    }
    std::vector<QPersistentModelIndex> held;
    for (DeviceTreeNode *n : nodes)
        held.emplace_back(tree.indexOf(n));
    for (DeviceTreeNode *l : leaves)
        held.emplace_back(tree.indexOf(l));
    tree.removeNodes({nodes[1], nodes[3], nodes[4], nodes[7], leaves[9], nodes[10], leaves[11]});

    QStringList left;
    for (int i = 0; i < local->childCount(); ++i) {
        const DeviceTreeNode *n = local->child(i);
        left << n->caption();
        EXPECT_EQ(n->row(), i);
        for (int c = 0; c < n->childCount(); ++c) {
            EXPECT_EQ(n->child(c)->row(), c);
            EXPECT_EQ(tree.parent(tree.indexOf(n->child(c))).row(), i);
        }
    }
    EXPECT_EQ(left, QStringList({"0", "2", "5", "6", "8", "9", "11"}));
    for (const QPersistentModelIndex &index : held) {
        if (!index.isValid())
            continue;
        const DeviceTreeNode *n = tree.nodeOf(index);
        EXPECT_EQ(index.row(), n->row()) << n->caption().toStdString();
        EXPECT_EQ(tree.index(index.row(), 0, index.parent()), QModelIndex(index)) << n->caption().toStdString();
    }
    EXPECT_FALSE(held[1].isValid());
    EXPECT_FALSE(held[12 + 9].isValid());
    EXPECT_TRUE(held[12 + 8].isValid());
    EXPECT_EQ(nodes[9]->childCount(), 1);
}

// The end of a pass visits exactly the device nodes the pass did not mark,
// also when nodes changed their slot in the list of device nodes meanwhile.
TEST(DeviceTree, DevicePassEndVisitsTheDevicesNotMarked)
{
    DeviceTreeModel tree;
    DeviceTreeNode *local = CreateTreeRoots(tree)->child(0);
    std::vector<DeviceTreeNode *> nodes;
    for (int i = 0; i < 7; ++i) {
        nodes.push_back(tree.addNode(local, nullptr, QString::number(i), ImageNormal));
        AddDescribeNodes(tree, nodes.back());
    }
    ASSERT_EQ(tree.deviceNodes().size(), 7u);  // the describe leaves are none

    struct Case {
        const char *name;
        std::function<void()> meanwhile;
        QStringList notSeen;
    };
    const Case cases[] = {
        {"nothing moved", [] {}, {"1", "3", "5", "6"}},
        // The last device node takes the slot of a marked one.
        {"a marked device node left", [&] { tree.removeNode(nodes[0]); }, {"1", "3", "5", "6"}},
        {"a marked node stopped being a device", [&] { tree.setImage(nodes[2], ImageParent); },
         {"1", "3", "5", "6"}},
        {"an unmarked device node left", [&] { tree.removeNode(nodes[1]); }, {"3", "5", "6"}},
        {"a device node came", [&] { tree.addNode(local, nullptr, "new", ImageOffline); },
         {"1", "3", "5", "6", "new"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.beginDevicePass();
        for (int i : {0, 2, 4})
            tree.markSeen(local->child(i));
        c.meanwhile();
        QStringList notSeen;
        tree.forEachDeviceNotSeen([&notSeen](DeviceTreeNode *n) { notSeen << n->caption(); });
        notSeen.sort();
        EXPECT_EQ(notSeen, c.notSeen);
        for (std::size_t slot = 0; slot < tree.deviceNodes().size(); ++slot)
            EXPECT_EQ(tree.deviceNodes()[slot]->deviceSlot(), int(slot));
        // Back to the seven devices.
        tree.removeChildren(local);
        nodes.clear();
        for (int i = 0; i < 7; ++i)
            nodes.push_back(tree.addNode(local, nullptr, QString::number(i), ImageNormal));
    }
}

// Nodes put in by a rebuild (the device list load) are indexed at its end:
// found by serial number, the first in tree order among equal ones.
TEST(DeviceTree, RebuiltTreeIsFoundBySerialNumber)
{
    DeviceTreeModel tree;
    CreateTreeRoots(tree);
    std::vector<DeviceTreeNode *> added;
    {
        DeviceTreeModel::Rebuild rebuild(tree);
        DeviceTreeNode *root = tree.addNode(nullptr, nullptr, RootName, ImageRoot);
        DeviceTreeNode *local = tree.addNode(root, nullptr, NodeKind::Local, ImageGroup);
        for (const char *sn : {"A1", "B2", "A1"}) {
            auto record = std::make_unique<TDevicenode>();
            record->SN = QString::fromLatin1(sn);
            added.push_back(tree.addNode(local, std::move(record), QString::fromLatin1(sn), ImageOffline));
        }
        EXPECT_TRUE(tree.deviceNodes().empty());  // not before the rebuild ends
    }
    EXPECT_EQ(tree.firstNodeWithSerial(QStringLiteral("A1")), added[0]);
    EXPECT_EQ(tree.firstNodeWithSerial(QStringLiteral("B2")), added[1]);
    EXPECT_EQ(tree.firstNodeWithSerial(QStringLiteral("C3")), nullptr);
    EXPECT_EQ(tree.deviceNodes().size(), 3u);
    tree.removeNode(added[0]);
    EXPECT_EQ(tree.firstNodeWithSerial(QStringLiteral("A1")), added[2]);
}

// A pass's lookups asked ahead answer as lookups one at a time would, while
// the tree changes under them: nodes removed and added, a serial number
// changed in place, serial numbers held twice, empty or unknown.
TEST(DeviceTree, LookaheadAnswersAsEachLookupWould)
{
    DeviceTreeModel tree;
    DeviceTreeNode *local = CreateTreeRoots(tree)->child(0);
    DeviceTreeNode *remote = tree.firstNode()->child(1);
    const auto add = [&tree](DeviceTreeNode *group, const QString &sn) {
        auto record = std::make_unique<TDevicenode>();
        record->SN = sn;
        return tree.addNode(group, std::move(record), QString(), ImageNormal);
    };
    for (int i = 0; i < 120; ++i)  // twenty serial numbers twice
        add(remote, QStringLiteral("S%1").arg(i % 100));
    std::vector<TDevicenode> pass(150);
    for (std::size_t k = 0; k < pass.size(); ++k)
        pass[k].SN = k % 7 == 3 ? QString() : QStringLiteral("S%1").arg((k * 37) % 130);
    DeviceTreeModel::SerialLookahead lookahead(tree, pass);
    for (std::size_t k = 0; k < pass.size(); ++k) {
        const QString &ahead = pass[std::min(k + 3, pass.size() - 1)].SN;
        if (k % 4 == 1) {
            // The node a record a few places on will look for goes...
            if (DeviceTreeNode *met = tree.firstNodeWithSerial(ahead))
                tree.removeNode(met);
        } else if (k % 4 == 3) {
            // ...or one comes before it in tree order.
            add(local, ahead);
        }
        if (k == 40)  // changed without telling the index
            remote->child(remote->childCount() - 1)->record().SN = pass[k + 4].SN;
        ASSERT_EQ(lookahead.nodeFor(k), tree.firstNodeWithSerial(pass[k].SN)) << k;
    }
}

// Removals in any order leave every other node found by its serial number.
TEST(DeviceTree, SerialIndexSurvivesManyRemovals)
{
    DeviceTreeModel tree;
    DeviceTreeNode *local = CreateTreeRoots(tree)->child(0);
    std::vector<DeviceTreeNode *> nodes;
    for (int i = 0; i < 300; ++i) {
        auto record = std::make_unique<TDevicenode>();
        record->SN = QStringLiteral("S%1").arg(i % 250);  // fifty serial numbers twice
        nodes.push_back(tree.addNode(local, std::move(record), QString::number(i), ImageNormal));
    }
    std::vector<bool> gone(nodes.size());
    for (std::size_t k = 0; k < nodes.size(); k += 3) {
        const std::size_t i = (k * 7) % nodes.size();
        if (gone[i])
            continue;
        tree.removeNode(nodes[i]);
        gone[i] = true;
    }
    for (int sn = 0; sn < 250; ++sn) {
        DeviceTreeNode *expected = nullptr;
        for (std::size_t i = 0; i < nodes.size() && !expected; ++i)
            if (!gone[i] && int(i % 250) == sn)
                expected = nodes[i];
        EXPECT_EQ(tree.firstNodeWithSerial(QStringLiteral("S%1").arg(sn)), expected) << sn;
    }
}

// A node outside the tree is never listed, whatever image it is given.
TEST(DeviceTree, OnlyNodesInTheTreeAreListedAsDevices)
{
    DeviceTreeModel tree;
    DeviceTreeNode *local = CreateTreeRoots(tree)->child(0);
    auto detached = DeviceTreeModel::makeDetachedNode(nullptr, QStringLiteral("d"), ImageGroup);
    tree.setImage(detached.get(), ImageNormal);
    tree.setSerial(detached.get(), QStringLiteral("D1"));
    EXPECT_TRUE(tree.deviceNodes().empty());
    EXPECT_EQ(tree.firstNodeWithSerial(QStringLiteral("D1")), nullptr);
    DeviceTreeNode *in = tree.addSubtree(local, std::move(detached));
    ASSERT_EQ(tree.deviceNodes().size(), 1u);
    EXPECT_EQ(tree.firstNodeWithSerial(QStringLiteral("D1")), in);
    tree.removeNode(in);
    EXPECT_TRUE(tree.deviceNodes().empty());
    EXPECT_EQ(tree.firstNodeWithSerial(QStringLiteral("D1")), nullptr);
}

// A batch tells a view the rows from the first changed sibling to the last,
// where they stand when the batch closes: after a sort, and after a removal
// that moved them (first -1: the bounds are not pinned).
TEST(DeviceTree, BatchTellsTheRowsOfTheChangedSiblings)
{
    struct Case {
        const char *name;
        std::function<void(DeviceTreeModel &, DeviceTreeNode *)> meanwhile;
        int first, last;
    };
    const std::vector<Case> cases = {
        {"nothing else", [](DeviceTreeModel &, DeviceTreeNode *) {}, 3, 7},
        {"reversed", [](DeviceTreeModel &tree, DeviceTreeNode *group) {
             tree.sortChildren(group, [](const DeviceTreeNode *a, const DeviceTreeNode *b) {
                 return a->caption().toInt() > b->caption().toInt();
             });
         }, 2, 6},
        {"row 0 removed", [](DeviceTreeModel &tree, DeviceTreeNode *group) {
             tree.removeNode(group->child(0));
         }, -1, -1},  // bounds not pinned: only that both rows are told
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceTreeModel tree;
        DeviceTreeNode *group = CreateTreeRoots(tree)->child(0);
        for (int i = 0; i < 10; ++i)
            tree.addNode(group, nullptr, QString::number(i), ImageOffline);
        DeviceTreeNode *third = group->child(3), *seventh = group->child(7);
        std::vector<std::pair<QModelIndex, QModelIndex>> told;
        QObject::connect(&tree, &QAbstractItemModel::dataChanged,
                         [&told](const QModelIndex &a, const QModelIndex &b) { told.emplace_back(a, b); });
        {
            DeviceTreeModel::ChangeBatch batch(tree);
            tree.setImage(seventh, ImageAlarm);
            tree.setImage(third, ImageAlarm);
            c.meanwhile(tree, group);
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(tree.nodeOf(told[0].first.parent()), group);
        EXPECT_LE(told[0].first.row(), std::min(third->row(), seventh->row()));
        EXPECT_GE(told[0].second.row(), std::max(third->row(), seventh->row()));
        EXPECT_EQ(tree.nodeOf(told[0].first), group->child(told[0].first.row()));
        EXPECT_EQ(tree.nodeOf(told[0].second), group->child(told[0].second.row()));
        if (c.first >= 0) {
            EXPECT_EQ(told[0].first.row(), c.first);
            EXPECT_EQ(told[0].second.row(), c.last);
        }
    }
}
