// One owner rule on every multiplexer window and every edit that puts an
// owner on an output PID: the PAT's PID 0 and the CAT's PID 1 are always
// taken, 16 only while "NIT:" sends the NIT, 17 only while "SDT:" sends
// the SDT, 18 never (these windows build no EIT). The lookup row's leave
// check and the Apply judge the tables and lookup rows the next send
// carries: the sheet's boxes and the grid as shown. "Add", the program page
// and the scrambling tree, which send neither, also count what the device
// goes on sending until they go out: the lookup rows and the tables its
// parameter block sends. A refusal onto a table's PID names the table.
//
// Each case runs on a device of its own: its parameter block (the held
// boxes) and lookup table are put into the stand-in before the window opens.
//
// The scrambling tree's ECM PID edit follows the same rule on the
// multiplexer-scrambler with a scrambler.

#include "core/windows/deviceopen.h"
#include "core/windows/formutils.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/mux/newmuxparams.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrcapage.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrparamspages.h"
#include "devices/muxscr/muxscrscrambletree.h"
#include "devices/muxscr/muxscrtrees.h"
#include "tests/devices/support/clashwindows.h"
#include "tests/devices/support/freshwindow.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>

#include <functional>
#include <optional>
#include <vector>

namespace {

const QString Conflict = QStringLiteral(":Conflict With Other PID!");
constexpr int Nit = 2, Sdt = 3; // the boxes "NIT:" and "SDT:"

// ---- the four windows ----

struct Sheet {
    const char *variant;
    const char *paramBlock;
    const char *lutBlock;
    int driver; // index into clashwindows::Drivers()
    QString lutTitle; // how a refusal names lookup row 1
    std::function<TImpStringgrid *(DeviceWindow *)> lut;
    std::function<QCheckBox *(DeviceWindow *, int box)> box;
    std::function<bool(DeviceWindow *)> apply; // the Apply that sends the lookup table
    std::function<mux::InputPortTable &(DeviceWindow *, int port)> input;
};

using clashwindows::as;

QCheckBox *labelledBox(QWidget *w, int box)
{
    for (QCheckBox *b : w->findChildren<QCheckBox *>())
        if (b->text() == QLatin1String(box == Nit ? "NIT:" : "SDT:"))
            return b;
    return nullptr;
}

const std::vector<Sheet> &Sheets()
{
    static const std::vector<Sheet> sheets = {
        {"Mux", "MuxParam", "MuxLut", 0, QStringLiteral("Lut 1:Output PID"),
         [](DeviceWindow *w) { return as<TFrmMux>(w)->lutGrid(); }, labelledBox,
         [](DeviceWindow *w) { return as<TFrmMux>(w)->applyParameters(); },
         [](DeviceWindow *w, int p) -> mux::InputPortTable & { return as<TFrmMux>(w)->tables().inputs[std::size_t(p)]; }},
        {"NewMux", "NewMuxParam", "NewMuxLut", 1, QStringLiteral("Port 1 Lut 1:Output PID"),
         [](DeviceWindow *w) { return as<TFrmNewMux>(w)->portPage(0).lut; },
         [](DeviceWindow *w, int box) { return as<TFrmNewMux>(w)->portPage(0).enables[std::size_t(box)]; },
         [](DeviceWindow *w) { return as<TFrmNewMux>(w)->apply(); },
         [](DeviceWindow *w, int p) -> mux::InputPortTable & {
             return as<TFrmNewMux>(w)->tables().inputs[std::size_t(p)];
         }},
        {"MuxScr", "MuxScrParam", "MuxScrLut", 2, QStringLiteral("Lut 1:Output PID"),
         [](DeviceWindow *w) { return TMuxScrPages::of(*as<TFrmMuxSCR>(w))->lutPage()->grid(); },
         [](DeviceWindow *w, int box) {
             // The basic page the device's capability word shows.
             TMuxScrPages *p = TMuxScrPages::of(*as<TFrmMuxSCR>(w));
             return (as<TFrmMuxSCR>(w)->scrambler() ? p->scrBasicPage() : p->muxBasicPage())->enableBox(box);
         },
         [](DeviceWindow *w) { return TMuxScrPages::of(*as<TFrmMuxSCR>(w))->applyAll(); },
         [](DeviceWindow *w, int p) -> mux::InputPortTable & { return as<TFrmMuxSCR>(w)->data().input(p); }},
        {"IPEncMux", "IPEncMuxParam", "IPEncMuxLut", 3, QStringLiteral("Lut 1:Output PID"),
         [](DeviceWindow *w) { return as<TFrmIPEncMux>(w)->lutPage()->grid(); },
         [](DeviceWindow *w, int box) { return as<TFrmIPEncMux>(w)->basicPage()->enableBox(box); },
         [](DeviceWindow *w) { return as<TFrmIPEncMux>(w)->applyMux(); },
         [](DeviceWindow *w, int p) -> mux::InputPortTable & { return as<TFrmIPEncMux>(w)->data().mux.input(p); }},
    };
    return sheets;
}

// The enables byte of the output head (byte 6, bit 2 NIT, bit 3 SDT); the
// new multiplexer's first port block starts with the same head.
constexpr int EnablesAt = 6;
bool withEnables(QByteArray &block, bool nit, bool sdt)
{
    if (block.size() <= EnablesAt)
        return false;
    uint8_t e = uint8_t(block[EnablesAt]) & ~0x0Cu;
    e |= (nit ? 0x04 : 0) | (sdt ? 0x08 : 0);
    block[EnablesAt] = char(e);
    return true;
}

struct LutRow {
    uint8_t inputPort;
    uint16_t inputPid, outputPid;
};
// 6-byte entries: input port, output port 0, input PID, output PID (little-endian).
QByteArray lutBytes(const std::vector<LutRow> &rows)
{
    QByteArray b;
    for (const LutRow &r : rows) {
        const char entry[] = {char(r.inputPort), char(0), char(r.inputPid & 0xFF), char(r.inputPid >> 8),
                              char(r.outputPid & 0xFF), char(r.outputPid >> 8)};
        b.append(entry, sizeof entry);
    }
    return b;
}
std::vector<uint16_t> lutOutputPids(const QByteArray &b)
{
    std::vector<uint16_t> pids;
    for (qsizetype at = 0; at + 6 <= b.size(); at += 6)
        pids.push_back(uint16_t(uint8_t(b[at + 4]) | uint8_t(b[at + 5]) << 8));
    return pids;
}

// The grid's titles and one data row "1": input port 1, `inputPid` onto
// `outputPid`, or an empty row.
GridRows oneRow(TImpStringgrid *grid, std::optional<std::pair<int, int>> pids)
{
    GridRows rows = GridCells(*grid);
    const QStringList row = pids ? QStringList{QStringLiteral("1"), QStringLiteral("ASI 1"), QString::number(pids->first),
                                               QString::number(pids->second)}
                                 : QStringList{QStringLiteral("1"), {}, {}, {}};
    return {rows.value(0), row};
}

// ---- the cases ----

enum class Edit { Leave, Apply, Add };
enum class From { Sheet, Held };

struct TableCase {
    const char *name;
    uint16_t pid;
    // The boxes as the sheet shows them; `from` Sheet: the device holds the
    // other setting, Held: the sheet shows what the device holds.
    bool nit, sdt;
    From from;
};

const TableCase kTableCases[] = {
    {"0 PAT", 0, false, false, From::Held},
    {"1 CAT", 1, false, false, From::Held},
    {"16 NIT shown on", 16, true, true, From::Sheet},
    {"16 NIT shown off", 16, false, true, From::Sheet},
    {"16 NIT held on", 16, true, true, From::Held},
    {"16 NIT held off", 16, false, true, From::Held},
    {"17 SDT shown on", 17, true, true, From::Sheet},
    {"17 SDT shown off", 17, true, false, From::Sheet},
    {"17 SDT held on", 17, true, true, From::Held},
    {"17 SDT held off", 17, true, false, From::Held},
    {"18", 18, true, true, From::Held},
};

bool taken(const TableCase &c)
{
    return c.pid <= 1 || (c.pid == 16 && c.nit) || (c.pid == 17 && c.sdt);
}

QString tableTitle(uint16_t pid)
{
    const char *name = pid == 0 ? "PAT" : pid == 1 ? "CAT" : pid == 16 ? "NIT" : "SDT";
    return QStringLiteral("%1 PID %2").arg(QLatin1String(name)).arg(pid);
}

struct TableRow {
    int sheet;
    Edit edit;
    int tableCase;
};

const std::vector<TableRow> &TableRows()
{
    static const std::vector<TableRow> rows = [] {
        std::vector<TableRow> r;
        for (int s = 0; s < int(Sheets().size()); ++s)
            for (Edit e : {Edit::Leave, Edit::Apply, Edit::Add})
                for (int c = 0; c < int(std::size(kTableCases)); ++c)
                    // "Add" meets table PIDs through EMM PIDs that wrap past 8191: 16 to 18.
                    if (e != Edit::Add || kTableCases[c].pid >= 16)
                        r.push_back({s, e, c});
        return r;
    }();
    return rows;
}

const char *editName(Edit e) { return e == Edit::Leave ? "leave" : e == Edit::Apply ? "Apply" : "Add"; }

// EMM PID j of input 4 goes out as 8000 + 200 + j: j = 8, 9 and 10 wrap onto 16, 17 and 18.
constexpr int EmmPort = 4;
constexpr int EmmFirstTable = 8;
uint16_t inputEmmPid(int j) { return uint16_t(0x700 + j); }

bool holdsEmm(const mux::OutputTableImage &t, int j)
{
    for (int h = 0; h < t.emmCount(); ++h)
        if (t.emm(h).inputPort == EmmPort && (t.emm(h).inputEmmPid & 0x1FFF) == inputEmmPid(j))
            return true;
    return false;
}

} // namespace

class OwnerEditsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase() { QVERIFY(windowtest::StopVariantHeadEnd(m_area)); }
    void tablePidOwnedWhileItsTableGoesOut_data();
    void tablePidOwnedWhileItsTableGoesOut();
    void programPageJudgesTheGridAsShown_data();
    void programPageJudgesTheGridAsShown();
    void lookupRowJudgedByItsOwnPid_data();
    void lookupRowJudgedByItsOwnPid();
    void ecmPidEditJudgesTheTablesAsShown_data();
    void ecmPidEditJudgesTheTablesAsShown();
    void applyWithoutProgramsMeetsTheHeldTable_data();
    void applyWithoutProgramsMeetsTheHeldTable();
    void newMuxParseMeetsWhatTheDeviceSends_data();
    void newMuxParseMeetsWhatTheDeviceSends();
    void channelTickedOnIsNotHeldAfterAnotherSend();
    void refusedEcmPidNamesTheProgramThatSendsIt_data();
    void refusedEcmPidNamesTheProgramThatSendsIt();

private:
    // A device of its own for the case, holding `held` boxes and lookup rows,
    // and its window open on it (`variant`: another of the sheet's type).
    DeviceWindow *open(const Sheet &s, int n, bool nit, bool sdt, const std::vector<LutRow> &lut,
                       const char *variant = nullptr)
    {
        windowtest::FreshSetUp setUp;
        setUp.seed = [&](TDevicenode &r) {
            QByteArray param = storedblocks::LoadBlock(r.IP, s.paramBlock, 4096);
            return withEnables(param, nit, sdt) && storedblocks::StoreBlock(r.IP, s.paramBlock, param)
                   && storedblocks::StoreBlock(r.IP, s.lutBlock, lutBytes(lut));
        };
        const auto [record, w] = windowtest::OpenFresh(m_area, m_records, variant ? variant : s.variant, 1300 + n, setUp);
        m_record = record;
        clearShown();
        return w && !qobject_cast<GenericDeviceWindow *>(w) ? w : nullptr;
    }
    // The boxes shown since the last clear, each as "title:text".
    QStringList boxesShown() const
    {
        QStringList boxes;
        for (qsizetype i = 0; i < m_sink.messages.size(); ++i)
            boxes << (m_sink.titles.value(i).isEmpty() ? m_sink.messages[i]
                                                       : m_sink.titles.value(i) + QLatin1Char(':') + m_sink.messages[i]);
        return boxes;
    }
    void clearShown()
    {
        m_sink.messages.clear();
        m_sink.titles.clear();
        m_sink.buttons.clear();
    }
    bool refusedWith(const QString &title) const { return boxesShown().contains(title + Conflict); }
    QString told() const { return boxesShown().join(QLatin1Char('|')); }

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    TDevicenode *m_record = nullptr;
};

void OwnerEditsTest::tablePidOwnedWhileItsTableGoesOut_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t n = 0; n < TableRows().size(); ++n) {
        const TableRow &r = TableRows()[n];
        QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3")
                                     .arg(QLatin1String(Sheets()[std::size_t(r.sheet)].variant),
                                          QLatin1String(editName(r.edit)),
                                          QLatin1String(kTableCases[r.tableCase].name))))
            << int(n);
    }
}

void OwnerEditsTest::tablePidOwnedWhileItsTableGoesOut()
{
    QFETCH(int, row);
    const TableRow &r = TableRows()[std::size_t(row)];
    const Sheet &s = Sheets()[std::size_t(r.sheet)];
    const TableCase &c = kTableCases[r.tableCase];
    const bool sheetOnly = c.from == From::Sheet;
    // The device holds the other setting of the box the case turns on.
    const bool heldNit = sheetOnly && c.pid == 16 ? !c.nit : c.nit;
    const bool heldSdt = sheetOnly && c.pid == 17 ? !c.sdt : c.sdt;
    DeviceWindow *w = open(s, row, heldNit, heldSdt, {});
    QVERIFY(w);
    QCheckBox *nit = s.box(w, Nit), *sdt = s.box(w, Sdt);
    QVERIFY(nit && sdt);
    QCOMPARE(nit->isChecked(), heldNit);
    QCOMPARE(sdt->isChecked(), heldSdt);
    nit->setChecked(c.nit);
    sdt->setChecked(c.sdt);
    TImpStringgrid *grid = s.lut(w);
    QVERIFY(grid);
    // "Add" also counts a table the device goes on sending until the
    // parameter block that turns it off goes out; a row's own check and the
    // Apply that sends the block judge the boxes as shown, but where the
    // Apply sends the lookup table before the block (the new multiplexer),
    // the rows meet the table the device still sends too.
    const bool heldOn = (c.pid == 16 && heldNit) || (c.pid == 17 && heldSdt);
    const bool lutFirst = QLatin1String(s.variant) == QLatin1String("NewMux");
    const bool owned = taken(c) || ((r.edit == Edit::Add || lutFirst) && heldOn);

    switch (r.edit) {
    case Edit::Leave: {
        SetGridCells(*grid, oneRow(grid, std::pair{4001, int(c.pid)}));
        grid->SetCurrentCell(3, 1);
        grid->SetCurrentCell(1, 1);
        QCOMPARE(grid->Cells(3, 1).isEmpty(), owned);
        if (owned)
            QVERIFY2(refusedWith(s.lutTitle + QStringLiteral(", ") + tableTitle(c.pid)), qPrintable(told()));
        else
            QVERIFY2(!told().contains(Conflict), qPrintable(told()));
        break;
    }
    case Edit::Apply: {
        SetGridCells(*grid, oneRow(grid, std::pair{4001, int(c.pid)}));
        const bool started = s.apply(w);
        QVERIFY(windowtest::Settled());
        QCOMPARE(started, !owned);
        const std::vector<uint16_t> sent = lutOutputPids(storedblocks::LoadBlock(m_record->IP, s.lutBlock, 4096));
        QCOMPARE(std::find(sent.begin(), sent.end(), c.pid) != sent.end(), !owned);
        if (owned)
            QVERIFY2(refusedWith(s.lutTitle + QStringLiteral(", ") + tableTitle(c.pid)), qPrintable(told()));
        break;
    }
    case Edit::Add: {
        SetGridCells(*grid, oneRow(grid, std::nullopt));
        mux::InputPortTable &in = s.input(w, EmmPort);
        if (!in.hasData())
            in.setHead(12, 0x44, EmmPort, 0);
        std::vector<uint16_t> pids;
        for (int j = 0; j <= EmmFirstTable + 2; ++j)
            pids.push_back(inputEmmPid(j));
        in.setEmmPids(pids);
        const clashwindows::Driver &d = clashwindows::Drivers()[std::size_t(s.driver)];
        d.add(w, EmmPort);
        const int j = EmmFirstTable + (c.pid - 16);
        QVERIFY2(holdsEmm(d.output(w), 0), qPrintable(told()));
        QCOMPARE(holdsEmm(d.output(w), j), !owned);
        const QString emm = QStringLiteral("EMM PID %1").arg(c.pid);
        QVERIFY2(refusedWith(emm + QStringLiteral(", ") + tableTitle(c.pid)) == owned, qPrintable(told()));
        break;
    }
    }
}

// The program page's other owners are the lookup rows the grid shows: a row
// not applied yet owns its PID. On every multiplexer window a row the device
// holds owns its PID too until the lookup table goes out, deleted from the
// grid or not: "Apply Program" sends the programs alone and the device goes
// on sending that row, and the page judges as it does.
void OwnerEditsTest::programPageJudgesTheGridAsShown_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<bool>("shown");
    for (std::size_t s = 0; s < Sheets().size(); ++s) {
        QTest::newRow(qPrintable(QStringLiteral("%1 row shown, not applied").arg(QLatin1String(Sheets()[s].variant))))
            << int(s) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1 row held, deleted in the grid").arg(QLatin1String(Sheets()[s].variant))))
            << int(s) << false;
    }
}

void OwnerEditsTest::programPageJudgesTheGridAsShown()
{
    QFETCH(int, sheet);
    QFETCH(bool, shown);
    const Sheet &s = Sheets()[std::size_t(sheet)];
    const clashwindows::Driver &d = clashwindows::Drivers()[std::size_t(s.driver)];
    constexpr int RowPid = 4000;
    const std::vector<LutRow> held = shown ? std::vector<LutRow>{} : std::vector<LutRow>{{0, 4001, RowPid}};
    DeviceWindow *w = open(s, 200 + 2 * sheet + int(shown), true, true, held);
    QVERIFY(w);
    TImpStringgrid *grid = s.lut(w);
    SetGridCells(*grid, oneRow(grid, shown ? std::optional(std::pair{4001, RowPid}) : std::nullopt));
    if (d.output(w).usedCount() == 0) {
        QTreeWidget *in = d.inputTree(w);
        for (int p = 0; p < in->topLevelItemCount() && d.output(w).usedCount() == 0; ++p)
            if (in->topLevelItem(p)->childCount() > 0)
                d.add(w, p);
    }
    QVERIFY(d.openProgram(w, 0));
    TImpStringgrid *pids = d.grid(w);
    const int pmtRow = clashwindows::GridRow(*pids, QStringLiteral("PMT PID"));
    QVERIFY(pmtRow > 0);
    pids->SetCells(3, pmtRow, QString::number(RowPid));
    clearShown();
    QVERIFY(!d.ok(w));
    QVERIFY2(boxesShown().filter(Conflict).size() == 1 && boxesShown().filter(Conflict)[0].contains(s.lutTitle),
             qPrintable(told()));
}

// The lookup grid's own checks (a row left, "Add") judge the rows' output
// PIDs only. A clash elsewhere in the output (a program's PMT PID put on the
// SDT's, unsent) is the Apply's to refuse: a free row is neither emptied
// nor kept from growing, while a row onto an owned PID still is, told as
// its own clash.
namespace {

struct LookupCase {
    int sheet;
    Edit edit; // Leave or Add
    int rowPid;
};

const LookupCase kLookupCases[] = {
    {2, Edit::Leave, 4000}, {2, Edit::Add, 4000}, {2, Edit::Leave, 0}, {2, Edit::Add, 0},
    {3, Edit::Leave, 4000}, {3, Edit::Add, 4000}, {3, Edit::Leave, 0}, {3, Edit::Add, 0},
};

mux::OutputTSTable &familyOutput(DeviceWindow *w)
{
    if (auto *m = qobject_cast<TFrmMuxSCR *>(w))
        return m->data().output();
    return as<TFrmIPEncMux>(w)->data().mux.output();
}

} // namespace

void OwnerEditsTest::lookupRowJudgedByItsOwnPid_data()
{
    QTest::addColumn<int>("lookupCase");
    for (int n = 0; n < int(std::size(kLookupCases)); ++n) {
        const LookupCase &c = kLookupCases[n];
        QTest::newRow(qPrintable(QStringLiteral("%1 %2 row onto %3")
                                     .arg(QLatin1String(Sheets()[std::size_t(c.sheet)].variant),
                                          QLatin1String(editName(c.edit)))
                                     .arg(c.rowPid)))
            << n;
    }
}

void OwnerEditsTest::lookupRowJudgedByItsOwnPid()
{
    QFETCH(int, lookupCase);
    const LookupCase &c = kLookupCases[lookupCase];
    const Sheet &s = Sheets()[std::size_t(c.sheet)];
    const clashwindows::Driver &d = clashwindows::Drivers()[std::size_t(s.driver)];
    DeviceWindow *w = open(s, 600 + lookupCase, true, true, {});
    QVERIFY(w);
    QTreeWidget *in = d.inputTree(w);
    for (int p = 0; p < in->topLevelItemCount() && d.output(w).usedCount() == 0; ++p)
        if (in->topLevelItem(p)->childCount() > 0)
            d.add(w, p);
    mux::OutputTSTable &out = familyOutput(w);
    int slot = 0;
    while (slot < mux::MaxPrograms && !out.used(slot))
        ++slot;
    QVERIFY(slot < mux::MaxPrograms);
    QVERIFY(out.setSlotU16(slot, mux::OutputSlot::PmtPid, 17));
    TImpStringgrid *grid = s.lut(w);
    SetGridCells(*grid, oneRow(grid, std::pair{4001, c.rowPid}));
    const bool owned = c.rowPid == 0;
    clearShown();
    if (c.edit == Edit::Leave) {
        grid->SetCurrentCell(3, 1);
        grid->SetCurrentCell(1, 1);
        QCOMPARE(grid->Cells(3, 1), owned ? QString() : QString::number(c.rowPid));
    } else {
        auto *page = qobject_cast<TMuxScrLutPage *>(grid->parentWidget());
        QVERIFY(page);
        page->addRow();
        QCOMPARE(grid->RowCount(), owned ? 2 : 3);
    }
    if (owned)
        QVERIFY2(boxesShown() == QStringList{s.lutTitle + QStringLiteral(", PAT PID 0") + Conflict}, qPrintable(told()));
    else
        QVERIFY2(!told().contains(Conflict), qPrintable(told()));
}

// An ECM PID typed on the scrambling tree meets the lookup rows the grid
// shows and the tables the "NIT:" box sends as ticked, beside the rows and
// the tables the device sends until the next parameters go out.
namespace {

struct EcmCase {
    const char *name;
    bool heldRow, shownRow; // lookup row 1 onto RowPid
    bool heldNit, shownNit;
    uint16_t pid;           // the ECM PID typed
    const char *named;      // the owner the refusal names; null: taken
    bool emmEntry = false;  // an input's EMM entry goes out on the PID typed
};

constexpr int RowPid = 4000;
const EcmCase kEcmCases[] = {
    {"row shown, not applied", false, true, true, true, RowPid, "Lut 1:Output PID"},
    {"row held, deleted in the grid", true, false, true, true, RowPid, "Lut 1:Output PID"},
    {"NIT held off, ticked", false, false, false, true, 16, "NIT PID 16"},
    // The device sends its NIT until the block that turns it off goes out.
    {"NIT held on, unticked", false, false, true, false, 16, "NIT PID 16"},
    {"NIT held off, unticked", false, false, false, false, 16, nullptr},
    // The EMM entry is listed after the programs, yet the refusal is the
    // typed ECM PID's.
    {"an input's EMM entry, NIT off", false, false, false, false, 16, "", true},
    {"an input's EMM entry", false, false, true, true, 4100, "", true},
};

// The first program node of the output tree.
QTreeWidgetItem *firstProgramNode(QTreeWidget *tree)
{
    QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (muxscr::KindOf(muxscr::NodeState(root->child(i))) == muxscr::TreeNodeKind::Program)
            return root->child(i);
    return nullptr;
}

// The output's first program, added from the first input port with
// programs and scrambled as a whole on channel 1 with AC index 0; null
// when no program reached the output.
QTreeWidgetItem *ScrambleFirstProgram(DeviceWindow *w, const clashwindows::Driver &d)
{
    auto *m = qobject_cast<TFrmMuxSCR *>(w);
    TMuxScrPages *pages = TMuxScrPages::of(*m);
    QTreeWidget *in = d.inputTree(w);
    for (int p = 0; p < in->topLevelItemCount() && d.output(w).usedCount() == 0; ++p)
        if (in->topLevelItem(p)->childCount() > 0)
            d.add(w, p);
    const muxscr::ACArray ac{{"A", QByteArray::fromHex("01")}};
    m->data().acList = muxscr::ACBlock(ac);
    pages->acPage()->showList(ac);
    QTreeWidgetItem *program = firstProgramNode(m->outputTree());
    if (!program)
        return nullptr;
    TXTreeView::SetStateIndex(program, 2);
    pages->scrambling()->applyNodeCheck(program);
    m->outputTree()->setCurrentItem(program);
    pages->acPage()->acIndexList(1)->setCurrentIndex(0);
    return program;
}

} // namespace

void OwnerEditsTest::ecmPidEditJudgesTheTablesAsShown_data()
{
    QTest::addColumn<int>("ecmCase");
    for (int n = 0; n < int(std::size(kEcmCases)); ++n)
        QTest::newRow(kEcmCases[n].name) << n;
}

void OwnerEditsTest::ecmPidEditJudgesTheTablesAsShown()
{
    QFETCH(int, ecmCase);
    const EcmCase &c = kEcmCases[ecmCase];
    const Sheet &s = Sheets()[2];
    const clashwindows::Driver &d = clashwindows::Drivers()[std::size_t(s.driver)];
    const std::vector<LutRow> held = c.heldRow ? std::vector<LutRow>{{0, 4001, RowPid}} : std::vector<LutRow>{};
    DeviceWindow *w = open(s, 400 + ecmCase, c.heldNit, true, held, "MuxScr scrambler 0x10");
    QVERIFY(w);
    auto *m = as<TFrmMuxSCR>(w);
    QVERIFY(m && m->scrambler());
    TMuxScrPages *pages = TMuxScrPages::of(*m);
    QVERIFY(m->data().channelUse[0]);
    s.box(w, Nit)->setChecked(c.shownNit);
    TImpStringgrid *grid = s.lut(w);
    SetGridCells(*grid, oneRow(grid, c.shownRow ? std::optional(std::pair{4001, RowPid}) : std::nullopt));
    // The program scrambled as a whole on channel 1.
    QTreeWidgetItem *program = ScrambleFirstProgram(w, d);
    QVERIFY(program);
    if (c.emmEntry) {
        mux::OutputTSTable &out = m->data().output();
        const int n = out.emmCount();
        out.setEmmCount(n + 1);
        QVERIFY(out.emmCount() == n + 1 && out.setEmm(n, {3, 0, 0x0123, 0, c.pid}));
    }

    clearShown();
    pages->scrambling()->ecmPidEntered(1);
    pages->acPage()->ecmPidEdit(1)->setText(QString::number(c.pid));
    QCOMPARE(pages->scrambling()->applyEcmPidEdits(program), !c.named);
    const QString typed = QStringLiteral("ECM PID %1").arg(c.pid);
    if (c.named && !*c.named)
        QVERIFY2(refusedWith(typed), qPrintable(told()));
    else if (c.named)
        QVERIFY2(refusedWith(typed + QStringLiteral(", ") + QLatin1String(c.named)), qPrintable(told()));
    else
        QVERIFY2(!told().contains(Conflict), qPrintable(told()));
}

// "Apply Parameters" sends the sheet and the lookup rows, not the programs:
// the device goes on carrying the output table it holds, whose EMM entry on
// PID 16 the window has removed unsent. "NIT:" ticked then meets that entry;
// "Apply " sends the removal with it.
void OwnerEditsTest::applyWithoutProgramsMeetsTheHeldTable_data()
{
    QTest::addColumn<bool>("programsSent");
    QTest::newRow("Apply Parameters") << false;
    QTest::newRow("Apply ") << true;
}

void OwnerEditsTest::applyWithoutProgramsMeetsTheHeldTable()
{
    QFETCH(bool, programsSent);
    const Sheet &s = Sheets()[2];
    const clashwindows::Driver &d = clashwindows::Drivers()[std::size_t(s.driver)];
    windowtest::FreshSetUp setUp;
    setUp.seed = [&](TDevicenode &r) {
        QByteArray param = storedblocks::LoadBlock(r.IP, s.paramBlock, 4096);
        const auto held = clashwindows::StoredWith(d, storedblocks::LoadBlock(r.IP, d.block, 65534),
                                                   [](mux::OutputTableImage &t) -> std::optional<uint16_t> {
                                                       return clashwindows::AddEmmOn(t, 16) ? std::optional<uint16_t>(16)
                                                                                            : std::nullopt;
                                                   });
        return held && withEnables(param, false, true) && storedblocks::StoreBlock(r.IP, s.paramBlock, param)
               && storedblocks::StoreBlock(r.IP, d.block, held->first);
    };
    const auto [record, w] = windowtest::OpenFresh(m_area, m_records, s.variant, 500 + int(programsSent), setUp);
    QVERIFY(w);
    auto *m = as<TFrmMuxSCR>(w);
    QVERIFY(m && m->data().output().emmCount() == 1);
    QTreeWidgetItem *root = m->outputTree()->topLevelItem(0);
    QTreeWidgetItem *emm = nullptr;
    for (int i = 0; root && i < root->childCount(); ++i)
        if (muxscr::KindOf(muxscr::NodeState(root->child(i))) == muxscr::TreeNodeKind::Emm)
            emm = root->child(i);
    QVERIFY(emm);
    clashwindows::selectOnly(m->outputTree(), emm);
    m->removeSelected();
    QCOMPARE(m->data().output().emmCount(), 0);
    s.box(w, Nit)->setChecked(true);
    clearShown();
    TMuxScrPages *pages = TMuxScrPages::of(*m);
    const bool started = programsSent ? pages->applyAll() : pages->applyParameters();
    QVERIFY(windowtest::Settled());
    QCOMPARE(started, programsSent);
    const QByteArray param = storedblocks::LoadBlock(record->IP, s.paramBlock, 4096);
    QVERIFY(param.size() > EnablesAt);
    QCOMPARE(bool(uint8_t(param[EnablesAt]) & 0x04), programsSent);
    if (!programsSent)
        QVERIFY2(told().contains(QStringLiteral("NIT PID 16") + Conflict), qPrintable(told()));
}

// The new multiplexer's parse sends port tables, neither the parameters nor
// the lookup table: what it leaves on a port meets the tables that port's
// held boxes send and the lookup rows the device holds for it, whatever the
// sheet shows unsent. Port 2 sends its NIT in every case.
namespace {

struct ParseCase {
    const char *name;
    uint16_t emmPid;   // port 1's EMM entry goes out here
    bool emmHeld;      // the device holds it; else the window's table only
    bool heldNit;      // port 1's "NIT:" as the device holds it
    bool shownNit;     // as the sheet shows it
    int lutPort;       // the output port of a held lookup row onto 18; -1: none
    const char *refusal; // the title told; nullptr: the parse goes out
};

const ParseCase kParseCases[] = {
    {"EMM 16 held, NIT off on its port", 16, true, false, false, -1, nullptr},
    {"EMM 16 held, NIT held off, ticked unsent", 16, true, false, true, -1, nullptr},
    {"EMM 16 unsent, NIT held on, unticked unsent", 16, false, true, false, -1, "EMM PID 16, NIT PID 16"},
    {"EMM 18 unsent, held lookup row of its port, grid emptied", 18, false, true, true, 0,
     "EMM PID 18, Port 1 Lut 1:Output PID"},
    {"EMM 18 unsent, held lookup row of port 2", 18, false, true, true, 1, nullptr},
};

} // namespace

void OwnerEditsTest::newMuxParseMeetsWhatTheDeviceSends_data()
{
    QTest::addColumn<int>("parseCase");
    for (std::size_t n = 0; n < std::size(kParseCases); ++n)
        QTest::newRow(kParseCases[n].name) << int(n);
}

void OwnerEditsTest::newMuxParseMeetsWhatTheDeviceSends()
{
    QFETCH(int, parseCase);
    const ParseCase &c = kParseCases[parseCase];
    const Sheet &s = Sheets()[1];
    const clashwindows::Driver &d = clashwindows::Drivers()[std::size_t(s.driver)];
    windowtest::FreshSetUp setUp;
    setUp.seed = [&](TDevicenode &r) {
        QByteArray param = storedblocks::LoadBlock(r.IP, s.paramBlock, 4096);
        for (int port : {0, 1}) {
            std::optional<mux::PortParam> held = mux::ReadPortParam(param, port);
            if (!held)
                return false;
            held->enables = uint8_t((held->enables & ~0x04u) | (port == 1 || c.heldNit ? 0x04 : 0));
            if (!mux::WritePortParam(param, port, *held))
                return false;
        }
        QByteArray lut;
        if (c.lutPort >= 0) {
            const char entry[] = {0, char(c.lutPort), char(4001 & 0xFF), char(4001 >> 8), 18, 0};
            lut.append(entry, sizeof entry);
        }
        bool stored = true;
        if (c.emmHeld) {
            const auto held = clashwindows::StoredWith(d, storedblocks::LoadBlock(r.IP, d.block, 65534),
                                                       [&](mux::OutputTableImage &t) -> std::optional<uint16_t> {
                                                           return clashwindows::AddEmmOn(t, c.emmPid)
                                                                      ? std::optional<uint16_t>(c.emmPid)
                                                                      : std::nullopt;
                                                       });
            stored = held && storedblocks::StoreBlock(r.IP, d.block, held->first);
        }
        return stored && storedblocks::StoreBlock(r.IP, s.paramBlock, param)
               && storedblocks::StoreBlock(r.IP, s.lutBlock, lut);
    };
    const auto [record, w] = windowtest::OpenFresh(m_area, m_records, s.variant, 800 + parseCase, setUp);
    QVERIFY(w);
    auto *m = as<TFrmNewMux>(w);
    QVERIFY(m);
    if (!c.emmHeld)
        QVERIFY(clashwindows::AddEmmOn(m->tables().outputs[0], c.emmPid));
    s.box(w, Nit)->setChecked(c.shownNit);
    for (int port : {0, 1})
        SetGridCells(*m->portPage(port).lut, oneRow(m->portPage(port).lut, std::nullopt));
    QTreeWidget *in = m->portPage(0).inputTree;
    clashwindows::selectOnly(in, in->topLevelItem(0));
    clearShown();
    const bool started = m->parsePrograms(0);
    QVERIFY(windowtest::Settled());
    QVERIFY2(started == !c.refusal, qPrintable(told()));
    if (c.refusal)
        QVERIFY2(refusedWith(QLatin1String(c.refusal)), qPrintable(told()));
    else
        QVERIFY2(!told().contains(Conflict), qPrintable(told()));
}

// "Use Channel" 2 ticked on over a program scrambled on channel 1 alone: its
// channel-2 ECM PID is 0, the PAT's. A send that leaves the parameter block
// unsent (the modulator's "Apply") must not take the tick as what the device
// holds: "Apply " then still refuses the ECM PID onto the PAT's PID.
void OwnerEditsTest::channelTickedOnIsNotHeldAfterAnotherSend()
{
    const Sheet &s = Sheets()[2];
    const clashwindows::Driver &d = clashwindows::Drivers()[std::size_t(s.driver)];
    windowtest::FreshSetUp setUp;
    setUp.seed = [&](TDevicenode &r) {
        QByteArray param = storedblocks::LoadBlock(r.IP, s.paramBlock, 4096);
        if (param.size() < 18)
            return false;
        param[16] = char(1);  // channel 1 in use, channel 2 not
        param[17] = char(0);
        return storedblocks::StoreBlock(r.IP, s.paramBlock, param);
    };
    const auto [record, w] = windowtest::OpenFresh(m_area, m_records, "MuxScr every board", 600, setUp);
    QVERIFY(w);
    auto *m = as<TFrmMuxSCR>(w);
    QVERIFY(m && m->scrambler() && m->data().channelUse[0] && !m->data().channelUse[1]);
    TMuxScrPages *pages = TMuxScrPages::of(*m);
    QTreeWidgetItem *program = ScrambleFirstProgram(w, d);
    QVERIFY(program);
    pages->scrambling()->ecmPidEntered(1);
    pages->acPage()->ecmPidEdit(1)->setText(QStringLiteral("300"));
    QVERIFY(pages->scrambling()->applyEcmPidEdits(program));
    clearShown();
    QVERIFY2(pages->applyAll() && windowtest::Settled(), qPrintable(told()));

    auto *now = as<TFrmMuxSCR>(DeviceWindowOf(record));
    QVERIFY(now);
    pages = TMuxScrPages::of(*now);
    pages->scrBasicPage()->channelPage(2)->useBox()->click();
    QVERIFY(now->data().channelUse[1]);
    clearShown();
    QVERIFY2(pages->applyModulator() && windowtest::Settled(), qPrintable(told()));
    now = as<TFrmMuxSCR>(DeviceWindowOf(record));
    QVERIFY(now && now->data().channelUse[1]);
    clearShown();
    const bool started = TMuxScrPages::of(*now)->applyAll();
    QVERIFY(windowtest::Settled());
    QVERIFY2(!started && told().contains(QStringLiteral("PAT PID 0") + Conflict), qPrintable(told()));
    const QByteArray param = storedblocks::LoadBlock(record->IP, s.paramBlock, 4096);
    QVERIFY(param.size() >= 18);
    QCOMPARE(uint8_t(param[16]) & 2u, 0u);
}

// A send's refusal of an ECM PID names the first program that sends it: a
// stream scrambled by itself and disabled goes out with no ECMs, so its
// program is not the one named.
void OwnerEditsTest::refusedEcmPidNamesTheProgramThatSendsIt_data()
{
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QString>("named");
    QTest::newRow("first program's stream disabled") << true << QStringLiteral("Second");
    QTest::newRow("first program's stream enabled") << false << QStringLiteral("First");
}

void OwnerEditsTest::refusedEcmPidNamesTheProgramThatSendsIt()
{
    QFETCH(bool, disabled);
    QFETCH(QString, named);
    using Slot = mux::OutputSlot;
    namespace Pid = mux::OutputPidField;
    constexpr uint16_t Ecm = 500;
    mux::OutputTSTable out(1);
    for (int s : {0, 1}) {
        out.setUsed(s, true);
        QVERIFY(out.setSlotU16(s, Slot::OutputProgramNumber, uint16_t(s + 1)));
        QVERIFY(out.setSlotBytes(s, Slot::ServiceName, (s == 0 ? QByteArray("First") : QByteArray("Second")).leftJustified(40, '\0')));
    }
    // Program 1 scrambles its one stream by itself; program 2 is scrambled as a whole.
    QVERIFY(out.setSlotU16(0, Slot::ScrambleMode, 2));
    out.setPidCount(0, 1);
    QVERIFY(out.setPidU16(0, 0, Pid::InputPid, 300));
    QVERIFY(out.setPidU16(0, 0, Pid::StreamType, 2));
    QVERIFY(out.setPidU16(0, 0, Pid::OutputPid, uint16_t(300 | (disabled ? 0x4000 : 0))));
    QVERIFY(out.setPidU16(0, 0, Pid::Scrambled, 1));
    QVERIFY(out.setPidU16(0, 0, Pid::EcmPids, Ecm));
    QVERIFY(out.setSlotU16(1, Slot::ScrambleMode, 1));
    QVERIFY(out.setSlotU16(1, Slot::EcmPids, Ecm));
    // A lookup row onto the ECM PID, read before the programs.
    mux::CaPidOwners ca;
    ca.ecmChannel = {true, false};
    ca.lookup.push_back({-1, 1, 0, 100, Ecm});
    clearShown();
    QVERIFY(!muxscr::SendPidsClear(out, {}, ca));
    QCOMPARE(boxesShown(), QStringList{named + QStringLiteral(":ECM PID 500, Lut 1:Output PID") + Conflict});
}

QTEST_MAIN(OwnerEditsTest)
#include "owner_edits_qtest.moc"
