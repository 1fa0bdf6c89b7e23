// A read-back cut short on the encoder and chassis windows: a Set the device
// did with its answer lost, answered No, then the quiet read-back fails at a
// later block. The window holds every block the read-back got (the Set's
// block as the device took it), and the blocks it never reached as held: a
// backup saved then writes every block as the device holds it.
#include "tests/devices/support/encsetcases.h"
#include "tests/devices/support/encsteps.h"
#include "tests/devices/support/freshwindow.h"

namespace {

using encsetcases::Case, encsetcases::kCases;

// The position in `blocks` (the read-back's order) of the block the Set
// sends: the first of its name, or for a chassis the slot the edit is on.
int SetPosition(const std::vector<generatedenc::GenBlock> &blocks, const Case &c)
{
    const bool chassis = QLatin1String(c.type) == QLatin1String("MultiEnc") || QLatin1String(c.type) == QLatin1String("Vek");
    for (std::size_t n = 0; n < blocks.size(); ++n)
        if (QLatin1String(blocks[n].set) == QLatin1String(c.block) && (!chassis || blocks[n].index == 2))
            return int(n);
    return -1;
}

}  // namespace

class EncReadBackCutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase() { QVERIFY(windowtest::StopVariantHeadEnd(m_area)); }

    void aReadBackCutShortKeepsWhatItRead_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("cutAfter");  // blocks read after the Set's own before the failing one
        for (int k = 0; k < int(std::size(kCases)); ++k)
            for (const int after : {0, 1})
                QTest::newRow(qPrintable(QStringLiteral("%1, cut %2 after").arg(QLatin1String(kCases[k].type)).arg(after)))
                    << k << after;
    }
    void aReadBackCutShortKeepsWhatItRead()
    {
        QFETCH(int, kind);
        QFETCH(int, cutAfter);
        const Case &c = kCases[kind];
        const auto [record, window] = windowtest::OpenFresh(m_area, m_records, c.type, 160 + kind * 2 + cutAfter);
        QVERIFY(window);
        const std::vector<generatedenc::GenBlock> blocks = encsteps::PresentBlocks(*record);
        const QList<QByteArray> before = encsteps::Held(*record, blocks);
        const int set = SetPosition(blocks, c);
        QVERIFY(set >= 0);
        const int failing = set + 1 + cutAfter;
        if (failing >= int(blocks.size()))
            QSKIP("the device has no block that late in the read-back");
        // The read-back loads the blocks in order; the failing one is the
        // first load of its name at or after that position.
        int skip = 0;
        for (int n = 0; n < failing; ++n)
            skip += QLatin1String(blocks[std::size_t(n)].load) == QLatin1String(blocks[std::size_t(failing)].load);

        auto *edit = windowtest::Find<QLineEdit>(window, c.edit);
        const QString typed = QString::number(edit->text().toInt() + 1);
        edit->setText(typed);
        SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"%2","answerLost":true})")
                       .arg(record->IP, QLatin1String(c.block))
                       .toLatin1()
                       .constData());
        SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"%2","skip":%3})")
                       .arg(record->IP, QLatin1String(blocks[std::size_t(failing)].load))
                       .arg(skip)
                       .toLatin1()
                       .constData());
        m_sink.clear();
        m_sink.answer = ResultNo;
        windowtest::Find<QAbstractButton>(window, c.apply)->click();
        QVERIFY(windowtest::Settled());
        m_sink.answer = ResultYes;
        QCOMPARE(m_sink.messages.size(), 1);  // the Set's retry question; the read-back asks nothing
        SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(record->IP).toLatin1().constData());
        const QList<QByteArray> held = encsteps::Held(*record, blocks);
        QVERIFY(held != before);

        const QString path = m_dir.filePath(record->SN + QStringLiteral(".bac"));
        const QStringList faults = encsteps::BackupFaults(window, *record, blocks, path, m_sink);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(edit->text(), typed);

        // An Apply with nothing edited since leaves the device as it is.
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.clear();
        windowtest::Find<QAbstractButton>(window, c.apply)->click();
        QVERIFY(windowtest::Settled());
        QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
        QVERIFY(encsteps::Held(*record, blocks) == held);
    }

private:
    QTemporaryDir m_dir;
    encsteps::StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

QTEST_MAIN(EncReadBackCutTest)
#include "enc_readbackcut_qtest.moc"
