/*
 * Drives a small DeviceFrame subclass through showing a load, checking an edit on focus loss and
 * starting an operation, and reads the outcome from a recording main window sink. Tests that show
 * a header or start an operation first bind a node and then hand over a load. The sink, the
 * operation slots, the operation starter, the library folder and the discovery library are set
 * outside the window under test, so tests that replace them put them back at their end.
 */
#include "core/discovery/discovery.h"
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "devices/common/deviceframe.h"
#include "devices/common/frametexts.h"

#include <QLineEdit>
#include <QThread>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Answers each message box with OK at once, so no test waits for a user. Of a progress report only
// the status word is kept, in order of arrival; node refreshes and log records are dropped.
class Sink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        messages.append(r);
        return ResultOk;
    }
    void showProgress(const TProgressReport &r) override { progress.append(r.Status); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
    QList<TMessageBoxRequest> messages;
    QStringList progress;
};

// The smallest window on the frame: one checked edit, blocks that decode or not.
class ProbeWindow : public DeviceFrame {
public:
    ProbeWindow()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(header());
        edit = new QLineEdit(this);
        layout->addWidget(edit);
        filterKeys(edit, 1);
        // The lambda hands over the value to put back when the check fails. It reads `stored` when
        // called, so a test may change that member after construction.
        addExitCheck(edit, IntegerField{QStringLiteral("Crypto Period"), 5, 3600, {}}, [this] { return stored; });
    }
    QString word;
    bool decodes = true;
    // The value the edit returns to after a refused text; it lies inside the 5 to 3600 range.
    QString stored = QStringLiteral("10");
    QLineEdit *edit = nullptr;

protected:
    QString typeWord() const override { return word; }
    // Returning false here makes takeLoad report the load as failed.
    bool showBlocks(const LoadResult &) override { return decodes; }
};

// The fixed IP shows up in the caption and is also the key under which the busy tests claim an
// operation slot.
TDevicenode Node(const QString &name, quint8 online, quint64 alarm)
{
    TDevicenode n;
    n.Name = name;
    n.IP = QStringLiteral("10.1.1.7");
    n.TypeKey = QStringLiteral("Scr");
    n.Online = online;
    n.AlarmWord = alarm;
    return n;
}

}  // namespace

class FrameWindowTest : public QObject {
    Q_OBJECT
    Sink m_sink;

private slots:
    // Runs before each test function and each data row. The new sink drops earlier messages and
    // progress, and clearing the slots keeps a claim left by one test from making the device busy
    // in the next.
    void init()
    {
        m_sink = Sink();
        SetMainWindowSink(&m_sink);
        OperationSlots().clear();
    }
    void cleanup() { SetMainWindowSink(nullptr); }

    void headerStatusAndCaption()
    {
        TDevicenode node = Node(QStringLiteral("Ab"), 0, 0);
        ProbeWindow w;
        w.word = QStringLiteral("Scrambler");
        // The node is declared before the window, so it outlives the window that reads it through
        // this pointer.
        w.bindNode(&node);
        w.takeLoad(LoadResult{});
        // "Ab" is shorter than the three characters dropped from a name, so the header shows the
        // type word alone, while the caption below keeps the name as stored.
        QCOMPARE(w.header()->value(DeviceHeader::Name), QStringLiteral("Scrambler"));
        QCOMPARE(w.header()->value(DeviceHeader::Status), QStringLiteral("Stop"));
        QCOMPARE(w.header()->statusColor(), QColor(255, 0, 0));
        QCOMPARE(w.windowTitle(), QStringLiteral("Ab :IP=10.1.1.7"));
        // A load that could be shown reports "Free" as its one progress word.
        QCOMPARE(m_sink.progress, QStringList{QStringLiteral("Free")});

        node.Online = 1;  // the status follows each show
        w.takeLoad(LoadResult{});
        QCOMPARE(w.header()->statusColor(), QColor(0, 255, 0));
    }

    // When showBlocks returns false, takeLoad raises one box titled with the device name, and the
    // progress word is "UnFinish" instead of "Free".
    void blocksThatCannotBeShownReportTheError()
    {
        TDevicenode node = Node(QStringLiteral("Scr-001"), 1, 0);
        ProbeWindow w;
        w.decodes = false;
        w.bindNode(&node);
        w.takeLoad(LoadResult{});
        QCOMPARE(m_sink.messages.size(), 1);
        QCOMPARE(m_sink.messages[0].Title, QStringLiteral("Scr-001"));
        QCOMPARE(m_sink.messages[0].Text, QStringLiteral("ErrorInSettingParam"));
        QCOMPARE(m_sink.progress, QStringList{QStringLiteral("UnFinish")});
    }

    void exitCheckRestoresTheStoredValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // 4 and 3601 lie one step outside the range, while the "min" and "max" rows show that 5
        // and 3600 themselves pass. An empty message marks a row whose text must be accepted.
        QTest::newRow("below") << "4" << "Crypto Period Exceed Value Range:5~3600";
        QTest::newRow("above") << "3601" << "Crypto Period Exceed Value Range:5~3600";
        QTest::newRow("empty") << "" << "Crypto Period Param Format Error";
        QTest::newRow("min") << "5" << "";
        QTest::newRow("max") << "3600" << "";
    }
    void exitCheckRestoresTheStoredValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        ProbeWindow w;
        w.edit->setText(text);
        // The event is sent straight to the edit, so the window need not be shown or hold the
        // focus. sendEvent returns after the check has run, so its box is already recorded.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(w.edit, &out);
        if (message.isEmpty()) {
            QVERIFY(m_sink.messages.isEmpty());
            QCOMPARE(w.edit->text(), text);
            return;
        }
        QCOMPARE(m_sink.messages.size(), 1);
        QCOMPARE(m_sink.messages[0].Text, message);
        QCOMPARE(m_sink.messages[0].Buttons, quint8(2));
        QCOMPARE(m_sink.messages[0].DialogType, quint8(0));
        QCOMPARE(w.edit->text(), QStringLiteral("10"));
    }

    // Of the typed "1a2.b3" the letters and the dot are swallowed, which leaves "123".
    void keyFilterTakesDigitsOnly()
    {
        ProbeWindow w;
        QTest::keyClicks(w.edit, QStringLiteral("1a2.b3"));
        QCOMPARE(w.edit->text(), QStringLiteral("123"));
    }

    void missingLibraryStartsNothing()
    {
        QTemporaryDir empty;
        // Unloading comes with the switch to the empty folder, so that a library loaded earlier
        // cannot serve the start below.
        NetBridge::Unload();
        NetBridge::SetLibraryFolder(empty.path());
        TDevicenode node = Node(QStringLiteral("Scr-001"), 1, 0);
        ProbeWindow w;
        w.bindNode(&node);
        w.takeLoad(LoadResult{});
        // takeLoad has just reported "Free"; without this the check for no progress after the
        // refusal would fail.
        m_sink.progress.clear();
        bool started = false;
        // Takes the place of the real start, so no operation runs. It sets `started` and returns
        // true, which shows whether the frame got as far as starting. It refers to a local
        // variable and so is removed before the test returns.
        DeviceFrame::SetOperationStarter([&](DeviceFrame &, OperationArgs) { return started = true; });
        OperationArgs args;
        args.operation = QStringLiteral("SetSCR");
        DeviceFrame::StartOptions options;
        options.progressWord = QStringLiteral("SettingSCRProg");
        QVERIFY(!w.startFrameOperation(args, options));
        QVERIFY(!started);
        QCOMPARE(m_sink.messages.size(), 1);
        QCOMPARE(m_sink.messages[0].Text, QStringLiteral("Can Not LoadDLL!"));
        QCOMPARE(m_sink.messages[0].DialogType, quint8(2));
        // No display was opened: none is ended.
        QVERIFY(m_sink.progress.isEmpty());

        // The option changes only the wording of the box; the start is refused as before.
        options.dllMessage = FrameTexts::CanNotLoadDLLSpaced;
        QVERIFY(!w.startFrameOperation(args, options));
        QCOMPARE(m_sink.messages.last().Text, QStringLiteral("Can Not Load DLL!"));

        // With the library in reach the same arguments and options start, and the progress word
        // from the options is reported.
        NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
        m_sink.progress.clear();
        QVERIFY(w.startFrameOperation(args, options));
        QVERIFY(started);
        QCOMPARE(m_sink.progress, QStringList{QStringLiteral("SettingSCRProg")});
        DeviceFrame::SetOperationStarter(nullptr);
    }

    void busyDeviceStartsNothing()
    {
        TDevicenode node = Node(QStringLiteral("Scr-001"), 1, 0);
        ProbeWindow w;
        w.bindNode(&node);
        w.takeLoad(LoadResult{});
        // Claiming the slot under the node's IP makes the device count as busy, so the start must
        // be refused before the starter is called or progress is shown.
        QVERIFY(OperationSlots().claim(node.IP, std::make_shared<std::atomic<bool>>(false)));
        bool started = false;
        DeviceFrame::SetOperationStarter([&](DeviceFrame &, OperationArgs) { return started = true; });
        m_sink.progress.clear();
        QVERIFY(!w.startFrameOperation(OperationArgs{}, {}));
        QVERIFY(!started);
        QCOMPARE(m_sink.messages.last().Text,
                 QStringLiteral("Too many operations, please wait till last operation is completed!"));
        QVERIFY(m_sink.progress.isEmpty());
        DeviceFrame::SetOperationStarter(nullptr);
        OperationSlots().clear();
    }

    // A step that showed progress before its start is refused: that display
    // ends with one "UnFinish"; another device's display is left alone.
    void aRefusedStartEndsOnlyItsOwnDisplay()
    {
        TDevicenode node = Node(QStringLiteral("Scr-001"), 1, 0);
        ProbeWindow w;
        w.bindNode(&node);
        w.takeLoad(LoadResult{});
        QVERIFY(OperationSlots().claim(node.IP, std::make_shared<std::atomic<bool>>(false)));
        // Opens a display under another device's name. The refusal that follows must not end it,
        // so no progress word may arrive after the clear.
        ReportProgress(QStringLiteral("Sending"), QStringLiteral("Other"), 0.5);
        m_sink.progress.clear();
        QVERIFY(!w.startFrameOperation(OperationArgs{}, {}));
        QVERIFY(m_sink.progress.isEmpty());
        // This time the display carries the window's own device name, so the refused start has to
        // close it with a single "UnFinish".
        ReportProgress(QStringLiteral("ParsingSCRProg"), w.deviceName(), 0.0);
        QVERIFY(!w.startFrameOperation(OperationArgs{}, {}));
        QCOMPARE(m_sink.progress, (QStringList{QStringLiteral("ParsingSCRProg"), QStringLiteral("UnFinish")}));
        // Ends the display opened above for "Other", which neither refusal closed.
        ReportProgress(QStringLiteral("Free"), QStringLiteral("Other"), 1.0);
        OperationSlots().clear();
    }

    // A window that stops discovery listening for its send stops it only when
    // the send starts: a click refused by the idle check or the library leaves
    // discovery running.
    void discoveryStopsOnlyWhenTheSendStarts_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("library");
        QTest::addColumn<bool>("starts");
        // Each refused row has one cause only: the busy device has its library, and the device
        // without a library is idle.
        QTest::newRow("busy device") << true << true << false;
        QTest::newRow("no library") << false << false << false;
        QTest::newRow("started") << false << true << true;
    }
    void discoveryStopsOnlyWhenTheSendStarts()
    {
        QFETCH(bool, busy);
        QFETCH(bool, library);
        QFETCH(bool, starts);
        DiscoveryLibrary fake;
        fake.resolve = [](const char *) { return true; };
        // A listening call takes 20 ms and a stop call returns at once. Both give an empty list,
        // which is a valid answer with no devices, not a missing one.
        fake.udpListen = [](qint32, const QByteArray &, quint8 stop) -> std::optional<std::vector<TDevicenode>> {
            if (!stop)
                QThread::msleep(20);
            return std::vector<TDevicenode>{};
        };
        SetDiscoveryLibrary(fake);
        QTemporaryDir empty;
        NetBridge::Unload();
        NetBridge::SetLibraryFolder(library ? QCoreApplication::applicationDirPath() : empty.path());
        TDevicenode node = Node(QStringLiteral("MuxScr-001"), 1, 0);
        ProbeWindow w;
        w.bindNode(&node);
        w.takeLoad(LoadResult{});
        if (busy)
            QVERIFY(OperationSlots().claim(node.IP, std::make_shared<std::atomic<bool>>(false)));
        bool started = false;
        DeviceFrame::SetOperationStarter([&](DeviceFrame &, OperationArgs) { return started = true; });
        StartDiscovery(DiscoveryListen, QStringLiteral("127.0.0.1"), nullptr);
        // Without this check the "started" row could pass with discovery that had never run.
        QVERIFY(DiscoveryRunning());
        OperationArgs args;
        args.operation = QStringLiteral("SetMuxScr");  // its end restarts listening
        QCOMPARE(w.startFrameOperation(std::move(args), DeviceFrame::StartOptions{}), starts);
        QCOMPARE(started, starts);
        // A start must have ended discovery by the time the call returns; a refusal must leave it
        // running.
        QCOMPARE(DiscoveryRunning(), !starts);
        // In the refused rows discovery is still running here. The workers must be gone before the
        // fake library is taken away below, since they may still be inside its calls.
        StopDiscovery(DiscoveryListen);
        QTRY_COMPARE(DiscoveryWorkersAlive(), 0);
        DeviceFrame::SetOperationStarter(nullptr);
        SetDiscoveryLibrary(std::nullopt);
        NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
        OperationSlots().clear();
    }
};

QTEST_MAIN(FrameWindowTest)
#include "frame_window_qtest.moc"
