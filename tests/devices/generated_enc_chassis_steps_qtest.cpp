// Step sequences on the SD and HD encoder chassis windows (the
// steps and their oracle are in support/encsteps.h).
#include "tests/devices/support/encsteps.h"

class GeneratedEncChassisStepsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_runner.start()); }
    void cleanupTestCase() { QVERIFY(m_runner.finish()); }

    void everyStepLeavesTheWindowHoldingWhatTheDeviceHolds_data()
    {
        encsteps::AddTagRows({"MultiEnc", "MultiEnc slot 2 absent", "MultiEnc IP output protocol 2, IGMP 3", "Vek", "Vek every slot 0x81", "Vek IP output protocol 2, IGMP 3"});
    }
    void everyStepLeavesTheWindowHoldingWhatTheDeviceHolds()
    {
        QFETCH(int, variant);
        m_runner.run(variant, 4, 16);
    }

private:
    encsteps::Runner m_runner;
};

QTEST_MAIN(GeneratedEncChassisStepsTest)
#include "generated_enc_chassis_steps_qtest.moc"
