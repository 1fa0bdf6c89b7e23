/*
 * Runs device operations through TSaveThread from start to end and checks the thread they work on,
 * their end report, the limited slots, stopping, and the settling of block commits. A test
 * registers its own work function under an operation name, starts the operation and spins the GUI
 * thread's events until the ended signal arrives. The work runs on another thread, so tests hold
 * it at a chosen point with atomics and look at its results afterwards. The recording sink and
 * FakeOwner collect what reached the GUI side. Registered work and slots are global, which is why
 * the fixture clears them around each test.
 */
#include "core/operations/initialloads.h"
#include "core/operations/operationtexts.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "core/network/netbridge.h"
#include "support/devicejournal.h"
#include "support/testapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Spins the GUI thread's events until `done` or the time is up.
bool SpinUntil(const std::function<bool()> &done, int ms = 5000)
{
    // The condition is tested before the clock, so one that already holds returns without waiting.
    // On a timeout the result is false, and callers have to assert on it.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents() alone does not carry out deleteLater() requests made outside a running event
    // loop, so they are flushed here, before the condition is read for the last time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done();
}

// A window stand-in: owns no widget, only the node and what it was handed.
class FakeOwner : public QObject, public OperationOwner {
public:
    // The node is borrowed: the caller's record must outlive the owner, so tests declare the
    // record first.
    explicit FakeOwner(TDevicenode *node) : m_node(node) {}
    TDevicenode *operationNode() const override { return m_node; }
    // Settling is the owner's job, done in both callbacks: the operation only hands over the
    // commits together with the result that says which blocks were taken.
    void operationFinished(const OperationResult &result, const BlockCommits &commits) override
    {
        results.append(result.operation);
        SettleCommits(commits, result);
    }
    void operationStopped(const OperationResult &result, const BlockCommits &commits) override
    {
        stopped.append(result.operation);
        SettleCommits(commits, result);
    }
    // An operation lands in one of these two lists, by the callback that ended it, so a test can
    // tell a finished operation from a stopped one.
    QStringList results;
    QStringList stopped;

private:
    TDevicenode *m_node;
};

class OperationThreadTest : public DeviceJournalTest {
protected:
    void SetUp() override
    {
        EnsureTestApp();
        DeviceJournalTest::SetUp();
        // The slot table is shared by the whole program, and several tests count held slots or
        // fill the table, so it has to start empty.
        OperationSlots().clear();
    }
    void TearDown() override
    {
        // The work functions capture locals of a test body that has already returned, so no new
        // start may find them. The list can hold a name twice, or one the test has unregistered
        // itself, so unregistering must accept a name that is gone.
        for (const QString &name : registered)
            UnregisterOperationWork(name);
        // Operations still running get up to five seconds to end before the slots they may hold
        // are cleared.
        SpinUntil([] { return RunningOperationCount() == 0; });
        OperationSlots().clear();
        DeviceJournalTest::TearDown();
    }
    void registerWork(const QString &name, OperationWorkFn work)
    {
        RegisterOperationWork(name, std::move(work));
        registered << name;
    }
    // Runs an operation to its end (end report and queued timers included).
    bool runToEnd(OperationArgs args, QObject *owner = nullptr, TDevicenode *record = nullptr)
    {
        // The signal is connected after Start() has returned, so this relies on ended being
        // emitted only once the GUI thread handles events again. The result is false if that takes
        // longer than five seconds.
        bool ended = false;
        TSaveThread *op = TSaveThread::Start(std::move(args), owner, record);
        QObject::connect(op, &TSaveThread::ended, [&] { ended = true; });
        return SpinUntil([&] { return ended; });
    }
    OperationArgs args(const QString &operation, const QString &type = QStringLiteral("Mux"))
    {
        OperationArgs a;
        a.operation = operation;
        a.node = Node(type);
        return a;
    }
    // Collects the status of reports whose fraction is exactly 1.0, which is how an end report is
    // told from the steps before it.
    QStringList endWords() const
    {
        QStringList out;
        for (const TProgressReport &r : sink.progress)
            if (r.Fraction == 1.0)
                out << r.Status;
        return out;
    }

    QStringList registered;
};

}  // namespace

// One row of the table below. The first four fields are inputs: workOk is what the work returns,
// givenUp what it sets in its result, and withWindow whether the arguments name a window. The last
// three are what the sink must have seen; an empty message means that no box may appear.
struct EndCase {
    const char *operation;
    bool workOk;
    bool givenUp;
    bool withWindow;
    QStringList endWords;
    int refreshes;
    QString message;
};

TEST_F(OperationThreadTest, EndReportFollowsTheOperation)
{
    const QString name = Node(QStringLiteral("Mux")).Name;
    // Rows with the same operation differ in one input, to show what that input changes. A Recall
    // that fails loses its "Free" but keeps its refresh, while a SetMuxScr that was given up loses
    // the refresh.
    const EndCase cases[] = {
        {"SetMuxParam", true, false, false, {"Free"}, 0, {}},
        {"SetMuxParam", true, true, false, {}, 0, {}},  // given up: "UnFinish" came from the step, no "Free"
        {"SetMuxScr", true, false, true, {}, 1, {}},
        {"SetMuxScr", true, true, true, {}, 0, {}},  // given up: no reload, the window keeps the edits
        {"SetMuxScrOneEncParam", true, false, false, {}, 0, {}},
        {"ParseMux", true, false, true, {}, 1, OperationTexts::ParseProgFinish},
        {"ParseMux", false, false, true, {}, 0, {}},
        {"Update", true, false, false, {"Free"}, 0, name + OperationTexts::UpdateSuccess},
        {"Recall", false, false, false, {}, 1, {}},  // failed, still refreshed
        {"Recall", true, false, false, {"Free"}, 1, {}},
        {"NotAnOperation", true, false, false, {"Free"}, 0, {}},
    };
    for (const EndCase &c : cases) {
        // All rows share one sink, so its records are emptied or they would count towards the next
        // row.
        sink.progress.clear();
        sink.messages.clear();
        sink.refreshes = 0;
        TDevicenode record = Node(QStringLiteral("Mux"));
        FakeOwner owner(&record);
        const QString op = QString::fromLatin1(c.operation);
        // The unknown name is left without work and must still end with "Free". For the others,
        // registering a name again has to replace the earlier work, since rows repeat an operation
        // with different outcomes.
        if (op != QLatin1String("NotAnOperation"))
            registerWork(op, [c](const OperationArgs &, OperationResult &r, const StopFlag &) {
                r.givenUp = c.givenUp;
                return c.workOk;
            });
        OperationArgs a = args(op);
        // The owner is passed to Start() in every row; only the window in the arguments varies.
        // That is why the owner's result list is checked in all rows, but a window refresh is
        // expected in some.
        if (c.withWindow)
            a.window = &owner;
        ASSERT_TRUE(runToEnd(a, &owner, &record)) << c.operation;
        // The refresh after a Recall may come later than the ended signal, so it gets another
        // second to arrive before the count is compared.
        if (op == QLatin1String("Recall"))
            SpinUntil([this] { return sink.refreshes > 0; }, 1000);
        EXPECT_EQ(endWords(), c.endWords) << c.operation << " ok=" << c.workOk;
        EXPECT_EQ(sink.refreshes, c.refreshes) << c.operation << " ok=" << c.workOk;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(sink.messages.isEmpty()) << c.operation;
        } else {
            ASSERT_EQ(sink.messages.size(), 1) << c.operation;
            EXPECT_EQ(sink.messages[0].Text, c.message) << c.operation;
        }
        // The owner is told of failed and given-up operations too, exactly once, and by then the
        // slot has been given back.
        EXPECT_EQ(owner.results, QStringList{op}) << c.operation;
        EXPECT_EQ(OperationSlots().heldCount(), 0) << c.operation;
    }
}

TEST_F(OperationThreadTest, TheWorkRunsOnACopyOffTheGuiThread)
{
    // Written by the work and read only after runToEnd() has seen the end, so these plain
    // variables need no lock.
    QThread *workThread = nullptr;
    QByteArray seen;
    registerWork(QStringLiteral("SetMuxParam"), [&](const OperationArgs &a, OperationResult &, const StopFlag &) {
        workThread = QThread::currentThread();
        if (const QByteArray *b = OpBlock(a.data[1]))
            seen = *b;
        return true;
    });
    OperationArgs a = args(QStringLiteral("SetMuxParam"));
    // QByteArray shares its data until one side writes. The fill() below therefore detaches the
    // local block, and the arguments keep their sixteen 'x' bytes.
    QByteArray block(16, 'x');
    a.data[1] = block;
    block.fill('y');  // the window changes its block after the start
    ASSERT_TRUE(runToEnd(a));
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(seen, QByteArray(16, 'x'));
}

TEST_F(OperationThreadTest, FileTransfersRunOffTheGuiThread)
{
    // A large update file must not freeze the window while it goes out.
    for (const QString &name : {QStringLiteral("Update"), QStringLiteral("SendPSI")}) {
        QThread *workThread = nullptr;
        registerWork(name, [&](const OperationArgs &, OperationResult &, const StopFlag &) {
            workThread = QThread::currentThread();
            return true;
        });
        ASSERT_TRUE(runToEnd(args(name)));
        // Null also differs from the current thread, so without this check work that never ran
        // would pass the next line.
        EXPECT_NE(workThread, nullptr) << name.toStdString();
        EXPECT_NE(workThread, QThread::currentThread()) << name.toStdString();
    }
}

TEST_F(OperationThreadTest, NoFreeSlotRunsNeitherWorkNorEndReport)
{
    // Claims every slot, each under an address of its own. The optional is dereferenced unchecked
    // because SetUp() has just emptied the table.
    std::vector<SlotTicket> held;
    for (int i = 0; i < TOperationSlots::SlotCount; ++i)
        held.push_back(*OperationSlots().claim(QStringLiteral("10.1.1.%1").arg(i), MakeStopFlag()));
    bool ran = false;
    registerWork(QStringLiteral("SetMuxParam"), [&](const OperationArgs &, OperationResult &, const StopFlag &) {
        ran = true;
        return true;
    });
    // Although no work runs, ended must still be emitted, or a caller waiting for it would hang
    // until its timeout.
    ASSERT_TRUE(runToEnd(args(QStringLiteral("SetMuxParam"))));
    EXPECT_FALSE(ran);
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Text, SlotText::TooManyOperations);
    EXPECT_EQ(endWords(), QStringList{"UnFinish"});
    for (const SlotTicket &t : held)
        OperationSlots().release(t);
}

// The window stopped listening before these operations; one that never runs
// for want of a slot must not leave it stopped.
TEST_F(OperationThreadTest, NoFreeSlotStillRestartsListeningWhereTheWindowStoppedIt)
{
    // With all slots taken, each operation below is turned away before its work begins.
    std::vector<SlotTicket> held;
    for (int i = 0; i < TOperationSlots::SlotCount; ++i)
        held.push_back(*OperationSlots().claim(QStringLiteral("10.1.1.%1").arg(i), MakeStopFlag()));
    // Each pair holds an operation and the number of listen restarts expected from it: one for
    // SetMuxScr and Recall, none for SetMuxScrProg and SetSCR.
    for (const auto &[operation, listens] : {std::pair{"SetMuxScr", 1}, {"Recall", 1}, {"SetMuxScrProg", 0}, {"SetSCR", 0}}) {
        listenRestarts = 0;
        ASSERT_TRUE(runToEnd(args(QString::fromLatin1(operation), QStringLiteral("MuxScr"))));
        EXPECT_EQ(listenRestarts, listens) << operation;
    }
    // No work was replaced in this test, so an empty journal shows that the real functions did not
    // reach the device either.
    EXPECT_TRUE(calls().isEmpty());
    for (const SlotTicket &t : held)
        OperationSlots().release(t);
}

// A sink whose retry question stays open (a nested event loop, as a real
// message box) until the operation is stopped, and is then answered Yes.
class PendingQuestionSink : public RecordingSink {
public:
    // The nested loop keeps handling events, so timers and the stop itself can run while the
    // question is open. It checks for the stop every 5 ms and gives up after five seconds, so a
    // stop that never comes fails the test instead of hanging it. The answer is Yes in both cases.
    int showMessageBox(const TMessageBoxRequest &request) override
    {
        messages.append(request);
        // Called before the loop starts, so it should only queue what is to happen while the box
        // is open.
        if (onQuestion)
            onQuestion();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (stopped && stopped())
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        return ResultYes;
    }
    // Either function may be left unset: without the first nothing is scheduled, and without the
    // second only the time limit closes the box.
    std::function<void()> onQuestion;
    std::function<bool()> stopped;
};

TEST_F(OperationThreadTest, StoppedWhileItsQuestionIsOpenEndsUnfinishedWithoutDeadlock)
{
    PendingQuestionSink pending;
    SetMainWindowSink(&pending);
    const TDevicenode node = Node(QStringLiteral("Mux"));
    // A copy of the flag the work was given. Copies share one state, so a stop raised through
    // StopOperations() can be seen from here.
    StopFlag seenStop;
    registerWork(QStringLiteral("SetMuxParam"), [&](const OperationArgs &a, OperationResult &r, const StopFlag &stop) {
        seenStop = stop;
        QByteArray buf(16, '\0');
        qint32 size = 16;
        if (CallDevice(stop, QStringLiteral("Set"), "MuxParam", a.node.IP, buf.data(), &size, nullptr, a.node,
                       QStringLiteral("Can Not SetParam!"))
            != 0) {
            r.givenUp = true;
            return false;
        }
        // The call takes the size by pointer and may change it, so it is set again before the next
        // block.
        size = 16;
        // Only the first step's question matters here.
        (void)CallDevice(stop, QStringLiteral("Set"), "MuxLut", a.node.IP, buf.data(), &size, nullptr, a.node,
                         QStringLiteral("Can Not Set PIDTable!"));
        return true;
    });
    failNext(node.IP, QStringLiteral("Set"), QStringLiteral("MuxParam"));
    // The operator closes the device's window while the question is open.
    pending.onQuestion = [&] { QTimer::singleShot(20, [&] { StopOperations(node.IP); }); };
    // By the time this is polled the flag is set, because the work stores it before making the
    // call that asks. The timer of 20 ms then fires inside the nested loop, the stop is raised,
    // and the next poll closes the box.
    pending.stopped = [&] { return IsStopped(seenStop); };

    TDevicenode record = node;
    FakeOwner owner(&record);
    bool ended = false;
    bool endedStopped = false;
    TSaveThread *op = TSaveThread::Start(args(QStringLiteral("SetMuxParam")), &owner, &record);
    QObject::connect(op, &TSaveThread::ended, [&](bool stopped) {
        ended = true;
        endedStopped = stopped;
    });
    ASSERT_TRUE(SpinUntil([&] { return ended; }));
    // The pending sink is a local, so the fixture's sink is put back before the function returns.
    SetMainWindowSink(&sink);

    EXPECT_TRUE(endedStopped);
    ASSERT_EQ(pending.messages.size(), 1);
    EXPECT_EQ(pending.messages[0].Text, QStringLiteral("Can Not SetParam!"));
    QStringList words;
    // Takes every report, not just those at 1.0, so the comparison also proves that no other
    // progress was shown.
    for (const TProgressReport &p : pending.progress)
        words << p.Status;
    EXPECT_EQ(words, QStringList{"UnFinish"});
    // Answered Yes after the stop: no retry, no next block.
    EXPECT_EQ(calls(true), QStringList{"Set MuxParam 16 - fail"});
    // A stopped operation goes to operationStopped() and must not be reported as finished as well.
    EXPECT_TRUE(owner.results.isEmpty());
    EXPECT_EQ(owner.stopped, QStringList{"SetMuxParam"});
    EXPECT_EQ(OperationSlots().heldCount(), 0);
    EXPECT_EQ(RunningOperationCount(), 0);
}

// Two operations of one window, their ends handled in either order: each
// settles the commits it was started with against the blocks the device
// took in it, never the other's.
TEST_F(OperationThreadTest, EachOperationSettlesItsOwnCommits)
{
    // Both orders are run, since an error that mixes up the two sets of commits could stay hidden
    // in one of them.
    for (const bool tookFirstEndsFirst : {true, false}) {
        std::atomic<bool> releaseTook{false}, releaseRefused{false};
        // One function serves both operations and tells them apart by the end of the address. Each
        // waits at its own gate, so the test decides which ends first.
        registerWork(QStringLiteral("SetMuxParam"), [&](const OperationArgs &a, OperationResult &r, const StopFlag &) {
            const bool took = a.node.IP.endsWith(QLatin1String(".1"));
            while (!(took ? releaseTook : releaseRefused).load())
                QThread::msleep(1);
            // Both operations return true; only the list of taken blocks differs. The second
            // leaves it empty, so its commit has to be put back although the work succeeded.
            if (took)
                r.taken.append({QStringLiteral("MuxParam"), std::nullopt});
            return true;
        });
        TDevicenode record = Node(QStringLiteral("Mux"));
        FakeOwner owner(&record);
        QStringList settled;
        // Builds a commit with two outcomes, taken or put back, each adding a line to the list.
        // The step name is captured by value because the callbacks run long after this function
        // has returned.
        const auto commitsOf = [&](const QString &step) {
            return BlockCommits{{QStringLiteral("MuxParam"), std::nullopt, [&settled, step] { settled << step + " took"; },
                                 [&settled, step] { settled << step + " put back"; }}};
        };
        OperationArgs took = args(QStringLiteral("SetMuxParam")), refused = took;
        took.node.IP = QStringLiteral("10.9.0.1");
        refused.node.IP = QStringLiteral("10.9.0.2");
        int ended = 0;
        // Both are started before a gate opens, so they are under way together and share one owner
        // and one record.
        for (auto [a, step] : {std::pair{took, "first"}, std::pair{refused, "second"}}) {
            TSaveThread *op = TSaveThread::Start(a, &owner, &record, commitsOf(QString::fromLatin1(step)));
            QObject::connect(op, &TSaveThread::ended, [&] { ++ended; });
        }
        (tookFirstEndsFirst ? releaseTook : releaseRefused) = true;
        // The second gate opens only after the first end has been handled, which fixes the order.
        // With the first gate for the taken operation, the list reads "first took", then "second
        // put back".
        ASSERT_TRUE(SpinUntil([&] { return ended == 1; }));
        (tookFirstEndsFirst ? releaseRefused : releaseTook) = true;
        ASSERT_TRUE(SpinUntil([&] { return ended == 2; }));
        const QStringList expected = tookFirstEndsFirst ? QStringList{"first took", "second put back"}
                                                        : QStringList{"second put back", "first took"};
        EXPECT_EQ(settled, expected);
        // The work refers to atomics that live for one pass of the loop, so it is removed before
        // they go.
        UnregisterOperationWork(QStringLiteral("SetMuxParam"));
    }
}

// "Stop Operation" ends no report, but what the device took before the stop
// is settled: taken blocks are the window's, the others go back.
TEST_F(OperationThreadTest, AStoppedOperationSettlesWhatTheDeviceTook)
{
    // Set after the block has been added to the taken list. The test waits for it before stopping,
    // so the stop cannot come before there is something to settle.
    std::atomic<bool> tookFirst{false};
    registerWork(QStringLiteral("SetMuxParam"), [&](const OperationArgs &, OperationResult &r, const StopFlag &stop) {
        r.taken.append({QStringLiteral("MuxParam"), std::nullopt});
        tookFirst = true;
        while (!IsStopped(stop))
            QThread::msleep(1);
        return true;
    });
    TDevicenode record = Node(QStringLiteral("Mux"));
    FakeOwner owner(&record);
    QStringList settled;
    // Two commits but only MuxParam is taken, so a single stop has to lead to both outcomes,
    // settled in the order of this list.
    const BlockCommits commits{
        {QStringLiteral("MuxParam"), std::nullopt, [&] { settled << "MuxParam took"; }, [&] { settled << "MuxParam back"; }},
        {QStringLiteral("MuxLut"), std::nullopt, [&] { settled << "MuxLut took"; }, [&] { settled << "MuxLut back"; }}};
    bool ended = false;
    TSaveThread *op = TSaveThread::Start(args(QStringLiteral("SetMuxParam")), &owner, &record, commits);
    // Copies the signal's stopped argument, so an operation that ended normally would leave this
    // false and the wait below would time out.
    QObject::connect(op, &TSaveThread::ended, [&](bool stopped) { ended = stopped; });
    ASSERT_TRUE(SpinUntil([&] { return tookFirst.load(); }));
    StopOperations(record.IP);
    ASSERT_TRUE(SpinUntil([&] { return ended; }));
    EXPECT_EQ(settled, (QStringList{"MuxParam took", "MuxLut back"}));
    EXPECT_TRUE(owner.results.isEmpty());
    EXPECT_EQ(owner.stopped, QStringList{"SetMuxParam"});
    EXPECT_EQ(sink.refreshes, 0);
}

// A Set that failed may have reached the device (its answer was lost) or
// not: after a given-up step a commit that can adopt a read-back learns which,
// from the device's own block, and the read-back says nothing to the
// operator. Without a read-back (its load failed) the block is put back.
TEST_F(OperationThreadTest, AGivenUpStepReadsBackWhatTheDeviceHolds)
{
    // The flags shape the failure: answerLost lets the Set reach the device but report an error,
    // and readBackFails makes the later load fail too. The expected text is what the commit's
    // callbacks leave behind.
    struct Case {
        const char *name;
        bool answerLost;
        bool readBackFails;
        const char *expected;
    };
    // The device starts with zero bytes and the work sends bytes of 7. If only the answer was
    // lost, the read-back finds 07; if the Set was refused, it finds 00; if the read-back fails,
    // there is nothing to adopt.
    const Case cases[] = {
        {"answer lost", true, false, "adopted 07"},
        {"refused", false, false, "adopted 00"},
        {"read-back failed", true, true, "put back"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDevicenode record = Node(QStringLiteral("Mux"));
        QByteArray stored(16, '\0');
        qint32 size = 16;
        // Gives the device a known block. This has to come before the failure is scripted, because
        // it is itself a Set of MuxParam and would meet that failure.
        ASSERT_TRUE(NetBridge::ParamOperation(QStringLiteral("Set"), "MuxParam", record.IP, stored.data(), &size,
                                              nullptr));
        ASSERT_EQ(control(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxParam","answerLost":%2})")
                              .arg(record.IP, c.answerLost ? "true" : "false")),
                  0);
        if (c.readBackFails)
            failNext(record.IP, QStringLiteral("Load"), QStringLiteral("MuxParam"));
        // Calls the bridge directly rather than through CallDevice, so the failure opens no
        // question. The work still returns true and adds nothing to the taken list: givenUp alone
        // marks the step as uncertain.
        registerWork(QStringLiteral("SetMuxParam"), [](const OperationArgs &a, OperationResult &r, const StopFlag &) {
            QByteArray block(16, '\7');
            qint32 size = 16;
            if (!NetBridge::ParamOperation(QStringLiteral("Set"), "MuxParam", a.node.IP, block.data(), &size,
                                           nullptr))
                r.givenUp = true;
            return true;
        });
        FakeOwner owner(&record);
        QString settled;
        // The last callback gets the read-back and says whether it could use it. Returning false,
        // as it does when slot 1 holds no block, leads to the put-back callback instead.
        const BlockCommits commits{{QStringLiteral("MuxParam"), std::nullopt, [&] { settled = "took"; },
                                    [&] { settled = "put back"; }, [&](const LoadResult &device) {
                                        if (!device.slot[1])
                                            return false;
                                        settled = "adopted " + device.slot[1]->left(1).toHex();
                                        return true;
                                    }}};
        // Counted before the start, so the comparison after the end shows that neither the failed
        // step nor the read-back added a box or a report.
        const qsizetype messagesBefore = sink.messages.size(), reportsBefore = sink.progress.size();
        bool ended = false;
        TSaveThread *op = TSaveThread::Start(args(QStringLiteral("SetMuxParam")), &owner, &record, commits);
        QObject::connect(op, &TSaveThread::ended, [&] { ended = true; });
        ASSERT_TRUE(SpinUntil([&] { return ended; }));
        EXPECT_EQ(settled, QString::fromLatin1(c.expected));
        EXPECT_EQ(sink.messages.size(), messagesBefore);
        EXPECT_EQ(sink.progress.size(), reportsBefore);
        UnregisterOperationWork(QStringLiteral("SetMuxParam"));
        // A scripted failure that was not used up would otherwise hit the first Set of the next
        // case.
        ASSERT_EQ(control(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(record.IP)), 0);
    }
}

TEST_F(OperationThreadTest, OwnerGoneBeforeTheEndGetsNothing)
{
    // Holds the work until the owner has been deleted, so the operation is certain to end after
    // it.
    std::atomic<bool> release{false};
    registerWork(QStringLiteral("SetMuxScr"), [&](const OperationArgs &, OperationResult &, const StopFlag &) {
        while (!release.load())
            QThread::msleep(2);
        return true;
    });
    TDevicenode record = Node(QStringLiteral("MuxScr"));
    // On the heap, so that it can be destroyed in the middle of the operation; the record stays
    // alive.
    auto *owner = new FakeOwner(&record);
    OperationArgs a = args(QStringLiteral("SetMuxScr"), QStringLiteral("MuxScr"));
    a.window = owner;
    bool ended = false;
    TSaveThread *op = TSaveThread::Start(a, owner, &record);
    QObject::connect(op, &TSaveThread::ended, [&] { ended = true; });
    delete owner;
    release = true;
    ASSERT_TRUE(SpinUntil([&] { return ended; }));
    // With a living window the same operation gives one refresh, as the table test shows. Here the
    // owner is gone, so there must be none, and the slot must still be freed.
    EXPECT_EQ(sink.refreshes, 0);
    EXPECT_EQ(OperationSlots().heldCount(), 0);
}

TEST(OperationTable, EveryOperationHasItsEnd)
{
    // A changeable copy, since removeDuplicates() edits the list; it returns how many entries it
    // removed, so 0 means that each name is unique.
    QStringList ops = SaveThreadOps();
    EXPECT_EQ(ops.removeDuplicates(), 0);
    // The names come in near pairs on purpose: SetMuxScrProg refreshes the window while SetMuxProg
    // only reports "Free", and StartMuxScr and StartMux differ in the same way.
    EXPECT_EQ(EndReportFor(QStringLiteral("SetMuxScrProg")), EndReport::RefreshWindow);
    EXPECT_EQ(EndReportFor(QStringLiteral("SetMuxProg")), EndReport::Free);
    EXPECT_EQ(EndReportFor(QStringLiteral("StartMuxScr")), EndReport::RefreshWindow);
    EXPECT_EQ(EndReportFor(QStringLiteral("StartMux")), EndReport::Free);
    EXPECT_EQ(EndReportFor(QStringLiteral("ParseIPSCR")), EndReport::ParseFinish);
    EXPECT_EQ(EndReportFor(QStringLiteral("SaveDefault")), EndReport::ConfigRefresh);
    EXPECT_EQ(EndReportFor(QStringLiteral("SendPSI")), EndReport::Free);
    // Every send sequence, command, parse and file operation has its work.
    for (const QString &op : SaveThreadOps()) {
        // Names that begin with "Backup" are exempt from the lookup; any other operation added to
        // the list without registered work fails here.
        if (!op.startsWith(QLatin1String("Backup"))) {
            EXPECT_TRUE(bool(FindOperationWork(op))) << op.toStdString();
        }
    }
}
