// A device of each multiplexer family window type whose output table holds
// programs and an EMM entry numbered
// 8192 + the first program's PMT PID, which goes out on that PMT PID. The
// window names the clash once, with its PID and both owners; an unchanged
// Apply sends back what was stored; a rename of a program and an Add of
// another input's programs pass; an edit that puts the clashing program's
// PMT PID on another program's PMT PID is refused and leaves the table.

#include "core/windows/genericdevicewindow.h"
#include "tests/devices/support/clashwindows.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QMdiArea>

using clashwindows::Driver;

namespace {

const QString Conflict = QStringLiteral("Conflict With Other PID!");

const variants::Variant *variantOf(const char *tag)
{
    for (const variants::Variant &v : variants::All())
        if (QLatin1String(v.tag) == QLatin1String(tag))
            return &v;
    return nullptr;
}

// The program page's grid: name, stream type, input value, output value.
constexpr int OutputColumn = 3;

} // namespace

class StoredClashProgramsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase()
    {
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }
    void stepsBesideAStoredClash_data()
    {
        QTest::addColumn<int>("form");
        for (std::size_t n = 0; n < clashwindows::Drivers().size(); ++n)
            QTest::newRow(clashwindows::Drivers()[n].variant) << int(n);
    }
    void stepsBesideAStoredClash();

private:
    DeviceWindow *reopen(TDevicenode *record)
    {
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_sink.messages.clear();
        m_sink.progress.clear();
        return windowtest::OpenFromStandIn<DeviceWindow>(record);
    }
    // Gives the device the programs of input 1 through the window's own Add
    // and program send; the clashing EMM entry is then put into its table.
    std::optional<uint16_t> storeProgramsAndClash(const Driver &d, TDevicenode *record)
    {
        DeviceWindow *w = reopen(record);
        if (!w)
            return std::nullopt;
        d.add(w, 0);
        if (clashwindows::UsedSlots(d.output(w)).size() < 2 || !d.applyPrograms(w) || !windowtest::WaitForOperations())
            return std::nullopt;
        const auto block = clashwindows::StoredWithClash(d, storedblocks::LoadBlock(record->IP, d.block, 65534));
        if (!block || !storedblocks::StoreBlock(record->IP, d.block, block->first))
            return std::nullopt;
        return block->second;
    }

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

void StoredClashProgramsTest::stepsBesideAStoredClash()
{
    QFETCH(int, form);
    const Driver &d = clashwindows::Drivers()[std::size_t(form)];
    const variants::Variant *v = variantOf(d.variant);
    QVERIFY(v);
    TDevicenode *record = m_records.keep(variants::RecordOf(*v, 950 + form));
    QVERIFY(variants::Present(*v, *record));
    const std::optional<uint16_t> pid = storeProgramsAndClash(d, record);
    QVERIFY2(pid, "the device takes input 1's programs");
    const QString pidText = QString::number(*pid);

    DeviceWindow *w = reopen(record);
    QVERIFY(w && !qobject_cast<GenericDeviceWindow *>(w));
    QCOMPARE(m_sink.progress.isEmpty() ? QString() : m_sink.progress.last(), QStringLiteral("Free"));
    QCOMPARE(m_sink.messages.size(), 1);
    const QString named = m_sink.messages.first();
    QVERIFY2(named.startsWith(QStringLiteral("PID %1: EMM PID %1, ").arg(pidText)) && named.contains(QStringLiteral("PMT PID"))
                 && named.endsWith(Conflict),
             qPrintable(named));

    const QStringList faults = unchanged::PressEveryApply(w, *v, record, m_sink, m_dir);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));

    // A rename of the program that holds the clash.
    w = reopen(record);
    QVERIFY(w);
    const std::vector<int> used = clashwindows::UsedSlots(d.output(w));
    QVERIFY(used.size() >= 2);
    QCOMPARE(d.output(w).pmtPid(used[0]) & 0x1FFF, *pid);
    QVERIFY(d.openProgram(w, 0));
    TImpStringgrid *grid = d.grid(w);
    const int pmtRow = clashwindows::GridRow(*grid, QStringLiteral("PMT PID"));
    QVERIFY(pmtRow > 0);
    QCOMPARE(grid->Cells(OutputColumn, pmtRow), pidText);
    m_sink.messages.clear();
    d.serviceName(w)->setText(QStringLiteral("Renamed"));
    QVERIFY2(d.ok(w), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
    QCOMPARE(clashwindows::ServiceName(d, w, used[0]), QByteArray("Renamed"));

    // An Add of another input's programs.
    const int before = int(clashwindows::UsedSlots(d.output(w)).size());
    m_sink.messages.clear();
    d.add(w, 1);
    QVERIFY2(m_sink.messages.filter(Conflict).isEmpty(), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
    QVERIFY(int(clashwindows::UsedSlots(d.output(w)).size()) > before);

    // The clashing program's PMT PID moved onto the second program's.
    const uint16_t second = d.output(w).pmtPid(used[1]) & 0x1FFF;
    QVERIFY(d.openProgram(w, 0));
    grid = d.grid(w);
    grid->SetCells(OutputColumn, pmtRow, QString::number(second));
    m_sink.messages.clear();
    QVERIFY(!d.ok(w));
    QVERIFY2(!m_sink.messages.isEmpty() && m_sink.messages.last().contains(Conflict),
             qPrintable(m_sink.messages.join(QLatin1Char('|'))));
    QCOMPARE(d.output(w).pmtPid(used[0]) & 0x1FFF, *pid);
}

QTEST_MAIN(StoredClashProgramsTest)
#include "stored_clash_programs_qtest.moc"
