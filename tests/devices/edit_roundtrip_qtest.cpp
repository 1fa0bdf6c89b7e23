// Device windows over generated stored bytes, fields edited and edited back
// (support/editroundtrip.h): for every variant of a window type, ten states
// from fixed seeds; in each, a few fields make the round trip, the next few
// in the window's order in the next state, starting at another place for
// each variant, so that the variants of a type together take every field.
// EDIT_ROUNDTRIP_TYPE names the window type ("Scr" without it), and
// EDIT_ROUNDTRIP_PART ("k/n") the k-th of n shares of its variants; ctest
// runs the entries side by side.

#include "tests/devices/support/editroundtrip.h"
#include "tests/support/shares.h"

#include <QElapsedTimer>

namespace {

constexpr int kStates = 10;
constexpr int kFieldsPerState = 2;

QString TypeUnderTest()
{
    return qEnvironmentVariableIsSet("EDIT_ROUNDTRIP_TYPE") ? qEnvironmentVariable("EDIT_ROUNDTRIP_TYPE")
                                                            : QStringLiteral("Scr");
}

bool InShare(int ordinal) { return testshares::InShare("EDIT_ROUNDTRIP_PART", ordinal); }

} // namespace

class EditRoundTripTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_runner.start()); }
    void cleanupTestCase() { QVERIFY(m_runner.stop()); }

    void editedFieldsGoBackAsStored_data()
    {
        QTest::addColumn<int>("variant");
        int ordinal = 0;
        for (std::size_t n = 0; n < variants::All().size(); ++n) {
            const variants::Variant &v = variants::All()[n];
            if (TypeUnderTest() == QLatin1String(v.type) && InShare(ordinal++))
                QTest::newRow(v.tag) << int(n);
        }
    }
    void editedFieldsGoBackAsStored()
    {
        QFETCH(int, variant);
        const variants::Variant &v = variants::All()[std::size_t(variant)];
        QElapsedTimer clock;
        clock.start();
        TDevicenode *record = m_records.keep(variants::RecordOf(v, 7000 + variant));
        QVERIFY(variants::Present(v, *record));
        const auto own = editroundtrip::OwnBlocks(v, *record);
        int tripped = 0, cells = 0, refused = 0, unkept = 0, settled = 0;
        for (int state = 0; state < kStates; ++state) {
            const quint32 seed = quint32(variant * 1000 + state);
            QVERIFY(editroundtrip::Generate(*record, own, seed));
            const QList<int> accepted = m_runner.settle(record);
            if (accepted.isEmpty())
                continue;
            ++settled;
            DeviceWindow *window = m_runner.reopen(record);
            QVERIFY(window);
            const int fields = int(editroundtrip::Fields(window).size());
            QList<int> indices;
            for (int j = 0; j < kFieldsPerState && j < fields; ++j)
                indices << (variant * 7 + state * kFieldsPerState + j) % fields;
            const auto outcome = m_runner.run(record, QLatin1String(v.type), indices, accepted);
            tripped += outcome.tripped;
            cells += outcome.cells;
            refused += outcome.refused;
            unkept += outcome.unkept;
            QVERIFY2(outcome.faults.isEmpty(),
                     qPrintable(QStringLiteral("seed %1: ").arg(seed) + outcome.faults.join(QStringLiteral("\n    "))));
        }
        qInfo("%s: %d of %d states applied, %d fields there and back (%d grid cells), %d changes refused, "
              "%d shown otherwise by the device's rules, %lld ms",
              v.tag, settled, kStates, tripped, cells, refused, unkept, qint64(clock.elapsed()));
    }

private:
    editroundtrip::Runner m_runner;
    windowtest::Records m_records;
};

QTEST_MAIN(EditRoundTripTest)
#include "edit_roundtrip_qtest.moc"
