#include "core/discovery/discovery.h"
#include "core/network/netbridge.h"
#include "core/settings/settings.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "core/windows/mainwindow.h"
#include "devices/encoder/hdencform.h"
#include "devices/encoder/ipoutputcontrols.h"
#include "devices/registry.h"
#include "tests/devices/support/simcontrol.h"
#include "widgets/ipedit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The grid cell a widget stands in.
QPair<int, int> CellOf(QGridLayout *grid, QWidget *w)
{
    // A widget that is not in the grid has index -1, and getItemPosition then leaves these values
    // alone, so the caller gets (-1, -1), which matches no real cell.
    int row = -1, col = -1, rowSpan = 0, colSpan = 0;
    grid->getItemPosition(grid->indexOf(w), &row, &col, &rowSpan, &colSpan);
    return {row, col};
}

IPOutputControls::Names Names()
{
    // The tests reach the controls through the members of IPOutputControls, so these texts only
    // have to differ from one another.
    const auto n = [](const char *what) { return QString::fromLatin1(what); };
    return {n("protocol"), n("fecOffset"), n("fecNA"), n("igmp"), n("sourceIP"), n("sourceMask"),
            n("sourceGateway"), n("destIP"), n("sourcePort"), n("destPort")};
}

// Every page of every tab control below `top`, the outer ones first, each
// made the current page in turn; `visit` runs on each.
void ForEveryPage(QWidget *top, const std::function<void(const QString &)> &visit)
{
    // A page that holds a tab control of its own is visited itself, and then each of the inner
    // pages is visited too. QTabWidget keeps its pages in an inner stack, so the climb below looks
    // for a tab control at the parent of a page's parent.
    for (QTabWidget *tabs : top->findChildren<QTabWidget *>()) {
        const int was = tabs->currentIndex();
        for (int t = 0; t < tabs->count(); ++t) {
            if (!tabs->isTabVisible(t))
                continue;
            // The page's own tab control and every one above it show the page.
            for (QWidget *child = tabs->widget(t), *p = child->parentWidget(); p && child != top;
                 child = p, p = p->parentWidget())
                if (auto *outer = qobject_cast<QTabWidget *>(p->parentWidget()); outer && outer->indexOf(child) >= 0)
                    outer->setCurrentWidget(child);
            tabs->setCurrentIndex(t);
            // Runs the pending layout and show events, so that `visit` measures the page at its
            // final size.
            QCoreApplication::processEvents();
            visit(tabs->tabText(t));
        }
        // Puts back this control only: an outer one that the climb switched stays on the page that
        // holds this control.
        tabs->setCurrentIndex(was);
    }
}

// The push buttons of `window` the operator sees now that are not whole
// in the view, as the window stands (not scrolled).
QStringList CutButtons(DeviceWindow *window, const QString &page)
{
    QStringList out;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        // Buttons on pages that are not current are skipped here, but one that is merely scrolled
        // out of view still counts as visible and is reported. Buttons outside the tabs are
        // checked again for every page.
        if (!button->isVisible())
            continue;
        // In the button's own coordinates, clipped by its parents: an 80x25 button with its lower
        // 10 rows cut off gives 80x15. The height check below catches a button that is wholly in
        // view but squeezed too low for its text.
        const QRect seen = button->visibleRegion().boundingRect();
        if (seen != button->rect() || button->height() < button->minimumSizeHint().height())
            out << QStringLiteral("%1: \"%2\" %3x%4, %5x%6 of it seen")
                       .arg(page, button->text())
                       .arg(button->width())
                       .arg(button->height())
                       .arg(seen.width())
                       .arg(seen.height());
    }
    return out;
}

}  // namespace

class EncoderLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_state.isValid());
        QVERIFY(LoadStandIn(m_state, false));
        SetProgramDirectory(m_state.path());
        RegisterAllDeviceWindows();
    }

    void cleanupTestCase() { SetProgramDirectory(QString()); }

    // The four-channel HD encoder's window opens maximised in the main window
    // and shows every button of every page whole, without scrolling (set
    // ZEVU_WINDOW_SHOTS to a folder to keep a picture of each page).
    void everyPageShowsItsButtonsWhole_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void everyPageShowsItsButtonsWhole()
    {
        QFETCH(QSize, screen);
        MainWindow main;
        main.resize(screen);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Points into the tree's own node, so it holds only as long as that node does.
        TDevicenode *record = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                main.treeModel().forEach([&](DeviceTreeNode *node) {
                    if (node->isDeviceNode() && node->record().Online && node->record().TypeKey == QLatin1String("HDEnc4"))
                        record = &node->record();
                    return record == nullptr;
                });
                return record != nullptr;
            },
            15000));
        StopDiscovery(DiscoveryListen);
        OpenDeviceWindow(record);
        // The window can exist while its blocks are still loading, so both conditions must hold
        // before anything is measured.
        QVERIFY(QTest::qWaitFor([&] { return DeviceWindowOf(record) != nullptr && RunningLoadCount() == 0; }, 15000));
        QTest::qWait(50);
        DeviceWindow *window = DeviceWindowOf(record);
        QVERIFY(window->subWindow() && window->subWindow()->isMaximized());
        const QString shots = qEnvironmentVariable("ZEVU_WINDOW_SHOTS");
        QStringList cut;
        int pages = 0;
        ForEveryPage(window, [&](const QString &page) {
            ++pages;
            cut += CutButtons(window, page);
            // The two-digit page number keeps the pictures in visiting order and the names apart
            // when two tabs carry the same text.
            if (!shots.isEmpty() && QDir().mkpath(shots))
                main.grab().save(QStringLiteral("%1/HDEnc4-%2-%3-%4.png")
                                     .arg(shots)
                                     .arg(screen.width())
                                     .arg(pages, 2, 10, QLatin1Char('0'))
                                     .arg(QString(page).remove(QLatin1Char(' '))));
        });
        // Without this count an empty walk would pass, as `cut` would be empty too. Outer pages
        // that hold inner tabs are part of the 12.
        QCOMPARE(pages, 12);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        window->subWindow()->close();
        // Carries out a deletion the close has put off now, while `main` and the record still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void pairsStandTwoARowInReadingOrder()
    {
        struct Case {
            int count;
            int firstRow;
        };
        // A lone pair, an even count that fills its rows, and an odd count that starts below row
        // 0.
        for (const Case c : {Case{1, 0}, Case{4, 0}, Case{7, 2}}) {
            QWidget page;
            auto *grid = new QGridLayout(&page);
            QList<hdform::CaptionedControl> pairs;
            for (int i = 0; i < c.count; ++i)
                pairs.append({QString::number(i), new QLineEdit(&page)});
            const QList<QLabel *> labels = hdform::AddPairs(grid, pairs, c.firstRow);
            QCOMPARE(labels.size(), c.count);
            for (int i = 0; i < c.count; ++i) {
                // Each pair takes two columns, the label and then its control. With 7 pairs from
                // row 2, pair 5 has its label at (4, 2) and its edit at (4, 3), and pair 6 starts
                // row 5 at column 0.
                const QPair<int, int> cell{c.firstRow + i / 2, (i % 2) * 2};
                QCOMPARE(labels[i]->text(), pairs[i].first);
                QCOMPARE(CellOf(grid, labels[i]), cell);
                QCOMPARE(CellOf(grid, pairs[i].second), qMakePair(cell.first, cell.second + 1));
            }
        }
    }

    // The keyboard walks an output's controls row by row, whatever order they
    // were made in (the controls are made protocol, FEC and IGMP first).
    void outputControlsTabInReadingOrder()
    {
        // Ten cells fill rows 0 to 4 two by two, and the eleventh stands alone in row 5: as many
        // cells as there are controls in `expected`.
        const IPOutputControls::Cells twoColumns = {
            {{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 2}, {4, 0}, {4, 2}, {5, 0}}};
        QWidget page;
        auto *source = new QComboBox(&page);
        IPOutputControls controls(&page, Names(), {"UDP", "RTP"}, true);
        controls.layOut(new QGridLayout(&page), source, QStringLiteral("Source"), twoColumns);
        const QList<QWidget *> expected = {static_cast<QWidget *>(source),
                                           controls.protocol,
                                           controls.sourceIP,
                                           controls.sourceNetMask,
                                           controls.sourceGateway,
                                           controls.sourcePort,
                                           controls.destIP,
                                           controls.destPort,
                                           controls.fecOffset,
                                           controls.fecNA,
                                           controls.igmp};
        // The focus chain is a ring that comes back to the page, which ends the walk. It also
        // holds widgets that take no focus, such as labels, so only the relative order of the
        // controls is compared.
        QList<QWidget *> chain;
        for (QWidget *w = page.nextInFocusChain(); w != &page; w = w->nextInFocusChain())
            chain << w;
        for (qsizetype i = 1; i < expected.size(); ++i)
            QVERIFY2(chain.indexOf(expected[i - 1]) < chain.indexOf(expected[i]), qPrintable(QString::number(i)));
    }

private:
    QTemporaryDir m_state;
};

QTEST_MAIN(EncoderLayoutTest)
#include "encoder_layout_qtest.moc"
