// The scrambler's and the IP scrambler's CAT over two Applies: channel 2's EMM PID edited to
// channel 1's, applied, edited back and applied. What the stand-in holds is
// decoded here, apart from the window code: after the change back the CAT
// carries what it carried before the first edit, but for a descriptor of a
// channel's CA system on a channel's EMM PID that no channel in use owns,
// which the first Apply takes out.

#include "psi/crc32.h"
#include "tests/devices/support/scrsteps.h"

#include <QCheckBox>

namespace {

using CA = std::pair<quint16, quint16>;  // CA system id, EMM PID
using CAList = QList<CA>;

constexpr quint16 kEmm1 = 0x1F00, kEmm2 = 0x1F01;

// A 184-byte CAT slot with these CA descriptors, CRC right.
QByteArray CatSlot(const CAList &descriptors)
{
    QByteArray s = QByteArray::fromHex("01b000ffffc10000");
    for (const auto &[cas, pid] : descriptors)
        s += QByteArray::fromHex("0904") + char(cas >> 8) + char(cas) + char(pid >> 8) + char(pid);
    s[2] = char(s.size() + 4 - 3);
    const quint32 crc = psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size())});
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(crc >> shift & 0xFF);
    return s + QByteArray(184 - int(s.size()), '\0');
}

// The CA descriptors of a CAT slot; nothing when the section or its CRC is wrong.
std::optional<CAList> CADescriptorsOf(const QByteArray &slot)
{
    if (slot.size() < 12)
        return std::nullopt;
    const int room = ((quint8(slot[1]) & 0x0F) << 8 | quint8(slot[2])) + 3;
    if (quint8(slot[0]) != 0x01 || room < 12 || room > slot.size()
        || psi::Crc32Mpeg2Bitwise({reinterpret_cast<const uint8_t *>(slot.constData()), std::size_t(room)}) != 0)
        return std::nullopt;
    CAList out;
    for (int at = 8; at < room - 4;) {
        const quint8 tag = quint8(slot[at]), length = quint8(slot[at + 1]);
        if (tag == 0x09 && length >= 4)
            out.append({quint16(quint8(slot[at + 2]) << 8 | quint8(slot[at + 3])),
                        quint16(quint8(slot[at + 4]) << 8 | quint8(slot[at + 5]))});
        at += 2 + length;
    }
    return out;
}

// Channel `k` (0 or 1) of a scrambler parameter block with this CA system
// id and EMM PID.
void SetChannel(QByteArray &param, int k, quint16 cas, quint16 emm)
{
    const int at = 20 + 20 * k;
    param[at + 8] = char(emm & 0xFF);
    param[at + 9] = char(emm >> 8);
    param[at + 14] = char(cas & 0xFF);
    param[at + 15] = char(cas >> 8);
}

}  // namespace

class ScrCATChannelsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase()
    {
        psi::setMessageSink({});
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }
    void cleanup()
    {
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void emmPidThereAndBack_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("channel2Used");
        QTest::addColumn<quint16>("cas1");
        QTest::addColumn<quint16>("cas2");
        QTest::addColumn<CAList>("held");
        QTest::addColumn<CAList>("between");  // after the first Apply
        QTest::addColumn<CAList>("back");     // after the change back
        // Channel 1 is in use with EMM PID kEmm1, channel 2 has kEmm2.
        for (const QString &type : {QStringLiteral("Scr"), QStringLiteral("IPScr")}) {
            QTest::addRow("%s: channel 2 out of use, its CA system on channel 1's PID: no owner, taken out", qPrintable(type))
                << type << false << quint16(0x7ADB) << quint16(0x4AD0) << CAList{{0x4AD0, kEmm1}, {0x7ADB, kEmm1}}
                << CAList{{0x7ADB, kEmm1}} << CAList{{0x7ADB, kEmm1}};
            QTest::addRow("%s: channel 2 out of use, both channels of one CA system", qPrintable(type))
                << type << false << quint16(0x4AD0) << quint16(0x4AD0) << CAList{{0x4AD0, kEmm1}}
                << CAList{{0x4AD0, kEmm1}} << CAList{{0x4AD0, kEmm1}};
            QTest::addRow("%s: both channels in use: channel 2's descriptor follows its PID", qPrintable(type))
                << type << true << quint16(0x4AD0) << quint16(0x7ADB) << CAList{{0x4AD0, kEmm1}, {0x7ADB, kEmm2}}
                << CAList{{0x4AD0, kEmm1}, {0x7ADB, kEmm1}} << CAList{{0x4AD0, kEmm1}, {0x7ADB, kEmm2}};
        }
    }

    void emmPidThereAndBack()
    {
        QFETCH(QString, type);
        QFETCH(bool, channel2Used);
        QFETCH(quint16, cas1);
        QFETCH(quint16, cas2);
        QFETCH(CAList, held);
        QFETCH(CAList, between);
        QFETCH(CAList, back);
        TDevicenode *record = present(type, ++m_n);
        QVERIFY(record);
        QByteArray param = storedblocks::LoadBlock(record->IP, scrsteps::Name(type, "Scr").constData(), 100);
        QCOMPARE(param.size(), 100);
        param[0] = char(channel2Used ? 3 : 1);
        param[1] = 0;
        SetChannel(param, 0, cas1, kEmm1);
        SetChannel(param, 1, cas2, kEmm2);
        QVERIFY(storedblocks::StoreBlock(record->IP, scrsteps::Name(type, "Scr").constData(), param));
        QVERIFY(storedblocks::StoreBlock(record->IP, scrsteps::Name(type, "ScrCAT").constData(), CatSlot(held)));

        auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(record);
        QVERIFY(w);
        const auto device = [&] { return CADescriptorsOf(storedblocks::LoadBlock(record->IP, scrsteps::Name(type, "ScrCAT").constData(), 184)); };
        QLineEdit *emm2 = windowtest::Find<QLineEdit>(w, "Edit20");
        const auto applyWith = [&](quint16 pid) {
            emm2->setText(QString::number(pid));
            return w->apply() && windowtest::Settled();
        };
        QVERIFY(applyWith(kEmm1));
        QCOMPARE(device(), std::optional(between));
        QVERIFY(applyWith(kEmm2));
        QCOMPARE(device(), std::optional(back));
        QVERIFY(applyWith(kEmm2));  // nothing edited: what the device holds
        QCOMPARE(device(), std::optional(back));
        QCOMPARE(m_sink.messages, QStringList{});
    }

    // Channel 1 in use and channel 2 out of use with the same CA system and
    // EMM PID, and a CAT that lacks channel 1's descriptor: the Apply puts it
    // in, and channel 2 out of use does not take it out again.
    void usedChannelsDescriptorStaysBesideAnUnusedTwin()
    {
        for (const QString &type : {QStringLiteral("Scr"), QStringLiteral("IPScr")}) {
            TDevicenode *record = present(type, ++m_n);
            QVERIFY(record);
            QByteArray param = storedblocks::LoadBlock(record->IP, scrsteps::Name(type, "Scr").constData(), 100);
            QCOMPARE(param.size(), 100);
            param[0] = 1;
            param[1] = 0;
            SetChannel(param, 0, 0x4AD0, kEmm2);
            SetChannel(param, 1, 0x4AD0, kEmm2);
            QVERIFY(storedblocks::StoreBlock(record->IP, scrsteps::Name(type, "Scr").constData(), param));
            QVERIFY(storedblocks::StoreBlock(record->IP, scrsteps::Name(type, "ScrCAT").constData(),
                                             CatSlot({{0x7ADB, kEmm1}})));
            auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(record);
            QVERIFY(w);
            QVERIFY(w->apply() && windowtest::Settled());
            const QByteArray cat = storedblocks::LoadBlock(record->IP, scrsteps::Name(type, "ScrCAT").constData(), 184);
            QCOMPARE(CADescriptorsOf(cat), std::optional(CAList{{0x7ADB, kEmm1}, {0x4AD0, kEmm2}}));
            QCOMPARE(m_sink.messages, QStringList{});
            m_area->closeAllSubWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Channels 1 and 2 with one CA system and EMM PID, channel 1 in use and
    // the CAT carrying their descriptor and another: channel 2 ticked and
    // applied, then unticked and applied. Channel 1 keeps its descriptor
    // through both, whatever the device held channel 2 as.
    void aSharedDescriptorStaysWhileOneChannelUsesIt()
    {
        for (const QString &type : {QStringLiteral("Scr"), QStringLiteral("IPScr")}) {
            TDevicenode *record = present(type, ++m_n);
            QVERIFY(record);
            QByteArray param = storedblocks::LoadBlock(record->IP, scrsteps::Name(type, "Scr").constData(), 100);
            QCOMPARE(param.size(), 100);
            param[0] = 1;
            param[1] = 0;
            SetChannel(param, 0, 0x4AD0, kEmm1);
            SetChannel(param, 1, 0x4AD0, kEmm1);
            QVERIFY(storedblocks::StoreBlock(record->IP, scrsteps::Name(type, "Scr").constData(), param));
            const CAList held{{0x4AD0, kEmm1}, {1234, 100}};
            QVERIFY(storedblocks::StoreBlock(record->IP, scrsteps::Name(type, "ScrCAT").constData(), CatSlot(held)));
            auto *w = windowtest::OpenFromStandIn<TFrmOldScr>(record);
            QVERIFY(w);
            const auto device = [&] {
                return CADescriptorsOf(storedblocks::LoadBlock(record->IP, scrsteps::Name(type, "ScrCAT").constData(), 184));
            };
            auto *use2 = windowtest::Find<QCheckBox>(w, "CheckBox1");
            for (const bool on : {true, false, true, false}) {
                use2->click();
                QCOMPARE(use2->isChecked(), on);
                QVERIFY(w->apply() && windowtest::Settled());
                QVERIFY2(device() == std::optional(held),
                         qPrintable(QStringLiteral("%1, channel 2 %2").arg(type, on ? "on" : "off")));
            }
            QCOMPARE(m_sink.messages, QStringList{});
            m_area->closeAllSubWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

private:
    TDevicenode *present(const QString &type, int n)
    {
        variants::Variant v;
        v.tag = "catchannels";
        v.type = type == QLatin1String("Scr") ? "Scr" : "IPScr";
        TDevicenode *record = m_records.keep(variants::RecordOf(v, 7950 + n));
        return variants::Present(v, *record) ? record : nullptr;
    }

    QTemporaryDir m_dir;
    scrsteps::StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    int m_n = 0;
};

QTEST_MAIN(ScrCATChannelsTest)
#include "scr_catchannels_qtest.moc"
