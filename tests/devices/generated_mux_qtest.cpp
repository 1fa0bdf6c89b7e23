// Generated stored bytes on both multiplexer windows: the parameter and
// lookup blocks hold random bytes (fixed seeds); every Apply pressed without
// an edit either sends back what was stored, byte for byte, or shows a
// refusal and sends nothing.

#include "core/operations/opslots.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/mux/newmuxparams.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QMdiArea>

#include <algorithm>
#include <random>

namespace {

struct Generated {
    const char *type;
    const char *param;
    int paramSize;
    const char *lut;
    int lutPorts; // 0: the table goes back in its stored order
};

// The new multiplexer's Apply reads its lookup grids port by port (one grid
// per output port, two on this device): a stored table in another order
// goes back in output-port order, the entries of ports without a grid last,
// as they came. That reordering is the window's own and is kept.
const Generated kWindows[] = {
    {"Mux", "MuxParam", 16, "MuxLut", 0},
    {"NewMux", "NewMuxParam", 368, "NewMuxLut", 2},
};

QByteArray inPortOrder(const QByteArray &lut, int ports)
{
    std::vector<mux::LutEntry> entries = mux::DecodeLut(lut);
    std::stable_sort(entries.begin(), entries.end(), [ports](const mux::LutEntry &a, const mux::LutEntry &b) {
        return std::min<int>(a.outputPort, ports) < std::min<int>(b.outputPort, ports);
    });
    return mux::EncodeLut(entries);
}

constexpr int kSeeds = 20;

QByteArray randomBytes(std::mt19937 &rng, int n)
{
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(std::uniform_int_distribution<int>(0, 255)(rng));
    return b;
}

} // namespace

class GeneratedMuxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase()
    {
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }
    void unchangedApplySendsWhatWasStored_data();
    void unchangedApplySendsWhatWasStored();

private:
    QStringList pressEveryApply(DeviceWindow *window, const TDevicenode *record, const Generated &g);

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

void GeneratedMuxTest::unchangedApplySendsWhatWasStored_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<unsigned>("seed");
    for (int w = 0; w < int(std::size(kWindows)); ++w)
        for (unsigned seed = 1; seed <= kSeeds; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("%1 seed %2").arg(QLatin1String(kWindows[w].type)).arg(seed)))
                << w << seed;
}

void GeneratedMuxTest::unchangedApplySendsWhatWasStored()
{
    QFETCH(int, window);
    QFETCH(unsigned, seed);
    const Generated &g = kWindows[window];
    const variants::Variant v{.tag = g.type, .type = g.type};
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    OperationSlots().clear();
    TDevicenode *record = m_records.keep(variants::RecordOf(v, int(100 + window * kSeeds + seed)));
    QVERIFY(variants::Present(v, *record));

    std::mt19937 rng(seed);
    QVERIFY(storedblocks::StoreBlock(record->IP, g.param, randomBytes(rng, g.paramSize)));
    const int entries = std::uniform_int_distribution<int>(0, 12)(rng);
    QVERIFY(storedblocks::StoreBlock(record->IP, g.lut, randomBytes(rng, entries * mux::LutEntrySize)));

    m_sink.messages.clear();
    m_sink.progress.clear();
    auto *w = windowtest::OpenFromStandIn<DeviceWindow>(record);
    QVERIFY(w && !qobject_cast<GenericDeviceWindow *>(w));
    const QStringList faults = pressEveryApply(w, record, g);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

QStringList GeneratedMuxTest::pressEveryApply(DeviceWindow *window, const TDevicenode *record, const Generated &g)
{
    QStringList faults;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->text().trimmed().startsWith(QStringLiteral("Apply")) || !unchanged::Pressable(button, window))
            continue;
        const QString what = QLatin1Char('"') + button->text() + QLatin1Char('"');
        const std::map<QString, QByteArray> before = unchanged::Stored(m_dir, *record);
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.messages.clear();
        m_sink.progress.clear();
        button->click();
        if (!windowtest::WaitForOperations())
            return faults << what + QStringLiteral(" did not end");
        QCoreApplication::processEvents();
        const QStringList sets = unchanged::JournalSets();
        const QStringList refusals = unchanged::Refusals(m_sink.messages);
        if (sets.isEmpty()) {
            if (refusals.isEmpty())
                faults << what + QStringLiteral(" sent nothing and said nothing");
            continue;
        }
        const std::map<QString, QByteArray> after = unchanged::Stored(m_dir, *record);
        const variants::Variant v{.tag = "", .type = ""};
        for (const auto &[key, bytes] : after) {
            QByteArray old = before.count(key) ? before.at(key) : QByteArray();
            if (g.lutPorts > 0 && key.section(QLatin1Char('#'), 0, 0) == QLatin1String(g.lut))
                old = inPortOrder(old, g.lutPorts);
            if (bytes.isEmpty() && unchanged::MayGoEmpty(v, key))
                continue;
            for (qsizetype i = 0; i < std::max(bytes.size(), old.size()); ++i)
                if (i >= bytes.size() || i >= old.size() || bytes[i] != old[i]) {
                    if (unchanged::IsRecomputed(v, key, i))
                        continue;
                    faults << QStringLiteral("%1 block %2 offset %3: stored %4, sent %5 (%6)")
                                  .arg(what, key)
                                  .arg(i)
                                  .arg(QString::fromLatin1(old.mid(i, 16).toHex(' ')),
                                       QString::fromLatin1(bytes.mid(i, 16).toHex(' ')), refusals.join(QLatin1Char('|')));
                    break;
                }
        }
    }
    return faults;
}

QTEST_MAIN(GeneratedMuxTest)
#include "generated_mux_qtest.moc"
