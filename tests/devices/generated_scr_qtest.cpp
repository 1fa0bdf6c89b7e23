// The scrambler, IP scrambler and modulator windows over generated stored
// bytes: see support/generatedscr.h. GENERATED_SCR_TYPE names the window
// type ("Scr" without it); ctest runs one entry per type, side by side.

#include "tests/devices/support/generatedscr.h"

namespace {

const char *TypeUnderTest()
{
    static const QByteArray type =
        qEnvironmentVariableIsSet("GENERATED_SCR_TYPE") ? qgetenv("GENERATED_SCR_TYPE") : QByteArray("Scr");
    return type.constData();
}

} // namespace

class GeneratedScrTest : public QObject {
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
    generatedscr::Runner m_runner{TypeUnderTest()};
};

QTEST_MAIN(GeneratedScrTest)
#include "generated_scr_qtest.moc"
