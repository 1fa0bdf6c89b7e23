// Random step sequences on the scrambler, IP scrambler and modulator
// windows: see support/scrsteps.h. GENERATED_SCRSTEPS_TYPE names the window
// type ("Scr" without it); ctest runs one entry per type, side by side.

#include "tests/devices/support/scrsteps.h"

namespace {

QString TypeUnderTest()
{
    return qEnvironmentVariableIsSet("GENERATED_SCRSTEPS_TYPE") ? qEnvironmentVariable("GENERATED_SCRSTEPS_TYPE")
                                                                 : QStringLiteral("Scr");
}

}  // namespace

class GeneratedScrStepsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_runner.start()); }
    void cleanupTestCase()
    {
        const auto &c = m_runner.counts;
        qInfo("%s: %d steps, %d Applies (%d with a Set refused), %d edits refused, %d reloads",
              qPrintable(TypeUnderTest()), c.steps, c.applies, c.faulted, c.refusedEdits, c.reloads);
        QVERIFY(m_runner.stop());
    }
    void everyStepLeavesTheWindowOnTheDevice_data()
    {
        QTest::addColumn<int>("sequence");
        for (int i = 0; i < testseeds::Count(scrsteps::kSequences); ++i)
            QTest::newRow(qPrintable(QStringLiteral("sequence %1").arg(i))) << i;
    }
    void everyStepLeavesTheWindowOnTheDevice()
    {
        QFETCH(int, sequence);
        const QStringList faults = m_runner.run(sequence);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }

private:
    scrsteps::Runner m_runner{TypeUnderTest()};
};

QTEST_MAIN(GeneratedScrStepsTest)
#include "generated_scrsteps_qtest.moc"
