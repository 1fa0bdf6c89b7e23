/*
 * Drives the encoder's window as an operator would: it opens the window on blocks built here,
 * edits widgets found by name, presses the Apply buttons and looks at what follows. Messages and
 * progress arrive in the shared sink, started operations in a list, and the window's own copies
 * are read through mainBlock() and slotBlock(). The builders give the same bytes on each call, so
 * a test calls them again to get the expected blocks. Some tests go further and talk to a
 * simulated device, which has to be started before the first test runs.
 */
#include "core/backup/backupreaders.h"
#include "devices/encoder/chassisipoutput.h"
#include "devices/encoder/chassismain.h"
#include "devices/encoder/multiencslot.h"
#include "devices/encoder/multiencwindow.h"
#include "devices/encoder/register.h"
#include "tests/devices/chassis_fixture.h"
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
using chassistest::Items;
using chassistest::Pages;
using windowtest::U32;
using chassis::Kind;

// Builds a main block over a pattern, so bytes that no field covers can be compared after an
// Apply. `asi2Bitrate` lets a test store a value that the range check refuses.
QByteArray MainBlock(quint32 asi2Bitrate = 30000)
{
    QByteArray block = windowtest::Patterned(multienc::MainSize, 9, 7);
    chassis::TChassisMainParam p = *chassis::DecodeMain(block, Kind::SD);
    // Addresses keep their first octet in the lowest byte: the 0x13 at the top of HostIP is the
    // last octet, 19.
    p.HostIP = 0x130AA8C0;
    p.HostNetMask = 0x00FFFFFF;
    p.HostGateway = 0x010AA8C0;
    p.TrapIP = 0x020AA8C0;
    p.HostMAC = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    for (std::size_t a = 0; a < 2; ++a) {
        p.ASI[a].Bitrate = a == 0 ? 20000 : asi2Bitrate;
        p.ASI[a].Source = 10;  // "Mux"
        p.ASI[a].TSID = quint16(a + 1);
        // Bit 0 is the state of the program's check box. The bits of 0xF0 have no box and must
        // survive an Apply: clearing the box turns 0xF1 into 0xF0.
        for (quint32 &entry : p.ASI[a].Programs)
            entry = 0xF1;
    }
    block = chassis::EncodeMain(p, Kind::SD);
    for (int n = 1; n <= chassis::IPOutputCount; ++n) {
        chassis::TIPOutputParam o = *chassis::IPOutputOf(block, Kind::SD, n);
        // Source n is the channel that output n offers, counted two per slot, so 5 is slot 3's
        // channel A. 11 is the "Mux".
        o.Source = quint8(n == 2 ? 1 : n);  // output 2 names a channel it does not offer
        o.Protocol = 0;
        o.SourcePort = 3001;
        // The output number goes into the last octet, on top of the 1 already there: output 1 gets
        // 2, output 11 gets 12.
        o.DestIP = 0x010101EFu + (quint32(n) << 24);
        o.DestPort = quint16(3000 + n);
        o.FECColumnOffset = 3;
        o.FECColumnNA = 16;
        o.IGMP = 1;
        // WithIPOutput() returns the changed block, so the result has to be assigned for the next
        // output to build on it.
        block = chassis::WithIPOutput(block, Kind::SD, n, o);
    }
    return block;
}

// Builds the block of one slot with values that tell the ten channels apart. With k = 2 * (slot -
// 1) + ch, slot 3 channel B has k = 5, hence PMT PID 256 + 80 = 336 and the name "Encoder 6".
QByteArray SlotBlock(int slot)
{
    multienc::TMultiEncSlotParam p = *multienc::DecodeSlot(windowtest::Patterned(multienc::SlotSize, slot, 7));
    for (int ch = 0; ch < 2; ++ch) {
        multienc::TMultiEncChannel &c = p.Channels[std::size_t(ch)];
        const int k = 2 * (slot - 1) + ch;
        c.SystemBitrate = 4000;
        c.PMTPID = quint16(256 + 16 * k);
        c.VideoPID = quint16(257 + 16 * k);
        c.AudioPID = quint16(258 + 16 * k);
        // The PCR PID equals the video PID on purpose of the data: the window's checks accept the
        // two being the same.
        c.PCRPID = quint16(257 + 16 * k);
        c.OutputMode = 1;
        c.TSID = 1;
        c.ServiceID = quint16(k + 1);
        c.ServiceName = sdenc::NameFromText(QStringLiteral("Encoder %1").arg(k + 1));
        c.ProviderName = sdenc::NameFromText("Netsim");
        c.VideoBitrate = 3000;
        c.VideoResolution = 2;
        c.VideoFormat = 1;
        c.Brightness = c.Contrast = c.Saturation = c.Hue = 50;
        c.AudioBitrate = 256;
        c.AudioSamplingRate = 2;
        c.AudioLayer = 1;
        c.AudioEsMode = 3;
        c.AudioGain = 1;
    }
    return multienc::EncodeSlot(p);
}

// Puts the main block at index 0 and the block of slot n at index n. Slots not listed in `fitted`
// stay without a value, which the window takes as a slot without a card.
LoadResult ChassisLoad(std::initializer_list<int> fitted, QByteArray main = MainBlock())
{
    LoadResult load;
    load.typeKey = QStringLiteral("MultiEnc");
    load.chassis[0] = std::move(main);
    for (int slot : fitted)
        load.chassis[std::size_t(slot)] = SlotBlock(slot);
    return load;
}

}  // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each one. The members
// are shared by all of them, so what a test reads from the sink or from the started operations
// depends on init() having reset them.
class MultiEncWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Collects the messages and progress texts. init() resets it by assignment, so the object
    // given to StartStandIn() stays the same one.
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    // The operations started by the window. In their data, cell 1 is the main block, cell 2 the
    // list of slot blocks and cell 3 the target: 0 for main, 1 to 5 for a slot, 65535 for
    // everything.
    QList<OperationArgs> m_started;

    // Each call keeps a further record. A test that wants to reach the same window twice has to
    // hold on to the pointer and pass it again.
    TDevicenode *record()
    {
        TDevicenode r = windowtest::OnlineRecord(QStringLiteral("MultiEnc"), QStringLiteral("MultiEnc-0009"),
                                                 QStringLiteral("SIM-MENC"), QStringLiteral("192.168.10.19"),
                                                 QStringLiteral("1.0.8"));
        r.SN = QStringLiteral("SIM1009");
        r.HardwareVersion = QStringLiteral("1.2.0");
        return m_records.keep(std::move(r));
    }
    TFrmMultiEnc *open(TDevicenode *r, LoadResult load)
    {
        return windowtest::OpenWindow<TFrmMultiEnc>(r, std::move(load));
    }

private slots:
    // If one of these checks fails, Qt Test does not run the test functions at all.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterEncoderWindows();
    }
    void init()
    {
        m_sink = windowtest::Sink();
        m_area = windowtest::NewWindowArea(m_started);
    }
    void cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }
    // Detaches the sink while m_sink still exists, since it is a member of this test object.
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

    void showsTheFittedSlotsOnly()
    {
        TFrmMultiEnc *w = open(record(), ChassisLoad({1, 3, 5}));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("FrmMultiEnc"));
        QCOMPARE(m_sink.progress.first(), QStringLiteral("Showing Encoder Param..."));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        QTabWidget *tabs = Pages(w);
        QVERIFY(tabs->widget(0)->isAncestorOf(w->header()));  // the header tops the first page
        for (int slot = 1; slot <= 5; ++slot) {
            QCOMPARE(tabs->tabText(slot), QStringLiteral("Slot %1").arg(slot));
            // Page 0 is the main page, so the tab index equals the slot number. Pages of empty
            // slots are hidden, not removed, and the indexes stay fixed.
            QCOMPARE(tabs->isTabVisible(slot), slot % 2 == 1);
        }
        // An empty slot adds no entries, so a list position does not equal the stored source
        // number: "Mux" is the seventh entry here but is stored as 10.
        const QStringList sources = {"Slot1-ChannelA", "Slot1-ChannelB", "Slot3-ChannelA", "Slot3-ChannelB",
                                     "Slot5-ChannelA", "Slot5-ChannelB", "Mux"};
        QCOMPARE(Items(windowtest::Find<QComboBox>(w, "ASISource1")), sources);
        QCOMPARE(Items(windowtest::Find<QComboBox>(w, "ASISource2")), sources);
        QCOMPARE(windowtest::Find<QComboBox>(w, "ASISource1")->currentText(), QStringLiteral("Mux"));
        // Programs 2n - 1 and 2n belong to slot n, so these are the boxes of slots 2 and 4. They
        // show unchecked although the block stores them as set.
        for (const char *name : {"ASI1Program3", "ASI1Program4", "ASI2Program7", "ASI2Program8"}) {
            QVERIFY(!windowtest::Find<QCheckBox>(w, name)->isEnabled());
            QVERIFY(!windowtest::Find<QCheckBox>(w, name)->isChecked());
        }
        QVERIFY(windowtest::Find<QCheckBox>(w, "ASI1Program5")->isChecked());
        QCOMPARE(windowtest::Find<QLineEdit>(w, "ASIBitrate1")->text(), QStringLiteral("20000"));
        QCOMPARE(windowtest::Find<TIPEdit>(w, "HostIP")->GetIPString(), QStringLiteral("192.168.10.19"));
        QCOMPARE(windowtest::Find<TIPEdit>(w, "TrapIP")->GetIPString(), QStringLiteral("192.168.10.2"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "MaskEdit2")->displayText(), QStringLiteral("00-1A-2B-3C-4D-5E"));
        // Slot pages: numbers, names and lists.
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Slot3BPMTPID")->text(), QStringLiteral("336"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Slot3BServiceName")->text(), QStringLiteral("Encoder 6"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "Slot3BVideoResolution")->currentText(), QStringLiteral("SIF"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "Slot3BAudioBitrate")->currentText(), QStringLiteral("256"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "Slot3BAudioGain")->currentText(), QStringLiteral("+6 dB  "));
        // Outputs of the empty slot 2 offer "Not used" alone; output 2 its own channel.
        QCOMPARE(Items(windowtest::Find<QComboBox>(w, "IPSource3")), QStringList{"Not used"});
        QCOMPARE(Items(windowtest::Find<QComboBox>(w, "IPSource2")), (QStringList{"Not used", "Slot1-ChannelB"}));
        QCOMPARE(windowtest::Find<QComboBox>(w, "IPSource2")->currentText(), QStringLiteral("Not used"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "IPSource11")->currentText(), QStringLiteral("Mux"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "IPFECOffset1")->currentIndex(), -1);  // stored 3: no item
        QCOMPARE(windowtest::Find<QLineEdit>(w, "IPDestPort11")->text(), QStringLiteral("3011"));

        // "Apply  All" sends the main block and slots 1, 3 and 5.
        windowtest::Find<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("MultiEncParam"));
        // 65535 stands for "Apply  All"; a single slot's Apply sends the slot number here.
        QCOMPARE(OpCell(a.data[3]), 65535);
        // The list keeps five places, with an empty array for a slot without a card, so position i
        // is slot i + 1.
        const QList<QByteArray> slotBlocks = *OpBlocks(a.data[2]);
        QCOMPARE(slotBlocks.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(slotBlocks[i].size(), i % 2 == 0 ? 292 : 0);
        const QByteArray main = *OpBlock(a.data[1]);
        QCOMPARE(main, w->mainBlock());
        // The IP outputs start at 204 and take 40 bytes each, with the source in the second byte:
        // output 3's is at 204 + 80 + 1 = 285.
        QCOMPARE(int(main[204 + 40 * 2 + 1]), 0);  // output 3 of the empty slot: "Not used"
        QCOMPARE(int(main[204 + 40 * 1 + 1]), 0);  // output 2 named another channel
        QCOMPARE(int(main[204 + 40 * 0 + 1]), 1);
        QCOMPARE(int(main[204 + 36]), 3);          // FEC 3: no item, goes back as stored
        QCOMPARE(U32(main, 28 + 8 + 16), 0xF0u);   // slot 2's boxes cleared, other bits kept
        QCOMPARE(U32(main, 28 + 8), 0xF1u);
        QCOMPARE(main.left(4), MainBlock().left(4));
        // 644 is the end of the eleven outputs, 204 + 11 * 40. The bytes from there on must go
        // back as loaded.
        QCOMPARE(main.mid(644), MainBlock().mid(644));
        QVERIFY(m_sink.progress.contains(QStringLiteral("Setting EncParam")));
    }

    // Output 2 is stored with bitrate 0, below the limit of 2000, and is refused although only
    // output 1 was edited. Neither Apply starts an operation, and the valid 5000 typed for output
    // 1 does not reach the block.
    void hiddenSecondOutputIsChecked()
    {
        const QByteArray stored = MainBlock(0);
        TFrmMultiEnc *w = open(record(), ChassisLoad({1, 2, 3, 4, 5}, stored));
        windowtest::Find<QLineEdit>(w, "ASIBitrate1")->setText(QStringLiteral("5000"));
        QVERIFY(!w->applyMain());
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Output Bitrate Exceed Value Range:2000~99000 Kbps")});
        QCOMPARE(windowtest::Find<QLineEdit>(w, "ASIBitrate2")->text(), QStringLiteral("0"));
        windowtest::Find<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(m_sink.messages.size(), 2);
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(w->mainBlock(), stored);
    }

    // The first click is refused for the last output, after valid edits of the TS ID and a program
    // box. The second call shows that those edits stayed in the widgets and are sent then.
    void mainApplyChecksEveryOutput()
    {
        TFrmMultiEnc *w = open(record(), ChassisLoad({1, 2, 3, 4, 5}));
        windowtest::Find<QLineEdit>(w, "ASITSID1")->setText(QStringLiteral("77"));
        windowtest::Find<QCheckBox>(w, "ASI1Program1")->setChecked(false);
        windowtest::Find<QLineEdit>(w, "IPDestPort11")->setText(QStringLiteral("65536"));
        windowtest::Find<QPushButton>(w, "BitBtn2")->click();
        QCOMPARE(m_sink.messages,
                 QStringList{QStringLiteral("IP Output 11Destination  Port Exceed Value Range:0~65535")});
        // The refused edit shows its stored value again, so the next Apply is not stopped by it.
        QCOMPARE(windowtest::Find<QLineEdit>(w, "IPDestPort11")->text(), QStringLiteral("3011"));
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(w->mainBlock(), MainBlock());  // nothing of the refused click is kept

        // The highest value accepted, one below the 65536 refused above.
        windowtest::Find<QLineEdit>(w, "IPSourcePort5")->setText(QStringLiteral("65535"));
        QVERIFY(w->applyMain());
        const OperationArgs &a = m_started[0];
        // An Apply of the main page names block 0 and sends no slot list.
        QCOMPARE(OpCell(a.data[3]), 0);
        QVERIFY(!OpPresent(a.data[2]));
        const QByteArray main = *OpBlock(a.data[1]);
        QCOMPARE(U16(main, 28 + 6), quint16(77));
        QCOMPARE(U32(main, 28 + 8), 0xF0u);
        QCOMPARE(U16(main, 204 + 40 * 4 + 16), quint16(65535));
        QCOMPARE(int(main[204 + 40 * 4 + 1]), 5);  // "Slot3-ChannelA"
        QCOMPARE(main, w->mainBlock());
    }

    // Slot 1 holds a PMT PID of 1, below the limit of 50, yet applying slot 3 passes without a
    // message.
    void slotApplyReadsOnlyItsSlot()
    {
        TFrmMultiEnc *w = open(record(), ChassisLoad({1, 2, 3, 4, 5}));
        windowtest::Find<QLineEdit>(w, "Slot1APMTPID")->setText(QStringLiteral("1"));  // slot 1 is not read
        windowtest::Find<QLineEdit>(w, "Slot3ASystemBitrate")->setText(QStringLiteral("12000"));
        windowtest::Find<QLineEdit>(w, "Slot3BServiceName")->setText(QStringLiteral("  Abc "));
        windowtest::Find<QPushButton>(w, "BitBtn7")->click();
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(OpCell(a.data[3]), 3);
        QVERIFY(!OpPresent(a.data[1]));
        const QList<QByteArray> slotBlocks = *OpBlocks(a.data[2]);
        // The whole list goes along even for one slot; cell 3 says which one is meant. Slot 1's
        // block is still the loaded one, without the edit in its page.
        QCOMPARE(slotBlocks.size(), 5);
        QCOMPARE(U32(slotBlocks[2], 4), 12000u);
        QCOMPARE(slotBlocks[2].mid(80, 40), QByteArray("Abc") + QByteArray(37, '\0'));
        QCOMPARE(slotBlocks[2].mid(252), SlotBlock(3).mid(252));
        QCOMPARE(slotBlocks[0], SlotBlock(1));
        QCOMPARE(*w->slotBlock(3), slotBlocks[2]);
    }

    // Channel A's new bitrate is valid and channel B's is empty, so a check that stored as it went
    // would leave A's 5000 behind. Comparing the whole block rules that out.
    void refusedSlotApplyKeepsTheBlocks()
    {
        TFrmMultiEnc *w = open(record(), ChassisLoad({1, 2, 3, 4, 5}));
        windowtest::Find<QLineEdit>(w, "Slot1ASystemBitrate")->setText(QStringLiteral("5000"));
        windowtest::Find<QLineEdit>(w, "Slot1BSystemBitrate")->setText(QString());
        windowtest::Find<QPushButton>(w, "BitBtn4")->click();
        QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Slot 1 System Bitrate Param Format Error")});
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Slot1BSystemBitrate")->text(), QStringLiteral("4000"));
        QCOMPARE(m_started.size(), 0);
        QCOMPARE(*w->slotBlock(1), SlotBlock(1));
        // "Apply  All" keeps nothing of a click that a later slot refuses.
        windowtest::Find<QLineEdit>(w, "Slot4BVIDPID")->setText(QStringLiteral("8191"));
        QVERIFY(!w->applyAll());
        QCOMPARE(m_sink.messages.last(), QStringLiteral("Slot 4 VID PID Exceed Value Range:50~8190"));
        QCOMPARE(*w->slotBlock(1), SlotBlock(1));
        QCOMPARE(m_started.size(), 0);
    }

    void aCardFittedLaterGetsItsPage()
    {
        TDevicenode *r = record();
        TFrmMultiEnc *w = open(r, ChassisLoad({1, 3}));
        QVERIFY(!Pages(w)->isTabVisible(2));
        QVERIFY(!w->applySlot(2));
        // Opening the same record again returns the existing window, now filled from the new load,
        // rather than a second one.
        QCOMPARE(open(r, ChassisLoad({1, 2, 3})), w);
        QVERIFY(Pages(w)->isTabVisible(2));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Slot2APMTPID")->text(), QStringLiteral("288"));
        QVERIFY(windowtest::Find<QCheckBox>(w, "ASI1Program3")->isEnabled());
        QVERIFY(w->applySlot(2));
    }

    // Without the main block the window exists but loading ends in "UnFinish". Even slot 1, whose
    // block was loaded, cannot be applied then.
    void noMainBlockShowsNothing()
    {
        LoadResult load = ChassisLoad({1});
        load.chassis[0].reset();
        TFrmMultiEnc *w = open(record(), std::move(load));
        QVERIFY(w);
        QCOMPARE(m_sink.progress.last(), QStringLiteral("UnFinish"));
        QVERIFY(!w->applyAll());
        QVERIFY(!w->applySlot(1));
        QCOMPARE(m_started.size(), 0);
    }

    // `typed` is what the edit holds after the same keys were sent to it. The slot pages' TS ID
    // and service ID keep letters; the other edits listed keep digits only, the TS ID of the ASI
    // output among them.
    void keyFilters_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::newRow("port") << "IPDestPort4" << "12";
        QTest::newRow("second ASI output") << "ASITSID2" << "12";
        QTest::newRow("PID") << "Slot2BPMTPID" << "12";
        QTest::newRow("hue") << "Slot2AHue" << "12";
        QTest::newRow("TS ID") << "Slot2ATSID" << "a1b2";
        QTest::newRow("service ID") << "Slot5BServiceID" << "a1b2";
    }
    void keyFilters()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        TFrmMultiEnc *w = open(record(), ChassisLoad({1, 2, 3, 4, 5}));
        QCOMPARE(windowtest::TypedInto(w, edit), typed);
    }

    // The file is the head, the main block, and then for each of the five slots a two-byte length
    // followed by the block. A slot without a card is written as length 0 alone, and reading it
    // back leaves that entry without a value.
    void backupFileOfSlotsOneAndThree()
    {
        TDevicenode *r = record();
        TFrmMultiEnc *w = open(r, ChassisLoad({1, 3}));
        const QString path = m_dir.filePath(QStringLiteral("multienc.bac"));
        w->SaveBackupFile(path, *r);
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QByteArray head = chassistest::BackupHead(*r);
        // The length has its high byte first: 0x0124 is 292.
        const QByteArray slot = QByteArray::fromHex("0124");
        const QByteArray none(2, '\0');
        QCOMPARE(bytes, head + MainBlock() + slot + SlotBlock(1) + none + slot + SlotBlock(3) + none + none);
        LoadResult back;
        QVERIFY(ReadMultiEncBackup(path, *r, back));
        QCOMPARE(*back.chassis[3], SlotBlock(3));
        QVERIFY(!back.chassis[2]);
    }

    // A chassis whose slots 2 and 4 hold no card, as the stand-in presents it:
    // the window opens with those pages hidden, and each Apply pressed without
    // an edit sends only the fitted blocks and leaves every block as it was.
    void absentSlotsOpenAndAnUnchangedApplyChangesNothing()
    {
        // The record made below has to carry the same address as this added device, because the
        // loads and the Apply operations reach the device through it.
        QVERIFY(SimControl(R"({"cmd":"addDevice","device":{"sn":"SIM1031","ip":"192.168.10.131",)"
                           R"("type":"MultiEnc","hw":"1.2.0","sw":"1.0.8","capability":10,"absentSlots":[2,4]}})"));
        TDevicenode r = windowtest::OnlineRecord(QStringLiteral("MultiEnc"), QStringLiteral("MultiEnc-0031"),
                                                 QStringLiteral("SIM-MENC"), QStringLiteral("192.168.10.131"),
                                                 QStringLiteral("1.0.8"));
        r.SN = QStringLiteral("SIM1031");
        r.HardwareVersion = QStringLiteral("1.2.0");
        r.Capability = 10;
        TDevicenode *record = m_records.keep(std::move(r));
        auto *w = windowtest::OpenFromStandIn<TFrmMultiEnc>(record);
        QVERIFY2(w, qPrintable(m_sink.progress.join(',')));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        QCOMPARE(m_sink.messages, QStringList());
        for (int slot = 1; slot <= 5; ++slot)
            QCOMPARE(Pages(w)->isTabVisible(slot), slot != 2 && slot != 4);

        // Reads main and all five slots directly from the device, not from the window's copies.
        // The buffer size is the main block's, the largest of them; an absent slot gives an empty
        // array.
        const auto deviceBlocks = [record] {
            QList<QByteArray> blocks;
            for (qint32 index = 0; index <= 5; ++index)
                blocks << windowtest::LoadFromStandIn("MultiEncParam", record->IP, 684, index);
            return blocks;
        };
        const QList<QByteArray> before = deviceBlocks();
        QCOMPARE(before[0].size(), 684);
        QVERIFY(before[2].isEmpty() && before[4].isEmpty());

        // Each button with the block indexes it must send, in order. "Apply  All" sends main first
        // and leaves out 2 and 4.
        const QList<QPair<const char *, QStringList>> applies = {
            {"BitBtn2", {"0"}}, {"BitBtn4", {"1"}}, {"BitBtn7", {"3"}}, {"BitBtn3", {"5"}},
            {"BitBtn1", {"0", "1", "3", "5"}}};
        for (const auto &[button, indexes] : applies) {
            // Journal and progress are emptied before each click, so what is read afterwards
            // belongs to this button alone.
            QVERIFY(SimControl(R"({"cmd":"clearJournal"})"));
            m_sink.progress.clear();
            windowtest::Find<QPushButton>(w, button)->click();
            // The operation runs on after click() returns; the journal and the device are complete
            // only once it has ended.
            QVERIFY(windowtest::WaitForOperations());
            QCOMPARE(m_sink.messages, QStringList());
            QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
            QStringList sent;
            for (const QString &line : SimJournal().split('\n'))
                if (line.startsWith(QStringLiteral("Set\tMultiEncParam\t")))
                    sent << line.section('\t', 5, 5);
            QCOMPARE(sent, indexes);
            QCOMPARE(deviceBlocks(), before);
        }
        // No card takes a block, and only slots 1 to 5 can be without one.
        QByteArray slot(292, '\0');
        // The size is right for a slot, so the refusal is due to the missing card and not to the
        // length.
        qint32 size = 292, index = 2;
        QVERIFY(!NetBridge::ParamOperation(QStringLiteral("Set"), "MultiEncParam", record->IP, slot.data(), &size,
                                           &index));
        // Each attempt gets its own serial number and address, from 133 up, so none can be refused
        // as a duplicate of an earlier one. The list must hold slot numbers 1 to 5 and must be an
        // array, which rules out the bare 2.
        int next = 133;
        for (const char *absent : {"[0]", "[6]", "[\"x\"]", "2"}) {
            const QString add = QStringLiteral(R"({"cmd":"addDevice","device":{"sn":"SIM%1","ip":"192.168.10.%1",)"
                                               R"("type":"MultiEnc","absentSlots":%2}})")
                                    .arg(next++)
                                    .arg(QLatin1String(absent));
            QVERIFY2(!SimControl(add.toLatin1().constData()), absent);
        }
    }

    // The whole road: the stand-in's blocks are loaded, one slot is edited
    // and sent, and the stand-in then holds it.
    void slotApplyReachesTheStandIn()
    {
        TDevicenode *r = record();
        auto *w = windowtest::OpenFromStandIn<TFrmMultiEnc>(r);
        QVERIFY2(w, qPrintable(m_sink.progress.join(',')));
        windowtest::Find<QLineEdit>(w, "Slot2BAUDPID")->setText(QStringLiteral("1234"));
        QVERIFY2(w->applySlot(2), qPrintable(m_sink.messages.join(',')));
        QVERIFY(windowtest::WaitForOperations());
        QVERIFY2(!m_sink.progress.contains(QStringLiteral("UnFinish")), qPrintable(m_sink.progress.join(',')));
        const QByteArray slot = windowtest::LoadFromStandIn("MultiEncParam", r->IP, 292, 2);
        // Channel B's audio PID lies at 22. The comparison after it covers the rest: device and
        // window must hold the same block.
        QCOMPARE(U16(slot, 22), quint16(1234));
        QCOMPARE(slot, *w->slotBlock(2));

        windowtest::Find<QLineEdit>(w, "IPDestPort7")->setText(QStringLiteral("6007"));
        QVERIFY2(w->applyMain(), qPrintable(m_sink.messages.join(',')));
        QVERIFY(windowtest::WaitForOperations());
        const QByteArray main = windowtest::LoadFromStandIn("MultiEncParam", r->IP, 684, 0);
        // Output 7 starts at 204 + 40 * 6 = 444, and its destination port is 28 bytes further on.
        QCOMPARE(U16(main, 204 + 40 * 6 + 28), quint16(6007));
        QCOMPARE(main, w->mainBlock());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include has to follow
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MultiEncWindowTest)
#include "multienc_window_qtest.moc"
