/*
 * Carries the shared work of the family's windows: building trees and button rows, sending blocks
 * to the device, and taking the outcome back into the window's data. A send travels as
 * OperationArgs with BlockCommits, through startSend to the base frame; when the step ends, the
 * commits settle first and the baselines in familyData() are renewed after them. Blocks that stay
 * unknown are read again before an encoder send is judged. The deriving window supplies the data,
 * redraws and page set-up through virtual methods, and must have built the menu, trees and program
 * page before the methods that use them run.
 */
#include "devices/muxscr/muxscrfamilyframe.h"

#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/windows/formutils.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrbackupapply.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrprograms.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/scrambler/psitablespage.h"
#include "psi/tabletree.h"
#include "psieditor/psitreeview.h"
#include "widgets/xpbitbtn.h"
#include "widgets/xtreeview.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace T = MuxScrTexts;

namespace muxscr {

// The boxes capture nothing from the caller, so the returned struct can outlive it. Consent is an
// exact match with ResultYes; another result of the box counts as a refusal.
SendDialogs MainMessageDialogs(const QString &deviceName)
{
    SendDialogs d;
    d.deviceName = deviceName;
    d.inform = [](const QString &title, const QString &text) { ShowMainMessage(title, text, 0, 2, 0); };
    d.confirm = [](const QString &title, const QString &text) {
        return ShowMainMessage(title, text, 0, 1, 1) == ResultYes;
    };
    return d;
}

// Climbs one parent at a time while the item is too deep: a level 3 line asked for level 1 takes
// two steps. A null item gives null, and an item already above the level comes back unchanged.
QTreeWidgetItem *AncestorAt(QTreeWidgetItem *item, int level)
{
    while (item && NodeLevel(item) > level)
        item = item->parent();
    return item;
}

// Two reversals set the order. Separately selected lines keep their selection order, but the
// children of a selected root come out last to first: a root over P1, P2, P3 gives P3, P2, P1. The
// caller gets references made of kind and node data, not tree items, so a later redraw of the tree
// does not touch the list.
std::vector<OutputNodeRef> RemovalNodes(const QList<QTreeWidgetItem *> &selected)
{
    // Candidates from the last selected to the first.
    std::vector<QTreeWidgetItem *> candidates;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        QTreeWidgetItem *item = *it;
        const int level = NodeLevel(item);
        if (level == 0) {
            for (int i = 0; i < item->childCount(); ++i)
                candidates.push_back(item->child(i));
        } else {
            // A line below level 1 contributes its direct parent, not its level 1 ancestor. A
            // level 3 line therefore adds a level 2 item, which the level test in the second loop
            // drops.
            candidates.push_back(level == 1 ? item : item->parent());
        }
    }
    std::vector<OutputNodeRef> nodes;
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        const uint32_t kind = KindOf(NodeState(*it));
        if (NodeLevel(*it) == 1 && (kind == TreeNodeKind::Program || kind == TreeNodeKind::Emm))
            nodes.push_back({kind, NodeData(*it)});
    }
    return nodes;
}

// The two capacity messages appear once each, however many entries were refused, and name the
// limit. PID clashes are told one by one, since each has its own owner to report.
void ShowAssignRefusals(const mux::AssignReport &report, const std::vector<uint16_t> &emmConflicts,
                        const mux::OutputTSTable &out, const mux::CaPidOwners &owners)
{
    if (report.refusedFull > 0)
        ShowMainMessage(QString(), T::ExceedMaxItemLimit + QString::number(mux::MaxPrograms), 0, 2, 0);
    if (report.refusedEmmFull > 0)
        ShowMainMessage(QString(), T::ExceedMaxItemLimit + QString::number(mux::MaxOutputEmms), 0, 2, 0);
    for (const uint16_t pid : emmConflicts)
        mux::TellOutputPidClash(mux::EmmAddRefusal(out, pid, owners));
}

// Reading stops at the first page that refuses, and channels before it may already have been
// written into `block`. Callers therefore pass a copy and drop it on false, as sendEncoderChannels
// does.
bool ReadEncoderChannels(TMuxScrEncoderPages &pages, QByteArray &block, int channel)
{
    if (channel >= 0)
        return pages.readChannel(block, channel);
    for (int c = 0; c < 8; ++c)
        if (!pages.readChannel(block, c))
            return false;
    return true;
}

}  // namespace muxscr

TMuxScrFamilyFrame::TMuxScrFamilyFrame(QWidget *parent) : DeviceFrame(parent) {}

bool TMuxScrFamilyFrame::startSend(OperationArgs args, const QString &word, double fraction, BlockCommits commits)
{
    // A Set whose answer was lost may have reached the device: each block
    // not answered as taken is learnt from the device, not guessed.
    const QPointer<TMuxScrFamilyFrame> self(this);
    // A commit that brings its own adopt keeps it. The default one copies the block name, because
    // the commits are moved away below, and holds the frame weakly: if the window is gone when the
    // read-back arrives, the answer is false and nothing is touched.
    for (BlockCommit &commit : commits)
        if (!commit.adopt)
            commit.adopt = [self, block = commit.block](const LoadResult &load) {
                return self && self->adoptBlock(load, block);
            };
    // Must run before the commits are moved into the operation, since it wraps the take handler of
    // the lookup table's commit.
    followLutGrid(commits);
    StartOptions o;
    o.progressWord = word;
    o.fraction = fraction;
    o.dllMessage = DllText::CanNotLoadDLL;
    return startFrameOperation(std::move(args), o, std::move(commits));
}

// The block an encoder operation sets: "Set<type>OneEncParam" sets
// "<type>OneEncParam", "Set<type>EncParam" the whole "<type>AllEncParam".
QString TMuxScrFamilyFrame::EncoderBlockName(const QString &operation)
{
    // Drops the leading three letters, so the operation must start with "Set". With a type X,
    // "SetXOneEncParam" gives "XOneEncParam" and is done.
    QString block = operation.mid(3);
    // The other form gets "All" in front of its last eight letters: "XEncParam" has 9 characters,
    // 9 - 8 = 1, so the insert at index 1 gives "XAllEncParam". The name has to end in "EncParam"
    // for this to hold.
    if (!block.endsWith(QLatin1String("OneEncParam")))
        block.insert(block.size() - int(qstrlen("EncParam")), QLatin1String("All"));
    return block;
}

// Wraps the commit's take so the window's data is updated first and the grid is told afterwards.
// The grid cells are captured here, before the send starts, so the page receives the rows as they
// were sent and not as they look when the answer comes.
void TMuxScrFamilyFrame::followLutGrid(BlockCommits &commits)
{
    const QPointer<TMuxScrLutPage> page(heldLutPage());
    if (!page || !deviceNode())
        return;
    // The capture copies the old take before the assignment replaces it, so the new handler calls
    // the former one and not itself. An empty take is allowed and skipped.
    for (BlockCommit &commit : commits)
        if (commit.block == lutBlockName())
            commit.take = [page, take = commit.take, shown = GridCells(*page->grid())] {
                if (take)
                    take();
                if (page)
                    page->tookRows(shown);
            };
}

// Routes a read-back by block name: the output program block is handled here, the others by the
// window's adoptReadBack. For the program block, bitrate bytes in the load serve as the sign that
// the read got past it; without them the block is left as not learnt.
bool TMuxScrFamilyFrame::adoptBlock(const LoadResult &load, const QString &block)
{
    if (block != programBlockName()) {
        if (!adoptReadBack(load, block))
            return false;
        // The grid is drawn from familyData().lut, so this has to follow a successful
        // adoptReadBack; earlier it would show the former table.
        if (TMuxScrLutPage *page = heldLutPage(); page && block == lutBlockName())
            page->showReadBack(muxscr::LutEntries(familyData().lut));
        return true;
    }
    // The program block is read before the bitrates.
    if (load.bitRateBytes.isEmpty())
        return false;
    return muxscr::AdoptOutputReadBack(familyData(), load.slot[6], load.length[2]);
}

// The node's type key makes the name differ per window: a key X gives "XAllProg". It must equal
// the name used by the sends, because commits and read-backs are matched by this string.
QString TMuxScrFamilyFrame::programBlockName() const
{
    return deviceNode() ? deviceNode()->TypeKey + QStringLiteral("AllProg") : QString();
}

QString TMuxScrFamilyFrame::lutBlockName() const
{
    return deviceNode() ? deviceNode()->TypeKey + QStringLiteral("Lut") : QString();
}

// The base call comes first because it settles the commits, which change familyData(). Renewing
// the clash baselines earlier would compute them from the blocks held before the step.
void TMuxScrFamilyFrame::applyOperationResult(const OperationResult &result)
{
    DeviceFrame::applyOperationResult(result);
    noteParamTaken(result);
    muxscr::RenewStoredClashes(familyData(), heldCarries());
}

// A stopped step may still have had some blocks taken or read back before it ended, so the same
// renewal follows as after a completed one, again after the base has settled the commits.
void TMuxScrFamilyFrame::operationStopped(const OperationResult &result, const BlockCommits &commits)
{
    DeviceFrame::operationStopped(result, commits);
    noteParamTaken(result);
    muxscr::RenewStoredClashes(familyData(), heldCarries());
}

void TMuxScrFamilyFrame::noteParamTaken(const OperationResult &result)
{
    // The commits have settled: a parameter block the device took is the one the window holds.
    muxscr::MuxScrData &d = familyData();
    // The word is copied from the window's current parameter block, which is right only when the
    // device took that block in this step. A heldChannelUse that tests false is left as it is, so
    // this never turns an unknown word into a known one.
    if (d.heldChannelUse && deviceNode() && result.took(deviceNode()->TypeKey + QStringLiteral("Param")))
        d.heldChannelUse = d.channelUseWord();
}

// Takes the optional result of a preparation. When the second data entry holds a block, its bytes
// are copied into a commit before the arguments are moved on, so what is kept later is exactly
// what was sent, even if the window's data changes meanwhile.
bool TMuxScrFamilyFrame::sendPrepared(std::optional<OperationArgs> args, BlockCommits commits)
{
    if (!args) {
        // The refusal told why; a step still running keeps its display.
        EndRefusedStep(deviceName(), true);
        return false;
    }
    // The device's output program block is the one it took.
    if (const QByteArray *block = OpBlock(args->data[1]))
        commits.append({programBlockName(), std::nullopt, [self = QPointer<TMuxScrFamilyFrame>(this), sent = *block] {
                            // The handler can run after the window was closed, hence the weak
                            // pointer test before familyData() is used.
                            if (self)
                                muxscr::KeepDeviceOutput(self->familyData(), sent);
                        }});
    args->window = this;
    return startSend(std::move(*args), T::SettingMuxProg, 0.1, std::move(commits));
}

// Returns at once when nothing is listed as unknown, so it is cheap to call before a send. The
// clash baselines are renewed afterwards because adopted blocks change the data they are computed
// from.
void TMuxScrFamilyFrame::learnUnlearnt()
{
    muxscr::MuxScrData &d = familyData();
    if (!deviceNode() || d.unlearnt.isEmpty())
        return;
    muxscr::LearnUnlearnt(d, *deviceNode(),
                          [this](const LoadResult &load, const QString &block) { return adoptBlock(load, block); });
    muxscr::RenewStoredClashes(d, heldCarries());
}

// Tries to read the missing blocks first and complains only about those still unknown after that.
// It may therefore touch the device and show a message, and should be called once per send
// attempt.
bool TMuxScrFamilyFrame::heldBlocksKnown()
{
    learnUnlearnt();
    if (const std::optional<QString> refusal = muxscr::UnlearntText(familyData())) {
        ShowMainMessage(deviceName(), *refusal, 0, 2, 0);
        return false;
    }
    return true;
}

// The commit keeps a reference to `block` and writes it when the device has answered, long after
// this method returned. The caller must pass storage that lives as long as the step, such as a
// member of the window's data, never a local.
bool TMuxScrFamilyFrame::sendEncoderChannels(TMuxScrEncoderPages &pages, QByteArray &block, int channel,
                                             const std::function<OperationArgs(const QByteArray &)> &argsOf)
{
    // The pages are read over the channel block the device holds.
    if (!heldBlocksKnown())
        return false;
    // The pages write into this copy, so a refusal on, say, the fifth of eight channels leaves the
    // held block without the first four edits.
    QByteArray read = block;
    if (!muxscr::ReadEncoderChannels(pages, read, channel))
        return false;
    OperationArgs args = argsOf(read);
    // Only the send of all channels names this frame as its window here; for one channel the value
    // set by `argsOf` stands.
    if (channel < 0)
        args.window = this;
    const QString &word = channel < 0 ? MuxScrPageTexts::SettingEncderParam : MuxScrPageTexts::SettingEncParam;
    // The window takes the edits only once the device took them: after a
    // refused start or a failed send a backup still saves what the device holds.
    BlockCommits commits{{EncoderBlockName(args.operation), channel < 0 ? std::nullopt : std::optional<qint32>(channel),
                          [&block, read] { block = read; }}};
    // From a file the block before the send is the file's: one neither
    // taken nor read back is unknown, and is read once the step ended.
    if (m_fromBackup)
        muxscr::ListUnlearntOnPutBack(commits, familyData());
    return startSend(std::move(args), word, 0.0, std::move(commits));
}

// ---- pages ----

void TMuxScrFamilyFrame::buildFrame(const QString &encodePageName)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header());
    m_outerTabs = new QTabWidget(this);
    layout->addWidget(m_outerTabs, 1);
    // Makes the encode page and its channel tabs but adds no tab to m_outerTabs; placing the page
    // is left to the deriving window.
    m_encodePage = NamedPage(encodePageName);
    m_channelTabs = AddEncoderChannelTabs(m_encodePage);
}

void TMuxScrFamilyFrame::addProgramTrees(QWidget *page, QVBoxLayout *layout, const QString &outputTreeName)
{
    auto *trees = new QHBoxLayout;
    m_inputTree = muxscr::MakeProgramTree(page, QStringLiteral("InPutTree"));
    m_inputTree->SetCheckBoxes(false);
    m_outputTree = muxscr::MakeProgramTree(page, outputTreeName);
    auto *middle = new QVBoxLayout;
    QPushButton *add = makeButton(T::Add, page);
    QPushButton *remove = makeButton(T::Remove, page);
    middle->addStretch(1);
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch(1);
    trees->addWidget(m_inputTree, 1);
    trees->addLayout(middle);
    trees->addWidget(m_outputTree, 1);
    layout->addLayout(trees, 1);
    // Both clicks end in virtual methods looked up at press time, so the deriving window's rules
    // run although the buttons are wired here.
    connect(add, &QPushButton::clicked, this, [this] { addSelectedPrograms(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeSelected(); });
}

QWidget *TMuxScrFamilyFrame::buildPsiPage(const QString &pageName, bool otherSdtButton)
{
    QStringList captions{T::EditPMT, T::EditSDT, T::EditNIT, T::EditCAT};
    if (otherSdtButton)
        captions << T::SDTOther;
    auto *page = NamedPage(pageName);
    const scr::PsiTablesPage parts = scr::BuildPsiTablesPage(page);
    m_psiTree = parts.tree;
    QHBoxLayout *buttons = parts.buttons;
    // Parallel to the first four captions: index i names both the button and the table it edits.
    // Reordering one list without the other would open the wrong table.
    const std::array<mux::PsiTableKind, 4> kinds{mux::PsiTableKind::PMT, mux::PsiTableKind::SDT,
                                                 mux::PsiTableKind::NIT, mux::PsiTableKind::CAT};
    for (int i = 0; i < int(captions.size()) && i < int(m_psiButtons.size()); ++i) {
        QPushButton *b = m_psiButtons[std::size_t(i)] = makeButton(captions[i], page);
        buttons->addWidget(b);
        // The fifth button has no kind and gets no connection here; the window connects it through
        // m_psiButtons. Without `otherSdtButton` that fifth entry stays null.
        if (i < int(kinds.size()))
            connect(b, &QPushButton::clicked, this, [this, kind = kinds[std::size_t(i)]] { editPsiTable(int(kind)); });
    }
    buttons->addStretch(1);
    return page;
}

// Creates both Apply buttons side by side and connects none of the three; the window wires them,
// and showApplyPair decides which of the two is seen.
QPushButton *TMuxScrFamilyFrame::addApplyRow(QWidget *page, QVBoxLayout *layout,
                                             const std::vector<QPushButton *> &leading)
{
    QPushButton *refreshButton = makeRefreshButton(page);
    m_apply = makeButton(T::Apply, page);
    m_applyBackup = makeButton(T::ApplyBackup, page);
    std::vector<QPushButton *> row = leading;
    row.insert(row.end(), {refreshButton, m_apply, m_applyBackup});
    mux::AddButtonRow(layout, row);
    return refreshButton;
}

// Sets visibility and enabling together, so the button that appears is usable even if it was
// disabled before, and the hidden one is disabled too.
void TMuxScrFamilyFrame::showApplyPair(bool backupSend)
{
    m_applyBackup->setVisible(backupSend);
    m_applyBackup->setEnabled(backupSend);
    m_apply->setVisible(!backupSend);
    m_apply->setEnabled(!backupSend);
}

// ---- input tree menu ----

void TMuxScrFamilyFrame::buildInputMenu(const QString &expandCaption)
{
    m_inputMenu = new QMenu(this);
    m_parseAction = m_inputMenu->addAction(T::ParseProgram, this, [this] { parsePrograms(); });
    m_clearAction = m_inputMenu->addAction(T::ClearProgram, this, [this] { clearPrograms(); });
    m_expandAction = m_inputMenu->addAction(expandCaption, this, [this] { expandSelected(); });
}

// Call this before the menu opens for an item. A null item, such as a press on empty tree space,
// disables all three actions.
void TMuxScrFamilyFrame::enableInputMenu(QTreeWidgetItem *item)
{
    const bool root = item && !item->parent();
    m_parseAction->setEnabled(root);
    m_clearAction->setEnabled(root);
    m_expandAction->setEnabled(item && item->childCount() > 0);
    // This text is more than a label: expandSelected passes it on to choose the direction, so it
    // must match the item's state when the menu opens.
    m_expandAction->setText(item && item->isExpanded() ? T::CollapsChildNodes : T::ExpandChildNodes);
}

void TMuxScrFamilyFrame::expandSelected()
{
    // The action's caption says which way: "Expand ChildNodes" or its collapse twin.
    ToggleExpandNodes(m_inputTree, m_expandAction->text());
}

// The checks run from cheapest to final: idle device, operator's consent, library present. False
// covers a declined question as well as a failed call, so a caller cannot tell them apart.
bool TMuxScrFamilyFrame::clearProgramsWith(const QString &operation, const std::function<bool(int)> &failed)
{
    TDevicenode *node = deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (ShowMainMessage(QString(), T::ConfirmClearProgram, 0, 1, 1) != ResultYes)
        return false;
    if (!NetBridge::ResolveNetProc("ParamOperation")) {
        ShowMainMessage(QString(), DllText::CanNotLoadDLL, 0, 2, 2);
        return false;
    }
    qint32 size = 0;
    if (failed(CallParamOperation(operation, QByteArray(), node->IP, nullptr, &size, nullptr, *node,
                                  T::CanNotClearProgram, 1)))
        return false;
    // Reached only when `failed` accepted the call's answer, so a refused clear leaves the window
    // as it was.
    RequestNodeRefresh(node);
    return true;
}

// The target refers to the tables in `data` instead of owning them, so `data` must stay alive
// while the press is handled.
void TMuxScrFamilyFrame::pressOutputTableButton(int kind, muxscr::MuxScrData &data,
                                                const std::array<QString, 4> &blockNames)
{
    mux::PsiTableTarget t;
    t.kind = mux::PsiTableKind(kind);
    t.port = 0;
    t.deviceKind = T::TypeKey;  // the newer multiplexer family's category
    t.layout = psi::ProgramTableKind::Output;
    mux::BindPortPsi(t, data.outputPsi(), blockNames);
    // A PMT needs the output program table beside its own bytes; the same pairing is made in
    // showOutputTables. The other kinds leave the field unset.
    if (t.kind == mux::PsiTableKind::PMT)
        t.outputTable = &data.output().bytes();
    mux::PsiTableServices standard =
        mux::StandardPsiTableServices(this, deviceNode(), [this](const mux::PsiTableTarget &) { showOutputPsi(); });
    // A table is read as the window's other reads are: only from an idle
    // device through a library that has the export.
    standard.load = [node = deviceNode(), read = standard.load](const mux::PsiTableTarget &target) {
        return muxscr::TableReadReady(node) && read(target);
    };
    const mux::PsiTableServices services = mux::WithReplacements(std::move(standard), m_psiServices);
    mux::PressPsiTableButton(t, services, deviceName());
}

// A deeper line keeps its own level but carries the state of its level 1 ancestor: a level 3 line
// becomes {3, state of that ancestor}. The root and level 1 lines carry their own state.
std::vector<mux::SelectedInputNode> TMuxScrFamilyFrame::inputSelection() const
{
    std::vector<mux::SelectedInputNode> selection;
    for (QTreeWidgetItem *item : m_inputTree->selectedItems()) {
        const int level = muxscr::NodeLevel(item);
        selection.push_back({level, muxscr::NodeState(level <= 1 ? item : muxscr::AncestorAt(item, 1))});
    }
    return selection;
}

// ---- show ----

void TMuxScrFamilyFrame::beginShow(bool fromBackup)
{
    m_fromBackup = fromBackup;
    // The trees are about to be filled again, which would leave this pointer on a deleted item.
    m_popupItem = nullptr;
    m_programPage->reset();
    ReportProgress(T::InitDisp, deviceName(), 0.9);
}

void TMuxScrFamilyFrame::reportRefusedInputPorts(const muxscr::MuxScrData &data, uint32_t portCapability)
{
    if (data.refusedInputPorts.empty())
        return;
    QStringList ports;
    // A negative entry is not a port index but marks that the ports could not be read, so it gets
    // a fixed text instead of a name from PortName.
    for (int port : data.refusedInputPorts)
        ports << (port < 0 ? T::InputPortsUnread : muxscr::PortName(port, portCapability));
    ShowMainMessage(deviceName(), muxscr::RefusedInputPortsText(ports), 0, 2, 0);
    refuseShow();
}

void TMuxScrFamilyFrame::refuseBackupFile()
{
    refuseShow();
    // A window that was shown before stays open, with the earlier data that takeBackupFile put
    // back. One never shown has nothing to display and closes.
    if (m_shown)
        return;
    // Inside an MDI area the surrounding subwindow is closed; closing the frame alone would leave
    // the subwindow behind.
    if (QWidget *frame = subWindow())
        frame->close();
    else
        close();
}

void TMuxScrFamilyFrame::showOutputTables(muxscr::MuxScrData &data, const psi::ProgressSink &progress,
                                          const std::function<void(psi::PsiTree &)> &extra)
{
    mux::OutputPortPsi &ps = data.outputPsi();
    // The PMT alone is displayed with a PID source, joining the output program table with the
    // port's own PMT PIDs.
    const psi::PMTPidSource pids{psi::ProgramTableKind::Output, psi::bytesOf(data.output().bytes()), &ps.pmtPids};
    psi::DisplayDeviceTable(m_psiModel, &ps.pmt, 0, pids, progress);
    psi::DisplayDeviceTable(m_psiModel, &ps.sdt, 0, progress);
    psi::DisplayDeviceTable(m_psiModel, &ps.cat, 0, progress);
    psi::DisplayDeviceTable(m_psiModel, &ps.nit, 0, progress);
    if (extra)
        extra(m_psiModel);
    // The widget is filled from the model in one go, so additions made by `extra` have to come
    // before this line to be seen.
    psieditor::FillPsiTreeWidget(m_psiTree, m_psiModel);
}

void TMuxScrFamilyFrame::finishRemoval(const mux::AssignReport &report)
{
    // The test is whether a port was touched at all, not which one. A page in TS mode stays open.
    if (programPageVisible() && m_programPage->mode() != mux::PageMode::TS && !report.touchedPorts.empty())
        m_programPage->cancel();
    // Redrawing comes before endAssignment so that the final status is reported after the display
    // has caught up.
    redrawOutput();
    endAssignment(report);
}

void TMuxScrFamilyFrame::endAssignment(const mux::AssignReport &report)
{
    // The step holds the end of every read it makes: a refused read ends
    // the display it opened "UnFinish", once. A read refused before it
    // opened one (a busy device) leaves nothing unfinished, and the Add or
    // Remove ends "Free" as every other does.
    // The display of an operation still running on the device stays its own.
    if (ProgressDisplayOfAnother())
        return;
    const bool unfinished = report.ended && ProgressDisplayOpen(deviceName());
    ReportProgress(unfinished ? StatusText::UnFinish : StatusText::Free, deviceName(), 1.0);
}

// The hooks capture this frame by plain pointer, so the page that receives them must not outlive
// it. A window that needs more, for example on closing, replaces the single hook after this call.
TMuxScrProgramPage::Hooks TMuxScrFamilyFrame::programPageHooks()
{
    TMuxScrProgramPage::Hooks hooks;
    hooks.deviceName = [this] { return deviceName(); };
    // The program tab is hidden once, when the window is built. Hiding it
    // again would hide its page while that page is the current one (the tab
    // widget hides the page of every tab it is told to hide), and selecting
    // the current tab again would not show it: the panel stayed empty.
    hooks.showTab = [this](bool shown) { m_innerTabs->setCurrentIndex(shown ? ProgramIndex : ParametersIndex); };
    hooks.committed = [this] { redrawOutput(); };
    // An empty handler rather than none, so the hook can be called without a test.
    hooks.closed = [] {};
    hooks.owners = [this] { return shownOwners(); };
    return hooks;
}

// Computed anew on each call from the held data, so a judgement made after a step sees the blocks
// that step settled.
mux::CaPidOwners TMuxScrFamilyFrame::shownOwners() { return muxscr::CaPidOwnersOf(familyData(), heldCarries()); }
