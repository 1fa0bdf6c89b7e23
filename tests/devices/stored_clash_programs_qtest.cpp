// A device of each multiplexer family window type whose output table holds
// programs and an EMM entry numbered
// 8192 + the first program's PMT PID, which goes out on that PMT PID. The
// window names the clash once, with its PID and both owners; an unchanged
// Apply sends back what was stored; a rename of a program and an Add of
// another input's programs pass; an edit that puts the clashing program's
// PMT PID on another program's PMT PID is refused and leaves the table.

#include "core/windows/genericdevicewindow.h"
#include "devices/mux/muxcommontexts.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/muxscr/muxscrca.h"
#include "tests/devices/support/clashwindows.h"
#include "tests/devices/support/freshwindow.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QMdiArea>

#include <algorithm>
#include <random>

#include "tests/support/seeds.h"

using clashwindows::Driver;

namespace {

const QString Conflict = QStringLiteral("Conflict With Other PID!");

// The program page's grid: name, stream type, input value, output value.
constexpr int OutputColumn = 3;

int Below(std::mt19937 &rng, int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }

// ---- generated stored clashes ----

// The clashes a generated state stores: an EMM entry on a program's PMT PID,
// a program's PMT PID on another program's stream, two programs' streams of
// different input PIDs on one output PID, and a stream on a CA channel's EMM
// PID (a multiplexer-scrambler with channels in use).
enum class ClashKind { EmmOnPmt, PmtOnStream, StreamOnStream, StreamOnChannelEmm };
constexpr const char *KindNames[] = {"EMM on a PMT PID", "PMT PID on a stream", "two streams on one PID",
                                     "a stream on a channel's EMM PID"};

struct GeneratedRow {
    int driver;          // index into clashwindows::Drivers()
    const char *variant; // the variant it runs on
    unsigned seed;
};

// A stream entry that goes out: slot and entry.
struct StreamAt {
    int slot, entry;
};

std::vector<StreamAt> liveStreams(const mux::OutputTableImage &t, int slot)
{
    std::vector<StreamAt> out;
    for (int e = 0; e < t.pidCount(slot); ++e)
        if (!(t.pidU16(slot, e, mux::ProgramPidField::OutputPid) & 0x4000))
            out.push_back({slot, e});
    return out;
}

uint16_t streamPid(const mux::OutputTableImage &t, StreamAt s)
{
    return t.pidU16(s.slot, s.entry, mux::ProgramPidField::OutputPid) & 0x1FFF;
}

// Moves the stream of `s` to `pid`: in every program of its input port that
// carries its input PID (as a stream or as the PCR), as a device holds it.
void putStreamPid(mux::OutputTableImage &t, StreamAt s, uint16_t pid)
{
    namespace F = mux::ProgramPidField;
    const uint16_t port = t.inputPort(s.slot);
    const uint16_t in = t.pidU16(s.slot, s.entry, F::InputPid) & 0x1FFF;
    const auto moved = [pid](uint16_t old) { return uint16_t((old & ~0x1FFF) | pid); };
    for (int slot : clashwindows::UsedSlots(t)) {
        if (t.inputPort(slot) != port)
            continue;
        if ((t.inputPcrPid(slot) & 0x1FFF) == in)
            (void)t.setSlotU16(slot, mux::ProgramSlot::OutputPcrPid, moved(t.outputPcrPid(slot)));
        for (const StreamAt e : liveStreams(t, slot))
            if ((t.pidU16(slot, e.entry, F::InputPid) & 0x1FFF) == in)
                (void)t.setPidU16(slot, e.entry, F::OutputPid, moved(t.pidU16(slot, e.entry, F::OutputPid)));
    }
}

// The stored clash of a generated state and the texts its line must name.
struct MadeClash {
    ClashKind kind = ClashKind::EmmOnPmt;
    QStringList owners;
};

// Puts a clash of `kind` into `t`: its owners renamed `names` (programs)
// so that the named line shows which they are. Its PID, or none when the
// table has nothing to put it on.
std::optional<uint16_t> makeClash(mux::OutputTableImage &t, ClashKind kind, const mux::CaPidOwners &ca,
                                  std::mt19937 &rng, MadeClash &made)
{
    const std::vector<int> used = clashwindows::UsedSlots(t);
    if (used.size() < 2)
        return std::nullopt;
    const int a = used[std::size_t(Below(rng, int(used.size())))];
    int b = used[std::size_t(Below(rng, int(used.size()) - 1))];
    if (b == a)
        b = used.back();
    const auto name = [&](int slot, const char *letter) {
        const QString text = QStringLiteral("Clash %1 %2").arg(QLatin1String(letter)).arg(Below(rng, 1000));
        QByteArray field = text.toLatin1();
        field.resize(qsizetype(mux::ProgramSlot::NameSize), '\0');
        (void)t.setSlotBytes(slot, mux::ProgramSlot::ServiceName, field);
        made.owners << text + QLatin1Char(':');
    };
    made.kind = kind;
    const std::vector<StreamAt> streamsA = liveStreams(t, a);
    switch (kind) {
    case ClashKind::EmmOnPmt: {
        const uint16_t pid = t.pmtPid(a) & 0x1FFF;
        name(a, "A");
        made.owners << MuxProgramTexts::EmmPidTitle + QString::number(pid);
        return clashwindows::AddEmmOn(t, pid) ? std::optional(pid) : std::nullopt;
    }
    case ClashKind::PmtOnStream: {
        if (streamsA.empty())
            return std::nullopt;
        const uint16_t pid = streamPid(t, streamsA[std::size_t(Below(rng, int(streamsA.size())))]);
        (void)t.setSlotU16(b, mux::ProgramSlot::PmtPid, uint16_t((t.pmtPid(b) & ~0x1FFF) | pid));
        name(a, "A");
        name(b, "B");
        return pid;
    }
    case ClashKind::StreamOnStream: {
        const std::vector<StreamAt> streamsB = liveStreams(t, b);
        const auto owner = [&t](StreamAt s) {
            return std::pair{t.inputPort(s.slot), t.pidU16(s.slot, s.entry, mux::ProgramPidField::InputPid) & 0x1FFF};
        };
        for (StreamAt sa : streamsA)
            for (StreamAt sb : streamsB)
                if (owner(sa) != owner(sb) && streamPid(t, sa) != streamPid(t, sb)) {
                    const uint16_t pid = streamPid(t, sa);
                    putStreamPid(t, sb, pid);
                    name(a, "A");
                    name(b, "B");
                    return pid;
                }
        return std::nullopt;
    }
    case ClashKind::StreamOnChannelEmm: {
        const int c = ca.channelEmmPid[0] != mux::NullPid ? 0 : 1;
        const uint16_t pid = ca.channelEmmPid[std::size_t(c)] & 0x1FFF;
        if (streamsA.empty() || pid == mux::NullPid)
            return std::nullopt;
        putStreamPid(t, streamsA[std::size_t(Below(rng, int(streamsA.size())))], pid);
        name(a, "A");
        made.owners << ClashTexts::Channel + QString::number(c + 1);
        return pid;
    }
    }
    return std::nullopt;
}

const std::vector<GeneratedRow> &GeneratedRows()
{
    static const std::vector<GeneratedRow> rows = [] {
        std::vector<GeneratedRow> r;
        const auto &drivers = clashwindows::Drivers();
        for (std::size_t d = 0; d < drivers.size(); ++d)
            for (unsigned seed = 1; seed <= unsigned(testseeds::Count(6)); ++seed) {
                // The multiplexer-scrambler's even seeds run with its scrambler boards.
                const bool boards = QLatin1String(drivers[d].variant) == QLatin1String("MuxScr") && seed % 2 == 0;
                r.push_back({int(d), boards ? "MuxScr every board" : drivers[d].variant, seed});
            }
        return r;
    }();
    return rows;
}

} // namespace

class StoredClashProgramsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase() { QVERIFY(windowtest::StopVariantHeadEnd(m_area)); }
    void stepsBesideAStoredClash_data()
    {
        QTest::addColumn<int>("form");
        for (std::size_t n = 0; n < clashwindows::Drivers().size(); ++n)
            QTest::newRow(clashwindows::Drivers()[n].variant) << int(n);
    }
    void stepsBesideAStoredClash();
    void stepsBesideAGeneratedClash_data()
    {
        QTest::addColumn<int>("row");
        for (std::size_t n = 0; n < GeneratedRows().size(); ++n) {
            const GeneratedRow &r = GeneratedRows()[n];
            QTest::newRow(qPrintable(QStringLiteral("%1 seed %2").arg(QLatin1String(r.variant)).arg(r.seed))) << int(n);
        }
    }
    void stepsBesideAGeneratedClash();

private:
    DeviceWindow *reopen(TDevicenode *record)
    {
        windowtest::CloseAllWindows(m_area);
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

    // The input ports whose programs the input tree shows.
    static std::vector<int> portsWithPrograms(const Driver &d, DeviceWindow *w)
    {
        std::vector<int> ports;
        QTreeWidget *in = d.inputTree(w);
        for (int p = 0; p < in->topLevelItemCount(); ++p)
            if (in->topLevelItem(p)->childCount() > 0)
                ports.push_back(p);
        return ports;
    }
    // The programs of random input ports, given to the device through the
    // window's Add and program send until it holds two programs or more;
    // one port at least is left out. The ports left out.
    std::optional<std::vector<int>> storeRandomPrograms(const Driver &d, TDevicenode *record, std::mt19937 &rng)
    {
        DeviceWindow *w = reopen(record);
        if (!w)
            return std::nullopt;
        std::vector<int> ports = portsWithPrograms(d, w);
        std::shuffle(ports.begin(), ports.end(), rng);
        while (ports.size() > 1 && (clashwindows::UsedSlots(d.output(w)).size() < 2 || Below(rng, 3) == 0)) {
            d.add(w, ports.back());
            ports.pop_back();
        }
        if (clashwindows::UsedSlots(d.output(w)).size() < 2 || !d.applyPrograms(w) || !windowtest::WaitForOperations())
            return std::nullopt;
        return ports;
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
    const variants::Variant *v = variants::Find(QLatin1String(d.variant));
    QVERIFY(v);
    TDevicenode *record = windowtest::FreshDevice(m_records, *v, 950 + form);
    QVERIFY(record);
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

// A generated state: the programs of random input ports, one stored clash
// of a random kind between random owners. The window opens, shows every
// program and names the clash once (its PID and both owners); an unchanged
// Apply sends back what was stored; a rename and an Add of another input's
// programs pass; a program's PMT PID moved onto another owner's PID (another
// program's PMT PID, or the stored clash's PID) is refused and leaves the
// table.
void StoredClashProgramsTest::stepsBesideAGeneratedClash()
{
    QFETCH(int, row);
    const GeneratedRow &r = GeneratedRows()[std::size_t(row)];
    const Driver &d = clashwindows::Drivers()[std::size_t(r.driver)];
    const variants::Variant *v = variants::Find(QLatin1String(r.variant));
    QVERIFY(v);
    TDevicenode *record = windowtest::FreshDevice(m_records, *v, 1000 + row);
    QVERIFY(record);
    std::mt19937 rng(testseeds::Seed(r.seed * 7919u + unsigned(r.driver)));

    const std::optional<std::vector<int>> others = storeRandomPrograms(d, record, rng);
    QVERIFY2(others, "the device takes the programs of the ports added");
    mux::CaPidOwners ca;
    if (auto *m = clashwindows::as<TFrmMuxSCR>(DeviceWindowOf(record)))
        ca = muxscr::CaPidOwnersOf(m->data());
    std::vector<ClashKind> kinds{ClashKind::EmmOnPmt, ClashKind::PmtOnStream, ClashKind::StreamOnStream};
    if (ca.channelEmmPid != std::array<uint16_t, 2>{mux::NullPid, mux::NullPid})
        kinds.push_back(ClashKind::StreamOnChannelEmm);
    std::shuffle(kinds.begin(), kinds.end(), rng);
    MadeClash made;
    std::optional<std::pair<QByteArray, uint16_t>> block;
    const QByteArray stored = storedblocks::LoadBlock(record->IP, d.block, 65534);
    for (std::size_t k = 0; k < kinds.size() && !block; ++k) {
        made = {};
        block = clashwindows::StoredWith(d, stored, [&](mux::OutputTableImage &t) -> std::optional<uint16_t> {
            const std::optional<uint16_t> pid = makeClash(t, kinds[k], ca, rng, made);
            // One clash, on that PID: the line below must name it alone.
            const mux::PidClashes clashes = mux::StoredPidClashes(t, ca);
            return pid && clashes.size() == 1 && clashes.front().pid == *pid ? pid : std::nullopt;
        });
    }
    QVERIFY2(block, "a clash of some kind goes into the stored table");
    QVERIFY(storedblocks::StoreBlock(record->IP, d.block, block->first));
    const uint16_t pid = block->second;
    const QString state = QStringLiteral("%1 on PID %2").arg(QLatin1String(KindNames[int(made.kind)])).arg(pid);

    DeviceWindow *w = reopen(record);
    QVERIFY(w && !qobject_cast<GenericDeviceWindow *>(w));
    QCOMPARE(m_sink.progress.isEmpty() ? QString() : m_sink.progress.last(), QStringLiteral("Free"));
    QVERIFY2(m_sink.messages.size() == 1, qPrintable(state + QStringLiteral(": ") + m_sink.messages.join(QLatin1Char('|'))));
    const QString named = m_sink.messages.first();
    bool namesOwners = named.startsWith(QStringLiteral("PID %1: ").arg(pid)) && named.endsWith(Conflict)
                       && !named.contains(QLatin1Char('\n'));
    for (const QString &owner : made.owners)
        namesOwners = namesOwners && named.contains(owner);
    QVERIFY2(namesOwners, qPrintable(state + QStringLiteral(": ") + named));
    const std::vector<int> used = clashwindows::UsedSlots(d.output(w));
    QCOMPARE(d.programNodes(w), int(used.size()));

    const QStringList faults = unchanged::PressEveryApply(w, *v, record, m_sink, m_dir);
    QVERIFY2(faults.isEmpty(), qPrintable(state + QStringLiteral(":\n    ") + faults.join(QStringLiteral("\n    "))));

    // A rename of a random program.
    w = reopen(record);
    QVERIFY(w);
    const int renamed = Below(rng, int(used.size()));
    QVERIFY(d.openProgram(w, renamed));
    m_sink.messages.clear();
    d.serviceName(w)->setText(QStringLiteral("Renamed"));
    QVERIFY2(d.ok(w), qPrintable(state + QStringLiteral(": ") + m_sink.messages.join(QLatin1Char('|'))));
    QCOMPARE(clashwindows::ServiceName(d, w, used[std::size_t(renamed)]), QByteArray("Renamed"));

    // A program's PMT PID moved onto another program's PMT PID or onto the
    // stored clash's PID: a new owner there.
    std::vector<int> movable;
    for (std::size_t n = 0; n < used.size(); ++n)
        if ((d.output(w).pmtPid(used[n]) & 0x1FFF) != pid)
            movable.push_back(int(n));
    QVERIFY(!movable.empty());
    const int x = movable[std::size_t(Below(rng, int(movable.size())))];
    const int y = (x + 1 + Below(rng, int(used.size()) - 1)) % int(used.size());
    const uint16_t xPmt = d.output(w).pmtPid(used[std::size_t(x)]) & 0x1FFF;
    const uint16_t target = Below(rng, 2) ? pid : uint16_t(d.output(w).pmtPid(used[std::size_t(y)]) & 0x1FFF);
    QVERIFY(d.openProgram(w, x));
    TImpStringgrid *grid = d.grid(w);
    const int pmtRow = clashwindows::GridRow(*grid, QStringLiteral("PMT PID"));
    QVERIFY(pmtRow > 0);
    grid->SetCells(OutputColumn, pmtRow, QString::number(target));
    m_sink.messages.clear();
    QVERIFY2(!d.ok(w), qPrintable(state + QStringLiteral(": PMT PID %1 moved to %2 was taken").arg(xPmt).arg(target)));
    QVERIFY2(!m_sink.messages.isEmpty() && m_sink.messages.last().contains(Conflict),
             qPrintable(m_sink.messages.join(QLatin1Char('|'))));
    QCOMPARE(d.output(w).pmtPid(used[std::size_t(x)]) & 0x1FFF, xPmt);

    // An Add of the programs of the input ports not added yet.
    m_sink.messages.clear();
    for (int port : *others)
        d.add(w, port);
    QVERIFY2(m_sink.messages.filter(Conflict).isEmpty(),
             qPrintable(state + QStringLiteral(": ") + m_sink.messages.join(QLatin1Char('|'))));
    QVERIFY(clashwindows::UsedSlots(d.output(w)).size() > used.size());
}

QTEST_MAIN(StoredClashProgramsTest)
#include "stored_clash_programs_qtest.moc"
