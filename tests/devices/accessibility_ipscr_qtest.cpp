// The console's own main window and device windows against the stand-in head
// end: an IP scrambler window, worked in and then closed while the
// scrambler's Apply runs (each library call slowed), with accessibility
// clients querying the windows all the while. After every close no
// interface in Qt's cache stands for a destroyed object; run under the
// address sanitiser, the run also shows whether any object is used after it
// is gone.
//
// On the offscreen platform two in-process clients look up each update's
// object and walk every window. On a desktop platform with the platform's
// bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and an AT-SPI bus), the
// bridge serves whatever assistive clients run. ACCESSIBILITY_ROUNDS (3)
// and ACCESSIBILITY_CALL_MS (20, the wait per library call) lengthen a run.
#include "core/operations/operationthread.h"
#include "core/settings/settings.h"
#include "tests/support/accessibilityswitch.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "core/windows/mainwindow.h"
#include "devices/registry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using accessibilityswitch::SetAccessibilityActive;

int EnvInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// The stand-in writes a journal line at every library call, inside the call.
// Here the journal is a pipe, read one opening at a time with a pause in
// between, so every call waits that long: a slow device. A line written just
// as the reader lets go is lost (the write fails instead of ending the
// process).
class SlowJournal {
public:
    SlowJournal(const QString &path, int pauseMs) : m_path(path.toLocal8Bit()), m_pause(pauseMs)
    {
        std::signal(SIGPIPE, SIG_IGN);
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_reader = std::thread([this] { read(); });
    }
    ~SlowJournal()
    {
        if (!m_made)
            return;
        m_stop = true;
        // A writer that comes and goes lets a reader waiting for one go.
        if (const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
        m_reader.join();
        // A writer still waiting for a reader is let go too; once the pipe is
        // unlinked, later lines go to a plain file of that name.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        ::unlink(m_path.constData());
        if (fd >= 0)
            ::close(fd);
    }
    bool made() const { return m_made; }

private:
    void read()
    {
        char buffer[4096];
        while (!m_stop) {
            const int fd = ::open(m_path.constData(), O_RDONLY);
            if (fd < 0)
                return;
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(m_pause));
        }
    }
    QByteArray m_path;
    int m_pause;
    bool m_made = false;
    std::atomic<bool> m_stop = false;
    std::thread m_reader;
};

// The journal's writer appends, and a pipe has no position to append at:
// Qt warns about that at every line.
QtMessageHandler g_previousHandler = nullptr;
void DropPipeWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.startsWith(QLatin1String("QFile::at: Cannot set file position")))
        g_previousHandler(type, context, text);
}

// Waits in an event loop of its own, as the program's loop turns, so that a
// client's query over the bridge is answered as soon as it comes.
bool WaitFor(const std::function<bool()> &done, int ms = 60000)
{
    if (done())
        return true;
    bool met = false;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        met = done();
        if (met || clock.elapsed() > ms)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return met;
}

void Pause(int ms)
{
    QElapsedTimer clock;
    clock.start();
    (void)WaitFor([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

QAbstractButton *ApplyButton(QWidget *window)
{
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && b->isEnabled())
            return b;
    return nullptr;
}

// Works in a window as an operator does: another page on each tab control,
// a click into a field, which takes the focus, the trees opened.
void UseWindow(QWidget *window, int round)
{
    for (QTabWidget *tab : window->findChildren<QTabWidget *>())
        if (tab->count() > 1)
            tab->setCurrentIndex(round % tab->count());
    QList<QLineEdit *> edits;
    for (QLineEdit *edit : window->findChildren<QLineEdit *>())
        if (edit->isVisible() && edit->isEnabled())
            edits << edit;
    if (!edits.isEmpty()) {
        QLineEdit *edit = edits[(round * 7) % edits.size()];
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->setFocus(Qt::MouseFocusReason);
    }
    for (QTreeWidget *tree : window->findChildren<QTreeWidget *>()) {
        tree->expandAll();
        if (tree->topLevelItemCount() > 0)
            tree->setCurrentItem(tree->topLevelItem(0));
    }
    Pause(50);
}

// Interfaces in Qt's cache that stand for an object already destroyed: an
// object interface whose object is gone. (Qt's objectless interfaces, the
// cells and headers of item views, are not object interfaces.) Ids are
// handed out in rising order; a fresh one bounds the search.
QStringList StaleInterfaces()
{
    QWidget probe;
    const QAccessible::Id next = QAccessible::registerAccessibleInterface(new QAccessibleWidget(&probe));
    QAccessible::deleteAccessibleInterface(next);
    QStringList stale;
    for (QAccessible::Id id = QAccessible::Id(INT_MAX) + 1; id < next; ++id) {
        QAccessibleInterface *iface = QAccessible::accessibleInterface(id);
        if (iface && dynamic_cast<QAccessibleObject *>(iface) && !iface->object())
            stale << QString::number(id);
    }
    return stale;
}

// The in-process clients: one looks up every update's object and the
// objects above it; the other walks every window now and then, as a screen
// reader searching the windows does.
int g_updates = 0;

void Walk(QAccessibleInterface *iface, int depth)
{
    if (!iface || !iface->isValid() || depth > 40)
        return;
    (void)iface->role();
    (void)iface->state();
    (void)iface->text(QAccessible::Name);
    for (int i = 0; i < iface->childCount(); ++i)
        Walk(iface->child(i), depth + 1);
}

void Clients(QAccessibleEvent *event)
{
    ++g_updates;
    if (event->type() != QAccessible::ObjectDestroyed) {
        int depth = 0;
        for (QAccessibleInterface *iface = event->accessibleInterface(); iface && depth < 40;
             iface = iface->parent(), ++depth)
            (void)iface->text(QAccessible::Name);
    }
    if (g_updates % 32 == 0)
        for (QWidget *top : QApplication::topLevelWidgets())
            Walk(QAccessible::queryAccessibleInterface(top), 0);
}

}  // namespace

class IPScrAccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SetProgramDirectory(m_dir.path());
        qputenv("NETSIM_STATE", m_dir.filePath(QStringLiteral("state")).toLocal8Bit());
        qunsetenv("NETSIM_CONFIG");
        const QString journal = m_dir.filePath(QStringLiteral("journal"));
        g_previousHandler = qInstallMessageHandler(DropPipeWarnings);
        m_slow = std::make_unique<SlowJournal>(journal, EnvInt("ACCESSIBILITY_CALL_MS", 20));
        QVERIFY(m_slow->made());
        qputenv("NETSIM_JOURNAL", journal.toLocal8Bit());
        RegisterAllDeviceWindows();
    }
    void cleanupTestCase()
    {
        QAccessible::installUpdateHandler(nullptr);
        SetAccessibilityActive(false);
        m_slow.reset();
        qInstallMessageHandler(g_previousHandler);
        SetProgramDirectory(QString());
    }

    void ipScramblerClosedDuringAnotherDevicesApply()
    {
        std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const bool inProcess = QGuiApplication::platformName() == QLatin1String("offscreen");
        if (inProcess) {
            QAccessible::installUpdateHandler(Clients);
            SetAccessibilityActive(true);
        }
        // A box is read and answered No, as an operator would.
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                qInfo("box: %s", qPrintable(box->text()));
                box->done(QMessageBox::No);
            }
        });
        boxes.start(50);

        // The built-in head end's scrambler and IP scrambler.
        DeviceTreeNode *scrambler = nullptr;
        DeviceTreeNode *ipScrambler = nullptr;
        QVERIFY(WaitFor([&] {
            scrambler = w->treeModel().firstNodeWithSerial(QStringLiteral("SIM1003"));
            ipScrambler = w->treeModel().firstNodeWithSerial(QStringLiteral("SIM1004"));
            return scrambler && ipScrambler;
        }));
        OpenDeviceWindow(&scrambler->record());
        QVERIFY(WaitFor([&] { return RunningLoadCount() == 0 && DeviceWindowOf(&scrambler->record()); }));
        const QPointer<DeviceWindow> scrWindow = DeviceWindowOf(&scrambler->record());

        const int rounds = EnvInt("ACCESSIBILITY_ROUNDS", 3);
        const int callMs = EnvInt("ACCESSIBILITY_CALL_MS", 20);
        int closedDuringApply = 0;
        for (int round = 0; round < rounds; ++round) {
            OpenDeviceWindow(&ipScrambler->record());
            QVERIFY(WaitFor([&] { return RunningLoadCount() == 0 && DeviceWindowOf(&ipScrambler->record()); }));
            DeviceWindow *ipScrWindow = DeviceWindowOf(&ipScrambler->record());
            const QPointer<QMdiSubWindow> sub = ipScrWindow->subWindow();
            QVERIFY(sub);
            UseWindow(ipScrWindow, round);

            QVERIFY(scrWindow);
            w->mdiArea()->setActiveSubWindow(scrWindow->subWindow());
            QAbstractButton *apply = ApplyButton(scrWindow);
            QVERIFY(apply);
            QTest::mouseClick(apply, Qt::LeftButton);
            Pause((round % 4) * callMs);
            closedDuringApply += RunningOperationCount() > 0 ? 1 : 0;
            if (round % 2) {
                sub->close();
            } else {
                // Back to it, into a field, and closed as the active window.
                w->mdiArea()->setActiveSubWindow(sub);
                UseWindow(ipScrWindow, round);
                w->mdiArea()->closeActiveSubWindow();
            }
            QVERIFY(WaitFor([] { return RunningOperationCount() == 0; }));
            QVERIFY(WaitFor([&] { return sub.isNull(); }));
            const QStringList stale = StaleInterfaces();
            QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("round %1: interfaces of destroyed objects: %2")
                                                     .arg(round)
                                                     .arg(stale.join(QLatin1Char(' ')))));
        }
        QVERIFY(closedDuringApply > 0);
        if (inProcess)
            QVERIFY(g_updates > 0);
        w.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QStringList stale = StaleInterfaces();
        QVERIFY2(stale.isEmpty(), qPrintable(stale.join(QLatin1Char(' '))));
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SlowJournal> m_slow;
};

QTEST_MAIN(IPScrAccessibilityTest)
#include "accessibility_ipscr_qtest.moc"
