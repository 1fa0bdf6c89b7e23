/*
 * Checks a real MainWindow from start-up to close: its layout and log view, its message boxes, the
 * status line, the auto-refresh count and the order in which device windows close. The network
 * library is loaded and reset once for the whole run, while each test gets its own temporary
 * program directory and a new window built in it. Message boxes hold their caller in a loop of
 * their own, so an answer has to be queued on a timer before the box opens. Questions from a
 * worker go through RunAnsweringBoxes, which runs the asking code in a thread while the GUI thread
 * serves events and clicks the buttons.
 */
#include "core/discovery/discovery.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/settings/appstate.h"
#include "core/settings/settings.h"
#include "core/operations/operationthread.h"
#include "core/windows/deviceopen.h"
#include "core/windows/mainwindow.h"
#include "netsim/netsim_control.h"
#include "psi/psimessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLibrary>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <future>
#include <thread>

namespace {

// Records the order in which device windows are closed.
class ChildWindow : public QWidget {
public:
    // The list is kept by reference and has to outlive any close event of the window, so
    // closeOrder declares it before it builds the windows.
    ChildWindow(int id, QList<int> &closed) : m_id(id), m_closed(closed) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Accepting the event lets the close go through, so a close leaves one id in the list.
        m_closed.append(m_id);
        event->accept();
    }

private:
    int m_id;
    QList<int> &m_closed;
};

// Runs `work` on a worker thread while the GUI thread answers each message
// box that opens with the next button of `answers`; records what the boxes
// showed as "window title|text".
template <typename R>
R RunAnsweringBoxes(std::function<R()> work, QList<QMessageBox::StandardButton> answers, QStringList *shown)
{
    // The box runs its own loop inside the call that delivers it: answer
    // from a timer, which that loop runs too.
    QPointer<QMessageBox> answered;  // cleared when that box is gone
    // Belongs to the thread that calls RunAnsweringBoxes. That must be the GUI thread, since the
    // timer's code touches widgets.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Four cases wait for the next tick: no modal message box, a box already answered, a box
        // not shown yet, and no answer left. With the answers Yes and No for two questions, the
        // check against `answered` keeps a second tick from spending No on the first box while
        // that one is still closing.
        if (!box || box == answered || !box->isVisible() || answers.isEmpty())
            return;
        // Kept through a QPointer because a later box may be built at the address of a destroyed
        // one. The pointer has gone null by then, so the new box does not pass for the old one.
        answered = box;
        // Title and text are read before the click, which ends the box.
        shown->append(box->windowTitle() + QLatin1Char('|') + box->text());
        // button() gives null for a button the box does not have, so each answer must be one that
        // the question offers.
        box->button(answers.takeFirst())->click();
    });
    answer.start(5);
    std::packaged_task<R()> task(std::move(work));
    // Taken before the task moves into the thread; a moved-from packaged_task has no shared state
    // left to hand out.
    std::future<R> result = task.get_future();
    std::thread worker(std::move(task));
    QElapsedTimer clock;
    clock.start();
    // Waiting 1 ms per turn keeps this loop from spinning, and processEvents() delivers both the
    // worker's question and the ticks of the answering timer.
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && clock.elapsed() < 20000)
        QCoreApplication::processEvents();
    worker.join();
    // Hands back the value of `work`, or rethrows here what it threw in the worker.
    return result.get();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        // The environment is settled before the library is loaded, so it is in place whenever the
        // library reads it. Unsetting the other two names keeps out values inherited from the
        // shell that started the test.
        qputenv("NETSIM_STATE", m_state.path().toLocal8Bit());
        qunsetenv("NETSIM_CONFIG");
        qunsetenv("NETSIM_JOURNAL");
        // The library is looked for beside the test executable, so the build has to put it there.
        m_netsim.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/")
                             + QLatin1String(NETDLL_LIBRARY_FILE));
        QVERIFY(m_netsim.load());
        m_control = reinterpret_cast<NetSimControlFn>(m_netsim.resolve(NETSIM_CONTROL_EXPORT));
        QVERIFY(m_control);
        // A negative result means that the command failed. The null buffer with size 0 says that
        // no reply text is wanted.
        QVERIFY(m_control(R"({"cmd":"reset","wipeState":true})", nullptr, 0) >= 0);
    }

    void init()
    {
        // The program directory is replaced before the window is built, so the window finds no
        // device list or log left by an earlier test. Resetting the pointer also deletes the
        // previous test's directory.
        m_dir.reset(new QTemporaryDir);
        SetProgramDirectory(m_dir->path());
        m_window.reset(new MainWindow);
    }
    void cleanup()
    {
        // The window goes while the program directory still points at the temporary one, so
        // anything written on its way out lands there.
        m_window.reset();
        SetProgramDirectory(QString());
    }

    void layoutAndStartUp()
    {
        MainWindow &w = *m_window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Corvane Zevu-ved Ezerivi1.1.7R09"));
        // The design size, cut to a smaller screen.
        QCOMPARE(w.size(), QSize(957, 758).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
        // QCOMPARE wants the same type on both sides, and the cast yields the address of the
        // MainWindowSink base, which need not equal that of the window itself.
        QCOMPARE(CurrentMainWindowSink(), static_cast<MainWindowSink *>(&w));

        QAbstractItemModel *log = w.LogView->model();
        QStringList headers;
        for (int c = 0; c < log->columnCount(); ++c)
            headers << log->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, LogColumnText::Columns);
        // The design widths, widened where the caption would be cut ("Time"
        // also where its times would be: logViewTimesAndGridLines).
        const int widths[] = {120, 70, 110, 90, 410};
        // Column 0 has no design width here, so widths[c - 1] belongs to column c: column 4 has to
        // be the larger of 90 and its caption's width.
        for (int c = 1; c <= 5; ++c) {
            const int caption = w.LogView->header()->sectionSizeHint(c);
            if (c == 1)
                QVERIFY(w.LogView->header()->sectionSize(c) >= std::max(widths[c - 1], caption));
            else
                QCOMPARE(w.LogView->header()->sectionSize(c), std::max(widths[c - 1], caption));
        }
        QVERIFY(w.LogView->header()->sectionSize(4)
                > w.LogView->fontMetrics().horizontalAdvance(LogColumnText::Columns[4]));
        QCOMPARE(log->rowCount(), 1);  // the start row

        // No device list file: the skeleton, then the start-up sort by name
        // from cleared flags, which runs Z to A.
        DeviceTreeNode *root = w.treeModel().firstNode();
        QVERIFY(root);
        QCOMPARE(root->caption(), QStringLiteral("RodEdavora"));
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(0)->caption(), QStringLiteral("Remote"));
        QCOMPARE(root->child(1)->caption(), QStringLiteral("Local"));
        // The flag for the name key is set after the start-up sort, although that sort ran from a
        // cleared one.
        QCOMPARE(App().sortKey, 0);
        QVERIFY(App().sortAscending[0]);

        QVERIFY(w.sysTimerActive());
        // Loading the device list leaves its progress shown until discovery ends it.
        QCOMPARE(w.statusPanelText(1), QStringLiteral("RefreshingDeviceTree"));
        QVERIFY(w.progressBar());
        // A fraction of 1 with "Free" ends the progress display. Until then a clock tick leaves
        // panel 1 alone, as progressInTheStatusLine shows.
        w.showProgress({1, QString(), QStringLiteral("Free")});
        w.SysTimerTimer();
        QVERIFY(w.statusPanelText(1).startsWith(QStringLiteral("Current Date:")));
        QVERIFY(w.statusPanelText(1).contains(QStringLiteral(",Current Time:")));
        // The log view opens with room for four rows.
        w.show();
        // The height of the viewport is settled by the layout, so it is read only after the window
        // is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(w.LogView->viewport()->height() >= 4 * w.LogView->sizeHintForRow(0),
                 qPrintable(QString::number(w.LogView->viewport()->height())));
    }

    // The log view shows its times whole and draws grid lines between its
    // cells; the window's controls use its 11-pixel font.
    void logViewTimesAndGridLines()
    {
        MainWindow &w = *m_window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.LogView->font().pixelSize(), 11);
        QCOMPARE(w.TreeView1->font().pixelSize(), 11);
        const QModelIndex time = w.LogView->model()->index(0, 1);
        QVERIFY(!time.data().toString().isEmpty());
        // The option carries the view's own font and widget, so the delegate measures the time as
        // the view would paint it.
        QStyleOptionViewItem option;
        option.initFrom(w.LogView);
        option.font = w.LogView->font();
        option.widget = w.LogView;
        const int needed = w.LogView->itemDelegateForIndex(time)->sizeHint(option, time).width();
        QVERIFY2(w.LogView->header()->sectionSize(1) >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(w.LogView->header()->sectionSize(1)).arg(needed)));

        const QImage shot = w.LogView->viewport()->grab().toImage();
        // bottom() and right() of a QRect are the last pixels inside it, so the two samples below
        // fall on the cell's last row and last column, where its grid lines run. Each is taken at
        // the middle of the other axis, away from the crossing of the lines.
        const QRect cell = w.LogView->visualRect(w.LogView->model()->index(0, 2));
        const QColor grid = w.LogView->palette().color(QPalette::Mid);
        // The grabbed image counts device pixels while the cell counts logical ones. With a ratio
        // of 2, the logical point (50, 17) is read at (100, 34).
        const qreal ratio = shot.devicePixelRatio();
        QCOMPARE(shot.pixelColor(QPoint(cell.center().x(), cell.bottom()) * ratio).rgb(), grid.rgb());
        QCOMPARE(shot.pixelColor(QPoint(cell.right(), cell.center().y()) * ratio).rgb(), grid.rgb());
    }

    // The look-up of tree records goes with the window: a refresh timer or a
    // worker's end that comes after the close finds no tree to walk.
    void treeLookUpLeavesWithTheWindow()
    {
        // Never part of a tree; it shows what the look-up says of an unknown record without a
        // window and with one.
        TDevicenode stray;
        m_window.reset();
        const DeviceRecordRef ref = TreeRecordRef(&stray);
        QCOMPARE(ref.identity, quint64(0));
        QVERIFY(IsTreeRecordAlive(ref));  // no look-up installed: taken as alive
        QVERIFY(!DeviceWindowArea());
        // The new window brings its look-up along, so the same record, which is not in its tree,
        // now counts as gone.
        m_window.reset(new MainWindow);
        QVERIFY(!IsTreeRecordAlive(TreeRecordRef(&stray)));
    }

    void applicationHints()
    {
        // These values are application-wide. QTEST_MAIN makes a plain QApplication, so they come
        // from the window that init() built.
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 100);
        // A hint that follows another waits the same 100 ms.
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 0);
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0, 255, 255));
    }

    // A worker's question blocks on the GUI thread's box and gets its answer;
    // the GUI thread's own question is a direct call.
    void questionsFromAWorkerAndFromTheGuiThread()
    {
        QStringList shown;
        // The lambda runs in the worker, and its first ShowMainMessage() returns only when the box
        // is answered, so the second box cannot open before the first is done with.
        const auto answers = RunAnsweringBoxes<std::pair<int, int>>(
            [] {
                const int yes = ShowMainMessage(QStringLiteral("Mux1001"), QStringLiteral("Can Not Set Param!"), 0, 1, 1);
                const int no = ShowMainMessage(QString(), QStringLiteral("Retry?"), 0, 1, 1);
                return std::make_pair(yes, no);
            },
            {QMessageBox::Yes, QMessageBox::No}, &shown);
        QCOMPARE(answers.first, int(ResultYes));
        QCOMPARE(answers.second, int(ResultNo));
        // A title is put before the text with a colon; the empty title of the second question
        // leaves the colon out.
        QCOMPARE(shown, (QStringList{"Confirm|Mux1001:Can Not Set Param!", "Confirm|Retry?"}));

        // Queued before the question is asked: the call below does not return until its box
        // closes, and the box's own loop runs this timer.
        QTimer::singleShot(0, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(ShowMainMessage(QString(), QStringLiteral("Can Not LoadDLL!"), 0, 2, 2), int(ResultOk));
    }

    // The PSI library shows nothing itself: its parse errors reach the window.
    void psiLibraryMessagesReachTheWindow()
    {
        QStringList shown;
        RunAnsweringBoxes<int>(
            [] {
                psi::showMessage({psi::MessageStyle::Warning, QStringLiteral("Port 1 PMT"),
                                  QStringLiteral("Error PSI Data!")});
                return 0;
            },
            {QMessageBox::Ok}, &shown);
        QCOMPARE(shown.size(), 1);
        // Only the end is compared, which leaves the window title in front of the bar open.
        QVERIFY2(shown[0].endsWith(QStringLiteral("Port 1 PMT:Error PSI Data!")), qPrintable(shown[0]));
    }

    // A failure injected into the stand-in reaches the real retry question;
    // Yes repeats the call, No gives up with 2.
    void injectedFailureReachesTheRetryQuestion()
    {
        // Keeps a discovery pass from running beside the counted failures.
        StopDiscovery(DiscoveryListen);
        const QString ip = QStringLiteral("192.168.10.15");  // the built-in QAM modulator
        // Three failures cover both runs. In the first, the call fails, Yes repeats it, it fails
        // again and No ends with 2. In the second, the last failure brings one question, and the
        // call repeated after Yes returns 0.
        QVERIFY(m_control(R"({"cmd":"fail","ip":"192.168.10.15","op":"Load","block":"Qam","count":3})", nullptr, 0)
                == 0);
        TDevicenode node;
        node.Name = QStringLiteral("Qam1005");
        // The address and the node are captured by value, and each run makes its own buffer, so
        // the worker uses nothing that the GUI thread holds.
        auto load = [ip, node] {
            QByteArray buffer(320, '\0');
            qint32 size = qint32(buffer.size());
            return CallParamOperation(QStringLiteral("Load"), QByteArray("Qam"), ip, buffer.data(), &size, nullptr,
                                      node, QStringLiteral("Can Not Load Param!Retry?"));
        };
        QStringList shown;
        QCOMPARE(RunAnsweringBoxes<int>(load, {QMessageBox::Yes, QMessageBox::No}, &shown), 2);
        QCOMPARE(shown, QStringList(2, QStringLiteral("Confirm|Qam1005:Can Not Load Param!Retry?")));
        shown.clear();
        // One injected failure left: one question, then the call succeeds.
        QCOMPARE(RunAnsweringBoxes<int>(load, {QMessageBox::Yes}, &shown), 0);
        QCOMPARE(shown.size(), 1);
    }

    void clockWordings()
    {
        // Of 8:07:09 only "07:09" is looked for below, so the form of the hour is left open. The
        // start-up and the tick wording differ in their first words, and both are compared as they
        // stand.
        const QDateTime now(QDate(2024, 3, 5), QTime(8, 7, 9));
        const QString startUp = ClockText(true, now);
        const QString tick = ClockText(false, now);
        QVERIFY(startUp.startsWith(QStringLiteral("Current Data:")));
        QVERIFY(tick.startsWith(QStringLiteral("Current Date:")));
        for (const QString &text : {startUp, tick}) {
            QVERIFY(text.contains(QStringLiteral(",Current Time:")));
            QVERIFY(text.contains(QStringLiteral("07:09")));
        }
    }

    void menuCaptions()
    {
        MainWindow &w = *m_window;
        QStringList popup;
        // A separator becomes "-" and an invisible item gets a mark, so one comparison covers
        // order, captions and visibility. No node has been clicked yet.
        for (QAction *a : w.SortDevicePopup->actions())
            popup << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isVisible() ? "" : " (hidden)"));
        const QStringList expected = {
            "Sort By Device Name(Up)", "Sort By Device ID (hidden)", "Sort By Device IP(Up)",
            "Clear Offline Devices", "Refresh Device Tree", "Refresh Device (hidden)", "Clear All Log", "-",
            "Stop Operation", "-", "Send PSI File (hidden)", "Update File System", "Update Kernel (hidden)",
            "Restore Initial", "Save Backup Parameters", "Load Backup Parameters", "Save Configuration",
            "Load Configuration", "-", "Add Remote Device"};
        QCOMPARE(popup, expected);

        QStringList shown;
        for (QAction *a : w.menuBar()->actions())
            if (a->isVisible())
                shown << a->text();
        QCOMPARE(shown, (QStringList{"DeviceTree Operation", "Window", "System Setting"}));
    }

    void progressInTheStatusLine()
    {
        MainWindow &w = *m_window;
        // The bar has 300 steps, so a fraction of 0.5 puts it at 150.
        w.showProgress({0.5, QStringLiteral("Mux0001"), QStringLiteral("InitDisp")});
        QVERIFY(w.progressBar());
        QCOMPARE(w.progressBar()->maximum(), 300);
        QCOMPARE(w.progressBar()->value(), 150);
        QCOMPARE(w.statusPanelText(1), QStringLiteral("Mux0001:InitDisp"));

        w.SysTimerTimer();  // the clock leaves panel 1 alone while the bar is shown
        QCOMPARE(w.statusPanelText(1), QStringLiteral("Mux0001:InitDisp"));

        // The closing report removes the bar and puts its text in panel 0, which frees panel 1 for
        // the clock.
        w.showProgress({1, QStringLiteral("Mux0001"), QStringLiteral("Free")});
        QVERIFY(!w.progressBar());
        QCOMPARE(w.statusPanelText(0), QStringLiteral("Mux0001:Free"));
        w.SysTimerTimer();
        QVERIFY(w.statusPanelText(1).startsWith(QStringLiteral("Current Date:")));
    }

    void autoRefreshCounting()
    {
        MainWindow &w = *m_window;
        SysInfo().AutoRefresh = false;
        // With AutoRefresh off a tick does not count.
        w.SysTimerTimer();
        QCOMPARE(w.refreshSeconds(), 0u);

        SysInfo().AutoRefresh = true;
        SysInfo().RefreshInterval = 0;  // a new pass at every tick
        w.SysTimerTimer();
        QCOMPARE(w.refreshSeconds(), 0u);

        SysInfo().RefreshInterval = 1;
        // An interval of 1 stands for 60 ticks. A tick that finds the count below the limit adds
        // one, and a tick that finds the limit reached starts the pass and sets the count back to
        // 0.
        for (int i = 0; i < 60; ++i)
            w.SysTimerTimer();
        QCOMPARE(w.refreshSeconds(), 60u);
        w.SysTimerTimer();  // the 61st tick starts the pass
        QCOMPARE(w.refreshSeconds(), 0u);

        w.SysTimerTimer();
        SysInfo().AutoRefresh = false;  // counting pauses and resumes from its value
        w.SysTimerTimer();
        QCOMPARE(w.refreshSeconds(), 1u);
        SysInfo().AutoRefresh = true;
        // A negative interval behaves like 0: the count of 1 is already past the limit, so the
        // next tick starts a pass.
        SysInfo().RefreshInterval = -2;
        w.SysTimerTimer();
        QCOMPARE(w.refreshSeconds(), 0u);
        // SysInfo() is shared by the tests, so automatic refresh is switched off again for those
        // that follow.
        SysInfo().AutoRefresh = false;
    }

    void messageBoxAnswers()
    {
        MainWindow &w = *m_window;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        TMessageBoxRequest request;
        request.Title = QStringLiteral("10.0.0.1");
        request.Text = QStringLiteral("IP Forbidden");
        // Buttons 1 offers Yes and No, and Escape then counts as No, as the second question shows.
        request.Buttons = 1;
        request.DialogType = 1;
        QCOMPARE(w.showMessageBox(request), int(ResultYes));
        QCOMPARE(shown, QStringLiteral("10.0.0.1:IP Forbidden"));

        QTimer::singleShot(0, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(w.showMessageBox(request), int(ResultNo));

        // Buttons 3: Yes and Cancel only; Escape cancels.
        QList<QMessageBox::StandardButton> buttons;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton *b : box->buttons())
                buttons << box->standardButton(b);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        request.Buttons = 3;
        QCOMPARE(w.showMessageBox(request), int(ResultCancel));
        // The order of the buttons in a box depends on the platform's layout, so they are sorted
        // by value, which puts Yes before Cancel.
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::Cancel}));
    }

    void closeOrder()
    {
        MainWindow &w = *m_window;
        QList<int> closed;
        // Opened as 1, 2, 3 and expected to close as 3, 2, 1: the window opened last goes first.
        for (int id = 1; id <= 3; ++id)
            w.mdiArea()->addSubWindow(new ChildWindow(id, closed))->show();
        // Gives the close something to clear; an empty list would pass the check below without
        // proof.
        App().forbiddenIPs.add(QStringLiteral("10.0.0.9"));
        w.close();
        QVERIFY(w.closed());
        QCOMPARE(closed, (QList<int>{3, 2, 1}));
        QVERIFY(!w.sysTimerActive());
        QVERIFY(App().forbiddenIPs.items().isEmpty());
        QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("/TreeView.dls")));
        // The folders and names below Log are left open; one log file at any depth is enough.
        QDirIterator logs(m_dir->path() + QStringLiteral("/Log"), {QStringLiteral("*.log")}, QDir::Files,
                          QDirIterator::Subdirectories);
        QVERIFY(logs.hasNext());
        w.FormClose();  // only once
    }

private:
    // The simulated library keeps its state here for the whole run, whereas m_dir is renewed for
    // each test.
    QTemporaryDir m_state;
    QLibrary m_netsim;
    NetSimControlFn m_control = nullptr;
    // Declared before m_window, so that on destruction the window goes first and its directory
    // after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
};

// The tests need widgets, and QTEST_MAIN supplies the QApplication for them. The include after it
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_qtest.moc"
