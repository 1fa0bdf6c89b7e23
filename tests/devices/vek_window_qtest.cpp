#include "core/backup/backupreaders.h"
#include "devices/encoder/chassisipoutput.h"
#include "devices/encoder/chassismain.h"
#include "devices/encoder/vekslot.h"
#include "devices/encoder/vekwindow.h"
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

// Starts from a pattern and overwrites the fields the tests look at, so the remaining bytes are
// recognisable when a test checks that they survived an apply.
QByteArray MainBlock()
{
    QByteArray block = windowtest::Patterned(vek::BlockSize, 3, 5);
    chassis::TChassisMainParam p = *chassis::DecodeMain(block, Kind::HD);
    p.HostIP = 0x140AA8C0;
    p.TrapIP = 0x020AA8C0;
    for (std::size_t a = 0; a < 2; ++a) {
        p.ASI[a].Bitrate = 40000;
        p.ASI[a].Source = 4;  // "Slot3-ChannelA"
        p.ASI[a].TSID = 9;
    }
    block = chassis::EncodeMain(p, Kind::HD);
    for (int n = 1; n <= chassis::IPOutputCount; ++n) {
        chassis::TIPOutputParam o = *chassis::IPOutputOf(block, Kind::HD, n);
        o.Source = quint8(n);
        o.Protocol = 1;
        o.SourcePort = 4001;
        // Each output gets its own port, so a mixed-up row is noticed: output 11 has 4011.
        o.DestPort = quint16(4000 + n);
        block = chassis::WithIPOutput(block, Kind::HD, n, o);
    }
    return block;
}

// Builds the block of one slot with values that differ per slot and channel, so a block or channel
// shown in the wrong place is noticed. The audio format is a parameter because the list that
// offers it depends on the hardware version.
QByteArray SlotBlock(int slot, quint16 audioFormat = 4)
{
    vek::TVekSlotParam p = *vek::DecodeSlot(windowtest::Patterned(vek::BlockSize, slot, 5));
    for (int ch = 0; ch < 2; ++ch) {
        vek::TVekChannelParam &c = p.Channels[std::size_t(ch)];
        // Numbers the channels through the whole chassis from 0. Slot 5 channel B gives k = 2 * 4
        // + 1 = 9, hence PCR PID 257 + 16 * 9 = 401 and the name "HD 10".
        const int k = 2 * (slot - 1) + ch;
        c.SystemBitrate = 12000;
        c.PMTPID = quint16(256 + 16 * k);
        c.PCRPID = quint16(257 + 16 * k);
        c.VideoPID = quint16(257 + 16 * k);
        c.AudioPID = quint16(258 + 16 * k);
        c.OutputMode = 0;
        c.TSID = 1;
        c.ServiceID = quint16(k + 1);
        c.ServiceName = sdenc::NameFromText(QStringLiteral("HD %1").arg(k + 1));
        c.ProviderName = sdenc::NameFromText("Netsim");
        c.VideoResolution = 2;
        // Channel B gets code 2, for which the GOP list has no item, so the tests can see that
        // such a code survives an apply.
        c.GOP = ch == 0 ? 3 : 2;
        c.VideoAverageBitrate = 8000;
        c.VideoMaxBitrate = 10000;
        c.VideoMinBitrate = 4000;
        c.AudioBitrate = 192;
        c.AudioGain = 2;
        c.AudioFormat = audioFormat;
    }
    return vek::EncodeSlot(p);
}

// Index 0 is the main card and 1 to 5 are the slots. Slots 1, 3 and 5 hold 0x81 and get a page;
// slot 2 is 0x00 and slot 4 is 0x80, and neither gets one.
constexpr std::array<quint8, 6> MixedCards = {0x80, 0x81, 0x00, 0x81, 0x80, 0x81};

// Index 0 of the load holds the main block and index n the block of slot n. Slots not listed stay
// without a block, so the list should agree with the card types of the record the window is opened
// for.
LoadResult VekLoad(std::initializer_list<int> fitted, quint16 audioFormat = 4)
{
    LoadResult load;
    load.typeKey = QStringLiteral("Vek");
    load.chassis[0] = MainBlock();
    for (int slot : fitted)
        load.chassis[std::size_t(slot)] = SlotBlock(slot, audioFormat);
    return load;
}

}  // namespace

// Holds one sink and one window area for all tests. init clears the sink by assignment, so the
// object handed to StartStandIn stays the same one.
class VekWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    QList<OperationArgs> m_started;

    // By default slots 1 to 4 are fitted and slot 5 is empty. The card versions differ from each
    // other, and the first and last have four different bytes, so the backup test can check both
    // their order and their byte order.
    TDevicenode *record(const QString &hardware = QStringLiteral("1.2.0"),
                        std::array<quint8, 6> cards = {0x80, 0x81, 0x81, 0x81, 0x81, 0x00})
    {
        TDevicenode r = windowtest::OnlineRecord(QStringLiteral("Vek"), QStringLiteral("Vek-0010"),
                                                 QStringLiteral("SIM-VEK"), QStringLiteral("192.168.10.20"),
                                                 QStringLiteral("1.3.0"));
        r.SN = QStringLiteral("SIM1010");
        r.HardwareVersion = hardware;
        r.CardType = cards;
        r.CardVersion = {0x11223344, 1, 2, 3, 4, 0xA0B0C0D0};
        return m_records.keep(std::move(r));
    }
    TFrmVek *open(TDevicenode *r, LoadResult load)
    {
        return windowtest::OpenWindow<TFrmVek>(r, std::move(load));
    }
    // Puts values that pass every check into both channels of a slot.
    static void fillSlot(QWidget *w, int slot)
    {
        // The widget names are put together from slot, channel and field, as in
        // Slot4ASystemBitrate. The byte array has to be a named variable, since constData points
        // into it while Find runs.
        for (const char ch : {'A', 'B'}) {
            const auto edit = [&](const char *what, const char *text) {
                const QByteArray name = QStringLiteral("Slot%1%2%3").arg(slot).arg(ch).arg(what).toLatin1();
                windowtest::Find<QLineEdit>(w, name.constData())->setText(QLatin1String(text));
            };
            edit("SystemBitrate", "15000");
            edit("ServiceID", "7");
            edit("TSID", "2");
            edit("PMTPID", "1000");
            edit("PCRPID", "1001");
            edit("VIDPID", "1001");
            edit("AUDPID", "1002");
            edit("VideoAverage", "9000");
            edit("VideoMax", "12000");
            edit("VideoMin", "5000");
            const QByteArray bitrate = QStringLiteral("Slot%1%2AudioBitrate").arg(slot).arg(ch).toLatin1();
            windowtest::Find<QComboBox>(w, bitrate.constData())->setCurrentIndex(3);  // "192"
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        // The window types have to be registered before the first test opens one.
        RegisterEncoderWindows();
    }
    void init()
    {
        m_sink = windowtest::Sink();
        m_area = windowtest::NewWindowArea(m_started);
    }
    void cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }
    // The sink is a member of this object, so the pointer to it is withdrawn before the object
    // goes away.
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

    void mixedCardsShowApplyAndBackUp()
    {
        TDevicenode *r = record(QStringLiteral("1.2.0"), MixedCards);
        TFrmVek *w = open(r, VekLoad({1, 3, 5}));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("FrmVek"));
        QTabWidget *tabs = Pages(w);
        for (int slot = 1; slot <= 5; ++slot)
            QCOMPARE(tabs->isTabVisible(slot), slot % 2 == 1);
        // The source list offers only fitted slots, so item positions and source codes differ:
        // code 4 is the third item here, because slot 2 is missing. The window has to look the
        // item up by code and not by index.
        QCOMPARE(Items(windowtest::Find<QComboBox>(w, "ASISource1")),
                 (QStringList{"Slot1-ChannelA", "Slot1-ChannelB", "Slot3-ChannelA", "Slot3-ChannelB",
                              "Slot5-ChannelA", "Slot5-ChannelB", "Mux"}));
        QCOMPARE(windowtest::Find<QComboBox>(w, "ASISource1")->currentText(), QStringLiteral("Slot3-ChannelA"));
        QCOMPARE(windowtest::Find<TIPEdit>(w, "TrapIP")->GetIPString(), QStringLiteral("192.168.10.2"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "IPDestPort11")->text(), QStringLiteral("4011"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "IPProtocol11")->currentText(), QStringLiteral("RTP"));
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Slot5BPCRPID")->text(), QStringLiteral("401"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "Slot5AVideoResolution")->currentText(), QStringLiteral("1920X1080 50i"));
        QVERIFY(!windowtest::Find<QComboBox>(w, "Slot5AVideoResolution")->isEnabled());
        QCOMPARE(windowtest::Find<QComboBox>(w, "Slot5AVideoGOP")->currentText(), QStringLiteral("IBP"));
        QCOMPARE(windowtest::Find<QComboBox>(w, "Slot5BVideoGOP")->currentIndex(), -1);  // code 2
        QCOMPARE(windowtest::Find<QComboBox>(w, "Slot5AAudioGain")->currentText(), QStringLiteral("0  dB "));

        // This button applies everything: cell 3 holds 65535 in place of a slot number, cell 1 the
        // main block, and cell 2 a list with one entry per slot.
        windowtest::Find<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        QCOMPARE(a.operation, QStringLiteral("VekParam"));
        QCOMPARE(OpCell(a.data[3]), 65535);
        const QList<QByteArray> slotBlocks = *OpBlocks(a.data[2]);
        // The list index is the slot number less one. Slots without an encoder card keep their
        // place as an empty entry, so the later slots do not move up.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(slotBlocks[i].size(), i % 2 == 0 ? 816 : 0);
        QCOMPARE(U16(slotBlocks[4], 128 + 106), quint16(2));  // a GOP code without item is kept
        QCOMPARE(*OpBlock(a.data[1]), w->mainBlock());
        // The output records start at 240 and take 48 bytes each, so the eleventh runs from 240 +
        // 48 * 10 = 720 to 768. The bytes after it are not edited and must stay as loaded.
        QCOMPARE(w->mainBlock().mid(768), MainBlock().mid(768));
        QCOMPARE(U16(w->mainBlock(), 240 + 48 * 10 + 32), quint16(4011));

        const QString path = m_dir.filePath(QStringLiteral("vek.bac"));
        w->SaveBackupFile(path, *r);
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QByteArray expected = chassistest::BackupHead(*r);
        // Each card contributes its type, the byte 04 and its version with the lowest byte first,
        // so 0x11223344 is written as 44 33 22 11.
        expected += QByteArray::fromHex("8004" "44332211" "8104" "01000000" "0004" "02000000"
                                        "8104" "03000000" "8004" "04000000" "8104" "D0C0B0A0");
        // 0x0330 is 816, the length of a slot block, written with the high byte first, unlike the
        // versions above. A slot without a block is saved as length 0 with nothing after it, and
        // the main block carries no length.
        const QByteArray slot = QByteArray::fromHex("0330");
        const QByteArray none(2, '\0');
        expected += w->mainBlock() + slot + *w->slotBlock(1) + none + slot + *w->slotBlock(3) + none + slot
            + *w->slotBlock(5);
        QCOMPARE(bytes, expected);
        LoadResult back;
        // Reading the file back shows that the reader steps over the empty slots and still finds
        // slot 5 at its own index.
        QVERIFY(ReadVekBackup(path, *r, back));
        QCOMPARE(*back.chassis[5], *w->slotBlock(5));
    }

    void slotApplyHandsOverTheSlotsOwnBlock()
    {
        TFrmVek *w = open(record(), VekLoad({1, 2, 3, 4}));
        // 1000 and 25000 are the outer limits of their ranges, so this apply also shows that the
        // window accepts the limits themselves.
        windowtest::Find<QLineEdit>(w, "Slot3ASystemBitrate")->setText(QStringLiteral("1000"));
        windowtest::Find<QLineEdit>(w, "Slot3BVideoMax")->setText(QStringLiteral("25000"));
        windowtest::Find<QComboBox>(w, "Slot3BAudioFormat")->setCurrentText(QStringLiteral("AC3-Spdif"));
        windowtest::Find<QPushButton>(w, "BitBtn7")->click();
        QCOMPARE(m_sink.messages, QStringList());
        QCOMPARE(m_started.size(), 1);
        const OperationArgs &a = m_started[0];
        // For a single slot, cell 3 holds the slot number, the main block is absent, and cell 2 is
        // one block and not a list.
        QCOMPARE(OpCell(a.data[3]), 3);
        QVERIFY(!OpPresent(a.data[1]));
        const QByteArray block = *OpBlock(a.data[2]);
        QCOMPARE(block.size(), 816);
        QCOMPARE(U16(block, 8 + 4), quint16(1000));
        QCOMPARE(U16(block, 128 + 110), quint16(25000));
        // "AC3-Spdif" is stored as code 1, not as its position in the list, which is 0.
        QCOMPARE(U16(block, 128 + 118), quint16(1));
        QCOMPARE(U16(block, 8 + 106), quint16(3));
        // What lies outside the two channel records, before 8 and from 248 on, has no widget and
        // must come through unchanged.
        QCOMPARE(block.left(8), SlotBlock(3).left(8));
        QCOMPARE(block.mid(248), SlotBlock(3).mid(248));
        QCOMPARE(*w->slotBlock(3), block);
    }

    void refusedSlotApplyNamesTheRange()
    {
        TFrmVek *w = open(record(), VekLoad({1}));
        windowtest::Find<QLineEdit>(w, "Slot1AVideoMax")->setText(QStringLiteral("25001"));
        QVERIFY(!w->applySlot(1));
        QCOMPARE(m_sink.messages,
                 QStringList{QStringLiteral("Slot 1 Video MAX BitRate Exceed Value Range:2000~25000")});
        // A refusal puts the stored value back into the field. The next apply therefore fails on
        // channel B's minimum and not again on this maximum.
        QCOMPARE(windowtest::Find<QLineEdit>(w, "Slot1AVideoMax")->text(), QStringLiteral("10000"));
        windowtest::Find<QLineEdit>(w, "Slot1BVideoMin")->setText(QStringLiteral("999"));
        QVERIFY(!w->applyAll());
        QCOMPARE(m_sink.messages.last(), QStringLiteral("Slot 1 Video MIN BitRate Exceed Value Range:1000~20000"));
        QCOMPARE(m_started.size(), 0);
        // Neither refusal may leave a trace in the stored block, or a later apply or backup would
        // use values that were never sent.
        QCOMPARE(*w->slotBlock(1), SlotBlock(1));
    }

    void keyFilters_data()
    {
        QTest::addColumn<QString>("edit");
        // The text that remains after the same typing into each field: "12" where letters are
        // dropped, "a1b2" where they are kept. The rows pair channels A and B because the same
        // field can filter in one and not in the other.
        QTest::addColumn<QString>("typed");
        QTest::newRow("port") << "IPDestPort4" << "a1b2";
        QTest::newRow("first ASI output") << "ASIBitrate1" << "12";
        QTest::newRow("second ASI output") << "ASITSID2" << "a1b2";
        QTest::newRow("slot 3 A service ID") << "Slot3AServiceID" << "12";
        QTest::newRow("slot 3 B service ID") << "Slot3BServiceID" << "a1b2";
        QTest::newRow("slot 2 A video max") << "Slot2AVideoMax" << "12";
        QTest::newRow("slot 2 B video max") << "Slot2BVideoMax" << "a1b2";
        QTest::newRow("PID") << "Slot2BPCRPID" << "12";
    }
    void keyFilters()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        TFrmVek *w = open(record(), VekLoad({1, 2, 3, 4, 5}));
        QCOMPARE(windowtest::TypedInto(w, edit), typed);
    }

    void audioFormatsFollowTheHardware_data()
    {
        QTest::addColumn<QString>("hardware");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("shown");
        const QStringList two = {"MPEG-2 AAC", "MPEG-1 Layer II"};
        const QStringList all = {"AC3-Spdif", "MPEG-2 AAC", "MPEG-1 Layer II"};
        QTest::newRow("1.0.3 AAC") << "1.0.3" << 3 << two << "MPEG-2 AAC";
        // Code 3 has no item in the one-item list, so nothing is selected and the shown text is
        // empty.
        QTest::newRow("1.0.2 AAC") << "1.0.2" << 3 << QStringList{"MPEG-1 Layer II"} << "";
        QTest::newRow("1.0.2 Layer II") << "1.0.2" << 4 << QStringList{"MPEG-1 Layer II"} << "MPEG-1 Layer II";
        QTest::newRow("2.1.0 AC3") << "2.1.0" << 1 << all << "AC3-Spdif";
        QTest::newRow("1.2.3 Layer II") << "1.2.3" << 4 << two << "MPEG-1 Layer II";
    }
    void audioFormatsFollowTheHardware()
    {
        QFETCH(QString, hardware);
        QFETCH(int, code);
        QFETCH(QStringList, items);
        QFETCH(QString, shown);
        // Only slot 2 gets a block, and both of its channels carry the code under test.
        TFrmVek *w = open(record(hardware), VekLoad({2}, quint16(code)));
        QComboBox *format = windowtest::Find<QComboBox>(w, "Slot2BAudioFormat");
        QCOMPARE(Items(format), items);
        QCOMPARE(format->currentText(), shown);
        // An empty list keeps the stored code.
        QVERIFY(w->applySlot(2));
        QCOMPARE(U16(*OpBlock(m_started[0].data[2]), 128 + 118), quint16(code));
    }

    // The whole road: the stand-in's (empty) blocks are loaded, the main slot
    // and one slot are filled in and sent, and the stand-in then holds them.
    void appliesReachTheStandIn()
    {
        TDevicenode *r = record();
        auto *w = windowtest::OpenFromStandIn<TFrmVek>(r);
        QVERIFY2(w, qPrintable(m_sink.progress.join(',')));
        QVERIFY(Pages(w)->isTabVisible(4));
        QVERIFY(!Pages(w)->isTabVisible(5));
        // The loaded block is empty, so the fields are given usable values before the main slot is
        // applied.
        windowtest::Find<QLineEdit>(w, "ASIBitrate1")->setText(QStringLiteral("20000"));
        windowtest::Find<QLineEdit>(w, "ASIBitrate2")->setText(QStringLiteral("20000"));
        windowtest::Find<QLineEdit>(w, "IPDestPort3")->setText(QStringLiteral("5003"));
        QVERIFY2(w->applyMain(), qPrintable(m_sink.messages.join(',')));
        QVERIFY(windowtest::WaitForOperations());
        QVERIFY2(!m_sink.progress.contains(QStringLiteral("UnFinish")), qPrintable(m_sink.progress.join(',')));
        const QByteArray main = windowtest::LoadFromStandIn("VekParam", r->IP, 816, 0);
        // Output 3 is the third record, so its port is at 240 + 48 * 2 + 32 = 368.
        QCOMPARE(U16(main, 240 + 48 * 2 + 32), quint16(5003));
        QCOMPARE(main, w->mainBlock());

        // An empty block has a system bitrate of 0, below the lower limit of 1000, so both
        // channels have to be filled in before the slot can pass.
        fillSlot(w, 4);
        QVERIFY2(w->applySlot(4), qPrintable(m_sink.messages.join(',')));
        QVERIFY(windowtest::WaitForOperations());
        const QByteArray slot = windowtest::LoadFromStandIn("VekParam", r->IP, 816, 4);
        QCOMPARE(U16(slot, 128 + 14), quint16(1002));
        QCOMPARE(U16(slot, 128 + 114), quint16(192));
        QCOMPARE(slot, *w->slotBlock(4));
    }

    // A chassis whose main card type is neither 0x80 nor 0x81 opens, but
    // every Apply that would send its main block is refused before it
    // starts: the box names the slot, no progress was started (so none is
    // ended), nothing is sent and the window keeps the blocks it loaded, so
    // a backup saved afterwards holds what the device holds.
    void mainSlotOfAnUnknownCardIsNotSentAndSaysSo()
    {
        QVERIFY(SimControl(R"({"cmd":"addDevice","device":{"sn":"SIM1032","ip":"192.168.10.132","type":"Vek",)"
                           R"("hw":"1.2.0","sw":"1.3.0","cardTypes":["0x22","0x81",0,0,0,0]}})"));
        TDevicenode *r = record(QStringLiteral("1.2.0"), {0x22, 0x81, 0, 0, 0, 0});
        // Serial number and address have to be those of the device added above, since the window
        // loads its blocks from that address.
        r->SN = QStringLiteral("SIM1032");
        r->IP = QStringLiteral("192.168.10.132");
        auto *w = windowtest::OpenFromStandIn<TFrmVek>(r);
        QVERIFY2(w, qPrintable(m_sink.progress.join(',')));
        QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
        const QByteArray before = windowtest::LoadFromStandIn("VekParam", r->IP, 816, 0);
        QCOMPARE(w->mainBlock(), before);
        // These edits give the window something it could wrongly keep: comparing the main block
        // with the loaded one afterwards shows that a refused apply stores nothing.
        windowtest::Find<QLineEdit>(w, "ASIBitrate1")->setText(QStringLiteral("20000"));
        windowtest::Find<QLineEdit>(w, "ASIBitrate2")->setText(QStringLiteral("20000"));
        // Emptied after the window has loaded, so that any "Set" entry found below comes from one
        // of the two applies.
        QVERIFY(SimControl(R"({"cmd":"clearJournal"})"));
        using Apply = bool (TFrmVek::*)();
        // applyAll has a fitted card in slot 1 that it could send, yet it must refuse as a whole,
        // just like applyMain. The sink is emptied for each round, so the second cannot pass on
        // the message of the first.
        for (const Apply apply : {&TFrmVek::applyMain, &TFrmVek::applyAll}) {
            m_sink.messages.clear();
            m_sink.titles.clear();
            m_sink.progress.clear();
            QVERIFY(!(w->*apply)());
            QVERIFY(windowtest::WaitForOperations());
            QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Main Slot Not Sent: Unknown Card Type 0x22")});
            QCOMPARE(m_sink.titles.last(), r->Name);
            QCOMPARE(m_sink.progress, QStringList());
            QVERIFY2(!SimJournal().contains(QStringLiteral("Set\t")), qPrintable(SimJournal()));
            QCOMPARE(windowtest::LoadFromStandIn("VekParam", r->IP, 816, 0), before);
            QCOMPARE(w->mainBlock(), before);
        }
    }
};

QTEST_MAIN(VekWindowTest)
#include "vek_window_qtest.moc"
