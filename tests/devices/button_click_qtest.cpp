// A click the operator gave up on does nothing: on every push button of every
// device window type, a press released outside the button, followed by
// Shift, Control and an arrow key pressed and released, sends nothing to the
// device, reloads nothing and asks nothing. Only the stream chooser's OK and
// Cancel keep their press until the next release.

#include "core/windows/genericdevicewindow.h"
#include "devices/mux/streamchooser.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/xpbitbtn.h"

#include <QMdiArea>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Makes every stacked page on the way up to `top` the current one.
void BringToFront(QWidget *w, const QWidget *top)
{
    for (QWidget *child = w, *p = w->parentWidget(); p && child != top; child = p, p = p->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(p); stack && stack->indexOf(child) >= 0)
            stack->setCurrentWidget(child);
}

// Pressed over the button, released outside it, then keys pressed and
// released with the focus on it.
void CancelledClick(QPushButton *button)
{
    const QPoint over = button->rect().center();
    const QPoint outside(button->width() + 40, button->height() + 40);
    QTest::mousePress(button, Qt::LeftButton, {}, over);
    QTest::mouseMove(button, outside);
    QTest::mouseRelease(button, Qt::LeftButton, {}, outside);
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Down}) {
        QTest::keyPress(button, key);
        QTest::keyRelease(button, key);
    }
}

// The sink, with the reloads of device nodes counted.
struct ReloadCountingSink : windowtest::Sink {
    void refreshNode(TDevicenode *) override { ++reloads; }
    int reloads = 0;
};

}  // namespace

class ButtonClickTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area));
        // A box that opens where none may is closed and counted.
        connect(&m_boxes, &QTimer::timeout, this, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                m_shownBoxes << modal->windowTitle();
                modal->close();
            }
        });
        m_boxes.start(20);
    }

    void cleanupTestCase()
    {
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }

    void aCancelledClickDoesNothing_data()
    {
        QTest::addColumn<QString>("type");
        for (const char *type : {"Mux", "NewMux", "Scr", "IPScr", "Qam", "Enc", "HDEnc", "HDEnc4", "MultiEnc",
                                 "Vek", "MuxScr", "IPEncMux", "IPEnc"})
            QTest::newRow(type) << QString::fromLatin1(type);
    }

    void aCancelledClickDoesNothing()
    {
        QFETCH(QString, type);
        const variants::Variant *v = variants::Find(type);
        QVERIFY(v);
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int n = int(v - variants::All().data());
        TDevicenode *record = m_records.keep(variants::RecordOf(*v, n));
        QVERIFY(variants::Present(*v, *record));
        auto *window = windowtest::OpenFromStandIn<DeviceWindow>(record);
        QVERIFY(window && !qobject_cast<GenericDeviceWindow *>(window));

        QStringList faults;
        int pressed = 0;
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->menu() || !unchanged::Pressable(button, window))
                continue;
            BringToFront(button, window);
            QCoreApplication::processEvents();
            const QString what = QStringLiteral("\"") + button->text() + QLatin1Char('"');
            QVERIFY(SimControl(R"({"cmd":"clearJournal"})"));
            m_sink.messages.clear();
            m_sink.progress.clear();
            m_sink.reloads = 0;
            m_shownBoxes.clear();
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            CancelledClick(button);
            ++pressed;
            QVERIFY(QTest::qWaitFor([] { return RunningOperationCount() == 0 && RunningLoadCount() == 0; }, 10000));
            QCoreApplication::processEvents();
            if (!clicked.isEmpty())
                faults << what + QStringLiteral(" clicked");
            if (const QString journal = SimJournal().trimmed(); !journal.isEmpty())
                faults << what + QStringLiteral(" called the device: ") + journal.left(200);
            if (!m_sink.progress.isEmpty() || !m_sink.messages.isEmpty() || !m_shownBoxes.isEmpty())
                faults << what + QStringLiteral(" told: ")
                              + (m_sink.progress + m_sink.messages + m_shownBoxes).join(QLatin1Char('|'));
            if (m_sink.reloads != 0)
                faults << what + QStringLiteral(" reloaded the window");
            if (button->isDown())
                faults << what + QStringLiteral(" stayed pressed");
        }
        QVERIFY2(pressed > 0, "no button to press");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }

    // The stream chooser's buttons hold a press released outside them; the
    // next key released clicks.
    void theStreamChooserKeepsItsLatch()
    {
        m_boxes.stop();  // the chooser is itself a modal box
        TfrmSelectStream chooser;
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        const QList<TxpBitBtn *> buttons = chooser.findChildren<TxpBitBtn *>();
        QCOMPARE(buttons.size(), 2);
        for (TxpBitBtn *button : buttons) {
            QSignalSpy clicked(button, &TxpBitBtn::OnClick);
            QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(300, 300));
            QVERIFY(button->isDown());
            QCOMPARE(clicked.count(), 0);
            QTest::keyRelease(button, Qt::Key_Shift);
            QCOMPARE(clicked.count(), 1);
            QVERIFY(!button->isDown());
        }
    }

private:
    QTemporaryDir m_dir;
    ReloadCountingSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    QTimer m_boxes;
    QStringList m_shownBoxes;
};

QTEST_MAIN(ButtonClickTest)
#include "button_click_qtest.moc"
