// Generated lookup rows on the IP encoder-multiplexer window, opened on the
// stand-in's device with the blocks of the real loader.
//
// Each seed runs a few rounds. A round may add an input port's programs to
// the output and ticks or unticks "NIT:" and "SDT:"; then two to four rows
// are typed into the lookup grid, each onto a PID of its own drawn from:
// a free PID, the NIT's or the SDT's (whatever their boxes say), or a PID
// the output's programs or EMM entries carry. The cursor then leaves one
// row for another. The oracle, from the output program block decoded here:
// the row left is emptied, with the clash told, exactly when its own output
// PID has another owner as shown (a program, an EMM entry, a table whose
// box is ticked); every other row stays as typed.
// Seeds through ZEVU_SEEDS (tests/support/seeds.h).

#include "core/operations/initialloads.h"
#include "devices/common/deviceframe.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/muxscrblocks.h"
#include "tests/support/seeds.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <random>
#include <set>

namespace B = muxscrblocks;
using Random = std::mt19937;

namespace {

constexpr int kSequences = 6;
constexpr int kRounds = 6;
constexpr int kNitBox = 2, kSdtBox = 3;  // the basic page's enable boxes

int Below(Random &r, int n) { return int(r() % unsigned(n)); }

// The PIDs the output's programs and EMM entries carry, from the output
// program block decoded on the test's side.
std::set<int> OutputPids(const QByteArray &block)
{
    std::set<int> pids;
    const std::optional<B::OutputBlock> out = B::DecodeOutput(block);
    if (!out)
        return pids;
    for (const B::OutputSlot &slot : out->programs) {
        pids.insert(int(slot.pmtPid & 0x1FFF));
        if ((slot.inputPcr & 0x1FFF) > 0 && (slot.inputPcr & 0x1FFF) < 0x1FFF)
            pids.insert(int(slot.outputPcr & 0x1FFF));
        for (const B::OutputSlot::Pid &pid : slot.pids)
            if (!(pid.outputPid & 0x4000))
                pids.insert(int(pid.outputPid & 0x1FFF));
    }
    for (const B::OutputEmm &e : out->emms)
        pids.insert(int(e.outputPid & 0x1FFF));
    pids.erase(0x1FFF);
    return pids;
}

}  // namespace

class GeneratedIPEncMuxLookupTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowLeftJudgedByItsOwnPid_data();
    void rowLeftJudgedByItsOwnPid();

private:
    // What the rounds met: rows left, emptied, and free rows left beside
    // another row's clash.
    struct Tally {
        int left = 0, emptied = 0, freeBesideClash = 0;
    };
    QStringList sequence(uint32_t capability, uint32_t seed, Tally &tally);

    QTemporaryDir m_dir;
    RecordingSink m_sink;
    TDevicenode m_node;
};

void GeneratedIPEncMuxLookupTest::init()
{
    QVERIFY(m_dir.isValid());
    UseFreshSimState(m_dir, QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    SetMainWindowSink(&m_sink);
    m_sink = {};
    DeviceFrame::SetOperationStarter([](DeviceFrame &, OperationArgs) { return true; });
}

void GeneratedIPEncMuxLookupTest::cleanup()
{
    DeviceFrame::SetOperationStarter(nullptr);
    SetMainWindowSink(nullptr);
}

void GeneratedIPEncMuxLookupTest::rowLeftJudgedByItsOwnPid_data()
{
    QTest::addColumn<uint32_t>("capability");
    QTest::newRow("ten ASI inputs") << uint32_t(0x1000);
    QTest::newRow("four encoders") << uint32_t(0x1004);
}

void GeneratedIPEncMuxLookupTest::rowLeftJudgedByItsOwnPid()
{
    QFETCH(uint32_t, capability);
    Tally tally;
    for (int n = 0; n < testseeds::Count(kSequences); ++n) {
        const uint32_t seed = testseeds::Seed(uint32_t(91000 + capability + n));
        const QStringList faults = sequence(capability, seed, tally);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
    }
    qInfo("%d rows left: %d emptied, %d free beside another row's clash", tally.left, tally.emptied,
          tally.freeBesideClash);
    // The draws reach both outcomes, and the free row beside a clash.
    QVERIFY(tally.emptied > 0 && tally.emptied < tally.left && tally.freeBesideClash > 0);
}

QStringList GeneratedIPEncMuxLookupTest::sequence(uint32_t capability, uint32_t seed, Tally &tally)
{
    m_node = SimIPEncMuxNode(capability);
    LoadResult load;
    if (!LoadIPEncMuxParams(m_node, load, MakeStopFlag()))
        return {QStringLiteral("the device's blocks did not load")};
    auto w = std::make_unique<TFrmIPEncMux>();
    w->bindNode(&m_node);
    w->takeLoad(std::move(load));
    Random random(seed);
    TImpStringgrid *grid = w->lutPage()->grid();
    const bool encoders = w->encoders();
    QStringList steps;
    const auto fault = [&](const QString &what) {
        return QStringList{QStringLiteral("seed %1; steps: %2").arg(seed).arg(steps.join(QStringLiteral("; "))), what};
    };
    for (int round = 0; round < kRounds; ++round) {
        // The grid emptied, so that an Add meets no typed row.
        {
            const QSignalBlocker quiet(grid->selectionModel());
            SetGridCells(*grid, GridRows{GridCells(*grid).value(0), {QStringLiteral("1"), {}, {}, {}}});
        }
        if (Below(random, 3) == 0) {
            std::vector<QTreeWidgetItem *> ports;
            for (int p = 0; p < w->inputTree()->topLevelItemCount(); ++p)
                if (w->inputTree()->topLevelItem(p)->childCount() > 0)
                    ports.push_back(w->inputTree()->topLevelItem(p));
            if (!ports.empty()) {
                QTreeWidgetItem *port = ports[std::size_t(Below(random, int(ports.size())))];
                w->inputTree()->clearSelection();
                port->setSelected(true);
                w->addSelectedPrograms();
                steps << QStringLiteral("%1 added").arg(port->text(0));
            }
        }
        const bool nit = Below(random, 2) == 1, sdt = Below(random, 2) == 1;
        w->basicPage()->enableBox(kNitBox)->setChecked(nit);
        w->basicPage()->enableBox(kSdtBox)->setChecked(sdt);
        mux::OutputTSTable table = w->data().mux.output();
        const std::set<int> carried = OutputPids(mux::BuildOutputBlock(table).value_or(QByteArray()));
        const auto owned = [&](int pid) { return carried.count(pid) || (pid == 16 && nit) || (pid == 17 && sdt); };

        // Rows onto PIDs of their own: free, a table's, or the output's.
        const int count = 2 + Below(random, 3);
        std::set<int> taken;
        GridRows rows{GridCells(*grid).value(0)};
        QStringList typed;
        for (int r = 1; r <= count; ++r) {
            int pid = 0;
            do {
                const int kind = Below(random, 3);
                if (kind == 1)
                    pid = 16 + Below(random, 2);
                else if (kind == 2 && !carried.empty())
                    pid = *std::next(carried.begin(), Below(random, int(carried.size())));
                else
                    pid = 7000 + Below(random, 1000);
            } while (taken.count(pid));
            taken.insert(pid);
            rows.append({QString::number(r), ipencmux::LutPortText(encoders ? 8 : 0, encoders),
                          QString::number(4000 + r), QString::number(pid)});
            typed << QString::number(pid);
        }
        const int left = 1 + Below(random, count);
        const int next = left == count ? 1 : left + 1;
        steps << QStringLiteral("NIT %1, SDT %2; rows onto %3; row %4 left")
                     .arg(QLatin1String(nit ? "on" : "off"), QLatin1String(sdt ? "on" : "off"), typed.join(QLatin1Char(',')))
                     .arg(left);
        {
            const QSignalBlocker quiet(grid->selectionModel());
            SetGridCells(*grid, rows);
            grid->SetCurrentCell(3, left);
        }
        m_sink.shown.clear();
        grid->SetCurrentCell(1, next);
        const bool told = m_sink.shown.join(QLatin1Char('|')).contains(QStringLiteral("Conflict With Other PID"));
        const bool wantEmptied = owned(typed[left - 1].toInt());
        for (int r = 1; r <= count; ++r) {
            const QString now = grid->Cells(3, r);
            const QString want = r == left && wantEmptied ? QString() : typed[r - 1];
            if (now != want)
                return fault(QStringLiteral("row %1 (onto %2, %3) reads \"%4\" after row %5 was left: %6")
                                 .arg(r)
                                 .arg(typed[r - 1], QLatin1String(owned(typed[r - 1].toInt()) ? "owned" : "free"), now)
                                 .arg(left)
                                 .arg(m_sink.shown.join(QLatin1Char('|'))));
        }
        if (told != wantEmptied)
            return fault(QStringLiteral("leaving row %1 %2 a clash: %3")
                             .arg(left)
                             .arg(QLatin1String(told ? "told" : "did not tell"), m_sink.shown.join(QLatin1Char('|'))));
        ++tally.left;
        tally.emptied += wantEmptied ? 1 : 0;
        if (!wantEmptied && std::any_of(typed.begin(), typed.end(), [&](const QString &t) { return owned(t.toInt()); }))
            ++tally.freeBesideClash;
    }
    return {};
}

QTEST_MAIN(GeneratedIPEncMuxLookupTest)
#include "generated_ipencmux_lookup_qtest.moc"
