/*
 * Runs discovery records through the merge code and checks what becomes of the device tree, the
 * alarm log and the list of forbidden addresses. Records built by found() go through the fixture's
 * merge() into a real DeviceTreeModel. Results are then read from its nodes, from the vectors of a
 * recording main window sink and from App(). The sink pointer, the App() settings and the
 * discovery library are global, so the fixture resets them around each test. Many tests depend on
 * the order of passes, because a node's state index carries a mark from one pass to the next.
 */
#include "core/discovery/discovery.h"
#include "core/discovery/merge.h"
#include "core/messages/mainmessages.h"
#include "core/settings/appstate.h"
#include "core/tree/devicetree.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Stands in for the main window and keeps what the code under test sends it, in order of arrival.
// A test with several passes must clear a vector or compare its size to tell one pass's output
// from the next.
class MergeSink : public MainWindowSink {
public:
    std::vector<TMessageBoxRequest> boxes;
    std::vector<TProgressReport> progress;
    std::vector<TLogStruct> alarms;
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        boxes.push_back(r);
        // Answering at once lets the caller go on without an operator; the request itself stays in
        // boxes for the test to read.
        return ResultOk;
    }
    void showProgress(const TProgressReport &r) override { progress.push_back(r); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &record, quint8 kind) override
    {
        // The kind is tested before the variant is opened, since std::get throws if the record
        // holds another alternative than TLogStruct.
        if (kind == LogKindAlarm)
            alarms.push_back(std::get<TLogStruct>(record));
    }
    QStringList alarmTexts() const
    {
        QStringList t;
        for (const TLogStruct &a : alarms)
            t << a.Text;
        return t;
    }
};

// Builds a record as a discovery answer would deliver it. Name, ParentName, Level and Online stay
// at their defaults because a merge pass has to fill them; tests that call InsertFoundDevice
// directly set Name and Online themselves.
TDevicenode found(const QString &type, const QString &sn, const QString &ip, quint64 alarm = 0)
{
    TDevicenode r;
    r.TypeKey = type;
    r.SN = sn;
    r.IP = ip;
    r.SortIP = PadIPForSort(ip);
    r.AlarmWord = alarm;
    r.SoftwareVersion = QStringLiteral("1.0");
    return r;
}

// Returning false from the callback ends the walk, so with duplicate serials this gives the first
// device in tree order. The isDeviceNode() test keeps groups and leaves from being taken for the
// device. The result is null when no device has the serial, so a test that dereferences it
// directly relies on the device being there.
DeviceTreeNode *nodeBySN(const DeviceTreeModel &tree, const QString &sn)
{
    DeviceTreeNode *hit = nullptr;
    tree.forEach([&](DeviceTreeNode *n) {
        if (n->record().SN == sn && n->isDeviceNode()) {
            hit = n;
            return false;
        }
        return true;
    });
    return hit;
}

// Captions come in child order, so a comparison with a list also checks that the IP leaf stands
// before the SN leaf.
QStringList childCaptions(const DeviceTreeNode *n)
{
    QStringList c;
    for (int i = 0; i < n->childCount(); ++i)
        c << n->child(i)->caption();
    return c;
}

class MergeTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so sink and tree start empty; just the global
    // state needs resetting here.
    void SetUp() override
    {
        SetMainWindowSink(&sink);
        App().forbiddenIPs.clear();
        App().logClearedFlag = false;
        App().sortKey = 0;
    }
    void TearDown() override
    {
        // The sink is a member of the fixture and dies with it, so the global pointer must be
        // dropped first. The library goes too, because its lambdas may capture locals of a test
        // body that has already ended.
        SetMainWindowSink(nullptr);
        SetDiscoveryLibrary(std::nullopt);
        App().sortKey = 0;
        App().logClearedFlag = false;
        App().forbiddenIPs.clear();
    }
    // The default mode is a broadcast, which ends with the offline sweep. Pass DiscoveryListen
    // when a test must see the marks or the online state as the pass itself left them.
    void merge(const std::vector<TDevicenode> &records, qint32 mode = DiscoveryBroadcast)
    {
        MergeDiscoveredDevices(tree, records, mode);
    }
    MergeSink sink;
    DeviceTreeModel tree;
};

const QString Qam = QStringLiteral("Qam");
// Expected captions join the type key and the last four characters of the serial: "Qam" with
// "AB0042" gives "Qam0042".
const QString SN1 = QStringLiteral("AB0042");
const QString SN2 = QStringLiteral("CD0077");
const QString IP1 = QStringLiteral("10.0.0.5");
const QString IP2 = QStringLiteral("10.0.0.9");

}  // namespace

TEST_F(MergeTest, NewDevicesGoUnderLocalWithLeavesImagesAndAlarms)
{
    merge({found(Qam, SN1, IP1), found(Qam, SN2, IP2, 0x80)});
    ASSERT_FALSE(tree.isEmpty());
    const DeviceTreeNode *root = tree.firstNode();
    EXPECT_EQ(root->caption(), QStringLiteral("RodEdavora"));
    const DeviceTreeNode *local = root->child(0);
    ASSERT_EQ(local->caption(), QStringLiteral("Local"));
    ASSERT_EQ(local->childCount(), 2);

    const DeviceTreeNode *a = local->child(0);
    EXPECT_EQ(a->caption(), QStringLiteral("Qam0042"));
    EXPECT_EQ(a->record().ParentName, QStringLiteral("Local"));
    // Levels count from the root at 0: "Local" is 1, a device below it 2.
    EXPECT_EQ(a->record().Level, 2);
    EXPECT_EQ(a->record().Online, 1);
    EXPECT_EQ(a->imageIndex(), ImageNormal);
    EXPECT_EQ(childCaptions(a), (QStringList{QStringLiteral("IP:10.0.0.5"), QStringLiteral("SN:AB0042")}));
    // A broadcast pass ends with the sweep, which negates this pass's marks.
    EXPECT_EQ(a->stateIndex(), -2);

    const DeviceTreeNode *b = local->child(1);
    EXPECT_EQ(b->imageIndex(), ImageAlarm);
    ASSERT_EQ(sink.alarms.size(), 1u);  // a new device without alarm logs nothing
    EXPECT_EQ(sink.alarms[0].Text, QStringLiteral(" ASI  InputLost"));
    // The code is the alarm word as four hex digits, so 0x80 becomes "0080".
    EXPECT_EQ(sink.alarms[0].Code, QStringLiteral("0080"));
    EXPECT_EQ(sink.alarms[0].SN, SN2);
    EXPECT_EQ(sink.alarms[0].Kind, QStringLiteral("Alarm"));
}

// Each case creates the device with a broadcast, then sends one changed record in a listen pass
// and checks that the same node was updated in place.
TEST_F(MergeTest, ChangesOfAKnownDevice)
{
    struct Case {
        const char *name;
        int sortKey;
        bool logCleared;
        quint64 firstAlarm;
        TDevicenode second;
        const char *caption;
        int image;
        QStringList logged;
        QStringList leaves;
    };
    const QStringList leaves1{QStringLiteral("IP:10.0.0.5"), QStringLiteral("SN:AB0042")};
    // Two rules decide the logged column. A changed alarm word gives one record that joins the
    // texts of its bits, so 0x80 | 0x08 yields both messages in a single line, and a change to 0
    // yields "Get Normal". An unchanged word is logged again only if the log was cleared and the
    // word is not 0.
    const Case cases[] = {
        {"type change renames", 0, false, 0, found(QStringLiteral("Scr"), SN1, IP1), "Scr0042",
         ImageNormal, {}, leaves1},
        {"new address with sort key 2", 2, false, 0, found(Qam, SN1, IP2),
         "Qam0042 IP:10.0.0.9", ImageNormal, {}, {QStringLiteral("IP:10.0.0.9"), QStringLiteral("SN:AB0042")}},
        {"new address with sort key 0", 0, false, 0, found(Qam, SN1, IP2), "Qam0042", ImageNormal,
         {}, {QStringLiteral("IP:10.0.0.9"), QStringLiteral("SN:AB0042")}},
        {"alarm raised", 0, false, 0, found(Qam, SN1, IP1, 0x80 | 0x08), "Qam0042", ImageAlarm,
         {QStringLiteral(" ASI  InputLost RF Output Error")}, leaves1},
        {"alarm cleared", 0, false, 0x80, found(Qam, SN1, IP1, 0), "Qam0042", ImageNormal,
         {QStringLiteral("Get Normal")}, leaves1},
        {"unchanged alarm logs nothing", 0, false, 0x80, found(Qam, SN1, IP1, 0x80), "Qam0042",
         ImageAlarm, {}, leaves1},
        {"unchanged alarm after Clear All Log", 0, true, 0x80, found(Qam, SN1, IP1, 0x80),
         "Qam0042", ImageAlarm, {QStringLiteral(" ASI  InputLost")}, leaves1},
        {"no alarm after Clear All Log", 0, true, 0, found(Qam, SN1, IP1, 0), "Qam0042",
         ImageNormal, {}, leaves1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.clear();
        // Key 2 puts the address into the caption, so a new address must change the caption as
        // well as the IP leaf; with key 0 just the leaf changes.
        App().sortKey = c.sortKey;
        App().logClearedFlag = false;
        merge({found(Qam, SN1, IP1, c.firstAlarm)});
        // The first pass logs an alarm of its own in the cases that start with 0x80; it must not
        // be counted with the second pass.
        sink.alarms.clear();
        // Set after the first pass so that the cleared log bears on the second pass alone.
        App().logClearedFlag = c.logCleared;
        merge({c.second}, DiscoveryListen);
        const DeviceTreeNode *n = nodeBySN(tree, SN1);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->caption(), QString::fromLatin1(c.caption));
        EXPECT_EQ(n->imageIndex(), c.image);
        // A listen pass marks a device it already knows with 1. No sweep follows to negate it,
        // unlike the -2 seen after a broadcast.
        EXPECT_EQ(n->stateIndex(), 1);
        EXPECT_EQ(sink.alarmTexts(), c.logged);
        EXPECT_EQ(childCaptions(n), c.leaves);
        // The leaves refer to their device by name, so the rename from "Qam0042" to "Scr0042" has
        // to reach them too.
        for (int i = 0; i < n->childCount(); ++i)
            EXPECT_EQ(n->child(i)->record().ParentName, n->record().Name);
        EXPECT_EQ(tree.nodeCount(), 6);  // root, two groups, device, two leaves
    }
}

// Follows the mark through several passes. A sweep negates a positive mark and takes a device
// offline if its mark is already negative, so a device goes offline at the second sweep after it
// was last seen, counting the sweep of the broadcast that saw it.
TEST_F(MergeTest, OfflineSweepAndListenOnlyDevices)
{
    merge({found(Qam, SN1, IP1), found(Qam, SN2, IP2)});
    // Broadcast without SN2: it was seen by that broadcast, so it is swept
    // offline only now (its mark was already negated).
    merge({found(Qam, SN1, IP1)});
    EXPECT_EQ(nodeBySN(tree, SN2)->imageIndex(), ImageOffline);
    EXPECT_EQ(nodeBySN(tree, SN2)->record().Online, 0);
    EXPECT_EQ(nodeBySN(tree, SN1)->imageIndex(), ImageNormal);

    // Seen by a listen pass only: stays online through the next broadcast.
    merge({found(Qam, SN2, IP2)}, DiscoveryListen);
    EXPECT_EQ(nodeBySN(tree, SN2)->imageIndex(), ImageNormal);
    merge({found(Qam, SN1, IP1)});
    EXPECT_EQ(nodeBySN(tree, SN2)->imageIndex(), ImageNormal);
    EXPECT_EQ(nodeBySN(tree, SN2)->record().Online, 1);
    // The previous sweep turned the listen mark negative, so this second broadcast without SN2
    // takes it offline.
    merge({found(Qam, SN1, IP1)});
    EXPECT_EQ(nodeBySN(tree, SN2)->imageIndex(), ImageOffline);

    // A listen pass never sweeps.
    merge({}, DiscoveryListen);
    // SN1 carries a negated mark from the last broadcast, so a sweep after this empty pass would
    // have taken it offline.
    EXPECT_EQ(nodeBySN(tree, SN1)->imageIndex(), ImageNormal);
}

TEST_F(MergeTest, EmptySerialIsSkippedAndSameRecordTwiceMakesOneNode)
{
    // The roots exist before the pass, which must use them as they are and not add a second
    // skeleton.
    CreateTreeRoots(tree);
    merge({found(Qam, QString(), IP1), found(Qam, SN1, IP1), found(Qam, SN1, IP1)});
    EXPECT_EQ(tree.firstNode()->caption(), QStringLiteral("RodEdavora"));
    EXPECT_EQ(tree.firstNode()->record().TypeKey, QStringLiteral("Console"));
    EXPECT_EQ(tree.firstNode()->child(0)->childCount(), 1);
    // One root, two groups, one device and its two leaves. A node for the empty serial or for the
    // repeated record would raise the count.
    EXPECT_EQ(tree.nodeCount(), 6);
}

TEST_F(MergeTest, LocalGroupIsRecreatedWhenMissing)
{
    DeviceTreeNode *root = CreateTreeRoots(tree);
    tree.removeNode(root->child(0));  // "Local"
    merge({found(Qam, SN1, IP1)});
    ASSERT_EQ(root->childCount(), 2);
    // The new group is appended after "Remote", so it is child 1 here and not child 0 as in a
    // fresh tree.
    const DeviceTreeNode *local = root->child(1);
    EXPECT_EQ(local->caption(), QStringLiteral("Local"));
    EXPECT_EQ(local->record().ParentName, QStringLiteral("RodEdavora"));
    EXPECT_EQ(local->record().Level, 1);
    EXPECT_EQ(local->child(0)->record().ParentName, QStringLiteral("Local"));
}

TEST_F(MergeTest, DescribeLeavesComeBackOnANodeWithOne)
{
    merge({found(Qam, SN1, IP1)});
    DeviceTreeNode *n = nodeBySN(tree, SN1);
    // Removes the SN leaf and leaves the IP leaf, so the device has one leaf where a full set has
    // two.
    tree.removeNode(n->child(1));
    std::vector<DeviceTreeNode *> selected;
    MergeDiscoveredDevices(tree, {found(Qam, SN1, IP1)}, DiscoveryListen,
                           MergeHooks{{}, [&](DeviceTreeNode *s) { selected.push_back(s); }});
    EXPECT_EQ(childCaptions(n), (QStringList{QStringLiteral("IP:10.0.0.5"), QStringLiteral("SN:AB0042")}));
    // The second hook is called once for the device, not once for each rebuilt leaf, and gets the
    // last leaf. The first hook is left empty, which the pass has to accept.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], n->child(1));
}

// For a "Vek" the alarm state comes from the card type and card version of each slot. The
// library's word 0x5 is replaced by 0 while no slot reports an alarm.
TEST_F(MergeTest, VekChassisIsJudgedBySlotWords)
{
    TDevicenode vek = found(QStringLiteral("Vek"), SN1, IP1, 0x5);  // library word ignored
    merge({vek});
    const DeviceTreeNode *n = nodeBySN(tree, SN1);
    EXPECT_EQ(n->record().AlarmWord, 0u);
    EXPECT_EQ(n->imageIndex(), ImageNormal);
    EXPECT_TRUE(sink.alarms.empty());

    // Slot 1 holds card type 129 with bit 24 set, which reads as "Slot 1 Alarm: ChannelA". Bit 16
    // on the same card type, used further down in slot 0, reads as ChannelB.
    vek.CardType = {128, 129, 0, 0, 0, 0};
    vek.CardVersion = {0, 1u << 24, 0, 0, 0, 0};
    merge({vek}, DiscoveryListen);
    // The word is 1 for an alarm in slot 1, and also for one in slot 0 in the AddRemoteDevice
    // test, so it does not tell which slot is affected.
    EXPECT_EQ(n->record().AlarmWord, 1u);
    EXPECT_EQ(n->imageIndex(), ImageAlarm);
    EXPECT_EQ(sink.alarmTexts(), QStringList{QStringLiteral(" Slot 1 Alarm: ChannelA Video Input Lost ")});

    merge({vek}, DiscoveryListen);  // slot words unchanged
    EXPECT_EQ(sink.alarms.size(), 1u);

    // The card types stay and just the version words go to 0, which is enough to return the
    // chassis to normal.
    vek.CardVersion = {};
    merge({vek}, DiscoveryListen);
    EXPECT_EQ(sink.alarmTexts().last(), QStringLiteral("Get Normal"));
    EXPECT_EQ(n->imageIndex(), ImageNormal);

    // A new chassis with a slot alarm logs it, whatever the library's own word.
    TDevicenode other = found(QStringLiteral("Vek"), SN2, IP2, 0);
    other.CardType = {129, 0, 0, 0, 0, 0};
    other.CardVersion = {1u << 16, 0, 0, 0, 0, 0};
    merge({other}, DiscoveryListen);
    EXPECT_EQ(nodeBySN(tree, SN2)->imageIndex(), ImageAlarm);
    EXPECT_EQ(sink.alarmTexts().last(), QStringLiteral(" Slot 0 Alarm: ChannelB Video Input Lost "));
}

TEST_F(MergeTest, BroadcastProgressMovesFromPointFourToOne)
{
    std::vector<TDevicenode> many;
    // The address parts i / 250 and i % 250 keep each address distinct and each part below 250: i
    // = 1999 gives 10.1.7.249.
    for (int i = 0; i < 2000; ++i)
        many.push_back(found(Qam, QStringLiteral("SN%1").arg(i), QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250)));
    merge(many);
    EXPECT_TRUE(sink.progress.empty());  // new devices report nothing
    // Now all 2000 devices are known, and updating known devices is what reports progress.
    merge(many);
    ASSERT_FALSE(sink.progress.empty());
    // Far fewer reports than devices: the pass must not send one for each of the 2000 records.
    EXPECT_LE(sink.progress.size(), 301u);
    EXPECT_DOUBLE_EQ(sink.progress.front().Fraction, 0.4);
    // Starting at 0 lets the first fraction, 0.4, pass the same strictly rising test as the later
    // ones.
    double last = 0;
    for (const TProgressReport &p : sink.progress) {
        EXPECT_EQ(p.Status, QStringLiteral("RefreshingDeviceTree"));
        EXPECT_GT(p.Fraction, last);
        EXPECT_LT(p.Fraction, 1.0);
        last = p.Fraction;
    }
    const std::size_t reports = sink.progress.size();
    merge(many, DiscoveryListen);  // listen passes report nothing
    EXPECT_EQ(sink.progress.size(), reports);
}

// CheckIPConflicts compares the records of one pass with each other and takes no tree. An address
// is in conflict when two different serials claim it; a repeated record of one device is not a
// conflict.
TEST_F(MergeTest, IPConflictsOfOnePass)
{
    struct Case {
        const char *name;
        std::vector<TDevicenode> records;
        QStringList forbidden;
    };
    // In the last case SN2 clashes with both records of SN1, yet the address is expected in the
    // list once.
    const Case cases[] = {
        {"two serials, one address", {found(Qam, SN1, IP1), found(Qam, SN2, IP1)}, {IP1}},
        {"same record twice", {found(Qam, SN1, IP1), found(Qam, SN1, IP1)}, {}},
        {"different addresses", {found(Qam, SN1, IP1), found(Qam, SN2, IP2)}, {}},
        {"third record conflicts", {found(Qam, SN1, IP1), found(Qam, SN1, IP1), found(Qam, SN2, IP1)}, {IP1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        App().forbiddenIPs.clear();
        CheckIPConflicts(c.records);
        EXPECT_EQ(App().forbiddenIPs.items(), c.forbidden);
    }
}

// Here the records are held against devices already in the tree. ZZ9999 is unknown there, so it
// conflicts with SN1 at IP1 as long as SN1 is online.
TEST_F(MergeTest, IPConflictsOfAListenPassAgainstTheTree)
{
    merge({found(Qam, SN1, IP1), found(Qam, SN2, IP2)});
    DeviceTreeNode *first = tree.firstNode()->child(0);
    struct Case {
        const char *name;
        bool offlineFirst;
        std::vector<TDevicenode> records;
        QStringList forbidden;
    };
    const Case cases[] = {
        {"another serial at a known address", false, {found(Qam, QStringLiteral("ZZ9999"), IP1)}, {IP1}},
        {"the device itself", false, {found(Qam, SN1, IP1)}, {}},
        {"offline node is not tested", true, {found(Qam, QStringLiteral("ZZ9999"), IP1)}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        App().forbiddenIPs.clear();
        // The cases share one tree, so the online state is set for each of them and not just for
        // the offline case.
        nodeBySN(tree, SN1)->record().Online = c.offlineFirst ? 0 : 1;
        CheckIPConflictsListen(tree, c.records, first);
        EXPECT_EQ(App().forbiddenIPs.items(), c.forbidden);
    }
}

// The check is given the "Local" group as its start and must still reach a device below its
// sibling "Remote".
TEST_F(MergeTest, DevicesOfTheRemoteGroupAreTestedToo)
{
    merge({found(Qam, SN1, IP1)});
    DeviceTreeNode *remote = tree.firstNode()->child(1);
    auto rec = std::make_unique<TDevicenode>(found(Qam, SN2, IP2));
    rec->Name = QStringLiteral("Remote Qam0077");
    // Offline nodes are skipped by the check, so without this the conflict would not be found.
    rec->Online = 1;
    DeviceTreeNode *dev = InsertFoundDevice(tree, remote, std::move(rec));
    ASSERT_NE(dev, nullptr);
    CheckIPConflictsListen(tree, {found(Qam, QStringLiteral("ZZ9999"), IP2)}, tree.firstNode()->child(0));
    EXPECT_EQ(App().forbiddenIPs.items(), QStringList{IP2});
}

// InsertFoundDevice takes over the record and fills in its parent name and level, but uses Name
// and Online as the caller set them.
TEST_F(MergeTest, InsertFoundDevice)
{
    App().sortKey = 2;
    DeviceTreeNode *root = CreateTreeRoots(tree);
    DeviceTreeNode *remote = root->child(1);
    auto rec = std::make_unique<TDevicenode>(found(Qam, SN1, IP1, 0));
    rec->Name = QStringLiteral("Remote Qam0042");
    rec->Online = 1;
    DeviceTreeNode *n = InsertFoundDevice(tree, remote, std::move(rec));
    EXPECT_EQ(n->caption(), QStringLiteral("Remote Qam0042 IP:10.0.0.5"));
    EXPECT_EQ(n->imageIndex(), ImageNormal);
    EXPECT_EQ(n->record().ParentName, QStringLiteral("Remote"));
    EXPECT_EQ(n->record().Level, 2);
    // Inserting an online device with alarm word 0 logs "Get Normal", whereas a merge pass logs
    // nothing for a new device without an alarm.
    EXPECT_EQ(sink.alarmTexts(), QStringList{QStringLiteral("Get Normal")});
    EXPECT_EQ(n->childCount(), 2);

    // Under a describe leaf: the leaf becomes a parent node.
    DeviceTreeNode *leaf = n->child(0);
    // Online and SN are left unset: the node gets the offline image, no leaves and no log record.
    auto offline = std::make_unique<TDevicenode>();
    offline->Name = QStringLiteral("Remote ?");
    offline->IP = IP2;
    DeviceTreeNode *m = InsertFoundDevice(tree, leaf, std::move(offline));
    EXPECT_EQ(m->imageIndex(), ImageOffline);
    EXPECT_EQ(m->childCount(), 0);
    EXPECT_EQ(leaf->record().TypeKey, QStringLiteral("Parent"));
    EXPECT_EQ(leaf->imageIndex(), ImageParent);
    // The device is at level 2 and its leaf at 3, so a node below the leaf is at 4.
    EXPECT_EQ(m->record().Level, 4);
    EXPECT_EQ(sink.alarms.size(), 1u);
}

// Covers three outcomes: the device answers, the device stays silent, and the library cannot be
// loaded. The first two return true, so true does not mean that the device is online.
TEST_F(MergeTest, AddRemoteDeviceFillsTheRecordFromTheAnswer)
{
    TDevicenode answer = found(QStringLiteral("Vek"), QStringLiteral("XY1234"), IP1, 0);
    answer.CardType = {128, 0, 0, 0, 0, 0};
    // Bit 8 on card type 128 in slot 0 is an alarm, so AlarmWord must come out as 1 although the
    // answer's own word is 0.
    answer.CardVersion = {1u << 8, 0, 0, 0, 0, 0};
    answer.HardwareVersion = QStringLiteral("hw");
    std::vector<QString> asked;
    DiscoveryLibrary lib;
    lib.resolve = [](const char *) { return true; };
    lib.remoteUDP = [&](const QString &ip) -> std::optional<TDevicenode> {
        asked.push_back(ip);
        if (ip == IP1)
            return answer;
        return std::nullopt;
    };
    SetDiscoveryLibrary(lib);

    TDevicenode named;
    named.IP = IP1;
    named.Name = QStringLiteral("rack 3");
    EXPECT_TRUE(AddRemoteDevice(named));
    // A name given by the caller is kept after the type and a colon. Without one, the name is
    // built from the type and the last four characters of the serial, as for "Remote Vek1234"
    // below.
    EXPECT_EQ(named.Name, QStringLiteral("Remote Vek:rack 3"));
    EXPECT_EQ(named.SN, QStringLiteral("XY1234"));
    EXPECT_EQ(named.AlarmWord, 1u);
    EXPECT_EQ(named.Online, 1);
    EXPECT_EQ(named.HardwareVersion, QStringLiteral("hw"));

    TDevicenode unnamed;
    unnamed.IP = IP1;
    EXPECT_TRUE(AddRemoteDevice(unnamed));
    EXPECT_EQ(unnamed.Name, QStringLiteral("Remote Vek1234"));

    TDevicenode silent;
    silent.IP = IP2;
    silent.SN = QStringLiteral("old");
    EXPECT_TRUE(AddRemoteDevice(silent));
    EXPECT_EQ(silent.Online, 0);
    // A silent device loses the serial it had before the call, so an old serial is not kept for a
    // device that did not answer.
    EXPECT_TRUE(silent.SN.isEmpty());
    EXPECT_EQ(sink.progress.back().Status, QStringLiteral("Free"));
    EXPECT_EQ(sink.progress.back().DeviceName, QStringLiteral("Add Device"));

    lib.resolve = [](const char *) { return false; };
    SetDiscoveryLibrary(lib);
    EXPECT_FALSE(AddRemoteDevice(silent));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Text, QStringLiteral("CannotLoadDLL"));
    // The failing path has to end with "Free" as well, or the progress display would stay busy
    // after the message box.
    EXPECT_EQ(sink.progress.back().Status, QStringLiteral("Free"));
}

// A view is told once per pass, not once per node: a pass that changes the
// alarm word of many devices gives one change of the "Local" group's rows,
// and a first pass one insertion per device (its leaves come with it).
TEST_F(MergeTest, APassTellsViewsOncePerListOfSiblings)
{
    // This local tree hides the fixture's, and the merge() helper would fill that other one, so
    // the passes below call MergeDiscoveredDevices directly.
    DeviceTreeModel tree;
    std::vector<TDevicenode> pass;
    for (int i = 0; i < 50; ++i)
        pass.push_back(found("Qam", QStringLiteral("SN%1").arg(i), QStringLiteral("10.0.0.%1").arg(i)));
    int inserts = 0;
    QObject::connect(&tree, &QAbstractItemModel::rowsInserted, [&inserts] { ++inserts; });
    MergeDiscoveredDevices(tree, pass, DiscoveryBroadcast);
    // The skeleton is the root, "Local" and "Remote". The two leaves of a device must be attached
    // before its row is announced, or each would add an insertion of its own.
    EXPECT_EQ(inserts, 3 + 50);  // the skeleton, then one per device
    EXPECT_EQ(nodeBySN(tree, "SN7")->childCount(), 2);

    std::vector<std::pair<QModelIndex, QModelIndex>> changes;
    QObject::connect(&tree, &QAbstractItemModel::dataChanged,
                     [&changes](const QModelIndex &a, const QModelIndex &b) { changes.emplace_back(a, b); });
    for (TDevicenode &f : pass)
        f.AlarmWord = 0x80;
    MergeDiscoveredDevices(tree, pass, DiscoveryListen);
    // The lambda runs synchronously on emission, so the count is final once the pass returns. One
    // signal must span the rows from the first child to the last, checked by the two nodes below.
    ASSERT_EQ(changes.size(), 1u);
    const DeviceTreeNode *local = tree.firstNode()->child(0);
    EXPECT_EQ(tree.nodeOf(changes[0].first), local->child(0));
    EXPECT_EQ(tree.nodeOf(changes[0].second), local->child(local->childCount() - 1));
    EXPECT_EQ(nodeBySN(tree, "SN49")->imageIndex(), int(ImageAlarm));
}

// A pass finds its devices through the tree's index by serial number: whatever
// happened to the tree between two passes, the pass must meet the node a walk
// of the tree would have met.
TEST_F(MergeTest, APassFindsItsDevicesWhateverHappenedToTheTreeMeanwhile)
{
    const QString SN3 = QStringLiteral("EF0001");
    // Walks the whole tree and does not use the index, so it can show where the two disagree. Hits
    // come in tree order, the first being the node a pass has to meet.
    auto devicesWithSerial = [this](const QString &sn) {
        std::vector<DeviceTreeNode *> hits;
        tree.forEach([&](DeviceTreeNode *n) {
            if (n->isDeviceNode() && n->record().SN == sn)
                hits.push_back(n);
            return true;
        });
        return hits;
    };
    // meanwhile changes the tree between passes, pass is then merged in listen mode, and check
    // looks at the result before further broadcasts change the marks.
    struct Case {
        const char *name;
        std::function<void()> meanwhile;
        std::vector<TDevicenode> pass;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the operator renamed the address leaf",
         [&] {
             const DeviceTreeNode *leaf = nodeBySN(tree, SN1)->child(0);
             ASSERT_TRUE(tree.setData(tree.indexOf(leaf), QStringLiteral("IP:mine"), Qt::EditRole));
         },
         {found(Qam, SN1, IP1)},
         [&] { EXPECT_EQ(childCaptions(nodeBySN(tree, SN1)), (QStringList{"IP:10.0.0.5", "SN:AB0042"})); }},
        {"the device's node was removed",
         [&] { tree.removeNode(nodeBySN(tree, SN1)); },
         {found(Qam, SN1, IP1, 0x80)},
         [&] {
             ASSERT_EQ(devicesWithSerial(SN1).size(), 1u);
             // The mark 2 shows a newly made node; a known device met by a listen pass would have
             // 1. The index must therefore have dropped the removed node.
             EXPECT_EQ(devicesWithSerial(SN1)[0]->stateIndex(), 2);
             EXPECT_EQ(devicesWithSerial(SN1)[0]->imageIndex(), ImageAlarm);
         }},
        {"a node with the same serial number came to stand first in tree order",
         [&] {
             DeviceTreeNode *root = tree.firstNode();
             auto twin = std::make_unique<TDevicenode>(found(Qam, SN1, IP1));
             twin->Name = QStringLiteral("Remote Qam0042");
             twin->Online = 1;
             InsertFoundDevice(tree, root->child(1), std::move(twin));
             // The twin is added under "Remote", behind the original. Sorting moves it to the
             // front without adding or removing a node, and the index has to follow that too.
             tree.sortChildren(root, [](const DeviceTreeNode *a, const DeviceTreeNode *b) {
                 return a->caption() > b->caption();  // "Remote" before "Local"
             });
         },
         {found(Qam, SN1, IP1, 0x80)},
         [&] {
             const auto twins = devicesWithSerial(SN1);
             ASSERT_EQ(twins.size(), 2u);
             EXPECT_EQ(twins[0]->record().ParentName, QStringLiteral("Remote"));
             EXPECT_EQ(twins[0]->imageIndex(), ImageAlarm);
             // The record raises the alarm on the first twin alone; the second keeps its old
             // state.
             EXPECT_EQ(twins[1]->imageIndex(), ImageNormal);
         }},
        {"a refresh gave the node another serial number",
         [&] { tree.setSerial(nodeBySN(tree, SN1), SN3); },
         {found(Qam, SN3, IP1, 0x80)},
         [&] {
             // setSerial() must move the node to its new serial, so the pass updates it and makes
             // no second device.
             EXPECT_TRUE(devicesWithSerial(SN1).empty());
             ASSERT_EQ(devicesWithSerial(SN3).size(), 1u);
             EXPECT_EQ(devicesWithSerial(SN3)[0]->imageIndex(), ImageAlarm);
         }},
        {"the serial number was changed in the record itself",
         [&] { nodeBySN(tree, SN1)->record().SN = SN3; },
         {found(Qam, SN1, IP1, 0x80)},
         [&] {
             // Writing to the record goes around setSerial(), so the pass must check what it
             // finds: the old node now bears SN3, and SN1 needs a new node, again with mark 2.
             ASSERT_EQ(devicesWithSerial(SN1).size(), 1u);
             EXPECT_EQ(devicesWithSerial(SN1)[0]->stateIndex(), 2);
             EXPECT_EQ(devicesWithSerial(SN3)[0]->imageIndex(), ImageNormal);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.clear();
        merge({found(Qam, SN1, IP1), found(Qam, SN2, IP2)});
        merge({found(Qam, SN1, IP1), found(Qam, SN2, IP2)});  // finds what the first added
        c.meanwhile();
        merge(c.pass, DiscoveryListen);
        c.check();
        // A broadcast without SN2 takes it, and only it, offline.
        merge(c.pass);
        // The first sweep left negated marks on the devices of the pass. One that this broadcast
        // failed to find by its serial would now go offline.
        merge(c.pass);
        EXPECT_EQ(nodeBySN(tree, SN2)->imageIndex(), ImageOffline);
        // front() is the node the pass should have met; nothing is claimed about a second node
        // with the same serial.
        for (const TDevicenode &f : c.pass)
            EXPECT_NE(devicesWithSerial(f.SN).front()->imageIndex(), ImageOffline);
    }
}
