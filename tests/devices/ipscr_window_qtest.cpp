#include "core/windows/typinglimit.h"
#include "core/backup/backupreaders.h"
#include "core/windows/formutils.h"
#include "core/operations/initialloads.h"
#include "core/operations/opslots.h"
#include "devices/scrambler/ipscrblocks.h"
#include "devices/scrambler/ipscrwindow.h"
#include "devices/scrambler/scrregister.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/ipedit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>

namespace {

using windowtest::Find;

// Decodes slot 6, lets the caller change fields and encodes it back, so the load looks as if the
// device held those values. It must run before the window is opened with the load, and slot 6 must
// hold a full record because neither optional is checked.
void PatchIP(LoadResult &load, const std::function<void(ipscr::TIPScrIPParam &)> &patch)
{
    ipscr::TIPScrIPParam p = *ipscr::DecodeIPScrIPParam(*load.slot[6]);
    patch(p);
    load.slot[6] = ipscr::EncodeIPScrIPParam(p);
}

}  // namespace

class IPScrWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Handed over once in initTestCase(), so init() clears it by assignment and keeps the same
    // object in use.
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    // Holds the records behind the raw pointers that record() returns and the windows are opened
    // with.
    windowtest::Records m_records;
    // Arguments of the operations a test started, in order. Tests read it from index 0, so it has
    // to be empty when each one begins.
    QList<OperationArgs> m_started;

    // The version decides which parts an apply sends: with the default the change mask is 63, with
    // an empty version it is 39.
    TDevicenode *record(const QString &version = QStringLiteral("2.3.1"))
    {
        TDevicenode r = windowtest::OnlineRecord(QStringLiteral("IPScr"), QStringLiteral("IPS-East"),
                                                 QStringLiteral("SIM-IPSCR"), QStringLiteral("192.168.10.14"), version);
        return m_records.keep(std::move(r));
    }
    LoadResult deviceLoad(const TDevicenode &node)
    {
        auto load = LoadDeviceParams(node, MakeStopFlag());
        // QVERIFY returns from its function without a value and so cannot be used in a helper that
        // returns a load; qFatal ends the run instead.
        if (!load)
            qFatal("the stand-in IP scrambler did not load");
        return *load;
    }
    // Opening again with the same record gives back the window already open, filled from the new
    // load. Two tests below rely on this to look at a second show.
    TFrmIPSCR *open(TDevicenode *r, LoadResult load)
    {
        return windowtest::OpenWindow<TFrmIPSCR>(r, std::move(load));
    }
    TFrmIPSCR *openDevice()
    {
        TDevicenode *r = record();
        return open(r, deviceLoad(*r));
    }
    // Delivers the focus loss directly, so the check made on leaving an edit runs without the edit
    // having had focus or the window being active. sendEvent() returns after the handlers ran, so
    // the outcome can be tested at once.
    static void leave(QLineEdit *edit)
    {
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(edit, &out);
    }
    // For an apply, table entry 4 carries the encoded IP record; the operation must have that
    // block, as the optionals are not checked.
    static ipscr::TIPScrIPParam sentIPRecord(const OperationArgs &a)
    {
        return *ipscr::DecodeIPScrIPParam(*OpBlock(a.table[4]));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterScramblerWindows();
    }
    void init()
    {
        m_sink = windowtest::Sink();
        m_area = windowtest::NewWindowArea(m_started);
    }
    // Runs after a failed test as well, so its window is not left open for the next one.
    void cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }
    // The sink is a member of this object, so it is unhooked before the object goes away.
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

    void showsTheScramblerAndBothIPRecords()
    {
        TFrmIPSCR *w = openDevice();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("FrmIPSCR"));
        QCOMPARE(w->header()->value(DeviceHeader::Name), QStringLiteral("Scrambler-East"));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        QCOMPARE(m_sink.messages, QStringList());
        QVERIFY(w->tsNode()->childCount() > 0);

        QTabWidget *pages = Find<QTabWidget>(w, "PageControl2");
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), QStringLiteral("Basic Parameters"));
        QCOMPARE(pages->tabText(1), QStringLiteral("IP Parameters"));
        QCOMPARE(pages->tabText(2), QStringLiteral("AC Setting"));
        // isHidden() asks only whether the box itself was hidden; isVisible() would also be false
        // when its tab page is not the current one.
        QVERIFY(!Find<QGroupBox>(w, "GroupBox6")->isHidden());

        // IPEdit7 and IPEdit16 show the IP record, while IPEdit4 and IPEdit6 further down show the
        // host record; both have a host address of their own.
        QCOMPARE(Find<TIPEdit>(w, "IPEdit7")->GetIPString(), QStringLiteral("192.168.10.14"));
        QCOMPARE(Find<TIPEdit>(w, "IPEdit16")->GetIPString(), QStringLiteral("239.1.2.1"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox46")->currentText(), QStringLiteral("UDP"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox8")->currentText(), QStringLiteral("Enable"));
        QCOMPARE(Find<QLineEdit>(w, "Edit47")->text(), QString::number(w->ipParam()->ReceiveDestPort));
        QCOMPARE(Find<QLineEdit>(w, "Edit53")->text(), QString::number(w->ipParam()->SendSourcePort));
        // Six digits allow more than a 16-bit port can hold, such as 99999, so the range has to be
        // checked when the page is stored.
        QCOMPARE(TypingLimit(Find<QLineEdit>(w, "Edit12")), 6);
        QCOMPARE(Find<TIPEdit>(w, "IPEdit4")->GetIPString(), IPToString(w->hostIPParam()->HostIP));
        QCOMPARE(Find<TIPEdit>(w, "IPEdit6")->GetIPString(), IPToString(w->hostIPParam()->HostGateway));

        // A click on a program shows the third page.
        w->clickNode(w->tsNode()->child(0));
        QCOMPARE(pages->currentIndex(), 2);
    }

    void applySendsTheIPRecordOfTheIPPage()
    {
        TDevicenode *r = record();
        LoadResult load = deviceLoad(*r);
        // Copied before the window opens, to compare the sent block with the bytes that came from
        // the device.
        const QByteArray loadedIP = *load.slot[6];
        TFrmIPSCR *w = open(r, load);
        Find<QPushButton>(w, "BitBtn5")->click();
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("SetIPSCR"));
        // 63 is binary 111111: all six low bits are set although nothing was edited, so the mask
        // does not depend on which edits changed.
        QCOMPARE(a.changeMask, 63u);
        QCOMPARE(*OpBlock(a.table[4]), loadedIP);  // nothing edited: the record as loaded
        QCOMPARE(OpBlock(a.data[2])->size(), 100);
    }

    void receiveDestinationFollowsTheHostIP_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sent");
        QTest::newRow("group 239") << "239.1.1.1" << "239.1.1.1";
        QTest::newRow("group 230") << "230.0.0.1" << "230.0.0.1";
        // The last two rows lie outside 224 to 239 in their first number, so the host address
        // typed by the test is expected in their place.
        QTest::newRow("unicast") << "192.168.1.50" << "10.20.30.40";
        QTest::newRow("above the groups") << "240.0.0.1" << "10.20.30.40";
    }
    void receiveDestinationFollowsTheHostIP()
    {
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        TDevicenode *r = record();
        TFrmIPSCR *w = open(r, deviceLoad(*r));
        Find<TIPEdit>(w, "IPEdit7")->SetIPString(QStringLiteral("10.20.30.40"));
        Find<TIPEdit>(w, "IPEdit16")->SetIPString(shown);
        // The other host address belongs to the other record.
        Find<TIPEdit>(w, "IPEdit4")->SetIPString(QStringLiteral("172.16.1.1"));
        QVERIFY(w->apply());
        const ipscr::TIPScrIPParam ip = sentIPRecord(m_started[0]);
        QCOMPARE(IPToString(ip.ReceiveDestIP), sent);
        QCOMPARE(IPToString(ip.HostIP), QStringLiteral("10.20.30.40"));

        // The next show presents what was sent.
        LoadResult again = deviceLoad(*r);
        // The starter only collected the operation and the device still has its old record, so the
        // sent block is put into the fresh load by hand.
        again.slot[6] = *OpBlock(m_started[0].table[4]);
        QCOMPARE(open(r, again), w);
        QCOMPARE(Find<TIPEdit>(w, "IPEdit16")->GetIPString(), sent);
        QCOMPARE(Find<TIPEdit>(w, "IPEdit4")->GetIPString(), IPToString(w->hostIPParam()->HostIP));
    }

    void applyHostIPSendsOnlyTheHostRecord()
    {
        TDevicenode *r = record();
        LoadResult load = deviceLoad(*r);
        const QByteArray loadedHost = *load.slot[7];
        TFrmIPSCR *w = open(r, load);
        // Kept to show at the end that changing the host record leaves the host address of the IP
        // record alone.
        const quint32 pageHost = w->ipParam()->HostIP;
        Find<TIPEdit>(w, "IPEdit4")->SetIPString(QStringLiteral("10.0.0.9"));
        Find<TIPEdit>(w, "IPEdit5")->SetIPString(QStringLiteral("255.0.0.0"));
        Find<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("SetIPScrHostIPParam"));
        const QByteArray host = *OpBlock(a.data[1]);
        QCOMPARE(host.size(), 24);
        QCOMPARE(host.left(8), QByteArray::fromHex("0A000009FF000000"));
        QCOMPARE(host.mid(8), loadedHost.mid(8));
        QCOMPARE(a.sizeCell, std::optional<qint32>(w->subType()));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("SettingIPMux"));
        QCOMPARE(w->ipParam()->HostIP, pageHost);
    }

    // Like every operation of the window, "Apply Host IP" waits for a busy
    // device: a host address changed under a running sequence would cut it off.
    void applyHostIPWaitsForABusyDevice()
    {
        TFrmIPSCR *w = openDevice();
        // Takes the operation slot of the device's address, as a running operation would, so the
        // click finds the device busy.
        QVERIFY(OperationSlots().claim(w->deviceNode()->IP, std::make_shared<std::atomic<bool>>(false)));
        Find<QPushButton>(w, "BitBtn1")->click();
        // Cleared before the checks, because a failed QVERIFY leaves the function at once and the
        // claim would stay for later tests.
        OperationSlots().clear();
        QVERIFY(m_started.isEmpty());
        QVERIFY(m_sink.messages.contains(
            QStringLiteral("Too many operations, please wait till last operation is completed!")));
    }

    void onlyTheECMGFieldsAreCheckedWhenLeft_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // An empty message means that leaving the edit accepts the text. The 4 would be refused by
        // an apply, whose range begins at 5, yet it passes here.
        QTest::newRow("period") << "Edit1" << "4" << "";
        QTest::newRow("bitrate") << "Edit2" << "1" << "";
        QTest::newRow("emmg tcp port") << "Edit9" << "0" << "";
        QTest::newRow("emm pid") << "Edit20" << "9000" << "";
        QTest::newRow("ecmg port") << "Edit7" << "0" << "ECMG PortExceed ValueRange:1~65535!";
        QTest::newRow("ecmg channel id 2") << "Edit17" << "" << "ECMG Channel IDErrorDataFormat";
    }
    void onlyTheECMGFieldsAreCheckedWhenLeft()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TFrmIPSCR *w = openDevice();
        QLineEdit *e = Find<QLineEdit>(w, edit.toLatin1().constData());
        e->setText(text);
        leave(e);
        QCOMPARE(m_sink.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // Accepted text stays in the edit; refused text must have been replaced by something else.
        QCOMPARE(e->text() == text, message.isEmpty());
    }

    // The period is checked only by Apply: refused there, it keeps its stored
    // value and the rest goes out.
    void applyStillRefusesAShortPeriod()
    {
        TFrmIPSCR *w = openDevice();
        const quint16 period = w->param()->CryptoPeriod;
        QLineEdit *e = Find<QLineEdit>(w, "Edit1");
        e->setText(QStringLiteral("4"));
        leave(e);
        QVERIFY(w->apply());
        // The list has exactly one entry, which shows that leaving the edit reported nothing and
        // that the apply reported the period once.
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Encrypting period Exceed Value Range:5~3600!")});
        QCOMPARE(w->param()->CryptoPeriod, period);
        // The edit goes back to the stored period, so the page shows the value that is really in
        // use.
        QCOMPARE(e->text(), QString::number(period));
    }

    void channelTwoTCPPortTakesAnyKey()
    {
        TFrmIPSCR *w = openDevice();
        QLineEdit *free = Find<QLineEdit>(w, "Edit18");
        QLineEdit *filtered = Find<QLineEdit>(w, "Edit9");
        for (QLineEdit *e : {free, filtered}) {
            // Emptied first, so the final text consists only of the keys typed here.
            e->clear();
            e->setFocus();
            // Typed as single key events because setText() would bypass a filter on keys; the
            // filtered edit drops the x and keeps the 7.
            QTest::keyClicks(e, QStringLiteral("7x"));
        }
        QCOMPARE(free->text(), QStringLiteral("7x"));
        QCOMPARE(filtered->text(), QStringLiteral("7"));
    }

    // A port that does not fit its field keeps the stored port; the message
    // names its group, and the rest of the page goes out.
    void refusedPortKeepsTheStoredRecord()
    {
        TFrmIPSCR *w = openDevice();
        // A copy, because ipParam() points at the record that the apply is about to change.
        const ipscr::TIPScrIPParam before = *w->ipParam();
        QLineEdit *port = Find<QLineEdit>(w, "Edit47");
        port->setText(QStringLiteral("99999"));
        Find<TIPEdit>(w, "IPEdit7")->SetIPString(QStringLiteral("1.2.3.4"));
        // A refused port does not make the apply fail: it returns true and one operation is
        // started.
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages,
                 QStringList{QStringLiteral("Receive IP Parameters: Destination  PortExceed ValueRange:0~65535!")});
        QCOMPARE(port->text(), QString::number(before.ReceiveDestPort));
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(w->ipParam()->ReceiveDestPort, before.ReceiveDestPort);
        QCOMPARE(w->ipParam()->HostIP, 0x04030201u);
    }

    // A stored port 0 the device holds goes back as stored.
    void storedPortZeroDoesNotStopTheApply()
    {
        TDevicenode *r = record(QStringLiteral("2.3.1"));
        LoadResult load = deviceLoad(*r);
        PatchIP(load, [](ipscr::TIPScrIPParam &p) { p.SendSourcePort = 0; });
        TFrmIPSCR *w = open(r, load);
        // Zero is within the accepted range 0 to 65535, so an untouched page with such a port
        // applies without a message.
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(w->ipParam()->SendSourcePort, 0);
    }

    void oldDeviceSendsWithoutPSITables()
    {
        TDevicenode *r = record(QString());
        // The blocks come from a second record with the usual version, so only the node given to
        // the window lacks one.
        LoadResult load = deviceLoad(*record());
        PatchIP(load, [](ipscr::TIPScrIPParam &p) { p.SendEnable = 0; });
        TFrmIPSCR *w = open(r, load);
        QCOMPARE(Find<QComboBox>(w, "ComboBox8")->currentText(), QStringLiteral("Disable"));
        QVERIFY(w->apply());
        // 39 is 63 without the bits 8 and 16, binary 100111 against 111111.
        QCOMPARE(m_started[0].changeMask, 39u);
    }

    void parseAndBackupUseTheIPScramblerNames()
    {
        TFrmIPSCR *w = openDevice();
        // The node is made current in the tree before parse() is called, which is then expected to
        // start its operation.
        Find<QTreeWidget>(w, "SCRtree")->setCurrentItem(w->tsNode());
        QVERIFY(w->parse());
        QCOMPARE(m_started[0].operation, QStringLiteral("ParseIPSCR"));

        // Returns the arguments to the caller; the two IP records are in table entries 4 and 5,
        // whereas the operation that sets the host address alone carries its record in data entry
        // 1.
        const OperationArgs b = w->backupArgs();
        QCOMPARE(b.operation, QStringLiteral("BackupIPScr"));
        QCOMPARE(*OpBlock(b.table[4]), ipscr::EncodeIPScrIPParam(*w->ipParam()));
        QCOMPARE(*OpBlock(b.table[5]), ipscr::EncodeIPScrHostIPParam(*w->hostIPParam()));
        QCOMPARE(OpBlock(b.data[2])->size(), 100);
    }

    void reopensFromItsBackupFile()
    {
        TDevicenode *r = record();
        // open() takes the load by value, so this copy keeps its slots for the comparison at the
        // end.
        LoadResult load = deviceLoad(*r);
        PatchIP(load, [](ipscr::TIPScrIPParam &p) { p.SendDestPort = 4321; });
        TFrmIPSCR *w = open(r, load);
        const QString path = m_dir.filePath(QStringLiteral("ipscr.bac"));
        QVERIFY(WriteIPScrACDataBlock(path, *r, ScrBlocksFromArgs(w->backupArgs())));
        LoadResult fromFile;
        QVERIFY(ReadIPScrBackup(path, *r, fromFile));
        QCOMPARE(open(r, fromFile), w);
        QCOMPARE(Find<QLineEdit>(w, "Edit12")->text(), QStringLiteral("4321"));
        // Whole blocks are compared, so the bytes that no field covers must survive the way
        // through the file too.
        QCOMPARE(ipscr::EncodeIPScrIPParam(*w->ipParam()), *load.slot[6]);
        QCOMPARE(ipscr::EncodeIPScrHostIPParam(*w->hostIPParam()), *load.slot[7]);
    }

    // Through the real operation thread and the stand-in device.
    void appliedIPRecordReachesTheDevice()
    {
        // Takes away the starter that collects arguments, so from here on m_started says nothing
        // about what was applied.
        DeviceFrame::SetOperationStarter(nullptr);
        TDevicenode *r = record();
        TFrmIPSCR *w = open(r, deviceLoad(*r));
        Find<TIPEdit>(w, "IPEdit3")->SetIPString(QStringLiteral("239.7.7.7"));
        Find<QLineEdit>(w, "Edit12")->setText(QStringLiteral("6000"));
        QVERIFY(w->apply());
        // Waits while the event loop keeps running. Without this the host IP operation could find
        // the device still busy with the first one and be refused.
        QTRY_COMPARE(RunningOperationCount(), 0);
        Find<TIPEdit>(w, "IPEdit4")->SetIPString(QStringLiteral("192.168.10.77"));
        QVERIFY(w->applyHostIP());
        QTRY_COMPARE(RunningOperationCount(), 0);

        const LoadResult reloaded = deviceLoad(*r);
        const ipscr::TIPScrIPParam ip = *ipscr::DecodeIPScrIPParam(*reloaded.slot[6]);
        QCOMPARE(IPToString(ip.SendDestIP), QStringLiteral("239.7.7.7"));
        QCOMPARE(ip.SendDestPort, quint16(6000));
        QCOMPARE(IPToString(ipscr::DecodeIPScrHostIPParam(*reloaded.slot[7])->HostIP),
                 QStringLiteral("192.168.10.77"));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(IPScrWindowTest)
#include "ipscr_window_qtest.moc"
