// Device windows over generated stored bytes, fields edited and edited back
// (support/editroundtrip.h): for every variant of a window type, ten states
// from fixed seeds; in each, a few fields make the round trip, the next few
// in the window's order in the next state, starting at another place for
// each variant, so that the variants of a type together take every field.
// EDIT_ROUNDTRIP_TYPE names the window type ("Scr" without it), and
// EDIT_ROUNDTRIP_PART ("k/n") the k-th of n shares of its variants; ctest
// runs the entries side by side. ZEVU_SEEDS (tests/support/seeds.h) runs
// other seeds. A state whose Applies all refuse the generated values takes
// no round trip: it is counted and named with the refusal in the output.

#include "tests/devices/support/editroundtrip.h"
#include "tests/support/seeds.h"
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

// The oracle's rewrites: each excuses its rule's bytes and no others.
struct OracleCase {
    const char *name;
    const char *key;        // the block
    QByteArray held, written;
    bool textEdited;
    editroundtrip::RuleBytes rule;
    bool excused;
};

QByteArray Name(const QByteArray &text, int width = 40) { return text + QByteArray(width - int(text.size()), '\0'); }

std::vector<OracleCase> OracleCases()
{
    using namespace editroundtrip;
    const QByteArray channel(324, '\x11');
    const auto withName = [&](const QByteArray &name) { return QByteArray(channel).replace(48, 40, name); };
    const QByteArray lut = QByteArray::fromHex("0000 6400 ffff 0100 c800 2c01");
    const QByteArray lutZero = QByteArray::fromHex("0000 6400 0000 0100 c800 2c01");
    QByteArray param(68, '\x05');
    QByteArray paramCleared = param;
    paramCleared[17] = 0;
    return {
        {"a name's padding past the held name", "Enc#0", withName(Name("AB") .replace(5, 3, "xyz")),
         withName(Name("AB")), true, nullptr, true},
        {"a name cut short", "Enc#0", withName(Name("ABCDE")), withName(Name("ABC")), true, nullptr, false},
        {"a name's padding when no text was edited", "Enc#0", withName(Name("AB").replace(5, 3, "xyz")),
         withName(Name("AB")), false, nullptr, false},
        {"zero bytes outside a name", "Enc#0", QByteArray(channel).replace(200, 3, QByteArray(3, '\0')),
         QByteArray(channel).replace(200, 4, QByteArray(4, '\0')), true, nullptr, false},
        {"a lookup PID 65535 written as 0 after a text edit", "MuxLut#0", lut, lutZero, true, nullptr, false},
        {"a lookup PID 65535 written as 0 by the lookup rule", "MuxLut#0", lut, lutZero, false, LookupPidAsZero, true},
        {"a lookup PID 100 written as 0 by the lookup rule", "MuxLut#0", QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("6400")), lutZero,
         false, LookupPidAsZero, false},
        {"a lookup PID 65535 typed over with 1", "MuxLut#0", lut, QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("0100")),
         false, LookupPidTyped(1), true},
        {"a lookup PID 65535 written as 2 when 1 was typed", "MuxLut#0", lut,
         QByteArray(lutZero).replace(4, 2, QByteArray::fromHex("0200")), false, LookupPidTyped(1), false},
        {"the channel-use word's high byte cleared", "MuxScrParam#0", param, paramCleared, false,
         ChannelUseHighByteCleared, true},
        {"the channel-use word's low byte cleared", "MuxScrParam#0", param,
         QByteArray(param).replace(16, 1, QByteArray(1, '\0')), false, ChannelUseHighByteCleared, false},
    };
}

} // namespace

class EditRoundTripTest : public QObject {
    Q_OBJECT
private slots:
    void oracleExcusesOnlyItsRulesBytes_data()
    {
        QTest::addColumn<int>("row");
        const std::vector<OracleCase> cases = OracleCases();
        for (std::size_t n = 0; n < cases.size(); ++n)
            QTest::newRow(cases[n].name) << int(n);
    }
    void oracleExcusesOnlyItsRulesBytes()
    {
        QFETCH(int, row);
        const OracleCase c = OracleCases()[std::size_t(row)];
        const QString key = QLatin1String(c.key);
        const QStringList d = editroundtrip::Differences({{key, c.held}}, {{key, c.written}}, c.textEdited, c.rule);
        QCOMPARE(d.isEmpty(), c.excused);
    }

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
        int tripped = 0, cells = 0, refused = 0, unkept = 0, settled = 0, skippedFields = 0;
        QStringList skipped;
        const int states = testseeds::Count(kStates);
        for (int state = 0; state < states; ++state) {
            const quint32 seed = testseeds::Seed(quint32(variant * 1000 + state));
            QVERIFY(editroundtrip::Generate(*record, own, seed));
            QString told;
            const QList<int> accepted = m_runner.settle(record, &told);
            if (accepted.isEmpty()) {
                skipped << QStringLiteral("seed %1 (%2)").arg(seed).arg(told);
                continue;
            }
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
            skippedFields += outcome.skipped;
            QVERIFY2(outcome.faults.isEmpty(),
                     qPrintable(QStringLiteral("seed %1: ").arg(seed) + outcome.faults.join(QStringLiteral("\n    "))));
        }
        qInfo("%s: %d of %d states applied, %d fields there and back (%d grid cells), %d changes refused, "
              "%d shown otherwise by the device's rules, %d fields skipped (their Apply refused the state "
              "unedited), %lld ms",
              v.tag, settled, states, tripped, cells, refused, unkept, skippedFields, qint64(clock.elapsed()));
        for (const QString &s : skipped)
            qInfo("  skipped, no Apply took the state: %s", qPrintable(s));
    }

private:
    editroundtrip::Runner m_runner;
    windowtest::Records m_records;
};

QTEST_MAIN(EditRoundTripTest)
#include "edit_roundtrip_qtest.moc"
