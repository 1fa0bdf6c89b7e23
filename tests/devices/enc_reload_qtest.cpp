// A reload of the SD or HD encoder window (the device refreshed while the
// operator's cursor sits in an edit) shows what the device holds and asks
// nothing: an edit that the reload disables or hides runs no exit check,
// and an Apply right after it sends back what the device holds.
#include "tests/devices/support/encsteps.h"
#include "tests/devices/support/freshwindow.h"

#include "widgets/ipedit.h"

namespace {

struct Case {
    const char *tag;
    const char *type;
    const char *edit;       // where the cursor sits, an out-of-range text in it
    const char *typed;
    const char *reloadSw;   // the software version the reload finds (empty: unchanged)
    int fieldAt;            // a device field stored before the reload (-1: none)
    quint16 fieldValue;
};

const Case kCases[] = {
    // The device holds CBR and a maximum past its range: the reload
    // disables the maximum bitrate with the cursor in it.
    {"HD encoder, maximum bitrate disabled by CBR", "HDEnc", "Edit1", "99999", "", 10, 30000},
    {"HD encoder, system bitrate hidden by an older firmware", "HDEnc", "Edit8", "99999", "1.4.1", -1, 0},
    {"SD encoder, TS ID disabled by an older firmware", "Enc", "Edit14", "99999", "1.0.4", -1, 0},
};


}  // namespace

class EncReloadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase() { QVERIFY(windowtest::StopVariantHeadEnd(m_area)); }

    void aReloadRunsNoExitCheck_data()
    {
        QTest::addColumn<int>("kind");
        for (int k = 0; k < int(std::size(kCases)); ++k)
            QTest::newRow(kCases[k].tag) << k;
    }
    void aReloadRunsNoExitCheck()
    {
        QFETCH(int, kind);
        const Case &c = kCases[kind];
        const bool hdEnc = QLatin1String(c.type) == QLatin1String("HDEnc");
        windowtest::FreshSetUp setUp;
        if (hdEnc)
            setUp.adjust = [](TDevicenode &r) { r.SoftwareVersion = QStringLiteral("1.4.2"); };  // every control shown
        if (c.fieldAt >= 0)
            setUp.seed = [&c, block = hdEnc ? "HDEncParam" : "Enc"](TDevicenode &r) {
                QByteArray bytes = storedblocks::LoadBlock(r.IP, block, 324);
                bytes[c.fieldAt] = char(c.fieldValue & 0xFF);
                bytes[c.fieldAt + 1] = char(c.fieldValue >> 8);
                bytes[6] = 0;  // CBR
                return storedblocks::StoreBlock(r.IP, block, bytes);
            };
        const windowtest::FreshWindow fresh = windowtest::OpenFresh(m_area, m_records, c.type, 150 + kind, setUp);
        TDevicenode *record = fresh.record;
        DeviceWindow *window = fresh.window;
        QVERIFY(window);

        // The operator makes the edit reachable and leaves the cursor in it.
        if (auto *mode = window->findChild<QComboBox *>(QStringLiteral("ComboBox6")); mode && c.fieldAt >= 0)
            mode->setCurrentIndex(1);  // VBR
        auto *edit = windowtest::Find<QLineEdit>(window, c.edit);
        QVERIFY(edit->isEnabled() && unchanged::Pressable(edit, window));
        m_area->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_area));
        edit->setFocus();
        QVERIFY(windowtest::WaitUntil([edit] { return edit->hasFocus(); }, 2000));
        edit->setText(QLatin1String(c.typed));

        if (*c.reloadSw)
            record->SoftwareVersion = QLatin1String(c.reloadSw);
        const std::vector<generatedenc::GenBlock> blocks = encsteps::PresentBlocks(*record);
        const QList<QByteArray> before = encsteps::Held(*record, blocks);
        m_sink.clear();
        SimControl(R"({"cmd":"clearJournal"})");
        QCOMPARE(windowtest::OpenFromStandIn<DeviceWindow>(record), window);
        QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
        QVERIFY(unchanged::JournalSets().isEmpty());
        QVERIFY(!edit->hasFocus());

        // An Apply with no edit sends back what the device holds, or is
        // refused for the value the device holds, and sends nothing.
        m_sink.clear();
        windowtest::Find<QAbstractButton>(window, "BitBtn5")->click();
        QVERIFY(windowtest::Settled());
        const QStringList changed = encsteps::ChangedBlocks(*record, blocks, before, encsteps::Held(*record, blocks));
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
    }

private:
    QTemporaryDir m_dir;
    encsteps::StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

QTEST_MAIN(EncReloadTest)
#include "enc_reload_qtest.moc"
