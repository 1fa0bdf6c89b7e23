// The old multiplexer's lookup grid, on a window opened on the stand-in's
// default "Mux" with the blocks of the real loader: its cell editors, "Add",
// row moves, the cell check on selection and how it is laid out, the program
// sends and edits that judge it; and both multiplexers' grids after given-up
// Applies.
#include "core/windows/formutils.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/mux/oldmuxtexts.h"
#include "devices/mux/newmuxwindow.h"
#include "devices/mux/oldmuxwindow.h"
#include "core/network/netbridge.h"
#include "widgets/impinplaceedit.h"
#include "widgets/impstringgrid.h"
#include "tests/devices/lutframecases.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/clashwindows.h"
#include "tests/devices/support/oldmuxfixtures.h"
#include "tests/devices/support/retrysink.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/windowtestsupport.h"
#include "tests/support/seeds.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace mux;
namespace T = OldMuxTexts;

namespace {

QByteArray loadBlock(const TDevicenode &node, const char *block)
{
    QByteArray buffer(65534, '\0');
    qint32 size = qint32(buffer.size());
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), block, node.IP, buffer.data(), &size, nullptr))
        return {};
    return buffer.left(size);
}

} // namespace

class OldMuxLookupTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lookupCellEditorsFilterKeys();
    void lookupAddFramesTheRefusedCell();
    void lookupRowMoveSendsTheShownOrder();
    void lookupSelectionTellsEveryRefusedCell();
    void lookupPidTypedAboveTheRangeBecomesZero();
    void lookupGridShowsItsTitlesAndPortsWhole();
    void lookupRowOntoAProgramPidIsRefused();
    void remapJudgesTheGridAsShown_data();
    void remapJudgesTheGridAsShown();
    void givenUpAppliesLeaveTheGridOnTheHeldTable_data();
    void givenUpAppliesLeaveTheGridOnTheHeldTable();

private:
    std::unique_ptr<TFrmMux> open() { return OpenOnSimLoad<TFrmMux>(m_node, LoadMuxParams); }

    QTemporaryDir m_dir;
    RecordingSink m_sink;
    TDevicenode m_node;
};

void OldMuxLookupTest::init()
{
    QVERIFY(m_dir.isValid());
    UseFreshSimState(m_dir, QString::fromLatin1(QTest::currentTestFunction()));
    SetMainWindowSink(&m_sink);
    m_sink = {};
    m_node = SimOldMuxNode();
}

void OldMuxLookupTest::cleanup() { SetMainWindowSink(nullptr); }

void OldMuxLookupTest::lookupCellEditorsFilterKeys()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    TImpStringgrid *grid = w->lutGrid();
    for (const auto &[col, mode] : {std::pair{1, int(KeyFilterNone)}, std::pair{2, int(KeyFilterDecimal)}}) {
        grid->SetCurrentCell(col, 1);
        grid->ShowEditor();
        QTRY_VERIFY(grid->InplaceEditor());
        QCOMPARE(grid->InplaceEditor()->CellRule().keyMode, mode);
        grid->CommitEditor(grid->InplaceEditor());
    }
}

void OldMuxLookupTest::lookupAddFramesTheRefusedCell()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    QPushButton *add = nullptr;
    for (QPushButton *b : w->lutGrid()->parentWidget()->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Add"))
            add = b;
    QVERIFY(add);
    CheckLutAddFrames(*w->lutGrid(), [&] { add->click(); }, [&]() -> const auto & { return w->lutFrames(); });
}

// A lookup row dragged by its number goes to the device where it is shown.
void OldMuxLookupTest::lookupRowMoveSendsTheShownOrder()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    DragLastLutRowToTheTop(*w->lutGrid());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(w->applyParameters());
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    QList<int> inputPids, outputPids;
    for (const LutEntry &e : DecodeLut(loadBlock(m_node, "MuxLut"))) {
        inputPids << e.inputPid;
        outputPids << e.outputPid;
    }
    QCOMPARE(inputPids, (QList<int>{102, 100, 101}));
    QCOMPARE(outputPids, (QList<int>{202, 200, 201}));
}

// Moving to another lookup cell checks every PID cell: each refused cell is
// told by its own message and becomes "0".
void OldMuxLookupTest::lookupSelectionTellsEveryRefusedCell()
{
    auto w = open();
    QVERIFY(w);
    TImpStringgrid *grid = w->lutGrid();
    grid->SetCells(1, 1, QStringLiteral("ASI 1"));
    grid->SetCells(2, 1, QStringLiteral("9000"));
    grid->SetCells(3, 1, QStringLiteral("x"));
    m_sink.shown.clear();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    grid->setCurrentIndex(grid->model()->index(0, 2));
    QCOMPARE(m_sink.shown,
             (QStringList{QStringLiteral("Exceed ValueRange 0~8191"), QStringLiteral("Param Format Error")}));
    QCOMPARE(grid->Cells(2, 1), QStringLiteral("0"));
    QCOMPARE(grid->Cells(3, 1), QStringLiteral("0"));
}

// A PID above 8191 typed into a lookup cell is committed; selecting another
// cell tells it and puts "0" into the cell.
void OldMuxLookupTest::lookupPidTypedAboveTheRangeBecomesZero()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    TImpStringgrid *grid = w->lutGrid();
    m_sink.shown.clear();
    QVERIFY(TypeIntoCellAndClickAnother(*grid, 2, 1, QStringLiteral("9999"), 3));
    QCOMPARE(m_sink.shown, QStringList{QStringLiteral("Exceed ValueRange 0~8191")});
    QCOMPARE(grid->Cells(2, 1), QStringLiteral("0"));
}

// At the width a 1024 x 768 screen leaves the window, the lookup grid shows
// every column title whole, and its port list draws each name on its line.
void OldMuxLookupTest::lookupGridShowsItsTitlesAndPortsWhole()
{
    auto w = open();
    QVERIFY(w);
    w->resize(700, 560);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(ShowsEveryColumn(*w->lutGrid()));
    QVERIFY(PickListLinesHoldTheirText(*w->lutGrid()));
}


// A lookup row onto the video PID of an output program is a second owner of
// that PID: "Add" adds no row, "Apply Parameters" sends nothing and names
// both owners; the device keeps its lookup table.
void OldMuxLookupTest::lookupRowOntoAProgramPidIsRefused()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    // A program of input 1 on the output, its video on 0x300.
    oldmuxtest::UseSlot(w->tables().output, 0, 0, 1, {{2, 0x300}});
    const QByteArray storedLut = loadBlock(m_node, "MuxLut");
    TImpStringgrid *grid = w->lutGrid();
    grid->SetCells(1, 1, QStringLiteral("ASI 2"));
    grid->SetCells(2, 1, QStringLiteral("4000"));
    grid->SetCells(3, 1, QString::number(0x300));
    const int rows = grid->RowCount();
    QPushButton *add = nullptr;
    for (QPushButton *b : grid->parentWidget()->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Add"))
            add = b;
    QVERIFY(add);
    const QString refusal = QStringLiteral("P1:VID PID Output Value, Lut 1:Output PID:Conflict With Other PID!");
    m_sink = {};
    add->click();
    QCOMPARE(grid->RowCount(), rows);
    QCOMPARE(m_sink.shown.size(), qsizetype(1));
    QVERIFY2(m_sink.shown[0].endsWith(refusal), qPrintable(m_sink.shown[0]));

    m_sink = {};
    QVERIFY(!w->applyParameters());
    QVERIFY(!w->operationRunning());
    QCOMPARE(loadBlock(m_node, "MuxLut"), storedLut);
    QVERIFY(std::any_of(m_sink.shown.begin(), m_sink.shown.end(), [&](const QString &m) { return m.endsWith(refusal); }));

    // The row left for another cell: told, and its output PID cleared for
    // another value.
    m_sink = {};
    grid->setCurrentIndex(grid->model()->index(0, 3));
    grid->setCurrentIndex(grid->model()->index(0, 2));
    QCOMPARE(grid->Cells(3, 1), QString());
    QCOMPARE(m_sink.shown, QStringList{refusal});
}

// "Remap PID" renumbers the programs against the lookup rows the grid
// shows: a row deleted in the grid (not yet applied) owns nothing, a row
// typed in and not applied owns its PID and is named with the program.
void OldMuxLookupTest::remapJudgesTheGridAsShown_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("row held, deleted in the grid") << true;
    QTest::newRow("row typed in, not applied") << false;
}

void OldMuxLookupTest::remapJudgesTheGridAsShown()
{
    QFETCH(bool, held);
    const clashwindows::Driver &d = clashwindows::Drivers()[0];
    const auto addOne = [&](TFrmMux *w) {
        for (int p = 0; p < w->inputTree()->topLevelItemCount() && d.output(w).usedCount() == 0; ++p)
            d.add(w, p);
        return d.output(w).usedCount() > 0;
    };
    // The PMT PID "Remap PID" gives the first program, on a device of its own.
    uint16_t remapped = 0;
    {
        UseFreshSimState(m_dir, QStringLiteral("remapProbe"));
        auto probe = open();
        QVERIFY(probe && addOne(probe.get()));
        probe->remapPids();
        remapped = d.output(probe.get()).pmtPid(0) & 0x1FFF;
        QVERIFY(remapped >= 32);
    }
    UseFreshSimState(m_dir, QStringLiteral("remap") + QString::number(int(held)));
    if (held)
        QVERIFY(storedblocks::StoreBlock(m_node.IP, "MuxLut", EncodeLut({{0, 0, 4001, remapped}})));
    auto w = open();
    QVERIFY(w);
    w->show();
    TImpStringgrid *grid = w->lutGrid();
    SetGridCells(*grid, GridRows{GridCells(*grid).value(0),
                                 held ? QStringList{QStringLiteral("1"), {}, {}, {}}
                                      : QStringList{QStringLiteral("1"), QStringLiteral("ASI 1"), QStringLiteral("4001"),
                                                    QString::number(remapped)}});
    QVERIFY(addOne(w.get()));
    // Away from the remapped PID first, so the renumbering is what meets the row.
    QVERIFY(d.openProgram(w.get(), 0));
    d.grid(w.get())->SetCells(3, 2, QStringLiteral("4002"));
    QVERIFY(d.ok(w.get()));
    m_sink = {};
    w->remapPids();
    const bool taken = (d.output(w.get()).pmtPid(0) & 0x1FFF) == remapped;
    QCOMPARE(taken, held);
    const QStringList refusals = m_sink.shown.filter(QStringLiteral("Conflict With Other PID!"));
    QCOMPARE(refusals.size(), held ? 0 : 1);
    if (!held)
        QVERIFY2(refusals[0].contains(QStringLiteral(", Lut 1:Output PID")), qPrintable(refusals[0]));
}

// Generated given-up Applies of the lookup table, on the old multiplexer
// ("Apply Parameters") and the new one ("Apply ", port 1's grid): fixed
// seeds pick, step by step, another console writing the device's lookup
// table, the operator typing rows into the grid, and the Apply going through
// or with the lookup table's or the parameter block's Set refused or its
// answer lost, retry No. After every Apply the window holds the device's
// table, and the grid shows it, unless the operator typed rows the device
// did not take: those stay for the next Apply.
namespace {

constexpr unsigned GivenUpSeed = 5107;
constexpr int GivenUpSequences = 6;
constexpr int GivenUpSteps = 10;

// Up to three rows from input ports `firstPort` to `lastPort` onto output
// PIDs no program of the stand-in's output holds.
std::vector<LutEntry> RandomLut(std::mt19937 &rng, int firstPort, int lastPort)
{
    std::vector<LutEntry> rows;
    const int n = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < n; ++i)
        rows.push_back({uint8_t(std::uniform_int_distribution<int>(firstPort, lastPort)(rng)), 0,
                        uint16_t(4000 + std::uniform_int_distribution<int>(0, 99)(rng)),
                        uint16_t(7000 + 100 * i + std::uniform_int_distribution<int>(0, 99)(rng))});
    return rows;
}

// The rows of output port 1 (the old multiplexer's only output).
std::vector<LutEntry> FirstPort(std::vector<LutEntry> lut)
{
    std::erase_if(lut, [](const LutEntry &e) { return e.outputPort != 0; });
    return lut;
}

// One window as the sequences drive it: "ASI 1" names input port `firstPort`.
struct LutWindow {
    const char *lutBlock;
    const char *paramBlock;
    int firstPort, lastPort;
    TDevicenode (*node)();
    bool (*load)(const TDevicenode &, LoadResult &, const StopFlag &);
    std::function<std::unique_ptr<DeviceWindow>(TDevicenode &)> open;
    std::function<TImpStringgrid *(DeviceWindow *)> grid;
    std::function<bool(DeviceWindow *)> apply;
    std::function<std::vector<LutEntry>(DeviceWindow *)> held;
};

const LutWindow &LutWindowOf(int kind)
{
    static const LutWindow oldMux{
        "MuxLut", "MuxParam", 0, 7, SimOldMuxNode, LoadMuxParams,
        [](TDevicenode &n) -> std::unique_ptr<DeviceWindow> { return OpenOnSimLoad<TFrmMux>(n, LoadMuxParams); },
        [](DeviceWindow *w) { return dynamic_cast<TFrmMux *>(w)->lutGrid(); },
        [](DeviceWindow *w) { return dynamic_cast<TFrmMux *>(w)->applyParameters(); },
        [](DeviceWindow *w) {
            const TFrmMux *m = dynamic_cast<TFrmMux *>(w);
            return m->tables().hasLut ? m->tables().lut : std::vector<LutEntry>{};
        }};
    static const LutWindow newMuxWindow{
        "NewMuxLut", "NewMuxParam", 0, 7, SimNewMuxNode, LoadNewMuxParams,
        [](TDevicenode &n) -> std::unique_ptr<DeviceWindow> { return OpenOnSimLoad<TFrmNewMux>(n, LoadNewMuxParams); },
        [](DeviceWindow *w) { return dynamic_cast<TFrmNewMux *>(w)->portPage(0).lut; },
        [](DeviceWindow *w) { return dynamic_cast<TFrmNewMux *>(w)->apply(); },
        [](DeviceWindow *w) { return DecodeLut(dynamic_cast<TFrmNewMux *>(w)->lutBlock()); }};
    static const std::array<const LutWindow *, 2> windows{&oldMux, &newMuxWindow};
    return *windows[std::size_t(kind)];
}

} // namespace

void OldMuxLookupTest::givenUpAppliesLeaveTheGridOnTheHeldTable_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Mux") << 0;
    QTest::newRow("NewMux") << 1;
}

void OldMuxLookupTest::givenUpAppliesLeaveTheGridOnTheHeldTable()
{
    QFETCH(int, kind);
    const LutWindow &lw = LutWindowOf(kind);
    const auto entriesOf = [&](const GridRows &rows) { return MuxGridLookup(rows, lw.firstPort).lut; };
    const auto randomLut = [&](std::mt19937 &rng) { return RandomLut(rng, lw.firstPort, lw.lastPort); };
    m_node = lw.node();
    muxsteps::Sink sink;
    SetMainWindowSink(&sink);
    const QString lut = QLatin1String(lw.lutBlock);
    const QString failures[] = {{}, QStringLiteral(R"("block":"%1")").arg(lut),
                                QStringLiteral(R"("block":"%1","answerLost":true)").arg(lut),
                                QStringLiteral(R"("block":"%1")").arg(QLatin1String(lw.paramBlock))};
    for (int q = 0; q < testseeds::Count(GivenUpSequences); ++q) {
        const unsigned seed = testseeds::Seed(GivenUpSeed + unsigned(q));
        std::mt19937 rng(seed);
        UseFreshSimState(m_dir, QStringLiteral("givenUp%1-%2").arg(kind).arg(seed));
        QVERIFY(storedblocks::StoreBlock(m_node.IP, lw.lutBlock, EncodeLut(randomLut(rng))));
        std::unique_ptr<DeviceWindow> w = lw.open(m_node);
        QVERIFY(w);
        TImpStringgrid *grid = lw.grid(w.get());
        std::optional<GridRows> typed; // rows typed since the grid last showed the held table
        QStringList steps;
        for (int step = 0; step < GivenUpSteps; ++step) {
            // Typed rows are rarer: an untyped grid is the one a read-back redraws.
            switch (std::discrete_distribution<int>({2, 1, 2})(rng)) {
            case 0: {
                const std::vector<LutEntry> other = randomLut(rng);
                steps << QStringLiteral("another console writes %1 rows").arg(other.size());
                QVERIFY(storedblocks::StoreBlock(m_node.IP, lw.lutBlock, EncodeLut(other)));
                continue;
            }
            case 1: {
                GridRows rows = MuxLutGridRows(randomLut(rng), lw.firstPort);
                rows[0] = GridCells(*grid).value(0);
                steps << QStringLiteral("%1 rows typed").arg(entriesOf(rows).size());
                SetGridCells(*grid, rows);
                typed = GridCells(*grid);
                continue;
            }
            default: break;
            }
            const int failure = std::uniform_int_distribution<int>(0, 3)(rng);
            steps << QStringLiteral("Apply, failure %1").arg(failure);
            const QString trace = QStringLiteral("seed %1: %2").arg(seed).arg(steps.join(QStringLiteral("; ")));
            if (!failures[failure].isEmpty())
                QVERIFY(SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set",%2})")
                                       .arg(m_node.IP, failures[failure])
                                       .toUtf8()
                                       .constData()));
            sink.retry = ResultNo;
            QVERIFY2(lw.apply(w.get()), qPrintable(trace + QLatin1Char('|') + sink.shown.join(QLatin1Char('|'))));
            QVERIFY2(QTest::qWaitFor([&] { return !w->operationRunning(); }, 15000), qPrintable(trace));
            QVERIFY(SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(m_node.IP).toUtf8().constData()));
            if (std::exchange(sink.refreshed, false)) {
                LoadResult load;
                QVERIFY(lw.load(m_node, load, MakeStopFlag()));
                w->takeLoad(std::move(load));
            }
            const std::vector<LutEntry> device = DecodeLut(loadBlock(m_node, lw.lutBlock));
            QVERIFY2(lw.held(w.get()) == device, qPrintable(trace));
            if (typed && entriesOf(*typed) != FirstPort(device)) {
                QVERIFY2(GridCells(*grid) == *typed, qPrintable(trace));
                continue;
            }
            typed.reset();
            QVERIFY2(entriesOf(GridCells(*grid)) == FirstPort(device), qPrintable(trace));
        }
    }
    SetMainWindowSink(&m_sink);
}

QTEST_MAIN(OldMuxLookupTest)
#include "oldmux_lookup_qtest.moc"
