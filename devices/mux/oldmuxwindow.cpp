#include "devices/mux/oldmuxwindow.h"

#include "core/discovery/discovery.h"
#include "core/logs/logs.h"
#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/operations/psitransfer.h"
#include "core/windows/formutils.h"
#include "devices/mux/clearprogram.h"
#include "devices/mux/muxportpsi.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxbackup.h"
#include "devices/mux/oldmuxparams.h"
#include "devices/mux/oldmuxtexts.h"
#include "devices/mux/oldmuxtreeview.h"
#include "psi/sectionbuild.h"
#include "psi/tabletree.h"
#include "psieditor/psitreeview.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QChildEvent>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

namespace T = OldMuxTexts;
using namespace mux;

int TFrmMux::askYesNo(const QString &title, const QString &text, quint8 type)
{
    return ShowMainMessage(title, text, 0, 1, type);
}

TFrmMux::TFrmMux(QWidget *parent) : MuxWindowBase(T::Multiplexer, parent), m_tables(std::make_unique<OldMuxTables>())
{
    setObjectName(T::FormName);
    m_tables->reset();
    buildUi();
}

TFrmMux::~TFrmMux() = default;

quint64 TFrmMux::alarmWord() const { return deviceNode() ? deviceNode()->AlarmWord : 0; }

MuxDialogs TFrmMux::dialogs() const
{
    return {[](const QString &title, const QString &text, int type) { ShowMainMessage(title, text, 0, 2, quint8(type)); },
            [](const QString &title, const QString &text) { return askYesNo(title, text) == ResultYes; },
            deviceName()};
}

// ---- show ----

void TFrmMux::showLoad(const LoadResult &load)
{
    const QScopedValueRollback reloading(m_reloading, true);
    showHeader();
    const auto clearTables = [](OldMuxTables &t) {
        t.reset();
        t.inputBlock.clear();
        t.param = QByteArray(MuxParamSize, '\0');
        t.lut.clear();
        t.hasLut = false;
        t.portRates.clear();
        t.progRates.clear();
    };
    OldMuxTables &t = *m_tables;
    if (load.openFromBackup) {
        // The file is read into a copy: a refused one leaves the window, its
        // tables and its mode exactly as they were.
        auto fresh = std::make_unique<OldMuxTables>();
        clearTables(*fresh);
        const TDevicenode *node = deviceNode();
        if (!node || !LoadBackupFile(*node, load.backupFileName, *fresh)) {
            if (!m_shown)
                close();
            return;
        }
        t = std::move(*fresh);
    } else {
        clearTables(t);
    }
    m_psiModel.top.children.clear();
    m_popup = nullptr;
    m_fromBackup = load.openFromBackup;
    if (!m_fromBackup) {
        const auto block = [&](int slot, int length) {
            const auto &b = load.slot[std::size_t(slot)];
            const qint32 n = load.length[std::size_t(length)].value_or(0);
            return b ? b->left(std::max(0, n)) : QByteArray();
        };
        if (load.slot[1])
            t.param = load.slot[1]->left(MuxParamSize);
        t.param.append(QByteArray(std::max<qsizetype>(0, MuxParamSize - t.param.size()), '\0'));
        t.inputBlock = block(2, 1).left(OldMuxInputBlockSize);
        bool ok = DecodeAllTSBlock(psi::bytesOf(t.inputBlock), OldMuxAllTSRecordLimit, t.inputs);
        // The lookup rows own output PIDs too: read before the clashes are named.
        const auto &lut = load.slot[3];
        t.lut = lut ? DecodeLut(lut->left(load.slotLength[3] / LutEntrySize * LutEntrySize)) : std::vector<LutEntry>{};
        t.hasLut = !t.lut.empty();
        const QByteArray outputBlock = block(6, 2);
        t.outputUnread = !DecodeMuxOutputTSBlock(psi::bytesOf(outputBlock), t.output);
        if (!t.outputUnread) {
            t.storedClashes = TakeStoredPidClashes(t.output, MuxOutputOwners(t));
            t.storedOutput.keep(psi::bytesOf(outputBlock), t.output);
        }
        ok = !t.outputUnread && ok;
        if (!ok)
            ShowMainMessage(QString(), T::ErrorInDisp, 0, 2, 2);
        t.portRates = load.portBitRates.mid(0, OldMuxInputPorts);
        t.progRates = load.progBitRates;
    }
    ReportProgress(T::InitDisp, deviceName(), 0.9);
    buildInputTree();
    buildOutputTree();
    showLutTable();
    // A table whose read failed stays empty and unloaded, so no Apply sends it.
    if (!m_fromBackup)
        (void)loadOutputTables(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt | MuxLoad::OutNit, 0);
    showOutputPsi();
    m_pages->setCurrentIndex(ConfigurationPage);
    m_pages->setTabVisible(ProgramPageIndex, false);
    m_shown = true;
    ReportProgress(StatusText::Free, deviceName(), 1.0);
}

void TFrmMux::buildInputTree() { FillTreeLines(m_inputTree, BuildInputTreeLines(*m_tables, alarmWord())); }

void TFrmMux::buildOutputTree()
{
    FillTreeLines(m_outputTree, {BuildOutputTreeLines(*m_tables, alarmWord())});
    if (m_outputTree->topLevelItemCount() > 0)
        m_outputTree->topLevelItem(0)->setExpanded(true);
    m_popup = nullptr;
}

void TFrmMux::showOutputPsi(bool quiet)
{
    OutputPortPsi &ps = m_tables->outputPsi;
    const psi::PMTPidSource pids{psi::ProgramTableKind::MuxOutput, psi::bytesOf(m_tables->output.bytes()), &ps.pmtPids};
    const psi::ProgressSink progress = quiet ? psi::ProgressSink{} : psi::ProgressSink(ReportProgress);
    psi::DisplayDeviceTable(m_psiModel, &ps.pmt, 0, pids, progress);
    psi::DisplayDeviceTable(m_psiModel, &ps.sdt, 0, progress);
    psi::DisplayDeviceTable(m_psiModel, &ps.cat, 0, progress);
    psi::DisplayDeviceTable(m_psiModel, &ps.nit, 0, progress);
    psieditor::FillPsiTreeWidget(m_psiTree, m_psiModel);
}

void TFrmMux::refreshOutputViews(bool quiet)
{
    buildOutputTree();
    showOutputPsi(quiet);
}

void TFrmMux::showLutTable()
{
    const MuxParamControls c = MuxControlsOf(m_tables->param);
    m_bitrate->setText(c.bitrate);
    m_packetLength->setCurrentIndex(c.packetLength);
    m_outputMode->setCurrentIndex(c.outputMode);
    for (std::size_t b = 0; b < 4; ++b) {
        m_enables[b]->setChecked(c.enables[b]);
        m_intervals[b]->setEnabled(c.enables[b]);
        m_intervals[b]->setCurrentIndex(c.intervals[b]);
    }
    drawLutGrid();
}

void TFrmMux::drawLutGrid()
{
    m_lutFrames.clear();
    const QScopedValueRollback filling(m_fillingLut, true);
    SetGridCells(*m_lut, MuxLutGridRows(m_tables->hasLut ? m_tables->lut : std::vector<LutEntry>{}));
    m_lut->SetCurrentCell(1, m_lut->RowCount() - 1);
    // A backup file's rows are the operator's to send, not the device's.
    m_heldLut.drew(m_fromBackup ? GridRows{} : GridCells(*m_lut));
}

// ---- PSI loads ----

bool TFrmMux::loadTables(int which, int inputPort, unsigned flags, int outputPort)
{
    if ((which == 0 || which == 1) && !loadInputTables(flags & 0xFF, inputPort))
        return false;
    if ((which == 0 || which == 2) && !loadOutputTables((flags >> 8) & 0xFF, outputPort))
        return false;
    return true;
}

bool TFrmMux::loadInputTables(unsigned flags, int port)
{
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (!ParamOperationReady())
        return false;
    for (int i = 0; i < OldMuxInputPorts; ++i) {
        if (port != -1 && i != port)
            continue;
        const InputPortTable &in = m_tables->inputs[std::size_t(i)];
        InputPortPsi &ps = m_tables->inputPsi[std::size_t(i)];
        const PsiLoad load{LoadInputPSI, &in.bytes(), &in.bytes(), i, *node, flags};
        if (!load(MuxLoad::InCat, ps.catLoaded, T::InputCAT, 1024, &ps.cat, ps.catBytes, [&] { ps.cat.clear(); }))
            return false;
        const int programs = in.hasData() ? in.programCount() : 0;
        if ((flags & MuxLoad::InPmt) && !ps.pmtLoaded && programs == 0) {
            ps.pmt.clear();
            ps.pmtPids.clear();
            ps.pmtLoaded = true;
        }
        const bool pmtWasLoaded = ps.pmtLoaded;
        if (!load(MuxLoad::InPmt, ps.pmtLoaded, T::InputPMT, 1024 * programs, &ps.pmt, ps.pmtBytes, [&] { ps.pmt.clear(); }))
            return false;
        if (!pmtWasLoaded && ps.pmtLoaded)
            MatchPmtPids(in, ps);
        if (!load(MuxLoad::InPat, ps.patLoaded, T::InputPAT, 1024, &ps.pat, ps.patBytes, [&] { ps.pat.clear(); }))
            return false;
        if (!load(MuxLoad::InNit, ps.nitLoaded, T::InputNIT, 2048, &ps.nit, ps.nitBytes, [&] { ps.nit.clear(); }))
            return false;
    }
    return true;
}

bool TFrmMux::loadOutputTables(unsigned flags, int port)
{
    if (port != 0 && port != -1)
        return true;
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (!ParamOperationReady())
        return false;
    OutputPortPsi &ps = m_tables->outputPsi;
    const QByteArray *table = &m_tables->output.bytes();
    const PsiLoad load{LoadOutputPSI, table, nullptr, 0, *node, flags};
    if (!load(MuxLoad::OutCat, ps.catLoaded, T::OutputCAT, 184, &ps.cat, ps.catBytes, [&] { ps.cat.clear(); }))
        return false;
    const bool pmtWasLoaded = ps.pmtLoaded;
    if (!load(MuxLoad::OutPmt, ps.pmtLoaded, T::OutputPMT, 8192, &ps.pmt, ps.pmtBytes, [&] { ps.pmt.clear(); }))
        return false;
    if (!pmtWasLoaded && ps.pmtLoaded)
        psi::BuildPMTPIDList(psi::bytesOf(*table), ps.pmtPids, psi::ProgramTableKind::MuxOutput);
    if (!load(MuxLoad::OutSdt, ps.sdtLoaded, T::OutputSDT, 65536, &ps.sdt, ps.sdtBytes, [&] {
            if (!ps.sdt.empty())
                ps.sdt.front() = {};
        }))
        return false;
    if (!load(MuxLoad::OutNit, ps.nitLoaded, T::OutputNIT, 2048, &ps.nit, ps.nitBytes, [&] { ps.nit.clear(); }))
        return false;
    return true;
}

// ---- Add, Remove, Delete Program, Remap PID ----

void TFrmMux::addSelected()
{
    const QList<QTreeWidgetItem *> inputs = AddSourceNodes(m_inputTree, m_outputTree);
    if (inputs.isEmpty())
        return;
    // An output whose block did not read holds no table of the device's to add to.
    if (m_tables->outputUnread) {
        InformUnreadOutput(dialogs(), T::MuxOutputBlockName, 0);
        return;
    }
    const auto groups = CollectAddItems(SelectedInputNodes(inputs), m_tables->inputs);
    const StepEndsRefusedRead oneEnd;
    const CaPidOwners owners = sheetOwners();
    const AssignReport report = AddMuxItems(*m_tables, groups, [this](int i) {
        return loadTables(0, i, MuxLoad::InCat | MuxLoad::InPmt | MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt));
    }, owners);
    TellAddRefusals(report, [this](int) -> const OutputTableImage & { return m_tables->output; }, owners);
    refreshOutputViews();
    // A load that failed or a step that was refused ends the Add unfinished.
    EndStep(deviceName(), report.ended);
}

void TFrmMux::removeSelected()
{
    const QList<QTreeWidgetItem *> selected = m_outputTree->selectedItems();
    if ((m_tables->output.usedCount() == 0 && m_tables->output.emmCount() == 0) || selected.isEmpty())
        return;
    std::vector<MuxRemoveItem> items;
    for (QTreeWidgetItem *target : RemoveTargets(selected)) {
        const uint32_t tag = ItemTag(target);
        const int index = int((tag >> 8) & 0xFF);
        const uint32_t kind = nodeKind(tag);
        if (kind == OldNodeKind::Program)
            items.push_back({MuxRemoveItem::Kind::Program, index});
        else if (kind == OldNodeKind::Emm)
            items.push_back({MuxRemoveItem::Kind::Emm, index});
    }
    const StepEndsRefusedRead oneEnd;
    const AssignReport report = RemoveMuxItems(*m_tables, items, [this](int) {
        return loadTables(2, -1, MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt));
    });
    refreshOutputViews();
    // A read or PMT lookup that failed ends the Remove unfinished.
    EndStep(deviceName(), report.ended);
}

void TFrmMux::deletePopupProgram()
{
    if (!m_popup || m_popup->treeWidget() != m_outputTree || ItemLevel(m_popup) != 1 || nodeKind(ItemTag(m_popup)) != OldNodeKind::Program)
        return;
    if (askYesNo(QString(), T::ConfirmDeleteProgram) != ResultYes)
        return;
    if (!loadTables(2, -1, MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt)))
        return;
    const int slot = int((ItemTag(m_popup) >> 8) & 0xFF);
    if (!DeleteMuxProgram(*m_tables, slot)) {
        EndRefusedStep(deviceName(), true);
        return;
    }
    refreshOutputViews();
}

void TFrmMux::remapPids()
{
    if (askYesNo(QString(), T::ConfirmRemap) != ResultYes)
        return;
    // The output PMT is needed to follow the new PIDs.
    if (!loadTables(2, -1, MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt)))
        return;
    if (!RemapMuxPids(*m_tables, sheetOwners())) {
        EndRefusedStep(deviceName(), true);
        return;
    }
    refreshOutputViews();
    ReportProgress(StatusText::Free, deviceName(), 1.0);
}

// ---- Parse and Clear ----

void TFrmMux::parsePrograms()
{
    if (m_popup && m_popup->treeWidget() == m_inputTree)
        m_inputTree->setCurrentItem(m_popup);
    const TDevicenode *node = deviceNode();
    if (!node || !m_inputTree->currentItem() || !CheckDeviceIdle(node->IP))
        return;
    const QList<QTreeWidgetItem *> selected = m_inputTree->selectedItems();
    if (selected.isEmpty()) {
        ShowMainMessage(deviceName(), T::SelectInputPort, 0, 2, 0);
        return;
    }
    QByteArray list;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        list.append(char(ItemTag(*it) & 0x0F));
    ReportProgress(T::ParsingMuxProg, deviceName(), 0.0);
    // The window takes the parse only when its send starts: a refusal on
    // the way leaves the tables and trees as they were.
    auto send = PrepareMuxParse(
        *m_tables, list, [this](unsigned flags) { return loadOutputTables(flags, 0); }, dialogs());
    if (!send || !ParamOperationReady()) {
        EndRefusedStep(deviceName());
        return;
    }
    OperationArgs args = MakeParseMuxArgs(*send);
    args.window = this;
    const MuxOutputTable before = m_tables->output;
    const OutputPortPsi psiBefore = m_tables->outputPsi;
    TakeMuxParse(*m_tables, *send);
    // The commits go with the operation; the parse's tables are the window's from here.
    if (!startOperation(std::move(args), parseCommits(*send, before, psiBefore))) {
        m_tables->output = before;
        m_tables->outputPsi = psiBefore;
        EndRefusedStep(deviceName());
    }
    refreshOutputViews();
}

BlockCommits TFrmMux::parseCommits(const MuxParseSend &send, const MuxOutputTable &before, const OutputPortPsi &psiBefore)
{
    const QByteArray parsed = m_tables->output.bytes();
    const auto unchanged = [this, parsed] { return m_tables->output.bytes() == parsed; };
    // The block the device took is the baseline the next send is measured against.
    BlockCommits commits{{QStringLiteral("MuxAllProg"), std::nullopt,
                          [this, block = send.outputBlock, parsed = m_tables->output] {
                              m_tables->storedOutput.keep(psi::bytesOf(block), parsed);
                              renewStoredClashes();
                          },
                          [this, unchanged, before] {
                              if (unchanged())
                                  m_tables->output = before;
                              m_settledBack = true;
                          },
                          [this, unchanged](const LoadResult &readBack) {
                              return adoptOutputBlock(readBack, unchanged());
                          }}};
    const auto table = [&](quint32 bit, const char *block) {
        if (!(send.changeMask & bit))
            return;
        const auto putBack = [this, bit, psiBefore] {
            PutTableBack(m_tables->outputPsi, psiBefore, bit);
            m_settledBack = true;
        };
        // The read-back holds no PSI: the table is put back, and read again
        // only when its own Set failed (settleParseTables).
        commits.append({QLatin1String(block), std::nullopt, {}, putBack, [this, bit, putBack](const LoadResult &) {
                            putBack();
                            m_putBackTables |= bit;
                            return true;
                        }});
    };
    table(SendBit::CAT, "MuxOutputCAT");
    table(SendBit::PMT, "MuxOutputPMT");
    table(SendBit::SDT, "MuxOutputSDT");
    m_parseSets = ParseSetOrder(1, send.changeMask);
    return commits;
}

void TFrmMux::settleParseTables(const OperationResult &result)
{
    const quint32 putBack = std::exchange(m_putBackTables, 0);
    const auto failed = FailedParseTable(std::exchange(m_parseSets, {}), result.taken.size());
    if (!failed || !(putBack & failed->bit))
        return;
    ForgetOutputTables(m_tables->outputPsi, failed->bit);
    m_forgottenTables |= failed->bit;
}

void TFrmMux::renewStoredClashes()
{
    OldMuxTables &t = *m_tables;
    if (t.outputUnread)
        return;
    MuxOutputTable device = t.output;
    if (!t.storedOutput.readImage.isEmpty())
        device.bytes() = t.storedOutput.readImage;
    t.storedClashes = StoredPidClashes(device, MuxOutputOwners(t));
}

bool TFrmMux::adoptOutputBlock(const LoadResult &readBack, bool takeDevicesTable)
{
    // A block read empty has a length and no bytes; one not read has neither.
    const auto &slot = readBack.slot[6];
    if (!readBack.length[2])
        return false;
    const QByteArray bytes = slot ? slot->left(std::max(0, *readBack.length[2])) : QByteArray();
    MuxOutputTable device;
    if (!DecodeMuxOutputTSBlock(psi::bytesOf(bytes), device))
        return false;
    OldMuxTables &t = *m_tables;
    if (takeDevicesTable || t.outputUnread)
        t.output = device;
    t.outputUnread = false;
    t.storedOutput.keep(psi::bytesOf(bytes), device);
    renewStoredClashes();
    m_settledBack = true;
    return true;
}

void TFrmMux::applyOperationResult(const OperationResult &result)
{
    settleParseTables(result);
    // Only a step whose blocks went back to the device's changes what the window shows.
    if (!std::exchange(m_settledBack, false))
        return;
    // The read-back of a step cut short asks nothing and shows nothing: a
    // table it cannot read is left for its next use to read.
    const auto silent = MakeStopFlag();
    silent->store(true);
    const WorkerStopBinding quiet(silent);
    (void)readForgottenTables();
    refreshOutputViews(true);
}

bool TFrmMux::readDerivationInputs()
{
    if (m_tables->outputUnread || DerivedTablesInStep(m_tables->output, m_tables->outputPsi))
        return true;
    for (const int input : FeedingInputs(m_tables->output))
        if (input < OldMuxInputPorts && !loadInputTables(MuxLoad::InCat | MuxLoad::InPmt, input))
            return false;
    return true;
}

bool TFrmMux::readForgottenTables()
{
    unsigned flags = 0;
    for (const auto &[bit, load] : {std::pair{SendBit::CAT, MuxLoad::OutCat}, {SendBit::PMT, MuxLoad::OutPmt},
                                   {SendBit::SDT, MuxLoad::OutSdt}, {SendBit::NIT, MuxLoad::OutNit}})
        if (m_forgottenTables & bit)
            flags |= load;
    if (flags && !loadOutputTables(flags, 0))
        return false;
    m_forgottenTables = 0;
    return true;
}

bool TFrmMux::clearPrograms() { return StartClearProgram(*this, T::ClearMuxProg); }

// ---- parameters, lookup table, apply, start ----

void TFrmMux::bitrateLeft()
{
    if (m_reloading)
        return;
    if (const auto message = CheckBitrateOnLeave(m_bitrate->text())) {
        ShowMainMessage(QString(), *message, 0, 2, 0);
        m_bitrate->setText(QString::number(MuxParamBitrate(m_tables->param)));
    }
}

void TFrmMux::lutAdd()
{
    if (!FinishGridEdits(this)) return;
    mux::AddLutGridRow(*m_lut, m_lutFrames, T::Lut, MaxLutRows,
                       [this](const GridRows &rows) { return lutRowsClear(rows, 0); });
}

void TFrmMux::lutDelete()
{
    m_lutFrames.clear();
    GridRows rows = GridCells(*m_lut);
    DeleteLutRow(rows, m_lut->Row());
    SetGridCells(*m_lut, rows);
}

void TFrmMux::lutCheckCells(int leftRow)
{
    if (!m_fillingLut && !m_reloading)
        CheckLutGridLeave(*m_lut, leftRow,
                          [this, leftRow](const GridRows &rows) { return lutRowsClear(rows, leftRow); },
                          m_tables->lut);
}

MuxParamControls TFrmMux::readControls() const
{
    MuxParamControls c;
    c.bitrate = m_bitrate->text();
    c.packetLength = m_packetLength->currentIndex();
    c.outputMode = m_outputMode->currentIndex();
    for (std::size_t b = 0; b < 4; ++b) {
        c.enables[b] = m_enables[b]->isChecked();
        c.intervals[b] = m_intervals[b]->currentIndex();
    }
    return c;
}

bool TFrmMux::refuseStep()
{
    // The display of an operation still running on the device is that
    // operation's to end.
    EndRefusedStep(deviceName(), true);
    return false;
}

// A refusal leaves the window's tables as they were. It ends with one
// "UnFinish" where a progress report was started (and where the bitrate
// check gives one); a question answered No ends with none.
bool TFrmMux::applyParameters()
{
    if (!FinishGridEdits(this) || askYesNo(QString(), T::ConfirmApplyParameters) != ResultYes)
        return false;
    if (const auto message = CheckApplyBitrate(m_bitrate->text())) {
        ShowMainMessage(QString(), *message, 0, 2, 0);
        m_bitrate->setText(QString::number(MuxParamBitrate(m_tables->param)));
        return refuseStep();
    }
    ReportProgress(T::CheckingParam, deviceName(), 0.1);
    QByteArray param = m_tables->param;
    WriteMuxParam(param, readControls());
    ReportProgress(T::SettingMuxParam, deviceName(), 0.5);
    GridRows rows = GridCells(*m_lut);
    std::vector<LutEntry> lut = m_tables->lut;
    bool hasLut = m_tables->hasLut;
    const bool read = ReadMuxLutGrid(rows, lut, hasLut);
    SetGridCells(*m_lut, rows);
    if (!read || !CheckMuxLutOwners(*m_tables, lut, hasLut, param))
        return refuseStep();
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return refuseStep();
    ReportProgress(T::SettingMuxParam, deviceName(), 0.6);
    if (!ParamOperationReady())
        return refuseStep();
    // The send carries the edits; the window takes each block once the
    // device took it, and holds what the device holds until then.
    OldMuxTables &t = *m_tables;
    const auto swapEdits = [&] {
        std::swap(t.param, param);
        std::swap(t.lut, lut);
        std::swap(t.hasLut, hasLut);
    };
    swapEdits();
    OperationArgs args = MakeSetMuxParamArgs(t);
    swapEdits();
    // A step that did not go through takes the device's blocks; the sheet
    // and the grid keep the operator's values for the next Apply.
    BlockCommits commits{{QStringLiteral("MuxParam"), std::nullopt,
                          [this, param] {
                              m_tables->param = param;
                              renewStoredClashes();
                          },
                          {},
                          [this](const LoadResult &readBack) {
                              if (!readBack.slot[1])
                                  return false;
                              QByteArray device = readBack.slot[1]->left(MuxParamSize);
                              device.append(QByteArray(std::max<qsizetype>(0, MuxParamSize - device.size()), '\0'));
                              m_tables->param = device;
                              renewStoredClashes();
                              return true;
                          }},
                         {QStringLiteral("MuxLut"), std::nullopt,
                          [this, lut, hasLut, shown = GridCells(*m_lut)] {
                              m_tables->lut = lut;
                              m_tables->hasLut = hasLut;
                              m_heldLut.drew(shown);
                              renewStoredClashes();
                          },
                          {},
                          [this](const LoadResult &readBack) {
                              // A table the read-back never reached stays as held; one
                              // read empty has no bytes.
                              if (!readBack.slotRead[3])
                                  return false;
                              const auto &block = readBack.slot[3];
                              m_tables->lut = block ? DecodeLut(block->left(readBack.slotLength[3] / LutEntrySize * LutEntrySize))
                                                    : std::vector<LutEntry>{};
                              m_tables->hasLut = !m_tables->lut.empty();
                              renewStoredClashes();
                              // Rows typed that read as the table read back (the device
                              // took them, its answer lost) show the held table from now on.
                              (void)m_heldLut.readBack(*m_lut, [this] { drawLutGrid(); },
                                                       SameLutRows(MuxGridLookup(GridCells(*m_lut)).lut, m_tables->lut));
                              return true;
                          }}};
    if (startOperation(std::move(args), std::move(commits)))
        return true;
    // A start refused as busy has told why and ended the step's display.
    EndRefusedStep(deviceName());
    return false;
}

bool TFrmMux::applyPrograms()
{
    if (!FinishGridEdits(this) || askYesNo(QString(), T::ConfirmApplyPrograms) != ResultYes)
        return false;
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    // A table a step cut short left unread is read first, for the tables to
    // go out in step with the program table (the load names a table it cannot read).
    if (!readForgottenTables() || !readDerivationInputs())
        return false;
    // The programs go out alone: the device goes on sending the tables and
    // lookup rows it holds, and a box ticked or a row typed meets the
    // programs once the parameters go out, so both count, as on the program page.
    const auto send = PrepareMuxProgramSend(*m_tables, dialogs(), sheetOwners());
    // A table that did not read is an error in the send: told as such, and
    // the step ends "UnFinish"; the other refusals asked or told the operator.
    if (!send)
        return m_tables->outputUnread ? refuseStep() : false;
    if (!ParamOperationReady())
        return false;
    ReportProgress(T::SettingMuxProg, deviceName(), 0.1);
    OperationArgs args = MakeSetMuxProgArgs(*m_tables, *send, m_fromBackup);
    args.window = this;
    // The window takes each table once the device took it; the program block
    // taken (or read back after a step that did not go through) is the
    // baseline the next send is measured against. The window's table keeps
    // the operator's edits either way.
    BlockCommits commits{{QStringLiteral("MuxAllProg"), std::nullopt,
                          [this, block = send->outputBlock, sent = m_tables->output] {
                              m_fromBackup = false;
                              m_tables->storedOutput.keep(psi::bytesOf(block), sent);
                              renewStoredClashes();
                          },
                          {},
                          [this](const LoadResult &readBack) { return adoptOutputBlock(readBack, false); }}};
    const auto table = [&](quint32 bit, const char *block, const QByteArray &sent) {
        if (send->changeMask & bit)
            commits.append({QLatin1String(block), std::nullopt, [this, bit, sent, built = send->built] {
                                 TakeSentTable(m_tables->outputPsi, bit, sent, built);
                             }});
    };
    table(SendBit::CAT, "MuxOutputCAT", send->cat);
    table(SendBit::PMT, "MuxOutputPMT", send->pmt);
    table(SendBit::SDT, "MuxOutputSDT", send->sdt);
    table(SendBit::NIT, "MuxOutputNIT", send->nit);
    if (startOperation(std::move(args), std::move(commits)))
        return true;
    // A start refused as busy has told why and ended the step's display.
    EndRefusedStep(deviceName());
    return false;
}

bool TFrmMux::startMultiplexing(bool fromMenu)
{
    ReportProgress(T::CheckingMux, deviceName(), 0.0);
    if (MuxOutputWillOverflow(*m_tables)
        && askYesNo(QString(), T::OutputPortSpaced + QStringLiteral("1") + T::WillOverflow, 2) != ResultYes)
        return refuseStep();
    if (askYesNo(QString(), fromMenu ? T::ConfirmStartMux : T::ConfirmStartMultiplexing) != ResultYes)
        return refuseStep();
    ReportProgress(T::StartingMux, deviceName(), 0.2);
    const TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP) || !ParamOperationReady())
        return refuseStep();
    OperationArgs args = MakeStartMuxArgs();
    args.window = this;
    const bool started = startOperation(std::move(args)) != nullptr;
    ReportProgress(StatusText::Free, deviceName(), 1.0);
    return started;
}

// ---- backup ----

namespace {

// The file's bytes. One that cannot be opened gives "Can not OpenFile"; one
// that cannot be read gives this window's own "Error In LoadingParam" (not
// the core readers' "Error In Loading Param"); both end "UnFinish".
std::optional<QByteArray> readBackupFile(const QString &path, const TDevicenode &node)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMainMessage(QString(), T::CanNotOpenFile, 0, 2, 3);
        ReportProgress(StatusText::UnFinish, node.Name, 1.0);
        return std::nullopt;
    }
    const bool fits = file.size() <= MaxBackupFileSize;
    QByteArray bytes = fits ? file.readAll() : QByteArray();
    if (!fits || file.error() != QFileDevice::NoError) {
        ShowMainMessage(node.Name, T::ErrorInLoadingParam, 0, 2, 0);
        ReportProgress(StatusText::UnFinish, node.Name, 1.0);
        return std::nullopt;
    }
    return bytes;
}

} // namespace

void TFrmMux::SaveBackupFile(const QString &path, const TDevicenode &node)
{
    const QString name = node.Name;
    // A table whose block did not read is not saved as the device's.
    if (m_tables->outputUnread) {
        ShowMainMessage(name, UnreadOutputText(T::MuxOutputBlockName, 0), 0, 2, 2);
        ReportProgress(StatusText::UnFinish, name, 1.0);
        return;
    }
    const StepEndsRefusedRead oneEnd;
    if (!loadTables(0, -1, MuxLoad::InCat | MuxLoad::InPmt | MuxLoad::InPat
                               | MuxLoad::output(MuxLoad::OutCat | MuxLoad::OutPmt | MuxLoad::OutSdt | MuxLoad::OutNit))) {
        ReportProgress(StatusText::UnFinish, name, 1.0);
        return;
    }
    psi::TableRefusal refusal;
    const BackupWriter writer = WriteMuxBackup(
        node, *m_tables, [&](const QString &status, double f) { ReportProgress(status, name, f); }, &refusal);
    if (!refusal.table.isEmpty()) {
        // Nothing is written: an earlier file stays as it was.
        ShowPsiMessage(psi::RefusalMessage(refusal));
        ReportProgress(StatusText::UnFinish, name, 1.0);
        return;
    }
    // A failed write has shown its message and reported "UnFinish".
    (void)SaveBackupBytes(path, node, writer);
}

bool TFrmMux::LoadBackupFile(const TDevicenode &node, const QString &path, OldMuxTables &into)
{
    const std::optional<QByteArray> bytes = readBackupFile(path, node);
    if (!bytes)
        return false;
    const QString name = node.Name;
    const MuxBackupRead read =
        ReadMuxBackup(*bytes, node, into, [&](const QString &status, double f) { ReportProgress(status, name, f); });
    if (read.error != MuxBackupError::None) {
        ShowMainMessage(name, read.error == MuxBackupError::WrongType ? BackupTexts::UnMatchTypeWithParam
                                                                      : T::ErrorInLoadingParam,
                        0, 2, 0);
        ReportProgress(StatusText::UnFinish, name, 1.0);
        return false;
    }
    // The file's table is applied as the device's: its clashes are named, not refused.
    into.storedClashes = TakeStoredPidClashes(into.output, MuxOutputOwners(into));
    if (!read.cutPrograms.empty()) {
        LogRecordVariant record;
        QString pending;
        if (MakeLogRecord(T::AlarmKind, &node, CutProgramsLogText(read.cutPrograms), 0, record, pending))
            PostLogRecord(T::LogChannel, record, 0);
    }
    return true;
}
