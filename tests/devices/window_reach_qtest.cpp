// Every device window of the built-in head end, opened in a 1024 x 768 main
// window: it opens maximised, and every push button it has can be scrolled
// into view; the single encoders' windows fit without scrolling. Set ZEVU_WINDOW_SHOTS to a folder to keep a picture of each
// window as it opened.
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "core/discovery/discovery.h"
#include "core/windows/mainwindow.h"
#include "core/network/netbridge.h"
#include "core/settings/settings.h"
#include "devices/registry.h"
#include "tests/devices/support/simcontrol.h"
#include "widgets/ipedit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QLibrary>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Shows `w` by making every stacked page on its way up the current one.
void BringToFront(QWidget *w, const QWidget *top)
{
    // Climbs from the widget to `top` and switches every stack on the way, so nested tab pages
    // come forward together. A tab control keeps its pages in a QStackedWidget, which is why this
    // covers tabs too. The indexOf test makes sure that the child is a page of that stack.
    for (QWidget *child = w, *p = w->parentWidget(); p && child != top; child = p, p = p->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(p); stack && stack->indexOf(child) >= 0)
            stack->setCurrentWidget(child);
}

// True when `w` is hidden by its own code (not by a stacked page behind another).
bool HiddenByWindow(const QWidget *w, const QWidget *top)
{
    // isHidden is true only for a widget that was itself hidden, not for one inside a hidden
    // parent, so each ancestor has to be asked. A stack hides its pages that are not current, so a
    // hidden page directly in a stack does not count.
    for (const QWidget *child = w; child && child != top; child = child->parentWidget()) {
        const auto *stack = qobject_cast<const QStackedWidget *>(child->parentWidget());
        if (child->isHidden() && !stack)
            return true;
        // A page's parent is the stack and the stack's parent is the tab control. A page whose tab
        // is switched off can't be reached by the operator, so its buttons count as hidden.
        if (const auto *tabs = qobject_cast<const QTabWidget *>(child->parentWidget() ? child->parentWidget()->parentWidget() : nullptr);
            tabs && stack && !tabs->isTabVisible(stack->indexOf(const_cast<QWidget *>(child))))
            return true;
    }
    return false;
}

// Where the button stands after the scroll area was asked to show it.
QString Unreachable(QScrollArea *scroll, QAbstractButton *button)
{
    // The page has to be in front and laid out before the scroll area can work out where the
    // button is. The events are processed again after scrolling, so that position and visible
    // region are current when they are measured.
    BringToFront(button, scroll->widget());
    QCoreApplication::processEvents();
    scroll->ensureWidgetVisible(button, 0, 0);
    QCoreApplication::processEvents();
    // In viewport coordinates the visible part starts at 0,0. A button at y 700 that is 25 high,
    // in a view 720 high, reaches 725 and is reported. An empty result means the button can be
    // reached.
    const QRect inViewport(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
    // Whole: a button its own page or group box clips by a few pixels is cut for the operator too.
    if (!scroll->viewport()->rect().contains(inViewport) || button->visibleRegion() != QRegion(button->rect()))
        return QStringLiteral("\"%1\" at %2,%3 %4x%5 in a %6x%7 view")
            .arg(button->text())
            .arg(inViewport.x()).arg(inViewport.y()).arg(inViewport.width()).arg(inViewport.height())
            .arg(scroll->viewport()->width()).arg(scroll->viewport()->height());
    return {};
}

}  // namespace

// Runs all tests against one main window and one set of simulated devices, started once in
// initTestCase. Each data row opens the window of one device type, measures it, reopens it and
// closes it again.
class WindowReachTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        QVERIFY(LoadStandIn(m_state, false));
        SetProgramDirectory(m_state.path());
        RegisterAllDeviceWindows();
        // A box that opens is answered at once and counts as a failure.
        connect(&m_boxes, &QTimer::timeout, this, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                m_shownBoxes << modal->windowTitle();
                modal->close();
            }
        });
        // A modal box runs its own event loop, in which timers still fire, so the box is closed
        // even while the test is waiting behind it. Its title is kept for the check at the end of
        // the row.
        m_boxes.start(20);
        m_main.reset(new MainWindow);
        m_main->resize(1024, 768);
        m_main->show();
        // There are 13 rows in the data below, one for each device type, so the tests wait until
        // that many devices are online. Listening must go on until then, and is stopped only
        // afterwards.
        QVERIFY(QTest::qWaitFor([this] { return deviceCount() >= 13; }, 15000));
        StopDiscovery(DiscoveryListen);
    }

    void cleanupTestCase()
    {
        // The main window goes first, while the program directory is still the temporary one.
        m_main.reset();
        SetProgramDirectory(QString());
    }

    void opensMaximisedWithEveryButtonReachable_data()
    {
        QTest::addColumn<QString>("typeKey");
        // The captions are compared exactly, so "Apply " and "Apply" are different entries. A
        // window may have more buttons than listed, but those have to be reachable as well.
        QTest::addColumn<QStringList>("buttons");  // captions the window must have
        QTest::addColumn<bool>("fits");             // its first page needs no scrolling
        // Captions exactly as the windows show them, blanks included.
        QTest::newRow("Mux") << "Mux" << QStringList{"Apply Program", "Start Multiplexing", "Apply Parameters", "Refresh"} << false;
        QTest::newRow("NewMux") << "NewMux" << QStringList{"Apply ", "Refresh", "Add", "Remove"} << false;
        QTest::newRow("Scr") << "Scr" << QStringList{"Apply", "Refresh"} << false;
        QTest::newRow("IPScr") << "IPScr" << QStringList{"Apply", "Refresh", "Apply Host IP"} << false;
        QTest::newRow("Qam") << "Qam" << QStringList{"Apply  ", "Refresh", "Parse PSI/SI", "Apply  PSI/SI"} << false;
        QTest::newRow("Enc") << "Enc" << QStringList{"Apply ", "Refresh "} << true;
        QTest::newRow("HDEnc") << "HDEnc" << QStringList{"Apply ", "Refresh "} << true;
        QTest::newRow("HDEnc4") << "HDEnc4" << QStringList{"Apply ", "Apply  All", "Refresh "} << true;
        QTest::newRow("MultiEnc") << "MultiEnc" << QStringList{"Apply ", "Apply  All", "Refresh "} << false;
        QTest::newRow("Vek") << "Vek" << QStringList{"Apply ", "Apply  All", "Refresh "} << false;
        QTest::newRow("MuxScr") << "MuxScr" << QStringList{"Apply ", "Refresh", "Add", "Remove"} << false;
        QTest::newRow("IPEncMux") << "IPEncMux" << QStringList{"Apply", "Refresh", "Add", "Remove"} << false;
        QTest::newRow("IPEnc") << "IPEnc" << QStringList{"Apply", "Refresh"} << false;
    }

    void opensMaximisedWithEveryButtonReachable()
    {
        QFETCH(QString, typeKey);
        QFETCH(QStringList, buttons);
        QFETCH(bool, fits);
        TDevicenode *record = recordOf(typeKey);
        QVERIFY2(record, qPrintable(typeKey));
        m_shownBoxes.clear();
        OpenDeviceWindow(record);
        // The window being there is not enough: its load has to be over too, so that the values
        // have arrived before anything is measured.
        QVERIFY(QTest::qWaitFor([&] { return DeviceWindowOf(record) != nullptr && RunningLoadCount() == 0; }, 15000));
        // Leaves time for the layout to settle and for the 20 ms timer to catch a box that opens
        // late.
        QTest::qWait(50);
        DeviceWindow *window = DeviceWindowOf(record);
        QMdiSubWindow *sub = window->subWindow();
        QVERIFY(sub);
        QVERIFY(sub->isMaximized());
        auto *scroll = qobject_cast<QScrollArea *>(sub->widget());
        QVERIFY(scroll);
        // Picture and scroll range are taken before the loop below, which brings other pages to
        // the front and scrolls the view.
        keepPicture(typeKey, sub);
        if (fits)
            QVERIFY2(scroll->verticalScrollBar()->maximum() == 0,
                     qPrintable(QStringLiteral("%1 px below the view").arg(scroll->verticalScrollBar()->maximum())));

        QStringList captions;
        QStringList unreachable;
        // findChildren goes through all levels and also finds check boxes and tool buttons, so
        // everything but push buttons is passed over. Hidden buttons are left out of the captions
        // as well, so a required button that is hidden is reported as missing.
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (!qobject_cast<QPushButton *>(button) || HiddenByWindow(button, window))
                continue;
            captions << button->text();
            // Collected instead of failing at once, so that one run names every button that can't
            // be reached.
            if (const QString where = Unreachable(scroll, button); !where.isEmpty())
                unreachable << where;
        }
        for (const QString &caption : buttons)
            QVERIFY2(captions.contains(caption), qPrintable(caption + " missing in " + captions.join('|')));
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join("; ")));
        QVERIFY2(m_shownBoxes.isEmpty(), qPrintable(m_shownBoxes.join('|')));

        // Reopened: still maximised, after the operator restored it.
        sub->showNormal();
        // Opening the record again has to bring back the same sub-window, which is why the old
        // `sub` pointer is the one that is asked.
        OpenDeviceWindow(record);
        QVERIFY(QTest::qWaitFor([&] { return RunningLoadCount() == 0 && sub->isMaximized(); }, 15000));
        sub->close();
        // Carries out pending deleteLater calls at once, so that a window deleted that way is gone
        // before the next row opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The built-in four-channel HD encoder and HD encoder chassis open with
    // the values their device holds.
    void builtInEncodersShowTheirValues()
    {
        DeviceWindow *hd4 = openAndWait(QStringLiteral("HDEnc4"));
        QVERIFY(hd4);
        auto *format = hd4->findChild<QComboBox *>(QStringLiteral("ComboBox32"));
        QVERIFY(format);
        QVERIFY(format->count() > 0);
        QCOMPARE(format->currentText(), QStringLiteral("MPEG-1 Layer II"));

        DeviceWindow *vek = openAndWait(QStringLiteral("Vek"));
        QVERIFY(vek);
        QStringList addresses;
        // Looks for the values in all edits of the window and not in named ones, so the test
        // doesn't depend on where the window puts them.
        for (TIPEdit *edit : vek->findChildren<TIPEdit *>())
            addresses << edit->GetIPString();
        QVERIFY2(addresses.contains(QStringLiteral("192.168.10.20")), qPrintable(addresses.join(' ')));
        QStringList texts;
        for (QLineEdit *edit : vek->findChildren<QLineEdit *>())
            texts << edit->text();
        QVERIFY(texts.contains(QStringLiteral("HD Encoder 1")));
        QVERIFY(texts.contains(QStringLiteral("38000")));
    }

private:
    // Returns null when there is no such device or when the window isn't ready within 15 seconds.
    // QVERIFY contains a plain return and can't be used in a function with a result, so the
    // callers check the pointer.
    DeviceWindow *openAndWait(const QString &typeKey)
    {
        TDevicenode *record = recordOf(typeKey);
        if (!record)
            return nullptr;
        OpenDeviceWindow(record);
        if (!QTest::qWaitFor([&] { return DeviceWindowOf(record) != nullptr && RunningLoadCount() == 0; }, 15000))
            return nullptr;
        return DeviceWindowOf(record);
    }

    int deviceCount() const
    {
        int n = 0;
        // The node kind is tested before the record is read. Returning true keeps the walk going
        // through the whole tree.
        m_main->treeModel().forEach([&n](DeviceTreeNode *node) {
            n += node->isDeviceNode() && node->record().Online ? 1 : 0;
            return true;
        });
        return n;
    }

    // Gives the first device of the type, or null if the tree has none. The pointer leads into the
    // tree node itself, so it is valid only as long as the node is.
    TDevicenode *recordOf(const QString &typeKey) const
    {
        TDevicenode *found = nullptr;
        m_main->treeModel().forEach([&](DeviceTreeNode *node) {
            if (node->isDeviceNode() && node->record().TypeKey == typeKey)
                found = &node->record();
            // Returning false ends the walk, so a later device of the same type can't replace the
            // first.
            return found == nullptr;
        });
        return found;
    }

    static void keepPicture(const QString &typeKey, QMdiSubWindow *sub)
    {
        const QString folder = qEnvironmentVariable("ZEVU_WINDOW_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        sub->window()->grab().save(folder + QLatin1Char('/') + typeKey + QStringLiteral(".png"));
        // Shared by all levels of the recursion, so every tab control gets a number of its own and
        // no picture overwrites another.
        int n = 0;
        keepPages(folder + QLatin1Char('/') + typeKey, sub, sub, n);
    }

    // Every page of every tab control, nested ones under each of their
    // parent's pages, each scrolled to its top left.
    static void keepPages(const QString &stem, QMdiSubWindow *sub, QWidget *under, int &n)
    {
        for (QTabWidget *tabs : under->findChildren<QTabWidget *>()) {
            // findChildren also returns tab controls nested deeper. Only those whose nearest tab
            // control is the same as that of `under` are handled here; the others get their turn
            // in the recursive call, while the page that holds them is in front.
            if (!tabs->isVisibleTo(sub) || NearestTabs(tabs) != NearestTabs(under, true))
                continue;
            // Put back at the end, because the caller goes on to check whether the first page fits
            // without scrolling.
            const int was = tabs->currentIndex();
            const int mine = n++;
            for (int t = 0; t < tabs->count(); ++t) {
                if (!tabs->isTabVisible(t))
                    continue;
                tabs->setCurrentIndex(t);
                QCoreApplication::processEvents();
                if (auto *scroll = qobject_cast<QScrollArea *>(sub->widget()))
                    scroll->ensureWidgetVisible(tabs, 0, 0);
                QCoreApplication::processEvents();
                // For the first tab control of Vek and its page 1 the name is Vek-00-1.png.
                sub->window()->grab().save(QStringLiteral("%1-%2-%3.png").arg(stem).arg(mine, 2, 10, QLatin1Char('0')).arg(t));
                keepPages(stem, sub, tabs->widget(t), n);
            }
            tabs->setCurrentIndex(was);
        }
    }

    // The tab control that holds `w` (or `w` itself when asked and it is one).
    static const QTabWidget *NearestTabs(const QWidget *w, bool self = false)
    {
        // Returns null when no ancestor is a tab control. Two widgets that both give null are on
        // the same outermost level, which is how keepPages finds the outer controls.
        for (const QWidget *p = self ? w : w->parentWidget(); p; p = p->parentWidget())
            if (const auto *tabs = qobject_cast<const QTabWidget *>(p))
                return tabs;
        return nullptr;
    }

    // Declared ahead of m_main, so the folder is removed after the main window even when
    // cleanupTestCase didn't run, since members are destroyed in reverse order.
    QTemporaryDir m_state;
    QTimer m_boxes;
    QStringList m_shownBoxes;
    std::unique_ptr<MainWindow> m_main;
};

QTEST_MAIN(WindowReachTest)
#include "window_reach_qtest.moc"
