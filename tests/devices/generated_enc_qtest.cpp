// The SD, HD and four-channel HD encoders on generated stored bytes, every variant
// (the generator and its oracle are in support/generatedenc.h).
#include "tests/devices/support/generatedenc.h"

class GeneratedEncTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_generator.start()); }
    void cleanupTestCase() { QVERIFY(m_generator.finish()); }

    void generatedStoredBytesGoBackOrAreRefused_data() { generatedenc::AddVariantRows({"Enc", "HDEnc", "HDEnc4"}); }
    void generatedStoredBytesGoBackOrAreRefused()
    {
        QFETCH(int, variant);
        m_generator.run(variant);
    }

private:
    generatedenc::Generator m_generator;
};

QTEST_MAIN(GeneratedEncTest)
#include "generated_enc_qtest.moc"
