/*
 * Builds the window of a multiplexer with up to four output ports and moves its data between the
 * loaded blocks, the tables and the widgets. The pages are built once; showLoad then resets the
 * shared tables in m_tables, decodes the loaded blocks into them and redraws grids and trees from
 * there. Add and Remove read the selected nodes back through the tags stored on them, change
 * m_tables and redraw the touched ports. So the tree builders and the selection handlers must
 * agree on the tag layout. The lookup rows live in the grids, with m_lutBlock keeping them as
 * loaded.
 */
#include "devices/mux/newmuxwindow.h"
#include "core/messages/opendisplays.h"
#include "core/windows/typinglimit.h"

#include "widgets/treeimages.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/operations/psitransfer.h"
#include "core/windows/formutils.h"
#include "devices/mux/gridkeyfilter.h"
#include "devices/mux/muxportpsi.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/outputassignment.h"
#include "psi/sectionbuild.h"
#include "psi/tabletree.h"
#include "psieditor/psitreeview.h"
#include "widgets/impstringgrid.h"
#include "widgets/treeimages.h"
#include "widgets/xtreeview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace T = NewMuxTexts;
using namespace mux;

namespace {

QString latin1(const QByteArray &b) { return QString::fromLatin1(b); }

// The tag goes into column 0 under TagRole, where the selection handlers look for it. A node that
// also stands for a table row gets its index separately, under SlotRole.
QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, uint32_t tag)
{
    auto *item = new QTreeWidgetItem(parent, QStringList{text});
    item->setData(0, TFrmNewMux::TagRole, tag);
    return item;
}

// A program's image by its streams: the last video-type stream decides
// between H.264 and video; audio shows only when there is no video.
template <typename StreamTypeAt>
int ContentImage(int count, StreamTypeAt typeAt)
{
    std::vector<uint16_t> types;
    for (int t = 0; t < count; ++t)
        types.push_back(uint16_t(typeAt(t)));
    return ProgramContentImage(ProgramContentOf(types), TreeImages::PlainProgram);
}

// Reads from the upper 32 bits of the alarm word, so bit 8 here is bit 40 of the whole word. The
// range test comes first because a negative shift is undefined; a bit outside 0 to 31 counts as no
// alarm.
bool highAlarmBit(quint64 alarm, int bit) { return bit >= 0 && bit < 32 && ((alarm >> 32) >> bit) & 1u; }

// Column 1, the input port, is chosen from a list. The list itself is set in drawLutGrid, because
// it depends on the input count of the device.
TImpStringgrid *makeLutGrid(QWidget *parent)
{
    auto *grid = MakeFourColumnGrid(parent, {T::LutNumber, T::LutInputPort, T::LutInputPID, T::LutOutputPID});
    grid->Columns()[1]->SetButtonStyle(cbsPicklist);
    FitLutGridColumns(*grid);
    InstallLutCellEditors(*grid);
    return grid;
}

} // namespace

TFrmNewMux::TFrmNewMux(QWidget *parent) : MuxWindowBase(T::NewMultiplexer, parent), m_tables(std::make_unique<NewMuxTables>())
{
    m_tables->reset();
    buildUi();
}

TFrmNewMux::~TFrmNewMux()
{
    // The application's focus signal outlives this window; while its widgets
    // are torn down the focus moves, and the handler must not reach a
    // half-destroyed window.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// The input count is the low byte of Capability and the output count the next byte, so 0x0410
// means 16 inputs and 4 outputs. The cap keeps port loops inside the fixed arrays of NewMuxTables;
// without a device node the count is 0 and such loops do nothing.
int TFrmNewMux::inputCount() const
{
    const TDevicenode *n = deviceNode();
    return n ? std::min<int>(n->Capability & 0xFF, NewMuxInputPorts) : 0;
}

// Capped at NewMuxOutputPorts, so a port below this count is also a valid index into m_pages and
// the output tables.
int TFrmNewMux::outputCount() const
{
    const TDevicenode *n = deviceNode();
    return n ? std::clamp<int>((n->Capability >> 8) & 0xFF, 0, NewMuxOutputPorts) : 0;
}


// ---- layout ----

void TFrmNewMux::buildUi()
{
    // All four port pages are built whatever the device has, since its capability may differ from
    // load to load; showLoad hides the pages that do not apply.
    auto *top = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    m_header = MakeMuxHeaderLabels(this);
    for (QLabel *l : {m_header.name, m_header.model, m_header.hardware, m_header.software, m_header.ip, m_header.status})
        header->addWidget(l);
    top->addLayout(header);

    m_portTabs = new QTabWidget(this);
    for (int p = 0; p < NewMuxOutputPorts; ++p) {
        PortPage &page = m_pages[std::size_t(p)];
        page.page = new QWidget;
        auto *layout = new QVBoxLayout(page.page);
        // Only ports 1 and 2 get the program trees and the Add and Remove buttons. Code that walks
        // all pages must not expect trees on ports 3 and 4.
        if (p < 2)
            layout->addWidget(buildProgramArea(page, p));
        page.sheets = new QTabWidget(page.page);
        page.sheets->addTab(buildParameterSheet(page, p), T::ParametersSetting);
        page.sheets->addTab(buildPsiSheet(page, p), T::PSISIInfomation);
        // Ports 3 and 4 get an empty widget so that the program sheet is tab 2 on every page;
        // showLoad hides it by that index.
        page.programSheet = p < 2 ? buildProgramSheet(page, p) : new QWidget(page.sheets);
        page.sheets->addTab(page.programSheet, T::ProgramInfomation);
        layout->addWidget(page.sheets);
        m_portTabs->addTab(page.page, T::OutputPortPage + QString::number(p + 1));
    }
    top->addWidget(m_portTabs);

    auto *buttons = new QHBoxLayout;
    m_refresh = new QPushButton(T::Refresh, this);
    m_apply = new QPushButton(T::Apply, this);
    buttons->addStretch();
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_apply);
    top->addLayout(buttons);
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
}

QWidget *TFrmNewMux::buildProgramArea(PortPage &page, int index)
{
    auto *area = new QWidget;
    auto *row = new QHBoxLayout(area);
    page.inputTree = new TXTreeView(area);
    page.outputTree = new TXTreeView(area);
    for (TXTreeView *tree : {page.inputTree, page.outputTree}) {
        tree->SetCheckBoxes(false);
        tree->setHeaderHidden(true);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    auto *middle = new QVBoxLayout;
    page.add = new QPushButton(T::Add, area);
    page.remove = new QPushButton(T::Remove, area);
    middle->addStretch();
    middle->addWidget(page.add);
    middle->addWidget(page.remove);
    middle->addStretch();
    row->addWidget(page.inputTree);
    row->addLayout(middle);
    row->addWidget(page.outputTree);
    // The handlers capture the page index by value, and the table and page are looked up again on
    // each click.
    connect(page.add, &QPushButton::clicked, this, [this, index] { addSelectedPrograms(index); });
    connect(page.remove, &QPushButton::clicked, this, [this, index] { removeSelected(index); });
    connect(page.outputTree, &QTreeWidget::itemDoubleClicked, this, [this, index] { openProgramPage(index); });
    page.inputTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(page.inputTree, &QWidget::customContextMenuRequested, this,
            [this, index](const QPoint &pos) { showInputTreeMenu(index, pos); });
    page.outputTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(page.outputTree, &QWidget::customContextMenuRequested, this,
            [this, index](const QPoint &pos) { showOutputTreeMenu(index, pos); });
    return area;
}

// Creates the controls with design-time values. showLutTables later replaces them for each port
// whose parameters can be read from m_param; the lookup grid is filled by drawLutGrid.
QWidget *TFrmNewMux::buildParameterSheet(PortPage &page, int p)
{
    auto *sheet = new QWidget;
    auto *layout = new QHBoxLayout(sheet);

    auto *output = new QGroupBox(T::OutputParameters, sheet);
    auto *og = new QGridLayout(output);
    page.bitrate = new QLineEdit(T::DefaultBitrate, output);
    LimitTyping(page.bitrate, 6);
    KeyPressFilter::install(page.bitrate, KeyFilterDecimal);
    page.packetLength = new QComboBox(output);
    page.packetLength->addItems(T::PacketLengths);
    og->addWidget(new QLabel(T::OutputBitrateLabel, output), 0, 0);
    og->addWidget(page.bitrate, 0, 1);
    og->addWidget(new QLabel(T::KbpsUnit, output), 0, 2);
    og->addWidget(new QLabel(T::PacketLengthLabel, output), 1, 0);
    og->addWidget(page.packetLength, 1, 1);
    connect(page.bitrate, &QLineEdit::editingFinished, this, [this, p] { bitrateLeft(p); });

    auto *psiBox = new QGroupBox(T::PSISI, sheet);
    auto *pg = new QGridLayout(psiBox);
    const QStringList labels{T::PatLabel, T::PmtLabel, T::NitLabel, T::SdtLabel};
    for (int t = 0; t < 4; ++t) {
        auto *check = new QCheckBox(labels[t], psiBox);
        auto *interval = new QComboBox(psiBox);
        interval->addItems(T::Intervals);
        // The fourth row, SDT, starts switched off with its interval list disabled. Both states
        // are set by hand here because the toggled connection is made further down and would not
        // see this change.
        check->setChecked(t != 3);
        interval->setEnabled(t != 3);
        page.enables[std::size_t(t)] = check;
        page.intervals[std::size_t(t)] = interval;
        pg->addWidget(check, t, 0);
        pg->addWidget(interval, t, 1);
        // Only the switches of ports 1 and 2 drive their interval lists.
        if (p < 2)
            connect(check, &QCheckBox::toggled, interval, &QWidget::setEnabled);
    }

    auto *lutBox = new QGroupBox(T::LookUpTable, sheet);
    auto *lg = new QVBoxLayout(lutBox);
    page.lut = makeLutGrid(lutBox);
    EnableLutRowMoving(*page.lut, m_lutFrames[std::size_t(p)]);
    page.lutAdd = new QPushButton(T::Add, lutBox);
    page.lutDelete = new QPushButton(T::Delete, lutBox);
    auto *lb = new QHBoxLayout;
    lb->addWidget(page.lutAdd);
    lb->addWidget(page.lutDelete);
    lg->addWidget(page.lut);
    lg->addLayout(lb);
    connect(page.lutAdd, &QPushButton::clicked, this, [this, p] { lutAdd(p); });
    connect(page.lutDelete, &QPushButton::clicked, this, [this, p] { lutDelete(p); });
    // The second index is the cell being left. Model rows count from 0 and the rows passed on
    // count from 1, so leaving model row 2 checks row 3; 0 says that no cell was left, as when the
    // first cell is entered.
    connect(page.lut->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, p](const QModelIndex &, const QModelIndex &left) {
                lutCheckCells(p, left.isValid() ? left.row() + 1 : 0);
            });

    layout->addWidget(output);
    layout->addWidget(psiBox);
    layout->addWidget(lutBox, 1);
    return sheet;
}

// ---- show ----

void TFrmNewMux::showLoad(const LoadResult &load)
{
    // Stays true until the function returns by whatever path, so that lutCheckCells ignores the
    // cell changes caused by refilling the grids.
    const QScopedValueRollback reloading(m_reloading, true);
    showHeader();
    // Everything held from the previous load is dropped before anything is read. A block that is
    // absent from this load thus leaves an empty table instead of the former device state.
    m_tables->reset();
    for (psi::PsiTree &model : m_psiModels)
        model.top.children.clear();
    m_fromBackup = load.openFromBackup;
    m_inputBlock.clear();
    m_pageState = {};
    clearFrames(0);
    clearFrames(1);
    // The lookup rows own output PIDs too, and the enables say which tables
    // go out: both read before the clashes are named.
    m_param = load.slot[1].value_or(QByteArray());
    const auto &lut = load.slot[3];
    // Integer division cuts the block to whole entries: a length of two and a half entries keeps
    // two. A missing block gives an empty one, and the grids then have no stored rows to show.
    m_lutBlock = lut ? lut->left(load.slotLength[3] / LutEntrySize * LutEntrySize) : QByteArray();
    // A backup brings only the parameter and lookup blocks into the window. Its program tables
    // stay as reset left them, and no PSI tables are loaded for it below.
    if (!m_fromBackup) {
        // Pairs a data slot with the entry that holds its length and cuts the data to it. A
        // missing slot, a missing length or a negative length all give an empty block, which is
        // then handed to the decoder like any other.
        const auto block = [&](int slot, int length) {
            const auto &b = load.slot[std::size_t(slot)];
            const qint32 n = load.length[std::size_t(length)].value_or(0);
            return b ? b->left(std::max(0, n)) : QByteArray();
        };
        m_inputBlock = block(2, 1);
        bool ok = DecodeAllTSBlock(psi::bytesOf(m_inputBlock), NewMuxAllTSRecordLimit, m_tables->inputs);
        const auto decodeOutput = [this](int p, const QByteArray &bytes) {
            OutputTSTable &out = m_tables->outputs[std::size_t(p)];
            const bool read = DecodeOutputTSBlock(psi::bytesOf(bytes), out);
            // The flag is written on success as well as on failure. While it is set,
            // addSelectedPrograms refuses the port, because the table is not the one the device
            // holds.
            m_tables->outputUnread[std::size_t(p)] = !read;
            if (read) {
                // Clashes and the stored block are recorded only for a table that was read, and at
                // once, before any edit can change it. Later they tell what came from the device
                // from what the operator added.
                m_tables->storedClashes[std::size_t(p)] =
                    TakeStoredPidClashes(out, NewMuxOwners(m_lutBlock, m_param).atPort(p), OutputBlockRefusalTitle(p));
                m_tables->storedOutputs[std::size_t(p)].keep(psi::bytesOf(bytes), out);
            }
            return read;
        };
        // Data slots 6 and 7 go with length entries 2 and 3. The decode stands left of the && so
        // that it runs even when an earlier block failed; the other way round, one bad block would
        // leave the following ports undecoded.
        for (int p = 0; p < 2; ++p)
            ok = decodeOutput(p, block(6 + p, 2 + p)) && ok;
        // Ports 3 and 4 come from their own list, which may be shorter than two. A port without an
        // entry keeps its reset table and is not marked unread.
        for (int p = 2; p < NewMuxOutputPorts && p - 2 < load.extraOutputTS.size(); ++p)
            ok = decodeOutput(p, load.extraOutputTS[p - 2]) && ok;
        // One message covers all the blocks, and the display goes on with whatever could be
        // decoded.
        if (!ok)
            ShowMainMessage(QString(), T::ErrorInDisp, 0, 2, 0);
    }
    ReportProgress(T::InitDisp, deviceName(), 0.9);
    showLutTables();
    // The rates must be in place before the trees are built below, since both tree builders put
    // them into their captions.
    m_portRates = load.portBitRates.mid(0, inputCount());
    m_progRates = load.progBitRates;

    for (int p = 0; p < 2; ++p) {
        buildInputTree(m_pages[std::size_t(p)].inputTree);
        buildOutputTree(m_pages[std::size_t(p)].outputTree, p);
    }
    if (!m_fromBackup) {
        // Only ports 1 and 2 load their PSI tables here, and before showPortPsi draws them.
        loadOutputTables(PsiFlag::CAT | PsiFlag::PMT | PsiFlag::SDT | PsiFlag::NIT, 0);
        loadOutputTables(PsiFlag::CAT | PsiFlag::PMT | PsiFlag::SDT | PsiFlag::NIT, 1);
    }
    // Pages 3 and 4 appear together, and only when the count is exactly four; with any other count
    // they are neither filled nor visible.
    const bool four = outputCount() == 4;
    for (int p = 0; p < NewMuxOutputPorts; ++p) {
        if (p < 2 || four)
            showPortPsi(p);
        if (p >= 2)
            m_portTabs->setTabVisible(p, four);
    }
    m_portTabs->setCurrentIndex(0);
    // Each load returns every page to its first sheet and hides the program sheet, whose contents
    // would belong to a program of the earlier load.
    for (PortPage &page : m_pages) {
        page.sheets->setCurrentIndex(0);
        page.sheets->setTabVisible(2, false);
    }
    ReportProgress(StatusText::Free, deviceName(), 1.0);
}

void TFrmNewMux::showLutTables()
{
    // Every output port shows its stored values, four outputs as well as
    // two: a sheet left at its design-time values would have an Apply
    // without an edit overwrite the port's settings on the device.
    for (int p = 0; p < outputCount(); ++p) {
        const auto param = ReadPortParam(m_param, p);
        // Without a readable parameter record the controls of this port are left as they are.
        if (!param)
            continue;
        const PortControls c = ControlsOf(*param);
        PortPage &page = m_pages[std::size_t(p)];
        page.bitrate->setText(c.bitrate);
        page.packetLength->setCurrentIndex(c.packetLength);
        for (std::size_t t = 0; t < 4; ++t) {
            page.enables[t]->setChecked(c.enables[t]);
            // Set explicitly, because setChecked signals only a change of state, and on ports 3
            // and 4 no signal reaches the interval list at all.
            page.intervals[t]->setEnabled(c.enables[t]);
            page.intervals[t]->setCurrentIndex(c.intervals[t]);
        }
    }
    // Unlike the parameters, the grids of all four ports are redrawn, so a port beyond the output
    // count does not keep rows from an earlier device.
    for (int p = 0; p < NewMuxOutputPorts; ++p)
        drawLutGrid(p);
}

void TFrmNewMux::drawLutGrid(int port)
{
    const QStringList pick = LutPortPickList(inputCount());
    // Filling the grid can move its current cell; the flag stops lutCheckCells from checking rows
    // that are only half written.
    const QScopedValueRollback filling(m_fillingLut, true);
    TImpStringgrid *grid = m_pages[std::size_t(port)].lut;
    grid->Columns()[1]->SetPickList(&pick);
    m_lutFrames[std::size_t(port)].clear();
    // m_lutBlock holds the rows of all ports together; the port argument picks those of this grid.
    // The cells are then read back from the grid, so the held rows have the same form as rows read
    // after an edit.
    SetGridCells(*grid, LutGridRows(DecodeLut(m_lutBlock), port));
    // A backup file's rows are the operator's to send, not the device's.
    m_heldLuts[std::size_t(port)].drew(m_fromBackup ? GridRows{} : GridCells(*grid));
}

// ---- trees ----

void TFrmNewMux::buildInputTree(TXTreeView *tree)
{
    if (!tree)
        return;
    tree->clear();
    const quint64 alarm = deviceNode() ? deviceNode()->AlarmWord : 0;
    // m_progRates is one flat list over all inputs, so this counts the programs of the inputs
    // already passed. With 3 programs on input 1, the second program of input 2 has its rate at
    // index 3 + 1 = 4.
    int programsBelow = 0;
    for (int i = 0; i < inputCount(); ++i) {
        const InputPortTable &in = m_tables->inputs[std::size_t(i)];
        const quint32 rate = i < m_portRates.size() ? m_portRates[i] : 0;
        const bool alarmed = highAlarmBit(alarm, 8 + i) || highAlarmBit(alarm, 16 + i);
        auto *port = new QTreeWidgetItem(tree, QStringList{T::AsiIn + QString::number(i + 1) + T::BitrateOpen + T::Bitrate
                                                           + QString::number(rate) + T::Kbps + QLatin1Char(')')});
        // The low byte holds the port index, plus 16 when alarmed, and the rate sits above it.
        // Input 3 with an alarm and a rate of 5000 gives 2 + 16 + 1280000 = 1280018. A rate of
        // 2^24 or more loses its upper bits in the tag but is complete in the caption.
        port->setData(0, TagRole, uint32_t(i + (alarmed ? 16 : 0)) + 256u * rate);
        TXTreeView::SetImageIndex(port, alarmed ? TreeImages::AlarmedPort : TreeImages::Port);
        if (!in.hasData())
            continue;
        addNode(port, T::TSID + QString::number(in.tsid()), makeTag(0, 0, MuxNodeKind::TSID));
        for (int j = 0; j < in.emmCount(); ++j)
            addNode(port, T::EMMPID + QString::number(in.emmPid(j)), makeTag(uint32_t(i), uint32_t(j), MuxNodeKind::Emm));
        for (int k = 0; k < in.programCount(); ++k) {
            const uint32_t tag = makeTag(uint32_t(i), uint32_t(k), MuxNodeKind::Program);
            QString caption = latin1(in.serviceName(k));
            const int rateIndex = programsBelow + k;
            // The rate list may be shorter than the programs; a program without an entry is shown
            // with its name alone.
            if (rateIndex < m_progRates.size())
                caption += T::BitrateOpen + T::Bitrate + QString::number(m_progRates[rateIndex]) + T::Kbps
                    + QLatin1Char(')');
            auto *prog = addNode(port, caption, tag);
            prog->setData(0, SlotRole, k);
            TXTreeView::SetImageIndex(prog, ContentImage(in.pidCount(k), [&](int t) { return int(in.pidStreamType(k, t)); }));
            // The detail lines repeat the tag of their program, but only the program node itself
            // carries SlotRole.
            addNode(prog, T::ProgramNumber + QString::number(in.programNumber(k)), tag);
            addNode(prog, T::ServiceType + GetServiceTypeName(in.serviceType(k)), tag);
            addNode(prog, T::ServiceProvider + latin1(in.providerName(k)), tag);
            auto *list = addNode(prog, T::PIDList, tag);
            // A PID has 13 bits, so the mask drops the upper three bits of the stored word: 0xE100
            // is shown as 256.
            addNode(list, T::PMTPID + QString::number(in.pmtPid(k) & 0x1FFF), tag);
            addNode(list, T::PCRPID + QString::number(in.pcrPid(k) & 0x1FFF), tag);
            for (int t = 0; t < in.pidCount(k); ++t)
                addNode(list, PidLineLabel(in.pidStreamType(k, t)) + QString::number(in.pid(k, t) & 0x1FFF), tag);
        }
        programsBelow += in.programCount();
    }
}

void TFrmNewMux::buildOutputTree(TXTreeView *tree, int p)
{
    if (!tree || p < 0 || p >= NewMuxOutputPorts)
        return;
    tree->clear();
    const OutputTSTable &out = m_tables->outputs[std::size_t(p)];
    quint64 rate = 0;
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const int i = out.inputPort(s);
        // The input port comes from the table and indexes a fixed array, so a value past the last
        // input is left out of the sum.
        if (i >= NewMuxInputPorts)
            continue;
        // Finds the position in the flat rate list as buildInputTree does: the programs of all
        // lower inputs, plus the place k of the matching program number. The first match counts,
        // and a program that is not found adds nothing to the rate.
        int index = 0;
        for (int below = 0; below < i; ++below)
            index += m_tables->inputs[std::size_t(below)].programCount();
        const InputPortTable &in = m_tables->inputs[std::size_t(i)];
        for (int k = 0; k < MaxPrograms; ++k) {
            if (in.programNumber(k) == out.inputProgramNumber(s)) {
                if (index + k < m_progRates.size())
                    rate += m_progRates[index + k];
                break;
            }
        }
    }
    auto *root = new QTreeWidgetItem(tree, QStringList{T::AsiOut + QString::number(p + 1) + QLatin1Char('(') + T::Bitrate
                                                       + QString::number(rate) + T::Kbps + QLatin1Char(')')});
    // The port index times 16; addSelectedPrograms divides by 16 to get it back, so port 2 has tag
    // 16 and yields index 1.
    root->setData(0, TagRole, uint32_t(16 * p));
    const quint64 alarm = deviceNode() ? deviceNode()->AlarmWord : 0;
    const bool rootAlarmed = highAlarmBit(alarm, 28);
    TXTreeView::SetImageIndex(root, rootAlarmed ? TreeImages::AlarmedPort : TreeImages::Port);
    if (out.usedCount() > 0 || out.emmCount() > 0) {
        addNode(root, T::TSID + QString::number(out.tsid()), makeTag(0, 0, MuxNodeKind::TSID, uint32_t(p)));
        // Indices are sorted rather than entries, because h must remain the position in the table:
        // it goes into the tag and SlotRole, and Remove uses it to find the entry. The stable sort
        // keeps entries with equal output PIDs in table order.
        std::vector<int> order(std::size_t(out.emmCount()));
        for (int h = 0; h < out.emmCount(); ++h)
            order[std::size_t(h)] = h;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return out.emm(a).outputEmmPid < out.emm(b).outputEmmPid; });
        for (int h : order) {
            const OutputEmmEntry e = out.emm(h);
            auto *node = addNode(root, T::EMMPID + WordDecHex(e.outputEmmPid),
                                 makeTag(16u * e.inputPort, uint32_t(h), MuxNodeKind::Emm, uint32_t(p)));
            node->setData(0, SlotRole, h);
            // An EMM entry stores its input with an offset, so a stored 8 is shown as input 1.
            // Programs count their inputs from 0 instead and get 1 added below.
            addNode(node, T::InputPortLine + QString::number(int(e.inputPort) - 7), 0);
            addNode(node, T::InputValue + WordDecHex(e.inputEmmPid), 0);
            addNode(node, T::OutputValue + WordDecHex(e.outputEmmPid), 0);
        }
    }
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const uint32_t low = 16u * out.inputPort(s);
        // For a program the output port sits in bits 8 to 15 of the tag and the slot only in
        // SlotRole. EMM nodes differ: the port is in the top byte and the entry index in bits 8 to
        // 15. removeSelected decodes both forms.
        const uint32_t tag = makeTag(low, uint32_t(p), MuxNodeKind::Program);
        auto *prog = addNode(root, latin1(out.serviceName(s)), tag);
        prog->setData(0, SlotRole, s);
        if (highAlarmBit(alarm, 8 + s) || highAlarmBit(alarm, 16 + s)) {
            TXTreeView::SetImageIndex(prog, TreeImages::Stopped);
            // One alarmed program marks the whole port as alarmed, even if the port itself showed
            // none above.
            TXTreeView::SetImageIndex(root, TreeImages::AlarmedPort);
        } else {
            TXTreeView::SetImageIndex(prog, ContentImage(out.pidCount(s), [&](int t) {
                                          return int(out.pidU16(s, t, OutputPidField::StreamType));
                                      }));
        }
        addNode(prog, T::InputPortAsiIn + QString::number(out.inputPort(s) + 1),
                makeTag(low, uint32_t(s), MuxNodeKind::Program));
        addNode(prog, T::InputProgramNumber + QString::number(out.inputProgramNumber(s)), tag);
        addNode(prog, T::OutputProgramNumber + QString::number(out.outputProgramNumber(s)), tag);
        addNode(prog, T::ProgramProvider + latin1(out.providerName(s)), tag);
        auto *list = addNode(prog, T::PIDList, tag);
        addNode(list, T::PMTPID + DecHex(out.pmtPid(s)), tag);
        addNode(list, T::PCRPID + DecHex(out.outputPcrPid(s)), tag);
        for (int t = 0; t < out.pidCount(s); ++t)
            addNode(list, PidLineLabel(out.pidU16(s, t, OutputPidField::StreamType))
                              + DecHex(out.pidU16(s, t, OutputPidField::OutputPid)),
                    tag);
    }
    root->setExpanded(true);
}

void TFrmNewMux::showPortPsi(int p, bool quiet)
{
    if (p < 0 || p >= NewMuxOutputPorts)
        return;
    psi::PsiTree &model = m_psiModels[std::size_t(p)];
    OutputPortPsi &ps = m_tables->outputPsi[std::size_t(p)];
    const psi::PMTPidSource pids{psi::ProgramTableKind::Output, psi::bytesOf(m_tables->outputs[std::size_t(p)].bytes()),
                                 &ps.pmtPids};
    // Each port's tree shows its own tables: the device display is given
    // port 0, as every window gives it, whichever output port this is.
    const psi::ProgressSink progress = quiet ? psi::ProgressSink{} : psi::ProgressSink(ReportProgress);
    // The four tables go into the port's model first, and the widget is filled from the model once
    // at the end. The PMT also needs the port's output table and its PID list, which it gets
    // through pids.
    psi::DisplayDeviceTable(model, &ps.pmt, 0, pids, progress);
    psi::DisplayDeviceTable(model, &ps.sdt, 0, progress);
    psi::DisplayDeviceTable(model, &ps.cat, 0, progress);
    psi::DisplayDeviceTable(model, &ps.nit, 0, progress);
    psieditor::FillPsiTreeWidget(m_pages[std::size_t(p)].psiTree, model);
}

void TFrmNewMux::refreshPortViews(const std::vector<int> &ports, bool quiet)
{
    for (int p : ports) {
        // Only the first two pages have an output tree; for other ports only the PSI tree is
        // redrawn.
        if (p == 0 || p == 1)
            buildOutputTree(m_pages[std::size_t(p)].outputTree, p);
        showPortPsi(p, quiet);
    }
}

// ---- Add and Remove ----

void TFrmNewMux::addSelectedPrograms(int pageIndex)
{
    PortPage &page = m_pages[std::size_t(pageIndex == 0 ? 0 : 1)];
    const QList<QTreeWidgetItem *> inputs = AddSourceNodes(page.inputTree, page.outputTree);
    if (inputs.isEmpty())
        return;
    const QList<QTreeWidgetItem *> outputs = page.outputTree->selectedItems();
    std::vector<int> targets;
    if (!outputs.isEmpty()) {
        // When the first selected node is a port, each selected port becomes a target; otherwise
        // the target is the port above that first node. With nothing selected, targets stays empty
        // and AddItems is called without one.
        if (ItemLevel(outputs.first()) == 0) {
            for (QTreeWidgetItem *item : outputs)
                if (ItemLevel(item) == 0)
                    targets.push_back(int(ItemTag(item) / 16));
        } else {
            targets.push_back(int(ItemTag(AncestorAt(outputs.first(), 0)) / 16));
        }
    }
    // A port whose block did not read holds no table of the device's to add to.
    for (int p : targets)
        if (p >= 0 && p < outputCount() && m_tables->outputUnread[std::size_t(p)]) {
            ShowMainMessage(deviceName(), UnreadOutputText(NewMuxTexts::NewMuxOutputBlockName, p), 0, 2, 2);
            return;
        }
    const auto groups = CollectAddItems(SelectedInputNodes(inputs), m_tables->inputs);
    const StepEndsRefusedRead oneEnd;
    const CaPidOwners owners = sheetOwners();
    // AddItems calls back into loadTables for an input and output port when it needs their PSI
    // tables, which may not be loaded yet. A failed read shows up in the report, not as an early
    // return here.
    const AssignReport report =
        AddItems(*m_tables, groups, targets, [this](int i, int p) { return loadTables(i, p); }, {}, owners);
    TellAddRefusals(report, [this](int p) -> const OutputTableImage & { return m_tables->outputs[std::size_t(p)]; },
                    owners);
    // What was added before a failed read stays and is shown; the Add ends unfinished.
    refreshPortViews(report.touchedPorts);
    EndStep(deviceName(), report.ended);
}

void TFrmNewMux::removeSelected(int pageIndex)
{
    PortPage &page = m_pages[std::size_t(pageIndex == 0 ? 0 : 1)];
    const QList<QTreeWidgetItem *> selected = page.outputTree->selectedItems();
    if (selected.isEmpty())
        return;
    // The selection is turned into plain port and index values first. Redrawing the output tree
    // deletes its items, so the node pointers must not be used after refreshPortViews.
    std::vector<RemoveItem> items;
    for (QTreeWidgetItem *target : RemoveTargets(selected)) {
        const uint32_t tag = ItemTag(target);
        const int slot = target->data(0, SlotRole).toInt();
        // Decodes the tags set by buildOutputTree. EMM entry 3 of port 2 has 1 in the top byte and
        // 3 in bits 8 to 15. Nodes of any other kind add nothing to the list.
        if (nodeKind(tag) == MuxNodeKind::Program)
            items.push_back({RemoveItem::Kind::Program, int((tag >> 8) & 0xFF), slot});
        else if (nodeKind(tag) == MuxNodeKind::Emm)
            items.push_back({RemoveItem::Kind::Emm, int(tag >> 24), int((tag >> 8) & 0xFF)});
    }
    const StepEndsRefusedRead oneEnd;
    const AssignReport report = RemoveItems(*m_tables, items, [this](int i, int p) { return loadTables(i, p); });
    refreshPortViews(report.touchedPorts);
    EndStep(deviceName(), report.ended);
}

// ---- parameters and lookup tables ----

void TFrmNewMux::lutAdd(int p)
{
    // An open cell edit has to be finished first, so that the rows being checked hold what was
    // typed; if it cannot be finished, no row is added.
    if (!FinishGridEdits(this)) return;
    mux::AddLutGridRow(*m_pages[std::size_t(p)].lut, m_lutFrames[std::size_t(p)], T::Lut, MaxLutRows,
                       [this, p](const GridRows &rows) { return CheckPortLutOwners(*m_tables, p, rows, m_lutBlock, sheetParam(), m_param); });
}

void TFrmNewMux::lutDelete(int p)
{
    TImpStringgrid *grid = m_pages[std::size_t(p)].lut;
    m_lutFrames[std::size_t(p)].clear();
    // The rows are taken out of the grid, the current one is deleted and the rest written back.
    // m_lutBlock is not touched, so it still holds the rows as loaded.
    GridRows rows = GridCells(*grid);
    DeleteLutRow(rows, grid->Row());
    SetGridCells(*grid, rows);
}

void TFrmNewMux::lutCheckCells(int p, int leftRow)
{
    // Checks a row when the operator leaves it, and does nothing while the program itself fills
    // the grid or a load is running. The loaded rows are passed along for comparison with the
    // edited ones.
    if (!m_fillingLut && !m_reloading)
        CheckLutGridLeave(
            *m_pages[std::size_t(p)].lut, leftRow,
            [this, p, leftRow](const GridRows &rows) {
                return CheckPortLutOwners(*m_tables, p, rows, m_lutBlock, sheetParam(), m_param, leftRow);
            },
            DecodeLut(m_lutBlock));
}

