#include "core/operations/opslots.h"
#include "devices/encoder/hdencwindow.h"
#include "devices/encoder/register.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/ipedit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <memory>

namespace {

using windowtest::U16;


// Builds the HD record most tests load. The audio format is a parameter because its display name
// depends on the versions, and the default 4 is shown as "MPEG-1 Layer II".
QByteArray DefaultHD(quint16 audioFormat = 4)
{
    QByteArray raw(324, '\0');
    raw[0] = char(0x5A);   // bytes no control shows come back unchanged
    raw[300] = char(0xC3);
    hdenc::THDEncParam p = *hdenc::Decode(raw);
    p.VideoInput = 4;
    p.VideoResolution = 2;
    p.VideoMode = 1;
    p.VideoAverageBitrate = 8000;
    p.VideoMaxBitrate = 10000;
    p.VideoMinBitrate = 4000;
    p.GOP = 1;
    // Code 3 is SDI, the third entry of the audio input list, which hardware 1.1.3 does not offer.
    p.AudioInput = 3;
    p.AudioGain = 2;
    p.AudioBitrate = 192;
    p.AudioFormat = audioFormat;
    p.SystemBitrate = 12000;
    p.PMTPID = 256;
    p.VideoPID = 257;
    p.AudioPID = 258;
    p.PCRPID = 257;
    p.ServiceName = hdenc::NameFromText("HD Encoder");
    p.ProviderName = hdenc::NameFromText("Netsim");
    p.TSID = 1;
    p.ServiceID = 1;
    p.PacketSize = 1;
    // The host address and MAC belong to the HD record, although the window shows them beside the
    // stream settings taken from the IP block.
    p.HostIP = {192, 168, 10, 17};
    p.HostNetMask = {255, 255, 255, 0};
    p.HostGateway = {192, 168, 10, 1};
    p.AlarmIP = {192, 168, 10, 2};
    p.HostMAC = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    return hdenc::Encode(p);
}

// The parameter sets only the FEC column offset. A value outside 4 to 16, such as 20, gives a
// block whose offset no list entry can show.
QByteArray DefaultIP(quint8 fec = 6)
{
    encip::TEncIPParam p;
    p.raw[12] = char(0x77);
    p.StreamIP = 0x1401A8C0;  // 192.168.1.20
    p.StreamNetMask = 0x00FFFFFF;
    p.StreamGateway = 0x0101A8C0;
    p.StreamMAC = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    p.IGMP = 1;
    p.Protocol = 0;
    p.DestIP = 0x010101EF;
    p.DestPort = 1234;
    p.FECColumnOffset = fec;
    p.FECColumnNA = 7;
    return encip::Encode(p);
}

// Slot 1 carries the HD record and slot 2 the IP block, the same positions the outgoing data array
// uses. Passing nullopt leaves slot 2 empty, as for hardware without the IP page.
LoadResult HDLoad(QByteArray hd = DefaultHD(), std::optional<QByteArray> ip = DefaultIP())
{
    LoadResult load;
    load.typeKey = QStringLiteral("HDEnc");
    load.slot[1] = std::move(hd);
    load.slot[2] = std::move(ip);
    return load;
}


}  // namespace

// The device's operation slot held by another operation while it lives:
// the window's start is refused as busy.
class BusyDevice {
public:
    // The claim can be refused, which leaves the ticket empty; a test should ask held() before
    // relying on the device being busy.
    explicit BusyDevice(const QString &ip) { m_ticket = OperationSlots().claim(ip, m_stop); }
    // Only a granted claim is released. This happens at the end of the test's scope, so later
    // tests on the same address can start operations again.
    ~BusyDevice()
    {
        if (m_ticket)
            OperationSlots().release(*m_ticket);
    }
    bool held() const { return m_ticket.has_value(); }

private:
    StopFlag m_stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<SlotTicket> m_ticket;
};

// Qt Test runs the private slots in order, with init and cleanup around each test and a pair of
// slots ending in _data supplying rows. The sink, the window area, the records and the started
// operations are members, so they outlive the windows that use them.
class HDEncWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    QList<OperationArgs> m_started;

    // The window works with a pointer to the record, so m_records keeps the node and hands out its
    // address. The software version is the first argument because most gates depend on it.
    TDevicenode *record(const QString &sw, const QString &hw = QStringLiteral("1.2.0"),
                        const QString &ip = QStringLiteral("192.168.10.17"))
    {
        TDevicenode r = windowtest::OnlineRecord(QStringLiteral("HDEnc"), QStringLiteral("HD-Enc-07"),
                                                 QStringLiteral("SIM-HDENC"), ip, sw);
        r.HardwareVersion = hw;
        return m_records.keep(std::move(r));
    }
    TFrmHDEnc *open(TDevicenode *r, LoadResult load = HDLoad())
    {
        return windowtest::OpenWindow<TFrmHDEnc>(r, std::move(load));
    }
    // Setting the text does not move the focus, so the focus-out event is sent by hand. sendEvent
    // returns after the handler has run, and the caller can check messages and text at once.
    static void leave(QLineEdit *edit, const QString &text)
    {
        edit->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(edit, &out);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterEncoderWindows();
    }
    // The sink is assigned in place, so its address stays the one handed to StartStandIn. Tests
    // read m_started[0] and messages as whole lists, which only works when both begin empty.
    void init()
    {
        m_sink = windowtest::Sink();
        m_area = windowtest::NewWindowArea(m_started);
    }
    void cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }
    // The sink is a member of this object, so the global pointer is cleared before the object goes
    // away.
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

    void showsHeaderAndBothPages()
    {
        TFrmHDEnc *w = open(record(QStringLiteral("1.4.2")));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("FrmHDEnc"));
        QCOMPARE(w->header()->value(DeviceHeader::Name), QStringLiteral("HD-Enc-07"));
        QCOMPARE(w->windowTitle(), QStringLiteral("HD-Enc-07 :IP=192.168.10.17"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit2")->text(), QStringLiteral("256"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit12")->text(), QStringLiteral("HD Encoder"));
        // The stored code 4 becomes index 3, the fourth entry of the list. The following checks do
        // the same for the other codes: gain 2 shows as "0dB" and packet size 1 as "188".
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("SDI"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox9")->currentText(), QStringLiteral("1920x1080 50i"));
        QVERIFY(!windowtest::Find<QComboBox>(w, "ComboBox9")->isEnabled());
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox5")->currentText(), QStringLiteral("SDI"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox2")->currentText(), QStringLiteral("0dB"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox4")->currentText(), QStringLiteral("192"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox3")->currentText(), QStringLiteral("MPEG-1 Layer II"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox23")->currentText(), QStringLiteral("IPPP"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit8")->text(), QStringLiteral("12000"));
        QVERIFY(windowtest::Find<QLineEdit>(w, "Edit8")->isVisible());
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox8")->currentText(), QStringLiteral("188"));
        QVERIFY(windowtest::Find<QLineEdit>(w, "Edit1")->isEnabled());  // VBR
        QVERIFY(windowtest::Find<QTabWidget>(w, "")->isTabVisible(1));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox10")->count(), 3);
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox10")->currentText(), QStringLiteral("UDP"));
        // The FEC list is disabled under UDP but still displays the stored 6, so switching to
        // Pro-MPEG begins from the device's value.
        QVERIFY(!windowtest::Find<QComboBox>(w, "ComboBox12")->isEnabled());
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox12")->currentText(), QStringLiteral("6"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox7")->currentText(), QStringLiteral("Enable"));
        QCOMPARE(windowtest::Find<TIPEdit>(w, "IPEdit1")->GetIPString(), QStringLiteral("192.168.1.20"));
        QCOMPARE(windowtest::Find<TIPEdit>(w, "IPEdit5")->GetIPString(), QStringLiteral("192.168.10.17"));
        QCOMPARE(windowtest::Find<TIPEdit>(w, "IPEdit8")->GetIPString(), QStringLiteral("192.168.10.2"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "MaskEdit2")->displayText(), QStringLiteral("00-1A-2B-3C-4D-5E"));
        // The progress texts are checked in order: the encoder page comes first, and "Free" must
        // be last, or the status would look busy after loading.
        QCOMPARE(m_sink.progress.first(), QStringLiteral("Showing Encoder Param..."));
        QVERIFY(m_sink.progress.contains(QStringLiteral("Showing IP Param...")));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
    }

    void olderFirmwareHidesItsFeatures()
    {
        // 1.2.1 lies below all three steps involved: packet size starts at 1.2.2, and GOP and
        // system bitrate at 1.4.2, while the protocol list still has two entries.
        TFrmHDEnc *w = open(record(QStringLiteral("1.2.1")));
        QVERIFY(!windowtest::Find<QComboBox>(w, "ComboBox8")->isVisible());
        QVERIFY(!windowtest::Find<QComboBox>(w, "ComboBox23")->isVisible());
        QVERIFY(!windowtest::Find<QLineEdit>(w, "Edit8")->isVisible());
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox10")->count(), 2);
        windowtest::Find<QLineEdit>(w, "Edit8")->clear();  // not checked before "1.4.2"
        QVERIFY(w->apply());
        // The sent block equals the loaded one, so the hidden controls, including the cleared
        // edit, contributed nothing.
        QCOMPARE(*OpBlock(m_started[0].data[1]), DefaultHD());
    }

    void hardware113HasNoSDIAndNoIPPage()
    {
        // A new software version with old hardware shows that the hardware gate works by itself.
        // Both stored inputs are SDI, which neither list offers here.
        TFrmHDEnc *w = open(record(QStringLiteral("1.4.2"), QStringLiteral("1.1.3")), HDLoad(DefaultHD(), std::nullopt));
        QVERIFY(w);
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox1")->count(), 3);
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox1")->currentIndex(), -1);  // stored SDI is not offered
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox5")->count(), 2);
        QVERIFY(!windowtest::Find<QTabWidget>(w, "")->isTabVisible(1));
        QVERIFY(w->apply());
        QCOMPARE(m_started[0].operation, QStringLiteral("SetHDEncoder"));
        QVERIFY(!OpPresent(m_started[0].data[2]));
        // Offset 2 holds the video input. With no selection the index is -1, and storing index
        // plus one would have written 0 over the 4.
        QCOMPARE(U16(*OpBlock(m_started[0].data[1]), 2), quint16(4));  // kept, not 0
    }

    void audioFormatNamesFollowTheVersion_data()
    {
        QTest::addColumn<QString>("sw");
        QTest::addColumn<QString>("hw");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("count");
        QTest::newRow("1.0.8 LPCM") << "1.0.8" << "1.2.0" << 2 << "LPCM" << 4;
        // Code 2 has a name only in the old four-entry list. From 1.0.9 it selects nothing, so the
        // second row expects a blank text, while codes 1 and 3 still have names there.
        QTest::newRow("1.0.9 LPCM") << "1.0.9" << "1.2.0" << 2 << "" << 3;
        QTest::newRow("1.0.9 hw 1.0.2") << "1.0.9" << "1.0.2" << 1 << "SPDIF AC3" << 2;
        QTest::newRow("1.0.9 AAC") << "1.0.9" << "1.0.3" << 3 << "AAC" << 3;
    }
    void audioFormatNamesFollowTheVersion()
    {
        QFETCH(QString, sw);
        QFETCH(QString, hw);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(int, count);
        TFrmHDEnc *w = open(record(sw, hw), HDLoad(DefaultHD(quint16(stored))));
        auto *list = windowtest::Find<QComboBox>(w, "ComboBox3");
        QCOMPARE(list->count(), count);
        QCOMPARE(list->currentText(), shown);
        // No selection keeps the stored code.
        QVERIFY(w->apply());
        // Offset 30 holds the audio format. Row two is the critical one: the list shows nothing,
        // yet the 2 must be sent back.
        QCOMPARE(U16(*OpBlock(m_started[0].data[1]), 30), quint16(stored));
    }

    // A start refused after every check passed (the device busy) leaves
    // the window's blocks as loaded: a backup then saves what the device has.
    void refusedStartKeepsTheBlocks()
    {
        TDevicenode *r = record(QStringLiteral("1.4.2"));
        TFrmHDEnc *w = open(r);
        windowtest::Find<QLineEdit>(w, "Edit2")->setText(QStringLiteral("300"));
        // The slot is claimed for the record's own address, since that is what the window's start
        // will ask for. The PMT PID edit before it is valid, so only the busy slot can cause the
        // refusal.
        BusyDevice busy(r->IP);
        QVERIFY(busy.held());
        QVERIFY(!w->apply());
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(w->hdBlock(), DefaultHD());
        QCOMPARE(*w->ipBlock(), DefaultIP());
    }

    void proMpegChosenByHandShowsTheStoredFEC()
    {
        TFrmHDEnc *w = open(record(QStringLiteral("1.4.2")), HDLoad(DefaultHD(), DefaultIP(20)));
        auto *offset = windowtest::Find<QComboBox>(w, "ComboBox12");
        QCOMPARE(offset->currentIndex(), -1);  // stored outside 4..16: no item
        // Index 2 is Pro-MPEG. Choosing it enables the FEC lists and must not select an entry by
        // itself: 20 has no entry, so the offset stays at -1, while the other list shows its
        // stored 7.
        windowtest::Find<QComboBox>(w, "ComboBox10")->setCurrentIndex(2);
        QVERIFY(offset->isEnabled());
        QCOMPARE(offset->currentIndex(), -1);
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox11")->currentText(), QStringLiteral("7"));
        QVERIFY(w->apply());
        const QByteArray ip = *OpBlock(m_started[0].data[2]);
        // In the IP block offset 24 is the protocol, 40 the FEC column offset and 41 the second
        // FEC value.
        QCOMPARE(int(ip[24]), 2);
        QCOMPARE(int(ip[40]), 20);  // no selection: the stored value, never 3
        QCOMPARE(int(ip[41]), 7);
        windowtest::Find<QComboBox>(w, "ComboBox10")->setCurrentIndex(1);
        QVERIFY(!offset->isEnabled());
    }

    void cbrDisablesButStillChecksMaxAndMin()
    {
        TFrmHDEnc *w = open(record(QStringLiteral("1.4.2")));
        // Index 0 is CBR, which greys out the maximum and minimum edits. Their texts are still
        // read on apply.
        windowtest::Find<QComboBox>(w, "ComboBox6")->setCurrentIndex(0);
        auto *maximum = windowtest::Find<QLineEdit>(w, "Edit1");
        QVERIFY(!maximum->isEnabled());
        QVERIFY(!windowtest::Find<QLineEdit>(w, "Edit7")->isEnabled());
        maximum->setText(QStringLiteral("25000"));
        windowtest::Find<QLineEdit>(w, "Edit3")->setText(QStringLiteral("300"));
        // 25000 is above 20000, but a range fault in the maximum does not stop the apply. The
        // message appears, the edit returns to 10000, and the stored maximum is sent together with
        // the new mode and PCR PID.
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Video MAX Bitrate Exceed Value Range:2000~20000")});
        QCOMPARE(maximum->text(), QStringLiteral("10000"));
        const QByteArray hd = *OpBlock(m_started[0].data[1]);
        QCOMPARE(U16(hd, 10), quint16(10000));
        QCOMPARE(U16(hd, 6), quint16(0));
        QCOMPARE(U16(hd, 42), quint16(300));
        // Once the operation has started, the window's block is the one that was sent, so a second
        // apply or a backup builds on it.
        QCOMPARE(w->hdBlock(), hd);
        QVERIFY(m_sink.progress.contains(QStringLiteral("Setting EncderParam")));
    }

    void refusedApplyKeepsTheBlocks()
    {
        TFrmHDEnc *w = open(record(QStringLiteral("1.4.2")));
        // The new PCR PID is valid by itself. It shows that one bad edit discards the whole apply,
        // including edits that passed their checks.
        windowtest::Find<QLineEdit>(w, "Edit3")->setText(QStringLiteral("300"));
        windowtest::Find<QLineEdit>(w, "Edit16")->clear();
        QVERIFY(!w->apply());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("'' is not a valid integer value")});
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(w->hdBlock(), DefaultHD());
        QCOMPARE(*w->ipBlock(), DefaultIP());
    }

    void leavingEditsChecksTheirRanges_data()
    {
        // Each row names an edit, a bad text, the message expected on leaving it and the text that
        // must come back. The restored text is the matching DefaultHD value. Rows such as 65536
        // and 30001 lie one past the upper limit.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("restored");
        QTest::newRow("pmt") << "Edit2" << "9000" << "PMT PID Exceed Value Range:50~8190" << "256";
        QTest::newRow("average") << "Edit6" << "999" << "Video Average Bitrate Exceed Value Range:1000~20000"
                                 << "8000";
        QTest::newRow("average format") << "Edit6" << "" << "Video  Bitrate Param Format Error" << "8000";
        QTest::newRow("min") << "Edit7" << "999" << "Video MIN Bitrate Exceed Value Range:1000~20000" << "4000";
        QTest::newRow("max") << "Edit1" << "x" << "Video MAX Bitrate Param Format Error" << "10000";
        QTest::newRow("service id") << "Edit15" << "65536" << "Service ID Exceed Value Range:0~65535" << "1";
        QTest::newRow("system") << "Edit8" << "30001" << "System Bitrate Exceed Value Range:2000~30000" << "12000";
    }
    void leavingEditsChecksTheirRanges()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, restored);
        TFrmHDEnc *w = open(record(QStringLiteral("1.4.2")));
        auto *target = windowtest::Find<QLineEdit>(w, qPrintable(edit));
        leave(target, text);
        QCOMPARE(m_sink.messages, QStringList{message});
        QCOMPARE(target->text(), restored);
        // Leaving an edit only checks and repairs its text; the block changes on apply.
        QCOMPARE(w->hdBlock(), DefaultHD());
    }

    void digitsOnlyWhereTheFormFiltersKeys()
    {
        TFrmHDEnc *w = open(record(QStringLiteral("1.4.2")));
        auto *pmt = windowtest::Find<QLineEdit>(w, "Edit2");
        pmt->clear();
        // Typed keys are needed here, because setText does not pass through key handling. From
        // "a1b2" the PID edit keeps "12", while the name edit takes letters too.
        QTest::keyClicks(pmt, QStringLiteral("a1b2"));
        QCOMPARE(pmt->text(), QStringLiteral("12"));
        auto *name = windowtest::Find<QLineEdit>(w, "Edit12");
        name->clear();
        QTest::keyClicks(name, QStringLiteral("a1"));
        QCOMPARE(name->text(), QStringLiteral("a1"));
    }

    void backupHandsTheCurrentBlocks()
    {
        TFrmHDEnc *w = open(record(QStringLiteral("1.4.2")));
        windowtest::Find<QLineEdit>(w, "Edit4")->setText(QStringLiteral("600"));
        QVERIFY(w->apply());
        // The backup is compared with the window's blocks after an apply, so it must contain the
        // applied values and not the loaded ones. Offset 38 is the video PID, here 600.
        const OperationArgs a = w->backupArgs();
        QCOMPARE(*OpBlock(a.data[1]), w->hdBlock());
        QCOMPARE(U16(*OpBlock(a.data[1]), 38), quint16(600));
        QCOMPARE(*OpBlock(a.data[2]), *w->ipBlock());
    }

    // The whole road: the stand-in's blocks are loaded, edited and sent, and
    // the stand-in then holds the edited record.
    void applyReachesTheStandIn()
    {
        // 1.4.0 is new enough for the Pro-MPEG entry but lies below 1.4.2, so the system bitrate
        // and GOP stay out of this apply.
        TDevicenode *r = record(QStringLiteral("1.4.0"));
        auto *w = windowtest::OpenFromStandIn<TFrmHDEnc>(r);
        QVERIFY2(w, qPrintable(m_sink.progress.join(',')));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit6")->text(), QStringLiteral("8000"));
        windowtest::Find<QLineEdit>(w, "Edit2")->setText(QStringLiteral("1000"));
        windowtest::Find<QComboBox>(w, "ComboBox10")->setCurrentIndex(2);
        // Index 12 is the last FEC entry and is stored as 12 + 4 = 16, which the read-back at
        // offset 40 confirms.
        windowtest::Find<QComboBox>(w, "ComboBox12")->setCurrentIndex(12);
        QVERIFY(w->apply());
        QVERIFY(windowtest::WaitForOperations());
        QVERIFY2(!m_sink.progress.contains(QStringLiteral("UnFinish")), qPrintable(m_sink.progress.join(',')));

        const QByteArray hd = windowtest::LoadFromStandIn("HDEncParam", r->IP, 232);
        QCOMPARE(hd.size(), 232);
        QCOMPARE(hd, w->hdBlock().left(232));
        QCOMPARE(U16(hd, 36), quint16(1000));
        const QByteArray ip = windowtest::LoadFromStandIn("HDEncIPParam", r->IP, 44);
        QCOMPARE(ip.size(), 44);
        QCOMPARE(int(ip[24]), 2);
        QCOMPARE(int(ip[40]), 16);
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The moc output is
// included after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(HDEncWindowTest)
#include "hdenc_window_qtest.moc"
