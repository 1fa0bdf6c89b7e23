// Device windows opened and closed while another device's step moves the
// status line's bar (its bar made and removed at every start and end), with
// accessibility on and a client that, for every update, looks up the
// object's interface and walks the whole window tree, as a screen reader
// polling the status bar and searching the windows does. Run under a memory
// checker, it shows whether the console deletes a widget that an interface
// still stands for.
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/settings/settings.h"
#include "tests/support/accessibilityswitch.h"
#include "core/windows/devicewindow.h"
#include "core/windows/mainwindow.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using accessibilityswitch::SetAccessibilityActive;

// A device window with a few controls, a tree and a grid, and nothing to load.
class PlainDeviceWindow : public DeviceWindow {
public:
    PlainDeviceWindow()
    {
        auto *v = new QVBoxLayout(this);
        for (int i = 0; i < 4; ++i) {
            v->addWidget(new QLabel(QStringLiteral("Field %1").arg(i), this));
            v->addWidget(new QLineEdit(QString::number(i), this));
        }
        m_tree = new QTreeWidget(this);
        m_tree->setHeaderLabels({QStringLiteral("Program"), QStringLiteral("PID")});
        m_grid = new QTableWidget(3, 2, this);
        m_grid->setHorizontalHeaderLabels({QStringLiteral("Input"), QStringLiteral("Output")});
        v->addWidget(m_tree);
        v->addWidget(m_grid);
        refill();
    }
    // The tree and the grid redrawn as a reload does: their rows go and come.
    void refill()
    {
        m_tree->clear();
        for (int i = 0; i < 3; ++i)
            m_tree->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("TS%1").arg(i), QString::number(256 + i)}));
        m_grid->setRowCount(0);
        m_grid->setRowCount(3);
        for (int r = 0; r < 3; ++r)
            m_grid->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    }

protected:
    void showLoad(const LoadResult &) override {}

private:
    QTreeWidget *m_tree = nullptr;
    QTableWidget *m_grid = nullptr;
};

// Every interface the client met that stands for an object, with that object.
struct Met {
    QPointer<QObject> widget;
    bool ownObject = false;
};
QHash<QAccessible::Id, Met> g_met;

void Meet(QAccessibleInterface *iface)
{
    if (!iface || g_met.contains(QAccessible::uniqueId(iface)))
        return;
    g_met.insert(QAccessible::uniqueId(iface), {iface->object(), iface->object() != nullptr});
}

// Interfaces still in Qt's cache that stand for a widget already destroyed.
// (Qt's own cell and corner-button interfaces, which its table interfaces
// drop from their lists without deleting when rows go, are Qt's to clear.)
QStringList StaleInterfaces()
{
    QStringList stale;
    for (auto it = g_met.cbegin(); it != g_met.cend(); ++it)
        if (it->ownObject && it->widget.isNull() && QAccessible::accessibleInterface(it.key()))
            stale << QString::number(it.key());
    return stale;
}

int g_updates = 0;

void Walk(QAccessibleInterface *iface, int depth)
{
    if (!iface || !iface->isValid() || depth > 40)
        return;
    Meet(iface);
    (void)iface->role();
    (void)iface->text(QAccessible::Name);
    if (QAccessibleValueInterface *value = iface->valueInterface())
        (void)value->currentValue();
    for (int i = 0; i < iface->childCount(); ++i)
        Walk(iface->child(i), depth + 1);
}

// The client: each update's object is looked up (a destroyed one by the
// id it had, as a bridge does) and the windows are walked.
void Client(QAccessibleEvent *event)
{
    ++g_updates;
    if (event->type() != QAccessible::ObjectDestroyed) {
        if (QAccessibleInterface *iface = event->accessibleInterface()) {
            Meet(iface);
            (void)iface->text(QAccessible::Name);
        }
    }
    if (g_updates % 4 == 0)
        for (QWidget *top : QApplication::topLevelWidgets())
            Walk(QAccessible::queryAccessibleInterface(top), 0);
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SetProgramDirectory(m_dir.path());
    }
    void cleanupTestCase()
    {
        QAccessible::installUpdateHandler(nullptr);
        SetAccessibilityActive(false);
        SetProgramDirectory(QString());
    }

    void closingWindowsWhileAnotherStepShowsItsBar()
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAccessible::installUpdateHandler(Client);
        SetAccessibilityActive(true);

        std::atomic<bool> done = false;
        std::thread worker([&] {
            const auto step = std::make_shared<std::atomic<bool>>(false);
            const WorkerStopBinding bound(step);
            for (int round = 0; round < 12; ++round) {
                ReportProgress(QStringLiteral("SettingSCRParam"), QStringLiteral("Scr0009"), 0);
                for (int i = 1; i < 6; ++i)
                    ReportProgress(QStringLiteral("SettingSCRParam"), QStringLiteral("Scr0009"), i / 6.0);
                ReportProgress(round % 2 ? StatusText::Free : StatusText::UnFinish, QStringLiteral("Scr0009"), 1.0);
            }
            done = true;
        });
        QList<QPointer<QMdiSubWindow>> open;
        int opened = 0;
        while (!done) {
            if (open.size() < 3) {
                auto *window = new PlainDeviceWindow;
                window->setWindowTitle(QStringLiteral("Enc%1").arg(++opened));
                QMdiSubWindow *sub = AddDeviceSubWindow(w.mdiArea(), window);
                sub->setAttribute(Qt::WA_DeleteOnClose);
                sub->show();
                open.append(sub);
            } else {
                // A window closed from the window's own close, another
                // through the area, while the bar moves.
                QPointer<QMdiSubWindow> sub = open.takeFirst();
                if (auto *window = sub ? dynamic_cast<PlainDeviceWindow *>(DeviceWindowIn(sub)) : nullptr)
                    window->refill();
                if (sub && opened % 2) {
                    sub->close();
                } else if (sub) {
                    w.mdiArea()->setActiveSubWindow(sub);
                    w.mdiArea()->closeActiveSubWindow();
                }
            }
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        worker.join();
        w.mdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(g_updates > 0);
        QVERIFY(opened > 3);
        const QStringList stale = StaleInterfaces();
        QVERIFY2(stale.isEmpty(), qPrintable(stale.join(QLatin1Char(' '))));
        QAccessible::installUpdateHandler(nullptr);
        SetAccessibilityActive(false);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_qtest.moc"
