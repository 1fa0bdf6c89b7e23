/*
 * Runs operations through TSaveThread while the operation slots are all taken, and checks how
 * often each one restarts listening. The fixture empties the shared slot table before and after
 * the test, and runToEnd drives one operation by pumping the Qt event loop until its ended signal
 * arrives. The restart counter is then compared with the expected count, and the device journal
 * must still be empty at the end.
 */
#include "core/operationthread.h"
#include "core/opslots.h"
#include "core/sendsequences.h"
#include "support/devicejournal.h"
#include "support/testapp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <vector>

namespace {

class SequenceEnd : public DeviceJournalTest {
protected:
    void SetUp() override
    {
        EnsureTestApp();
        DeviceJournalTest::SetUp();
        OperationSlots().clear();
    }
    void TearDown() override
    {
        OperationSlots().clear();
        DeviceJournalTest::TearDown();
    }
    // Gives up after about five seconds and returns false, so an operation that never ends fails
    // the test instead of hanging it.
    bool runToEnd(const OperationArgs &args)
    {
        bool ended = false;
        TSaveThread *op = TSaveThread::Start(args);
        QObject::connect(op, &TSaveThread::ended, [&] { ended = true; });
        QElapsedTimer t;
        t.start();
        while (!ended && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents does not carry out deferred deletions at this loop level, so those still
        // pending are flushed by hand before the next operation starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ended;
    }
};

// The window stopped listening before these operations; an operation that
// never runs for want of a slot must not leave it stopped.
TEST_F(SequenceEnd, NoFreeSlotStillRestartsListeningWhereTheWindowStoppedIt)
{
    std::vector<SlotTicket> held;
    for (int i = 0; i < TOperationSlots::SlotCount; ++i)
        held.push_back(*OperationSlots().claim(QStringLiteral("10.2.2.%1").arg(i), MakeStopFlag()));
    const QList<QPair<QString, int>> cases = {
        {QStringLiteral("SetMuxScr"), 1}, {QStringLiteral("Recall"), 1},
        {QStringLiteral("SetMuxScrProg"), 0}, {QStringLiteral("SetSCR"), 0}};
    for (const auto &[operation, listens] : cases) {
        // The counter is reset for each case; otherwise the restarts from the first two would
        // spoil the zero expected of the last two.
        listenRestarts = 0;
        OperationArgs a;
        a.operation = operation;
        a.node = SimNode("MuxScr");
        ASSERT_TRUE(runToEnd(a)) << operation.toStdString();
        EXPECT_EQ(listenRestarts, listens) << operation.toStdString();
    }
    EXPECT_TRUE(calls().isEmpty());
    for (const SlotTicket &t : held)
        OperationSlots().release(t);
}

}  // namespace
