// The SD and HD encoder chassis on generated stored bytes, every variant
// (the generator and its oracle are in support/generatedenc.h).
#include "tests/devices/support/generatedenc.h"

class GeneratedEncChassisTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_generator.start()); }
    void cleanupTestCase() { QVERIFY(m_generator.finish()); }

    void generatedStoredBytesGoBackOrAreRefused_data() { generatedenc::AddVariantRows({"MultiEnc", "Vek"}); }
    void generatedStoredBytesGoBackOrAreRefused()
    {
        QFETCH(int, variant);
        m_generator.run(variant);
    }

private:
    generatedenc::Generator m_generator;
};

QTEST_MAIN(GeneratedEncChassisTest)
#include "generated_enc_chassis_qtest.moc"
