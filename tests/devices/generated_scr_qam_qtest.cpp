// The modulator window over generated stored bytes: see support/generatedscr.h.

#include "tests/devices/support/generatedscr.h"

// Runs the window tests for the type named "Qam" on one shared runner. The runner starts before
// the first row and stops after the last; addRows() supplies the rows, and each row's variant goes
// to run(), whose returned faults must be empty.
class GeneratedQamTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_runner.start()); }
    void cleanupTestCase() { QVERIFY(m_runner.stop()); }
    void generatedStoredBytesGoBackAsStored_data() { m_runner.addRows(); }
    void generatedStoredBytesGoBackAsStored()
    {
        QFETCH(int, variant);
        const QStringList faults = m_runner.run(variant);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }

private:
    generatedscr::Runner m_runner{"Qam"};
};

QTEST_MAIN(GeneratedQamTest)
#include "generated_scr_qam_qtest.moc"
