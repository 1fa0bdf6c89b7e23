// Discovery against a fake library: passes reach the tree on this (GUI)
// thread, and a stopped discovery's pass is dropped.
#include "core/discovery/discovery.h"
#include "core/discovery/merge.h"
#include "core/messages/mainmessages.h"
#include "core/settings/appstate.h"
#include "core/tree/devicetree.h"

#include <QSemaphore>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace {

// One journal entry. Both kinds of library call share this layout, so a "remote" entry keeps its
// single IP in addresses and leaves mode and stop at 0.
struct Call {
    QString what;  // "listen" or "remote"
    qint32 mode = 0;
    QByteArray addresses;
    quint8 stop = 0;
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
};

// Answers from the test thread's tables; every call is journalled.
class FakeLibrary {
public:
    std::vector<TDevicenode> broadcastAnswer;
    // An empty optional stands for a call that returns no list, while an empty vector is a list
    // without devices. Discovery treats the two differently, so tests must pick the right one.
    std::optional<std::vector<TDevicenode>> listenAnswer = std::vector<TDevicenode>{};
    std::optional<TDevicenode> remoteAnswer;
    // The switches are atomic because the test thread flips them while a worker may be inside a
    // library call.
    std::atomic<bool> present{true};
    std::atomic<bool> throwOnBroadcast{false};
    std::atomic<bool> noBroadcastList{false};
    std::atomic<bool> blockBroadcast{false};
    std::atomic<bool> holdStop{false};
    // Written by each stop request, so it tells about the latest one only.
    std::atomic<bool> stopOnGuiThread{false};
    std::optional<QByteArray> answerOnlyFor;  // broadcast answer only for this address list
    // A blocked broadcast call signals entered and then waits for a permit of release. A held stop
    // request draws on the same release semaphore, so a test using both must hand out two permits.
    QSemaphore entered, release;

    // The lambdas capture this, so the fake must outlive each worker that can still call the
    // library built here.
    DiscoveryLibrary library()
    {
        DiscoveryLibrary lib;
        lib.resolve = [this](const char *) { return present.load(); };
        lib.udpListen = [this](qint32 mode, const QByteArray &a, quint8 stop)
            -> std::optional<std::vector<TDevicenode>> {
            // Journalled before anything can block, throw or return, so a call still in progress
            // already shows in calls().
            record({QStringLiteral("listen"), mode, a, stop, std::chrono::steady_clock::now()});
            // Stop requests are handled before the mode is looked at, so they neither consume a
            // broadcast answer nor block on blockBroadcast.
            if (stop) {
                stopOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                // The wait is bounded to 3000 ms: if the stop were made on the GUI thread, the
                // test would fail on its time limit instead of hanging.
                if (holdStop)  // a library whose stop request waits for the call in progress
                    release.tryAcquire(1, 3000);
                return std::nullopt;
            }
            if (mode == DiscoveryBroadcast) {
                if (blockBroadcast) {
                    // Signalled before waiting, so a test that acquires entered knows the worker
                    // is inside the call and not merely about to make it.
                    entered.release();
                    release.acquire();
                }
                // Tested after the block, so a blocked call can still be made to throw once it is
                // released.
                if (throwOnBroadcast)
                    throw std::runtime_error("socket");
                if (noBroadcastList)
                    return std::nullopt;
                // Another address list gets an empty list, not a missing one, so that pass counts
                // as answered with no devices.
                if (answerOnlyFor && *answerOnlyFor != a)
                    return std::vector<TDevicenode>{};
                return broadcastAnswer;
            }
            return listenAnswer;
        };
        lib.remoteUDP = [this](const QString &ip) {
            record({QStringLiteral("remote"), 0, ip.toLatin1(), 0, std::chrono::steady_clock::now()});
            return remoteAnswer;
        };
        return lib;
    }
    // Returns a copy taken under the lock, so callers can loop over it while workers go on adding
    // entries.
    std::vector<Call> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Counts on a snapshot. The comparison adds 1 for each entry that matches in kind, mode and
    // stop flag.
    int countListen(qint32 mode, quint8 stop)
    {
        int n = 0;
        for (const Call &c : calls())
            n += c.what == QLatin1String("listen") && c.mode == mode && c.stop == stop;
        return n;
    }

private:
    void record(const Call &c)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(c);
    }
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// Records what discovery reports to the main window. Its vectors have no lock, unlike the journal
// of FakeLibrary, so the calls must arrive on the test thread.
class Sink : public MainWindowSink {
public:
    std::vector<TMessageBoxRequest> boxes;
    std::vector<TProgressReport> progress;
    std::vector<TDevicenode *> refreshed;
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        boxes.push_back(r);
        // Answers at once, so an error box cannot hold up a test.
        return ResultOk;
    }
    void showProgress(const TProgressReport &r) override { progress.push_back(r); }
    // Keeps the pointer itself, which lets tests check that the very record given by the
    // activeDeviceRecord hook was refreshed.
    void refreshNode(TDevicenode *n) override { refreshed.push_back(n); }
    void addLogRecord(const LogRecordVariant &, quint8) override {}
    QStringList statuses() const
    {
        QStringList s;
        for (const TProgressReport &p : progress)
            s << p.Status;
        return s;
    }
};

// Builds a minimal record. SortIP is derived from the same ip, so the two fields cannot disagree.
TDevicenode device(const QString &sn, const QString &ip)
{
    TDevicenode r;
    r.TypeKey = QStringLiteral("Qam");
    r.SN = sn;
    r.IP = ip;
    r.SortIP = PadIPForSort(ip);
    return r;
}

// Counts device nodes only: the root and group nodes made by CreateTreeRoots are left out, so a
// tree with nothing but its groups gives 0.
int deviceCount(const DeviceTreeModel &tree)
{
    int n = 0;
    tree.forEach([&n](DeviceTreeNode *node) {
        n += node->isDeviceNode();
        return true;
    });
    return n;
}

// These are address lists, not modes. Giving each its own value lets the journal show which list a
// call was made with.
const QString Broadcast = QStringLiteral("192.168.1.255");
const QString Listen = QStringLiteral("192.168.1.20");

}  // namespace

// Each test runs between init and cleanup with a new fake and tree. The waiting macros and qWait
// run the event loop, which delivers finished passes to this thread; QThread::msleep does not, and
// one test depends on that difference.
class DiscoveryTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        fake = std::make_unique<FakeLibrary>();
        SetDiscoveryLibrary(fake->library());
        SetDiscoveryListenAddress(Listen);
        SetMainWindowSink(&sink);
        // Assigned in place, so the pointer just registered stays valid while the records of the
        // previous test are dropped.
        sink = Sink{};
        menuSwitches.clear();
        DiscoveryHooks hooks;
        hooks.switchTreeMenu = [this](bool on) { menuSwitches.push_back(on); };
        // Reads active at the time of the call, so a test can set it after init has installed the
        // hooks.
        hooks.activeDeviceRecord = [this] { return active; };
        SetDiscoveryHooks(hooks);
        active = nullptr;
        tree = std::make_unique<DeviceTreeModel>();
        // The state lives in a global object and would carry over between tests. Each test
        // therefore starts as at start-up, with the first pass still to come.
        App().firstDiscoveryPass = true;
        App().logClearedFlag = false;
        App().sortKey = 0;
        App().forbiddenIPs.clear();
    }
    // The order matters. Discovery is stopped first, then blocked calls are let go, since a worker
    // waiting on release could never end. Once no worker is left, the remaining events are
    // delivered while the sink and hooks are still in place. Only then are these and the library
    // removed, and the next init can replace the fake.
    void cleanup()
    {
        StopDiscovery(DiscoveryListen);
        // Ten permits are more than the blocked calls a test can have waiting; unused ones vanish
        // with the fake.
        fake->release.release(10);
        QTRY_COMPARE_WITH_TIMEOUT(DiscoveryWorkersAlive(), 0, 5000);
        QCoreApplication::processEvents();
        SetMainWindowSink(nullptr);
        SetDiscoveryHooks({});
        SetDiscoveryLibrary(std::nullopt);
    }

    void broadcastPassMergesThenListensOnTheListenAddress()
    {
        // Three records, one without a serial number and two sharing 10.0.0.5. The test expects
        // two device nodes, and the shared address to end up in forbiddenIPs.
        fake->broadcastAnswer = {device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5")),
                                 device(QString(), QStringLiteral("10.0.0.6")),
                                 device(QStringLiteral("CD0077"), QStringLiteral("10.0.0.5"))};
        App().logClearedFlag = true;
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        // The merge and the end of the pass run on two turns of the event
        // loop: the pass has ended once the menus are switched back on.
        QTRY_COMPARE(menuSwitches.size(), std::size_t(2));
        QCOMPARE(deviceCount(*tree), 2);
        QCOMPARE(sink.statuses(), (QStringList{QStringLiteral("RefreshingDeviceTree"),
                                               QStringLiteral("CreatingOnlineDevice"),
                                               QStringLiteral("Free")}));
        QCOMPARE(sink.progress[0].Fraction, 0.1);
        QCOMPARE(sink.progress[1].Fraction, 0.2);
        QCOMPARE(sink.progress[2].DeviceName, QStringLiteral("Refresh"));
        QCOMPARE(menuSwitches, (std::vector<bool>{false, true}));
        QVERIFY(!App().firstDiscoveryPass);
        QVERIFY(!App().logClearedFlag);
        QCOMPARE(App().forbiddenIPs.items(), QStringList{QStringLiteral("10.0.0.5")});

        // Then listen passes on the listen address of the settings.
        QTRY_VERIFY(fake->countListen(DiscoveryListen, 0) >= 2);
        for (const Call &c : fake->calls())
            if (c.mode == DiscoveryListen)
                QCOMPARE(c.addresses, Listen.toLatin1());
        QCOMPARE(menuSwitches.size(), std::size_t(2));  // empty listen passes change nothing
        // At least 300 ms from each pass to the next listen pass.
        const auto calls = fake->calls();
        // Times are taken when a call starts, and the first gap runs from the broadcast call to
        // the first listen pass. The limit of 295 ms leaves 5 ms of tolerance below the nominal
        // 300.
        for (std::size_t i = 1; i < calls.size(); ++i)
            if (calls[i].mode == DiscoveryListen && calls[i].stop == 0)
                QVERIFY(calls[i].at - calls[i - 1].at >= std::chrono::milliseconds(295));

        StopDiscovery(DiscoveryListen);
        // Waits, because the stop request reaches the library from another thread after
        // StopDiscovery has returned.
        QTRY_COMPARE(fake->countListen(DiscoveryListen, 1), 1);
        // The listen passes used the Listen address, yet the stop request must carry the list
        // discovery was started with, here Broadcast.
        for (const Call &c : fake->calls())
            if (c.stop)
                QCOMPARE(c.addresses, Broadcast.toLatin1());  // the thread's own list
        QVERIFY(!DiscoveryRunning());
        QTRY_COMPARE(DiscoveryWorkersAlive(), 0);
        const std::size_t after = fake->calls().size();
        // 400 ms is longer than the 300 ms between passes, so a loop that had survived the stop
        // would have added a call by now.
        QTest::qWait(400);
        QCOMPARE(fake->calls().size(), after);
    }

    void stopWhileAPassRunsDropsThatPass()
    {
        fake->broadcastAnswer = {device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5"))};
        fake->blockBroadcast = true;
        CreateTreeRoots(*tree);
        // Child 1 of the first root is the "Remote" group, and child 0 is where devices found by
        // broadcast are placed. The offline node added here gives the pass something to query, so
        // a missing remote call means the pass really was cut short.
        DeviceTreeNode *remote = tree->firstNode()->child(1);
        auto rec = std::make_unique<TDevicenode>(device(QStringLiteral("RR0001"), QStringLiteral("10.9.9.9")));
        tree->addNode(remote, std::move(rec), QStringLiteral("r"), ImageOffline);
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        QVERIFY(fake->entered.tryAcquire(1, 5000));
        StopDiscovery(DiscoveryListen);  // returns without waiting for the worker
        // Discovery counts as stopped at once, although its worker is still blocked in the
        // library. DiscoveryWorkersAlive is what tells when the thread has ended.
        QVERIFY(!DiscoveryRunning());
        fake->release.release();
        QTRY_COMPARE_WITH_TIMEOUT(DiscoveryWorkersAlive(), 0, 5000);
        // Runs the event loop after the worker has ended, so a pass it had posted would be merged
        // here. Without this the checks below would prove nothing.
        QTest::qWait(100);
        QCOMPARE(deviceCount(*tree), 1);  // only the remote node, untouched
        QCOMPARE(tree->firstNode()->child(0)->childCount(), 0);
        QVERIFY(sink.progress.empty());
        QVERIFY(menuSwitches.empty());
        // The broadcast call and the stop request; no remote query after the stop.
        const auto calls = fake->calls();
        QCOMPARE(calls.size(), std::size_t(2));
        QCOMPARE(calls[1].stop, quint8(1));
    }

    void stopNeverWaitsForALibraryCallInProgress()
    {
        // With both switches on, the broadcast call does not return and the stop request waits
        // too. A stop made on this thread would take the full 3000 ms, well over the 500 ms
        // allowed.
        fake->blockBroadcast = true;
        fake->holdStop = true;
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        QVERIFY(fake->entered.tryAcquire(1, 5000));
        QElapsedTimer clock;
        clock.start();
        StopDiscovery(DiscoveryListen);
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(fake->countListen(DiscoveryListen, 1), 1);  // the library is still told
        QVERIFY(!fake->stopOnGuiThread);
        // One permit for the broadcast call and one for the held stop request.
        fake->release.release(2);
        QTRY_COMPARE_WITH_TIMEOUT(DiscoveryWorkersAlive(), 0, 5000);
    }

    void aNewStartDropsThePassOfTheOldOne()
    {
        fake->broadcastAnswer = {device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5"))};
        // Only the first start's list is answered with a device. The second start gets an empty
        // list, so a device node in the tree could come only from the old pass.
        fake->answerOnlyFor = Broadcast.toLatin1();
        fake->blockBroadcast = true;
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        QVERIFY(fake->entered.tryAcquire(1, 5000));
        // The first call is already waiting on the semaphore, so clearing the switch does not free
        // it; it only lets the second start's call run through.
        fake->blockBroadcast = false;
        StartDiscovery(DiscoveryBroadcast, QStringLiteral("10.255.255.255"), tree.get());
        fake->release.release();
        // A listen call shows that the new discovery has got past its broadcast, and waiting for
        // it also runs the event loop that would deliver the old pass.
        QTRY_VERIFY(fake->countListen(DiscoveryListen, 0) >= 1);
        QCOMPARE(deviceCount(*tree), 0);
    }

    void aPassHandedOverBeforeTheStopIsDropped()
    {
        fake->broadcastAnswer = {device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5"))};
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        // No event processing here: the pass is posted but not yet merged.
        for (int i = 0; i < 200 && fake->calls().empty(); ++i)
            QThread::msleep(5);
        // The journal entry is written when the call starts, so the worker needs this extra time
        // to post its pass.
        QThread::msleep(100);
        StopDiscovery(DiscoveryListen);
        QTest::qWait(100);
        QCOMPARE(deviceCount(*tree), 0);
        // Not even the root nodes may have been made.
        QVERIFY(tree->isEmpty());
        QVERIFY(sink.progress.empty());
    }

    void failedPassShowsErrorUDPAndEndsDiscovery()
    {
        fake->throwOnBroadcast = true;
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        QTRY_COMPARE(sink.boxes.size(), std::size_t(1));
        QCOMPARE(sink.boxes[0].Text, QStringLiteral("ErrorUDP"));
        QCOMPARE(sink.boxes[0].DialogType, quint8(3));
        // The display that start-up's device list load opened ends too.
        QCOMPARE(sink.statuses(), QStringList{QStringLiteral("UnFinish")});
        QVERIFY(DiscoveryFailed());
        QTRY_COMPARE(DiscoveryWorkersAlive(), 0);
        const std::size_t before = fake->calls().size();
        // The failed worker has already ended, so the journal must not grow by a stop request.
        StopDiscovery(DiscoveryListen);  // nothing to stop: no library call
        QCOMPARE(fake->calls().size(), before);
        fake->throwOnBroadcast = false;
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        // Checked without running the event loop: the start itself clears the failure, not the
        // result of the new pass.
        QVERIFY(!DiscoveryFailed());
    }

    void missingLibraryStartsNothing()
    {
        fake->present = false;
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        // Compared without waiting, since a missing library is reported before StartDiscovery
        // returns and no worker is started.
        QCOMPARE(sink.boxes.size(), std::size_t(1));
        QCOMPARE(sink.boxes[0].Text, QStringLiteral("CannotLoadDLL"));
        QCOMPARE(sink.statuses(), QStringList{QStringLiteral("UnFinish")});
        QVERIFY(!DiscoveryRunning());
        QVERIFY(fake->calls().empty());
        // Listening is started at the end of operations, whose display has
        // ended already: nothing more is reported then.
        StartDiscovery(DiscoveryListen, Listen, tree.get());
        QCOMPARE(sink.boxes.size(), std::size_t(2));
        QCOMPARE(sink.statuses().size(), 1);
    }

    void noListIsAnEmptyPassAndRemoteGroupIsQueried()
    {
        CreateTreeRoots(*tree);
        DeviceTreeNode *remote = tree->firstNode()->child(1);
        auto known = std::make_unique<TDevicenode>(device(QStringLiteral("RR0001"), QStringLiteral("10.9.9.9")));
        known->Name = QStringLiteral("Remote Qam0001");
        DeviceTreeNode *knownNode = tree->addNode(remote, std::move(known), QStringLiteral("Remote Qam0001"), ImageOffline);
        // This record has no IP, so it must not be queried. Together with the known node this
        // makes exactly one remote call, to 10.9.9.9.
        auto noAddress = std::make_unique<TDevicenode>(device(QStringLiteral("RR0002"), QString()));
        tree->addNode(remote, std::move(noAddress), QStringLiteral("x"), ImageOffline);
        fake->remoteAnswer = device(QStringLiteral("RR0001"), QStringLiteral("10.9.9.9"));
        fake->listenAnswer = std::nullopt;

        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        // The broadcast returns an empty list here, so the change from offline to normal image can
        // only come from the answer to the remote query.
        QTRY_COMPARE(knownNode->imageIndex(), int(ImageNormal));
        int remoteCalls = 0;
        for (const Call &c : fake->calls())
            if (c.what == QLatin1String("remote")) {
                ++remoteCalls;
                QCOMPARE(c.addresses, QByteArray("10.9.9.9"));
            }
        QCOMPARE(remoteCalls, 1);
        QCOMPARE(knownNode->stateIndex(), -1);
        // Listen passes that return no list must not merge the last records again.
        QTRY_VERIFY(fake->countListen(DiscoveryListen, 0) >= 3);
        // A call is counted when it starts, so this gives its pass time to reach the tree before
        // the node is checked again.
        QTest::qWait(50);
        QCOMPARE(knownNode->stateIndex(), -1);
        QCOMPARE(menuSwitches.size(), std::size_t(2));
    }

    // A pass whose call returns no list goes on with the list the last call
    // returned: here each listen pass finds the broadcast pass's device again
    // and refreshes its window. The "Remote" group's answers are not carried.
    void aPassWithoutAListKeepsTheLastList()
    {
        CreateTreeRoots(*tree);
        DeviceTreeNode *remote = tree->firstNode()->child(1);
        tree->addNode(remote, std::make_unique<TDevicenode>(device(QStringLiteral("RR0001"), QStringLiteral("10.9.9.9"))),
                      QStringLiteral("r"), ImageOffline);
        fake->remoteAnswer = device(QStringLiteral("RR0001"), QStringLiteral("10.9.9.9"));
        TDevicenode activeRecord = device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5"));
        active = &activeRecord;
        fake->broadcastAnswer = {activeRecord};
        fake->listenAnswer = std::nullopt;
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        QTRY_VERIFY(sink.refreshed.size() >= 2);
        QCOMPARE(sink.refreshed[0], &activeRecord);
        // One is the node placed in the "Remote" group above, the other the device merged from the
        // broadcast; repeating the last list adds no more.
        QCOMPARE(deviceCount(*tree), 2);

        // A library put in afresh starts with no last list.
        StopDiscovery(DiscoveryListen);
        QTRY_COMPARE_WITH_TIMEOUT(DiscoveryWorkersAlive(), 0, 5000);
        QCoreApplication::processEvents();
        auto other = std::make_unique<FakeLibrary>();
        other->listenAnswer = std::nullopt;
        SetDiscoveryLibrary(other->library());
        const std::size_t before = sink.refreshed.size();
        // Starts with listening, without a broadcast, so a refresh could only come from a list
        // remembered from the previous library.
        StartDiscovery(DiscoveryListen, Listen, tree.get());
        QTRY_VERIFY(other->countListen(DiscoveryListen, 0) >= 2);
        QTest::qWait(50);
        QCOMPARE(sink.refreshed.size(), before);
        // The other fake is local to this test, and cleanup runs after it is destroyed. Its
        // workers must therefore have ended before this function returns.
        StopDiscovery(DiscoveryListen);
        QTRY_COMPARE_WITH_TIMEOUT(DiscoveryWorkersAlive(), 0, 5000);
    }

    void listenPassRefreshesTheActiveDevice()
    {
        TDevicenode activeRecord = device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5"));
        active = &activeRecord;
        fake->listenAnswer = std::vector<TDevicenode>{device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5"))};
        StartDiscovery(DiscoveryListen, Listen, tree.get());
        QTRY_VERIFY(sink.refreshed.size() >= 2);
        QCOMPARE(sink.refreshed[0], &activeRecord);
        QVERIFY(sink.progress.empty());  // listen passes report no progress
    }

    // The rows differ only in the expected display: an empty list reports the start of a refresh
    // and its end, a missing list only the end.
    void emptyBroadcastChangesNothing_data()
    {
        QTest::addColumn<bool>("listReturned");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("empty list") << true
                                    << QStringList{QStringLiteral("RefreshingDeviceTree"), QStringLiteral("Free")};
        QTest::newRow("no list") << false << QStringList{QStringLiteral("Free")};
    }
    void emptyBroadcastChangesNothing()
    {
        QFETCH(bool, listReturned);
        QFETCH(QStringList, statuses);
        fake->noBroadcastList = !listReturned;
        CreateTreeRoots(*tree);
        auto rec = std::make_unique<TDevicenode>(device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5")));
        // The node starts online with the normal image, so a sweep that marks silent devices
        // offline would be visible.
        rec->Online = 1;
        DeviceTreeNode *known = tree->addNode(tree->firstNode()->child(0), std::move(rec),
                                              QStringLiteral("Qam0042"), ImageNormal);
        TDevicenode activeRecord = device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5"));
        active = &activeRecord;
        // The first pass after start-up does not refresh the active window for a broadcast, so
        // leaving this true could hide an unwanted refresh.
        App().firstDiscoveryPass = false;
        // A merged broadcast pass resets this flag, so finding it still set at the end shows that
        // no merge took place.
        App().logClearedFlag = true;
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        // The first listen call means the broadcast call is over; the extra 50 ms lets its late
        // events arrive before checking that nothing changed.
        QTRY_VERIFY(fake->countListen(DiscoveryListen, 0) >= 1);
        QTest::qWait(50);
        // The progress display ends (start-up's, or the pass's own); no
        // merge, sweep, menu switch or refresh.
        QCOMPARE(sink.statuses(), statuses);
        QCOMPARE(sink.progress.back().Fraction, 1.0);
        QCOMPARE(sink.progress.back().DeviceName, QStringLiteral("Refresh"));
        QCOMPARE(known->imageIndex(), int(ImageNormal));
        QCOMPARE(known->stateIndex(), 0);
        QVERIFY(menuSwitches.empty());
        QVERIFY(sink.refreshed.empty());
        QVERIFY(App().logClearedFlag);
    }

    void broadcastRefreshesTheActiveWindowExceptAfterStartUp()
    {
        // The active device is not in the answer, so a refresh can only come from the broadcast
        // pass itself, not from finding the device again.
        TDevicenode activeRecord = device(QStringLiteral("ZZ0001"), QStringLiteral("10.0.0.99"));
        active = &activeRecord;  // its device does not answer
        fake->broadcastAnswer = {device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5"))};
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        QTRY_COMPARE(deviceCount(*tree), 1);
        QTRY_VERIFY(fake->countListen(DiscoveryListen, 0) >= 1);
        QVERIFY(sink.refreshed.empty());
        QVERIFY(!App().firstDiscoveryPass);

        // Starts anew over the running discovery. The first pass is now behind it, so the same
        // answer must cause exactly one refresh.
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        QTRY_COMPARE(sink.refreshed.size(), std::size_t(1));
        QCOMPARE(sink.refreshed[0], &activeRecord);
    }

    void refreshDeviceNodeUpdatesAndRestartsListening()
    {
        fake->broadcastAnswer = {device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5"))};
        StartDiscovery(DiscoveryBroadcast, Broadcast, tree.get());
        QTRY_COMPARE(deviceCount(*tree), 1);
        DeviceTreeNode *node = tree->firstNode()->child(0)->child(0);
        TDevicenode answer = device(QStringLiteral("AB0042"), QStringLiteral("10.0.0.5"));
        // The changed type shows in the new name, which is made of "Remote", the type key and the
        // digits of the serial number: "Scr" and "AB0042" give "RemoteScr0042".
        answer.TypeKey = QStringLiteral("Scr");
        // The cast comes before the shift because shifting a 32-bit int by 53 is undefined. An
        // alarm bit this high also shows that the upper half of the word counts when the image is
        // chosen.
        answer.AlarmWord = quint64(1) << 53;
        fake->remoteAnswer = answer;
        const int stopsBefore = fake->countListen(DiscoveryListen, 1);

        RefreshDeviceNode(&node->record(), *tree);
        // Exactly one more stop request: listening is interrupted for the query and then started
        // again.
        QTRY_COMPARE(fake->countListen(DiscoveryListen, 1), stopsBefore + 1);
        QCOMPARE(node->record().Name, QStringLiteral("RemoteScr0042"));
        QCOMPARE(node->caption(), QStringLiteral("RemoteScr0042"));
        QCOMPARE(node->imageIndex(), int(ImageAlarm));
        QVERIFY(DiscoveryRunning());
        const std::size_t callsBefore = fake->calls().size();
        QTRY_VERIFY(fake->calls().size() > callsBefore);
        QCOMPARE(fake->calls().back().addresses, Listen.toLatin1());

        // Silent device: offline image.
        fake->remoteAnswer = std::nullopt;
        RefreshDeviceNode(&node->record(), *tree);
        QCOMPARE(node->record().Online, quint8(0));
        QCOMPARE(node->imageIndex(), int(ImageOffline));

        // A record no node holds: "NoFindDevNode", the progress display ends
        // and discovery listens again.
        TDevicenode stray = answer;
        RefreshDeviceNode(&stray, *tree);
        QCOMPARE(sink.boxes.back().Text, QStringLiteral("NoFindDevNode"));
        QCOMPARE(sink.progress.back().Status, QStringLiteral("UnFinish"));
        QCOMPARE(sink.progress.back().Fraction, 1.0);
        QVERIFY(DiscoveryRunning());
    }

    void autoRefreshRestartsBroadcastAfterTheInterval()
    {
        // Interval 0: every tick restarts.
        QVERIFY(AutoRefreshTick(true, 0, Broadcast, tree.get()));
        QVERIFY(DiscoveryRunning());
        QVERIFY(!AutoRefreshTick(false, 0, Broadcast, tree.get()));
        // One minute: 60 counting ticks, the 61st restarts.
        StopDiscovery(DiscoveryListen);
        int restarts = 0;
        for (int tick = 0; tick < 61; ++tick)
            restarts += AutoRefreshTick(true, 1, Broadcast, tree.get());
        QCOMPARE(restarts, 1);
        QVERIFY(DiscoveryRunning());
    }

private:
    std::unique_ptr<FakeLibrary> fake;
    std::unique_ptr<DeviceTreeModel> tree;
    Sink sink;
    std::vector<bool> menuSwitches;
    // Does not own its record. Tests point it at a local one, and init sets it back to null.
    TDevicenode *active = nullptr;
};

// Provides a QCoreApplication without a GUI. The tests need it for the event loop that delivers
// the passes, and the fake library uses it to recognise the GUI thread.
QTEST_GUILESS_MAIN(DiscoveryTest)
#include "discovery_qtest.moc"
