// A step cut short on the scrambler windows, then one follow-up, against a
// twin device that took the same steps without the failure: see
// support/scrtwin.h. GENERATED_SCRTWIN_TYPE names the window type ("Scr"
// without it) and GENERATED_SCRTWIN_SHARD ("i/n") the share of the rows;
// ctest runs one entry per type and share, side by side.

#include "tests/devices/support/scrtwin.h"

namespace {

QString TypeUnderTest()
{
    return qEnvironmentVariableIsSet("GENERATED_SCRTWIN_TYPE") ? qEnvironmentVariable("GENERATED_SCRTWIN_TYPE")
                                                                : QStringLiteral("Scr");
}

std::pair<int, int> Shard()
{
    const QStringList parts = qEnvironmentVariable("GENERATED_SCRTWIN_SHARD", QStringLiteral("0/1")).split(QLatin1Char('/'));
    return {parts.value(0).toInt(), std::max(1, parts.value(1).toInt())};
}

}  // namespace

class GeneratedScrTwinTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_runner.start()); }
    void cleanupTestCase()
    {
        qInfo("%s: %d Applies, %d follow-up Applies refused once, %d rows judged by the receiver check alone",
              qPrintable(TypeUnderTest()), m_runner.applies, m_runner.refusedFollowUps, m_runner.receiverOnly);
        QVERIFY(m_runner.stop());
    }
    void everyCutEndsWhereTheTwinEnds_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("instance");
        const auto [shard, shards] = Shard();
        const std::vector<scrtwin::Row> rows = scrtwin::Rows(TypeUnderTest());
        for (int i = shard; i < int(rows.size()); i += shards)
            for (int n = 0; n < testseeds::Count(1); ++n)
                QTest::newRow(qPrintable(QStringLiteral("%1 #%2").arg(scrtwin::RowName(rows[std::size_t(i)])).arg(n))) << i << n;
    }
    void everyCutEndsWhereTheTwinEnds()
    {
        QFETCH(int, row);
        QFETCH(int, instance);
        const std::vector<scrtwin::Row> rows = scrtwin::Rows(TypeUnderTest());
        const quint32 typeOffset = TypeUnderTest() == QLatin1String("IPScr") ? 50000u : 0u;
        const quint32 seed = testseeds::Seed(quint32(row * 16 + instance + 1) * 104729u + typeOffset);
        const QStringList faults = m_runner.run(rows[std::size_t(row)], seed);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }

private:
    scrtwin::Runner m_runner{TypeUnderTest()};
};

QTEST_MAIN(GeneratedScrTwinTest)
#include "generated_scrtwin_qtest.moc"
