// Generated stored bytes on both multiplexer windows, every variant of the
// two types: the parameter and lookup blocks hold random bytes (fixed
// seeds); every Apply pressed without an edit either sends back what was
// stored, byte for byte, or shows a refusal and sends nothing, and the old
// multiplexer's backup holds the stored parameter and lookup bytes.

#include "core/operations/opslots.h"
#include "core/windows/backupcommands.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/oldmuxbackup.h"
#include "devices/mux/oldmuxparams.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QFile>
#include <QMdiArea>

#include <algorithm>
#include <memory>
#include <random>

namespace {

struct Generated {
    const char *type;
    const char *param;
    const char *lut;
    int lutPorts; // 0: the table goes back in its stored order
};

// The new multiplexer's Apply reads its lookup grids port by port (one grid
// per output port, two on this device): a stored table in another order
// goes back in output-port order, the entries of ports without a grid last,
// as they came. That reordering is the window's own and is kept.
const Generated kWindows[] = {
    {"Mux", "MuxParam", "MuxLut", 0},
    {"NewMux", "NewMuxParam", "NewMuxLut", 2},
};

const Generated *windowOf(const variants::Variant &v)
{
    for (const Generated &g : kWindows)
        if (QLatin1String(v.type) == QLatin1String(g.type))
            return &g;
    return nullptr;
}

// The parameter block's size and the output ports a lookup grid is read for.
int paramSize(const variants::Variant &v, const TDevicenode &record)
{
    if (QLatin1String(v.type) == QLatin1String("Mux"))
        return mux::MuxParamSize;
    return ((record.Capability >> 8) & 0xFF) == 4 ? 368 : 136;
}
// Random bitrates are nearly all past the range, which refuses the old
// multiplexer's Apply before anything goes out: half of the states get a
// bitrate the sheet takes, so the other bytes of the block are sent.
void bitratesInRange(std::mt19937 &rng, const variants::Variant &v, QByteArray &param)
{
    const bool oldMux = QLatin1String(v.type) == QLatin1String("Mux");
    const int step = oldMux ? int(param.size()) : mux::PortParamSize;
    for (int at = 0; at + 4 <= param.size(); at += step) {
        const quint32 rate = oldMux ? std::uniform_int_distribution<quint32>(0, mux::MaxMuxBitrate)(rng)
                                    : std::uniform_int_distribution<quint32>(1000, 50000)(rng);
        for (int b = 0; b < 4; ++b)
            param[at + b] = char((rate >> (8 * b)) & 0xFF);
    }
}
int lutPorts(const Generated &g, const TDevicenode &record)
{
    return g.lutPorts == 0 ? 0 : int((record.Capability >> 8) & 0xFF);
}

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
    QStringList backupHoldsWhatWasStored(DeviceWindow *window, const TDevicenode &record,
                                         const QByteArray &param, const QByteArray &lut);

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

void GeneratedMuxTest::unchangedApplySendsWhatWasStored_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<unsigned>("seed");
    for (std::size_t n = 0; n < variants::All().size(); ++n)
        if (windowOf(variants::All()[n]))
            for (unsigned seed = 1; seed <= kSeeds; ++seed)
                QTest::newRow(qPrintable(QStringLiteral("%1 seed %2").arg(QLatin1String(variants::All()[n].tag)).arg(seed)))
                    << int(n) << seed;
}

void GeneratedMuxTest::unchangedApplySendsWhatWasStored()
{
    QFETCH(int, variant);
    QFETCH(unsigned, seed);
    const variants::Variant &v = variants::All()[std::size_t(variant)];
    const Generated &g = *windowOf(v);
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    OperationSlots().clear();
    TDevicenode *record = m_records.keep(variants::RecordOf(v, int(100 + (variant % 100) * kSeeds + seed)));
    QVERIFY(variants::Present(v, *record));

    std::mt19937 rng(seed * 7919u + unsigned(variant));
    QByteArray param = randomBytes(rng, paramSize(v, *record));
    if (seed % 2)
        bitratesInRange(rng, v, param);
    QVERIFY(storedblocks::StoreBlock(record->IP, g.param, param));
    // A variant's own lookup table keeps its length; the others get 0-12 entries.
    const qsizetype seeded = storedblocks::LoadBlock(record->IP, g.lut, 1200).size() / mux::LutEntrySize;
    const int entries = seeded > 0 ? int(seeded) : std::uniform_int_distribution<int>(0, 12)(rng);
    const QByteArray lut = randomBytes(rng, entries * mux::LutEntrySize);
    QVERIFY(storedblocks::StoreBlock(record->IP, g.lut, lut));

    m_sink.messages.clear();
    m_sink.progress.clear();
    auto *w = windowtest::OpenFromStandIn<DeviceWindow>(record);
    QVERIFY(w && !qobject_cast<GenericDeviceWindow *>(w));
    QStringList faults;
    if (QLatin1String(v.type) == QLatin1String("Mux") && !v.noBackup)
        faults << backupHoldsWhatWasStored(w, *record, param, lut);
    faults << pressEveryApply(w, record, g);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// The backup saved from the window just opened holds the stored parameter
// and lookup bytes, or the save was refused with a message.
QStringList GeneratedMuxTest::backupHoldsWhatWasStored(DeviceWindow *window, const TDevicenode &record,
                                                       const QByteArray &param, const QByteArray &lut)
{
    const QString path = m_dir.filePath(record.SN + QStringLiteral(".bac"));
    m_sink.messages.clear();
    m_sink.progress.clear();
    const bool started = SaveBackupFile(window, record, path);
    if (!windowtest::WaitForOperations())
        return {QStringLiteral("backup save did not end")};
    QCoreApplication::processEvents();
    const QStringList refusals = unchanged::Refusals(m_sink.messages);
    if (!started || !QFile::exists(path))
        return refusals.isEmpty() ? QStringList{QStringLiteral("backup save refused and said nothing")} : QStringList{};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("backup file cannot be read")};
    auto saved = std::make_unique<mux::OldMuxTables>();
    saved->reset();
    if (mux::ReadMuxBackup(file.readAll(), record, *saved).error != mux::MuxBackupError::None)
        return {QStringLiteral("backup file does not read back")};
    QStringList faults;
    const struct {
        const char *block;
        QByteArray stored, written;
    } blocks[] = {{"MuxParam", param, saved->param}, {"MuxLut", lut, mux::EncodeLut(saved->lut)}};
    for (const auto &b : blocks)
        for (qsizetype i = 0; i < std::max(b.stored.size(), b.written.size()); ++i)
            if (i >= b.stored.size() || i >= b.written.size() || b.stored[i] != b.written[i]) {
                faults << QStringLiteral("backup block %1 offset %2: stored %3, saved %4")
                              .arg(QLatin1String(b.block))
                              .arg(i)
                              .arg(QString::fromLatin1(b.stored.mid(i, 16).toHex(' ')),
                                   QString::fromLatin1(b.written.mid(i, 16).toHex(' ')));
                break;
            }
    QFile::remove(path);
    return faults;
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
            if (lutPorts(g, *record) > 0 && key.section(QLatin1Char('#'), 0, 0) == QLatin1String(g.lut))
                old = inPortOrder(old, lutPorts(g, *record));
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
