// Every editable column of the typed-column grids, walked through the real
// cell editor: valid text, text with keys the column refuses, too many
// characters, a value out of the column's range and a paste that does not
// fit; then the commit and the window's OK or Apply, and what was stored or
// sent. One table, a row per column.

#include "core/windows/formutils.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/mux/oldmuxwindow.h"
#include "devices/muxscr/muxscrcapage.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/scrambler/qamregister.h"
#include "devices/scrambler/qamwindow.h"
#include "devices/scrambler/scrblocks.h"
#include "devices/scrambler/scrregister.h"
#include "devices/scrambler/scrwindow.h"
#include "core/operations/initialloads.h"
#include "psieditor/nitdescriptorpages.h"
#include "psieditor/pmtdescriptorpages.h"
#include "psieditor/sdtdescriptorpages.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QTreeWidgetItem>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// A grid to edit and how its owner stores or sends row 1: the stored
// bytes (or field values) as text, nothing when the OK or Apply refused.
struct Fixture {
    std::unique_ptr<QWidget> owner;  // null when the window belongs to the MDI area
    TImpStringgrid *grid = nullptr;
    // The function holds plain pointers to the window or page, so it may be called only while the
    // owner or the MDI area keeps that alive. Two outcomes must stay apart: nothing means refused,
    // while a text such as "none" or "still sending" is a wrong result that matches no expected
    // value.
    std::function<std::optional<QString>()> store;
};

// Lower-case digits with a space between bytes, the form in which the table writes the expected
// descriptors.
QString Hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

// Takes ints so that letters and values above 0x7F can stand in one list without casts.
QByteArray Wire(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    return b;
}

// Splits a descriptor into tag, length and data. The length is copied from the second byte and not
// counted, so the bytes given must agree with it. {0x53, 2, 0x0B, 0x00} becomes tag 0x53, length 2
// and the data 0B 00. At least two bytes are needed.
psi::TDescriptorSlot Slot(const QByteArray &wire)
{
    psi::TDescriptorSlot d;
    d.tag = quint8(wire[0]);
    d.length = quint8(wire[1]);
    for (int i = 2; i < wire.size(); ++i)
        d.data[std::size_t(i - 2)] = quint8(wire[i]);
    return d;
}

// The reverse of Slot. Only as many data bytes as the length says are written, so a wrong length
// changes the compared text.
QByteArray Bytes(const psi::TDescriptorSlot &d)
{
    QByteArray b;
    b.append(char(d.tag));
    b.append(char(d.length));
    for (int i = 0; i < d.length; ++i)
        b.append(char(d.data[std::size_t(i)]));
    return b;
}

// A descriptor page over a grid: OK finishes the open edit, then encodes.
template <typename Page>
Fixture PageFixture(Page *page, const QByteArray &wire)
{
    Fixture f;
    // The fixture takes the page before anything can fail, so the early return below also deletes
    // it.
    f.owner.reset(page);
    // An empty fixture has neither grid nor store, and column() reports that as a grid that did
    // not open.
    if (!page->fill(Slot(wire)))
        return {};
    page->resize(600, 400);
    page->show();
    f.grid = page->grid();
    f.store = [page]() -> std::optional<QString> {
        // The open edit has to be finished first, because encode would otherwise work without the
        // text still in the editor.
        if (!FinishGridEdits(page))
            return std::nullopt;
        psi::TDescriptorSlot out;
        // The sense is reversed here: a result that tests true means the page refused to encode.
        if (page->encode(out))
            return std::nullopt;
        return Hex(Bytes(out));
    };
    return f;
}

// Low byte first: A0 0F is 0x0FA0, or 4000. The bytes go through quint8 because a negative char
// would spoil the upper half. The length is not checked, so callers do that.
quint16 U16At(const QByteArray &b, int at) { return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)); }

// The first lookup entry sent, as "input PID, output PID".
QString LutEntry(const QByteArray &lut)
{
    // The two PIDs take bytes 2 to 5, so six bytes are the least that can be read.
    if (lut.size() < 6)
        return QStringLiteral("none");
    return QStringLiteral("%1 %2").arg(U16At(lut, 2)).arg(U16At(lut, 4));
}

// A page of the PMT descriptor pages: OK finishes the open edit, then encodes.
Fixture PmtFixture(psieditor::PMTPage which, const char *gridName, const QByteArray &wire)
{
    auto *pages = new psieditor::PMTDescriptorPages;
    Fixture f;
    // The fixture owns the whole set of pages; the single page is used through a plain pointer.
    f.owner.reset(pages);
    // The page is selected before it is filled, so the grid under test is on the page in front
    // when its editor opens.
    pages->selectPage(which, true);
    psieditor::PMTDescriptorPage *page = pages->page(which);
    page->showDescriptor(Slot(wire));
    pages->resize(700, 400);
    pages->show();
    // Found by object name. A name that does not match leaves the grid null, which column()
    // catches.
    f.grid = page->findChild<TImpStringgrid *>(QLatin1String(gridName));
    f.store = [pages, page]() -> std::optional<QString> {
        if (!FinishGridEdits(pages))
            return std::nullopt;
        psi::TDescriptorSlot out;
        // As in PageFixture, a result that tests true is a refusal.
        if (page->encode(QStringLiteral("Modify"), QStringLiteral("PMT"), out))
            return std::nullopt;
        return Hex(Bytes(out));
    };
    return f;
}

// One value for each grid of the table; open() turns it into a fixture.
enum class Grid {
    PmtTeletext,
    PmtSubtitling,
    PmtISO639,
    NitServiceList,
    NitMultilingual,
    NitLogicalChannel,
    SdtMultilingual,
    SdtNvod,
    SdtCaid,
    OldMuxLut,
    NewMuxLut,
    QamLut,
    MuxScrLut,
    MuxScrAcList,
    ScrAcList,
};

// One column's typed texts with the results expected of them. The edits go to row 1, and the
// stored text has the form that the grid's store function returns: hex bytes for a descriptor, two
// PIDs for a lookup row, index and data for an AC entry.
struct ColumnRow {
    // Also the name of the data row in the test output.
    const char *name;
    Grid grid;
    int col;
    QString valid, validStored;
    QString mixed, mixedKept;
    QString tooLong, tooLongKept;  // empty: the column sets no length
    QString outOfRange;            // empty: the column has no range
    QString paste;                 // a paste the column refuses whole
    // The range is the window's check when another cell is selected: a value
    // out of it is committed, then told and replaced by "0".
    bool rangeOnSelection = false;
    // The "0" a refused value becomes is the PAT's PID: a lookup row of a
    // multiplexer window may not send there, so OK or Apply refuses it.
    bool zeroRefused = false;
};

} // namespace

// Lets QtTest carry a ColumnRow in a QVariant, as addColumn and QFETCH need. The macro has to
// stand outside the unnamed namespace and after the complete type.
Q_DECLARE_METATYPE(ColumnRow)

class ColumnRulesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Receives the messages and progress of the windows. The tests count its messages, so it is
    // emptied before a step that counts.
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    // Arguments of the operations the windows in the area start. The QAM and scrambler fixtures
    // read from here what would have been sent.
    QList<OperationArgs> m_started;
    // Keeps the device records alive beyond the function that opens a window on them.
    windowtest::Records m_records;
    // Members and not locals, because the store functions read the address from them after the
    // fixture has been returned.
    TDevicenode m_oldMux, m_newMux;

    Fixture open(Grid grid);
    Fixture openOldMux();
    Fixture openNewMux();
    Fixture openQam();
    Fixture openMuxScrLut();
    Fixture openMuxScrAc();
    Fixture openScrAc();

    // Types `keys` over the whole cell text (or pastes them) with the cell
    // editor left open.
    TImpGridInplaceEdit *edit(TImpStringgrid *grid, int col, const QString &keys, bool paste, int row = 1);

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void column_data();
    void column();
    void oldMuxProgramCellsEndWithReturnAndEscape();
    void refusedCellIsFramedAtApply();
};

void ColumnRulesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
    RegisterQamWindows();
    RegisterScramblerWindows();
}

void ColumnRulesTest::init()
{
    // QtTest calls init() before each data row, so a table sent by one row cannot be read back by
    // the next.
    QVERIFY(SimControl(R"({"cmd":"reset","wipeState":true})"));
    // Assigned in place: StartStandIn was given this very object, so it has to stay where it is.
    m_sink = windowtest::Sink();
    // Questions are answered with Yes, so a confirmation does not hold up an Apply.
    m_sink.answer = ResultYes;
    m_area = windowtest::NewWindowArea(m_started, QSize(1200, 900));
}

// Runs after the row's fixture is gone, so windows with an owner are already deleted and the area
// closes those it holds.
void ColumnRulesTest::cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }

void ColumnRulesTest::cleanupTestCase() { SetMainWindowSink(nullptr); }

// Returns null when the cell opens no editor. Otherwise the caller decides how the edit ends: with
// a key, with FinishEditing, by selecting another cell or through store.
TImpGridInplaceEdit *ColumnRulesTest::edit(TImpStringgrid *grid, int col, const QString &keys, bool paste, int row)
{
    grid->setFocus();
    grid->SetCurrentCell(col, row);
    grid->ShowEditor();
    TImpGridInplaceEdit *e = grid->InplaceEditor();
    if (!e)
        return nullptr;
    // With the old text selected, the new text replaces it and the length limit counts only the
    // new characters.
    e->selectAll();
    // A paste arrives as one piece and typed text key by key. The column treats them differently:
    // unfit keys are dropped singly, an unfit paste is refused whole.
    if (paste) {
        QGuiApplication::clipboard()->setText(keys);
        QTest::keySequence(e, QKeySequence::Paste);
    } else {
        QTest::keyClicks(e, keys);
    }
    return e;
}

Fixture ColumnRulesTest::openOldMux()
{
    m_oldMux = {};
    m_oldMux.TypeKey = QStringLiteral("Mux");
    m_oldMux.IP = QStringLiteral("192.168.10.11");
    m_oldMux.Name = QStringLiteral("Mux-SIM");
    m_oldMux.SoftwareVersion = QStringLiteral("3.1.0");
    m_oldMux.Online = 1;
    Fixture f;
    std::unique_ptr<TFrmMux> w = OpenOnSimLoad<TFrmMux>(m_oldMux, LoadMuxParams);
    if (!w)
        return {};
    w->show();
    TFrmMux *mux = w.get();
    f.grid = mux->lutGrid();
    // The heading row is kept and a single row with the PIDs 100 and 200 is put under it. The
    // output column therefore expects "100 8191" when only the output PID was edited.
    SetGridCells(*f.grid, {GridCells(*f.grid).value(0), {"1", "ASI 1", "100", "200"}});
    f.store = [this, mux]() -> std::optional<QString> {
        // False means that the window refused the parameters.
        if (!mux->applyParameters())
            return std::nullopt;
        // The operation goes on after the call returns, and reading the table too early would show
        // the old one. A timeout gives a text of its own so that it is not taken for a refusal.
        if (!QTest::qWaitFor([mux] { return !mux->operationRunning(); }, 10000))
            return QStringLiteral("still sending");
        return LutEntry(windowtest::LoadFromStandIn("MuxLut", m_oldMux.IP, 1200));
    };
    // Moving the pointer does not move the window, so the grid pointer and the one held by the
    // store function stay valid.
    f.owner = std::move(w);
    return f;
}

Fixture ColumnRulesTest::openNewMux()
{
    m_newMux = SimNewMuxNode();
    std::unique_ptr<TFrmNewMux> w = OpenSimNewMux(m_newMux);
    if (!w)
        return {};
    w->show();
    TFrmNewMux *mux = w.get();
    Fixture f;
    // The lookup table of the first port. Only this one gets the prepared row.
    f.grid = mux->portPage(0).lut;
    SetGridCells(*f.grid, {GridCells(*f.grid).value(0), {"1", "ASI 1", "100", "200"}});
    f.store = [this, mux]() -> std::optional<QString> {
        if (!mux->apply())
            return std::nullopt;
        // Same wait as for the old multiplexer: the table is read back only when the operation has
        // ended.
        if (!QTest::qWaitFor([mux] { return !mux->operationRunning(); }, 10000))
            return QStringLiteral("still sending");
        return LutEntry(windowtest::LoadFromStandIn("NewMuxLut", m_newMux.IP, 1200));
    };
    f.owner = std::move(w);
    return f;
}

Fixture ColumnRulesTest::openQam()
{
    // The window goes to the MDI area and outlives this function, so its record must be kept too.
    TDevicenode *r = m_records.keep(windowtest::OnlineRecord(QStringLiteral("Qam"), QStringLiteral("QAMMod-5"),
                                                             QStringLiteral("SIM-QAM"),
                                                             QStringLiteral("192.168.10.15"), QStringLiteral("2.0.5")));
    LoadResult load;
    load.typeKey = QStringLiteral("Qam");
    // A modulator block whose parameters pass Apply's checks.
    QByteArray block(320, '\0');
    // Writes low byte first, matching U16At.
    const auto u16 = [&block](int at, quint16 v) {
        block[at] = char(v & 0xFF);
        block[at + 1] = char(v >> 8);
    };
    // A 32-bit value goes in as two halves, the lower one first.
    const auto u32 = [&](int at, quint32 v) {
        u16(at, quint16(v));
        u16(at + 2, quint16(v >> 16));
    };
    // Pairs of byte offset and 16-bit value; the next loop does the same with 32-bit values.
    for (const auto &[at, v] : {std::pair{2, 1}, {4, 1}, {8, 4}, {10, 1}, {32, 6875}, {34, 6}, {36, 1}, {38, 1}})
        u16(at, quint16(v));
    for (const auto &[at, v] : {std::pair{16, 36000u}, {20, 950u}, {24, 4740u}, {28, 1100u}})
        u32(at, v);
    load.slot[1] = block;
    load.slotLength[1] = 320;
    QByteArray lut(800, '\0');
    // One table entry of four bytes: input PID 100 in the first word, output PID 200 in the
    // second. Both fit in one byte, so the upper bytes stay zero.
    lut[0] = char(100);
    lut[2] = char(200);
    load.slot[2] = lut;
    // Only these four bytes count as loaded; the rest of the 800 is room without entries.
    load.slotLength[2] = 4;
    // The MDI area owns the window, so the fixture's owner stays empty.
    auto *w = windowtest::OpenWindow<TFrmQAMMod>(r, std::move(load));
    if (!w)
        return {};
    Fixture f;
    f.grid = windowtest::Find<TImpStringgrid>(w, "LUTTable");
    f.store = [this, w]() -> std::optional<QString> {
        // The count is taken before Apply. If it has not grown, nothing was started, and the last
        // entry would belong to an earlier call. That is treated as a refusal, even when apply()
        // returned true.
        const qsizetype before = m_started.size();
        if (!w->apply() || m_started.size() == before)
            return std::nullopt;
        // get_if gives null when the argument is not a byte array. That leads to "none" instead of
        // an exception.
        const auto *sent = std::get_if<QByteArray>(&m_started.last().data[2]);
        const QByteArray lut = sent ? *sent : QByteArray();
        if (lut.size() < 4)
            return QStringLiteral("none");
        // The input PID is the low 13 bits of its word, so the upper three are masked off before
        // comparing. The output PID is compared as the whole word.
        return QStringLiteral("%1 %2").arg(U16At(lut, 0) & 0x1FFF).arg(U16At(lut, 2));
    };
    return f;
}

Fixture ColumnRulesTest::openMuxScrLut()
{
    // The page is tested by itself, with no window and no device around it. Store therefore reads
    // the parsed entries and sends nothing.
    auto *page = new TMuxScrLutPage;
    Fixture f;
    f.owner.reset(page);
    page->show();
    f.grid = page->grid();
    SetGridCells(*f.grid, {GridCells(*f.grid).value(0), {"1", "ASI 1", "100", "200"}});
    f.store = [page]() -> std::optional<QString> {
        if (!FinishGridEdits(page))
            return std::nullopt;
        std::vector<mux::LutEntry> lut;
        bool hasLut = false;
        // An empty table counts as refused, which also guards the access to the first entry.
        if (!page->readLut(lut, hasLut, false) || lut.empty())
            return std::nullopt;
        return QStringLiteral("%1 %2").arg(lut[0].inputPid).arg(lut[0].outputPid);
    };
    return f;
}

Fixture ColumnRulesTest::openMuxScrAc()
{
    auto *page = new TMuxScrACPage;
    Fixture f;
    f.owner.reset(page);
    page->show();
    f.grid = page->grid();
    // The data is in upper case on purpose: an edit of the index column must leave it as "0A0B",
    // while typed lower-case digits stay lower case.
    SetGridCells(*f.grid, {GridCells(*f.grid).value(0), {"1", "Gold", "0A0B"}});
    f.store = [page]() -> std::optional<QString> {
        // The page checks its list but sends nothing here, so the cell texts themselves are the
        // result.
        if (!page->checkList())
            return std::nullopt;
        return page->grid()->Cells(1, 1) + QLatin1Char(' ') + page->grid()->Cells(2, 1);
    };
    return f;
}

Fixture ColumnRulesTest::openScrAc()
{
    TDevicenode *r = m_records.keep(windowtest::OnlineRecord(QStringLiteral("Scr"), QStringLiteral("SCR-North"),
                                                             QStringLiteral("SIM-SCR"),
                                                             QStringLiteral("192.168.10.13"), QStringLiteral("2.3.1")));
    std::optional<LoadResult> load = LoadDeviceParams(*r, MakeStopFlag());
    if (!load)
        return {};
    const QByteArray entries = scr::EncodeACArray({{"Gold", QByteArray::fromHex("0a0b")}});
    QByteArray block = entries;
    // The block is padded with zeros to 22400 bytes, but the length set below covers the encoded
    // entry alone, so the padding is not taken for more entries.
    block.append(QByteArray(22400 - block.size(), '\0'));
    load->slot[1] = block;
    load->slotLength[1] = qint32(entries.size());
    auto *w = windowtest::OpenWindow<TFrmOldScr>(r, std::move(*load));
    if (!w)
        return {};
    Fixture f;
    f.grid = windowtest::Find<TImpStringgrid>(w, "ACList");
    f.store = [this, w]() -> std::optional<QString> {
        const qsizetype before = m_started.size();
        // As with the QAM window, Apply must return true and also start an operation.
        if (!w->apply() || m_started.size() == before)
            return std::nullopt;
        const auto *sent = std::get_if<QByteArray>(&m_started.last().data[1]);
        if (!sent)
            return QStringLiteral("none");
        // The sent bytes are decoded again, so the comparison is between entries and does not
        // depend on padding or field widths. The data comes out in lower-case hex.
        const scr::ACArray list = scr::DecodeACArray(*sent, int(sent->size()));
        if (list.empty())
            return QStringLiteral("none");
        return QString::fromLatin1(list[0].IndexText) + QLatin1Char(' ') + QString::fromLatin1(list[0].Data.toHex());
    };
    return f;
}

Fixture ColumnRulesTest::open(Grid grid)
{
    using namespace psieditor;
    // Each descriptor is given as the bytes before the edit, and the expected text in the table
    // differs from them only in the edited field.
    switch (grid) {
    case Grid::PmtTeletext:
        // The byte 0x09 after the language holds the type in the upper five bits and the magazine
        // in the lower three: type 1, magazine 1. Magazine 7 makes it 0x0F. The page number is the
        // byte after it.
        return PmtFixture(PMTPage::Teletext, "TeleTextList", Wire({0x56, 5, 'e', 'n', 'g', 0x09, 0x00}));
    case Grid::PmtSubtitling:
        // After the language come the type in one byte and the two page numbers in two bytes each.
        return PmtFixture(PMTPage::Subtitling, "SubList", Wire({0x59, 8, 'e', 'n', 'g', 0x10, 0x00, 0x01, 0x00, 0x02}));
    case Grid::PmtISO639:
        return PmtFixture(PMTPage::ISO639Language, "MultiLingList", Wire({0x0A, 4, 'e', 'n', 'g', 0x01}));
    case Grid::NitServiceList:
        return PageFixture(new NITGridPage(nit::NITGrid::ServiceList), Wire({0x41, 3, 0x00, 0x01, 0x01}));
    case Grid::NitMultilingual:
        return PageFixture(new NITGridPage(nit::NITGrid::MultilingualName),
                           Wire({0x5B, 7, 'e', 'n', 'g', 3, 'N', 'e', 't'}));
    case Grid::NitLogicalChannel:
        // The last two bytes hold the visible flag in the top bit and the channel number in the
        // lowest ten. FC 0A is visible, number 00A. Clearing the flag gives 7C 0A, and number 3ff
        // gives FF FF. The largest number is thus 3ff, and fff is out of range although it has
        // only three digits.
        return PageFixture(new NITGridPage(nit::NITGrid::LogicalChannel), Wire({0x83, 4, 0x01, 0x01, 0xFC, 0x0A}));
    case Grid::SdtMultilingual:
        // The length 10 is made up of the language (3), a provider name of 2 and a service name of
        // 3, each name with its own length byte.
        return PageFixture(new SdtGridPage(SdtGrid::Multilingual),
                           Wire({0x5D, 10, 'e', 'n', 'g', 2, 'P', 'r', 3, 'S', 'e', 'r'}));
    case Grid::SdtNvod:
        // Three 16-bit ids in the order of the columns, so an edit in one column must change just
        // its own pair of bytes.
        return PageFixture(new SdtGridPage(SdtGrid::NVOD), Wire({0x4B, 6, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03}));
    case Grid::SdtCaid:
        return PageFixture(new SdtGridPage(SdtGrid::CAID), Wire({0x53, 2, 0x0B, 0x00}));
    case Grid::OldMuxLut:
        return openOldMux();
    case Grid::NewMuxLut:
        return openNewMux();
    case Grid::QamLut:
        return openQam();
    case Grid::MuxScrLut:
        return openMuxScrLut();
    case Grid::MuxScrAcList:
        return openMuxScrAc();
    case Grid::ScrAcList:
        return openScrAc();
    }
    // Reached only by a value outside the enum; the empty fixture then fails in column().
    return {};
}

void ColumnRulesTest::column_data()
{
    QTest::addColumn<ColumnRow>("row");
    // An empty text switches its step off, and flags left out are false. For example, the teletext
    // page column drops the x of "8x8", stops "123" at "12" and refuses the paste "1G" instead of
    // keeping the 1. The PID columns take 0 to 8191, so "8192" is the first value too many. AC
    // index texts are cut at 12 or 22 characters, and the paste is one character longer than that.
    const ColumnRow rows[] = {
        {"PMT teletext: language", Grid::PmtTeletext, 1, "fra", "56 05 66 72 61 09 00", "f-r.a", "fra", "fraxyz",
         "fra", {}, "f r"},
        {"PMT teletext: magazine", Grid::PmtTeletext, 3, "7", "56 05 65 6e 67 0f 00", "x7", "7", "71", "7", {}, "a"},
        {"PMT teletext: page", Grid::PmtTeletext, 4, "88", "56 05 65 6e 67 09 88", "8x8", "88", "123", "12", {},
         "1G"},
        {"PMT subtitling: language", Grid::PmtSubtitling, 1, "fra", "59 08 66 72 61 10 00 01 00 02", "f-r.a", "fra",
         "fraxyz", "fra", {}, "f r"},
        {"PMT subtitling: type", Grid::PmtSubtitling, 2, "20", "59 08 65 6e 67 20 00 01 00 02", "2x0", "20", "123", "12",
         {}, "2G"},
        {"PMT subtitling: composition page", Grid::PmtSubtitling, 3, "0a0b", "59 08 65 6e 67 10 0a 0b 00 02", "0x1",
         "01", "12345", "1234", {}, "1G"},
        {"PMT subtitling: ancillary page", Grid::PmtSubtitling, 4, "beef", "59 08 65 6e 67 10 00 01 be ef", "b.e",
         "be", "12345", "1234", {}, "1G"},
        {"PMT ISO 639 language: language", Grid::PmtISO639, 1, "fra", "0a 04 66 72 61 01", "f-r.a", "fra", "fraxyz",
         "fra", {}, "f r"},
        {"NIT service list: service id", Grid::NitServiceList, 1, "1a2b", "41 03 1a 2b 01", "1x2y", "12", "123456",
         "1234", {}, "12G4"},
        {"NIT multilingual name: language", Grid::NitMultilingual, 1, "fra", "5b 07 66 72 61 03 4e 65 74", "f-r.a",
         "fra", "fraxyz", "fra", {}, "f r"},
        {"NIT logical channel: service id", Grid::NitLogicalChannel, 1, "0a0b", "83 04 0a 0b fc 0a", "0x1", "01",
         "01234", "0123", {}, "0G"},
        {"NIT logical channel: visible flag", Grid::NitLogicalChannel, 2, "0", "83 04 01 01 7c 0a", "a0", "0", "01",
         "0", {}, "2"},
        {"NIT logical channel: number", Grid::NitLogicalChannel, 3, "3ff", "83 04 01 01 ff ff", "1x2", "12", "01234",
         "012", "fff", "1G"},
        {"SDT multilingual: language", Grid::SdtMultilingual, 1, "fra", "5d 0a 66 72 61 02 50 72 03 53 65 72", "f-r.a",
         "fra", "fraxyz", "fra", {}, "f r"},
        {"SDT NVOD: transport stream id", Grid::SdtNvod, 1, "1a2b", "4b 06 1a 2b 00 02 00 03", "1x2y3z4", "1234",
         "12345", "1234", {}, "12x3"},
        {"SDT NVOD: original network id", Grid::SdtNvod, 2, "beef", "4b 06 00 01 be ef 00 03", "b.e-e:f", "beef",
         "12345", "1234", {}, "12x3"},
        {"SDT NVOD: service id", Grid::SdtNvod, 3, "0042", "4b 06 00 01 00 02 00 42", "0z0y4x2", "0042", "12345",
         "1234", {}, "12x3"},
        {"SDT CA identifier: CA system id", Grid::SdtCaid, 1, "0b01", "53 02 0b 01", "0b0x1", "0b01", "12345",
         "1234", {}, "12x3"},
        {"old multiplexer LUT: input PID", Grid::OldMuxLut, 2, "4000", "4000 200", "4a0", "40", "12345", "1234",
         "9000", "12a", true},
        {"old multiplexer LUT: output PID", Grid::OldMuxLut, 3, "8191", "100 8191", "8a1", "81", "12345", "1234",
         "8192", "-1", true, true},
        {"new multiplexer LUT: input PID", Grid::NewMuxLut, 2, "4000", "4000 200", "4a0", "40", "12345", "1234",
         "9000", "12a", true},
        {"new multiplexer LUT: output PID", Grid::NewMuxLut, 3, "8191", "100 8191", "8a1", "81", "12345", "1234",
         "8192", "-1", true, true},
        {"QAM LUT: input PID", Grid::QamLut, 2, "4000", "4000 200", "4a0", "40", {}, {}, "9000", "12a"},
        {"QAM LUT: output PID", Grid::QamLut, 3, "8191", "100 8191", "8a1", "81", {}, {}, "8192", "1x"},
        {"scrambler AC list: AC index", Grid::ScrAcList, 1, "Gold2", "Gold2 0a0b", "G-o.l", "G-o.l", "ABCDEFGHIJKLMN",
         "ABCDEFGHIJKL", {}, "ABCDEFGHIJKLM"},
        {"scrambler AC list: AC data", Grid::ScrAcList, 2, "0a0b0c", "Gold 0a0b0c", "0x1y", "01",
         QString(161, QLatin1Char('1')), QString(160, QLatin1Char('1')), {}, "12G4"},
        {"multiplexer-scrambler AC list: AC index", Grid::MuxScrAcList, 1, "Gold2", "Gold2 0A0B", "G-o.l", "G-o.l",
         "ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUV", {}, "ABCDEFGHIJKLMNOPQRSTUVW"},
        {"multiplexer-scrambler AC list: AC data", Grid::MuxScrAcList, 2, "0a0b0c", "Gold 0a0b0c", "0x1y", "01",
         QString(513, QLatin1Char('1')), QString(512, QLatin1Char('1')), {}, "12G4"},
        {"multiplexer-scrambler LUT: input PID", Grid::MuxScrLut, 2, "4000", "4000 200", "4a0", "40", "12345",
         "1234", "9000", "12a", true},
        {"multiplexer-scrambler LUT: output PID", Grid::MuxScrLut, 3, "8191", "100 8191", "8a1", "81", "12345",
         "1234", "8192", "-1", true},
    };
    for (const ColumnRow &r : rows)
        QTest::newRow(r.name) << r;
}

void ColumnRulesTest::column()
{
    QFETCH(ColumnRow, row);
    // The fixture stays in this function to its end, as the grid pointer and store depend on it.
    Fixture f = open(row.grid);
    QVERIFY2(f.grid && f.store, "the grid did not open");
    TImpStringgrid *grid = f.grid;
    const int col = row.col;
    const QString old = grid->Cells(col, 1);
    // Storing the unedited row first shows that the fixture itself is accepted. Without this, a
    // later "refused" could come from the prepared data.
    const std::optional<QString> oldStored = f.store();
    QVERIFY2(oldStored, qPrintable(m_sink.messages.join("|")));

    QStringList wrong;
    // Differences are collected, so one run lists every failing step of the column instead of the
    // first.
    const auto expect = [&wrong](const char *step, const QString &got, const QString &want) {
        if (got != want)
            wrong << QStringLiteral("%1: got \"%2\", want \"%3\"").arg(QLatin1String(step), got, want);
    };
    // Brings the cell back to its first text before the next step. How a leftover edit ends does
    // not matter, because the text is overwritten, and clearing the messages afterwards lets the
    // next step count from zero.
    const auto reset = [&] {
        QVERIFY(grid->FinishEditing() || true);
        grid->SetCells(col, 1, old);
        m_sink.messages.clear();
    };

    // Valid text, Return commits, OK or Apply stores it.
    QVERIFY(edit(grid, col, row.valid, false));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    // The editor may go away only once events are handled, so the test waits for it.
    QTRY_VERIFY(!grid->InplaceEditor());
    expect("valid text in the cell", grid->Cells(col, 1), row.valid);
    expect("valid text stored", f.store().value_or(QStringLiteral("refused")), row.validStored);

    // Refused keys are dropped while typing.
    reset();
    // "4a0" must leave "40": the refused key is skipped and the keys after it still count.
    QVERIFY(edit(grid, col, row.mixed, false));
    expect("mixed keys commit", grid->FinishEditing() ? QStringLiteral("ok") : QStringLiteral("refused"),
           QStringLiteral("ok"));
    expect("mixed keys in the cell", grid->Cells(col, 1), row.mixedKept);

    // No more characters than the column takes.
    if (!row.tooLong.isEmpty()) {
        reset();
        // With a limit of four characters, "12345" leaves "1234"; the keys past the limit are
        // ignored and the text is not rejected.
        QVERIFY(edit(grid, col, row.tooLong, false));
        (void)grid->FinishEditing();
        expect("too many characters", grid->Cells(col, 1), row.tooLongKept);
    }

    // Out of range, left for another cell: told once, the cell becomes "0"
    // and that is what is stored.
    if (!row.outOfRange.isEmpty() && row.rangeOnSelection) {
        reset();
        QVERIFY(edit(grid, col, row.outOfRange, false));
        // Leaves the edited cell for another column: 3 when column 2 is edited, otherwise 2. The
        // change of selection, not a key, ends the edit.
        grid->setCurrentIndex(grid->model()->index(0, col == 2 ? 3 : 2));
        expect("out of range: cell once left", grid->Cells(col, 1), QStringLiteral("0"));
        expect("out of range: a message", QString::number(m_sink.messages.size()), QStringLiteral("1"));
        // Only acceptance is compared. The multiplexer windows refuse an output PID of 0, while an
        // input PID of 0, and either PID on the multiplexer-scrambler page, is stored. The call
        // comes after the message count because it may add a message.
        expect("out of range: then stored", f.store() ? QStringLiteral("stored") : QStringLiteral("refused"),
               row.zeroRefused ? QStringLiteral("refused") : QStringLiteral("stored"));
    }

    // Out of range, still in the open editor at OK or Apply: refused with a
    // message and a frame, the cell keeps its old value and nothing is stored.
    if (!row.outOfRange.isEmpty() && !row.rangeOnSelection) {
        reset();
        QVERIFY(edit(grid, col, row.outOfRange, false));
        // The editor is still open here, so store itself has to finish the edit and meet the bad
        // value.
        const std::optional<QString> stored = f.store();
        expect("out of range at OK or Apply", stored ? *stored : QStringLiteral("refused"),
               QStringLiteral("refused"));
        expect("out of range: cell", grid->Cells(col, 1), old);
        expect("out of range: a message", QString::number(m_sink.messages.size()), QStringLiteral("1"));
        // Without a mark the text is empty and cannot match a position such as "3,1".
        const auto mark = grid->MarkedCell();
        expect("out of range: frame", mark ? QStringLiteral("%1,%2").arg(mark->col).arg(mark->row) : QString(),
               QStringLiteral("%1,1").arg(col));
        // A second try must succeed with the first result, which shows that the refusal left
        // neither the bad text nor a blocked window behind.
        expect("out of range: then the old value is stored", f.store().value_or(QStringLiteral("refused")),
               *oldStored);
    }

    // A paste that does not fit is refused whole.
    reset();
    QVERIFY(edit(grid, col, row.paste, true));
    // The refused paste leaves the old text in the editor, so finishing the edit succeeds and
    // writes the same text back.
    expect("paste commit", grid->FinishEditing() ? QStringLiteral("ok") : QStringLiteral("refused"),
           QStringLiteral("ok"));
    expect("paste refused whole", grid->Cells(col, 1), old);

    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

// The program page's cell editors carry the key filter of their cell: Return
// still commits the cell and Escape still gives it back its old text.
void ColumnRulesTest::oldMuxProgramCellsEndWithReturnAndEscape()
{
    Fixture f = openOldMux();
    QVERIFY(f.grid);
    // openOldMux puts a TFrmMux into the owner, which is declared as a plain QWidget, so the
    // static cast is valid.
    auto *w = static_cast<TFrmMux *>(f.owner.get());
    // The first input node is added to the output, since the program page needs a program node
    // there.
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelected();
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    QVERIFY(root);
    QTreeWidgetItem *program = nullptr;  // a program node (kind 19) of the output tree
    // The kind sits in bits 16 to 23 of the tag, so a tag of the form 0x0013xxxx is a program
    // (0x13 is 19). The search stops at the first one.
    for (int c = 0; c < root->childCount() && !program; ++c)
        if (((root->child(c)->data(0, TFrmMux::TagRole).toUInt() >> 16) & 0xFF) == 19)
            program = root->child(c);
    QVERIFY(program);
    // The page opens for the node set here, as it would from the popup menu, so this call has to
    // come first.
    w->setPopupNode(program);
    w->openProgramPage();
    TImpStringgrid *grid = w->pidGrid();
    // The cell edited below is in row 4, so the grid needs at least five rows.
    QVERIFY(grid->RowCount() > 4);
    const QString old = grid->Cells(3, 4);
    QVERIFY(edit(grid, 3, QStringLiteral("4x12"), false, 4));
    QCOMPARE(grid->InplaceEditor()->text(), QStringLiteral("412"));  // the decimal filter of the cell
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Escape);
    // The grid text is compared only after the editor has gone, so an edit still in progress
    // cannot pass for a restored cell.
    QTRY_VERIFY(!grid->InplaceEditor());
    QCOMPARE(grid->Cells(3, 4), old);
    // The same text as before the Escape, now ended with Return, so only the ending key makes the
    // difference.
    QVERIFY(edit(grid, 3, QStringLiteral("412"), false, 4));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    QTRY_VERIFY(!grid->InplaceEditor());
    QCOMPARE(grid->Cells(3, 4), QStringLiteral("412"));
}

// A grid check that refuses a cell at Apply frames it, as at Add: an empty
// required cell in purple, and nothing is sent.
void ColumnRulesTest::refusedCellIsFramedAtApply()
{
    Fixture f = openOldMux();
    QVERIFY(f.grid);
    // The first row is complete and the second lacks its output PID, so the check has to go past
    // row 1 and mark the cell that is really empty.
    SetGridCells(*f.grid, {GridCells(*f.grid).value(0), {"1", "ASI 1", "100", "200"}, {"2", "ASI 2", "101", ""}});
    // The store function returns nothing only when applyParameters() refused, and in that case it
    // neither waits nor reads the table back.
    QCOMPARE(f.store(), std::nullopt);
    const auto mark = f.grid->MarkedCell();
    QVERIFY(mark);
    QCOMPARE(mark->col, 3);
    QCOMPARE(mark->row, 2);
    QCOMPARE(mark->colour, QColor(128, 0, 128));
}

// Supplies main() with an application object. The include after it is needed because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ColumnRulesTest)
#include "column_rules_qtest.moc"
