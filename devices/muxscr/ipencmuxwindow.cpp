// The IP encoder-multiplexer window: its pages, how a show decodes the
// device's blocks and shapes the pages by the capability word, the trees,
// the input tree's menu and the output PSI tables.

#include "devices/muxscr/ipencmuxwindow.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/common/tsoverippage.h"
#include "devices/encoder/encchannelpage.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/muxscrca.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparams.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrprogrampage.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "psi/psidocumentdisplay.h"
#include "psieditor/psitreeview.h"
#include "widgets/impstringgrid.h"
#include "widgets/xpbitbtn.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace T = IPEncMuxTexts;
namespace W = MuxScrTexts;
using namespace ipencmux;

namespace {

// The SDI embedded audio pairs of the channel pages, stored as position + 2.
const QStringList SdiAudioPairs{
    QStringLiteral("SDI CH1&2"), QStringLiteral("SDI CH1&3"), QStringLiteral("SDI CH1&4"),
    QStringLiteral("SDI CH2&1"), QStringLiteral("SDI CH2&3"), QStringLiteral("SDI CH2&4"),
    QStringLiteral("SDI CH3&1"), QStringLiteral("SDI CH3&2"), QStringLiteral("SDI CH3&4"),
    QStringLiteral("SDI CH4&1"), QStringLiteral("SDI CH4&2"), QStringLiteral("SDI CH4&3")};
// The first pair, at position 0, is stored as 2 and the last, at position 11, as 13.
constexpr int SdiAudioCodeOffset = 2;


// The multiplexer-scrambler's basic page shows the block's first twelve
// bytes, which both blocks lay out alike.
muxscr::TMuxScrParam BasicView(const TIPEncMuxParam &p)
{
    // Only the fields the shared page displays are copied. The host addresses go to the TS-over-IP
    // page instead, so this view is for showing and cannot stand in for the device's block.
    muxscr::TMuxScrParam v;
    v.OutputBitrate = p.OutputBitrate;
    v.PacketLength = p.PacketLength;
    v.OutputMode = p.OutputMode;
    v.PSIEnables = p.PSIEnable;
    v.Intervals = p.Intervals;
    return v;
}

}  // namespace

TFrmIPEncMux::TFrmIPEncMux(QWidget *parent) : TMuxScrFamilyFrame(parent)
{
    setObjectName(QStringLiteral("FrmIPEncMux"));
    buildUi();
    buildInputMenu(W::ExpandChildNode);
    // An operation's end settled the blocks the window holds as the device's.
    connect(this, &DeviceWindow::operationEnded, this, [this] { learnUnlearnt(); });
}

TFrmIPEncMux::~TFrmIPEncMux() = default;

// Without a node the word is 0, which reads as no encoders, no TS-over-IP and no fixed output.
uint32_t TFrmIPEncMux::capability() const { return deviceNode() ? deviceNode()->Capability : 0; }

// Looks the tab widget up by type among the page's children, so it can be used only after
// buildBasicPage has created m_tsIp.
QTabWidget *TFrmIPEncMux::tsIpTabs() const { return m_tsIp->findChild<QTabWidget *>(); }

// ---- pages ----

void TFrmIPEncMux::buildUi()
{
    buildFrame(QStringLiteral("EncodePage"));
    m_enc = new TMuxScrEncoderPages(m_channelTabs, m_encodePage);
    // All eight channel pages are prepared here because the device is not yet known; shapePages
    // later hides the tabs beyond its channel count.
    for (int c = 0; c < 8; ++c)
        m_enc->channelPage(c)->showAudioInputs(SdiAudioPairs, SdiAudioCodeOffset);
    connect(m_enc, &TMuxScrEncoderPages::applyClicked, this, [this](int c) { applyChannel(c); });
    connect(m_enc->applyAllButton(), &QPushButton::clicked, this, [this] { applyAllChannels(); });
    connect(m_enc->refreshButton(), &QPushButton::clicked, this, [this] { refresh(); });
    m_outerTabs->addTab(m_encodePage, W::EncodePage);

    m_muxPage = buildMuxPage();
    m_outerTabs->addTab(m_muxPage, W::MuxPage);
}

mux::CaPidOwners TFrmIPEncMux::ownersWith(const GridRows &lutRows) const
{
    // Judges by what is on screen: the given rows and the ticked enable boxes, not the enables
    // stored in m_data.param.
    return muxscr::ShownOwners(m_data.mux, lutRows, encoders(), muxscr::CarriedByBoxes(m_basic->controls().enables));
}

mux::CaPidOwners TFrmIPEncMux::shownOwners()
{
    // Brings both states together: the grid and boxes as they are now, and the tables that the
    // stored enables say are sent. The two differ while the user has edits that are not yet
    // stored.
    return muxscr::WithHeldSends(ownersWith(GridCells(*m_lut->grid())), m_data.mux, ipencmux::HeldCarries(m_data));
}

QWidget *TFrmIPEncMux::buildMuxPage()
{
    auto *page = NamedPage(QStringLiteral("MuxPage"));
    auto *layout = new QVBoxLayout(page);
    // The trees come first because buildProgramPage below passes m_outputTree to the program page.
    addProgramTrees(page, layout, QStringLiteral("SCRtree"));
    m_outputTree->SetCheckBoxes(false);

    m_innerTabs = new QTabWidget(page);
    auto *paramPage = NamedPage(QStringLiteral("ParametersSetting"));
    auto *paramLayout = new QVBoxLayout(paramPage);
    m_paramTabs = new QTabWidget(paramPage);
    // Created without a parent; addTab below hands it to the tab widget, which then owns it.
    m_lut = new TMuxScrLutPage;
    // A row left is judged by its own output PID: a clash on another row,
    // or elsewhere in the output, is the Apply's to refuse.
    m_lut->setOwnersCheck(TMuxScrLutPage::OwnersCheck([this](const GridRows &rows, int row) {
        // The owners are worked out from the rows passed in, so the check sees the edit being
        // judged and not an older state of the grid.
        return muxscr::LutRowsOwnersClear(m_data.mux, rows, ownersWith(rows), row);
    }));
    m_paramTabs->addTab(buildBasicPage(), T::BasicParameters);
    m_paramTabs->addTab(m_lut, T::LookupTable);
    paramLayout->addWidget(m_paramTabs, 1);
    m_innerTabs->addTab(paramPage, T::ParametersSetting);
    m_innerTabs->addTab(buildPsiPage(QStringLiteral("PsiPage"), false), ScrTexts::PSIInformation);
    m_programPage = buildProgramPage();
    m_innerTabs->addTab(m_programPage, T::ProgramInfomation);
    // Hidden from the start and again on each show; a double click in the output tree opens the
    // page.
    m_innerTabs->setTabVisible(ProgramIndex, false);
    layout->addWidget(m_innerTabs, 1);

    addApplyRow(page, layout);
    connect(m_apply, &QPushButton::clicked, this, [this] { applyMux(); });
    connect(m_applyBackup, &QPushButton::clicked, this, [this] { applyBackup(); });
    muxscr::OnMouseRelease(m_inputTree->viewport(), [this](QMouseEvent *e) { inputTreeReleased(e); });
    connect(m_outputTree, &QTreeWidget::itemDoubleClicked, this, [this] { openProgramPage(); });
    return page;
}

QWidget *TFrmIPEncMux::buildBasicPage()
{
    auto *page = NamedPage(QStringLiteral("BasicPage"));
    auto *layout = new QHBoxLayout(page);
    auto *output = new QGroupBox(ScrTexts::OutputParameters, page);
    auto *outputLayout = new QVBoxLayout(output);
    // Has to exist before buildPsiGroup runs, since that function moves the enable boxes and
    // interval lists out of it.
    m_basic = new TMuxScrBasicPage(false, output);
    outputLayout->addWidget(m_basic);
    m_tsIp = new TTsIpPage(TTsIpPage::SingleOutput, page);
    auto *left = new QVBoxLayout;
    left->addWidget(output);
    left->addWidget(buildPsiGroup(page));
    left->addStretch(1);
    layout->addLayout(left, 1);
    layout->addWidget(m_tsIp, 1);
    return page;
}

// This device shows the table enables of the basic page in their own group,
// under the headings "PSI/SI Enable" and "PSI/SI Interval".
QGroupBox *TFrmIPEncMux::buildPsiGroup(QWidget *page)
{
    auto *group = new QGroupBox(T::PsiSiGroup, page);
    group->setObjectName(QStringLiteral("PsiSiGroup"));
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(T::PsiSiEnable, group), 0, 0);
    grid->addWidget(new QLabel(T::PsiSiInterval, group), 0, 1);
    for (int i = 0; i < 4; ++i) {
        const std::array<QWidget *, 2> pair{m_basic->enableBox(i), m_basic->intervalList(i)};
        for (int column = 0; column < 2; ++column) {
            QWidget *w = pair[std::size_t(column)];
            // Each widget leaves its old layout before it joins the grid, since a Qt widget
            // belongs to one layout at a time. Adding it to the grid also makes the group its
            // parent.
            if (QLayout *old = w->parentWidget()->layout())
                old->removeWidget(w);
            // Row 0 holds the headings, so pair 0 lands in row 1 and pair 3 in row 4.
            grid->addWidget(w, i + 1, column);
        }
    }
    return group;
}

// ---- show ----

void TFrmIPEncMux::setBackupButtons(bool backup)
{
    // While a backup is shown the encoder pages' own Apply is off; the encoder block then goes out
    // with the backup apply, which puts it in table 9.
    showApplyPair(backup);
    m_enc->setApplyEnabled(!backup);
}

bool TFrmIPEncMux::showBlocks(const LoadResult &load)
{
    // Data comes first and drawing second: m_data is filled from the file or the load, then the
    // pages, the trees and the PSI view are built from it. The result is false without a node or
    // when the output programs did not decode; a refused backup file still gives true.
    const TDevicenode *node = deviceNode();
    if (!node)
        return false;
    bool decoded = true;
    if (load.openFromBackup) {
        // A refused file leaves a window that was shown before as it was.
        if (!takeBackupFile(m_data, [&] { return loadBackupFile(load.backupFileName); }))
            return true;
        setBackupButtons(true);
    } else {
        // The reset has to come before the load is taken, because a block missing from the load
        // leaves its field untouched.
        m_data.reset();
        setBackupButtons(false);
        decoded = TakeIPEncMuxLoad(m_data, load);
    }
    beginShow(load.openFromBackup);
    shapePages();
    showMuxParams();
    buildInputTree();
    buildOutputTree();
    // A table whose read failed stays empty and unloaded, so no Apply sends it.
    if (!m_fromBackup)
        (void)loadTables(2, -1, 0x1700);
    // Drawn after the table load above, so that the freshly read sections are the ones shown.
    showOutputPsi();
    m_innerTabs->setTabVisible(ProgramIndex, false);
    m_outerTabs->setCurrentWidget(m_muxPage);
    m_innerTabs->setCurrentIndex(ParametersIndex);
    m_paramTabs->setCurrentIndex(0);
    // Tab 0 is the one shapePages hides without capability bit 0x1000, so tab 1 is selected in
    // that case.
    tsIpTabs()->setCurrentIndex(HasTsOverIp(capability()) ? 0 : 1);
    m_channelTabs->setCurrentIndex(0);
    m_shown = true;
    reportRefusedInputPorts(m_data.mux, muxscr::EncoderPortNaming);
    // False here means the output block did not decode; the window is shown all the same with the
    // rest of the data.
    return decoded;
}

void TFrmIPEncMux::shapePages()
{
    const uint32_t cap = capability();
    // With 4 channels tabs 0-3 show and 4-7 are hidden. A count other than 4 or 8 gives 0 and
    // skips this step, so the tabs keep the visibility they had.
    if (const int tabs = ChannelTabs(cap)) {
        m_outerTabs->setTabVisible(m_outerTabs->indexOf(m_encodePage), true);
        for (int c = 0; c < 8; ++c)
            m_channelTabs->setTabVisible(c, c < tabs);
    }
    // The pages show the device's records whatever the channel count says:
    // a blank page would refuse every Apply of its channel.
    if (m_data.mux.encParam)
        m_enc->showChannels(*m_data.mux.encParam, muxscr::PictureControlsShown(cap));
    tsIpTabs()->setTabVisible(0, HasTsOverIp(cap));
}

void TFrmIPEncMux::showMuxParams()
{
    const TIPEncMuxParam &p = m_data.param;
    m_basic->showParams(BasicView(p), capability() & Cap::FixedOutput);
    // A missing block is decoded as zeros, and a block that does not decode is replaced by a
    // default record, so the page is given a record in every case.
    const tsip::TIPEncIPParam ip =
        tsip::Decode(m_data.ipParam.value_or(QByteArray(tsip::BlockSize, '\0'))).value_or(tsip::TIPEncIPParam{});
    TsIpHost host;
    host.hostIP = IPBytesFromWord(p.HostIP);
    host.hostNetMask = IPBytesFromWord(p.HostNetMask);
    host.hostGateway = IPBytesFromWord(p.HostGateway);
    host.alarmIP = IPBytesFromWord(p.AlarmIP);
    host.hostMAC = p.HostMAC;
    m_tsIp->showParams(ip, host);
    const std::vector<mux::LutEntry> lut = m_data.mux.lut ? mux::DecodeLut(*m_data.mux.lut)
                                                          : std::vector<mux::LutEntry>{};
    m_lut->showLut(lut, encoders(), !m_fromBackup);
    // The port choices depend on whether the device has encoders, so the list is set again on each
    // show.
    const QStringList names = LutPortNames(encoders());
    m_lut->grid()->Columns()[1]->SetPickList(&names);
}

bool TFrmIPEncMux::readMuxParams()
{
    BasicControls in;
    // The shared page knows only the base part of the controls. The cast assigns just that part,
    // and the alarm address is then added from the TS-over-IP page.
    static_cast<muxscr::BasicControls &>(in) = m_basic->controls();
    in.alarmIP = IPWordFromBytes(m_tsIp->alarmIP());
    // A false result does not mean that nothing changed: with a rate out of range the other fields
    // are already in m_data.param.
    const BasicStore r = StoreBasicParams(in, m_data.param);
    if (r.ok)
        return true;
    ShowMainMessage(QString(), r.message, 0, 2, 0);
    // Only a rate out of range is replaced by the stored one; text that is not a number stays in
    // the edit for the user to correct.
    if (r.restoreBitrate)
        m_basic->bitrateEdit()->setText(QString::number(m_data.param.OutputBitrate));
    return false;
}

// ---- trees ----

void TFrmIPEncMux::buildInputTree()
{
    const TDevicenode *node = deviceNode();
    if (!node)
        return;
    // Both pointers refer to items of the tree that is refilled next, so they are cleared before
    // they can dangle.
    m_popupItem = nullptr;
    m_inputPopupItem = nullptr;
    muxscr::FillTreeView(m_inputTree, BuildInputTree(m_data, node->Capability, node->AlarmWord));
}

void TFrmIPEncMux::buildOutputTree()
{
    const TDevicenode *node = deviceNode();
    if (!node)
        return;
    muxscr::FillTreeView(m_outputTree, {BuildOutputTree(m_data, node->Capability, node->AlarmWord)}, true);
}

bool TFrmIPEncMux::prepareInputMenu(QTreeWidgetItem *item)
{
    // The low four bits of a node's state give its port. With encoders, ports 0-7 get no menu
    // while ASI ports 8 and 9 do; without encoders every item qualifies.
    if (!item || (encoders() && int(muxscr::NodeState(item) & 0x0F) < 8))
        return false;
    enableInputMenu(item);
    return true;
}

void TFrmIPEncMux::inputTreeReleased(QMouseEvent *event)
{
    QTreeWidgetItem *item = m_inputTree->currentItem();
    // The item is remembered on the release of any button, not just the right one. With no current
    // item the earlier pointers stay as they are.
    if (item)
        m_popupItem = m_inputPopupItem = item;
    if (event->button() != Qt::RightButton || !prepareInputMenu(item))
        return;
    m_inputMenu->popup(event->globalPosition().toPoint() + muxscr::InputMenuOffset);
}

// ---- PSI tables ----

namespace {
muxscr::PsiBlockNames Names()
{
    const QString p = T::TypeKey;
    // Filled by position, so the order has to match the fields of PsiBlockNames. The first name
    // comes out as "IPEncMuxInputCAT".
    return {p + QStringLiteral("InputCAT"), p + QStringLiteral("InputPMT"), p + QStringLiteral("InputPAT"),
            p + QStringLiteral("InputNIT"), p + QStringLiteral("OutputCAT"), p + QStringLiteral("OutputPMT"),
            p + QStringLiteral("OutputSDT"), p + QStringLiteral("OutputNIT")};
}
}  // namespace

bool TFrmIPEncMux::loadTables(int which, int inputPort, unsigned flags)
{
    muxscr::MuxScrData &d = m_data.mux;
    // The low byte of the flags selects input tables and the next byte output tables: 0x1700, as
    // used by showBlocks, splits into 0 and 0x17. A `which` of 1 means inputs, 2 the output and 0
    // both. Inputs go first, and if they fail the output is not tried.
    const unsigned inputFlags = flags & 0xFF;
    const unsigned outputFlags = (flags >> 8) & 0xFF;
    if (which == 0 || which == 1) {
        if (!muxscr::LoadInputPsi(d, deviceNode(), Names(), inputFlags, inputPort, InputPorts))
            return false;
        // A port counts as fully loaded only when all four input bits were asked for and one port
        // was named. A call with port -1 sets no mark, even if it succeeds.
        if (inputFlags == 0x0F && inputPort >= 0 && inputPort < InputPorts)
            d.inputAllLoaded[std::size_t(inputPort)] = true;
    }
    if (which == 0 || which == 2) {
        if (!muxscr::LoadOutputPsi(d, deviceNode(), Names(), outputFlags))
            return false;
        // Requires exactly bits 0, 1, 2 and 4; a load of fewer tables leaves the mark as it was.
        if (outputFlags == 0x17)
            d.outputAllLoaded = true;
    }
    return true;
}

void TFrmIPEncMux::showOutputPsi()
{
    showOutputTables(m_data.mux, {});
}

void TFrmIPEncMux::redrawOutput()
{
    // Works from m_data alone and reads nothing from the device, so changed tables must be in
    // place before the call.
    buildOutputTree();
    showOutputPsi();
}

void TFrmIPEncMux::editPsiTable(int kind)
{
    const muxscr::PsiBlockNames n = Names();
    // Only the four output names are passed on, since the buttons belong to the output's tables.
    pressOutputTableButton(kind, m_data.mux, {n.outputPMT, n.outputSDT, n.outputNIT, n.outputCAT});
}

// ---- program information page ----

TMuxScrProgramPage *TFrmIPEncMux::buildProgramPage()
{
    // Starts from the family's common hooks and sets those that depend on this device. They
    // capture this window, so the page's table loads run through loadTables above and update the
    // same loaded marks.
    TMuxScrProgramPage::Hooks hooks = programPageHooks();
    hooks.loadTables = [this](int which, int port, unsigned flags) { return loadTables(which, port, flags); };
    hooks.portItems = [this] { return TMuxScrProgramPage::MuxScrPortItems(encoders()); };
    // Ports count from 0, so the last of the ten is 9.
    hooks.lastProgramPort = InputPorts - 1;
    return new TMuxScrProgramPage(m_data.mux, m_outputTree, std::move(hooks));
}

void TFrmIPEncMux::openProgramPage()
{
    // open() takes no argument, so the chosen item is stored before the call.
    m_popupItem = m_outputTree->currentItem();
    m_programPage->open();
}

// Goes by the selected inner tab alone, so it can be true while the outer tabs show the encoder
// page.
bool TFrmIPEncMux::programPageVisible() const { return m_innerTabs->currentIndex() == ProgramIndex; }
