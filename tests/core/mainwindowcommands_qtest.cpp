/*
 * Drives the main window's commands from their menu items and checks what they ask of the
 * simulated network library, what they change in the device tree and what the operator is told.
 * init() builds a window, lets discovery run out and then puts a recording Sink in the window's
 * place, so questions and status words end up in m_sink and are answered there. A typical test
 * adds device nodes straight to the tree, picks one with clickNode() and triggers an action. Loads
 * and operations go on in threads, so settle() has to come before a result is compared. Library
 * delays set by a test last beyond it, so each such test sets them back to 0.
 */
#include "core/backup/backupfiles.h"
#include "core/discovery/discovery.h"
#include "core/discovery/merge.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "core/settings/appstate.h"
#include "core/settings/settings.h"
#include "core/windows/addremotedialog.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "core/windows/mainwindow.h"
#include "core/windows/treeevents.h"
#include "netsim/netsim_control.h"
#include "widgets/ipedit.h"

#include <QAction>
#include <QHash>
#include <QTimer>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Set once by initTestCase() and copied to m_control; both names call the same function.
NetSimControlFn g_netsimControl = nullptr;

// Stands where the window normally receives reports. It answers at once, so a command's question
// opens no box and a test needs no timer for it.
class Sink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        messages.append(r);
        // Prepared answers are used up in order. After them an OK box gets OK and any other
        // question gets No, so a retry question nobody prepared for ends instead of repeating.
        if (!answers.isEmpty())
            return answers.takeFirst();
        return r.Buttons == 2 ? ResultOk : ResultNo;
    }
    void showProgress(const TProgressReport &r) override { progress.append(r.Status); }
    // Only counts the request: the refresh that follows a configuration command is seen but not
    // carried out.
    void refreshNode(TDevicenode *) override { ++refreshes; }
    void addLogRecord(const LogRecordVariant &, quint8) override {}

    // The texts in the order in which they arrived, so one comparison checks both their number and
    // their wording.
    QStringList texts() const
    {
        QStringList out;
        for (const TMessageBoxRequest &m : messages)
            out << m.Text;
        return out;
    }

    QList<TMessageBoxRequest> messages;
    QList<int> answers;
    QStringList progress;
    int refreshes = 0;
};

// The stand-in head end's address of a device type.
QString SimIp(const QString &typeKey)
{
    // The place in this list gives the last number of the address: "Mux" is first and gets 11,
    // "Qam" at index 4 gets 15, "Enc" at index 5 gets 16 and "MuxScr" at index 10 gets 21. The
    // order must therefore stay in step with the addresses the library answers for. A type not in
    // the list has index -1 and yields 10.
    static const QStringList order = {"Mux", "NewMux", "Scr", "IPScr", "Qam", "Enc", "HDEnc", "HDEnc4",
                                      "MultiEnc", "Vek", "MuxScr", "IPEncMux", "IPEnc", "QPSKMod"};
    return QStringLiteral("192.168.10.%1").arg(11 + order.indexOf(typeKey));
}

}  // namespace

class MainWindowCommandsTest : public QObject {
    Q_OBJECT

private:
    // One directory serves the whole run, so files written by one test are still there for the
    // next; that is why the tests use different file names.
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    // Registered by address with SetMainWindowSink(), so it has to stay where it is. init()
    // assigns an empty Sink to it instead of making a new object.
    Sink m_sink;
    NetSimControlFn m_control = nullptr;

    // The stand-in's journal since the last call: operation, block and IP of
    // each call, with its outcome.
    QStringList takeJournal()
    {
        QByteArray reply(1 << 20, '\0');
        // The result is the length of the reply, or negative on failure; the max() below turns a
        // failure into an empty list.
        const int n = m_control(R"({"cmd":"journal"})", reply.data(), int(reply.size()));
        // Emptied right after reading, so the next call sees only what came later.
        m_control(R"({"cmd":"clearJournal"})", nullptr, 0);
        QStringList out;
        for (const QString &line : QString::fromUtf8(reply.left(std::max(n, 0))).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.size() >= 7)
                out << QStringList{f[0], f[1], f[2], f[6]}.join(QLatin1Char(' '));
        }
        return out;
    }

    DeviceTreeModel &tree() { return m_window->treeModel(); }
    DeviceTreeNode *group(const QString &name)
    {
        DeviceTreeNode *found = nullptr;
        // The walk goes on while the callback returns true, so it stops at the first node of that
        // name. Without a match the result is null, which tests use to show that a node has gone.
        tree().forEach([&](DeviceTreeNode *n) {
            if (n->record().Name == name)
                found = n;
            return !found;
        });
        return found;
    }
    // Puts a device under the Remote group without asking the library. The tree takes over the
    // record, and the returned node is valid until it is removed from the tree. The version 2.1.0
    // turns up again in the file name proposed for a backup.
    DeviceTreeNode *addDevice(const QString &name, const QString &type, const QString &ip, bool online)
    {
        auto record = std::make_unique<TDevicenode>();
        record->Name = name;
        record->TypeKey = type;
        record->IP = ip;
        record->SN = name + QStringLiteral("SN");
        record->SoftwareVersion = QStringLiteral("2.1.0");
        record->Online = online ? 1 : 0;
        return InsertFoundDevice(tree(), group(NodeKind::Remote), std::move(record));
    }
    // The node the pop-up commands act on: selected, then a mouse release.
    void clickNode(DeviceTreeNode *node)
    {
        m_window->TreeView1->setCurrentIndex(tree().indexOf(node));
        // Settles the node for the pop-up and which of its items are enabled, without a real mouse
        // event. The check after it catches a click that did not take.
        m_window->treeEvents()->preparePopup(Qt::LeftButton, QPoint());
        QCOMPARE(m_window->PopupNode(), node);
    }
    // The type key is taken from the node, so callers fill in only the parameter slots they need.
    // The result may be null, hence the QVERIFY around the calls.
    DeviceWindow *openWindow(DeviceTreeNode *node, LoadResult load = {})
    {
        load.typeKey = node->record().TypeKey;
        DeviceWindow *window = ShowOrCreateDeviceForm(&node->record(), std::move(load));
        // The new window is made the active one explicitly, so the window opened last is the
        // active one when a command runs.
        if (window && window->subWindow())
            m_window->mdiArea()->setActiveSubWindow(window->subWindow());
        return window;
    }
    void settle()
    {
        // The wait serves events while it polls, for 10 seconds at most. The processEvents() after
        // it delivers what the last worker queued just before it ended.
        QTRY_COMPARE_WITH_TIMEOUT(RunningOperationCount(), 0, 10000);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Both paths are set before the library is loaded, so they are in place whenever it reads
        // them.
        qputenv("NETSIM_STATE", m_dir.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("NETSIM_JOURNAL", m_dir.filePath(QStringLiteral("journal.txt")).toLocal8Bit());
        qunsetenv("NETSIM_CONFIG");
        NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
        // NetBridge is pointed at the same folder. A process loads one copy of a library file, so
        // commands sent through the control function act on the library that the application
        // calls. Being static, the QLibrary object lasts until the program ends.
        static QLibrary lib(QCoreApplication::applicationDirPath() + QStringLiteral("/")
                            + QLatin1String(NETDLL_LIBRARY_FILE));
        QVERIFY(lib.load());
        g_netsimControl = reinterpret_cast<NetSimControlFn>(lib.resolve(NETSIM_CONTROL_EXPORT));
        QVERIFY(g_netsimControl);
        QVERIFY(g_netsimControl(R"({"cmd":"reset","wipeState":true})", nullptr, 0) >= 0);
        m_control = g_netsimControl;
        // Set before init() builds the first window.
        SetProgramDirectory(m_dir.path());
    }

    void init()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The order matters: discovery is stopped, its workers end and their queued reports still
        // reach the window. Only then does the sink take over, so nothing from start-up shows up
        // in a test's records.
        StopDiscovery(DiscoveryListen);
        QTRY_COMPARE_WITH_TIMEOUT(DiscoveryWorkersAlive(), 0, 10000);
        QCoreApplication::processEvents();
        SetMainWindowSink(&m_sink);
        // Drops what the previous test recorded and any answers it left unused.
        m_sink = Sink();
    }

    void cleanup()
    {
        // Workers are ended before the things they report to. Then the slots are cleared, since
        // some tests claim one themselves, and the device windows are closed while the tree whose
        // records they show still exists.
        StopDiscovery(DiscoveryListen);
        settle();
        OperationSlots().clear();
        m_window->mdiArea()->closeAllSubWindows();
        QCoreApplication::processEvents();
        m_window.reset();
        // The next window must not be built while a worker of the old one is still running.
        QTRY_COMPARE_WITH_TIMEOUT(DiscoveryWorkersAlive(), 0, 10000);
    }

    void cleanupTestCase() { SetProgramDirectory(QString()); }

    void clearOfflineKeepsTheDeviceWhoseWindowIsOpen()
    {
        // Three cases for one command: offline without a window goes, offline with an open window
        // stays and is reported, online stays.
        DeviceTreeNode *gone = addDevice(QStringLiteral("OffA"), QStringLiteral("Enc"), QStringLiteral("10.1.0.1"), false);
        DeviceTreeNode *open = addDevice(QStringLiteral("OffB"), QStringLiteral("Enc"), QStringLiteral("10.1.0.2"), false);
        addDevice(QStringLiteral("OnC"), QStringLiteral("Enc"), QStringLiteral("10.1.0.3"), true);
        QVERIFY(gone && open);
        QVERIFY(openWindow(open));
        const int before = tree().nodeCount();

        m_window->popup.PopclearOfflineDev->trigger();

        QVERIFY(!group(QStringLiteral("OffA")));
        // Compares the node itself and not just the name, so a device removed and added again
        // would not pass.
        QCOMPARE(group(QStringLiteral("OffB")), open);
        QVERIFY(group(QStringLiteral("OnC")));
        QCOMPARE(tree().nodeCount(), before - 1);
        QCOMPARE(m_sink.texts(), QStringList{MainCommandTexts::DeviceInUse});
        QCOMPARE(m_sink.messages[0].Title, QStringLiteral("OffB"));

        // Once its window is closed the device goes too, and nothing is left
        // pointing at its record.
        m_window->mdiArea()->closeAllSubWindows();
        // Closed sub-windows are deleted through the event loop, so it runs before the tree is
        // cleared again.
        QCoreApplication::processEvents();
        // The main menu's item this time; the pop-up's was used above, so both ways to the command
        // are covered.
        m_window->menu.ClearOfflineDevice->trigger();
        QVERIFY(!group(QStringLiteral("OffB")));
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 0);
    }

    // The stand-in leaves discovery unanswered: Refresh Device Tree stops the
    // pass under way and starts another without waiting for the library.
    void refreshDeviceTreeNeverWaitsForAnUnansweredPass()
    {
        // A delay of -1 means no answer at all, so anything that waited for this pass would stay
        // stuck.
        QVERIFY(g_netsimControl(R"({"cmd":"discoveryDelay","ms":-1})", nullptr, 0) >= 0);
        m_window->popup.N13->trigger();
        QTRY_VERIFY(DiscoveryWorkersAlive() > 0);
        QTest::qWait(100);  // the worker is inside the library now
        QElapsedTimer clock;
        clock.start();
        // Two refreshes in a row, each with a pass under way, have to return within 500 ms
        // together.
        m_window->popup.N13->trigger();
        m_window->menu.RefreshDeviceTree->trigger();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        // Set back before the wait, so later passes are answered again.
        QVERIFY(g_netsimControl(R"({"cmd":"discoveryDelay","ms":0})", nullptr, 0) >= 0);
        StopDiscovery(DiscoveryListen);  // the stop request ends the unanswered pass
        QTRY_COMPARE_WITH_TIMEOUT(DiscoveryWorkersAlive(), 0, 10000);
    }

    void removingAnOpenDevicesNodeClosesItsWindow()
    {
        DeviceTreeNode *node = addDevice(QStringLiteral("OnD"), QStringLiteral("Enc"), QStringLiteral("10.1.0.4"), true);
        // A QPointer, because the window may be deleted while events are served. The wait below
        // accepts either a window that is gone or one that no longer has a node.
        QPointer<DeviceWindow> window = openWindow(node);
        QVERIFY(window);
        tree().removeNode(node);
        QCoreApplication::processEvents();
        QTRY_VERIFY(!window || !window->deviceNode());
    }

    void clearLogEmptiesTheViewAndRefreshResetsIt()
    {
        QCOMPARE(m_window->logModel().rowCount(), 1);  // the start row
        m_window->menu.ClearAllLog1->trigger();
        QCOMPARE(m_window->logModel().rowCount(), 0);
        QVERIFY(App().logClearedFlag);

        m_window->popup.N13->trigger();
        // Stopped before the rows are counted, so the pass cannot add rows to the one that the
        // reset left.
        StopDiscovery(DiscoveryListen);
        QCOMPARE(m_window->logModel().rowCount(), 1);
    }

    void addRemoteNodeUsesTheStandIn()
    {
        DeviceTreeNode *remote = group(NodeKind::Remote);
        QVERIFY(remote);
        const int children = remote->childCount();
        TFrmNode dialog(tree(), m_window.get());
        dialog.setTargetNode(remote);
        dialog.show();
        QCOMPARE(dialog.IPEdit1->GetIPString(), AddRemoteTexts::InitialAddress);
        QCOMPARE(dialog.InsertLevel, quint16(1));

        dialog.IPEdit1->SetIPString(SimIp(QStringLiteral("Enc")));
        // True means that a node was added and the dialog is done; false means that it stays open
        // for another try.
        QVERIFY(dialog.Button1Click());
        StopDiscovery(DiscoveryListen);
        QCOMPARE(remote->childCount(), children + 1);
        // The new node is the group's last child.
        const TDevicenode &added = remote->child(remote->childCount() - 1)->record();
        QCOMPARE(added.TypeKey, QStringLiteral("Enc"));
        QCOMPARE(added.Online, quint8(1));
        QVERIFY(added.Name.startsWith(QStringLiteral("Remote Enc")));
        // The serial number comes from the device's answer. A node added without an answer has
        // none, as the next test shows.
        QVERIFY(!added.SN.isEmpty());
    }

    void addRemoteNodeWhereNothingAnswers()
    {
        DeviceTreeNode *remote = group(NodeKind::Remote);
        const int children = remote->childCount();
        TFrmNode dialog(tree(), m_window.get());
        dialog.setTargetNode(remote);
        dialog.show();
        // Outside the range that SimIp() covers, so no device answers.
        dialog.IPEdit1->SetIPString(QStringLiteral("10.9.9.9"));

        // No: the dialog stays and nothing is added.
        QVERIFY(!dialog.Button1Click());
        // The sink had no answer prepared and said No to this question.
        QCOMPARE(m_sink.texts(), QStringList{AddRemoteTexts::CanNotFindDevice});
        QCOMPARE(m_sink.progress.last(), StatusText::UnFinish);
        QCOMPARE(remote->childCount(), children);

        // Yes adds the node all the same, but under a fixed name, offline and without a serial
        // number, since no device supplied any.
        m_sink.answers = {ResultYes};
        QVERIFY(dialog.Button1Click());
        StopDiscovery(DiscoveryListen);
        QCOMPARE(remote->childCount(), children + 1);
        const TDevicenode &added = remote->child(remote->childCount() - 1)->record();
        QCOMPARE(added.Name, AddRemoteTexts::UnknownDevice);
        QVERIFY(added.SN.isEmpty());
        QCOMPARE(added.Online, quint8(0));
    }

    // The stand-in answers each single-device query only after a second: Add
    // Remote Node and Refresh Device keep the window's event loop turning
    // meanwhile, and still end as they do against a quick device.
    void singleDeviceQueriesKeepTheWindowResponsive()
    {
        QVERIFY(g_netsimControl(R"({"cmd":"remoteDelay","ms":1000})", nullptr, 0) >= 0);
        QElapsedTimer sinceTick;
        // The longest time in which no tick got through, and so the longest time the event loop
        // stood still.
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // restart() returns the milliseconds since the last tick and starts measuring the next
        // gap.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        const auto watch = [&](const std::function<void()> &command) {
            sinceTick.start();
            longestGap = 0;
            ticker.start();
            command();
            // Counts the stretch from the last tick to the command's return. A command that
            // blocked for the whole 1000 ms would let no tick through, and only this line would
            // notice.
            longestGap = std::max(longestGap, sinceTick.elapsed());
            ticker.stop();
            return longestGap;
        };

        DeviceTreeNode *remote = group(NodeKind::Remote);
        const int children = remote->childCount();
        TFrmNode dialog(tree(), m_window.get());
        dialog.setTargetNode(remote);
        dialog.show();
        dialog.IPEdit1->SetIPString(SimIp(QStringLiteral("Enc")));
        bool added = false;
        const qint64 addGap = watch([&] { added = dialog.Button1Click(); });
        QVERIFY(added);
        QCOMPARE(remote->childCount(), children + 1);
        DeviceTreeNode *node = remote->child(remote->childCount() - 1);
        QVERIFY(node->record().Name.startsWith(QStringLiteral("Remote Enc")));

        // Marked offline first, so the check below proves that the refresh itself brought the
        // device online.
        node->record().Online = 0;
        const qint64 refreshGap = watch([&] { m_window->refreshNode(&node->record()); });
        QCOMPARE(node->record().Online, quint8(1));
        QTRY_VERIFY_WITH_TIMEOUT(DeviceWindowOf(&node->record()), 10000);
        QVERIFY(g_netsimControl(R"({"cmd":"remoteDelay","ms":0})", nullptr, 0) >= 0);
        // Compared after the delay is back at 0, so a gap that is too long does not slow down the
        // tests that follow. Blocking for the full answer would take about 1000 ms, far over the
        // 400 allowed.
        QVERIFY2(addGap < 400, qPrintable(QString::number(addGap)));
        QVERIFY2(refreshGap < 400, qPrintable(QString::number(refreshGap)));
    }

    // The node leaves the tree while its device is being asked: the refresh
    // reads nothing of the record it held and says the node is gone.
    void aNodeRemovedDuringItsRefreshIsTold()
    {
        QVERIFY(g_netsimControl(R"({"cmd":"remoteDelay","ms":300})", nullptr, 0) >= 0);
        DeviceTreeNode *node = addDevice(QStringLiteral("Leaving"), QStringLiteral("Enc"), SimIp(QStringLiteral("Enc")), true);
        // Once the node is removed this pointer leads nowhere. It is handed over beforehand and
        // not read here again.
        TDevicenode *record = &node->record();
        // The removal after 50 ms falls inside the 300 ms query, whose wait serves events and so
        // lets this timer run. With the window as context, the timer does not fire once the window
        // is destroyed.
        QTimer::singleShot(50, m_window.get(), [this, node] { tree().removeNode(node); });
        m_window->refreshNode(record);
        QVERIFY(g_netsimControl(R"({"cmd":"remoteDelay","ms":0})", nullptr, 0) >= 0);
        QVERIFY(!group(QStringLiteral("Leaving")));
        QCOMPARE(m_sink.texts(), QStringList{MergeText::NoFindDevNode});
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        // Discovery is running again after the refresh, even though its node was lost.
        QVERIFY(DiscoveryRunning());
    }

    // Nodes come from a pool: a device removed while a record of it is held
    // by a worker or a queued call, then another device added, may get the
    // very memory the held record points at. What was taken for the first
    // device never reaches the second: its load opens no window, the
    // refresh after a configuration command asks for nothing, the refresh
    // of a node tells the node is gone instead of changing the other one.
    void aRecordHeldAcrossAWorkerNeverNamesTheDeviceReusingItsNode_data()
    {
        // Three holders of a record: a load in a worker, the refresh that follows a configuration
        // command, and the refresh of a single node.
        QTest::addColumn<QString>("held");
        QTest::newRow("load") << QStringLiteral("load");
        QTest::newRow("recall") << QStringLiteral("recall");
        QTest::newRow("refresh") << QStringLiteral("refresh");
    }
    void aRecordHeldAcrossAWorkerNeverNamesTheDeviceReusingItsNode()
    {
        QFETCH(QString, held);
        DeviceTreeNode *first = addDevice(QStringLiteral("First"), QStringLiteral("Enc"), SimIp(QStringLiteral("Enc")), true);
        // Dangling after replace() and from then on used only as an address to compare.
        TDevicenode *record = &first->record();
        DeviceTreeNode *second = nullptr;
        // The new device is added right after the removal, which gives the pool the chance to hand
        // out the same node again. Type and address differ, so a mix-up would show.
        const auto replace = [&] {
            tree().removeNode(first);
            second = addDevice(QStringLiteral("Second"), QStringLiteral("Mux"), SimIp(QStringLiteral("Mux")), true);
        };
        if (held == QLatin1String("load")) {
            // The load goes on in a worker after this returns. The replacement follows before the
            // event loop runs again, so the end of the load finds the other device.
            OpenDeviceWindow(record);
            replace();
        } else if (held == QLatin1String("recall")) {
            clickNode(first);
            m_window->popup.PopRecall->trigger();
            replace();
        } else {
            QVERIFY(g_netsimControl(R"({"cmd":"remoteDelay","ms":300})", nullptr, 0) >= 0);
            // The refresh holds its caller until the device has answered, so the replacement has
            // to come from a timer that fires in between.
            QTimer::singleShot(50, m_window.get(), replace);
            m_window->refreshNode(record);
            QVERIFY(g_netsimControl(R"({"cmd":"remoteDelay","ms":0})", nullptr, 0) >= 0);
        }
        // Still null if the timer never fired, in which case nothing would have been tested.
        QVERIFY(second);
        QTRY_COMPARE_WITH_TIMEOUT(RunningLoadCount(), 0, 10000);
        settle();
        QTest::qWait(200);  // the configuration commands refresh 100 ms after their end
        StopDiscovery(DiscoveryListen);
        if (held == QLatin1String("load"))
            QVERIFY(m_sink.progress.contains(QStringLiteral("UnFinish")));  // the load's display ends
        // Without reuse of the memory the checks below would pass for the wrong reason, so the
        // test is reported as skipped.
        if (&second->record() != record)
            QSKIP("this build gives every node memory of its own");

        // The held record leads to no window and no refresh, and the second device keeps its own
        // name and type.
        QCOMPARE(m_window->mdiArea()->subWindowList().size(), 0);
        QCOMPARE(m_sink.refreshes, 0);
        QCOMPARE(second->record().Name, QStringLiteral("Second"));
        QCOMPARE(second->record().TypeKey, QStringLiteral("Mux"));
        if (held == QLatin1String("refresh"))
            QCOMPARE(m_sink.texts(), QStringList{MergeText::NoFindDevNode});
    }

    // A refresh request for a record no longer in the tree is told, not dropped.
    void refreshOfARecordNoLongerInTheTree()
    {
        TDevicenode stray;
        stray.Name = QStringLiteral("Gone");
        // An address that does answer, so the message comes from the missing node and not from a
        // silent device.
        stray.IP = SimIp(QStringLiteral("Enc"));
        m_window->refreshNode(&stray);
        StopDiscovery(DiscoveryListen);
        QCOMPARE(m_sink.texts(), QStringList{MergeText::NoFindDevNode});
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QVERIFY(!DeviceWindowOf(&stray));
    }

    void stopOperationReportsUnFinish()
    {
        const StopFlag stop = MakeStopFlag();
        // Holds a slot as a running operation would, but without a thread, so only the command's
        // effect on flag and slot is seen.
        QVERIFY(OperationSlots().claim(QStringLiteral("10.1.0.9"), stop));
        m_window->popup.StopOpration1->trigger();
        // The flag is shared with whoever holds the slot; raising it is how a running operation
        // learns that it should end.
        QVERIFY(stop->load());
        QCOMPARE(OperationSlots().heldCount(), 0);
        QVERIFY(m_sink.progress.contains(QStringLiteral("UnFinish")));
    }

    // A refused command leaves discovery listening: the tree keeps hearing
    // alarms until the operator's next command.
    void restoreInitialOnABusyDeviceStopsAtTheIdleCheck()
    {
        DeviceTreeNode *node = addDevice(QStringLiteral("Busy"), QStringLiteral("Enc"), SimIp(QStringLiteral("Enc")), true);
        const StopFlag stop = MakeStopFlag();
        // Makes the device look busy, since its address is already taken by another holder.
        QVERIFY(OperationSlots().claim(node->record().IP, stop));
        // init() has stopped discovery, so it is started here; otherwise the check at the end
        // could not show that the refused command left it running.
        StartDiscovery(DiscoveryListen, DiscoveryListenAddress(), &tree());
        QVERIFY(DiscoveryRunning());
        clickNode(node);
        m_window->popup.PopRecall->trigger();
        QCOMPARE(m_sink.messages.size(), 1);  // the idle check's own message
        QCOMPARE(RunningOperationCount(), 0);
        QVERIFY(!m_sink.progress.contains(MainCommandTexts::Recalling));
        QVERIFY(DiscoveryRunning());
        StopDiscovery(DiscoveryListen);
    }

    void restoreInitialWithoutAddress()
    {
        // The pop-up offers it on online devices only; the command itself
        // still refuses a node without an address.
        clickNode(group(NodeKind::Remote));
        QVERIFY(!m_window->popup.PopRecall->isEnabled());
        // Called directly, because trigger() on a disabled action does nothing.
        m_window->PopRecallClick();
        QCOMPARE(m_sink.texts(), QStringList{MainCommandTexts::NoProperDevice});
    }

    void saveBackupNamesTheClickedDeviceWithoutWindow()
    {
        DeviceTreeNode *shown = addDevice(QStringLiteral("Shown"), QStringLiteral("Enc"), QStringLiteral("10.1.1.1"), false);
        DeviceTreeNode *other = addDevice(QStringLiteral("Other"), QStringLiteral("Enc"), QStringLiteral("10.1.1.2"), false);
        QVERIFY(openWindow(shown));
        int dialogs = 0;
        // Replaces the file dialog. The counter shows whether the command got as far as asking for
        // a file.
        m_window->chooseFile = [&](const FileDialogRequest &) {
            ++dialogs;
            return m_dir.filePath(QStringLiteral("never"));
        };
        // The open window belongs to the other device, so the message has to name the clicked node
        // and not the one on display.
        clickNode(other);
        m_window->popup.SaveBackupParam1->trigger();
        QCOMPARE(m_sink.texts(), QStringList{MainCommandTexts::PleaseOpenOneDeviceWindow});
        QCOMPARE(m_sink.messages[0].Title, QStringLiteral("Other"));
        QCOMPARE(dialogs, 0);
    }

    // A device type without a backup section is told before any file is
    // asked for, and nothing is written.
    void saveBackupOfANewMultiplexerSaysNothingIsSaved()
    {
        DeviceTreeNode *node = addDevice(QStringLiteral("NewMuxA"), QStringLiteral("NewMux"), QStringLiteral("10.1.2.9"), false);
        QVERIFY(openWindow(node));
        int dialogs = 0;
        m_window->chooseFile = [&](const FileDialogRequest &) {
            ++dialogs;
            return m_dir.filePath(QStringLiteral("newmux.bac"));
        };
        // Opening the window may already have reported progress; it is cleared so that the check
        // below concerns the command alone.
        m_sink.progress.clear();
        clickNode(node);
        m_window->popup.SaveBackupParam1->trigger();
        settle();
        QCOMPARE(dialogs, 0);
        QCOMPARE(m_sink.texts(), QStringList{BackupTexts::NoBackupForDevice});
        QCOMPARE(m_sink.messages[0].Title, QStringLiteral("NewMuxA"));
        QVERIFY(m_sink.progress.isEmpty());  // no display was started
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("newmux.bac"))));
    }

    void saveBackupThenOpenTheDeviceFromIt()
    {
        DeviceTreeNode *node = addDevice(QStringLiteral("EncOff"), QStringLiteral("Enc"), QStringLiteral("10.1.2.1"), false);
        LoadResult load;
        // The two slots differ in length and fill, so a swap or a cut on the way through the file
        // would show when it is read back.
        load.slot[1] = QByteArray(324, 'e');
        load.slot[2] = QByteArray(44, 'i');
        QVERIFY(openWindow(node, load));
        FileDialogRequest asked;
        m_window->chooseFile = [&](const FileDialogRequest &r) {
            asked = r;
            return m_dir.filePath(QStringLiteral("enc"));  // no extension
        };
        clickNode(node);
        m_window->popup.SaveBackupParam1->trigger();
        settle();
        QCOMPARE(asked.title, MainCommandTexts::SaveBackupTitle);
        // Built from the device's name, a "V" and its software version: "EncOff" and "2.1.0" give
        // "EncOffV2.1.0.bac".
        QCOMPARE(asked.proposedName, QStringLiteral("EncOffV2.1.0.bac"));
        QCOMPARE(asked.filter, MainCommandTexts::BackupFilter);
        // The chosen name was "enc"; the command adds the extension itself.
        const QString file = m_dir.filePath(QStringLiteral("enc.bac"));
        QVERIFY(QFile::exists(file));
        QVERIFY(m_sink.texts().isEmpty());

        // Loading it back redisplays the device's window from the file.
        m_window->mdiArea()->closeAllSubWindows();
        QCoreApplication::processEvents();
        m_window->chooseFile = [&](const FileDialogRequest &r) {
            asked = r;
            return file;
        };
        clickNode(node);
        m_window->popup.LoadBackupParam1->trigger();
        QCOMPARE(asked.title, MainCommandTexts::SelectBackupTitle);
        // The old window was closed above, so this one was opened by the load. The device is
        // offline and its address is not one of the library's, so the slot contents can only come
        // from the file.
        DeviceWindow *window = DeviceWindowOf(&node->record());
        QVERIFY(window);
        QVERIFY(window->load().openFromBackup);
        QCOMPARE(window->load().backupOpenMode, BackupOpenModeFile);
        QCOMPARE(window->load().slot[1], QByteArray(324, 'e'));
        QCOMPARE(window->load().slot[2], QByteArray(44, 'i'));
        QCOMPARE(node->record().MarkFlag, quint8(1));
        // Opening from a file must leave no device slot taken.
        QCOMPARE(OperationSlots().heldCount(), 0);
    }

    void loadBackupNeedsADeviceNode()
    {
        int dialogs = 0;
        m_window->chooseFile = [&](const FileDialogRequest &) {
            ++dialogs;
            return QString();
        };
        // A group node is no device, so the command stops with a message before it asks for a
        // file.
        clickNode(group(NodeKind::Remote));
        m_window->popup.LoadBackupParam1->trigger();
        QCOMPARE(m_sink.texts(), QStringList{MainCommandTexts::PleaseOpenOneDeviceWindow});
        QCOMPARE(dialogs, 0);
    }

    void updateFileThatCannotBeOpened()
    {
        DeviceTreeNode *node = addDevice(QStringLiteral("Upd"), QStringLiteral("IPEnc"), QStringLiteral("10.1.3.1"), true);
        FileDialogRequest asked;
        // Only a path: the file is never created, so opening it has to fail.
        const QString missing = m_dir.filePath(QStringLiteral("missing.rr"));
        m_window->chooseFile = [&](const FileDialogRequest &r) {
            asked = r;
            return missing;
        };
        clickNode(node);
        m_window->popup.PopUpdataFileSystem->trigger();
        QCOMPARE(asked.filter, MainCommandTexts::UpdateFilterRr);
        // The path follows the message on a line of its own, separated by a carriage return and a
        // line feed.
        QCOMPARE(m_sink.texts(), QStringList{MainCommandTexts::CanNotOpenFile + QStringLiteral("\r\n") + missing});
        QCOMPARE(RunningOperationCount(), 0);
    }

    // Each command driven from its menu item against the stand-in: what it
    // asks of the library (the journal) and the status words it shows.
    void commandsFromTheirMenuItems_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<QStringList>("statuses");
        const QString enc = SimIp(QStringLiteral("Enc"));
        const QString muxScr = SimIp(QStringLiteral("MuxScr"));
        // The configuration commands end twice: the command's own "Free",
        // then the operation's end report.
        QTest::newRow("Save Configuration") << "Save1" << QStringList{"SaveDefault  " + enc + " ok"}
                                            << QStringList{"Saving Configuration", "Free", "Free"};
        // Here the operation is "Load" and the block "Default"; in the row above the block is
        // empty, hence its two spaces.
        QTest::newRow("Load Configuration") << "LoadConfiguration1" << QStringList{"Load Default " + enc + " ok"}
                                            << QStringList{"Loading Configuration", "Free", "Free"};
        // For this operation the journal's second field holds the path of the file that was sent.
        QTest::newRow("Send PSI File") << "SendPSIFile1"
                                       << QStringList{"SendPSI " + m_dir.filePath(QStringLiteral("table.rsi")) + " "
                                                      + muxScr + " ok"}
                                       << QStringList{"Sending PSI File...", "Free"};
        QTest::newRow("Refresh Device") << "RefreshDevice1"
                                        << QStringList{"Load Enc " + enc + " ok", "Load EncIPParam " + enc + " ok"}
                                        << QStringList{"RefreshingDeviceTree", "LoadingParam", "Loading Encoder Param...",
                                                       "Loading Encoder Param...", "Loading Encoder Param...", "Free"};
        // The window commands ask nothing of the library, and except for Close All they report no
        // status.
        QTest::newRow("Cascade") << "Cascade" << QStringList{} << QStringList{};
        QTest::newRow("Minimize All") << "MinimizeAll" << QStringList{} << QStringList{};
        // Two device windows are open, and each reports "UnFinish" as it closes.
        QTest::newRow("Close All") << "CloseAll" << QStringList{} << QStringList{"UnFinish", "UnFinish"};
        QTest::newRow("Tile Horizontally") << "TileHorizontal" << QStringList{} << QStringList{};
        QTest::newRow("Tile Vertically") << "TileVertical" << QStringList{} << QStringList{};
        QTest::newRow("System Setting") << "SystemSetting" << QStringList{} << QStringList{};
    }

    void commandsFromTheirMenuItems()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, journal);
        QFETCH(QStringList, statuses);
        DeviceTreeNode *encoder = addDevice(QStringLiteral("SimEnc"), QStringLiteral("Enc"), SimIp(QStringLiteral("Enc")), true);
        DeviceTreeNode *muxScr = addDevice(QStringLiteral("SimMuxScr"), QStringLiteral("MuxScr"),
                                           SimIp(QStringLiteral("MuxScr")), true);
        muxScr->record().SoftwareVersion = QStringLiteral("1.3.0");
        // Two device windows, the encoder's active.
        LoadResult load;
        // Zero-filled slots of the encoder's sizes, so its window opens without a load from the
        // library.
        load.slot[1] = QByteArray(324, '\0');
        load.slot[2] = QByteArray(44, '\0');
        QVERIFY(openWindow(muxScr));
        QVERIFY(openWindow(encoder, load));
        const QString psiFile = m_dir.filePath(QStringLiteral("table.rsi"));
        {
            // The inner block closes the file, so its 188 bytes are written out before a command
            // reads it.
            QFile f(psiFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(188, 'p'));
        }
        m_window->chooseFile = [&](const FileDialogRequest &) { return psiFile; };
        QString dialogTitle;
        const auto closeDialog = [&dialogTitle] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                dialogTitle = modal->windowTitle();
                modal->close();
            }
        };
        clickNode(command == QLatin1String("SendPSIFile1") ? muxScr : encoder);
        // Throws away what opening the windows put into the journal; the status words are cleared
        // for the same reason.
        takeJournal();
        m_sink.progress.clear();

        const QHash<QString, QAction *> actions = {
            {"Save1", m_window->popup.Save1},
            {"LoadConfiguration1", m_window->popup.LoadConfiguration1},
            {"SendPSIFile1", m_window->popup.SendPSIFile1},
            {"RefreshDevice1", m_window->popup.RefreshDevice1},
            {"Cascade", m_window->menu.Cascade},
            {"MinimizeAll", m_window->menu.MinimizeAll},
            {"CloseAll", m_window->menu.CloseAll},
            {"TileHorizontal", m_window->menu.TileHorizontal},
            {"TileVertical", m_window->menu.TileVertical},
            {"SystemSetting", m_window->menu.SystemSetting}};
        // A command name missing from the table gives null, which the next check catches.
        QAction *action = actions.value(command);
        QVERIFY(action);
        // The settings dialog is modal and holds trigger() until it closes, so the closing is
        // queued first.
        if (command == QLatin1String("SystemSetting"))
            QTimer::singleShot(0, closeDialog);
        action->trigger();
        // Loads and operations run in threads; their last report ends the command.
        QTRY_VERIFY_WITH_TIMEOUT(m_sink.progress.size() >= statuses.size(), 10000);
        // A configuration command asks for its node's refresh 100 ms after its end.
        if (command == QLatin1String("Save1") || command == QLatin1String("LoadConfiguration1"))
            QTRY_COMPARE_WITH_TIMEOUT(m_sink.refreshes, 1, 10000);
        // Operations end first, then discovery is stopped, and the second settle() takes in what
        // that stop still delivers.
        settle();
        StopDiscovery(DiscoveryListen);
        settle();

        // The journal is compared in order, so the sequence of library calls counts as well as
        // their outcome.
        QCOMPARE(takeJournal(), journal);
        // Joined into one text, so that a failure prints both sequences in full.
        QCOMPARE(m_sink.progress.join(QLatin1Char(',')), statuses.join(QLatin1Char(',')));
        QVERIFY(m_sink.messages.isEmpty());
        const QList<QMdiSubWindow *> windows = m_window->mdiArea()->subWindowList();
        if (command == QLatin1String("Cascade")) {
            for (QMdiSubWindow *w : windows)
                QVERIFY(!w->isMaximized() && !w->isMinimized());
        } else if (command == QLatin1String("MinimizeAll")) {
            for (QMdiSubWindow *w : windows)
                QVERIFY(w->isMinimized());
        } else if (command == QLatin1String("CloseAll")) {
            QVERIFY(windows.isEmpty());
        } else if (command.startsWith(QLatin1String("Tile"))) {
            QCOMPARE(windows.size(), 2);
            // Equal x positions mean one window above the other, equal y positions mean side by
            // side; exactly one of the two has to hold.
            const bool horizontal = command == QLatin1String("TileHorizontal");
            // Horizontally: one above the other; vertically: side by side.
            QCOMPARE(windows[0]->x() == windows[1]->x(), horizontal);
            QCOMPARE(windows[0]->y() == windows[1]->y(), !horizontal);
        } else if (command == QLatin1String("SystemSetting")) {
            QCOMPARE(dialogTitle, QStringLiteral("System Setting"));
        } else if (command == QLatin1String("RefreshDevice1")) {
            QCOMPARE(DeviceWindowOf(&encoder->record()) != nullptr, true);
        }
    }

    void filtersAndFileNames()
    {
        struct Case {
            QString type;
            quint32 capability;
            QString filter;
        };
        // HDEnc4 appears twice because its type alone does not decide: with capability 0x0100 it
        // gets the Rr filter, with 0x0200 the Gz one. The other types listed are tried with
        // capability 0.
        const Case cases[] = {{"IPEnc", 0, MainCommandTexts::UpdateFilterRr},
                              {"MuxScr", 0, MainCommandTexts::UpdateFilterRr},
                              {"HDEnc4", 0x0100, MainCommandTexts::UpdateFilterRr},
                              {"HDEnc4", 0x0200, MainCommandTexts::UpdateFilterGz},
                              {"Enc", 0, MainCommandTexts::UpdateFilterGz}};
        for (const Case &c : cases) {
            TDevicenode n;
            n.TypeKey = c.type;
            n.Capability = c.capability;
            QCOMPARE(UpdateFileFilter(n), c.filter);
        }
        // A name without an extension gets ".bac", while "/x/dev.bac.old" is kept as it is
        // although it does not end in ".bac".
        QCOMPARE(BackupFileNameFor(QStringLiteral("/x/dev")), QStringLiteral("/x/dev.bac"));
        QCOMPARE(BackupFileNameFor(QStringLiteral("/x/dev.bac.old")), QStringLiteral("/x/dev.bac.old"));
        // Qt's file dialogs read the pattern from the last parentheses, so it is added there and
        // the original caption stays in front.
        QCOMPARE(QtNameFilter(MainCommandTexts::BackupFilter), QStringLiteral("Backup File(*.bac) (*.bac)"));
    }
};

QTEST_MAIN(MainWindowCommandsTest)
#include "mainwindowcommands_qtest.moc"
