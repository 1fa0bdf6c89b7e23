// The multiplexer-scrambler window: its pages, how a show decodes the
// device's blocks and shapes the pages by the capability word, the trees and
// their menus.

#include "devices/muxscr/muxscrwindow.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrprogrampage.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/mux/psitablebuttons.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "psi/psidocumentdisplay.h"
#include "psi/tabletree.h"
#include "psieditor/psitreeview.h"
#include "widgets/xpbitbtn.h"
#include "widgets/xtreeview.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace T = MuxScrTexts;
using namespace muxscr;

namespace {

// The static lives inside the function, so it is constructed at the first call and a maker can be
// registered even during static initialisation. Until one is set it is an empty function, which
// tests false in the constructor.
TFrmMuxSCR::PartsMaker &Maker()
{
    static TFrmMuxSCR::PartsMaker maker;
    return maker;
}

TFrmMuxSCR::BackupReader &Reader()
{
    static TFrmMuxSCR::BackupReader reader;
    return reader;
}

} // namespace

void TFrmMuxSCR::SetPartsMaker(PartsMaker maker) { Maker() = std::move(maker); }

// Unlike the parts maker, which only the constructor consults, the reader is looked up at each
// backup read, so setting it also affects windows that are already open.
void TFrmMuxSCR::SetBackupReader(BackupReader reader) { Reader() = std::move(reader); }

// ---- backup file ----

void TFrmMuxSCR::SaveBackupFile(const QString &path, const TDevicenode &node)
{
    // Without parts nothing is written, and the caller gets no sign of it.
    if (m_parts)
        m_parts->saveBackup(path, node);
}

// A registered reader decides alone: when it returns false, the parts are not tried afterwards.
// With neither a reader nor parts the result is false, which refuses the file.
bool TFrmMuxSCR::readBackup(const LoadResult &load)
{
    if (Reader())
        return Reader()(*this, load);
    return m_parts && m_parts->readBackup(load);
}

void TFrmMuxSCR::leaveBackupMode()
{
    // An empty other-SDT block of a file stands for a table its window never
    // read: a live window reads the device's before one can go out.
    if (m_data.otherSdtLoaded && m_data.otherSdtBytes.isEmpty())
        m_data.otherSdtLoaded = false;
    m_fromBackup = false;
    setBackupButtons(false);
}

TFrmMuxSCR::TFrmMuxSCR(QWidget *parent) : TMuxScrFamilyFrame(parent)
{
    setObjectName(T::FormName);
    buildUi();
    buildMenus();
    // Runs last because the maker receives this window by reference and may reach for its pages
    // and buttons, which exist only after buildUi and buildMenus.
    if (Maker())
        m_parts = Maker()(*this);
}

TFrmMuxSCR::~TFrmMuxSCR() = default;

// Without a device node the word is 0, so callers see no capability bit set.
uint32_t TFrmMuxSCR::capability() const { return deviceNode() ? deviceNode()->Capability : 0; }

void TFrmMuxSCR::buildUi()
{
    buildFrame(QStringLiteral("EncodePage"));
    m_outerTabs->addTab(m_encodePage, T::EncodePage);

    m_muxPage = buildMuxPage();
    m_outerTabs->addTab(m_muxPage, T::MuxScrPage);

    m_modPage = NamedPage(QStringLiteral("ModPage"));
    m_outerTabs->addTab(m_modPage, T::ModPage);
}

QWidget *TFrmMuxSCR::buildMuxPage()
{
    auto *page = NamedPage(QStringLiteral("MuxPage"));
    auto *layout = new QVBoxLayout(page);
    addProgramTrees(page, layout, QStringLiteral("SCRtree"));

    m_innerTabs = new QTabWidget(page);
    m_paramPage = NamedPage(QStringLiteral("ParametersSetting"));
    auto *paramLayout = new QVBoxLayout(m_paramPage);
    m_paramTabs = new QTabWidget(m_paramPage);
    m_scrBasicPage = NamedPage(QStringLiteral("ScrBasicPage"));
    m_muxBasicPage = NamedPage(QStringLiteral("MuxBasicPage"));
    m_acPage = NamedPage(QStringLiteral("ACPage"));
    m_lutPage = NamedPage(QStringLiteral("LutPage"));
    // Both basic pages carry the same title. shapePages shows exactly one of them, chosen by the
    // scrambler test, so the user sees a single tab of that name.
    m_paramTabs->addTab(m_scrBasicPage, T::BasicParameters);
    m_paramTabs->addTab(m_muxBasicPage, T::BasicParameters);
    m_paramTabs->addTab(m_acPage, T::ACSetting);
    m_paramTabs->addTab(m_lutPage, T::LookupTable);
    paramLayout->addWidget(m_paramTabs, 1);
    m_psiPage = buildPsiPage(QStringLiteral("PsiPage"), true);
    connect(m_psiButtons[4], &QPushButton::clicked, this, [this] { editOtherSdt(); });
    m_programPage = buildProgramPage();
    // The order of these three calls matters: showBlocks and programPageVisible address the inner
    // tabs by the numbers ParametersIndex and ProgramIndex, while the outer and parameter tabs are
    // looked up by widget.
    m_innerTabs->addTab(m_paramPage, T::ParametersSetting);
    m_innerTabs->addTab(m_psiPage, ScrTexts::PSIInformation);
    m_innerTabs->addTab(m_programPage, T::ProgramInfomation);
    m_innerTabs->setTabVisible(ProgramIndex, false);
    layout->addWidget(m_innerTabs, 1);

    m_applyParameters = makeButton(T::ApplyParameters, page);
    m_applyProgram = makeButton(T::ApplyProgram, page);
    m_startMux = makeButton(T::StartMultiplexing, page);
    m_muxRefresh = addApplyRow(page, layout, {m_applyParameters, m_applyProgram, m_startMux});
    // Reached through the output tree's menu.
    m_applyParameters->setVisible(false);
    m_applyProgram->setVisible(false);
    m_startMux->setVisible(false);

    // m_parts is tested at the click and not when connecting, because the parts are made only
    // after buildUi has returned.
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (m_parts)
            m_parts->applyAll();
    });
    connect(m_applyBackup, &QPushButton::clicked, this, [this] {
        if (m_parts)
            m_parts->applyBackup();
    });
    connect(m_applyParameters, &QPushButton::clicked, this, [this] {
        if (m_parts)
            m_parts->applyParameters();
    });
    connect(m_applyProgram, &QPushButton::clicked, this, [this] { applyProgram(); });
    connect(m_startMux, &QPushButton::clicked, this, [this] { startMultiplexing(); });
    connect(m_outputTree, &QTreeWidget::itemDoubleClicked, this, [this] { openProgramPage(); });
    // An item view receives its mouse events on the viewport, so the release has to be watched
    // there and not on the tree itself.
    OnMouseRelease(m_inputTree->viewport(), [this](QMouseEvent *e) { inputTreeReleased(e); });
    OnMouseRelease(m_outputTree->viewport(), [this](QMouseEvent *e) { outputTreeReleased(e); });
    return page;
}

void TFrmMuxSCR::buildMenus()
{
    buildInputMenu(T::ExpandChildNodes);

    m_outputMenu = new QMenu(this);
    m_outputActions[0] = m_outputMenu->addAction(T::EditProgram, this, [this] { openProgramPage(); });
    m_outputActions[1] = m_outputMenu->addAction(T::DeleteProgram, this, [this] { removeSelected(); });
    m_outputActions[2] = m_outputMenu->addAction(T::AddProgramMenu, this, [this] { addSelectedPrograms(); });
    m_outputActions[3] = m_outputMenu->addSeparator();
    m_outputActions[4] = m_outputMenu->addAction(T::ClearProgram, this, [this] { clearPrograms(); });
    m_outputActions[5] = m_outputMenu->addAction(T::ProgramInformationItem, this, [this] { openProgramPage(); });
    m_outputActions[6] = m_outputMenu->addAction(T::SubmitProgram, this, [this] { applyProgram(); });
    m_outputActions[7] = m_outputMenu->addAction(T::StartMux, this, [this] { startMultiplexing(); });
    // Hides entries 0 to 4, the separator at 3 included, which leaves program information, submit
    // and start (5 to 7). The array has nine slots and slot 8 stays null, so a loop over the whole
    // array would need a null test.
    for (int i = 0; i < 5; ++i)
        m_outputActions[std::size_t(i)]->setVisible(false);
}

// ---- show ----

void TFrmMuxSCR::setBackupButtons(bool backup) { showApplyPair(backup); }

// Takes the data first, then shapes the pages, lets other modules refill theirs through signals,
// builds the trees and finally loads and shows the output tables. Returns false without a device
// node or when the live load did not decode; a refused backup file still returns true.
bool TFrmMuxSCR::showBlocks(const LoadResult &load)
{
    const TDevicenode *node = deviceNode();
    if (!node)
        return false;
    const uint32_t cap = node->Capability;
    // Puts m_showing back to its earlier value on every way out, the early return for a refused
    // file included.
    const QScopedValueRollback showing(m_showing, true);
    bool decoded = true;
    if (load.openFromBackup) {
        // A refused file leaves a window that was shown before as it was.
        if (!takeBackupFile(m_data, [&] { return readBackup(load); }))
            return true;
        setBackupButtons(true);
    } else {
        m_data.reset();
        setBackupButtons(false);
        // A failed decode does not stop the show: the pages and trees are still built from what
        // m_data holds, and the failure is reported only by the return value.
        decoded = TakeLiveLoad(m_data, load, cap);
    }
    beginShow(load.openFromBackup);
    m_data.channelUse = {};
    shapePages();
    if (HasScrambler(cap)) {
        const uint16_t use = m_data.channelUseWord();
        // Bit 0 goes to the first flag and bit 1 to the second, so a word of 2 gives false, true.
        // The flags are set before the signal because directly connected slots run inside the emit
        // and may read them.
        m_data.channelUse = {bool(use & 1u), bool(use & 2u)};
        emit showingScramblerPages();
    } else {
        emit showingMuxBasicPage();
    }
    // Read after the page signals, so a change their slots make to the word is part of the held
    // value.
    m_data.heldChannelUse = m_data.channelUseWord();
    // Clashes already present in the loaded output are recorded before the user can edit anything
    // in this show. An output that was not read is skipped, as it gives nothing to compare.
    if (!m_data.outputUnread)
        m_data.tables->storedClashes[0] = mux::TakeStoredPidClashes(m_data.output(), CaPidOwnersOf(m_data));
    buildInputTree();
    buildOutputTree();
    // A table whose read failed stays empty and unloaded, so no Apply sends it.
    if (!m_fromBackup)
        (void)loadOutputTables(LoadFlag::OutCat | LoadFlag::OutPmt | LoadFlag::OutSdt | LoadFlag::OutOtherSDT
                         | LoadFlag::OutNit);
    // Comes after the table loads so that it draws what they brought. Slots of outputChanged have
    // already run by then, from buildOutputTree, and must not count on the tables requested by
    // loadOutputTables.
    showOutputPsi();
    m_outerTabs->setCurrentWidget(m_muxPage);
    m_innerTabs->setTabVisible(ProgramIndex, false);
    // Also leaves the program page if it was up, since that page is shown by making its hidden tab
    // the current one.
    m_innerTabs->setCurrentIndex(ParametersIndex);
    m_channelTabs->setCurrentIndex(0);
    // Uses the same scrambler test as shapePages, so the page selected is the one whose tab is
    // visible.
    m_paramTabs->setCurrentWidget(HasScrambler(cap) ? m_scrBasicPage : m_muxBasicPage);
    m_shown = true;
    if (EncoderCountBeyondBlock(cap) && !m_encoderCountTold) {
        // Set before the message, so that a show started while the message is up would not tell it
        // again.
        m_encoderCountTold = true;
        ShowMainMessage(deviceName(), T::EncoderCountBeyondBlock, 0, 2, 0);
    }
    reportRefusedInputPorts(m_data, cap);
    return decoded;
}

// Emits the modulator and encoder signals only for devices that have those pages, each after the
// outer tab's visibility is set. In a show they come before the scrambler or basic page signal.
// The lookup table tab is left alone here.
void TFrmMuxSCR::shapePages()
{
    const uint32_t cap = capability();
    const bool modulator = HasModulator(cap);
    m_outerTabs->setTabVisible(m_outerTabs->indexOf(m_modPage), modulator);
    if (modulator)
        emit showingModulatorPage();
    const int tabs = EncoderChannelTabs(cap);
    m_outerTabs->setTabVisible(m_outerTabs->indexOf(m_encodePage), tabs > 0);
    if (tabs > 0) {
        // Channel tabs count from 0: with tabs at 4, indexes 0 to 3 are shown and the rest hidden.
        // With no encoder channels the loop is skipped, as the whole outer page is hidden.
        for (int c = 0; c < EncoderBlockChannels; ++c)
            m_channelTabs->setTabVisible(c, c < tabs);
        emit showingEncoderPages();
    }
    const bool scr = HasScrambler(cap);
    m_outerTabs->setTabText(m_outerTabs->indexOf(m_muxPage), scr ? T::MuxScrPage : T::MuxPage);
    m_paramTabs->setTabVisible(m_paramTabs->indexOf(m_scrBasicPage), scr);
    m_paramTabs->setTabVisible(m_paramTabs->indexOf(m_acPage), scr);
    m_paramTabs->setTabVisible(m_paramTabs->indexOf(m_muxBasicPage), !scr);
    // This button depends on the software version and not on the capability word, as does the
    // other-SDT part of showOutputPsi; the two tests must stay alike.
    m_psiButtons[4]->setVisible(OtherSdtSupported(deviceNode() ? deviceNode()->SoftwareVersion : QString()));
}

// ---- trees ----

void TFrmMuxSCR::buildInputTree()
{
    const TDevicenode *node = deviceNode();
    if (!node)
        return;
    // m_popupItem is a plain pointer that can refer to an item of either tree. Filling a tree
    // replaces its items, so the pointer is dropped first and cannot dangle.
    m_popupItem = nullptr;
    FillTreeView(m_inputTree, BuildInputTree(m_data, node->Capability, node->AlarmWord));
}

void TFrmMuxSCR::buildOutputTree()
{
    const TDevicenode *node = deviceNode();
    if (!node)
        return;
    m_popupItem = nullptr;
    const bool scrambling = HasScrambler(node->Capability);
    // The same flag sets the check boxes and is passed to BuildOutputTree, so the view and the
    // nodes agree on whether scrambling state is shown.
    m_outputTree->SetCheckBoxes(scrambling);
    FillTreeView(m_outputTree, {BuildOutputTree(m_data, node->Capability, node->AlarmWord, scrambling)}, true);
    // Sent at every rebuild, during a show too. A directly connected slot must not rebuild the
    // output tree itself, or the calls would recurse.
    emit outputChanged();
}

void TFrmMuxSCR::showOutputPsi()
{
    // The family frame's showOutputTables does the drawing; the callback adds the other SDT to the
    // same model when the device's software supports it.
    showOutputTables(m_data, ReportProgress, [this](psi::PsiTree &model) {
        if (deviceNode() && OtherSdtSupported(deviceNode()->SoftwareVersion))
            psi::DisplaySDTTree(m_data.otherSdt.get(), model, 1);
    });
}

void TFrmMuxSCR::redrawOutput()
{
    buildOutputTree();
    showOutputPsi();
}

// ---- menus ----

void TFrmMuxSCR::prepareInputMenu(QTreeWidgetItem *item)
{
    enableInputMenu(item);
}

// Add needs just a selected node, Delete a node of level 1, and Edit a node with a parent, so the
// output root cannot be edited. Entries 5 to 7 are not touched and stay enabled whatever is
// selected.
void TFrmMuxSCR::prepareOutputMenu(QTreeWidgetItem *item)
{
    m_outputActions[2]->setEnabled(item != nullptr);
    m_outputActions[1]->setEnabled(item && NodeLevel(item) == 1);
    m_outputActions[0]->setEnabled(item && item->parent());
}

void TFrmMuxSCR::inputTreeReleased(QMouseEvent *event)
{
    QTreeWidgetItem *item = m_inputTree->currentItem();
    // A release with no current item keeps the earlier m_popupItem, whereas outputTreeReleased
    // overwrites it with null.
    if (item)
        m_popupItem = item;
    if (event->button() != Qt::RightButton || !item)
        return;
    // On a device with encoder boards, a state whose low four bits are 0 to 7 gets no menu: 3
    // returns here, 8 goes on.
    if (encoderBoards() && int(NodeState(item) & 0x0F) < 8)
        return;
    prepareInputMenu(item);
    // popup returns at once, so the chosen entry runs after this handler has ended. A click at
    // 400, 300 opens the menu at 425, 400.
    m_inputMenu->popup(event->globalPosition().toPoint() + InputMenuOffset);
}

void TFrmMuxSCR::outputTreeReleased(QMouseEvent *event)
{
    QTreeWidgetItem *item = m_outputTree->currentItem();
    m_popupItem = item;
    if (event->button() != Qt::RightButton || !item)
        return;
    prepareOutputMenu(item);
    m_outputMenu->popup(event->globalPosition().toPoint() + OutputMenuOffset);
}

// ---- program page ----

TMuxScrProgramPage *TFrmMuxSCR::buildProgramPage()
{
    // The page never has a tab: it is brought up in place of the others.
    TMuxScrProgramPage::Hooks hooks = programPageHooks();
    // The hooks start from the family's set and these three are assigned for this window. They run
    // when the page calls them, so portItems follows the capability word of the device shown at
    // that moment.
    hooks.loadTables = [this](int which, int port, unsigned flags) { return loadTables(which, port, flags); };
    hooks.closed = [this] { enableAfterProgramPage(); };
    hooks.portItems = [this] { return TMuxScrProgramPage::MuxScrPortItems(encoderBoards()); };
    // Created without a parent; adding it to the inner tabs in buildMuxPage gives it one. It also
    // takes the output tree, so addProgramTrees has to run before this.
    return new TMuxScrProgramPage(m_data, m_outputTree, std::move(hooks));
}

void TFrmMuxSCR::openProgramPage()
{
    // Taken from the tree's current item because this is also reached by double click and by
    // direct calls, where no mouse release need have set m_popupItem.
    m_popupItem = m_outputTree->currentItem();
    m_programPage->open();
}
bool TFrmMuxSCR::programPageOk() { return m_programPage->ok(); }
void TFrmMuxSCR::programPageCancel() { m_programPage->cancel(); }
void TFrmMuxSCR::deletePidRow() { m_programPage->deletePidRow(); }
void TFrmMuxSCR::closeProgramPageTab() { m_programPage->cancel(); }
mux::PageMode TFrmMuxSCR::pageMode() const { return m_programPage->mode(); }
// Judged by the current index, as the tab itself stays hidden even while its page is up.
bool TFrmMuxSCR::programPageVisible() const { return m_innerTabs->currentIndex() == ProgramIndex; }
bool TFrmMuxSCR::psiEditorOpen() const { return m_psiEditorOpen || m_programPage->filling(); }
TImpStringgrid *TFrmMuxSCR::pidGrid() const { return m_programPage->pidGrid(); }
QLineEdit *TFrmMuxSCR::tsIdEdit() const { return m_programPage->tsIdEdit(); }
QLineEdit *TFrmMuxSCR::emmInputEdit() const { return m_programPage->emmInputEdit(); }
QLineEdit *TFrmMuxSCR::emmOutputEdit() const { return m_programPage->emmOutputEdit(); }
QLineEdit *TFrmMuxSCR::serviceNameEdit() const { return m_programPage->serviceNameEdit(); }
QLineEdit *TFrmMuxSCR::providerEdit() const { return m_programPage->providerEdit(); }
QComboBox *TFrmMuxSCR::serviceTypeCombo() const { return m_programPage->serviceTypeCombo(); }
QComboBox *TFrmMuxSCR::inputPortCombo() const { return m_programPage->inputPortCombo(); }
const std::vector<mux::CellFrame> &TFrmMuxSCR::programFrames() const { return m_programPage->frames(); }

// Runs from the page's closed hook. Enabling m_applyParameters does not bring it into view, since
// buildMuxPage hides it; the signal then lets the other pages enable their own buttons.
void TFrmMuxSCR::enableAfterProgramPage()
{
    m_applyParameters->setEnabled(true);
    m_muxRefresh->setEnabled(true);
    emit programPageClosed();
}
