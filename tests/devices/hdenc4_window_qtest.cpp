#include "core/backup/backupreaders.h"
#include "devices/encoder/hdenc4output.h"
#include "core/operations/opslots.h"
#include "devices/encoder/hdenc4window.h"
#include "devices/encoder/register.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/ipedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <memory>

namespace {

using windowtest::U16;


// Builds the four channel records with values that tell the channels apart: the PMT PID is 256,
// 272, 288 and 304. Tests compare the window's block with a fresh call, so the result must be the
// same each time.
QByteArray Channels()
{
    QByteArray block(hdenc4::ChannelBlockSize, '\0');
    for (int c = 0; c < hdenc4::ChannelCount; ++c) {
        QByteArray raw(hdenc4::ChannelSize, '\0');
        raw[200] = char(0x40 + c);  // bytes no control shows come back unchanged
        hdenc4::THDEnc4ChannelParam p = *hdenc4::DecodeChannel(raw);
        p.Enable = 1;
        p.VideoInput = 4;
        p.VideoResolution = 2;
        // Mode 0 is CBR. The show test relies on it to find Edit44 disabled, and the channel apply
        // test switches channel 3 away from it to enable the maximum bitrate box.
        p.VideoMode = 0;
        p.VideoAverageBitrate = 8000;
        p.VideoMaxBitrate = 10000;
        p.VideoMinBitrate = 4000;
        p.AudioInput = 2;
        p.AudioBitrate = 192;
        p.AudioFormat = 4;
        p.AudioGain = 2;
        p.PMTPID = quint16(256 + 16 * c);
        p.PCRPID = quint16(257 + 16 * c);
        p.VideoPID = quint16(257 + 16 * c);
        p.AudioPID = quint16(258 + 16 * c);
        p.ServiceID = quint16(c + 1);
        p.TSID = 1;
        p.PacketSize = 1;
        p.ServiceName = hdenc::NameFromText(QStringLiteral("HD %1").arg(c + 1));
        p.ProviderName = hdenc::NameFromText("Netsim");
        block = hdenc4::WithChannel(block, c, p);
    }
    return block;
}

QByteArray IPOutputs()
{
    QByteArray block = windowtest::Patterned(hdenc4::IPOutputBlockSize, 3, 7);
    for (int k = 0; k < hdenc4::IPOutputCount; ++k) {
        hdenc4::TIPOutputParam p = *hdenc4::IPOutputOf(block, k);
        p.Source = quint8(k + 1);
        p.Protocol = 0;
        p.SourceIP = 0x1401A8C0;
        p.SourcePort = 3001;
        // The last octet sits in the top byte, so adding k << 24 counts it up: k = 1 gives
        // 239.1.1.2. With k at most 4 the sum cannot overflow.
        p.DestIP = 0x010101EFu + (quint32(k) << 24);
        p.DestPort = quint16(3000 + k);
        // Output 1 gets 3, a value its list has no item for, to test that such a value survives an
        // apply. Output 2 gets 8 + 1 = 9, which its list can show.
        p.FECColumnOffset = k == 0 ? 3 : quint8(8 + k);
        p.FECColumnNA = quint8(4 + k);
        p.IGMP = 1;
        block = hdenc4::WithIPOutput(block, k, p);
    }
    return block;
}

QByteArray Output()
{
    // Starting from patterned bytes fills the places no field covers, so a block rebuilt from the
    // controls alone would fail the comparison of its tail.
    hdenc4::THDEnc4OutputParam p = *hdenc4::DecodeOutput(windowtest::Patterned(hdenc4::OutputBlockSize, 5, 7));
    p.TSID = 7;
    p.PackLen = 2;
    p.Bitrate = 20000;
    p.ProgramMask = 0xAF;
    p.TrapIP = 0x020AA8C0;
    p.HostIP = 0x120AA8C0;
    p.HostNetMask = 0x00FFFFFF;
    p.HostGateway = 0x010AA8C0;
    p.HostMAC = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    return hdenc4::EncodeOutput(p);
}

LoadResult HD4Load(QByteArray channels = Channels())
{
    LoadResult load;
    load.typeKey = QStringLiteral("HDEnc4");
    // The slot order is fixed: 1 holds the channels, 2 the IP outputs and 3 the mux output.
    // Reading a backup file fills the same slots.
    load.slot[1] = std::move(channels);
    load.slot[2] = IPOutputs();
    load.slot[3] = Output();
    return load;
}


}  // namespace

// The device's operation slot held by another operation while it lives:
// the window's start is refused as busy.
class BusyDevice {
public:
    // The ticket stays empty if the claim yields none, so a test has to check held() before it
    // relies on a refusal.
    explicit BusyDevice(const QString &ip) { m_ticket = OperationSlots().claim(ip, m_stop); }
    // Frees the slot at the end of the scope, also when a failed QVERIFY returns early, so that
    // later tests on the same address are not refused.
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

class HDEnc4WindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    QList<OperationArgs> m_started;

    // The defaults suit tests that care about neither argument: capability 0 shows all four
    // channels, and hardware 1.1.2 offers the audio formats.
    TDevicenode *record(quint32 capability = 0, const QString &hw = QStringLiteral("1.1.2"))
    {
        TDevicenode r = windowtest::OnlineRecord(QStringLiteral("HDEnc4"), QStringLiteral("4HDEnc-0008"),
                                                 QStringLiteral("SIM-HDENC4"), QStringLiteral("192.168.10.18"),
                                                 QStringLiteral("1.1.0"));
        r.SN = QStringLiteral("SIM1008");
        r.HardwareVersion = hw;
        r.Capability = capability;
        return m_records.keep(std::move(r));
    }
    TFrmHDEnc4 *open(TDevicenode *r, LoadResult load = HD4Load())
    {
        return windowtest::OpenWindow<TFrmHDEnc4>(r, std::move(load));
    }
    // Finds the widget by its tab count and first title, as the window holds other tab widgets
    // too. Without a match qFatal ends the program, so callers need no null check.
    static QTabWidget *channelTabs(QWidget *w)
    {
        for (QTabWidget *tabs : w->findChildren<QTabWidget *>())
            if (tabs->count() == 4 && tabs->tabText(0) == QLatin1String("Channel 1"))
                return tabs;
        qFatal("no channel tabs");
        return nullptr;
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
        // Assigning over the member empties messages and progress but keeps its address, which was
        // handed to StartStandIn once for the whole run.
        m_sink = windowtest::Sink();
        m_area = windowtest::NewWindowArea(m_started);
    }
    void cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }
    // The sink is a member of this object, so the global pointer to it is cleared before the
    // object goes away.
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

    void showsEachChannelPage()
    {
        TFrmHDEnc4 *w = open(record());
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("FrmHDEnc4"));
        QCOMPARE(w->header()->value(DeviceHeader::Name), QStringLiteral("4HDEnc-0008"));
        // Channel 1 and channel 4 controls, named as the form names them.
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit35")->text(), QStringLiteral("256"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit40")->text(), QStringLiteral("HD 1"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox28")->currentText(), QStringLiteral("SDI"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox29")->currentText(), QStringLiteral("1920x1080 50i"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox35")->currentText(), QStringLiteral("HDMI"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox32")->currentText(), QStringLiteral("MPEG-1 Layer II"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox33")->currentText(), QStringLiteral("192"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox64")->currentText(), QStringLiteral("0dB"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox2")->currentText(), QStringLiteral("188"));
        QVERIFY(!windowtest::Find<QLineEdit>(w, "Edit44")->isEnabled());  // CBR
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit2")->text(), QStringLiteral("304"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox1")->count(), 2);
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("SDI"));
        QVERIFY(!windowtest::Find<QComboBox>(w, "ComboBox66")->isEnabled());
        QCOMPARE(w->channelCount(), 4);
        QCOMPARE(m_sink.progress.first(), QStringLiteral("Showing Encoder Param..."));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        // A second open takes the new blocks over.
        QByteArray changed = Channels();
        // Only the low byte is written. The PID 256 is 0x0100, stored low byte first, and 0x20
        // turns it into 0x0120 = 288.
        changed[24] = char(0x20);  // channel 1 PMT PID 288
        // Opening the same record again must return the window that is already there, filled from
        // the new load, not a second one.
        QCOMPARE(open(m_records.last(), HD4Load(changed)), w);
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit35")->text(), QStringLiteral("288"));
        QCOMPARE(w->channelBlock(), changed);
    }

    void capabilityChoosesTheChannels_data()
    {
        QTest::addColumn<quint32>("capability");
        QTest::addColumn<int>("count");
        // Capability 2 limits the window to two channels, while 0 and 5 both end up with all four.
        QTest::newRow("two") << quint32(0x2) << 2;
        QTest::newRow("none") << quint32(0x0) << 4;
        QTest::newRow("five") << quint32(0x5) << 4;
    }
    void capabilityChoosesTheChannels()
    {
        QFETCH(quint32, capability);
        QFETCH(int, count);
        TFrmHDEnc4 *w = open(record(capability));
        QTabWidget *tabs = channelTabs(w);
        // Pages are hidden, not removed, so all four tab indexes stay valid and keep matching the
        // channel numbers.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(tabs->isTabVisible(i), i < count);
        // A channel that is not shown is not read back: its bad PID does not stop "Apply  All".
        windowtest::Find<QLineEdit>(w, "Edit2")->setText(count < 4 ? QStringLiteral("1") : QStringLiteral("400"));
        windowtest::Find<QLineEdit>(w, "Edit24")->setText(QStringLiteral("600"));
        windowtest::Find<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("SetHDEnc4AllEncParam"));
        const QByteArray channels = *OpBlock(a.data[1]);
        QCOMPARE(U16(channels, 360 + 24), quint16(600));
        // With two channels shown, channel 4 keeps its loaded 256 + 16 * 3 = 304 whatever its box
        // says; with four shown it takes the 400 typed above.
        QCOMPARE(U16(channels, 3 * 360 + 24), quint16(count < 4 ? 304 : 400));
        QCOMPARE(OpCell(a.data[2]), 65535);
        QCOMPARE(OpCell(a.data[5]), 0);
        // Once the start is accepted the window holds the sent block as its own, so the next apply
        // builds on it.
        QCOMPARE(w->channelBlock(), channels);
        QVERIFY(m_sink.progress.contains(QStringLiteral("Setting EncParam")));
    }

    void channelApplySendsItsIndex()
    {
        TFrmHDEnc4 *w = open(record());
        windowtest::Find<QComboBox>(w, "ComboBox14")->setCurrentIndex(1);  // channel 3 VBR
        QVERIFY(windowtest::Find<QLineEdit>(w, "Edit22")->isEnabled());
        windowtest::Find<QLineEdit>(w, "Edit22")->setText(QStringLiteral("25000"));
        windowtest::Find<QLineEdit>(w, "Edit8")->setText(QStringLiteral("1000"));
        windowtest::Find<QLineEdit>(w, "Edit35")->setText(QStringLiteral("9000"));  // channel 1 is not read
        windowtest::Find<QPushButton>(w, "BitBtn4")->click();
        // A maximum bitrate out of range is reported and put back to the loaded 10000, but the
        // apply goes on with that value. A bad service ID, in the next test, stops it.
        QCOMPARE(m_sink.messages,
                 QStringList{QStringLiteral("Channel 3 Video MAX Bitrate Exceed Value Range:2000~20000")});
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit22")->text(), QStringLiteral("10000"));
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("SetHDEnc4OneEncParam"));
        // The index counts from 0, so channel 3 is sent as 2 and its record starts at 2 * 360 =
        // 720. The block still carries the other channels along with the edited one.
        QCOMPARE(OpCell(a.data[2]), 2);
        const QByteArray channels = *OpBlock(a.data[1]);
        QCOMPARE(U16(channels, 720 + 24), quint16(1000));
        QCOMPARE(U16(channels, 720 + 6), quint16(1));
        QCOMPARE(U16(channels, 720 + 12), quint16(10000));
        QCOMPARE(channels.left(360), Channels().left(360));
        // 0x42 is the 0x40 + 2 that Channels() put at byte 200 of channel 3. It shows that the
        // record was changed in place and not built anew from the controls.
        QCOMPARE(int(channels[720 + 200]), 0x42);
        // The hidden "Channel Enable" list sends the device's value back, not 0.
        QCOMPARE(int(channels[720 + 1]), 1);
    }

    void refusedChannelApplyKeepsTheBlock()
    {
        TFrmHDEnc4 *w = open(record());
        windowtest::Find<QLineEdit>(w, "Edit36")->setText(QStringLiteral("700"));
        // 65536 is one more than 16 bits can hold. The 700 typed before it is good, yet it must
        // not reach the block either: a refused channel leaves nothing behind.
        windowtest::Find<QLineEdit>(w, "Edit42")->setText(QStringLiteral("65536"));
        windowtest::Find<QPushButton>(w, "BitBtn8")->click();
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Channel 1 Service ID Exceed Value Range:0~65535")});
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit42")->text(), QStringLiteral("1"));
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(w->channelBlock(), Channels());
    }

    void noAudioFormatsForOtherHardware()
    {
        TFrmHDEnc4 *w = open(record(0, QStringLiteral("1.0.0")));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox3")->count(), 0);
        // With this hardware version the format list stays empty, and applying channel 4 ends in
        // one message and no start.
        QVERIFY(!w->applyChannel(3));
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Channel 4 InvalidType")});
        QCOMPARE(m_started.size(), 0);
    }

    void packLenIsShownOnly()
    {
        TFrmHDEnc4 *w = open(record());
        windowtest::Find<QComboBox>(w, "ComboBox18")->setCurrentIndex(2);
        QVERIFY(w->applyChannel(1));
        // The list was changed, yet the sent block equals the loaded one byte for byte. This also
        // proves that reading channel 2's untouched controls gives back the values they were
        // filled from.
        QCOMPARE(*OpBlock(m_started[0].data[1]), Channels());
    }

    void showsTheOutputPages()
    {
        TFrmHDEnc4 *w = open(record());
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit48")->text(), QStringLiteral("7"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit49")->text(), QStringLiteral("20000"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox37")->currentText(), QStringLiteral("204 FEC OFF"));
        QVERIFY(windowtest::Find<QCheckBox>(w, "CheckBox2")->isChecked());
        QVERIFY(!windowtest::Find<QCheckBox>(w, "CheckBox1")->text().isEmpty());
        QCOMPARE(windowtest::Find<TIPEdit>(w, "IPEdit8")->GetIPString(), QStringLiteral("192.168.10.2"));
        QCOMPARE(windowtest::Find<TIPEdit>(w, "IPEdit5")->GetIPString(), QStringLiteral("192.168.10.18"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "MaskEdit2")->displayText(), QStringLiteral("00-1A-2B-3C-4D-5E"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox58")->currentText(), QStringLiteral("Enc1"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox63")->currentText(), QStringLiteral("Mux"));
        QCOMPARE(windowtest::Find<TIPEdit>(w, "IPEdit16")->GetIPString(), QStringLiteral("239.1.1.2"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit16")->text(), QStringLiteral("3004"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox44")->currentIndex(), -1);  // stored 3: no item
        // Output 1 is loaded with protocol 0, which leaves its FEC list disabled. In the next test
        // index 2 enables the list and index 1 disables it again.
        QVERIFY(!windowtest::Find<QComboBox>(w, "ComboBox44")->isEnabled());
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox45")->currentText(), QStringLiteral("Enable"));
    }

    void protocolChangeTakesThatOutputsFEC()
    {
        TFrmHDEnc4 *w = open(record());
        // Index 2 enables the FEC lists of this output, and they must show its own stored values,
        // 8 + 1 = 9 and 4 + 1 = 5, not those of another output.
        windowtest::Find<QComboBox>(w, "ComboBox46")->setCurrentIndex(2);  // IP Output 2
        QVERIFY(windowtest::Find<QComboBox>(w, "ComboBox48")->isEnabled());
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox48")->currentText(), QStringLiteral("9"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox47")->currentText(), QStringLiteral("5"));
        QVERIFY(!windowtest::Find<QComboBox>(w, "ComboBox44")->isEnabled());  // output 1 untouched
        windowtest::Find<QComboBox>(w, "ComboBox42")->setCurrentIndex(2);
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox44")->currentIndex(), -1);  // stored 3: no item
        windowtest::Find<QComboBox>(w, "ComboBox46")->setCurrentIndex(1);
        QVERIFY(!windowtest::Find<QComboBox>(w, "ComboBox48")->isEnabled());
    }

    void outputApplySendsBothBlocks()
    {
        TFrmHDEnc4 *w = open(record());
        windowtest::Find<QCheckBox>(w, "CheckBox2")->setChecked(false);
        windowtest::Find<QLineEdit>(w, "Edit52")->setText(QStringLiteral("4000"));
        windowtest::Find<QPushButton>(w, "BitBtn2")->click();
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("SetHDEnc4Param"));
        QCOMPARE(OpCell(a.data[3]), 0);
        const QByteArray output = *OpBlock(a.data[2]);
        QCOMPARE(quint8(output[6]), quint8(0xAD));  // bit 1 cleared, bits 4-7 as loaded
        // No control sets bytes 54 to 319 here, nor bytes 39 to 79 of an IP output record below,
        // so they must go back exactly as loaded.
        QCOMPARE(output.mid(54), Output().mid(54));
        const QByteArray ip = *OpBlock(a.data[1]);
        // Output 1's record starts at 0 and holds its source port at offset 16, so no record
        // offset is added.
        QCOMPARE(U16(ip, 16), quint16(4000));
        QCOMPARE(int(ip[36]), 3);  // stored 3: no item, goes back as stored
        QCOMPARE(ip.mid(39, 41), IPOutputs().mid(39, 41));
        QCOMPARE(w->outputBlock(), output);
        QCOMPARE(w->ipOutputBlock(), ip);
        QVERIFY(m_sink.progress.contains(QStringLiteral("Setting EncParam")));
    }

    void refusedOutputApplyKeepsTheBlocks()
    {
        TFrmHDEnc4 *w = open(record());
        windowtest::Find<QLineEdit>(w, "Edit52")->setText(QStringLiteral("4000"));   // output 1, must not stick
        // One bad page refuses the whole apply, so the good 4000 of output 1 may not be stored
        // before output 3 has been checked as well.
        windowtest::Find<QLineEdit>(w, "Edit54")->setText(QStringLiteral("70000"));  // output 3
        QVERIFY(!w->applyOutput());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("IP Output 3Source  Port Exceed Value Range:0~65535")});
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit54")->text(), QStringLiteral("3001"));
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(w->ipOutputBlock(), IPOutputs());
        QCOMPARE(w->outputBlock(), Output());
        // "Apply  All" reads the same pages and refuses in the same way.
        windowtest::Find<QLineEdit>(w, "Edit49")->setText(QStringLiteral("99001"));
        // The first refusal put the port box back to 3001, so the bitrate is the only bad value
        // left and its message is the last one.
        QVERIFY(!w->applyAll());
        QCOMPARE(m_sink.messages.last(), QStringLiteral("Output Bitrate Exceed Value Range:2000~99000 Kbps"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Edit49")->text(), QStringLiteral("20000"));
        // The channel pages are good here, but they too may be stored only after the output pages
        // have passed.
        QCOMPARE(w->channelBlock(), Channels());
    }

    // Every Apply whose start is refused after the checks passed (the device
    // busy) leaves the window's blocks as loaded.
    void refusedStartKeepsTheBlocks()
    {
        TDevicenode *r = record();
        TFrmHDEnc4 *w = open(r);
        windowtest::Find<QLineEdit>(w, "Edit35")->setText(QStringLiteral("300"));
        windowtest::Find<QLineEdit>(w, "Edit52")->setText(QStringLiteral("4000"));
        windowtest::Find<QLineEdit>(w, "Edit48")->setText(QStringLiteral("9"));
        // The three edits above are valid, so only the taken slot can cause the refusals. Slots go
        // by address, so the claim has to use the record's own IP.
        BusyDevice busy(r->IP);
        QVERIFY(busy.held());
        QVERIFY(!w->applyChannel(0));
        QVERIFY(!w->applyOutput());
        QVERIFY(!w->applyAll());
        QCOMPARE(m_started.size(), 0);
        // An apply that stored its result before asking for the start would leave 300 in this
        // block, and 4000 and 9 in the two below.
        QCOMPARE(w->channelBlock(), Channels());
        QCOMPARE(w->ipOutputBlock(), IPOutputs());
        QCOMPARE(w->outputBlock(), Output());
    }

    void applyAllSendsTheReadOutputs()
    {
        TFrmHDEnc4 *w = open(record());
        windowtest::Find<QLineEdit>(w, "Edit48")->setText(QStringLiteral("9"));
        windowtest::Find<QLineEdit>(w, "Edit47")->setText(QStringLiteral("5555"));
        QVERIFY(w->applyAll());
        const OperationArgs &a = m_started[0];
        // This operation carries the IP outputs in data[3] and the mux output in data[4], behind
        // the channels and their index. Applying the outputs alone puts them in data[1] and
        // data[2].
        QCOMPARE(U16(*OpBlock(a.data[4]), 0), quint16(9));
        // Output 2's record starts at 80, and the destination port is at offset 28 within it.
        QCOMPARE(U16(*OpBlock(a.data[3]), 80 + 28), quint16(5555));
    }

    void backupFileRoundTrip()
    {
        TDevicenode *r = record();
        TFrmHDEnc4 *w = open(r);
        windowtest::Find<QLineEdit>(w, "Edit25")->setText(QStringLiteral("777"));
        // The apply comes before the save so that 777 is already in the window's block, which the
        // file is compared with.
        QVERIFY(w->applyChannel(1));
        const QString path = m_dir.filePath(QStringLiteral("hd4.bac"));
        w->SaveBackupFile(path, *r);
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        LoadResult back;
        QVERIFY(ReadHDEnc4Backup(path, *r, back));
        QCOMPARE(*back.slot[1], w->channelBlock());
        QCOMPARE(*back.slot[2], w->ipOutputBlock());
        QCOMPARE(*back.slot[3], w->outputBlock());
        // Equal blocks would also pass if the edit had been lost on both sides, so the value
        // itself is looked up: channel 2 starts at 360, and the PID is at offset 26.
        QCOMPARE(U16(*back.slot[1], 360 + 26), quint16(777));
    }

    // The whole road: the stand-in's blocks are loaded, a channel is edited
    // and sent alone, and the stand-in then holds it.
    void channelApplyReachesTheStandIn()
    {
        TDevicenode *r = record();
        auto *w = windowtest::OpenFromStandIn<TFrmHDEnc4>(r);
        QVERIFY2(w, qPrintable(m_sink.progress.join(',')));
        windowtest::Find<QLineEdit>(w, "Edit9")->setText(QStringLiteral("2000"));
        // The stand-in's channels take SDI audio, which every channel offers.
        QCOMPARE(windowtest::Find<QComboBox>(w, "ComboBox19")->currentText(), QStringLiteral("SDI"));
        windowtest::Find<QComboBox>(w, "ComboBox19")->setCurrentIndex(0);
        QVERIFY2(w->applyChannel(2), qPrintable(m_sink.messages.join(',')));
        QVERIFY(windowtest::WaitForOperations());
        QVERIFY2(!m_sink.progress.contains(QStringLiteral("UnFinish")), qPrintable(m_sink.progress.join(',')));

        // 1440 bytes are all four channels of 360, asked for with index 65535.
        const QByteArray channels = windowtest::LoadFromStandIn("HDEnc4EncParam", r->IP, 1440, 65535);
        QCOMPARE(channels.size(), 1440);
        QCOMPARE(U16(channels, 720 + 26), quint16(2000));
        // The stored code is not the list position: item 0 of the audio input list is stored as 2.
        QCOMPARE(U16(channels, 720 + 16), quint16(2));  // HDMI
        // Comparing the whole block shows that sending channel 3 alone left the device and the
        // window in agreement on the other three as well.
        QCOMPARE(channels, w->channelBlock());
    }

    void outputApplyReachesTheStandIn()
    {
        TDevicenode *r = record();
        auto *w = windowtest::OpenFromStandIn<TFrmHDEnc4>(r);
        QVERIFY(w);
        windowtest::Find<QLineEdit>(w, "Edit48")->setText(QStringLiteral("42"));
        // Edit51 is the destination port of output 4, so it is looked up below at 3 * 80 + 28 =
        // 268.
        windowtest::Find<QLineEdit>(w, "Edit51")->setText(QStringLiteral("6004"));
        QVERIFY2(w->applyOutput(), qPrintable(m_sink.messages.join(',')));
        QVERIFY(windowtest::WaitForOperations());
        QVERIFY2(!m_sink.progress.contains(QStringLiteral("UnFinish")), qPrintable(m_sink.progress.join(',')));

        // One apply writes two device blocks, the mux settings and the IP outputs, so each is
        // loaded back under its own name.
        const QByteArray output = windowtest::LoadFromStandIn("HDEnc4OutPutParam", r->IP, 320);
        QCOMPARE(output.size(), 320);
        QCOMPARE(U16(output, 0), quint16(42));
        const QByteArray ip = windowtest::LoadFromStandIn("HDEnc4IPParam", r->IP, 400);
        QCOMPARE(ip.size(), 400);
        QCOMPARE(U16(ip, 3 * 80 + 28), quint16(6004));
        QCOMPARE(ip, w->ipOutputBlock());
    }
};

// QTEST_MAIN creates the application object that widgets need and runs the private slots as tests,
// with init() and cleanup() around each. Because Q_OBJECT is used in a .cpp file, the generated
// .moc has to be included after the class, or the program does not link.
QTEST_MAIN(HDEnc4WindowTest)
#include "hdenc4_window_qtest.moc"
