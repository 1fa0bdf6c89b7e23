// Random step sequences on the old and the new multiplexer window against the
// stand-in: edits, Adds and Removes, lookup rows, Applies, parses, reloads,
// a Set refused or its answer lost (retry Yes or No), "Stop Operation",
// close and reopen, NIT and SDT switched off and on, streams disabled on a
// program page, old-multiplexer backups saved, opened and applied whole. A
// step's Set fails at any index (every block and table it sends), refused or
// its answer lost, retry Yes or No, and a refusal given up may have its
// read-back cut partway. After every step the stand-in's own blocks are decoded
// here (muxblockdecode.h, not the console's codecs) and checked: (a) one
// owner per output PID, counting only what the output carries; (b) every
// block the window holds as the device's is the device's, and with no edit
// pending the window's table is the device's, field by field; (c) a refused
// Apply or parse is a fault unless the oracle's own owner count finds the
// clash that explains it: an Apply's over the tables and grids as the window
// shows them, a parse's over what it leaves of the window's table with the
// tables and lookup rows the device holds (it sends neither); (d) at the
// end, an Apply with no edit sends back what the device holds and leaves
// every port's PMT in step with its program block. Before one step in three
// a lookup row is typed and, two times in three, left for another cell: it
// is emptied exactly when its own output PID meets another owner as the
// sheet shows them; a row not left stays typed onto a PID the table claims,
// and the old multiplexer's "Apply Program" follows at once.
// "Add" and the program page count the lookup rows and the tables the
// device holds beside the grid's and the sheet's boxes (the device sends
// them until the parameters that turn them off go out), and so does the old
// multiplexer's "Apply Program": one that goes through sent a table none of
// whose PIDs meets those rows or tables.

#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/initialloads.h"
#include "core/operations/opslots.h"
#include "core/windows/backupcommands.h"
#include "devices/mux/newmuxwindow.h"
#include "devices/mux/oldmuxwindow.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/muxblockdecode.h"
#include "tests/devices/support/muxharness.h"
#include "tests/devices/support/muxownersteps.h"
#include "tests/devices/support/muxstepdriver.h"
#include "tests/devices/support/muxsteporacle.h"
#include "tests/devices/support/muxwindowview.h"
#include "tests/devices/support/simcontrol.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/windowtestsupport.h"
#include "tests/support/seeds.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <random>
#include <set>

using namespace mux;
using namespace muxsteps;

namespace {

constexpr uint32_t FirstSeed = 4700;
constexpr int Sequences = 12;
constexpr int Steps = 24;

// The lookup rows of `lut` (the device's, of `outputPort`) that no row of
// `grid` carries on their output PID: the device goes on sending them until
// the lookup table goes out, so "Add" and the program page count them.
void ClaimHeldRows(Owners &o, const QByteArray &lut, int outputPort, const GridRows &grid)
{
    Owners shown, held;
    ClaimGrid(shown, grid);
    ClaimLookup(held, lut, outputPort);
    for (const auto &[pid, owners] : held)
        if (!shown.count(pid))
            o[pid].insert(owners.begin(), owners.end());
}

// What the old multiplexer's "Apply Program" meets: it sends the programs
// alone, so the window's table goes out beside the tables the device's
// boxes send and the lookup rows it holds, and a box ticked or a row typed
// in the grid meets it once the parameters go out: the owners "Add" and
// the program page count.
Owners ProgramsAloneOwners(const Driver &d)
{
    Owners o;
    d.windowOwners(o, 0);
    return o;
}

// The clashes of `o` the device did not hold at the start (`held`), on the
// PIDs the window's table claims (a send of the programs alone judges those).
std::map<int, std::set<QString>> NewClashes(const Driver &d, const Owners &o,
                                            const std::map<int, std::set<QString>> &held)
{
    Owners table;
    ClaimTable(table, d.windowTable(0));
    std::map<int, std::set<QString>> found;
    for (const auto &[pid, owners] : Clashes(o)) {
        if (!table.count(pid))
            continue;
        const auto it = held.find(pid);
        if (it == held.end() || !std::includes(it->second.begin(), it->second.end(), owners.begin(), owners.end()))
            found[pid] = owners;
    }
    return found;
}

// The fault of a send of the programs alone that went out over `unsent`.
QString SentOverClashes(const std::map<int, std::set<QString>> &unsent)
{
    if (unsent.empty())
        return {};
    const auto &[pid, owners] = *unsent.begin();
    return QStringLiteral("the programs went out alone over PID %1 (%2)")
        .arg(pid)
        .arg(QStringList(owners.begin(), owners.end()).join(QLatin1Char(',')));
}

// ---- what a sequence drives ----

// A lookup row typed into a grid and left: what the check on leaving it
// meets, as the sheet shows the output.
struct RowLeaving {
    virtual ~RowLeaving() = default;
    virtual TImpStringgrid *lutGridOf(int port) const = 0;
    // The tables the sheet's switches send, the window's table and the
    // grid's rows other than `skipRow`; false when the port's table did
    // not read (its rows then meet no program).
    virtual bool sheetOwners(Owners &o, int port, int skipRow) const = 0;
};

TDevicenode g_node;

struct NewMuxDriver : Driver, RowLeaving {
    std::unique_ptr<TFrmNewMux> w;
    TDevicenode node() const override { return SimNewMuxNode(); }
    void open() override { w = OpenSimNewMux(g_node); }
    bool opened() const override { return w != nullptr; }
    void close() override { w.reset(); }
    void reload() override
    {
        LoadResult load;
        if (LoadNewMuxParams(g_node, load, MakeStopFlag()))
            w->takeLoad(std::move(load));
    }
    bool running() const override { return w->operationRunning(); }
    int outputs() const override { return 2; }
    void add(std::mt19937 &rng) override
    {
        const int page = int(rng() % 2);
        TXTreeView *in = w->portPage(page).inputTree;
        in->clearSelection();
        w->portPage(page).outputTree->clearSelection();
        QTreeWidgetItem *port = in->topLevelItem(int(rng() % uint32_t(std::max(1, in->topLevelItemCount()))));
        if (!port)
            return;
        QTreeWidgetItem *item = port->childCount() > 1 && rng() % 2 ? port->child(1 + int(rng() % uint32_t(port->childCount() - 1))) : port;
        item->setSelected(true);
        w->addSelectedPrograms(page);
    }
    void remove(std::mt19937 &rng) override
    {
        const int page = int(rng() % 2);
        TXTreeView *out = w->portPage(page).outputTree;
        QTreeWidgetItem *root = out->topLevelItem(0);
        if (!root || root->childCount() < 2)
            return;
        out->clearSelection();
        root->child(1 + int(rng() % uint32_t(root->childCount() - 1)))->setSelected(true);
        w->removeSelected(page);
    }
    void lookupRow(std::mt19937 &rng) override
    {
        TImpStringgrid *grid = w->portPage(int(rng() % 2)).lut;
        GridRows rows = GridCells(*grid);
        static const int pids[] = {18, 19, 20, 16, 17, 300, 769, 6000, 7001};
        const int pid = pids[rng() % std::size(pids)];
        if (rng() % 3 == 0)
            rows = GridRows{rows[0], {QStringLiteral("1"), {}, {}, {}}};
        else
            rows.append({QString::number(rows.size()), QStringLiteral("ASI %1").arg(1 + rng() % 2),
                         QString::number(4000 + rng() % 50), QString::number(pid)});
        SetGridCells(*grid, rows);
    }
    void bitrate(std::mt19937 &rng) override
    {
        w->portPage(int(rng() % 2)).bitrate->setText(QString::number(30000 + 1000 * int(rng() % 10)));
    }
    void toggleTable(std::mt19937 &rng) override
    {
        QCheckBox *box = w->portPage(int(rng() % 2)).enables[2 + rng() % 2];
        box->setChecked(!box->isChecked());
    }
    bool addEmms(int port, int input, const std::vector<uint16_t> &pids) override
    {
        w->portPage(port).outputTree->clearSelection();
        return AddInputEmms(w->portPage(port).inputTree, w->tables().inputs, input, pids, [&] { w->addSelectedPrograms(port); });
    }
    bool apply(int) override { return w->apply(); }
    QStringList readBackCuts() const override { return {QStringLiteral("NewMuxBitRate"), QStringLiteral("NewMuxAllTS")}; }
    const char *lutBlockName() const override { return "NewMuxLut"; }
    const char *sdtBlockName() const override { return "NewMuxOutputSDT"; }
    QStringList disableStream(std::mt19937 &rng) override;
    void parse(std::mt19937 &rng) override
    {
        TXTreeView *in = w->portPage(0).inputTree;
        in->clearSelection();
        parsedInput = FedInput(rng, w->tables().outputs[0]);
        if (QTreeWidgetItem *port = in->topLevelItem(parsedInput))
            port->setSelected(true);
        (void)w->parsePrograms(0);
    }
    QByteArray devicePmt(int port) const override { return Load(g_node, "NewMuxOutputPMT", 8192, port); }
    QByteArray deviceSdt(int port) const override { return Load(g_node, "NewMuxOutputSDT", 65536, port); }
    QByteArray deviceCat(int port) const override { return Load(g_node, "NewMuxOutputCAT", 1024, port); }
    const muxdecode::Layout &layout() const override { return muxdecode::NewMux; }
    std::optional<std::vector<int>> windowPmts(int port) const override
    {
        return PmtNumbers(w->tables().outputPsi[std::size_t(port)]);
    }
    QByteArray deviceParam() const override { return Load(g_node, "NewMuxParam", 136); }
    const char *paramBlockName() const override { return "NewMuxParam"; }
    QByteArray withEnables(QByteArray param, int port, uint8_t enables) const override
    {
        std::optional<PortParam> p = ReadPortParam(param, port);
        if (!p)
            return {};
        p->enables = enables;
        return WritePortParam(param, port, *p) ? param : QByteArray();
    }
    QByteArray deviceLut() const override { return Load(g_node, "NewMuxLut", 1200); }
    QByteArray deviceBlock(int port) const override { return Load(g_node, "NewMuxOneOutputTS", 65534, port); }
    uint8_t enables(const QByteArray &param, int port) const override
    {
        const auto p = ReadPortParam(param, port);
        return p ? p->enables : 0x0F;
    }
    QStringList decodeInto(Owners &o, int port) const override
    {
        const auto t = muxdecode::DecodeBlock(deviceBlock(port), muxdecode::NewMux);
        if (!t)
            return {QStringLiteral("port %1 block does not read").arg(port + 1)};
        ClaimTable(o, *t);
        ClaimLookup(o, deviceLut(), port);
        return {};
    }
    QList<GridRows> lutGrids() const override
    {
        return {GridCells(*w->portPage(0).lut), GridCells(*w->portPage(1).lut)};
    }
    muxdecode::Block windowTable(int port) const override
    {
        return muxview::WindowView(w->tables().outputs[std::size_t(port)]);
    }
    void windowOwners(Owners &o, int port) const override
    {
        (void)sheetOwners(o, port, 0);
        ClaimHeldRows(o, deviceLut(), port, GridCells(*w->portPage(port).lut));
        ClaimTables(o, enables(deviceParam(), port));
    }
    TImpStringgrid *lutGridOf(int port) const override { return w->portPage(port).lut; }
    bool sheetOwners(Owners &o, int port, int skipRow) const override
    {
        const TFrmNewMux::PortPage &page = w->portPage(port);
        ClaimTables(o, uint8_t((page.enables[2]->isChecked() ? 0x04 : 0) | (page.enables[3]->isChecked() ? 0x08 : 0)));
        // "Apply " sends the lookup table before the parameters: a row meets
        // the tables the device still sends too.
        ClaimTables(o, enables(deviceParam(), port));
        ClaimTable(o, muxview::WindowView(w->tables().outputs[std::size_t(port)]));
        GridRows rows = GridCells(*page.lut);
        if (skipRow > 0 && skipRow < rows.size())
            rows.removeAt(skipRow);
        ClaimGrid(o, rows);
        return !w->tables().outputUnread[std::size_t(port)];
    }
    QStringList windowAgrees(bool clean) const override
    {
        QStringList faults;
        if (w->paramBlock() != deviceParam())
            faults << QStringLiteral("parameter block");
        if (w->lutBlock() != deviceLut())
            faults << QStringLiteral("lookup block");
        for (int p = 0; p < 2; ++p) {
            const QByteArray device = deviceBlock(p);
            const StoredOutputBlock &stored = w->tables().storedOutputs[std::size_t(p)];
            if (!device.isEmpty() && stored.block != device)
                faults << QStringLiteral("port %1 as stored").arg(p + 1);
            const auto decoded = muxdecode::DecodeBlock(device, muxdecode::NewMux);
            if (clean && !device.isEmpty() && decoded)
                faults << muxview::BlockDifferences(*decoded, muxview::WindowView(w->tables().outputs[std::size_t(p)]), p);
        }
        return faults;
    }
};

struct OldMuxDriver : Driver, RowLeaving {
    std::unique_ptr<TFrmMux> w;
    TDevicenode node() const override { return SimOldMuxNode(); }
    void open() override { w = OpenOnSimLoad<TFrmMux>(g_node, LoadMuxParams); }
    bool opened() const override { return w != nullptr; }
    void close() override { w.reset(); }
    void reload() override
    {
        LoadResult load;
        if (LoadMuxParams(g_node, load, MakeStopFlag()))
            w->takeLoad(std::move(load));
    }
    bool running() const override { return w->operationRunning(); }
    int outputs() const override { return 1; }
    void add(std::mt19937 &rng) override
    {
        TXTreeView *in = w->inputTree();
        in->clearSelection();
        QTreeWidgetItem *port = in->topLevelItem(int(rng() % uint32_t(std::max(1, in->topLevelItemCount()))));
        if (!port)
            return;
        QTreeWidgetItem *item = port->childCount() > 1 && rng() % 2 ? port->child(1 + int(rng() % uint32_t(port->childCount() - 1))) : port;
        item->setSelected(true);
        w->addSelected();
    }
    void remove(std::mt19937 &rng) override
    {
        QTreeWidget *out = w->outputTree();
        QTreeWidgetItem *root = out->topLevelItem(0);
        if (!root || root->childCount() < 2)
            return;
        out->clearSelection();
        root->child(1 + int(rng() % uint32_t(root->childCount() - 1)))->setSelected(true);
        w->removeSelected();
    }
    void lookupRow(std::mt19937 &rng) override
    {
        GridRows rows = GridCells(*w->lutGrid());
        static const int pids[] = {18, 19, 20, 16, 17, 300, 769, 6000, 7001};
        const int pid = pids[rng() % std::size(pids)];
        if (rng() % 3 == 0)
            rows = GridRows{rows[0], {QStringLiteral("1"), {}, {}, {}}};
        else
            rows.append({QString::number(rows.size()), QStringLiteral("ASI %1").arg(1 + rng() % 2),
                         QString::number(4000 + rng() % 50), QString::number(pid)});
        SetGridCells(*w->lutGrid(), rows);
    }
    void bitrate(std::mt19937 &rng) override
    {
        w->bitrateEdit()->setText(QString::number(30000 + 1000 * int(rng() % 10)));
    }
    void toggleTable(std::mt19937 &rng) override
    {
        QCheckBox *box = w->enableBox(2 + int(rng() % 2));
        box->setChecked(!box->isChecked());
    }
    bool addEmms(int, int input, const std::vector<uint16_t> &pids) override
    {
        return AddInputEmms(w->inputTree(), w->tables().inputs, input, pids, [&] { w->addSelected(); });
    }
    bool apply(int which) override { return which % 2 ? w->applyParameters() : w->applyPrograms(); }
    QStringList readBackCuts() const override { return {QStringLiteral("MuxBitRate"), QStringLiteral("MuxAllTS")}; }
    const char *lutBlockName() const override { return "MuxLut"; }
    const char *sdtBlockName() const override { return "MuxOutputSDT"; }
    bool keepsBackups() const override { return true; }
    void addInput(int input) override
    {
        w->inputTree()->clearSelection();
        if (QTreeWidgetItem *port = w->inputTree()->topLevelItem(input)) {
            port->setSelected(true);
            w->inputTree()->setCurrentItem(port);
            w->addSelected();
        }
    }
    bool saveBackup(const QString &path) override
    {
        reload();
        return SaveBackupFile(w.get(), g_node, path) && muxharness::WaitUntil([&] { return !running(); }, 15000);
    }
    bool openBackup(const QString &path) override
    {
        LoadResult load;
        load.typeKey = g_node.TypeKey;
        load.openFromBackup = true;
        load.backupFileName = path;
        auto fresh = std::make_unique<TFrmMux>();
        fresh->bindNode(&g_node);
        fresh->takeLoad(std::move(load));
        w = std::move(fresh);
        return w->fromBackup();
    }
    void parse(std::mt19937 &rng) override
    {
        TXTreeView *in = w->inputTree();
        in->clearSelection();
        parsedInput = FedInput(rng, w->tables().output);
        if (QTreeWidgetItem *port = in->topLevelItem(parsedInput)) {
            port->setSelected(true);
            in->setCurrentItem(port);
        }
        w->parsePrograms();
    }
    QByteArray devicePmt(int) const override { return Load(g_node, "MuxOutputPMT", 8192); }
    QByteArray deviceSdt(int) const override { return Load(g_node, "MuxOutputSDT", 65536); }
    QByteArray deviceCat(int) const override { return Load(g_node, "MuxOutputCAT", 1024); }
    const muxdecode::Layout &layout() const override { return muxdecode::OldMux; }
    std::optional<std::vector<int>> windowPmts(int) const override { return PmtNumbers(w->tables().outputPsi); }
    QStringList disableStream(std::mt19937 &rng) override
    {
        if (w->tables().output.usedCount() == 0) {
            // An output without programs gets those of the first input first.
            w->inputTree()->clearSelection();
            if (QTreeWidgetItem *port = w->inputTree()->topLevelItem(0)) {
                port->setSelected(true);
                w->inputTree()->setCurrentItem(port);
            }
            w->addSelected();
        }
        QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
        if (!root || root->childCount() < 2)
            return {};
        const auto openPage = [&](QTreeWidgetItem *item) {
            w->setPopupNode(item);
            w->openProgramPage();
            return w->programPage().mode == OldMuxPageMode::Program;
        };
        QTreeWidgetItem *item = root->child(1 + int(rng() % uint32_t(root->childCount() - 1)));
        if (!openPage(item))
            return {};
        const MuxOutputTable &out = w->tables().output;
        const int slot = w->programPage().slot;
        const int pids = out.pidCount(slot);
        if (pids < 1) {
            w->programPageCancel();
            return {};
        }
        const int e = int(rng() % uint32_t(pids));
        const int gridRow = 4 + e;
        TImpStringgrid *grid = w->pidGrid();
        grid->setCurrentIndex(grid->model()->index(gridRow - 1, 1));
        w->programPageDeletePid();
        if (!w->programPageOk())
            return {};
        const int number = out.outputProgramNumber(slot);
        const int inputPid = out.pidU16(slot, e, MuxPid::InputPid);
        if (openPage(item)) {
            grid->SetCells(1, gridRow, QStringLiteral("Disable")); // as the cell editor commits it
            if (!w->programPageOk())
                return {};
        }
        if (!w->applyPrograms() || !muxharness::WaitUntil([&] { return !w->operationRunning(); }, 15000))
            return {};
        return disabledOnDevice(number, inputPid);
    }
    QByteArray deviceParam() const override { return Load(g_node, "MuxParam", 16); }
    const char *paramBlockName() const override { return "MuxParam"; }
    QByteArray withEnables(QByteArray param, int, uint8_t enables) const override
    {
        constexpr qsizetype EnablesAt = 6;
        if (param.size() <= EnablesAt)
            return {};
        param[EnablesAt] = char(enables);
        return param;
    }
    QByteArray deviceLut() const override { return Load(g_node, "MuxLut", 1200); }
    QByteArray deviceBlock(int) const override { return Load(g_node, "MuxOutputTS", 65534); }
    uint8_t enables(const QByteArray &param, int) const override
    {
        return param.size() > 6 ? uint8_t(param[6]) : 0x0F;
    }
    QStringList decodeInto(Owners &o, int) const override
    {
        const auto t = muxdecode::DecodeBlock(deviceBlock(0), muxdecode::OldMux);
        if (!t)
            return {QStringLiteral("output block does not read")};
        ClaimTable(o, *t);
        ClaimLookup(o, deviceLut(), -1);
        return {};
    }
    QList<GridRows> lutGrids() const override { return {GridCells(*w->lutGrid())}; }
    muxdecode::Block windowTable(int) const override { return muxview::WindowView(w->tables().output); }
    int lutOutputPort(int) const override { return -1; }
    void windowOwners(Owners &o, int) const override
    {
        (void)sheetOwners(o, 0, 0);
        ClaimHeldRows(o, deviceLut(), -1, GridCells(*w->lutGrid()));
        ClaimTables(o, enables(deviceParam(), 0));
    }
    TImpStringgrid *lutGridOf(int) const override { return w->lutGrid(); }
    bool sheetOwners(Owners &o, int, int skipRow) const override
    {
        ClaimTables(o, uint8_t((w->enableBox(2)->isChecked() ? 0x04 : 0) | (w->enableBox(3)->isChecked() ? 0x08 : 0)));
        ClaimTable(o, muxview::WindowView(w->tables().output));
        GridRows rows = GridCells(*w->lutGrid());
        if (skipRow > 0 && skipRow < rows.size())
            rows.removeAt(skipRow);
        ClaimGrid(o, rows);
        return !w->tables().outputUnread;
    }
    QStringList windowAgrees(bool clean) const override
    {
        QStringList faults;
        const OldMuxTables &t = w->tables();
        if (t.param != deviceParam().leftJustified(16, '\0', true))
            faults << QStringLiteral("parameter block");
        if (EncodeLut(t.lut) != deviceLut())
            faults << QStringLiteral("lookup block");
        const QByteArray device = deviceBlock(0);
        if (!device.isEmpty() && t.storedOutput.block != device)
            faults << QStringLiteral("output as stored");
        const auto decoded = muxdecode::DecodeBlock(device, muxdecode::OldMux);
        if (clean && !device.isEmpty() && decoded)
            faults << muxview::BlockDifferences(*decoded, muxview::WindowView(t.output), 0);
        return faults;
    }
};

QStringList NewMuxDriver::disableStream(std::mt19937 &rng)
{
    const TFrmNewMux::PortPage &page = w->portPage(0);
    if (w->tables().outputs[0].usedCount() == 0) {
        // An output without programs gets those of the first input first.
        page.inputTree->clearSelection();
        page.outputTree->clearSelection();
        if (QTreeWidgetItem *port = page.inputTree->topLevelItem(0))
            port->setSelected(true);
        w->addSelectedPrograms(0);
    }
    QTreeWidgetItem *root = page.outputTree->topLevelItem(0);
    if (!root || root->childCount() < 2)
        return {};
    QTreeWidgetItem *item = root->child(1 + int(rng() % uint32_t(root->childCount() - 1)));
    page.outputTree->setCurrentItem(item);
    w->openProgramPage(0);
    if (w->pageMode(0) != PageMode::Program)
        return {};
    const OutputTSTable &out = w->tables().outputs[0];
    const int slot = w->pageState(0).slot;
    const int pids = out.pidCount(slot);
    if (pids < 1 || w->pidRowsDeleted()) {
        w->programPageCancel(0);
        return {};
    }
    // The stream type's pick list set to "Disable" (as the cell editor
    // commits it); "Delete PID" would take the stream out of the program.
    const int e = int(rng() % uint32_t(pids));
    const int number = out.outputProgramNumber(slot);
    const int inputPid = out.pidU16(slot, e, OutputPidField::InputPid);
    page.program.pidGrid->SetCells(1, 4 + e, QStringLiteral("Disable"));
    if (!w->programPageOk(0))
        return {};
    if (!w->apply() || !muxharness::WaitUntil([&] { return !w->operationRunning(); }, 15000))
        return {};
    return disabledOnDevice(number, inputPid);
}

} // namespace

class MuxStepSequenceTest : public QObject {
    Q_OBJECT
private slots:
    void oldMultiplexer() { run(std::make_unique<OldMuxDriver>(), QStringLiteral("old")); }
    void newMultiplexer() { run(std::make_unique<NewMuxDriver>(), QStringLiteral("new")); }

private:
    void run(std::unique_ptr<Driver> d, const QString &name);
    QStringList check(Driver &d, const std::map<int, std::map<int, std::set<QString>>> &initial, bool clean);
    // After a reload: the PMTs the window read are the device's.
    QStringList pmtsRead(Driver &d);
    // A refused step is explained when the window, as it shows its tables
    // and grids, holds a clash the device did not hold at the start, or its
    // table does with the tables and lookup rows the device holds (a send
    // of the programs alone, "Apply Program" of the old multiplexer, leaves
    // the device sending those).
    bool refusalExplained(Driver &d, const std::map<int, std::map<int, std::set<QString>>> &initial);
    // A refused parse is explained when what it would leave on a port meets
    // the tables and lookup rows the device goes on sending (ParseOwners) in
    // a clash the device did not hold at the start.
    bool parseRefusalExplained(Driver &d, const std::map<int, std::map<int, std::set<QString>>> &initial);
    bool settle(Driver &d);
    // The row a lookup step appended (a grid of `before` one row longer) is
    // left for another cell: it is emptied, and its clash told naming it,
    // exactly when its own output PID meets another owner the sheet shows
    // in a clash the device did not hold at the start; a clash elsewhere in
    // the output is no fault of the row. An emptied row is then deleted.
    QStringList leaveTypedRow(Driver &d, const QList<GridRows> &before,
                              const std::map<int, std::map<int, std::set<QString>>> &initial);
    // A Set of the next step refused or its answer lost (one step in
    // `oneIn`), at any Set: a block or a table of any port. A refusal given
    // up may have its read-back cut partway.
    void failOneSet(Driver &d, std::mt19937 &rng, uint32_t oneIn, uint32_t sets = 10);
    // One of the first three Sets of the next step refused or its answer
    // lost, given up.
    void failGivenUp(Driver &d, std::mt19937 &rng);
    // A backup saved, or opened and applied whole (a Set of it failed,
    // retried or given up) and then applied again: the device then holds
    // every field of the file's blocks.
    QStringList backupStep(Driver &d, std::mt19937 &rng);

    QTemporaryDir m_dir;
    Sink m_sink;
    int m_refused = 0, m_lost = 0, m_cuts = 0, m_backupsApplied = 0, m_emmsLeftOut = 0, m_handSdts = 0;
    int m_rowsLeft = 0, m_rowsEmptied = 0, m_programsAloneMet = 0;
    // The step's read-back is cut before the output blocks: a step given up
    // leaves the window's table as it was (the operator's edits stay).
    bool m_cutBeforeOutput = false;
    // A Set of the step was made to fail.
    bool m_failed = false;
    // The device's blocks when the backup was saved; empty: none saved.
    struct Saved {
        QByteArray param, lut, block, pmt;
    };
    std::optional<Saved> m_saved;
};

void MuxStepSequenceTest::failOneSet(Driver &d, std::mt19937 &rng, uint32_t oneIn, uint32_t sets)
{
    if (rng() % oneIn)
        return;
    m_failed = true;
    // One in two: a refusal of one of the first two Sets, given up, whose
    // read-back is cut partway (before the lookup table two times in three). Only after a refusal: a lost answer's block
    // the cut read-back never reached is one the window cannot know the
    // device took.
    const bool cut = rng() % 2 == 0;
    const bool answerLost = !cut && rng() % 2;
    m_sink.retry = !cut && rng() % 2 ? ResultYes : ResultNo;
    (void)SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2,"answerLost":%3})")
                         .arg(g_node.IP)
                         .arg(rng() % (cut ? 2 : sets))
                         .arg(answerLost ? QStringLiteral("true") : QStringLiteral("false"))
                         .toUtf8()
                         .constData());
    ++(answerLost ? m_lost : m_refused);
    if (!cut)
        return;
    const QStringList cuts = d.readBackCuts();
    m_cutBeforeOutput = rng() % 3 == 0;
    (void)SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"%2"})")
                         .arg(g_node.IP, cuts[m_cutBeforeOutput ? 1 : 0])
                         .toUtf8()
                         .constData());
    ++m_cuts;
}

void MuxStepSequenceTest::failGivenUp(Driver &d, std::mt19937 &rng)
{
    m_failed = true;
    const bool answerLost = rng() % 2;
    m_sink.retry = ResultNo;
    (void)SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2,"answerLost":%3})")
                         .arg(g_node.IP)
                         .arg(rng() % 3)
                         .arg(answerLost ? QStringLiteral("true") : QStringLiteral("false"))
                         .toUtf8()
                         .constData());
    ++(answerLost ? m_lost : m_refused);
    if (answerLost || rng() % 2)
        return;
    (void)SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"%2"})")
                         .arg(g_node.IP, d.readBackCuts().first())
                         .toUtf8()
                         .constData());
    ++m_cuts;
}

QStringList MuxStepSequenceTest::backupStep(Driver &d, std::mt19937 &rng)
{
    const QString path = m_dir.filePath(QStringLiteral("steps.bac"));
    if (!m_saved || rng() % 3 == 0) {
        m_saved.reset();
        // Saved with programs on the output.
        m_sink.retry = ResultYes;
        d.addInput(int(rng() % 2));
        (void)d.apply(0);
        if (!settle(d))
            return {QStringLiteral("the Apply before the backup did not end")};
        if (!d.saveBackup(path))
            return {};
        m_saved = Saved{d.deviceParam(), d.deviceLut(), d.deviceBlock(0), d.devicePmt(0)};
        return {};
    }
    // The device moves on first: a program removed, applied.
    m_sink.retry = ResultYes;
    d.remove(rng);
    (void)d.apply(0);
    if (!settle(d))
        return {QStringLiteral("the Apply before the backup did not end")};
    if (!d.openBackup(path))
        return {QStringLiteral("the backup did not open")};
    // Applied whole ("Apply Parameters", "Apply Program"), one of its first
    // Sets refused or its answer lost and given up (of the programs two times
    // in three), a refusal's read-back cut before the lookup table by turns;
    // then applied again, nothing failing.
    const int failed = int(rng() % 3 != 0 ? 0 : 1);
    for (int which : {1, 0}) {
        m_sink.retry = ResultYes;
        if (which == failed)
            failGivenUp(d, rng);
        (void)d.apply(which);
        if (!settle(d))
            return {QStringLiteral("the backup's Apply did not end")};
    }
    m_sink.retry = ResultYes;
    for (int which : {1, 0}) {
        if (!d.apply(which))
            return {QStringLiteral("the backup's Apply %1 refused again: %2").arg(which).arg(m_sink.shown.join(QLatin1String(" | ")))};
        if (!settle(d))
            return {QStringLiteral("the backup's Apply did not end")};
    }
    ++m_backupsApplied;
    QStringList faults;
    if (d.deviceParam() != m_saved->param)
        faults << QStringLiteral("parameter block %1, the file's %2").arg(QString::fromLatin1(d.deviceParam().toHex()), QString::fromLatin1(m_saved->param.toHex()));
    if (d.deviceLut() != m_saved->lut)
        faults << QStringLiteral("lookup block %1, the file's %2").arg(QString::fromLatin1(d.deviceLut().toHex()), QString::fromLatin1(m_saved->lut.toHex()));
    const auto device = muxdecode::DecodeBlock(d.deviceBlock(0), d.layout());
    const auto file = muxdecode::DecodeBlock(m_saved->block, d.layout());
    if (!device || !file)
        return faults << QStringLiteral("an output block does not read");
    faults << muxview::BlockDifferences(*device, *file, 0);
    faults << muxdecode::PmtDisagreements(*device, muxdecode::DecodePmts(d.devicePmt(0)));
    for (QString &f : faults)
        f.prepend(QStringLiteral("backup applied: "));
    return faults;
}

bool MuxStepSequenceTest::settle(Driver &d)
{
    const bool ended = muxharness::WaitUntil([&] { return !d.running(); }, 15000);
    // The main window reloads a window whose step went through.
    if (std::exchange(m_sink.refreshed, false))
        d.reload();
    (void)SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(g_node.IP).toUtf8().constData());
    return ended;
}

QStringList MuxStepSequenceTest::check(Driver &d, const std::map<int, std::map<int, std::set<QString>>> &initial,
                                       bool clean)
{
    QStringList faults;
    const QByteArray param = d.deviceParam();
    for (int p = 0; p < d.outputs(); ++p) {
        Owners o;
        ClaimTables(o, d.enables(param, p));
        faults << d.decodeInto(o, p);
        const auto held = initial.count(p) ? initial.at(p) : std::map<int, std::set<QString>>{};
        for (const auto &[pid, owners] : Clashes(o)) {
            const auto it = held.find(pid);
            if (it == held.end() || !std::includes(it->second.begin(), it->second.end(), owners.begin(), owners.end()))
                faults << QStringLiteral("port %1 PID %2: %3").arg(p + 1).arg(pid).arg(QStringList(owners.begin(), owners.end()).join(QLatin1Char(',')));
        }
    }
    faults << d.windowAgrees(clean);
    return faults;
}

// A row appended to a port's lookup grid: input 1 or 2, onto a PID the
// port's table claims (`ontoTable`, else one time in two), else onto one
// of the PIDs the lookup steps type or the null PID (which no row owns, so
// a row left onto it stays whatever else the grid and the output hold); or,
// for a row to be left, a repeat of a row the grid holds.
void TypeLookupRow(Driver &d, std::mt19937 &r, bool ontoTable)
{
    auto *leaving = dynamic_cast<RowLeaving *>(&d);
    if (!leaving)
        return;
    const int port = int(r() % uint32_t(d.outputs()));
    Owners table;
    ClaimTable(table, d.windowTable(port));
    static const int pids[] = {18, 19, 20, 16, 17, 300, 769, 6000, 7001};
    int pid = pids[r() % std::size(pids)];
    if ((ontoTable || r() % 2) && !table.empty())
        pid = std::next(table.begin(), int(r() % uint32_t(table.size())))->first;
    else if (!ontoTable && r() % 4 == 0)
        pid = 0x1FFF;
    TImpStringgrid *grid = leaving->lutGridOf(port);
    GridRows rows = GridCells(*grid);
    // One row in four to be left repeats a row the grid holds (its port and
    // PIDs): it shares that row's owner, and meets what that row meets.
    std::vector<QStringList> readable;
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (!rows[i].value(1).isEmpty() && !rows[i].value(2).isEmpty() && !rows[i].value(3).isEmpty())
            readable.push_back(rows[i]);
    if (!ontoTable && !readable.empty() && r() % 4 == 0) {
        const QStringList &same = readable[r() % readable.size()];
        rows.append({QString::number(rows.size()), same.value(1), same.value(2), same.value(3)});
    } else {
        rows.append({QString::number(rows.size()), QStringLiteral("ASI %1").arg(1 + r() % 2),
                     QString::number(4000 + r() % 50), QString::number(pid)});
    }
    SetGridCells(*grid, rows);
}

QStringList MuxStepSequenceTest::leaveTypedRow(Driver &d, const QList<GridRows> &before,
                                               const std::map<int, std::map<int, std::set<QString>>> &initial)
{
    auto *leaving = dynamic_cast<RowLeaving *>(&d);
    const QList<GridRows> after = d.lutGrids();
    int port = -1;
    for (int p = 0; p < int(after.size()) && p < int(before.size()); ++p)
        if (after[p].size() == before[p].size() + 1)
            port = p;
    if (!leaving || port < 0)
        return {};
    const int row = int(after[port].size()) - 1;
    const QStringList &cells = after[port][row];
    bool portOk = false, inOk = false, outOk = false;
    const int input = cells.value(1).mid(4).toInt(&portOk) - 1;
    const int inputPid = cells.value(2).toInt(&inOk);
    const int pid = cells.value(3).toInt(&outOk) & 0x1FFF;
    Owners o;
    if (!portOk || !inOk || !outOk || !leaving->sheetOwners(o, port, row))
        return {};
    std::set<QString> met = o.count(pid) ? o.at(pid) : std::set<QString>{};
    met.erase(InputOwner(input, inputPid));
    std::set<QString> all = met;
    all.insert(InputOwner(input, inputPid));
    const auto held = initial.count(port) ? initial.at(port) : std::map<int, std::set<QString>>{};
    const auto it = held.find(pid);
    const bool heldClash = it != held.end() && std::includes(it->second.begin(), it->second.end(), all.begin(), all.end());
    const bool refused = !met.empty() && !heldClash;

    TImpStringgrid *grid = leaving->lutGridOf(port);
    {
        const QSignalBlocker quiet(grid->selectionModel());
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row - 1, 3), QItemSelectionModel::NoUpdate);
    }
    m_sink.shown.clear();
    grid->setCurrentIndex(grid->model()->index(row - 1, 2));
    const bool emptied = grid->Cells(3, row).isEmpty();
    ++m_rowsLeft;
    m_rowsEmptied += emptied;
    const QStringList told = m_sink.shown.filter(QStringLiteral("Conflict With Other PID!"));
    QStringList faults;
    const QString what = QStringLiteral("lookup row %1 of port %2 onto %3 (other owners: %4) left")
                             .arg(row)
                             .arg(port + 1)
                             .arg(pid)
                             .arg(QStringList(met.begin(), met.end()).join(QLatin1Char(',')));
    if (emptied != refused)
        faults << QStringLiteral("%1: %2").arg(what, QLatin1String(emptied ? "emptied" : "kept"));
    // The row left is named, even where another row already clashes on its PID.
    const QString named = QStringLiteral("Lut %1:Output PID").arg(row);
    if (refused && (told.size() != 1 || !told[0].contains(named)))
        faults << QStringLiteral("%1: refused, told %2").arg(what, told.join(QLatin1String(" | ")));
    if (!refused && !told.isEmpty())
        faults << QStringLiteral("%1: kept, yet told %2").arg(what, told.join(QLatin1String(" | ")));
    if (emptied) {
        GridRows rows = GridCells(*grid);
        DeleteLutRow(rows, row);
        SetGridCells(*grid, rows);
    }
    return faults;
}

QStringList MuxStepSequenceTest::pmtsRead(Driver &d)
{
    QStringList faults;
    for (int p = 0; p < d.outputs(); ++p) {
        const auto window = d.windowPmts(p);
        if (!window)
            continue;
        std::vector<int> device;
        for (const muxdecode::Pmt &pmt : muxdecode::DecodePmts(d.devicePmt(p)))
            device.push_back(pmt.programNumber);
        std::sort(device.begin(), device.end());
        if (device != *window) {
            QStringList dv, wv;
            for (int n : device)
                dv << QString::number(n);
            for (int n : *window)
                wv << QString::number(n);
            faults << QStringLiteral("port %1: the PMTs read are not the device's: window {%2}, device {%3}")
                          .arg(p + 1)
                          .arg(wv.join(QLatin1Char(',')), dv.join(QLatin1Char(',')));
        }
    }
    return faults;
}

bool MuxStepSequenceTest::refusalExplained(Driver &d, const std::map<int, std::map<int, std::set<QString>>> &initial)
{
    for (const GridRows &rows : d.lutGrids())
        if (IncompleteGrid(rows))
            return true;
    const QByteArray param = d.deviceParam(), lut = d.deviceLut();
    for (int p = 0; p < d.outputs(); ++p) {
        Owners o;
        d.windowOwners(o, p);
        const auto held = initial.count(p) ? initial.at(p) : std::map<int, std::set<QString>>{};
        std::map<int, std::set<QString>> clashes = ClashesEitherTables(o, d.enables(param, p));
        for (const auto &[pid, owners] : Clashes(HeldSendOwners(d.windowTable(p), d.enables(param, p), lut, d.lutOutputPort(p))))
            clashes[pid].insert(owners.begin(), owners.end());
        // One output: "Apply Parameters" sends the grid's rows alone, to meet
        // the programs the device holds until "Apply Program" sends the window's.
        if (d.outputs() == 1) {
            Owners alone;
            if (const auto device = muxdecode::DecodeBlock(d.deviceBlock(p), d.layout()))
                ClaimTable(alone, *device);
            ClaimGrid(alone, d.lutGrids().value(p));
            for (const auto &[pid, owners] : Clashes(alone))
                clashes[pid].insert(owners.begin(), owners.end());
        }
        for (const auto &[pid, owners] : clashes) {
            const auto it = held.find(pid);
            if (it == held.end() || !std::includes(it->second.begin(), it->second.end(), owners.begin(), owners.end()))
                return true;
        }
    }
    return false;
}

bool MuxStepSequenceTest::parseRefusalExplained(Driver &d,
                                                const std::map<int, std::map<int, std::set<QString>>> &initial)
{
    const QByteArray param = d.deviceParam(), lut = d.deviceLut();
    for (int p = 0; p < d.outputs(); ++p) {
        const Owners o = ParseOwners(d.windowTable(p), d.enables(param, p), lut, d.lutOutputPort(p), d.parsedInput);
        const auto held = initial.count(p) ? initial.at(p) : std::map<int, std::set<QString>>{};
        for (const auto &[pid, owners] : Clashes(o)) {
            const auto it = held.find(pid);
            if (it == held.end() || !std::includes(it->second.begin(), it->second.end(), owners.begin(), owners.end()))
                return true;
        }
    }
    return false;
}

void MuxStepSequenceTest::run(std::unique_ptr<Driver> d, const QString &name)
{
    QVERIFY(m_dir.isValid());
    SetMainWindowSink(&m_sink);
    const int count = testseeds::Count(Sequences);
    int steps = 0, stops = 0, parses = 0, explained = 0;
    m_refused = m_lost = m_cuts = m_backupsApplied = m_emmsLeftOut = m_handSdts = 0;
    m_rowsLeft = m_rowsEmptied = m_programsAloneMet = 0;
    for (int n = 0; n < count; ++n) {
        const uint32_t seed = testseeds::Seed(FirstSeed + uint32_t(n));
        UseFreshSimState(m_dir, QStringLiteral("%1-%2").arg(name).arg(seed));
        g_node = d->node();
        std::mt19937 rng(seed);
        // Lookup rows the device holds from the start, two per output port:
        // a read-back cut before the table must leave them held. The second
        // sits on 62, where input 5's EMM PIDs go out: once a lookup step
        // empties the grid, the owner steps' "Add" meets it deleted in the
        // grid and still held.
        QByteArray heldLut;
        for (int p = 0; p < d->outputs(); ++p)
            heldLut += LutEntryBytes(p, p, 4100 + int(rng() % 50), 5100 + 100 * p) + LutEntryBytes(1, p, 4150, 62);
        QVERIFY(storedblocks::StoreBlock(g_node.IP, d->lutBlockName(), heldLut));
        // One sequence in two starts on a device that sends no NIT or no
        // SDT: the owner steps' EMM PIDs may go onto 16 and 17 while the
        // sheet's box is unticked, and meet it ticked unsent.
        std::mt19937 tableRng(seed ^ 0x7AB1Eu);
        if (tableRng() % 2) {
            QByteArray param = d->deviceParam();
            for (int p = 0; p < d->outputs(); ++p)
                param = d->withEnables(param, p, uint8_t(d->enables(param, p) & ~(tableRng() % 2 ? 0x04u : 0x08u)));
            QVERIFY(!param.isEmpty() && storedblocks::StoreBlock(g_node.IP, d->paramBlockName(), param));
        }
        // One sequence in two starts on SDTs whose section 0 another operator
        // filled by hand, under its own original_network_id and version: the
        // programs' services spill into section 1, which Adds, Removes and
        // parses must keep one whole table with section 0.
        if (rng() % 2) {
            static const int networkIds[] = {8442, 1, 0x1FFF, 65535};
            const int onid = networkIds[rng() % std::size(networkIds)];
            const uint8_t versionByte = uint8_t(0xC0 | (rng() % 32) << 1 | 1);
            for (int p = 0; p < d->outputs(); ++p) {
                const auto block = muxdecode::DecodeBlock(d->deviceBlock(p), d->layout());
                QVERIFY(storedblocks::StoreBlock(g_node.IP, d->sdtBlockName(),
                                                 muxdecode::FullHandSdtSection(block ? block->tsid : 1, onid, versionByte), p));
            }
            ++m_handSdts;
        }
        m_sink = {};
        m_saved.reset();
        d->open();
        QVERIFY(d->opened());
        std::map<int, std::map<int, std::set<QString>>> initial;
        for (int p = 0; p < d->outputs(); ++p) {
            Owners o;
            ClaimTables(o, d->enables(d->deviceParam(), p));
            (void)d->decodeInto(o, p);
            initial[p] = Clashes(o);
        }
        bool clean = true;
        QStringList trail;
        std::mt19937 ownerRng(seed ^ 0x5EEDu); // the owner steps' own draws: the other steps' stay
        std::mt19937 leaveRng(seed ^ 0x1EAFu);  // the typed lookup rows left, drawn apart too
        // "Apply Program" of the programs alone: it goes through only
        // without a clash the owners it meets did not hold at the start.
        const auto programsAloneNow = [&]() -> QStringList {
            trail << "apply0";
            const auto unsent = NewClashes(*d, ProgramsAloneOwners(*d), initial.count(0) ? initial.at(0) : std::map<int, std::set<QString>>{});
            m_programsAloneMet += !unsent.empty();
            m_sink.shown.clear();
            m_sink.retry = ResultYes;
            const bool started = d->apply(0);
            if (!settle(*d)) {
                QTest::qFail(qPrintable(trail.join(QLatin1Char(' '))), __FILE__, __LINE__);
                return {};
            }
            clean = clean || started;
            QStringList fault;
            if (started)
                fault << SentOverClashes(unsent);
            else if (!refusalExplained(*d, initial))
                fault << QStringLiteral("apply0 refused without a clash: %1").arg(m_sink.shown.join(QLatin1String(" | ")));
            fault.removeAll(QString());
            return fault;
        };
        for (int s = 0; s < Steps; ++s, ++steps) {
            if (ownerRng() % 5 == 0) {
                QStringList fault = OwnerStep(*d, ownerRng, m_sink, trail, m_emmsLeftOut);
                clean = false;
                // One output: a box switched and "Apply Program" at once, so
                // an EMM entry let onto 16 or 17 meets a box ticked unsent.
                if (fault.isEmpty() && d->outputs() == 1 && ownerRng() % 2) {
                    trail << "table";
                    d->toggleTable(ownerRng);
                    fault << programsAloneNow();
                    QVERIFY(!QTest::currentTestFailed());
                }
                QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("seed %1 after %2: %3").arg(seed).arg(trail.join(QLatin1Char(' ')), fault.join(QLatin1String("; ")))));
            }
            if (leaveRng() % 3 == 0) {
                const QList<GridRows> grids = d->lutGrids();
                // Most rows typed are left for another cell; the others
                // stay typed, unsent, onto a PID the table claims, for the
                // next steps to meet.
                const bool left = leaveRng() % 3 != 0;
                TypeLookupRow(*d, leaveRng, !left);
                trail << (left ? "lookup-left" : "lookup-typed");
                QStringList fault = left ? leaveTypedRow(*d, grids, initial) : QStringList{};
                if (!left && d->outputs() == 1) {
                    // "Apply Program" right away: the row typed meets the
                    // programs once the grid goes out, so it is refused.
                    fault << programsAloneNow();
                    QVERIFY(!QTest::currentTestFailed());
                }
                QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("seed %1 after %2: %3").arg(seed).arg(trail.join(QLatin1Char(' ')), fault.join(QLatin1String("; ")))));
            }
            const int kind = int(rng() % 15);
            const auto fail = [&](uint32_t oneIn) { failOneSet(*d, rng, oneIn); };
            // A refused step's cause is the oracle's to find.
            const auto refusal = [&](const QString &step) {
                if (step == QLatin1String("parse") ? parseRefusalExplained(*d, initial) : refusalExplained(*d, initial)) {
                    ++explained;
                    return QString();
                }
                return QStringLiteral("%1 refused without a clash: %2").arg(step, m_sink.shown.join(QLatin1String(" | ")));
            };
            QString stepFault;
            m_sink.shown.clear();
            m_sink.retry = ResultYes;
            m_cutBeforeOutput = false;
            m_failed = false;
            // The step sent the programs and their tables and went through.
            bool sentWhole = false;
            switch (kind) {
            case 0: case 1: trail << "add"; d->add(rng); clean = false; break;
            case 2: trail << "remove"; d->remove(rng); clean = false; break;
            case 3: trail << "lookup"; d->lookupRow(rng); break;
            case 4: trail << "bitrate"; d->bitrate(rng); break;
            case 5: case 6: case 7: {
                // `clean`: no edit of the output table pending.
                const int which = int(rng() % 3 == 2);
                trail << QStringLiteral("apply%1").arg(which);
                fail(2);
                const bool retryNo = m_sink.retry == ResultNo;
                const bool programsAlone = d->outputs() == 1 && which == 0;
                const std::map<int, std::set<QString>> unsent =
                    programsAlone ? NewClashes(*d, ProgramsAloneOwners(*d), initial.count(0) ? initial.at(0) : std::map<int, std::set<QString>>{})
                                  : std::map<int, std::set<QString>>{};
                m_programsAloneMet += !unsent.empty();
                const bool started = d->apply(which);
                if (started && !retryNo && (d->outputs() > 1 || which == 0))
                    clean = true;
                sentWhole = started && !m_failed && (d->outputs() > 1 || which == 0);
                if (!started)
                    stepFault = refusal(trail.last());
                else
                    stepFault = SentOverClashes(unsent);
                break;
            }
            case 8:
                trail << "parse";
                // One parse in four goes through: the receiver check follows it.
                failOneSet(*d, rng, 1 + rng() % 4 / 3 * 1000);
                d->parse(rng);
                // Gone through (a reload follows) or not, the window then
                // holds the device's table, unless its read-back never
                // reached the table.
                if (d->running()) {
                    clean = clean || !m_cutBeforeOutput;
                    sentWhole = !m_failed;
                    ++parses;
                } else {
                    stepFault = refusal(trail.last());
                }
                break;
            case 9:
                trail << "table";
                d->toggleTable(rng);
                break;
            case 11:
                trail << "disable";
                stepFault = d->disableStream(rng).join(QLatin1String("; "));
                clean = false;
                break;
            case 12: case 14:
                if (!d->keepsBackups())
                    break;
                trail << "backup";
                QVERIFY(settle(*d));
                stepFault = backupStep(*d, rng).join(QLatin1String("; "));
                clean = true;
                break;
            case 10:
                trail << "reload";
                QVERIFY(settle(*d));
                d->reload();
                stepFault = pmtsRead(*d).join(QLatin1String("; "));
                clean = true;
                break;
            default:
                if (rng() % 2) {
                    trail << "stop";
                    ++stops;
                    if (d->apply(0))
                        StopOperations(g_node.IP);
                } else {
                    trail << "reopen";
                    QVERIFY(settle(*d));
                    d->open();
                    stepFault = pmtsRead(*d).join(QLatin1String("; "));
                    clean = true;
                }
            }
            QVERIFY2(settle(*d), qPrintable(trail.join(QLatin1Char(' '))));
            QStringList faults = check(*d, initial, clean);
            if (!stepFault.isEmpty())
                faults << stepFault;
            if (sentWhole)
                faults << d->receiverFaults();
            QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("seed %1 after %2: %3 (the step showed: %4)")
                                                      .arg(seed)
                                                      .arg(trail.join(QLatin1Char(' ')), faults.join(QLatin1String("; ")),
                                                           m_sink.shown.join(QLatin1String(" | ")))));
        }
        // (c): with no edit, an Apply sends back what the device holds.
        d->reload();
        const QByteArray param = d->deviceParam(), lut = d->deviceLut();
        QList<QByteArray> blocks;
        for (int p = 0; p < d->outputs(); ++p)
            blocks << d->deviceBlock(p);
        m_sink.retry = ResultYes;
        for (int which = 0; which < (d->outputs() > 1 ? 1 : 2); ++which) {
            (void)d->apply(which);
            QVERIFY(settle(*d));
        }
        QCOMPARE(d->deviceParam(), param);
        QCOMPARE(d->deviceLut(), lut);
        const QStringList received = d->receiverFaults();
        QVERIFY2(received.isEmpty(), qPrintable(QStringLiteral("seed %1 at the end: %2").arg(seed).arg(received.join(QLatin1String("; ")))));
        for (int p = 0; p < d->outputs(); ++p) {
            QCOMPARE(d->deviceBlock(p), blocks[p]);
            const auto block = muxdecode::DecodeBlock(blocks[p], d->layout());
            QVERIFY(block);
            const QStringList apart = muxdecode::PmtDisagreements(*block, muxdecode::DecodePmts(d->devicePmt(p)));
            QVERIFY2(apart.isEmpty(), qPrintable(QStringLiteral("seed %1 port %2: %3").arg(seed).arg(p + 1).arg(apart.join(QLatin1String("; ")))));
        }
        d->close();
    }
    SetMainWindowSink(nullptr);
    qInfo("%s multiplexer: %d sequences, %d steps, %d parses, %d Sets refused, %d answers lost, %d read-backs cut, "
          "%d stops, %d refusals explained, %d disabled streams checked, %d backups applied, %d EMM PIDs left out, "
          "%d sequences on a full hand-filled SDT, %d typed lookup rows left (%d emptied), %d Applies of the "
          "programs alone over a clash",
          qPrintable(name), count, steps, parses, m_refused, m_lost, m_cuts, stops, explained, d->disabledStreams,
          m_backupsApplied, m_emmsLeftOut, m_handSdts, m_rowsLeft, m_rowsEmptied, m_programsAloneMet);
}

QTEST_MAIN(MuxStepSequenceTest)
#include "mux_stepsequence_qtest.moc"
