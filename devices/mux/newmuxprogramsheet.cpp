// The "Program Infomation" sheet of the new multiplexer's output ports 1 and
// 2: opening it on a node of the output tree, the PID grid's editing rules,
// and OK and Cancel. The rules and checks are in programpage.h.

#include "devices/mux/newmuxwindow.h"

#include "core/messages/opendisplays.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/windows/formutils.h"
#include "devices/mux/gridkeyfilter.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/outputassignment.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace mux;
namespace P = NewMuxPageTexts;

namespace {

// Counts from 0, so the program sheet has to be the third tab of a port page. openProgramPage and
// closeProgramPage show and hide it by this number alone.
constexpr int ProgramSheetIndex = 2;

// Gives 0 for a null item, so openProgramPage can ask for the kind of a top-level node's parent
// without testing it first.
uint32_t kindOf(const QTreeWidgetItem *item)
{
    return item ? nodeKind(item->data(0, TFrmNewMux::TagRole).toUInt()) : 0;
}

} // namespace

// Creates the widgets into page.program, where the later steps find them again by port number. The
// connections capture that number and not the page.
QWidget *TFrmNewMux::buildProgramSheet(PortPage &page, int port)
{
    ProgramSheet &s = page.program;
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);

    s.tsPanel = new QWidget(sheet);
    s.emmPanel = new QWidget(sheet);
    FillTsAndEmmPanels(s);

    s.programPanel = new QWidget(sheet);
    auto *pg = new QGridLayout(s.programPanel);
    FillProgramPanelFields(s);
    LayOutProgramPanelFields(pg, s, true);
    s.pidGrid = MakeProgramPidGrid(s.programPanel);
    pg->addWidget(s.pidGrid, 2, 0, 1, 4);

    auto *buttons = new QHBoxLayout;
    s.deletePid = new QPushButton(P::DeletePID, sheet);
    s.ok = new QPushButton(P::OK, sheet);
    s.cancel = new QPushButton(P::Cancel, sheet);
    buttons->addStretch();
    for (QPushButton *b : {s.deletePid, s.ok, s.cancel})
        buttons->addWidget(b);

    StackSheetPanels(layout, s, buttons);

    connect(s.deletePid, &QPushButton::clicked, this, [this, port] { deletePidRow(port); });
    connect(s.ok, &QPushButton::clicked, this, [this, port] { programPageOk(port); });
    connect(s.cancel, &QPushButton::clicked, this, [this, port] { programPageCancel(port); });
    // Bound to the selection model the grid has at this moment. Giving the grid another model
    // later would need this connection and the next one made again.
    connect(s.pidGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, port] { programGridCurrentChanged(port); });
    // Model rows count from 0 below the titles, while grid rows count the title row as 0: model
    // row 3 arrives as grid row 4. Only the top-left cell of a changed range is looked at.
    connect(s.pidGrid->model(), &QAbstractItemModel::dataChanged, this,
            [this, port](const QModelIndex &index) { programGridCellChanged(port, index.column(), index.row() + 1); });
    connect(s.pidGrid, &TImpStringgrid::OnPicklistDropdown, this,
            [this, port](QWidget *editor, int col, int row, QStringList &pickList) {
                // This can change the cell as well as the list, and the editor is already open
                // with the earlier text. The cell is therefore copied into the editor afterwards.
                programGridPickList(port, col, row, pickList);
                if (auto *edit = qobject_cast<QLineEdit *>(editor))
                    edit->setText(m_pages[std::size_t(port)].program.pidGrid->Cells(col, row));
            });
    // The grid's own keys (those that open the editor) and its editor's.
    new GridKeyFilter(s.pidGrid);
    // The signal reports focus changes of the whole application, so programEditorFocused itself
    // finds out whether the widget is a grid's editor, and of which port.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { programEditorFocused(now); });
    return sheet;
}

void TFrmNewMux::showOutputTreeMenu(int port, const QPoint &pos)
{
    TXTreeView *tree = m_pages[std::size_t(port)].outputTree;
    if (!tree->itemAt(pos))
        return;
    // openProgramPage works from the current item, not from the mouse position, so the node under
    // the pointer has to become current before the menu opens.
    tree->setCurrentItem(tree->itemAt(pos));
    QMenu menu(this);
    menu.addAction(P::ProgramInformation, this, [this, port] { openProgramPage(port); });
    // Shown by the device family's menu; this window gives them no action.
    menu.addAction(P::SubmitProgram);
    menu.addAction(P::StartMux);
    menu.exec(TreeMenuPosition(tree, pos, OutputMenuOffset));
}

// ---- opening ----

void TFrmNewMux::openProgramPage(int port)
{
    if (port < 0 || port > 1)
        return;
    PortPage &page = m_pages[std::size_t(port)];
    ProgramSheet &s = page.program;
    ProgramPageState &state = m_pageState[std::size_t(port)];
    QTreeWidgetItem *node = page.outputTree->currentItem();
    if (!node)
        return;
    int climb = 0;
    const int level = ItemLevel(node);
    // The mode from the last opening goes in as one of the inputs and is then overwritten. climb
    // comes back as the number of levels between the clicked node and the one that stands for the
    // page: with 2, the loop below moves to the grandparent. SlotRole is read only after that
    // move.
    state.mode = PageModeFor(level, kindOf(node), kindOf(node->parent()), state.mode, &climb);
    for (; climb > 0 && node->parent(); --climb)
        node = node->parent();
    if (state.mode == PageMode::None)
        return;
    page.sheets->setTabVisible(ProgramSheetIndex, true);
    page.sheets->setCurrentIndex(ProgramSheetIndex);
    clearFrames(port);
    const OutputTSTable &out = m_tables->outputs[std::size_t(port)];

    if (state.mode == PageMode::TS) {
        // The transport stream ID comes straight from the output table, so this page opens without
        // loading any PSI tables.
        s.tsId->setText(QString::number(out.tsid()));
        ShowSheetPanel(s, SheetPanel::TS);
        ReportProgress(StatusText::Free, deviceName(), 1.0);
        return;
    }
    if (state.mode == PageMode::EMMPID) {
        ShowSheetPanel(s, SheetPanel::Emm);
        state.emmEntry = node->data(0, SlotRole).toInt();
        const OutputEmmEntry e = out.emm(state.emmEntry);
        // A PID is the low 13 bits of the word. A stored 0xE064 shows as 100, without the three
        // bits above it.
        s.emmInput->setText(QString::number(e.inputEmmPid & 0x1FFF));
        s.emmOutput->setText(QString::number(e.outputEmmPid & 0x1FFF));
        if (!loadForEmmPage(port, e.inputPort)) {
            EndRefusedStep(deviceName(), true);
            return;
        }
        ReportProgress(StatusText::Free, deviceName(), 1.0);
        return;
    }
    ShowSheetPanel(s, SheetPanel::Program);
    for (int c = 0; c < 4; ++c) {
        s.pidGrid->Columns()[c]->Title()->SetCaption(P::GridTitles[c]);
        s.pidGrid->Columns()[c]->Title()->SetAlignment(taCenter);
    }
    // Taken from the node reached by the climb. The slot stays in the page state because OK
    // commits to it later, whatever node is current in the tree by then.
    state.slot = node->data(0, SlotRole).toInt();
    if (!loadForProgramPage(port)) {
        EndRefusedStep(deviceName(), true);
        return;
    }
    // Searched only after the load, which reads the port's PMTs. The entry is found by output
    // program number, because its place in the PMT array need not equal the slot number.
    state.pmtIndex = psi::FindPSIEntry(psi::keys::PMT, m_tables->outputPsi[std::size_t(port)].pmt,
                                       out.outputProgramNumber(state.slot));
    // A program without an output PMT cannot be edited here: the commit needs the index of an
    // existing entry.
    if (state.pmtIndex < 0) {
        EndRefusedStep(deviceName(), true);
        return;
    }
    // Input port 255 marks the program as generic. The flag takes part in deciding which grid
    // cells can be edited and is handed to the commit.
    state.generic = out.inputPort(state.slot) == 255;
    // Records the PIDs before the operator can change the grid. The key rules of the cells and the
    // commit both refer to this earlier state.
    state.oldPids = MakeOldPids(out, state.slot);
    fillProgramPanel(port, state.slot);
    ReportProgress(StatusText::Free, deviceName(), 1.0);
}

// Loads the entry's own input together with the output port, then the PMTs of the remaining inputs
// from 0 to 7. The first load that fails ends the step, and the caller reports the refusal.
bool TFrmNewMux::loadForEmmPage(int port, int inputPort)
{
    ReportProgress(P::LoadingPSISITable, deviceName(), 0.0);
    if (!loadTables(inputPort, port))
        return false;
    ReportProgress(P::LoadingPSISITable, deviceName(), 0.3);
    for (int i = 0; i < 8; ++i)
        if (i != inputPort && !loadInputTables(PsiFlag::PMT, i))
            return false;
    return true;
}

bool TFrmNewMux::loadForProgramPage(int port)
{
    ReportProgress(P::LoadingPSISITable, deviceName(), 0.0);
    if (!loadInputTables(PsiFlag::PMT, 0) || !loadOutputTables(PsiFlag::CAT | PsiFlag::PMT | PsiFlag::SDT, port))
        return false;
    ReportProgress(P::LoadingPSISITable, deviceName(), 0.3);
    for (int i = 1; i <= 10; ++i)
        if (!loadInputTables(PsiFlag::PMT, i))
            return false;
    ReportProgress(P::InitDisp, deviceName(), 0.7);
    return true;
}

void TFrmNewMux::fillProgramPanel(int port, int slot)
{
    ProgramSheet &s = m_pages[std::size_t(port)].program;
    const OutputTSTable &out = m_tables->outputs[std::size_t(port)];
    s.serviceName->setText(QString::fromLatin1(out.serviceName(slot)));
    s.provider->setText(QString::fromLatin1(out.providerName(slot)));
    s.inputPort->clear();
    s.inputPort->addItems(InputPortItems(inputCount()));
    // A port number past the end of the list selects nothing: 255 against ten items gives -1. The
    // box is for display only and is disabled on the next line.
    s.inputPort->setCurrentIndex(out.inputPort(slot) < s.inputPort->count() ? out.inputPort(slot) : -1);
    s.inputPort->setEnabled(false);
    s.serviceType->setCurrentIndex(ServiceTypeIndex(out.serviceType(slot)));
    TImpColumn *inputColumn = s.pidGrid->Columns()[2];
    // The column object outlives a single opening, so a button or choices set on it earlier are
    // removed before the new program is shown.
    inputColumn->SetButtonStyle(cbsNone);
    inputColumn->GetPickList().clear();
    // Filling the grid emits dataChanged for its cells. The flag keeps programGridCellChanged from
    // treating those writes as typed input.
    m_gridUpdating = true;
    FillProgramGrid(*s.pidGrid, out.program(slot), InputPmtPidOf(m_tables->inputs, out, slot));
    m_gridUpdating = false;
}

// ---- grid ----

void TFrmNewMux::programGridCurrentChanged(int port)
{
    if (m_reloading)
        return;
    ProgramSheet &s = m_pages[std::size_t(port)].program;
    const int col = s.pidGrid->Col();
    const int row = s.pidGrid->Row();
    // Cleared before the range test, so moving to no cell at all also takes the old frame away.
    clearFrames(port);
    if (col < 0 || row < 1)
        return;
    frameCell(port, {col, row, QColor(Qt::red)});
    const bool editable =
        ProgramCellEditable(GridCells(*s.pidGrid), col, row, m_pageState[std::size_t(port)].generic);
    // Edit triggers belong to the whole grid, not to a cell, so they are set again at every move
    // of the current cell.
    s.pidGrid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                              | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                                        : QAbstractItemView::NoEditTriggers);
    // This filter sees the keys pressed while no editor is open, including the one that opens it.
    // programEditorFocused gives the editor the mode from the same function, so both accept the
    // same keys.
    if (GridKeyFilter *filter = GridKeyFilter::of(s.pidGrid))
        filter->mode = ProgramCellKeyMode(col, row, m_pageState[std::size_t(port)].oldPids);
}

void TFrmNewMux::programEditorFocused(QWidget *editor)
{
    for (int port = 0; port < 2; ++port) {
        const ProgramSheet &s = m_pages[std::size_t(port)].program;
        // The widget is null when focus leaves the application. Otherwise the pointer is compared
        // with each port's in-place editor, and other widgets are passed over.
        if (!editor || editor != s.pidGrid->InplaceEditor())
            continue;
        const int mode = ProgramCellKeyMode(s.pidGrid->Col(), s.pidGrid->Row(), m_pageState[std::size_t(port)].oldPids);
        GridKeyFilter::ensure(editor)->mode = mode;
    }
}

void TFrmNewMux::programGridCellChanged(int port, int col, int row)
{
    // Only column 1 from row 4 down is checked as a stream type. The two flags leave out changes
    // the program makes itself.
    if (m_gridUpdating || m_reloading || col != 1 || row < 4)
        return;
    ProgramSheet &s = m_pages[std::size_t(port)].program;
    // The edit works on a copy of all cells, which is then written back whole. Without the flag
    // around SetGridCells, that write would call this method again.
    GridRows rows = GridCells(*s.pidGrid);
    const StreamTypeEdit edit = EditStreamTypeCell(rows, row);
    m_gridUpdating = true;
    SetGridCells(*s.pidGrid, rows);
    m_gridUpdating = false;
    if (edit.message)
        ShowMainMessage(QString(), *edit.message, 0, 2, 0);
    if (edit.frame)
        frameCell(port, {1, row, QColor(Qt::red)});
}

void TFrmNewMux::programGridPickList(int port, int col, int row, QStringList &pickList)
{
    TImpStringgrid *grid = m_pages[std::size_t(port)].program.pidGrid;
    QString cell = grid->Cells(col, row);
    TogglePickList(cell, pickList);
    // The write is the program's own, so the flag keeps it from being checked as a typed stream
    // type.
    m_gridUpdating = true;
    grid->SetCells(col, row, cell);
    m_gridUpdating = false;
}

void TFrmNewMux::deletePidRow(int port)
{
    if (port < 0 || port > 1)
        return;
    // Set only when a row was really removed. programPageOk passes it to the commit with the
    // page's values.
    if (DeleteCurrentPidRow(*m_pages[std::size_t(port)].program.pidGrid, m_gridUpdating))
        m_pidRowsDeleted = true;
}

// ---- frames ----

void TFrmNewMux::frameCell(int port, const CellFrame &frame)
{
    m_frames[std::size_t(port)].frame(*m_pages[std::size_t(port)].program.pidGrid, frame);
}

void TFrmNewMux::clearFrames(int port) { m_frames[std::size_t(port)].clear(); }

// ---- owners as the sheets show them ----

QByteArray TFrmNewMux::sheetParam() const
{
    // Filled in port order, because WithSheetEnables takes the position in the vector as the port
    // number. m_param itself stays unchanged; the result is a copy with the sheets' switches.
    std::vector<PortControls> controls;
    for (int p = 0; p < outputCount(); ++p)
        controls.push_back(readControls(p));
    return WithSheetEnables(m_param, controls);
}

CaPidOwners TFrmNewMux::sheetOwners() const
{
    std::vector<GridRows> grids;
    for (int p = 0; p < outputCount(); ++p)
        grids.push_back(GridCells(*m_pages[std::size_t(p)].lut));
    // The parameters go in twice: as the sheets show them and as m_param holds them. A table
    // switched off on a sheet but not yet applied therefore still owns its PID.
    return SheetOwners(grids, m_lutBlock, sheetParam(), m_param);
}

// ---- OK and Cancel ----

bool TFrmNewMux::programPageOk(int port)
{
    // Has to come before the grid is read, so that text still in an open editor reaches its cell.
    // If the edit cannot be finished, OK stops here.
    if (!FinishGridEdits(this)) return false;
    if (port < 0 || port > 1)
        return false;
    ProgramSheet &s = m_pages[std::size_t(port)].program;
    ProgramPageState &state = m_pageState[std::size_t(port)];
    // Input by input; the port's output tables are read with the first input's
    // (later passes would find them read).
    for (int i = 0; i < 8; ++i)
        if (!loadInputTables(PsiFlag::CAT | PsiFlag::PMT | PsiFlag::PAT, i)
            || (i == 0 && !loadOutputTables(PsiFlag::CAT | PsiFlag::PMT | PsiFlag::SDT | PsiFlag::NIT, port)))
            return false;
    clearFrames(port);

    if (state.mode == PageMode::Program) {
        GridRows rows = GridCells(*s.pidGrid);
        const OutputTSTable &out = m_tables->outputs[std::size_t(port)];
        const ProgramPageValues values{s.serviceName->text(), s.provider->text(), s.serviceType->currentIndex(),
                                       state.generic, m_pidRowsDeleted, false};
        const ProgramEdit edit =
            CommitProgramEdit(rows, values, *m_tables, port, state.slot, state.pmtIndex, state.oldPids, std::nullopt,
                              sheetOwners());
        m_gridUpdating = true;
        // The rows went into the commit as a changeable copy, so they are shown again even when
        // the edit is refused.
        SetGridCells(*s.pidGrid, rows);
        m_gridUpdating = false;
        // A refused name gives way to the one in the table, read through `out` after the commit.
        if (edit.check.restoreServiceName)
            s.serviceName->setText(QString::fromLatin1(out.serviceName(state.slot)));
        if (edit.check.restoreProviderName)
            s.provider->setText(QString::fromLatin1(out.providerName(state.slot)));
        if (edit.check.frame)
            frameCell(port, *edit.check.frame);
        // Every row whose first column carries the label gets a frame on its output PID, in
        // magenta to stand apart from the red frames. The search starts at row 1 to skip the
        // titles.
        if (!edit.conflictLabel.isEmpty())
            for (int r = 1; r < rows.size(); ++r)
                if (rows[r].value(0) == edit.conflictLabel)
                    frameCell(port, {3, r, QColor(Qt::darkMagenta)});
        if (!edit.ok) {
            // Reached when neither the cell check nor a PID conflict explains the refusal. In each
            // refused case the sheet stays open with the operator's input.
            if (edit.check.ok && edit.conflictLabel.isEmpty())
                EndRefusedStep(deviceName(), true);
            return false;
        }
    } else if (state.mode == PageMode::EMMPID) {
        if (!CommitEmmEdit(s.emmOutput->text(), s.emmInput->text(), *m_tables, port, state.emmEntry,
                           sheetOwners()))
            return false;
    } else if (state.mode == PageMode::TS) {
        if (!CommitTsIdEdit(s.tsId->text(), *m_tables, port)) {
            // A refused ID is replaced by the stored one, and the sheet stays open.
            s.tsId->setText(QString::number(m_tables->outputs[std::size_t(port)].tsid()));
            return false;
        }
    }
    // Reached only when no commit refused. The tree and the PSI display are brought up to date
    // from the changed tables before the sheet closes.
    buildOutputTree(m_pages[std::size_t(port)].outputTree, port);
    showPortPsi(port);
    closeProgramPage(port);
    ReportProgress(StatusText::Free, deviceName(), 1.0);
    return true;
}

void TFrmNewMux::programPageCancel(int port)
{
    // Edits reach the tables only through the commits in programPageOk, so closing is enough here.
    // The next opening fills the fields again.
    if (port >= 0 && port <= 1)
        closeProgramPage(port);
}

void TFrmNewMux::closeProgramPage(int port)
{
    PortPage &page = m_pages[std::size_t(port)];
    clearFrames(port);
    // Hiding the current tab makes Qt choose another one by itself; the next line makes sure it is
    // the first.
    page.sheets->setTabVisible(ProgramSheetIndex, false);
    page.sheets->setCurrentIndex(0);
}
