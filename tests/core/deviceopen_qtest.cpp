/*
 * Opens devices through the real window, load and operation code, with a simulated network library
 * underneath and a recording sink in place of the main window. A typical test makes a record,
 * opens it, waits for the load worker to finish, then compares the sink's messages and progress
 * texts, the simulator's journal and the number of held operation slots with what it expects.
 * These are shared by the whole run, so init() resets them before each test. The simulator has to
 * be loaded and its control function resolved before a failure can be injected.
 */
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "core/windows/genericdevicewindow.h"
#include "netsim/netsim_control.h"

#include <QApplication>
#include <QFile>
#include <QLibrary>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {

// Stands in for the main window: requests are appended to lists and questions are answered from a
// script, so no dialog ever blocks a test.
class Sink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        // The request is stored before onQuestion runs, so the callback already finds it in
        // messages.
        messages.append(r);
        if (onQuestion)
            onQuestion();
        // Scripted answers are used up in order, one per message box. A plain notice would consume
        // one too, so a script must count every box shown.
        if (!answers.isEmpty())
            return answers.takeFirst();
        // With no scripted answer, a box with Buttons equal to 2 is acknowledged and the others
        // are answered No. A test that scripts nothing therefore declines a retry question.
        return r.Buttons == 2 ? ResultOk : ResultNo;
    }
    void showProgress(const TProgressReport &r) override { progress.append(r.Status); }
    void refreshNode(TDevicenode *node) override { refreshed.append(node); }
    void addLogRecord(const LogRecordVariant &, quint8) override {}

    QList<TMessageBoxRequest> messages;
    QList<int> answers;
    QStringList progress;
    QList<TDevicenode *> refreshed;
    std::function<void()> onQuestion;  // runs while the question is open
};

// These types feed the data-driven open test. QPSKMod is left out because it has no window;
// aTypeWithoutWindowLoadsAndOpensNothing covers it.
const QStringList kTypes = {"Mux", "NewMux", "Scr", "IPScr", "Qam", "Enc", "HDEnc", "HDEnc4",
                            "MultiEnc", "Vek", "MuxScr", "IPEncMux", "IPEnc"};

// A record of the stand-in's default head end.
std::unique_ptr<TDevicenode> SimRecord(const QString &type)
{
    static const QHash<QString, QPair<QString, quint32>> versions = {
        {"Mux", {"3.1.0", 0}},   {"NewMux", {"4.0.2", 0x0208}}, {"Scr", {"2.3.1", 0}},      {"IPScr", {"2.3.1", 0}},
        {"Qam", {"2.0.5", 0}},   {"Enc", {"2.1.0", 0}},         {"HDEnc", {"1.4.0", 0}},    {"HDEnc4", {"1.1.0", 0}},
        {"MultiEnc", {"1.0.8", 10}}, {"Vek", {"1.3.0", 0}},     {"MuxScr", {"3.2.0", 0}},   {"IPEncMux", {"2.2.0", 0x1000}},
        {"IPEnc", {"1.8.0", 0}}, {"QPSKMod", {"1.0.0", 0}}};
    // The position in this list gives the last part of the device's address: Mux at index 0 gets
    // 11, Qam at index 4 gets 15. Failures are injected by address, so reordering the list moves
    // devices to other simulated units.
    static const QStringList order = {"Mux", "NewMux", "Scr", "IPScr", "Qam", "Enc", "HDEnc", "HDEnc4",
                                      "MultiEnc", "Vek", "MuxScr", "IPEncMux", "IPEnc", "QPSKMod"};
    auto r = std::make_unique<TDevicenode>();
    r->TypeKey = type;
    r->IP = QStringLiteral("192.168.10.%1").arg(11 + order.indexOf(type));
    r->Name = type + QStringLiteral("-SIM");
    r->HardwareVersion = QStringLiteral("1.2.0");
    r->SoftwareVersion = versions.value(type).first;
    r->Capability = versions.value(type).second;
    r->Online = 1;
    // CardType is filled for Vek alone; the other types keep what a new TDevicenode holds.
    if (type == QLatin1String("Vek"))
        r->CardType = {0x80, 0x81, 0x81, 0x81, 0x81, 0x00};
    return r;
}

}  // namespace

class DeviceOpenTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QMdiArea *m_area = nullptr;
    Sink m_sink;
    NetSimControlFn m_control = nullptr;
    // Owns the records until the test object dies. Windows, callbacks and the sink's lists hold
    // raw pointers to them, and because each record has its own allocation, growing the vector
    // does not move it.
    std::vector<std::unique_ptr<TDevicenode>> m_records;

    // A failing QVERIFY returns from this helper alone: the failure is recorded, but the calling
    // test carries on. A negative result counts as failure, and no reply is asked for.
    void control(const QString &json) { QVERIFY(m_control(json.toUtf8().constData(), nullptr, 0) >= 0); }
    // Reduces each journal line to its tab-separated fields 0, 1 and 6, giving entries such as
    // "Load Qam ok". A file that does not exist gives an empty list, which is how tests show that
    // no call was made.
    QStringList journal() const
    {
        QFile f(m_dir.filePath(QStringLiteral("journal.txt")));
        QStringList out;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty()) {
                    const QList<QByteArray> p = line.split('\t');
                    out << QString::fromLatin1(p.value(0) + ' ' + p.value(1) + ' ' + p.value(6));
                }
        return out;
    }
    void clearJournal() { QFile::remove(m_dir.filePath(QStringLiteral("journal.txt"))); }
    TDevicenode *record(const QString &type)
    {
        m_records.push_back(SimRecord(type));
        return m_records.back().get();
    }
    // Opens and waits for the load worker to end and its window to be made.
    void openAndSettle(TDevicenode *r)
    {
        OpenDeviceWindow(r);
        // Handles events while it polls, for at most 10 seconds. On a timeout it returns from this
        // helper only, so callers still check the window themselves.
        QTRY_COMPARE_WITH_TIMEOUT(RunningLoadCount(), 0, 10000);
        // One more pass handles what is still queued when the count reaches zero, before the
        // caller looks for the window.
        QCoreApplication::processEvents();
    }

    // Opens a device of `type` and starts `args` from its window (`w`).
    void openAndStart(const QString &type, OperationArgs args, DeviceWindow *&w)
    {
        TDevicenode *r = record(type);
        openAndSettle(r);
        // Stored in the caller's reference before it is checked, because a failed check leaves
        // only this helper. The callers test w again for that reason.
        w = DeviceWindowOf(r);
        QVERIFY(w);
        // args is a copy, so the caller's own arguments stay without a window.
        args.window = w;
        QVERIFY(w->startOperation(args));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The variables are set before the library is loaded, so whatever it reads from them
        // already points into the temporary folder.
        qputenv("NETSIM_STATE", m_dir.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("NETSIM_JOURNAL", m_dir.filePath(QStringLiteral("journal.txt")).toLocal8Bit());
        qunsetenv("NETSIM_CONFIG");
        // The bridge and the QLibrary below both look in the application's folder, so that
        // failures injected through m_control reach the library the bridge calls.
        NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
        static QLibrary lib(QCoreApplication::applicationDirPath() + QStringLiteral("/")
                            + QLatin1String(NETDLL_LIBRARY_FILE));
        QVERIFY(lib.load());
        // resolve() gives null when the export is missing and the cast keeps it null, so the check
        // below catches it before the first call.
        m_control = reinterpret_cast<NetSimControlFn>(lib.resolve(NETSIM_CONTROL_EXPORT));
        QVERIFY(m_control);
        control(QStringLiteral(R"({"cmd":"reset","wipeState":true})"));
        SetMainWindowSink(&m_sink);
    }

    // Qt Test runs this before every test function and before each data row, so each device type
    // starts with an empty area.
    void init()
    {
        m_area = new QMdiArea;
        m_area->resize(800, 600);
        m_area->show();
        SetDeviceWindowArea(m_area);
        // Assigning over the member clears the lists, scripted answers and callback but keeps its
        // address, which SetMainWindowSink was given once in initTestCase.
        m_sink = Sink();
        // Drops claims left by a test that failed halfway; otherwise its device would stay busy
        // for later tests.
        OperationSlots().clear();
        clearJournal();
    }

    void cleanup()
    {
        // Deleting the area destroys the subwindows still in it, and the wait below then lets
        // workers that were running for them finish.
        delete m_area;
        m_area = nullptr;
        QTRY_COMPARE(RunningOperationCount(), 0);
        // Deferred deletions normally wait for control to return to the event loop. Sending them
        // here keeps objects of this test from living into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The sink is a member of this object, so it is unhooked before the object goes away.
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

    void eachTypeOpensAndReopensItsOneWindow_data()
    {
        QTest::addColumn<QString>("type");
        for (const QString &t : kTypes)
            QTest::newRow(qPrintable(t)) << t;
    }
    void eachTypeOpensAndReopensItsOneWindow()
    {
        QFETCH(QString, type);
        TDevicenode *r = record(type);
        openAndSettle(r);
        DeviceWindow *w = DeviceWindowOf(r);
        // On failure the progress texts are printed, which shows how far the load got.
        QVERIFY2(w, qPrintable(m_sink.progress.join(',')));
        QCOMPARE(m_area->subWindowList().size(), 1);
        QCOMPARE(w->deviceNode(), r);
        auto *generic = qobject_cast<GenericDeviceWindow *>(w);
        QVERIFY(generic);
        QVERIFY(generic->headerText().contains(r->IP));
        QVERIFY(!generic->blocksText().isEmpty());
        QCOMPARE(m_sink.progress.first(), QStringLiteral("LoadingParam"));
        QVERIFY(!m_sink.progress.contains(QStringLiteral("UnFinish")));

        int taken = 0;
        // Connected after the first open has settled, so it counts just the load that the second
        // open brings to the existing window.
        connect(w, &DeviceWindow::loadTaken, [&] { ++taken; });
        openAndSettle(r);
        QCOMPARE(DeviceWindowOf(r), w);
        QCOMPARE(m_area->subWindowList().size(), 1);
        QCOMPARE(taken, 1);
        QVERIFY(w->subWindow()->isMaximized());
        QVERIFY(m_sink.messages.isEmpty());
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));

        // Closing stops the device's operations, and that stop ends the
        // display with its "UnFinish" whether anything ran or not; once.
        m_sink.progress.clear();
        w->subWindow()->close();
        QCoreApplication::processEvents();
        QCOMPARE(m_sink.progress, QStringList{QStringLiteral("UnFinish")});
    }

    void offlineDeviceOpensNothing()
    {
        TDevicenode *r = record(QStringLiteral("Mux"));
        r->Online = 0;
        openAndSettle(r);
        QCOMPARE(m_sink.messages.size(), 1);
        QCOMPARE(m_sink.messages[0].Title, r->Name);
        QCOMPARE(m_sink.messages[0].Text, OpenTexts::DeviceNotOnLine);
        QCOMPARE(m_sink.messages[0].DialogType, quint8(1));
        QCOMPARE(m_sink.messages[0].Buttons, quint8(2));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QVERIFY(!DeviceWindowOf(r));
        // The refusal comes before any call reaches the simulator.
        QVERIFY(journal().isEmpty());
        QCOMPARE(OperationSlots().heldCount(), 0);
    }

    void loadFailureAsksAndYesRetries()
    {
        TDevicenode *r = record(QStringLiteral("Qam"));
        // The injected failure hits once: the first load of this block fails and the next
        // succeeds, so a single Yes is enough.
        control(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"Lut"})").arg(r->IP));
        m_sink.answers = {ResultYes};
        openAndSettle(r);
        QCOMPARE(m_sink.messages.size(), 1);
        QCOMPARE(m_sink.messages[0].Text, QStringLiteral("Can Not Load PIDTable!Retry?"));
        // The retry repeats only the failed step; the Qam block loaded before it is not fetched
        // again.
        QCOMPARE(journal(), (QStringList{"Load Qam ok", "Load Lut fail", "Load Lut ok"}));
        QVERIFY(DeviceWindowOf(r));
    }

    void loadStoppedWhileItsQuestionIsOpenOpensNothing()
    {
        TDevicenode *r = record(QStringLiteral("Mux"));
        control(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"MuxLut"})").arg(r->IP));
        // The operator stops the device's operations, then answers Yes.
        m_sink.onQuestion = [r] { StopOperations(r->IP); };
        // Yes would normally retry, as in the test above, so the missing retry and window here are
        // due to the stop.
        m_sink.answers = {ResultYes};
        openAndSettle(r);
        m_sink.onQuestion = {};
        QCOMPARE(m_sink.messages.size(), 1);
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QCOMPARE(m_sink.progress.count(QStringLiteral("UnFinish")), 1);  // the stop's own
        QCOMPARE(journal().last(), QStringLiteral("Load MuxLut fail"));  // no retry
        QVERIFY(!DeviceWindowOf(r));
        QCOMPARE(OperationSlots().heldCount(), 0);
    }

    void loadFailureNoOpensNothing()
    {
        TDevicenode *r = record(QStringLiteral("MuxScr"));
        control(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"MuxScrParam"})").arg(r->IP));
        // No answer is scripted, so the sink replies No to the retry question.
        openAndSettle(r);
        QVERIFY(!DeviceWindowOf(r));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QCOMPARE(journal(), QStringList{"Load MuxScrParam fail"});
    }

    void describeAndParentNodesAreIgnored()
    {
        for (const char *kind : {"Describe", "Parent"}) {
            TDevicenode *r = record(QStringLiteral("Mux"));
            // The record stays online and complete; only its kind changes, so the kind alone must
            // make the open do nothing, not even start a progress display.
            r->TypeKey = QString::fromLatin1(kind);
            openAndSettle(r);
            QVERIFY(m_sink.progress.isEmpty());
            QVERIFY(m_sink.messages.isEmpty());
        }
        QVERIFY(m_area->subWindowList().isEmpty());
    }

    void aTypeWithoutWindowLoadsAndOpensNothing()
    {
        TDevicenode *r = record(QStringLiteral("QPSKMod"));
        openAndSettle(r);
        QVERIFY(journal().isEmpty());
        QVERIFY(m_area->subWindowList().isEmpty());
        QVERIFY(m_sink.messages.isEmpty());
        QCOMPARE(OperationSlots().heldCount(), 0);
        // The progress display it started is ended.
        QCOMPARE(m_sink.progress, QStringList({QStringLiteral("LoadingParam"), QStringLiteral("Free")}));
    }

    void twentyOneWindowsRefuseTheNext()
    {
        // Plain widgets count towards the limit as well. With MaxChildWindows of them in place one
        // device still opens, and the next is refused because the count is then above the limit.
        for (int i = 0; i < MaxChildWindows; ++i)
            m_area->addSubWindow(new QWidget)->show();
        TDevicenode *r = record(QStringLiteral("Qam"));
        openAndSettle(r);
        QVERIFY(DeviceWindowOf(r));  // the 21st still opens
        TDevicenode *r2 = record(QStringLiteral("Enc"));
        openAndSettle(r2);
        QVERIFY(!DeviceWindowOf(r2));
        QCOMPARE(m_sink.messages.size(), 1);
        QCOMPARE(m_sink.messages[0].Text, OpenTexts::TooManyChildWindow);
    }

    void registeredWindowClassIsUsed()
    {
        class Own : public DeviceWindow {
        public:
            int shown = 0;

        protected:
            void showLoad(const LoadResult &) override { ++shown; }
        };
        Own *made = nullptr;
        // The factory writes to a local variable through a reference, so it is unregistered before
        // the test returns. Later tests open Enc devices too and would otherwise call it.
        RegisterDeviceWindow(QStringLiteral("Enc"), [&] { return made = new Own; });
        TDevicenode *r = record(QStringLiteral("Enc"));
        openAndSettle(r);
        UnregisterDeviceWindow(QStringLiteral("Enc"));
        QVERIFY(made);
        QCOMPARE(DeviceWindowOf(r), made);
        QCOMPARE(made->shown, 1);
        // A type without a factory gives an empty result, which marks it as having no window.
        QVERIFY(!DeviceWindowFactoryFor(QStringLiteral("QPSKMod")));
    }

    void closingWhileAnOperationRunsLeavesNothingBehind()
    {
        // Both flags are written on the worker thread and read on this one, hence the atomics.
        std::atomic<bool> started{false};
        std::atomic<bool> sawStop{false};
        // The work captures locals by reference, so it is unregistered only after the running
        // count has dropped to zero.
        RegisterOperationWork(QStringLiteral("SetEncoder"), [&](const OperationArgs &, OperationResult &,
                                                                const StopFlag &stop) {
            started = true;
            // Gives up after about 4 seconds (2000 sleeps of 2 ms), so a stop that never arrives
            // fails the sawStop check instead of hanging the run.
            for (int i = 0; i < 2000 && !IsStopped(stop); ++i)
                QThread::msleep(2);
            sawStop = IsStopped(stop);
            return true;
        });
        OperationArgs args;
        args.operation = QStringLiteral("SetEncoder");
        args.data[1] = QByteArray(324, '\0');
        DeviceWindow *w = nullptr;
        openAndStart(QStringLiteral("Enc"), args, w);
        QVERIFY(w && w->operationRunning());
        // Waits until the work is in its loop, so the second start surely meets a busy device.
        QTRY_VERIFY(started.load());
        // A second operation on the busy device is refused.
        QVERIFY(!w->startOperation(args));
        QCOMPARE(m_sink.messages.last().Text,
                 QStringLiteral("Too many operations, please wait till last operation is completed!"));
        m_sink.progress.clear();
        // The QPointer turns null when the subwindow is destroyed, so the wait below proves that
        // it is deleted and not merely hidden.
        QPointer<QMdiSubWindow> sub = w->subWindow();
        sub->close();
        QTRY_VERIFY(sub.isNull());
        QTRY_COMPARE(RunningOperationCount(), 0);
        UnregisterOperationWork(QStringLiteral("SetEncoder"));
        QVERIFY(sawStop.load());
        QCOMPARE(OperationSlots().heldCount(), 0);
        QCOMPARE(m_sink.progress, QStringList{"UnFinish"});
        // The work returned true, yet a stopped operation must not refresh its device.
        QVERIFY(m_sink.refreshed.isEmpty());
    }

    // The operator stops a device's operation while its retry question is
    // open: the stop ends the display with "UnFinish", and the worker, which
    // then gives its step up, says nothing more.
    void anOperationStoppedAtItsQuestionEndsOnce()
    {
        TDevicenode *r = record(QStringLiteral("Enc"));
        openAndSettle(r);
        DeviceWindow *w = DeviceWindowOf(r);
        QVERIFY(w);
        control(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set"})").arg(r->IP));
        // Drops the texts of the load, so the counts below cover the operation alone.
        m_sink.progress.clear();
        m_sink.onQuestion = [r] { StopOperations(r->IP); };
        m_sink.answers = {ResultYes};
        OperationArgs args;
        args.operation = QStringLiteral("SetEncoder");
        args.data[1] = QByteArray(324, '\0');
        args.data[2] = QByteArray(44, '\0');
        args.window = w;
        QVERIFY(w->startOperation(args));
        QTRY_COMPARE_WITH_TIMEOUT(RunningOperationCount(), 0, 10000);
        QCoreApplication::processEvents();
        m_sink.onQuestion = {};
        QCOMPARE(m_sink.messages.size(), 1);
        QCOMPARE(m_sink.progress.count(QStringLiteral("UnFinish")), 1);
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QCOMPARE(OperationSlots().heldCount(), 0);
    }

    void anOperationEndingAsItsWindowClosesDoesNotReopenIt()
    {
        std::atomic<bool> done{false};
        RegisterOperationWork(QStringLiteral("SetMuxScr"),
                              [&](const OperationArgs &, OperationResult &, const StopFlag &) {
                                  done = true;
                                  return true;
                              });
        OperationArgs args;
        args.operation = QStringLiteral("SetMuxScr");
        DeviceWindow *w = nullptr;
        openAndStart(QStringLiteral("MuxScr"), args, w);
        QVERIFY(w);
        // Taken before the close, because w is gone afterwards. The record itself lives on in
        // m_records.
        const TDevicenode *r = w->deviceNode();
        // The work is over and its end report is on its way when the window closes.
        // Wait without handling events, so the end report stays queued.
        for (int i = 0; i < 2500 && (!done.load() || OperationSlots().heldCount() > 0); ++i)
            QThread::msleep(2);
        QVERIFY(done.load());
        // This thread has handled no events since the work began to be awaited, so the slot was
        // freed without help from a handler queued here.
        QCOMPARE(OperationSlots().heldCount(), 0);
        QPointer<QMdiSubWindow> sub = w->subWindow();
        sub->close();
        QTRY_COMPARE(RunningOperationCount(), 0);
        QTRY_VERIFY(sub.isNull());
        UnregisterOperationWork(QStringLiteral("SetMuxScr"));
        QVERIFY(m_sink.refreshed.isEmpty());
        QVERIFY(!DeviceWindowOf(r));
    }

    // The window's Refresh goes through the idle check: while an operation
    // holds the device it neither re-queries nor reopens anything.
    void refreshWaitsUntilTheDeviceIsIdle()
    {
        TDevicenode *r = record(QStringLiteral("Qam"));
        openAndSettle(r);
        DeviceWindow *w = DeviceWindowOf(r);
        QVERIFY(w);
        // Claims the device directly, so it looks busy without a worker. The claim also fails if
        // the load has left its slot held.
        const std::optional<SlotTicket> held = OperationSlots().claim(r->IP, MakeStopFlag());
        QVERIFY(held);
        w->refresh();
        QVERIFY(m_sink.refreshed.isEmpty());
        QCOMPARE(m_sink.messages.size(), 1);
        // Releasing takes the ticket from the claim. The same refresh call then reaches the sink,
        // so the held slot was the only obstacle.
        OperationSlots().release(*held);
        m_sink.messages.clear();
        w->refresh();
        QCOMPARE(m_sink.refreshed, QList<TDevicenode *>{r});
        QVERIFY(m_sink.messages.isEmpty());
    }

    void removedRecordClosesItsWindow()
    {
        TDevicenode *r = record(QStringLiteral("Qam"));
        openAndSettle(r);
        QVERIFY(DeviceWindowOf(r));
        // Only announces the removal: the record object still exists in m_records, so the closing
        // window may still read it.
        DeviceRecordRemoved(r);
        QTRY_VERIFY(m_area->subWindowList().isEmpty());
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated meta-object code is
// included here, after the class.
QTEST_MAIN(DeviceOpenTest)
#include "deviceopen_qtest.moc"
