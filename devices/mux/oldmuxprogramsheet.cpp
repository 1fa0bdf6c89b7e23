// The old multiplexer window's "Program Infomation" sheet: opening it for a
// program, the PID grid and its cell checks, Add/Delete PID, OK and Cancel.
// The rules live in oldmuxprogrampage.h; this binds them to the controls.

#include "devices/mux/oldmuxwindow.h"

#include "core/messages/opendisplays.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/windows/formutils.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/mux/oldmuxtexts.h"
#include "devices/mux/oldmuxtreeview.h"
#include "devices/mux/streamchooser.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace T = OldMuxTexts;
using namespace mux;

// ---- program page ----

// ---- owners as the sheet shows them ----

QByteArray TFrmMux::sheetParam() const
{
    // Works on a copy of the stored block: the controls' current values are written over it, and
    // m_tables->param itself stays unchanged.
    QByteArray param = m_tables->param;
    WriteMuxParam(param, readControls());
    return param;
}

// Built from the lookup grid and the controls as they read at this moment, so the checks of OK
// also count edits that are not yet in the stored tables.
CaPidOwners TFrmMux::sheetOwners() const { return MuxSheetOwners(*m_tables, GridCells(*m_lut), sheetParam()); }

bool TFrmMux::lutRowsClear(const GridRows &rows, int row) const
{
    // The rows come from the caller instead of from m_lut, so a changed set of rows can be tested
    // before the grid holds it; the parameters still come from the controls.
    return CheckMuxLutGridOwners(*m_tables, rows, sheetParam(), row);
}

void TFrmMux::setButtonsEnabled(bool on)
{
    // "Remap PID" follows the others though it stays hidden.
    for (QPushButton *b : {m_applyProgram, m_start, m_remap, m_applyParams, m_refresh})
        b->setEnabled(on);
}

void TFrmMux::showProgramGrid(const GridRows &rows)
{
    // pidGridEdited returns while this flag is set. Without it, filling the cells could be taken
    // for typing and run the stream type check on each written cell.
    m_fillingGrid = true;
    SetGridCells(*m_program.pidGrid, rows);
    m_fillingGrid = false;
}

void TFrmMux::frameCell(const std::optional<FramedCell> &cell)
{
    // An empty optional frames nothing. Frames add up until m_frames.clear(), which is left to the
    // callers: programPageOk frames several rows in a loop this way.
    if (cell)
        m_frames.frame(*m_program.pidGrid, *cell);
}

void TFrmMux::pidGridSelected(int col, int row)
{
    if (m_reloading)
        return;
    // Clearing comes before the range test, so selecting a title cell still removes the old frame
    // although it gets none itself.
    m_frames.clear();
    if (col < 0 || row < 1)
        return;
    frameCell(FramedCell{col, row, QColor(Qt::red)});
    // Whether a cell may be edited depends on its row and column, but edit triggers belong to the
    // whole grid, so they are switched again on each selection.
    const bool editable = PidCellEditable(GridCells(*m_program.pidGrid), m_page.generic, col, row);
    m_program.pidGrid->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

void TFrmMux::openProgramPage()
{
    // The mode is not reset here, because PageModeFor gets the old one back as its value to keep.
    m_page.generic = false;
    m_page.rowsChanged = false;
    m_frames.clear();
    // A node the popup menu was opened on becomes the current item first, since everything below
    // works from currentItem().
    if (m_popup && m_popup->treeWidget() == m_outputTree) {
        m_outputTree->clearSelection();
        m_outputTree->setCurrentItem(m_popup);
    }
    QTreeWidgetItem *node = m_outputTree->currentItem();
    if (!node)
        return;
    const int level = ItemLevel(node);
    // Bits 16 to 23 of a tag hold the node kind and bits 8 to 15 its index in the output table. A
    // tag of 0x020300 gives kind 2 and index 3.
    const uint32_t kind = (ItemTag(node) >> 16) & 0xFF;
    const uint32_t parentKind = node->parent() ? (ItemTag(node->parent()) >> 16) & 0xFF : 0;
    m_page.mode = PageModeFor(level, kind, parentKind, m_page.mode);
    // Detail lines climb to their level 1 node, because the index is read from that node's tag.
    // The lines below a program carry tag 0 and would otherwise open slot 0.
    if (level == 2 && (parentKind == OldNodeKind::Emm || parentKind == OldNodeKind::Program))
        node = node->parent();
    else if (level >= 3)
        node = AncestorAt(node, 1);
    m_pages->setTabVisible(ProgramPageIndex, true);
    m_pages->setCurrentIndex(ProgramPageIndex);
    // OK and Cancel enable these five again. While the page is open they stay
    // off: a Refresh or Remap under an open page would leave its slot, PMT
    // index and old PIDs pointing at tables that changed beneath it.
    setButtonsEnabled(false);
    OldMuxTables &t = *m_tables;
    const QString name = deviceName();
    // Loads in two steps and stops at the first failure, so the caller gets one result for both.
    const auto loadAll = [&](int inputPort) {
        ReportProgress(T::LoadingPSISITable, name, 0.0);
        if (!loadTables(0, inputPort, MuxLoad::InCat | MuxLoad::InPmt | MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt)))
            return false;
        ReportProgress(T::LoadingPSISITable, name, 0.3);
        return loadTables(1, -1, MuxLoad::InPmt);
    };
    // The TS ID is already in the output table, so this mode reads no PSI tables from the device.
    if (m_page.mode == OldMuxPageMode::TS) {
        m_program.tsId->setText(QString::number(t.output.tsid()));
        ShowSheetPanel(m_program, SheetPanel::TS);
        ReportProgress(StatusText::Free, name, 1.0);
        return;
    }
    if (m_page.mode == OldMuxPageMode::EMM) {
        ShowSheetPanel(m_program, SheetPanel::Emm);
        m_page.emmIndex = int((ItemTag(node) >> 8) & 0xFF);
        const OutputEmmEntry e = t.output.emm(m_page.emmIndex);
        // The mask keeps the 13 bits of a PID: a stored 0xE064 is shown as 100.
        m_program.emmInput->setText(QString::number(e.inputEmmPid & 0x1FFF));
        m_program.emmOutput->setText(QString::number(e.outputEmmPid & 0x1FFF));
        // The port is tested before use, and one outside the input range is passed as -2 instead
        // of as a port index. The two texts are set before this, so they show even when loading
        // fails.
        const bool ok = loadAll(e.inputPort < OldMuxInputPorts ? e.inputPort : -2);
        EndStep(name, !ok);
        return;
    }
    ShowSheetPanel(m_program, SheetPanel::Program);
    const int slot = int((ItemTag(node) >> 8) & 0xFF);
    m_page.slot = slot;
    const int port = t.output.inputPort(slot);
    if (!loadAll(port < OldMuxInputPorts ? port : -2)) {
        EndRefusedStep(name, true);
        return;
    }
    ReportProgress(T::InitDisp, name, 0.7);
    // The PMT is found by the slot's output program number, not by the slot index, as the PMT
    // array has its own order. A negative index ends the opening before the grid is built from it.
    m_page.pmtIndex = psi::FindPSIEntry(psi::keys::PMT, t.outputPsi.pmt, t.output.outputProgramNumber(slot));
    if (m_page.pmtIndex < 0) {
        EndRefusedStep(name, true);
        return;
    }
    OpenProgram(m_page, t.output, slot);
    fillProgramSheet();
    ReportProgress(StatusText::Free, name, 1.0);
}

void TFrmMux::setHexTypeVisible(bool on)
{
    m_serviceTypeHex->setVisible(on);
    m_serviceTypeHexLabel->setVisible(on);
}

void TFrmMux::fillProgramSheet()
{
    const MuxOutputTable &out = m_tables->output;
    const int slot = m_page.slot;
    m_program.serviceName->setText(QString::fromLatin1(out.serviceName(slot)));
    m_program.provider->setText(QString::fromLatin1(out.providerName(slot)));
    // Index -1 leaves the box without a selection when the stored port is outside the input range.
    m_program.inputPort->setCurrentIndex(out.inputPort(slot) < OldMuxInputPorts ? out.inputPort(slot) : -1);
    // Hidden first, so that the hexadecimal edit of a previously opened program does not stay on
    // the sheet; only item 14, the unlisted type, brings it back.
    setHexTypeVisible(false);
    const int item = ServiceTypeItem(out.serviceType(slot));
    m_program.serviceType->setCurrentIndex(item);
    if (item == 14) {
        setHexTypeVisible(true);
        m_serviceTypeHex->setText(ServiceTypeHexText(out.serviceType(slot)));
    }
    showProgramGrid(MuxProgramGridRows(*m_tables, slot));
}

void TFrmMux::pidGridEdited(int col, int row)
{
    // Only stream types of the rows from 4 on are checked. The two flags keep out changes made by
    // the program itself.
    if (m_fillingGrid || m_reloading || col != 1 || row < 4)
        return;
    GridRows rows = GridCells(*m_program.pidGrid);
    std::optional<FramedCell> frame;
    // The rule changes the copied rows, so they are written back whether or not there is a
    // message. The frame follows the refill, and the message comes last, when the corrected cell
    // is already in place.
    const auto message = StreamTypeEdited(rows, row, frame);
    showProgramGrid(rows);
    frameCell(frame);
    if (message)
        ShowMainMessage(QString(), *message, 0, 2, 0);
}

void TFrmMux::programPageAddPid()
{
    // An edit still open in a cell has to end first, because the rows are read from the grid's
    // cells below.
    if (!FinishGridEdits(this)) return;
    if (m_page.mode != OldMuxPageMode::Program)
        return;
    GridRows rows = GridCells(*m_program.pidGrid);
    // Runs before the question and the chooser, so at the row limit the user is not asked for a
    // stream that could not be added.
    if (!AddPidRow(rows, m_page))
        return;
    const psi::TPMTStream *stream = nullptr;
    // Holds a copy of the chosen stream, so the pointer given to FillAddedRow does not depend on
    // the loaded input tables.
    std::optional<psi::TPMTStream> chosen;
    if (askYesNo(QString(), T::ConfirmAddFromStream) == ResultYes) {
        TfrmSelectStream chooser(this);
        chooser.SetDeviceKind(T::TypeKey);
        chooser.SetInputBlock(m_tables->inputBlock);
        chooser.SetAlarmWord(alarmWord());
        chooser.SetCurrentProgram({m_tables->output.inputPort(m_page.slot), m_tables->output.inputProgramNumber(m_page.slot)});
        // One pointer per input port in port order, which is why ChosenPort() can index inputPsi
        // directly.
        std::vector<const psi::PMTArray *> pmts;
        for (const InputPortPsi &p : m_tables->inputPsi)
            pmts.push_back(&p.pmt);
        chooser.SetInputPMTs(pmts);
        // A cancelled or incomplete choice leaves the pointer null. The row stays and is filled as
        // a typed-in one, just as after answering No.
        if (chooser.exec() == ResultYes && chooser.ChosenPort() >= 0 && chooser.PMTIndex() >= 0) {
            const psi::PMTArray &array = m_tables->inputPsi[std::size_t(chooser.ChosenPort())].pmt;
            if (std::size_t(chooser.PMTIndex()) < array.size()) {
                const psi::TPMTSection &pmt = array[std::size_t(chooser.PMTIndex())];
                if (chooser.StreamIndex() >= 0 && std::size_t(chooser.StreamIndex()) < pmt.streams.size()) {
                    chosen = pmt.streams[std::size_t(chooser.StreamIndex())];
                    stream = &*chosen;
                }
            }
        }
    }
    FillAddedRow(rows, m_page, stream);
    showProgramGrid(rows);
    m_program.pidGrid->SetCurrentCell(1, m_program.pidGrid->RowCount() - 1);
}

void TFrmMux::programPageDeletePid()
{
    if (m_page.mode != OldMuxPageMode::Program)
        return;
    GridRows rows = GridCells(*m_program.pidGrid);
    const int row = m_program.pidGrid->Row();
    // The input value and the decision about the pick list are taken before DeletePidRow, which
    // changes the row's cells.
    const QString input = rows.value(row).value(2);
    const bool offersInput = DeletePidOffersInputValue(rows, row);
    if (DeletePidRow(rows, row)) {
        TImpColumn *column = m_program.pidGrid->Columns()[2];
        // A pick list the column already has is kept, so a further deletion does not replace its
        // value.
        if (offersInput && column->ButtonStyle() != cbsPicklist) {
            const QStringList pick{input};
            column->SetPickList(&pick);
            column->SetButtonStyle(cbsPicklist);
        }
        m_page.rowsChanged = true;
        showProgramGrid(rows);
    }
}

void TFrmMux::closeProgramSheet()
{
    m_frames.clear();
    m_pages->setTabVisible(ProgramPageIndex, false);
    m_pages->setCurrentIndex(ConfigurationPage);
    setButtonsEnabled(true);
}

// Nothing needs to be put back: until OK, the edits live only in the controls and in m_page.
void TFrmMux::programPageCancel() { closeProgramSheet(); }

bool TFrmMux::programPageOk()
{
    if (!FinishGridEdits(this)) return false;
    // Each input port is loaded together with the output tables, because the checks look for PID
    // conflicts across the whole output and not just in this program. A failed load leaves the
    // sheet open with its edits.
    for (int i = 0; i < OldMuxInputPorts; ++i)
        if (!loadTables(0, i, MuxLoad::InCat | MuxLoad::InPmt | MuxLoad::InPat
                                  | MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt | MuxLoad::OutNit)))
            return false;
    OldMuxTables &t = *m_tables;
    m_frames.clear();
    if (m_page.mode == OldMuxPageMode::Program) {
        GridRows rows = GridCells(*m_program.pidGrid);
        const ProgramPanel panel{m_program.serviceName->text(), m_program.provider->text(), m_program.serviceType->currentIndex(),
                                 m_serviceTypeHex->text()};
        PageRefusal refusal;
        if (!ApplyProgramPage(t, m_page, panel, rows, refusal, sheetOwners())) {
            // The checks may have changed the rows, so the grid is refilled before any cell is
            // framed.
            showProgramGrid(rows);
            frameCell(refusal.frame);
            // ApplyProgramPage has put the slot back by now, so the table returns the name from
            // before this OK.
            if (refusal.restoreServiceName)
                m_program.serviceName->setText(QString::fromLatin1(t.output.serviceName(m_page.slot)));
            if (refusal.restoreProvider)
                m_program.provider->setText(QString::fromLatin1(t.output.providerName(m_page.slot)));
            // The label can stand in more than one row, and each match gets its frame in column 3.
            if (!refusal.conflictLabel.isEmpty())
                for (int r = 1; r < rows.size(); ++r)
                    if (rows[r].value(0) == refusal.conflictLabel)
                        frameCell(FramedCell{3, r, QColor(128, 0, 128)});
            if (refusal.tableRefused)
                EndRefusedStep(deviceName(), true);
            return false;
        }
    } else if (m_page.mode == OldMuxPageMode::EMM) {
        if (!ApplyEmmPage(t, m_page, m_program.emmInput->text(), m_program.emmOutput->text(), sheetOwners()))
            return false;
    } else if (!ApplyTsPage(t, m_program.tsId->text())) {
        m_program.tsId->setText(QString::number(t.output.tsid()));
        return false;
    }
    // Reached only after an accepted page of whichever mode; each refusal returned earlier with
    // the sheet still open and the five buttons off.
    refreshOutputViews();
    closeProgramSheet();
    ReportProgress(StatusText::Free, deviceName(), 1.0);
    return true;
}
