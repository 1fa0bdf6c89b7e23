#include "devices/common/frametexts.h"
#include "devices/encoder/register.h"
#include "core/operations/opslots.h"
#include "devices/encoder/sdencoderwindow.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/ipedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

using windowtest::Find;
using windowtest::U16;

// The stand-in's default SD encoder blocks (values inside every range).
QByteArray DefaultChannel()
{
    sdenc::TEncChannelParam p;
    p.raw[0] = char(0x5A);  // reserved bytes must come back unchanged
    p.raw[200] = char(0xC3);
    p.VideoBitrate = 3000;
    p.Brightness = p.Contrast = p.Saturation = p.Hue = 50;
    p.AudioInput = 1;
    p.AudioVolume = 50;
    p.AudioSampleRate = 2;
    p.AudioBitrate = 192;
    p.AudioLayer = 1;
    p.SystemBitrate = 4000;
    p.PMTPID = 256;
    p.VideoPID = 257;
    p.AudioPID = 258;
    p.PCRPID = 257;
    // Stored as position + 1, so 1 selects the first entry, shown as 188.
    p.PacketSize = 1;
    p.ServiceName = sdenc::NameFromText("Encoder 1");
    p.ProviderName = sdenc::NameFromText("Netsim");
    p.TSID = 1;
    p.ServiceID = 1;
    p.HostIP = {192, 168, 10, 10};
    p.HostNetMask = {255, 255, 255, 0};
    p.HostGateway = {192, 168, 10, 1};
    p.AlarmIP = {192, 168, 10, 2};
    p.HostMAC = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    return sdenc::Encode(p);
}

QByteArray DefaultIP()
{
    encip::TEncIPParam p;
    // Lies in the bytes 12 to 15 that have no control, so the comparison after an apply shows
    // whether they are carried through.
    p.raw[12] = char(0x77);
    p.StreamIP = 0x1401A8C0;  // 192.168.1.20
    p.StreamNetMask = 0x00FFFFFF;
    p.StreamGateway = 0x0101A8C0;
    p.StreamMAC = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    p.IGMP = 1;
    p.DestIP = 0x010101EF;
    p.DestPort = 1234;
    p.FECColumnOffset = 4;
    p.FECColumnNA = 4;
    return encip::Encode(p);
}

// Slot 1 holds the channel record and slot 2 the IP block, the same slots the apply and backup
// arguments use. Slot 2 is left unset for a device that has no IP block.
LoadResult EncLoad(bool withIP)
{
    LoadResult load;
    load.typeKey = QStringLiteral("Enc");
    load.slot[1] = DefaultChannel();
    if (withIP)
        load.slot[2] = DefaultIP();
    return load;
}

}  // namespace

// The device's operation slot held by another operation while it lives:
// the window's start is refused as busy.
class BusyDevice {
public:
    // The claim may fail and leave the ticket empty, so a test has to check held() before it
    // relies on the device being busy.
    explicit BusyDevice(const QString &ip) { m_ticket = OperationSlots().claim(ip, m_stop); }
    ~BusyDevice()
    {
        // Releases only a slot this object obtained, and does so at the end of the scope, so the
        // next test can use the same IP address.
        if (m_ticket)
            OperationSlots().release(*m_ticket);
    }
    bool held() const { return m_ticket.has_value(); }

private:
    StopFlag m_stop = std::make_shared<std::atomic<bool>>(false);
    std::optional<SlotTicket> m_ticket;
};

class SdEncoderWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    // Receives the arguments of started operations. Tests take entry 0 as their own, so the list
    // has to be empty when a test begins.
    QList<OperationArgs> m_started;

    // Makes an online device record and hands it to m_records, so the returned pointer stays
    // usable after this function ends and the window can refer to it.
    TDevicenode *record(const QString &version, const QString &ip = QStringLiteral("192.168.10.16"))
    {
        TDevicenode r = windowtest::OnlineRecord(QStringLiteral("Enc"), QStringLiteral("SD-Enc-04"),
                                                 QStringLiteral("MPEG2-SD-ENCODER-XL"), ip, version);
        r.HardwareVersion = QStringLiteral("1.2.0");
        return m_records.keep(std::move(r));
    }
    TFrmEncoder *open(TDevicenode *r, LoadResult load)
    {
        return windowtest::OpenWindow<TFrmEncoder>(r, std::move(load));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterEncoderWindows();
    }
    void init()
    {
        // Assigns over the same object, so the address given out as the sink stays valid while its
        // messages and progress start empty.
        m_sink = windowtest::Sink();
        m_area = windowtest::NewWindowArea(m_started, QSize(1000, 800));
    }
    void cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }
    // The sink is a member of this object, so the global pointer to it is cleared before the
    // object goes away.
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

    void showsHeaderAndBlocks()
    {
        TDevicenode *r = record(QStringLiteral("2.1.0"));
        // A single set bit in the alarm word is enough to turn the status into "Abnormal".
        r->AlarmWord = quint64(1) << 40;
        TFrmEncoder *w = open(r, EncLoad(true));
        QVERIFY(w);
        // The header shortens what the record holds: the leading "SD-" of the name gives way to
        // "Encoder", and the model is cut to 15 characters. The window title keeps the full name.
        QCOMPARE(w->header()->value(DeviceHeader::Name), QStringLiteral("EncoderEnc-04"));
        QCOMPARE(w->header()->value(DeviceHeader::Model), QStringLiteral("MPEG2-SD-ENCODE"));
        QCOMPARE(w->header()->value(DeviceHeader::Status), QStringLiteral("Abnormal"));
        QCOMPARE(w->windowTitle(), QStringLiteral("SD-Enc-04 :IP=192.168.10.16"));
        QCOMPARE(Find<QLineEdit>(w, "Edit1")->text(), QStringLiteral("4000"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox4")->currentText(), QStringLiteral("192"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox3")->currentText(), QStringLiteral("Analog"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox1")->count(), 3);
        QCOMPARE(Find<QComboBox>(w, "ComboBox12")->currentText(), QStringLiteral("188"));
        QCOMPARE(Find<QLineEdit>(w, "Edit12")->text(), QStringLiteral("Encoder 1"));
        QCOMPARE(Find<TIPEdit>(w, "IPEdit1")->GetIPString(), QStringLiteral("192.168.1.20"));
        QCOMPARE(Find<TIPEdit>(w, "IPEdit8")->GetIPString(), QStringLiteral("192.168.10.2"));
        QCOMPARE(Find<QLineEdit>(w, "MaskEdit1")->displayText(), QStringLiteral("00-11-22-33-44-55"));
        QCOMPARE(Find<QLineEdit>(w, "MaskEdit2")->displayText(), QStringLiteral("00-1A-2B-3C-4D-5E"));
        QCOMPARE(Find<QComboBox>(w, "ComboBox11")->currentText(), QStringLiteral("Enable"));
        QVERIFY(Find<QTabWidget>(w, "")->isTabVisible(1));
        QCOMPARE(m_sink.progress.first(), QStringLiteral("Showing Encoder Param..."));
        QVERIFY(m_sink.progress.contains(QStringLiteral("Showing IP Param...")));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));

        // A second open of the same device redisplays the same window.
        LoadResult again = EncLoad(true);
        // The optional is dereferenced to copy the block, then two bytes at offset 32 are changed,
        // so a redisplay can be told from the first showing.
        QByteArray changed = *again.slot[1];
        changed[32] = char(0x88);  // system bitrate 5000 (0x1388)
        changed[33] = char(0x13);
        again.slot[1] = changed;
        // The same pointer and a single subwindow show that the window was reused; the new text
        // shows that the reused window took the new load.
        QCOMPARE(open(r, again), w);
        QCOMPARE(m_area->subWindowList().size(), 1);
        QCOMPARE(Find<QLineEdit>(w, "Edit1")->text(), QStringLiteral("5000"));
    }

    void applyHandsCopiesOfTheEditedBlocks()
    {
        TFrmEncoder *w = open(record(QStringLiteral("2.1.0")), EncLoad(true));
        QVERIFY(w);
        Find<QLineEdit>(w, "Edit2")->setText(QStringLiteral("300"));
        Find<QLineEdit>(w, "Edit16")->setText(QStringLiteral("5000"));
        Find<QComboBox>(w, "ComboBox10")->setCurrentIndex(1);
        Find<QPushButton>(w, "BitBtn5")->click();
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("SetEncoder"));
        const QByteArray channel = *OpBlock(a.data[1]);
        const QByteArray ip = *OpBlock(a.data[2]);
        QByteArray expectedChannel = DefaultChannel();
        // The PMT PID sits at offset 36, low byte first: 300 is 0x012C, so 2C then 01. Comparing
        // the whole block proves that no other byte changed.
        expectedChannel[36] = char(300 & 0xFF);
        expectedChannel[37] = char(300 >> 8);
        QCOMPARE(channel, expectedChannel);
        QByteArray expectedIP = DefaultIP();
        // ComboBox10 is stored in the single byte at 24, and the port at 36 and 37 of the IP
        // block.
        expectedIP[24] = 1;
        expectedIP[36] = char(5000 & 0xFF);
        expectedIP[37] = char(5000 >> 8);
        QCOMPARE(ip, expectedIP);
        // After a successful start the window takes over the blocks it sent, so its own copy
        // equals the operation's.
        QCOMPARE(w->channelBlock(), channel);
        QVERIFY(m_sink.progress.contains(QStringLiteral("Setting EncderParam")));
    }

    // Qt Test runs the test of the same name once per row. An empty last column means the edit's
    // text afterwards is not compared. In the sum row 3809 + 192 = 4001, one above the stored
    // 4000.
    void refusedApplyStartsNothingAndKeepsTheBlocks_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("restored");
        QTest::newRow("pmt") << "Edit2" << "49" << "PMT PID Exceed Value Range:50~8190" << "256";
        QTest::newRow("system") << "Edit1" << "99001" << "System Bitrate Exceed Value Range:2000~99000" << "4000";
        QTest::newRow("sum") << "Edit6" << "3809"
                             << "Video Bitrate and Audio Bitrate Must Be Smaller then System Bitrate " << "3000";
        QTest::newRow("empty hue") << "Edit10" << "" << "'' is not a valid integer value" << "";
        QTest::newRow("empty port") << "Edit16" << "" << "'' is not a valid integer value" << "";
        QTest::newRow("vid pid") << "Edit4" << "8191" << "VID PID Exceed Value Range:50~8190" << "257";
    }
    void refusedApplyStartsNothingAndKeepsTheBlocks()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, restored);
        TFrmEncoder *w = open(record(QStringLiteral("2.1.0")), EncLoad(true));
        QVERIFY(w);
        Find<QLineEdit>(w, "Edit5")->setText(QStringLiteral("400"));  // an edit that must not reach the block
        auto *target = Find<QLineEdit>(w, qPrintable(edit));
        target->setText(text);
        // Calls apply() directly to get its verdict; the button click above gives none.
        QVERIFY(!w->apply());
        QCOMPARE(m_sink.messages, QStringList{message});
        QCOMPARE(m_started.size(), 0);
        // The edit of 400 is valid on its own, so finding the loaded block here proves that a
        // refusal stores nothing, not even the parts that passed.
        QCOMPARE(w->channelBlock(), DefaultChannel());
        QCOMPARE(*w->ipBlock(), DefaultIP());
        if (!restored.isEmpty())
            QCOMPARE(target->text(), restored);
        QVERIFY(!m_sink.progress.contains(QStringLiteral("Setting EncderParam")));
    }

    // A start refused after every check passed (the device busy) leaves
    // the window's blocks as loaded: a backup then saves what the device has.
    void refusedStartKeepsTheBlocks()
    {
        TDevicenode *r = record(QStringLiteral("2.1.0"));
        TFrmEncoder *w = open(r, EncLoad(true));
        Find<QLineEdit>(w, "Edit2")->setText(QStringLiteral("300"));
        Find<QLineEdit>(w, "Edit16")->setText(QStringLiteral("4321"));
        // Claimed only after the window is open, so the load is unaffected and the refusal comes
        // from the start itself.
        BusyDevice busy(r->IP);
        QVERIFY(busy.held());
        QVERIFY(!w->apply());
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(w->channelBlock(), DefaultChannel());
        QCOMPARE(*w->ipBlock(), DefaultIP());
    }

    void missingSelectionIsInvalidType()
    {
        TFrmEncoder *w = open(record(QStringLiteral("2.1.0")), EncLoad(true));
        // -1 clears the selection. With firmware 2.1.0 the packet size takes part in the apply, so
        // this refuses.
        Find<QComboBox>(w, "ComboBox12")->setCurrentIndex(-1);
        QVERIFY(!w->apply());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("InvalidType")});
        QCOMPARE(m_started.size(), 0);
    }

    void outOfRangeTSIDGoesOnWithTheStoredValue()
    {
        TFrmEncoder *w = open(record(QStringLiteral("1.0.5")), EncLoad(false));
        QVERIFY(w);
        Find<QLineEdit>(w, "Edit14")->setText(QStringLiteral("70000"));
        Find<QLineEdit>(w, "Edit15")->setText(QStringLiteral("9"));
        // The apply succeeds although a message was shown: the ID goes back to its stored value in
        // both the edit and the block, and the service ID of 9 is sent.
        QVERIFY(w->apply());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("TS ID Exceed Value Range:0~65535")});
        QCOMPARE(Find<QLineEdit>(w, "Edit14")->text(), QStringLiteral("1"));
        QCOMPARE(m_started.size(), 1);
        const QByteArray channel = *OpBlock(m_started[0].data[1]);
        QCOMPARE(U16(channel, 128), quint16(1));
        QCOMPARE(U16(channel, 130), quint16(9));
        QVERIFY(!OpPresent(m_started[0].data[2]));
    }

    void olderFirmwareHidesTheIPPageAndPacketSize()
    {
        // 10.0.0 falls on the older side of the 2.0.0 gate, as it does when versions are ordered
        // as text, where "1" sorts before "2". The load does contain an IP block, and the window
        // must still not keep or send it.
        TFrmEncoder *w = open(record(QStringLiteral("10.0.0")), EncLoad(true));
        QVERIFY(w);
        QCOMPARE(Find<QComboBox>(w, "ComboBox1")->count(), 4);
        QVERIFY(!Find<QComboBox>(w, "ComboBox12")->isVisible());
        QVERIFY(!Find<QTabWidget>(w, "")->isTabVisible(1));
        QVERIFY(!w->ipBlock());
        QVERIFY(w->apply());
        QVERIFY(!OpPresent(m_started[0].data[2]));
        QCOMPARE(OpBlock(m_started[0].data[1])->mid(46, 2), DefaultChannel().mid(46, 2));
    }

    void version103LeavesNamesAndIdsAlone()
    {
        TFrmEncoder *w = open(record(QStringLiteral("1.0.3")), EncLoad(false));
        QVERIFY(!Find<QLineEdit>(w, "Edit12")->isEnabled());
        // The ID edit is empty although the record holds 1. The apply below still passes, so the
        // ID texts are not checked when the firmware has no such fields.
        QVERIFY(Find<QLineEdit>(w, "Edit14")->text().isEmpty());
        QVERIFY(w->apply());
        // 84 bytes from offset 48 cover both names and the two IDs.
        QCOMPARE(OpBlock(m_started[0].data[1])->mid(48, 84), DefaultChannel().mid(48, 84));
    }

    void leavingAnEditChecksItsRange()
    {
        TFrmEncoder *w = open(record(QStringLiteral("2.1.0")), EncLoad(true));
        auto *edit = Find<QLineEdit>(w, "Edit1");
        edit->setText(QStringLiteral("1999"));
        // The event is sent by hand, so the check runs whether or not the test window really has
        // the focus. sendEvent does not take ownership, which allows the same event to be used
        // twice.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(edit, &out);
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("System Bitrate Exceed Value Range:2000~99000")});
        QCOMPARE(edit->text(), QStringLiteral("4000"));
        edit->clear();
        QCoreApplication::sendEvent(edit, &out);
        QCOMPARE(m_sink.messages.last(), QStringLiteral("System Bitrate Param Format Error"));
        QCOMPARE(edit->text(), QStringLiteral("4000"));
        QCOMPARE(w->channelBlock(), DefaultChannel());
        auto *brightness = Find<QLineEdit>(w, "Edit7");
        brightness->clear();
        // Typed as keys, because setText is not filtered by a validator. The letters are dropped
        // and the digits remain.
        QTest::keyClicks(brightness, QStringLiteral("a7b3"));
        QCOMPARE(brightness->text(), QStringLiteral("73"));
    }

    void backupHandsTheCurrentBlocks()
    {
        TFrmEncoder *w = open(record(QStringLiteral("2.1.0")), EncLoad(true));
        Find<QLineEdit>(w, "Edit3")->setText(QStringLiteral("260"));
        QVERIFY(w->apply());
        // The backup takes the window's current blocks, so it contains the PCR PID of 260 at
        // offset 42 after the apply. The IP block went through the same apply unedited and must
        // still equal the loaded one.
        const OperationArgs a = w->backupArgs();
        QCOMPARE(*OpBlock(a.data[1]), w->channelBlock());
        QCOMPARE(U16(*OpBlock(a.data[1]), 42), quint16(260));
        QCOMPARE(*OpBlock(a.data[2]), DefaultIP());
    }

    // The whole road: the stand-in's blocks are loaded, edited and sent, and
    // the stand-in then holds the edited record.
    void applyReachesTheStandIn()
    {
        TDevicenode *r = record(QStringLiteral("2.1.0"));
        auto *w = windowtest::OpenFromStandIn<TFrmEncoder>(r);
        QVERIFY2(w, qPrintable(m_sink.progress.join(',')));
        QCOMPARE(Find<QLineEdit>(w, "Edit1")->text(), QStringLiteral("4000"));
        Find<QLineEdit>(w, "Edit2")->setText(QStringLiteral("1000"));
        Find<QLineEdit>(w, "Edit16")->setText(QStringLiteral("6000"));
        QVERIFY(w->apply());
        QVERIFY(windowtest::WaitForOperations());
        QVERIFY2(!m_sink.progress.contains(QStringLiteral("UnFinish")), qPrintable(m_sink.progress.join(',')));

        QByteArray channel(324, '\0');
        qint32 size = 324;
        qint32 port = 0;
        QVERIFY(NetBridge::ParamOperation(QStringLiteral("Load"), "Enc", r->IP, channel.data(), &size, &port));
        QCOMPARE(channel, w->channelBlock());
        QCOMPARE(U16(channel, 36), quint16(1000));
        QByteArray ip(44, '\0');
        // The size is passed by pointer and may have been changed by the first call, so it is set
        // again for the 44-byte block.
        size = 44;
        QVERIFY(NetBridge::ParamOperation(QStringLiteral("Load"), "EncIPParam", r->IP, ip.data(), &size, &port));
        QCOMPARE(U16(ip, 36), quint16(6000));
    }
};

QTEST_MAIN(SdEncoderWindowTest)
#include "sdencoder_window_qtest.moc"
