// The "Program Infomation" page of the multiplexer-scrambler window: opened
// on a node of the output tree (transport stream id, one EMM entry or one
// program), the PID grid's editing rules, and OK and Cancel. The checks and
// the PSI updates are the multiplexers' program page rules (programpage.h)
// over output port 0.

#include "devices/mux/muxwindowparts.h"
#include "core/messages/opendisplays.h"
#include "core/windows/typinglimit.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrprogrampage.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/windows/formutils.h"
#include "devices/mux/gridkeyfilter.h"
#include "devices/mux/muxportpsi.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "widgets/impinplaceedit.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace T = MuxScrTexts;
namespace P = NewMuxPageTexts;
using namespace muxscr;

namespace {

// Column 0 holds the row label, column 1 the stream type. Grid rows count the title line as row 0,
// so PID rows start at 4 here but at 3 in the model.
constexpr int InputValueColumn = 2;
constexpr int OutputValueColumn = 3;
constexpr int FirstPidRow = 4;
const QColor RedFrame(Qt::red);
const QColor RefusedOutputFrame(128, 0, 128);

// The input value of a PID row whose output PID was disabled when the page
// opened takes no keys at all: its value only comes back from its pick list.
bool LockedInputCell(int col, int row, const psi::OldPIDArray &oldPids)
{
    // Grid row 4 belongs to entry 0 of the old PIDs and row 6 to entry 2. Rows past the end of
    // that list have no earlier PID and are never locked.
    if (col != InputValueColumn || row < FirstPidRow)
        return false;
    const std::size_t i = std::size_t(row - FirstPidRow);
    return i < oldPids.size() && (oldPids[i].previousPid & psi::NotRoutedFlag);
}

} // namespace


// The order carries meaning where the list fills the port box, as fillProgramPanel uses the input
// port number as the index. With encoder boards the list has 8 + 3 = 11 items, so port 8 is the
// first ASI input; without them it has 10 ASI items and port 0 is the first.
QStringList TMuxScrProgramPage::MuxScrPortItems(bool encoderBoards)
{
    QStringList items;
    if (encoderBoards) {
        for (int i = 1; i <= 8; ++i)
            items << T::EncInItem + QString::number(i);
        for (int i = 1; i <= 3; ++i)
            items << T::AsiInItem + QString::number(i);
    } else {
        for (int i = 1; i <= 10; ++i)
            items << T::AsiInItem + QString::number(i);
    }
    return items;
}

// The application's focus signal outlives the page; while its widgets are
// torn down the focus moves, and the handler must not reach a
// half-destroyed page.
TMuxScrProgramPage::~TMuxScrProgramPage()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// The data and the output tree are used by reference and pointer, not copied, so both must outlive
// the page. The hooks are stored before build(), whose connections lead to methods that call them.
TMuxScrProgramPage::TMuxScrProgramPage(MuxScrData &data, QTreeWidget *outputTree, Hooks hooks, QWidget *parent)
    : QWidget(parent), m_data(data), m_outputTree(outputTree), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("ProgramPage"));
    build();
}

void TMuxScrProgramPage::reset()
{
    // Forgets the mode, slot, entry and old PIDs of the last opened node, so that none of them is
    // applied to a table that has since been replaced.
    m_page = {};
    clearFrames();
}

void TMuxScrProgramPage::build()
{
    QWidget *page = this;
    auto *layout = new QVBoxLayout(page);

    m_tsPanel = new QWidget(page);
    auto *tsRow = new QHBoxLayout(m_tsPanel);
    m_tsLabel = new QLabel(P::TSIDLabel, m_tsPanel);
    m_tsId = mux::MakeDigitEdit(m_tsPanel, 5);
    tsRow->addWidget(m_tsLabel);
    tsRow->addWidget(m_tsId);

    m_emmPanel = new QWidget(page);
    auto *emmRow = new QHBoxLayout(m_emmPanel);
    m_emmInput = mux::MakeDigitEdit(m_emmPanel, 4);
    // Shown for reference only; ok() still passes its text on, as the input PID that goes with the
    // typed output PID.
    m_emmInput->setReadOnly(true);
    m_emmOutput = mux::MakeDigitEdit(m_emmPanel, 4);
    emmRow->addWidget(new QLabel(P::EMMPIDLabel, m_emmPanel));
    emmRow->addWidget(new QLabel(P::InputValue, m_emmPanel));
    emmRow->addWidget(m_emmInput);
    emmRow->addWidget(new QLabel(P::OutputValue, m_emmPanel));
    emmRow->addWidget(m_emmOutput);

    m_programPanel = new QWidget(page);
    auto *grid = new QGridLayout(m_programPanel);
    m_serviceName = new QLineEdit(m_programPanel);
    LimitTyping(m_serviceName, 40);
    m_provider = new QLineEdit(m_programPanel);
    LimitTyping(m_provider, 40);
    m_inputPortCombo = new QComboBox(m_programPanel);
    // The port is shown but cannot be changed here, and ok() does not read this box.
    m_inputPortCombo->setEnabled(false);
    m_serviceType = new QComboBox(m_programPanel);
    m_serviceType->addItems(mux::ServiceTypeItems());
    grid->addWidget(new QLabel(P::ServiceNameLabel, m_programPanel), 0, 0);
    grid->addWidget(m_serviceName, 0, 1);
    grid->addWidget(new QLabel(P::ServiceProviderLabel, m_programPanel), 0, 2);
    grid->addWidget(m_provider, 0, 3);
    grid->addWidget(new QLabel(P::InputPortLabel, m_programPanel), 1, 0);
    grid->addWidget(m_inputPortCombo, 1, 1);
    grid->addWidget(new QLabel(P::ServiceTypeLabel, m_programPanel), 1, 2);
    grid->addWidget(m_serviceType, 1, 3);
    m_pidGrid = mux::MakeProgramPidGrid(m_programPanel);
    m_pidGrid->setObjectName(QStringLiteral("PIDTable"));
    grid->addWidget(m_pidGrid, 2, 0, 1, 4);

    auto *buttons = new QHBoxLayout;
    m_deletePid = new QPushButton(P::DeletePID, page);
    m_pageOk = new QPushButton(P::OK, page);
    m_pageCancel = new QPushButton(P::Cancel, page);
    buttons->addStretch();
    for (QPushButton *b : {m_deletePid, m_pageOk, m_pageCancel})
        buttons->addWidget(b);
    layout->addWidget(m_tsPanel);
    layout->addWidget(m_emmPanel);
    layout->addWidget(m_programPanel, 1);
    layout->addLayout(buttons);

    connect(m_deletePid, &QPushButton::clicked, this, [this] { deletePidRow(); });
    connect(m_pageOk, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_pageCancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_pidGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { gridCurrentChanged(); });
    // The model does not count the title line, so its row 3 is grid row 4; hence the added 1.
    // Writes made by the page itself also arrive here and are held off by m_gridUpdating.
    connect(m_pidGrid->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &index) { gridCellChanged(index.column(), index.row() + 1); });
    // Runs as the list drops down and may change both the cell and the list. The cell is written
    // with m_gridUpdating set, so it is not taken for an operator's edit. An open editor has its
    // own copy of the text and must be given the new one as well.
    connect(m_pidGrid, &TImpStringgrid::OnPicklistDropdown, this,
            [this](QWidget *editor, int col, int row, QStringList &pickList) {
                QString cell = m_pidGrid->Cells(col, row);
                mux::TogglePickList(cell, pickList);
                m_gridUpdating = true;
                m_pidGrid->SetCells(col, row, cell);
                m_gridUpdating = false;
                if (auto *edit = qobject_cast<QLineEdit *>(editor))
                    edit->setText(cell);
            });
    new mux::GridKeyFilter(m_pidGrid);
    new mux::GridEditorHook(m_pidGrid, [this](QLineEdit *editor) { applyCellKeys(editor); });
    // The in-place editor can gain focus without the current cell changing, so its key rules are
    // set again at that moment. The first test keeps a null focus widget from matching a missing
    // editor.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now == m_pidGrid->InplaceEditor())
            applyCellKeys(m_pidGrid->InplaceEditor());
    });
}

// ---- opening ----

void TMuxScrProgramPage::open()
{
    QTreeWidgetItem *node = m_outputTree->currentItem();
    if (!node)
        return;
    for (int c = 0; c < 4; ++c) {
        m_pidGrid->Columns()[c]->Title()->SetCaption(P::GridTitles[c]);
        m_pidGrid->Columns()[c]->Title()->SetAlignment(taCenter);
        m_pidGrid->setColumnWidth(c, c == 0 ? 200 : 140);
    }
    int climb = 0;
    const uint32_t parentKind = node->parent() ? KindOf(NodeState(node->parent())) : 0;
    // The mode depends on the node, its parent and the mode already open. The call also says how
    // many levels to go up to the node the page really edits.
    const mux::PageMode mode = mux::PageModeFor(NodeLevel(node), KindOf(NodeState(node)), parentKind, m_page.mode, &climb);
    // A climb of 2 ends at the grandparent; the loop stops early at a top-level node instead of
    // running off the tree.
    for (; climb > 0 && node->parent(); --climb)
        node = node->parent();
    // Nothing has been shown or stored yet, so a node without a page leaves the current page and
    // its mode as they are.
    if (mode == mux::PageMode::None)
        return;
    m_outputTree->setCurrentItem(node);
    m_page.mode = mode;
    m_hooks.showTab(true);
    clearFrames();
    const mux::OutputTSTable &out = m_data.output();
    const bool ts = mode == mux::PageMode::TS;
    const bool emm = mode == mux::PageMode::EMMPID;
    m_tsPanel->setEnabled(ts);
    m_emmPanel->setEnabled(emm);
    m_emmInput->setEnabled(emm);
    m_emmOutput->setEnabled(emm);
    m_programPanel->setEnabled(mode == mux::PageMode::Program);
    // Values of an EMM entry opened earlier would otherwise stay readable in the disabled fields.
    if (!emm) {
        m_emmInput->clear();
        m_emmOutput->clear();
    }
    // The stream id is already in the output table, so this mode returns before the loading step
    // is reported and needs no EndStep.
    if (ts) {
        m_tsId->setText(QString::number(out.tsid()));
        return;
    }
    ReportProgress(T::LoadingPSISITable, m_hooks.deviceName(), 0.0);
    if (emm) {
        m_page.emmEntry = NodeData(node);
        const mux::OutputEmmEntry e = out.emm(m_page.emmEntry);
        // A PID has 13 bits, and the mask drops whatever is stored above them: 0x2064 & 0x1FFF
        // gives 0x0064, shown as 100.
        m_emmInput->setText(QString::number(e.inputEmmPid & 0x1FFF));
        m_emmOutput->setText(QString::number(e.outputEmmPid & 0x1FFF));
    } else {
        m_page.slot = NodeData(node);
    }
    // The entry or slot was set just above and selects the port here, so this must not move ahead
    // of that block.
    const int port = emm ? int(out.emm(m_page.emmEntry).inputPort) : int(out.inputPort(m_page.slot));
    bool ok = m_hooks.loadTables(0, port, LoadFlag::AddWord);
    if (ok)
        ReportProgress(T::LoadingPSISITable, m_hooks.deviceName(), 0.3);
    const int lastPort = emm ? m_hooks.lastEmmPort : m_hooks.lastProgramPort;
    // Runs up to and including lastPort, and stops at the first port that fails because ok is part
    // of the condition. A lastPort of -1 loads nothing.
    for (int i = 0; ok && i <= lastPort; ++i)
        ok = m_hooks.loadTables(1, i, LoadFlag::InPmt);
    if (ok && !emm) {
        ReportProgress(T::InitDisp, m_hooks.deviceName(), 0.7);
        // A step the device took in part may have left the program without
        // its PMT: the page edits the one its send would derive.
        mux::OutputPortPsi &ps = m_data.outputPsi();
        // This replaces the PMTs in the window's own data, not in a copy, so Cancel does not undo
        // it. If no matching set can be derived, the held PMTs stay and the search below decides.
        if (ps.pmtLoaded && !mux::PmtsInStep(out, ps.pmt))
            if (std::optional<mux::PortPmts> inStep =
                    mux::PmtsFromTable(out, ps.pmt, mux::LoadedInputPmts(m_data.tables->inputPsi))) {
                ps.pmt = std::move(inStep->pmt);
                ps.pmtPids = std::move(inStep->pids);
            }
        // The index is kept for ok(), which edits this PMT entry. A negative result means the
        // program has no PMT; the panel is then not filled and the step ends as refused.
        m_page.pmtIndex = psi::FindPSIEntry(psi::keys::PMT, ps.pmt, out.outputProgramNumber(m_page.slot));
        ok = m_page.pmtIndex >= 0;
        if (ok) {
            m_filling = true;
            fillProgramPanel(m_page.slot);
            m_filling = false;
        }
    }
    // Closes the step reported at the start for both EMM entries and programs, whether the loads
    // succeeded or not.
    EndStep(m_hooks.deviceName(), !ok);
}

void TMuxScrProgramPage::fillProgramPanel(int slot)
{
    const mux::OutputTSTable &out = m_data.output();
    // Input port 255 marks a program with no real input port. The flag loosens or tightens cell
    // editing in gridCurrentChanged and is passed on again at commit.
    m_page.generic = out.inputPort(slot) == 255;
    // A snapshot of the PIDs as they were on opening. Locked cells and key rules are judged
    // against it, and ok() hands it to the commit, so it must not be refreshed while the page is
    // being edited.
    m_page.oldPids = mux::MakeOldPids(out, slot);
    m_serviceName->setText(QString::fromLatin1(out.serviceName(slot)));
    m_provider->setText(QString::fromLatin1(out.providerName(slot)));
    m_inputPortCombo->clear();
    m_inputPortCombo->addItems(m_hooks.portItems());
    // Port 3 selects item 3; a port beyond the list, such as 255, selects nothing.
    m_inputPortCombo->setCurrentIndex(out.inputPort(slot) < m_inputPortCombo->count() ? out.inputPort(slot) : -1);
    m_serviceType->setCurrentIndex(mux::ServiceTypeIndex(out.serviceType(slot)));
    // The button and pick list belong to the whole column and would otherwise carry over from the
    // program opened before.
    TImpColumn *inputColumn = m_pidGrid->Columns()[2];
    inputColumn->SetButtonStyle(cbsNone);
    inputColumn->GetPickList().clear();
    const std::span<const mux::InputPortTable> inputs(m_data.tables->inputs.data(), MaxInputPorts);
    // Filling changes many cells, and each change would reach gridCellChanged as if the operator
    // had picked a stream type.
    m_gridUpdating = true;
    FillProgramGrid(*m_pidGrid, out.program(slot), mux::InputPmtPidOf(inputs, out, slot));
    m_gridUpdating = false;
}

// ---- grid ----

void TMuxScrProgramPage::gridCurrentChanged()
{
    const int col = m_pidGrid->Col();
    const int row = m_pidGrid->Row();
    clearFrames();
    if (col < 0 || row < 1)
        return;
    frameCell({col, row, RedFrame});
    // Edit triggers apply to the whole grid, not to one cell, so they are worked out again at each
    // move. The answer depends on the cell's row contents, which is why the current cells are read
    // here.
    const bool editable = mux::ProgramCellEditable(GridCells(*m_pidGrid), col, row, m_page.generic);
    m_pidGrid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                              | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                                        : QAbstractItemView::NoEditTriggers);
    mux::GridKeyFilter::ensure(m_pidGrid)->mode = cellKeyMode(col, row);
    // An editor that stays open across the move still has the rules of the previous cell.
    if (QLineEdit *editor = m_pidGrid->InplaceEditor(); editor && editor->isVisible())
        applyCellKeys(editor);
}

int TMuxScrProgramPage::cellKeyMode(int col, int row) const
{
    // The lock is tested first and overrides the ordinary key mode for the cell.
    return LockedInputCell(col, row, m_page.oldPids) ? KeyFilterNone
                                                     : mux::ProgramCellKeyMode(col, row, m_page.oldPids);
}

void TMuxScrProgramPage::applyCellKeys(QLineEdit *editor)
{
    // The rules come from the grid's current cell and not from the editor, so the current cell
    // must already be set when this is called.
    const int col = m_pidGrid->Col();
    const int row = m_pidGrid->Row();
    mux::GridKeyFilter::ensure(editor)->mode = cellKeyMode(col, row);
    // Read-only also holds back what a key filter lets through (erasing,
    // pasting); the pick list still sets the text.
    editor->setReadOnly(LockedInputCell(col, row, m_page.oldPids));
}

void TMuxScrProgramPage::gridCellChanged(int col, int row)
{
    // Only a stream type in a PID row has effects on other cells. The flag also stops recursion,
    // as SetGridCells below raises the same signal again.
    if (m_gridUpdating || col != 1 || row < 4)
        return;
    // The edit is worked out on a copy of all rows and written back whole, because a new stream
    // type may change more than the cell itself. The message comes last, when the grid is
    // consistent again.
    GridRows rows = GridCells(*m_pidGrid);
    const mux::StreamTypeEdit edit = mux::EditStreamTypeCell(rows, row);
    m_gridUpdating = true;
    SetGridCells(*m_pidGrid, rows);
    m_gridUpdating = false;
    if (edit.message)
        ShowMainMessage(QString(), *edit.message, 0, 2, 0);
    if (edit.frame)
        frameCell({1, row, RedFrame});
}

void TMuxScrProgramPage::deletePidRow()
{
    if (mux::DeleteCurrentPidRow(*m_pidGrid, m_gridUpdating))
        m_pidRowsDeleted = true;
}

void TMuxScrProgramPage::frameCell(const mux::CellFrame &frame)
{
    m_frames.push_back(frame);
    auto *box = new QFrame(m_pidGrid->viewport());
    // The frame lies over the cell, so clicks must pass through it to the grid.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setStyleSheet(QStringLiteral("border: 2px solid %1; background: transparent;").arg(frame.colour.name()));
    // Grid row 4 is model row 3. The rectangle is in viewport coordinates, which is why the frame
    // is a child of the viewport and not of the grid.
    box->setGeometry(m_pidGrid->visualRect(m_pidGrid->model()->index(frame.row - 1, frame.col)));
    box->show();
    m_frameWidgets.push_back(box);
}

void TMuxScrProgramPage::clearFrames()
{
    m_frames.clear();
    for (QFrame *box : m_frameWidgets)
        delete box;
    m_frameWidgets.clear();
}

// ---- OK and Cancel ----

bool TMuxScrProgramPage::ok()
{
    // Text still in an open cell editor is not in the grid yet; if it cannot be finished, nothing
    // is checked or stored.
    if (!FinishGridEdits(this)) return false;
    // A window that supplies loadForOk decides itself which tables are needed; otherwise those of
    // ports 0 to 7 are loaded, and the first failure leaves the page open.
    if (m_hooks.loadForOk) {
        if (!m_hooks.loadForOk())
            return false;
    } else {
        for (int i = 0; i < 8; ++i)
            if (!m_hooks.loadTables(0, i, LoadFlag::OkWord))
                return false;
    }
    clearFrames();
    const mux::OutputTSTable &out = m_data.output();
    // The owners hook can include PIDs that are shown but not yet applied; without it the owners
    // come from the stored data alone. They are worked out after the loads, which may have brought
    // in new tables.
    const mux::CaPidOwners owners = m_hooks.owners ? m_hooks.owners() : CaPidOwnersOf(m_data);
    if (m_page.mode == mux::PageMode::Program) {
        GridRows rows = GridCells(*m_pidGrid);
        const mux::ProgramPageValues values{m_serviceName->text(), m_provider->text(), m_serviceType->currentIndex(),
                                            m_page.generic, m_pidRowsDeleted};
        // A PID row that reads "Disable" keeps the disabled bit of its output
        // PID from the first pass over the rows on, "Delete PID" or not:
        // storing the bare output value would enable a PID the page shows
        // as disabled.
        const mux::ProgramEdit edit = mux::CommitProgramEdit(rows, values, *m_data.tables, 0, m_page.slot,
                                                             m_page.pmtIndex, m_page.oldPids, m_hooks.otherPmtInput,
                                                             owners);
        // The commit may correct the rows, and they are written back even when it refuses, so the
        // operator sees what was judged. The guard keeps these writes from being handled as stream
        // type edits.
        m_gridUpdating = true;
        SetGridCells(*m_pidGrid, rows);
        m_gridUpdating = false;
        if (edit.check.restoreServiceName)
            m_serviceName->setText(QString::fromLatin1(out.serviceName(m_page.slot)));
        if (edit.check.restoreProviderName)
            m_provider->setText(QString::fromLatin1(out.providerName(m_page.slot)));
        // A refused output value and a conflicting row are framed in purple;
        // the other refusals are told and put back without a frame.
        if (edit.check.frame && edit.check.frame->col == OutputValueColumn)
            frameCell({OutputValueColumn, edit.check.frame->row, RefusedOutputFrame});
        // The conflict is reported by row label, so each row with that label in column 0 is
        // framed. Counting starts at 1 to leave out the titles.
        if (!edit.conflictLabel.isEmpty())
            for (int r = 1; r < rows.size(); ++r)
                if (rows[r].value(0) == edit.conflictLabel)
                    frameCell({OutputValueColumn, r, RefusedOutputFrame});
        if (!edit.ok)
            return false;
    } else if (m_page.mode == mux::PageMode::EMMPID) {
        if (!mux::CommitEmmEdit(m_emmOutput->text(), m_emmInput->text(), *m_data.tables, 0, m_page.emmEntry, owners))
            return false;
    } else if (m_page.mode == mux::PageMode::TS) {
        // Five digits can be typed, so 99999 fits the field. A value the commit refuses is
        // replaced by the stored id, and the page stays open.
        if (!mux::CommitTsIdEdit(m_tsId->text(), *m_data.tables, 0)) {
            m_tsId->setText(QString::number(out.tsid()));
            return false;
        }
    }
    // Reached only when no branch refused. The owner hears of the commit before the page closes,
    // while its mode and slot are still set.
    m_hooks.committed();
    close();
    ReportProgress(StatusText::Free, m_hooks.deviceName(), 1.0);
    return true;
}

// Needs no undo of the fields, as typed values stay in the widgets until ok() commits them. Tables
// loaded by open() remain loaded.
void TMuxScrProgramPage::cancel() { close(); }

void TMuxScrProgramPage::close()
{
    // Shared by OK and Cancel. The tab is hidden before closed() is called, so whatever the owner
    // does there finds the page already gone from view.
    clearFrames();
    m_hooks.showTab(false);
    m_hooks.closed();
}
