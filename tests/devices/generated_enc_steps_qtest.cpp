// Step sequences on the SD, HD and four-channel HD encoder windows (the
// steps and their oracle are in support/encsteps.h).
#include "tests/devices/support/encsteps.h"

class GeneratedEncStepsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_runner.start()); }
    void cleanupTestCase() { QVERIFY(m_runner.finish()); }

    void everyStepLeavesTheWindowHoldingWhatTheDeviceHolds_data()
    {
        encsteps::AddTagRows({"Enc", "Enc sw 1.9.9", "HDEnc", "HDEnc sw 1.4.2", "HDEnc hw 1.1.3", "HDEnc4", "HDEnc4 2 channels"});
    }
    void everyStepLeavesTheWindowHoldingWhatTheDeviceHolds()
    {
        QFETCH(int, variant);
        m_runner.run(variant, 5, 16);
    }

private:
    encsteps::Runner m_runner;
};

QTEST_MAIN(GeneratedEncStepsTest)
#include "generated_enc_steps_qtest.moc"
