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
#include "tests/devices/support/muxblockdecode.h"
#include "tests/devices/support/muxownersteps.h"
#include "tests/devices/support/oldmuxfixtures.h"
#include "tests/devices/support/retrysink.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/windowtestsupport.h"
#include "tests/support/seeds.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <optional>
#include <random>
#include <tuple>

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
    void lookupRowJudgedByItsOwnPid_data();
    void lookupRowJudgedByItsOwnPid();
    void heldAndShownRowsJudgedAlikeByPageAndApplyProgram_data();
    void heldAndShownRowsJudgedAlikeByPageAndApplyProgram();
    void heldAndShownTablesJudgedAlikeByAddAndApplyProgram_data();
    void heldAndShownTablesJudgedAlikeByAddAndApplyProgram();
    void remapJudgesTheHeldAndShownRows_data();
    void remapJudgesTheHeldAndShownRows();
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
// both owners; the device keeps its lookup table; the row left is named
// first.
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

    // The row left for another cell: told, naming the row first, and its
    // output PID cleared for another value.
    m_sink = {};
    grid->setCurrentIndex(grid->model()->index(0, 3));
    grid->setCurrentIndex(grid->model()->index(0, 2));
    QCOMPARE(grid->Cells(3, 1), QString());
    QCOMPARE(m_sink.shown, QStringList{QStringLiteral("Lut 1:Output PID, P1:VID PID Output Value:Conflict With Other PID!")});
}

// "Remap PID" renumbers the programs against the lookup rows the grid
// shows and those the device holds: a row deleted in the grid (not yet
// applied) still owns its PID, as a row typed in and not applied does; the
// renumbering is refused, naming the row with the program.
void OldMuxLookupTest::remapJudgesTheHeldAndShownRows_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("row held, deleted in the grid") << true;
    QTest::newRow("row typed in, not applied") << false;
}

void OldMuxLookupTest::remapJudgesTheHeldAndShownRows()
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
    QCOMPARE(d.output(w.get()).pmtPid(0) & 0x1FFF, 4002);
    const QStringList refusals = m_sink.shown.filter(QStringLiteral("Conflict With Other PID!"));
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusals[0].contains(QStringLiteral(", Lut 1:Output PID")), qPrintable(refusals[0]));
}

// Generated given-up Applies of the lookup table, on the old multiplexer
// ("Apply Parameters") and the new one ("Apply ", port 1's grid): fixed
// seeds pick, step by step, another console writing the device's lookup
// table, the operator typing rows into the grid, and the Apply going through
// or with the lookup table's or the parameter block's Set refused or its
// answer lost, retry No; on the new multiplexer, whose lookup table goes out
// before its parameters, the parameters may be refused with the read-back cut
// before the table (the table taken, and never read back). After every Apply
// the window holds the device's table, and the grid shows it, unless the
// operator typed rows the device did not take: those stay for the next Apply.
// The sequences are long enough for a table applied, then rewritten by
// another console, to meet a given-up Apply's read-back.
namespace {

constexpr unsigned GivenUpSeed = 5107;
constexpr int GivenUpSequences = 10;
constexpr int GivenUpSteps = 20;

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
    // The read-back's bitrates, read before the lookup table; empty where
    // the lookup table does not go out before the parameters.
    const char *readBackBeforeLut;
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
        "MuxLut", "MuxParam", "", 0, 7, SimOldMuxNode, LoadMuxParams,
        [](TDevicenode &n) -> std::unique_ptr<DeviceWindow> { return OpenOnSimLoad<TFrmMux>(n, LoadMuxParams); },
        [](DeviceWindow *w) { return dynamic_cast<TFrmMux *>(w)->lutGrid(); },
        [](DeviceWindow *w) { return dynamic_cast<TFrmMux *>(w)->applyParameters(); },
        [](DeviceWindow *w) {
            const TFrmMux *m = dynamic_cast<TFrmMux *>(w);
            return m->tables().hasLut ? m->tables().lut : std::vector<LutEntry>{};
        }};
    static const LutWindow newMuxWindow{
        "NewMuxLut", "NewMuxParam", "NewMuxBitRate", 0, 7, SimNewMuxNode, LoadNewMuxParams,
        [](TDevicenode &n) -> std::unique_ptr<DeviceWindow> { return OpenOnSimLoad<TFrmNewMux>(n, LoadNewMuxParams); },
        [](DeviceWindow *w) { return dynamic_cast<TFrmNewMux *>(w)->portPage(0).lut; },
        [](DeviceWindow *w) { return dynamic_cast<TFrmNewMux *>(w)->apply(); },
        [](DeviceWindow *w) { return DecodeLut(dynamic_cast<TFrmNewMux *>(w)->lutBlock()); }};
    static const std::array<const LutWindow *, 2> windows{&oldMux, &newMuxWindow};
    return *windows[std::size_t(kind)];
}

} // namespace

// Both multiplexers' lookup grids, row 1 typed and left (or "Add" pressed)
// while the window shows a clash of another owner: an input's EMM on 17,
// taken while "SDT:" was unticked on a device that sends no SDT, with
// "SDT:" ticked again; grid row 2
// onto 16, typed while "NIT:" was unticked, with "NIT:" ticked again; or
// grid rows 2 and 3 typed onto one PID. A row left is judged by its own
// output PID: free, it stays; onto the PAT's PID, or the PID rows 2 and 3
// share, it is emptied and told as its own clash, named first. "Add"
// judges every row the grid holds: row 2 onto the NIT's PID keeps the grid
// from growing.
namespace {

enum class Elsewhere { EmmOnSdt, RowOnNit, RowsClash };

struct OwnPidCase {
    const char *name;
    int window; // LutWindowOf
    Elsewhere elsewhere;
    bool add;   // "Add" pressed, else row 1 left
    int rowPid; // row 1's output PID
    const char *told; // the refusal, after the grid's "Port 1 " on the new multiplexer; none: no clash told
};

const OwnPidCase kOwnPidCases[] = {
    {"Mux EMM on SDT, free row left", 0, Elsewhere::EmmOnSdt, false, 4000, nullptr},
    {"Mux EMM on SDT, row onto PAT left", 0, Elsewhere::EmmOnSdt, false, 0, "Lut 1:Output PID, PAT PID 0"},
    {"Mux EMM on SDT, Add after a free row", 0, Elsewhere::EmmOnSdt, true, 4000, nullptr},
    {"Mux EMM on SDT, Add after a row onto PAT", 0, Elsewhere::EmmOnSdt, true, 0, "Lut 1:Output PID, PAT PID 0"},
    {"Mux row 2 on NIT, free row left", 0, Elsewhere::RowOnNit, false, 4000, nullptr},
    {"Mux row 2 on NIT, row onto PAT left", 0, Elsewhere::RowOnNit, false, 0, "Lut 1:Output PID, PAT PID 0"},
    {"Mux row 2 on NIT, Add", 0, Elsewhere::RowOnNit, true, 4000, "Lut 2:Output PID, NIT PID 16"},
    {"NewMux EMM on SDT, free row left", 1, Elsewhere::EmmOnSdt, false, 4000, nullptr},
    {"NewMux EMM on SDT, row onto PAT left", 1, Elsewhere::EmmOnSdt, false, 0, "Lut 1:Output PID, PAT PID 0"},
    {"NewMux EMM on SDT, Add after a free row", 1, Elsewhere::EmmOnSdt, true, 4000, nullptr},
    {"NewMux row 2 on NIT, free row left", 1, Elsewhere::RowOnNit, false, 4000, nullptr},
    {"NewMux row 2 on NIT, Add", 1, Elsewhere::RowOnNit, true, 4000, "Lut 2:Output PID, NIT PID 16"},
    {"Mux rows 2 and 3 clash, row onto them left", 0, Elsewhere::RowsClash, false, 4000, "Lut 1:Output PID, Lut 2:Output PID"},
    {"Mux rows 2 and 3 clash, free row left", 0, Elsewhere::RowsClash, false, 4005, nullptr},
    {"Mux rows 2 and 3 clash, Add", 0, Elsewhere::RowsClash, true, 4005, "Lut 3:Output PID, Lut 2:Output PID"},
    {"NewMux rows 2 and 3 clash, row onto them left", 1, Elsewhere::RowsClash, false, 4000, "Lut 1:Output PID, Port 1 Lut 2:Output PID"},
    {"NewMux rows 2 and 3 clash, free row left", 1, Elsewhere::RowsClash, false, 4005, nullptr},
};

// The sheet's "NIT:" (2) or "SDT:" (3), the input tree and "Add" of the
// first output port's page.
struct OwnPidControls {
    QCheckBox *box[4]{};
    QTreeWidget *inputTree = nullptr;
    std::function<void()> addInput;
    std::function<void()> addRow;
};

OwnPidControls ControlsOf(DeviceWindow *w)
{
    OwnPidControls c;
    if (auto *m = dynamic_cast<TFrmMux *>(w)) {
        for (int b = 0; b < 4; ++b)
            c.box[b] = m->enableBox(b);
        c.inputTree = m->inputTree();
        c.addInput = [m] { m->addSelected(); };
        for (QPushButton *b : m->lutGrid()->parentWidget()->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("Add"))
                c.addRow = [b] { b->click(); };
        return c;
    }
    auto *m = dynamic_cast<TFrmNewMux *>(w);
    const TFrmNewMux::PortPage &page = m->portPage(0);
    for (int b = 0; b < 4; ++b)
        c.box[b] = page.enables[std::size_t(b)];
    c.inputTree = page.inputTree;
    c.addInput = [m, &page] {
        page.outputTree->clearSelection();
        m->addSelectedPrograms(0);
    };
    c.addRow = [&page] { page.lutAdd->click(); };
    return c;
}

// `param` (the "MuxParam" or "NewMuxParam" block) with enable bit `bit` of
// output port 1 set to `on`; nothing when the block holds no such port.
std::optional<QByteArray> WithEnable(QByteArray param, bool newMux, int bit, bool on)
{
    const auto set = [&](uint8_t enables) { return uint8_t(on ? enables | 1u << bit : enables & ~(1u << bit)); };
    if (!newMux) {
        constexpr qsizetype EnablesAt = 6;
        if (param.size() <= EnablesAt)
            return std::nullopt;
        param[EnablesAt] = char(set(uint8_t(param[EnablesAt])));
        return param;
    }
    std::optional<PortParam> port = ReadPortParam(param, 0);
    if (!port)
        return std::nullopt;
    port->enables = set(port->enables);
    if (!WritePortParam(param, 0, *port))
        return std::nullopt;
    return param;
}

bool HoldsEmmOn(const OutputTableImage &out, int pid)
{
    for (int e = 0; e < out.emmCount(); ++e)
        if ((out.emm(e).outputEmmPid & 0x1FFF) == pid)
            return true;
    return false;
}

} // namespace

void OldMuxLookupTest::lookupRowJudgedByItsOwnPid_data()
{
    QTest::addColumn<int>("n");
    for (int n = 0; n < int(std::size(kOwnPidCases)); ++n)
        QTest::newRow(kOwnPidCases[n].name) << n;
}

void OldMuxLookupTest::lookupRowJudgedByItsOwnPid()
{
    QFETCH(int, n);
    const OwnPidCase &c = kOwnPidCases[n];
    const LutWindow &lw = LutWindowOf(c.window);
    m_node = lw.node();
    UseFreshSimState(m_dir, QStringLiteral("ownPid%1").arg(n));
    if (c.elsewhere == Elsewhere::EmmOnSdt) {
        // The device sends no SDT: an EMM PID may go onto 17 while "SDT:" is unticked.
        const std::optional<QByteArray> param = WithEnable(loadBlock(m_node, lw.paramBlock), c.window == 1, 3, false);
        QVERIFY(param && storedblocks::StoreBlock(m_node.IP, lw.paramBlock, *param));
    }
    std::unique_ptr<DeviceWindow> w = lw.open(m_node);
    QVERIFY(w);
    w->show();
    const OwnPidControls k = ControlsOf(w.get());
    QVERIFY(k.box[2] && k.box[3] && k.inputTree && k.addRow);
    TImpStringgrid *grid = lw.grid(w.get());
    const QStringList titles = GridCells(*grid).value(0);
    const QStringList row1{QStringLiteral("1"), QStringLiteral("ASI 1"), QStringLiteral("4001"), QString::number(c.rowPid)};
    const clashwindows::Driver &d = clashwindows::Drivers()[std::size_t(c.window)];
    if (c.elsewhere == Elsewhere::EmmOnSdt) {
        // Input port 4's EMM PIDs j = 0..9 go out on 8200 + j past 13 bits: j = 9 on 17.
        constexpr int Input = 4;
        std::vector<uint16_t> pids;
        for (int j = 0; j <= 9; ++j)
            pids.push_back(muxsteps::EmmInputPid(Input, j));
        k.box[3]->setChecked(false);
        const auto addEmms = [&](auto &inputs) { return muxsteps::AddInputEmms(k.inputTree, inputs, Input, pids, k.addInput); };
        auto *old = dynamic_cast<TFrmMux *>(w.get());
        QVERIFY(old ? addEmms(old->tables().inputs) : addEmms(dynamic_cast<TFrmNewMux *>(w.get())->tables().inputs));
        QVERIFY2(HoldsEmmOn(d.output(w.get()), 17), qPrintable(m_sink.shown.join(QLatin1Char('|'))));
        k.box[3]->setChecked(true);
        SetGridCells(*grid, GridRows{titles, row1});
    } else if (c.elsewhere == Elsewhere::RowOnNit) {
        k.box[2]->setChecked(false);
        SetGridCells(*grid, GridRows{titles, row1,
                                     {QStringLiteral("2"), QStringLiteral("ASI 2"), QStringLiteral("4050"), QStringLiteral("16")}});
        k.box[2]->setChecked(true);
    } else {
        SetGridCells(*grid, GridRows{titles, row1,
                                     {QStringLiteral("2"), QStringLiteral("ASI 2"), QStringLiteral("4050"), QStringLiteral("4000")},
                                     {QStringLiteral("3"), QStringLiteral("ASI 2"), QStringLiteral("4051"), QStringLiteral("4000")}});
    }
    const int rows = grid->RowCount();
    m_sink = {};
    if (c.add) {
        k.addRow();
    } else {
        grid->setCurrentIndex(grid->model()->index(0, 3));
        grid->setCurrentIndex(grid->model()->index(0, 2));
    }
    const QString prefix = c.window == 1 ? QStringLiteral("Port 1 ") : QString();
    const QStringList conflicts = m_sink.shown.filter(QStringLiteral("Conflict With Other PID!"));
    if (c.told) {
        QCOMPARE(conflicts, QStringList{prefix + QLatin1String(c.told) + QStringLiteral(":Conflict With Other PID!")});
    } else {
        QVERIFY2(conflicts.isEmpty(), qPrintable(conflicts.join(QLatin1Char('|'))));
    }
    if (c.add) {
        QCOMPARE(grid->RowCount(), rows + (c.told ? 0 : 1));
        QCOMPARE(grid->Cells(3, 1), QString::number(c.rowPid));
    } else {
        QCOMPARE(grid->RowCount(), rows);
        QCOMPARE(grid->Cells(3, 1), c.told ? QString() : QString::number(c.rowPid));
    }
}

// The program page and the old multiplexer's "Apply Program" (which sends
// the programs alone) judge the lookup rows alike: a row the device holds
// owns its output PID until the lookup table goes out, whatever the grid
// shows (deleted, typed onto another PID), and a row the grid shows owns its
// PID before it goes out. Each case puts the first program's PMT PID on a
// row's PID through the page's OK, or straight into the table before "Apply
// Program": both refuse it naming lookup row 1, or both take it. The new
// multiplexer's page keeps the same rule.
namespace {

constexpr int RowPid = 4000, TypedPid = 4002;

struct AgreeCase {
    const char *name;
    bool held;                   // the device holds row 1, "ASI 1" 4001 onto RowPid
    std::optional<int> gridPid;  // row 1 of the grid, "ASI 1" 4001 onto it; none: the grid is empty
    bool applied;                // the lookup table sent before the program edit
    int pid;                     // the PMT PID given to the program
    bool owned;
    bool sdtUnticked = false;    // "SDT:" unticked on the sheet, not applied
};

const AgreeCase kAgreeCases[] = {
    {"no row", false, std::nullopt, false, RowPid, false},
    {"row held", true, RowPid, false, RowPid, true},
    {"row held, deleted in the grid", true, std::nullopt, false, RowPid, true},
    {"row held, deleted in the grid and applied", true, std::nullopt, true, RowPid, false},
    {"row added in the grid", false, RowPid, false, RowPid, true},
    {"row held, typed onto another PID: the held PID", true, TypedPid, false, RowPid, true},
    {"row held, typed onto another PID: the typed PID", true, TypedPid, false, TypedPid, true},
    {"row held, typed onto another PID and applied: the held PID", true, TypedPid, true, RowPid, false},
    // The row meets the SDT the device sends, not the programs: that clash
    // is for "Apply Parameters" to refuse, or to send with "SDT:" unticked.
    {"row added onto 17 with SDT unticked, unsent", false, 17, false, RowPid, false, true},
};

enum class AgreePath { Page, ApplyProgram };

} // namespace

void OldMuxLookupTest::heldAndShownRowsJudgedAlikeByPageAndApplyProgram_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("n");
    for (int n = 0; n < int(std::size(kAgreeCases)); ++n) {
        QTest::newRow(qPrintable(QStringLiteral("Mux page, %1").arg(QLatin1String(kAgreeCases[n].name))))
            << 0 << int(AgreePath::Page) << n;
        QTest::newRow(qPrintable(QStringLiteral("Mux Apply Program, %1").arg(QLatin1String(kAgreeCases[n].name))))
            << 0 << int(AgreePath::ApplyProgram) << n;
        QTest::newRow(qPrintable(QStringLiteral("NewMux page, %1").arg(QLatin1String(kAgreeCases[n].name))))
            << 1 << int(AgreePath::Page) << n;
    }
}

void OldMuxLookupTest::heldAndShownRowsJudgedAlikeByPageAndApplyProgram()
{
    QFETCH(int, window);
    QFETCH(int, path);
    QFETCH(int, n);
    const AgreeCase &c = kAgreeCases[n];
    const LutWindow &lw = LutWindowOf(window);
    const clashwindows::Driver &d = clashwindows::Drivers()[std::size_t(window)];
    m_node = lw.node();
    UseFreshSimState(m_dir, QStringLiteral("agree%1-%2-%3").arg(window).arg(path).arg(n));
    QVERIFY(storedblocks::StoreBlock(m_node.IP, lw.lutBlock,
                                     c.held ? EncodeLut({{0, 0, 4001, uint16_t(RowPid)}}) : QByteArray()));
    muxsteps::Sink sink;
    SetMainWindowSink(&sink);
    std::unique_ptr<DeviceWindow> w = lw.open(m_node);
    QVERIFY(w);
    w->show();
    for (int p = 0; p < d.inputTree(w.get())->topLevelItemCount() && d.output(w.get()).usedCount() == 0; ++p)
        d.add(w.get(), p);
    QVERIFY(d.output(w.get()).usedCount() > 0);
    TImpStringgrid *grid = lw.grid(w.get());
    const QStringList row1 = c.gridPid ? QStringList{QStringLiteral("1"), QStringLiteral("ASI 1"), QStringLiteral("4001"),
                                                     QString::number(*c.gridPid)}
                                       : QStringList{QStringLiteral("1"), {}, {}, {}};
    SetGridCells(*grid, GridRows{GridCells(*grid).value(0), row1});
    if (c.sdtUnticked)
        ControlsOf(w.get()).box[3]->setChecked(false);
    if (c.applied) {
        QVERIFY2(lw.apply(w.get()), qPrintable(sink.shown.join(QLatin1Char('|'))));
        QVERIFY(QTest::qWaitFor([&] { return !w->operationRunning(); }, 15000));
        if (std::exchange(sink.refreshed, false)) {
            LoadResult load;
            QVERIFY(lw.load(m_node, load, MakeStopFlag()));
            w->takeLoad(std::move(load));
        }
        QCOMPARE(lw.held(w.get()).size(), c.gridPid ? std::size_t(1) : std::size_t(0));
    }
    const QString conflict = QStringLiteral("Conflict With Other PID!");
    sink.shown.clear();
    bool taken = false;
    if (AgreePath(path) == AgreePath::Page) {
        QVERIFY(d.openProgram(w.get(), 0));
        TImpStringgrid *pids = d.grid(w.get());
        const int pmtRow = clashwindows::GridRow(*pids, QStringLiteral("PMT PID"));
        QVERIFY(pmtRow > 0);
        pids->SetCells(3, pmtRow, QString::number(c.pid));
        taken = d.ok(w.get());
    } else {
        auto *m = dynamic_cast<TFrmMux *>(w.get());
        int slot = 0;
        while (!m->tables().output.used(slot))
            ++slot;
        QVERIFY(m->tables().output.setSlotU16(slot, ProgramSlot::PmtPid, uint16_t(c.pid)));
        const QByteArray before = loadBlock(m_node, "MuxOutputTS");
        taken = d.applyPrograms(w.get());
        QVERIFY(QTest::qWaitFor([&] { return !w->operationRunning(); }, 15000));
        const auto sent = muxdecode::DecodeBlock(loadBlock(m_node, "MuxOutputTS"), muxdecode::OldMux);
        QVERIFY(sent);
        const bool onDevice = std::any_of(sent->programs.begin(), sent->programs.end(),
                                          [&](const muxdecode::Program &p) { return (p.pmtPid & 0x1FFF) == c.pid; });
        QCOMPARE(onDevice, taken);
        if (!taken)
            QCOMPARE(loadBlock(m_node, "MuxOutputTS"), before);
    }
    const QStringList refusals = sink.shown.filter(conflict);
    QVERIFY2(taken == !c.owned, qPrintable(sink.shown.join(QLatin1Char('|'))));
    QCOMPARE(refusals.size(), c.owned ? 1 : 0);
    if (c.owned)
        QVERIFY2(refusals[0].contains(QStringLiteral("Lut 1:Output PID")), qPrintable(refusals[0]));
    SetMainWindowSink(&m_sink);
}

// "Add" and the old multiplexer's "Apply Program" judge the "NIT:" and
// "SDT:" boxes alike: the table the device's parameter block sends owns its
// PID until the block that turns it off goes out, and a box ticked on the
// sheet owns it before it goes out. "Add" puts an input's EMM PIDs onto 16
// and 17; "Apply Program" sends the first program with its PMT PID there.
// Each either leaves the PID free or refuses naming the table.
namespace {

struct BoxCase {
    const char *name;
    bool held;    // the device's parameter block sends the table
    bool ticked;  // the sheet's box
    bool applied; // the parameters sent before the step
    bool owned;
};

const BoxCase kBoxCases[] = {
    {"held, ticked", true, true, false, true},
    {"held, unticked, unsent", true, false, false, true},
    {"held, unticked and applied", true, false, true, false},
    {"not held, unticked", false, false, false, false},
    {"not held, ticked, unsent", false, true, false, true},
    {"not held, ticked and applied", false, true, true, true},
};

enum class BoxPath { Add, ApplyProgram };

} // namespace

void OldMuxLookupTest::heldAndShownTablesJudgedAlikeByAddAndApplyProgram_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("n");
    const std::array<std::tuple<const char *, int, BoxPath>, 3> paths{
        {{"Mux Add", 0, BoxPath::Add}, {"Mux Apply Program", 0, BoxPath::ApplyProgram}, {"NewMux Add", 1, BoxPath::Add}}};
    for (const auto &[pathName, window, path] : paths)
        for (const int box : {2, 3})
            for (int n = 0; n < int(std::size(kBoxCases)); ++n)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 %3").arg(QLatin1String(pathName),
                                                                       QLatin1String(box == 2 ? "NIT" : "SDT"),
                                                                       QLatin1String(kBoxCases[n].name))))
                    << window << int(path) << box << n;
}

void OldMuxLookupTest::heldAndShownTablesJudgedAlikeByAddAndApplyProgram()
{
    QFETCH(int, window);
    QFETCH(int, path);
    QFETCH(int, box);
    QFETCH(int, n);
    const BoxCase &c = kBoxCases[n];
    const int pid = box == 2 ? 16 : 17;
    const QString table = QStringLiteral("%1 PID %2").arg(QLatin1String(box == 2 ? "NIT" : "SDT")).arg(pid);
    const LutWindow &lw = LutWindowOf(window);
    const clashwindows::Driver &d = clashwindows::Drivers()[std::size_t(window)];
    m_node = lw.node();
    UseFreshSimState(m_dir, QStringLiteral("boxes%1-%2-%3-%4").arg(window).arg(path).arg(box).arg(n));
    const std::optional<QByteArray> param = WithEnable(loadBlock(m_node, lw.paramBlock), window == 1, box, c.held);
    QVERIFY(param);
    QVERIFY(storedblocks::StoreBlock(m_node.IP, lw.paramBlock, *param));
    muxsteps::Sink sink;
    SetMainWindowSink(&sink);
    std::unique_ptr<DeviceWindow> w = lw.open(m_node);
    QVERIFY(w);
    w->show();
    const OwnPidControls k = ControlsOf(w.get());
    QVERIFY(k.box[box] && k.inputTree && k.addInput);
    QCOMPARE(k.box[box]->isChecked(), c.held);
    if (BoxPath(path) == BoxPath::ApplyProgram) {
        for (int p = 0; p < d.inputTree(w.get())->topLevelItemCount() && d.output(w.get()).usedCount() == 0; ++p)
            d.add(w.get(), p);
        QVERIFY(d.output(w.get()).usedCount() > 0);
    }
    k.box[box]->setChecked(c.ticked);
    if (c.applied) {
        QVERIFY2(lw.apply(w.get()), qPrintable(sink.shown.join(QLatin1Char('|'))));
        QVERIFY(QTest::qWaitFor([&] { return !w->operationRunning(); }, 15000));
        if (std::exchange(sink.refreshed, false)) {
            LoadResult load;
            QVERIFY(lw.load(m_node, load, MakeStopFlag()));
            w->takeLoad(std::move(load));
        }
        QCOMPARE(k.box[box]->isChecked(), c.ticked);
    }
    sink.shown.clear();
    bool taken = false;
    QStringList refusals;
    if (BoxPath(path) == BoxPath::Add) {
        // Input 4's EMM PIDs j = 0..9 go out on 8 + j: j = 8 on 16, j = 9 on 17.
        constexpr int Input = 4;
        std::vector<uint16_t> pids;
        for (int j = 0; j <= 9; ++j)
            pids.push_back(muxsteps::EmmInputPid(Input, j));
        const auto addEmms = [&](auto &inputs) { return muxsteps::AddInputEmms(k.inputTree, inputs, Input, pids, k.addInput); };
        auto *old = dynamic_cast<TFrmMux *>(w.get());
        QVERIFY(old ? addEmms(old->tables().inputs) : addEmms(dynamic_cast<TFrmNewMux *>(w.get())->tables().inputs));
        taken = HoldsEmmOn(d.output(w.get()), pid);
        refusals = sink.shown.filter(QStringLiteral("EMM PID %1,").arg(pid));
    } else {
        auto *m = dynamic_cast<TFrmMux *>(w.get());
        int slot = 0;
        while (!m->tables().output.used(slot))
            ++slot;
        QVERIFY(m->tables().output.setSlotU16(slot, ProgramSlot::PmtPid, uint16_t(pid)));
        taken = d.applyPrograms(w.get());
        QVERIFY(QTest::qWaitFor([&] { return !w->operationRunning(); }, 15000));
        const auto sent = muxdecode::DecodeBlock(loadBlock(m_node, "MuxOutputTS"), muxdecode::OldMux);
        QVERIFY(sent);
        const bool onDevice = std::any_of(sent->programs.begin(), sent->programs.end(),
                                          [&](const muxdecode::Program &p) { return (p.pmtPid & 0x1FFF) == pid; });
        QCOMPARE(onDevice, taken);
        refusals = sink.shown.filter(QStringLiteral("Conflict With Other PID!"));
    }
    QVERIFY2(taken == !c.owned, qPrintable(sink.shown.join(QLatin1Char('|'))));
    QCOMPARE(refusals.size(), c.owned ? 1 : 0);
    if (c.owned)
        QVERIFY2(refusals[0].contains(table), qPrintable(refusals[0]));
    SetMainWindowSink(&m_sink);
}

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
    const QString param = QStringLiteral(R"("block":"%1")").arg(QLatin1String(lw.paramBlock));
    const QString failures[] = {{}, QStringLiteral(R"("block":"%1")").arg(lut),
                                QStringLiteral(R"("block":"%1","answerLost":true)").arg(lut), param, param};
    const int lastFailure = *lw.readBackBeforeLut ? 4 : 3;
    for (int q = 0; q < testseeds::Count(GivenUpSequences); ++q) {
        const unsigned seed = testseeds::Seed(GivenUpSeed + unsigned(q));
        std::mt19937 rng(seed);
        UseFreshSimState(m_dir, QStringLiteral("givenUp%1-%2").arg(kind).arg(seed));
        QVERIFY(storedblocks::StoreBlock(m_node.IP, lw.lutBlock, EncodeLut(randomLut(rng))));
        std::unique_ptr<DeviceWindow> w = lw.open(m_node);
        QVERIFY(w);
        TImpStringgrid *grid = lw.grid(w.get());
        std::optional<GridRows> typed; // rows typed since the grid last showed the held table
        GridRows drawn = GridCells(*grid); // the grid as it last showed the held table
        QStringList steps;
        bool rewrite = false; // another console writes next
        for (int step = 0; step < GivenUpSteps; ++step) {
            // Typed rows are rarer: an untyped grid is the one a read-back redraws.
            const int kind = std::discrete_distribution<int>({2, 1, 2})(rng);
            switch (std::exchange(rewrite, false) ? 0 : kind) {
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
                const GridRows shown = GridCells(*grid);
                SetGridCells(*grid, rows);
                // Typing what the grid already shows changes nothing, and rows
                // typed back to its last drawing leave it as drawn.
                if (GridCells(*grid) == drawn)
                    typed.reset();
                else if (GridCells(*grid) != shown)
                    typed = GridCells(*grid);
                continue;
            }
            default: break;
            }
            const int failure = std::uniform_int_distribution<int>(0, lastFailure)(rng);
            // A table the device took with no read-back after it is rewritten
            // by another console (after an Apply that went through, one time
            // in two), for a later read-back to meet.
            rewrite = failure == 4 || (failure == 0 && rng() % 2);
            steps << QStringLiteral("Apply, failure %1").arg(failure);
            const QString trace = QStringLiteral("seed %1: %2").arg(seed).arg(steps.join(QStringLiteral("; ")));
            if (!failures[failure].isEmpty())
                QVERIFY(SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set",%2})")
                                       .arg(m_node.IP, failures[failure])
                                       .toUtf8()
                                       .constData()));
            if (failure == 4)
                QVERIFY(SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"%2"})")
                                       .arg(m_node.IP, QLatin1String(lw.readBackBeforeLut))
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
            drawn = GridCells(*grid);
        }
    }
    SetMainWindowSink(&m_sink);
}

QTEST_MAIN(OldMuxLookupTest)
#include "oldmux_lookup_qtest.moc"
