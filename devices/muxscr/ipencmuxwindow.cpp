// The IP encoder-multiplexer window: its pages, how a show decodes the
// device's blocks and shapes the pages by the capability word, the trees,
// the input tree's menu and the output PSI tables.

#include "devices/muxscr/ipencmuxwindow.h"

#include "core/windows/formutils.h"
#include "core/messages/mainmessages.h"
#include "devices/common/tsoverippage.h"
#include "devices/encoder/encchannelpage.h"
#include "devices/muxscr/ipencmuxtexts.h"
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

constexpr int ParametersIndex = 0;
constexpr int ProgramIndex = 2;

// The SDI embedded audio pairs of the channel pages, stored as position + 2.
const QStringList SdiAudioPairs{
    QStringLiteral("SDI CH1&2"), QStringLiteral("SDI CH1&3"), QStringLiteral("SDI CH1&4"),
    QStringLiteral("SDI CH2&1"), QStringLiteral("SDI CH2&3"), QStringLiteral("SDI CH2&4"),
    QStringLiteral("SDI CH3&1"), QStringLiteral("SDI CH3&2"), QStringLiteral("SDI CH3&4"),
    QStringLiteral("SDI CH4&1"), QStringLiteral("SDI CH4&2"), QStringLiteral("SDI CH4&3")};
constexpr int SdiAudioCodeOffset = 2;


// The multiplexer-scrambler's basic page shows the block's first twelve
// bytes, which both blocks lay out alike.
muxscr::TMuxScrParam BasicView(const TIPEncMuxParam &p)
{
    muxscr::TMuxScrParam v;
    v.OutputBitrate = p.OutputBitrate;
    v.PacketLength = p.PacketLength;
    v.OutputMode = p.OutputMode;
    v.PSIEnables = p.PSIEnable;
    v.Intervals = p.Intervals;
    return v;
}

}  // namespace

TFrmIPEncMux::TFrmIPEncMux(QWidget *parent) : DeviceFrame(parent)
{
    setObjectName(QStringLiteral("FrmIPEncMux"));
    buildUi();
    buildMenu();
}

TFrmIPEncMux::~TFrmIPEncMux() = default;

uint32_t TFrmIPEncMux::capability() const { return deviceNode() ? deviceNode()->Capability : 0; }

QTabWidget *TFrmIPEncMux::tsIpTabs() const { return m_tsIp->findChild<QTabWidget *>(); }

// ---- pages ----

void TFrmIPEncMux::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header());
    m_outerTabs = new QTabWidget(this);
    layout->addWidget(m_outerTabs, 1);

    m_encodePage = NamedPage(QStringLiteral("EncodePage"));
    m_channelTabs = AddEncoderChannelTabs(m_encodePage);
    m_enc = new TMuxScrEncoderPages(m_channelTabs, m_encodePage);
    for (int c = 0; c < 8; ++c)
        m_enc->channelPage(c)->showAudioInputs(SdiAudioPairs, SdiAudioCodeOffset);
    connect(m_enc, &TMuxScrEncoderPages::applyClicked, this, [this](int c) { applyChannel(c); });
    connect(m_enc->applyAllButton(), &QPushButton::clicked, this, [this] { applyAllChannels(); });
    connect(m_enc->refreshButton(), &QPushButton::clicked, this, [this] { refresh(); });
    m_outerTabs->addTab(m_encodePage, T::EncodeParameters);

    m_muxPage = buildMuxPage();
    m_outerTabs->addTab(m_muxPage, T::MuxParameters);
}

QWidget *TFrmIPEncMux::buildMuxPage()
{
    auto *page = NamedPage(QStringLiteral("MuxPage"));
    auto *layout = new QVBoxLayout(page);
    auto *trees = new QHBoxLayout;
    m_inputTree = new TXTreeView(page);
    m_inputTree->setObjectName(QStringLiteral("InPutTree"));
    m_inputTree->SetCheckBoxes(false);
    m_inputTree->setHeaderHidden(true);
    m_inputTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outputTree = new TXTreeView(page);
    m_outputTree->setObjectName(QStringLiteral("SCRtree"));
    m_outputTree->SetCheckBoxes(false);
    m_outputTree->setHeaderHidden(true);
    m_outputTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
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

    m_innerTabs = new QTabWidget(page);
    auto *paramPage = NamedPage(QStringLiteral("ParametersSetting"));
    auto *paramLayout = new QVBoxLayout(paramPage);
    m_paramTabs = new QTabWidget(paramPage);
    m_lut = new TMuxScrLutPage;
    m_paramTabs->addTab(buildBasicPage(), T::BasicParameters);
    m_paramTabs->addTab(m_lut, T::LookupTable);
    paramLayout->addWidget(m_paramTabs, 1);
    m_innerTabs->addTab(paramPage, T::ParametersSetting);
    m_innerTabs->addTab(buildPsiPage(), T::PsiSiInformation);
    m_programPage = buildProgramPage();
    m_innerTabs->addTab(m_programPage, T::ProgramInformation);
    m_innerTabs->setTabVisible(ProgramIndex, false);
    layout->addWidget(m_innerTabs, 1);

    auto *buttons = new QHBoxLayout;
    QPushButton *refreshButton = makeRefreshButton(page);
    m_apply = makeButton(T::Apply, page);
    m_applyBackup = makeButton(T::ApplyBackup, page);
    buttons->addStretch(1);
    for (QPushButton *b : {refreshButton, m_apply, m_applyBackup})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { addSelectedPrograms(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeSelected(); });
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
    auto *output = new QGroupBox(T::OutputGroup, page);
    auto *outputLayout = new QVBoxLayout(output);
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
            if (QLayout *old = w->parentWidget()->layout())
                old->removeWidget(w);
            grid->addWidget(w, i + 1, column);
        }
    }
    return group;
}

QWidget *TFrmIPEncMux::buildPsiPage()
{
    auto *page = NamedPage(QStringLiteral("PsiPage"));
    auto *layout = new QVBoxLayout(page);
    m_psiTree = new QTreeWidget(page);
    m_psiTree->setObjectName(QStringLiteral("TreeView3"));
    m_psiTree->setHeaderHidden(true);
    layout->addWidget(m_psiTree, 1);
    auto *buttons = new QHBoxLayout;
    const QStringList captions{W::EditPMT, W::EditSDT, W::EditNIT, W::EditCAT};
    const std::array<mux::PsiTableKind, 4> kinds{mux::PsiTableKind::PMT, mux::PsiTableKind::SDT,
                                                 mux::PsiTableKind::NIT, mux::PsiTableKind::CAT};
    for (int i = 0; i < 4; ++i) {
        QPushButton *b = makeButton(captions[i], page);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, kind = kinds[std::size_t(i)]] { editPsiTable(int(kind)); });
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return page;
}

void TFrmIPEncMux::buildMenu()
{
    m_inputMenu = new QMenu(this);
    m_parseAction = m_inputMenu->addAction(W::ParseProgram, this, [this] { parsePrograms(); });
    m_clearAction = m_inputMenu->addAction(W::ClearProgram, this, [this] { clearPrograms(); });
    m_expandAction = m_inputMenu->addAction(W::ExpandChildNode, this, [this] { expandSelected(); });
}

// ---- show ----

void TFrmIPEncMux::setBackupButtons(bool backup)
{
    m_applyBackup->setVisible(backup);
    m_applyBackup->setEnabled(backup);
    m_apply->setVisible(!backup);
    m_apply->setEnabled(!backup);
    m_enc->setApplyEnabled(!backup);
}

bool TFrmIPEncMux::showBlocks(const LoadResult &load)
{
    const TDevicenode *node = deviceNode();
    if (!node)
        return false;
    bool decoded = true;
    if (load.openFromBackup) {
        // A refused file leaves a window that was shown before as it was.
        IPEncMuxData previous = std::move(m_data);
        m_data = IPEncMuxData();
        if (!loadBackupFile(load.backupFileName)) {
            m_data = std::move(previous);
            refuseShow();
            if (!m_shown) {
                if (QWidget *frame = subWindow())
                    frame->close();
                else
                    close();
            }
            return true;
        }
        setBackupButtons(true);
    } else {
        m_data.reset();
        setBackupButtons(false);
        decoded = TakeIPEncMuxLoad(m_data, load);
    }
    m_fromBackup = load.openFromBackup;
    m_popupItem = nullptr;
    m_programPage->reset();
    ReportProgress(W::InitDisp, deviceName(), 0.9);
    shapePages();
    showMuxParams();
    buildInputTree();
    buildOutputTree();
    if (!m_fromBackup)
        loadTables(2, -1, 0x1700);
    showOutputPsi();
    m_innerTabs->setTabVisible(ProgramIndex, false);
    m_outerTabs->setCurrentWidget(m_muxPage);
    m_innerTabs->setCurrentIndex(ParametersIndex);
    m_paramTabs->setCurrentIndex(0);
    tsIpTabs()->setCurrentIndex(HasTsOverIp(capability()) ? 0 : 1);
    m_channelTabs->setCurrentIndex(0);
    m_shown = true;
    return decoded;
}

void TFrmIPEncMux::shapePages()
{
    const uint32_t cap = capability();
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
    const tsip::TIPEncIPParam ip =
        tsip::Decode(m_data.ipParam.value_or(QByteArray(IpParamSize, '\0'))).value_or(tsip::TIPEncIPParam{});
    TsIpHost host;
    host.hostIP = IPBytesFromWord(p.HostIP);
    host.hostNetMask = IPBytesFromWord(p.HostNetMask);
    host.hostGateway = IPBytesFromWord(p.HostGateway);
    host.alarmIP = IPBytesFromWord(p.AlarmIP);
    host.hostMAC = p.HostMAC;
    m_tsIp->showParams(ip, host);
    const std::vector<mux::LutEntry> lut = m_data.mux.lut ? mux::DecodeLut(*m_data.mux.lut)
                                                          : std::vector<mux::LutEntry>{};
    m_lut->showLut(lut, encoders());
    const QStringList names = LutPortNames(encoders());
    m_lut->grid()->Columns()[1]->SetPickList(&names);
}

bool TFrmIPEncMux::readMuxParams()
{
    const muxscr::BasicControls shown = m_basic->controls();
    BasicControls in;
    in.bitrate = shown.bitrate;
    in.packetLength = shown.packetLength;
    in.outputMode = shown.outputMode;
    in.enables = shown.enables;
    in.intervals = shown.intervals;
    in.alarmIP = IPWordFromBytes(m_tsIp->alarmIP());
    const BasicStore r = StoreBasicParams(in, m_data.param);
    if (r.ok)
        return true;
    ShowMainMessage(QString(), r.message, 0, 2, 0);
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
    if (!item || (encoders() && int(muxscr::NodeState(item) & 0x0F) < 8))
        return false;
    const bool root = !item->parent();
    m_parseAction->setEnabled(root);
    m_clearAction->setEnabled(root);
    m_expandAction->setEnabled(item->childCount() > 0);
    m_expandAction->setText(item->isExpanded() ? W::CollapsChildNodes : W::ExpandChildNodes);
    return true;
}

void TFrmIPEncMux::inputTreeReleased(QMouseEvent *event)
{
    QTreeWidgetItem *item = m_inputTree->currentItem();
    if (item)
        m_popupItem = m_inputPopupItem = item;
    if (event->button() != Qt::RightButton || !prepareInputMenu(item))
        return;
    m_inputMenu->popup(event->globalPosition().toPoint() + QPoint(25, 100));
}

void TFrmIPEncMux::expandSelected()
{
    // The action's caption says which way: "Expand ChildNodes" or its collapse twin.
    ToggleExpandNodes(m_inputTree, m_expandAction->text());
}

// ---- PSI tables ----

namespace {
muxscr::PsiBlockNames Names()
{
    const QString p = T::TypeKey;
    return {p + QStringLiteral("InputCAT"), p + QStringLiteral("InputPMT"), p + QStringLiteral("InputPAT"),
            p + QStringLiteral("InputNIT"), p + QStringLiteral("OutputCAT"), p + QStringLiteral("OutputPMT"),
            p + QStringLiteral("OutputSDT"), p + QStringLiteral("OutputNIT")};
}
}  // namespace

bool TFrmIPEncMux::loadTables(int which, int inputPort, unsigned flags)
{
    muxscr::MuxScrData &d = m_data.mux;
    const unsigned inputFlags = flags & 0xFF;
    const unsigned outputFlags = (flags >> 8) & 0xFF;
    if (which == 0 || which == 1) {
        if (!muxscr::LoadInputPsi(d, deviceNode(), Names(), inputFlags, inputPort, InputPorts))
            return false;
        if (inputFlags == 0x0F && inputPort >= 0 && inputPort < InputPorts)
            d.inputAllLoaded[std::size_t(inputPort)] = true;
    }
    if (which == 0 || which == 2) {
        if (!muxscr::LoadOutputPsi(d, deviceNode(), Names(), outputFlags))
            return false;
        if (outputFlags == 0x17)
            d.outputAllLoaded = true;
    }
    return true;
}

void TFrmIPEncMux::showOutputPsi()
{
    mux::OutputPortPsi &ps = m_data.mux.outputPsi();
    const psi::PMTPidSource pids{psi::ProgramTableKind::Output, psi::bytesOf(m_data.mux.output().bytes()),
                                 &ps.pmtPids};
    psi::DisplayDeviceTable(m_psiModel, &ps.pmt, 0, pids);
    psi::DisplayDeviceTable(m_psiModel, &ps.sdt, 0);
    psi::DisplayDeviceTable(m_psiModel, &ps.cat, 0);
    psi::DisplayDeviceTable(m_psiModel, &ps.nit, 0);
    psieditor::FillPsiTreeWidget(m_psiTree, m_psiModel);
}

void TFrmIPEncMux::editPsiTable(int kindValue)
{
    mux::PsiTableTarget t;
    t.kind = mux::PsiTableKind(kindValue);
    t.port = 0;
    t.deviceKind = W::TypeKey;  // the newer multiplexer family's category
    t.layout = psi::ProgramTableKind::Output;
    const muxscr::PsiBlockNames n = Names();
    mux::BindPortPsi(t, m_data.mux.outputPsi(), {n.outputPMT, n.outputSDT, n.outputNIT, n.outputCAT});
    if (t.kind == mux::PsiTableKind::PMT)
        t.outputTable = &m_data.mux.output().bytes();
    const mux::PsiTableServices services = mux::WithReplacements(
        mux::StandardPsiTableServices(this, deviceNode(), [this](const mux::PsiTableTarget &) { showOutputPsi(); }),
        m_psiServices);
    mux::PressPsiTableButton(t, services, deviceName());
}

// ---- program information page ----

TMuxScrProgramPage *TFrmIPEncMux::buildProgramPage()
{
    TMuxScrProgramPage::Hooks hooks;
    hooks.deviceName = [this] { return deviceName(); };
    hooks.loadTables = [this](int which, int port, unsigned flags) { return loadTables(which, port, flags); };
    hooks.showTab = [this](bool shown) {
        m_innerTabs->setTabVisible(ProgramIndex, shown);
        m_innerTabs->setCurrentIndex(shown ? ProgramIndex : ParametersIndex);
    };
    hooks.committed = [this] {
        buildOutputTree();
        showOutputPsi();
    };
    hooks.closed = [] {};
    hooks.portItems = [this] { return TMuxScrProgramPage::MuxScrPortItems(encoders()); };
    hooks.lastProgramPort = InputPorts - 1;
    return new TMuxScrProgramPage(m_data.mux, m_outputTree, std::move(hooks));
}

void TFrmIPEncMux::openProgramPage()
{
    m_popupItem = m_outputTree->currentItem();
    m_programPage->open();
}

bool TFrmIPEncMux::programPageVisible() const { return m_innerTabs->isTabVisible(ProgramIndex); }
