#include "core/deviceopen.h"
#include "core/formutils.h"
#include "core/initialloads.h"
#include "core/mainmessages.h"
#include "core/netbridge.h"
#include "core/operationthread.h"
#include "core/opslots.h"
#include "devices/scrambler/ipscrblocks.h"
#include "devices/scrambler/ipscrwindow.h"
#include "devices/scrambler/scrregister.h"
#include "netsim/netsim_control.h"
#include "widgets/ipedit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLibrary>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

class Sink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        messages.append(r.Text);
        return r.Buttons == 2 ? ResultOk : ResultNo;
    }
    void showProgress(const TProgressReport &r) override { progress.append(r.Status); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}

    QStringList messages;
    QStringList progress;
};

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
    Sink m_sink;
    QMdiArea *m_area = nullptr;
    NetSimControlFn m_control = nullptr;
    std::vector<std::unique_ptr<TDevicenode>> m_records;
    QList<OperationArgs> m_started;

    TDevicenode *record(const QString &version = QStringLiteral("2.3.1"))
    {
        auto r = std::make_unique<TDevicenode>();
        r->TypeKey = QStringLiteral("IPScr");
        r->Name = QStringLiteral("IPS-East");
        r->ModelName = QStringLiteral("SIM-IPSCR");
        r->IP = QStringLiteral("192.168.10.14");
        r->SoftwareVersion = version;
        r->Online = 1;
        m_records.push_back(std::move(r));
        return m_records.back().get();
    }
    LoadResult deviceLoad(const TDevicenode &node)
    {
        auto load = LoadDeviceParams(node, MakeStopFlag());
        if (!load)
            qFatal("the stand-in IP scrambler did not load");
        return *load;
    }
    TFrmIPSCR *open(TDevicenode *r, LoadResult load)
    {
        return qobject_cast<TFrmIPSCR *>(ShowOrCreateDeviceForm(r, std::move(load)));
    }
    TFrmIPSCR *openDevice()
    {
        TDevicenode *r = record();
        return open(r, deviceLoad(*r));
    }
    template <typename T>
    static T *find(QWidget *w, const char *name)
    {
        T *child = w->findChild<T *>(QLatin1String(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
    static void leave(QLineEdit *edit)
    {
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(edit, &out);
    }
    static ipscr::TIPScrIPParam sentIPRecord(const OperationArgs &a)
    {
        return *ipscr::DecodeIPScrIPParam(*OpBlock(a.table[4]));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("NETSIM_STATE", m_dir.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("NETSIM_JOURNAL", m_dir.filePath(QStringLiteral("journal.txt")).toLocal8Bit());
        qunsetenv("NETSIM_CONFIG");
        NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
        static QLibrary lib(QCoreApplication::applicationDirPath() + QStringLiteral("/")
                            + QLatin1String(NETDLL_LIBRARY_FILE));
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        m_control = reinterpret_cast<NetSimControlFn>(lib.resolve(NETSIM_CONTROL_EXPORT));
        QVERIFY(m_control);
        QVERIFY(m_control(R"({"cmd":"reset","wipeState":true})", nullptr, 0) >= 0);
        RegisterScramblerWindows();
        SetMainWindowSink(&m_sink);
    }
    void init()
    {
        m_area = new QMdiArea;
        m_area->resize(1200, 900);
        m_area->show();
        SetDeviceWindowArea(m_area);
        m_sink = Sink();
        m_started.clear();
        OperationSlots().clear();
        DeviceFrame::SetOperationStarter([this](DeviceFrame &, OperationArgs args) {
            m_started.append(std::move(args));
            return true;
        });
    }
    void cleanup()
    {
        DeviceFrame::SetOperationStarter(nullptr);
        delete m_area;
        m_area = nullptr;
        QTRY_COMPARE(RunningOperationCount(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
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

        QTabWidget *pages = find<QTabWidget>(w, "PageControl2");
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), QStringLiteral("Basic Parameters"));
        QCOMPARE(pages->tabText(1), QStringLiteral("IP Parameters"));
        QCOMPARE(pages->tabText(2), QStringLiteral("AC Setting"));
        QVERIFY(!find<QGroupBox>(w, "GroupBox6")->isHidden());

        QCOMPARE(find<TIPEdit>(w, "IPEdit7")->GetIPString(), QStringLiteral("192.168.10.14"));
        QCOMPARE(find<TIPEdit>(w, "IPEdit16")->GetIPString(), QStringLiteral("239.1.2.1"));
        QCOMPARE(find<QComboBox>(w, "ComboBox46")->currentText(), QStringLiteral("UDP"));
        QCOMPARE(find<QComboBox>(w, "ComboBox8")->currentText(), QStringLiteral("Enable"));
        QCOMPARE(find<QLineEdit>(w, "Edit47")->text(), QString::number(w->ipParam()->ReceiveDestPort));
        QCOMPARE(find<QLineEdit>(w, "Edit53")->text(), QString::number(w->ipParam()->SendSourcePort));
        QCOMPARE(find<QLineEdit>(w, "Edit12")->maxLength(), 6);
        QCOMPARE(find<TIPEdit>(w, "IPEdit4")->GetIPString(), IPToString(w->hostIPParam()->HostIP));
        QCOMPARE(find<TIPEdit>(w, "IPEdit6")->GetIPString(), IPToString(w->hostIPParam()->HostGateway));

        // A click on a program shows the third page.
        w->clickNode(w->tsNode()->child(0));
        QCOMPARE(pages->currentIndex(), 2);
    }

    void applySendsTheIPRecordOfTheIPPage()
    {
        TDevicenode *r = record();
        LoadResult load = deviceLoad(*r);
        const QByteArray loadedIP = *load.slot[6];
        TFrmIPSCR *w = open(r, load);
        find<QPushButton>(w, "BitBtn5")->click();
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("SetIPSCR"));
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
        QTest::newRow("unicast") << "192.168.1.50" << "10.20.30.40";
        QTest::newRow("above the groups") << "240.0.0.1" << "10.20.30.40";
    }
    void receiveDestinationFollowsTheHostIP()
    {
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        TDevicenode *r = record();
        TFrmIPSCR *w = open(r, deviceLoad(*r));
        find<TIPEdit>(w, "IPEdit7")->SetIPString(QStringLiteral("10.20.30.40"));
        find<TIPEdit>(w, "IPEdit16")->SetIPString(shown);
        // The other host address belongs to the other record.
        find<TIPEdit>(w, "IPEdit4")->SetIPString(QStringLiteral("172.16.1.1"));
        QVERIFY(w->apply());
        const ipscr::TIPScrIPParam ip = sentIPRecord(m_started[0]);
        QCOMPARE(IPToString(ip.ReceiveDestIP), sent);
        QCOMPARE(IPToString(ip.HostIP), QStringLiteral("10.20.30.40"));

        // The next show presents what was sent.
        LoadResult again = deviceLoad(*r);
        again.slot[6] = *OpBlock(m_started[0].table[4]);
        QCOMPARE(open(r, again), w);
        QCOMPARE(find<TIPEdit>(w, "IPEdit16")->GetIPString(), sent);
        QCOMPARE(find<TIPEdit>(w, "IPEdit4")->GetIPString(), IPToString(w->hostIPParam()->HostIP));
    }

    void applyHostIPSendsOnlyTheHostRecord()
    {
        TDevicenode *r = record();
        LoadResult load = deviceLoad(*r);
        const QByteArray loadedHost = *load.slot[7];
        TFrmIPSCR *w = open(r, load);
        const quint32 pageHost = w->ipParam()->HostIP;
        find<TIPEdit>(w, "IPEdit4")->SetIPString(QStringLiteral("10.0.0.9"));
        find<TIPEdit>(w, "IPEdit5")->SetIPString(QStringLiteral("255.0.0.0"));
        find<QPushButton>(w, "BitBtn1")->click();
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

    void onlyTheECMGFieldsAreCheckedWhenLeft_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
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
        QLineEdit *e = find<QLineEdit>(w, edit.toLatin1().constData());
        e->setText(text);
        leave(e);
        QCOMPARE(m_sink.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(e->text() == text, message.isEmpty());
    }

    void applyStillRefusesAShortPeriod()
    {
        TFrmIPSCR *w = openDevice();
        const quint16 period = w->param()->CryptoPeriod;
        QLineEdit *e = find<QLineEdit>(w, "Edit1");
        e->setText(QStringLiteral("4"));
        leave(e);
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages.first(), QStringLiteral("Encrypting period Exceed Value Range:5~3600!"));
        QCOMPARE(w->param()->CryptoPeriod, period);
    }

    void channelTwoTCPPortTakesAnyKey()
    {
        TFrmIPSCR *w = openDevice();
        QLineEdit *free = find<QLineEdit>(w, "Edit18");
        QLineEdit *filtered = find<QLineEdit>(w, "Edit9");
        for (QLineEdit *e : {free, filtered}) {
            e->clear();
            e->setFocus();
            QTest::keyClicks(e, QStringLiteral("7x"));
        }
        QCOMPARE(free->text(), QStringLiteral("7x"));
        QCOMPARE(filtered->text(), QStringLiteral("7"));
    }

    void refusedPortKeepsTheStoredRecord()
    {
        TFrmIPSCR *w = openDevice();
        const ipscr::TIPScrIPParam before = *w->ipParam();
        QLineEdit *port = find<QLineEdit>(w, "Edit47");
        port->setText(QStringLiteral("99999"));
        find<TIPEdit>(w, "IPEdit7")->SetIPString(QStringLiteral("1.2.3.4"));
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Destination  PortExceed ValueRange:1~65535!")});
        QCOMPARE(port->text(), QString::number(before.ReceiveDestPort));
        QCOMPARE(*OpBlock(m_started[0].table[4]), ipscr::EncodeIPScrIPParam(before));
    }

    void oldDeviceSendsWithoutPSITables()
    {
        TDevicenode *r = record(QString());
        LoadResult load = deviceLoad(*record());
        PatchIP(load, [](ipscr::TIPScrIPParam &p) { p.SendEnable = 0; });
        TFrmIPSCR *w = open(r, load);
        QCOMPARE(find<QComboBox>(w, "ComboBox8")->currentText(), QStringLiteral("Disable"));
        QVERIFY(w->apply());
        QCOMPARE(m_started[0].changeMask, 39u);
    }

    void parseAndBackupUseTheIPScramblerNames()
    {
        TFrmIPSCR *w = openDevice();
        find<QTreeWidget>(w, "SCRtree")->setCurrentItem(w->tsNode());
        QVERIFY(w->parse());
        QCOMPARE(m_started[0].operation, QStringLiteral("ParseIPSCR"));

        const OperationArgs b = w->backupArgs();
        QCOMPARE(b.operation, QStringLiteral("BackupIPScr"));
        QCOMPARE(*OpBlock(b.table[4]), ipscr::EncodeIPScrIPParam(*w->ipParam()));
        QCOMPARE(*OpBlock(b.table[5]), ipscr::EncodeIPScrHostIPParam(*w->hostIPParam()));
        QCOMPARE(OpBlock(b.data[2])->size(), 100);
    }

    // Through the real operation thread and the stand-in device.
    void appliedIPRecordReachesTheDevice()
    {
        DeviceFrame::SetOperationStarter(nullptr);
        TDevicenode *r = record();
        TFrmIPSCR *w = open(r, deviceLoad(*r));
        find<TIPEdit>(w, "IPEdit3")->SetIPString(QStringLiteral("239.7.7.7"));
        find<QLineEdit>(w, "Edit12")->setText(QStringLiteral("6000"));
        QVERIFY(w->apply());
        QTRY_COMPARE(RunningOperationCount(), 0);
        find<TIPEdit>(w, "IPEdit4")->SetIPString(QStringLiteral("192.168.10.77"));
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

QTEST_MAIN(IPScrWindowTest)
#include "ipscr_window_qtest.moc"
