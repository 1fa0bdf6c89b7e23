// A step on an encoder or chassis window that did not go through: the
// window learns what the device holds. A Set the device did (its answer
// lost) or refused, answered No: a backup saved then writes the device's
// block, the edit is still shown, and the next Apply sends it.
#include "tests/devices/support/encsetcases.h"
#include "tests/devices/support/encsteps.h"
#include "tests/devices/support/freshwindow.h"

using encsetcases::Case, encsetcases::kCases;

class EncReadBackTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase() { QVERIFY(windowtest::StopVariantHeadEnd(m_area)); }

    void aGivenUpSetLearnsWhatTheDeviceHolds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("answerLost");
        for (int k = 0; k < int(std::size(kCases)); ++k)
            for (const bool lost : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(kCases[k].type),
                                                                       lost ? QStringLiteral("answer lost")
                                                                            : QStringLiteral("refused"))))
                    << k << lost;
    }
    void aGivenUpSetLearnsWhatTheDeviceHolds()
    {
        QFETCH(int, kind);
        QFETCH(bool, answerLost);
        const Case &c = kCases[kind];
        // A fresh device for each row.
        const auto [record, window] = windowtest::OpenFresh(m_area, m_records, c.type, 100 + kind * 2 + answerLost);
        QVERIFY(window);
        const std::vector<generatedenc::GenBlock> blocks = encsteps::PresentBlocks(*record);
        const QList<QByteArray> before = encsteps::Held(*record, blocks);

        auto *edit = windowtest::Find<QLineEdit>(window, c.edit);
        const QString typed = QString::number(edit->text().toInt() + 1);
        edit->setText(typed);
        SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"%2","answerLost":%3})")
                       .arg(record->IP, QLatin1String(c.block), answerLost ? QStringLiteral("true") : QStringLiteral("false"))
                       .toLatin1()
                       .constData());
        m_sink.clear();
        m_sink.answer = ResultNo;
        windowtest::Find<QAbstractButton>(window, c.apply)->click();
        QVERIFY(windowtest::Settled());
        m_sink.answer = ResultYes;
        QCOMPARE(m_sink.messages.size(), 1);  // the retry question
        const QList<QByteArray> held = encsteps::Held(*record, blocks);
        QCOMPARE(held != before, answerLost);

        // The window holds what the device holds, and still shows the edit.
        const QString path = m_dir.filePath(record->SN + QStringLiteral(".bac"));
        const QStringList faults = encsteps::BackupFaults(window, *record, blocks, path, m_sink);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(edit->text(), typed);

        // The next Apply sends the edit, and the device then holds what a
        // refused step's Apply sent, or what it already took.
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.clear();
        windowtest::Find<QAbstractButton>(window, c.apply)->click();
        QVERIFY(windowtest::Settled());
        QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
        QVERIFY(!unchanged::JournalSets().isEmpty());
        if (answerLost)
            QVERIFY(encsteps::Held(*record, blocks) == held);
        else
            QVERIFY(encsteps::Held(*record, blocks) != before);
        const QStringList after = encsteps::BackupFaults(window, *record, blocks, path, m_sink);
        QVERIFY2(after.isEmpty(), qPrintable(after.join(QLatin1Char('\n'))));
    }

    void aGivenUpSetRenewsTheStoredValues_data()
    {
        QTest::addColumn<int>("kind");
        for (int k = 0; k < int(std::size(kCases)); ++k)
            QTest::newRow(kCases[k].type) << k;
    }
    // After a Set the device did with its answer lost, answered No, a
    // refused field goes back to what the device holds, not to what the
    // window loaded.
    void aGivenUpSetRenewsTheStoredValues()
    {
        QFETCH(int, kind);
        const Case &c = kCases[kind];
        const auto [record, window] = windowtest::OpenFresh(m_area, m_records, c.type, 120 + kind);
        QVERIFY(window);
        auto *edit = windowtest::Find<QLineEdit>(window, c.edit);
        const QString typed = QString::number(edit->text().toInt() + 1);
        edit->setText(typed);
        SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"%2","answerLost":true})")
                       .arg(record->IP, QLatin1String(c.block))
                       .toLatin1()
                       .constData());
        m_sink.answer = ResultNo;
        windowtest::Find<QAbstractButton>(window, c.apply)->click();
        QVERIFY(windowtest::Settled());
        m_sink.answer = ResultYes;

        edit->setText(QStringLiteral("9999"));
        m_sink.clear();
        SimControl(R"({"cmd":"clearJournal"})");
        windowtest::Find<QAbstractButton>(window, c.apply)->click();
        QVERIFY(windowtest::Settled());
        QCOMPARE(m_sink.messages.size(), 1);
        QVERIFY(m_sink.messages.first().contains(QStringLiteral("PMT PID")));
        QVERIFY(unchanged::JournalSets().isEmpty());
        QCOMPARE(edit->text(), typed);
    }

private:
    QTemporaryDir m_dir;
    encsteps::StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

QTEST_MAIN(EncReadBackTest)
#include "enc_readback_qtest.moc"
