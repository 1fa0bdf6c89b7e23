// The IP encoder window: its pages, and how a show takes the device's
// blocks (or a backup file) and shapes the pages by the capability word and
// the firmware generation.

#include "devices/muxscr/ipencwindow.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/psitransfer.h"
#include "devices/common/tsoverippage.h"
#include "devices/encoder/encchannelpage.h"
#include "devices/mux/muxwindowparts.h"
#include "devices/muxscr/ipencapply.h"
#include "devices/muxscr/ipencprograms.h"
#include "devices/muxscr/ipencwindowtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrprogrampage.h"
#include "devices/muxscr/muxscrtexts.h"
#include "widgets/xpbitbtn.h"
#include "widgets/xtreeview.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace T = IPEncTexts;
namespace M = MuxScrTexts;

TFrmIPEnc::TFrmIPEnc(QWidget *parent) : TMuxScrFamilyFrame(parent)
{
    setObjectName(T::FormName);
    buildUi();
    // An operation's end settled the blocks the window holds as the device's.
    connect(this, &DeviceWindow::operationEnded, this, [this] { learnUnlearnt(); });
}

TFrmIPEnc::~TFrmIPEnc() = default;

quint32 TFrmIPEnc::capability() const { return deviceNode() ? deviceNode()->Capability : 0; }

bool TFrmIPEnc::ipPageGeneration() const
{
    return deviceNode() && ipenc::IPPageGeneration(deviceNode()->SoftwareVersion);
}

QString TFrmIPEnc::typeWord() const { return T::TypeWord; }

QTabWidget *TFrmIPEnc::outputIpTabs() const { return m_outputTsIp->findChild<QTabWidget *>(); }

void TFrmIPEnc::buildUi()
{
    buildFrame(QStringLiteral("TabSheet1"));
    m_encoder = new TMuxScrEncoderPages(m_channelTabs, m_encodePage);
    connect(m_encoder, &TMuxScrEncoderPages::applyClicked, this, [this](int c) { applyChannel(c); });
    connect(m_encoder->applyAllButton(), &QPushButton::clicked, this, [this] { applyAllChannels(); });
    connect(m_encoder->refreshButton(), &QPushButton::clicked, this, [this] { refresh(); });
    m_outerTabs->addTab(m_encodePage, T::EncodePage);

    m_outputPage = buildOutputPage();
    m_outerTabs->addTab(m_outputPage, T::OutputPage);
    m_ipPage = buildIPPage();
    m_outerTabs->addTab(m_ipPage, IPScrTexts::IPParameters);
}

QWidget *TFrmIPEnc::buildOutputPage()
{
    auto *page = NamedPage(QStringLiteral("TabSheet2"));
    auto *layout = new QVBoxLayout(page);
    addProgramTrees(page, layout, QStringLiteral("Scrtree")); // the output tree has check boxes

    m_innerTabs = new QTabWidget(page);
    auto *params = NamedPage(QStringLiteral("TabSheet4"));
    auto *paramLayout = new QVBoxLayout(params);
    auto *group = new QGroupBox(ScrTexts::OutputParameters, params);
    auto *g = new QHBoxLayout(group);
    m_packLen = new QComboBox(group);
    m_packLen->addItems({QStringLiteral("188"), QStringLiteral("204")});
    m_packLen->setEnabled(false);
    m_bitrate = new QLineEdit(group);
    LimitTyping(m_bitrate, 6);
    m_bitrate->setEnabled(false);
    filterKeys(m_bitrate, 1);
    g->addWidget(new QLabel(T::OutputPackLen, group));
    g->addWidget(m_packLen);
    g->addWidget(new QLabel(T::OutputBitrate, group));
    g->addWidget(m_bitrate);
    g->addWidget(new QLabel(ScrTexts::Kbps, group));
    paramLayout->addWidget(group);
    m_outputTsIp = new TTsIpPage(TTsIpPage::SingleOutput, params);
    paramLayout->addWidget(m_outputTsIp, 1);
    m_innerTabs->addTab(params, M::ParametersSetting);
    m_innerTabs->addTab(buildPsiPage(QStringLiteral("TabSheet9"), false), ScrTexts::PSIInformation);
    m_programPage = buildProgramPage();
    m_innerTabs->addTab(m_programPage, M::ProgramInfomation);
    m_innerTabs->setTabVisible(ProgramIndex, false);
    layout->addWidget(m_innerTabs, 1);

    QPushButton *refreshButton = addApplyRow(page, layout);
    m_applyBackup->setVisible(false);
    m_applyBackup->setEnabled(false);
    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { applyOutput(); });
    connect(m_applyBackup, &QPushButton::clicked, this, [this] { applyBackup(); });
    buildOutputMenu();
    return page;
}

QWidget *TFrmIPEnc::buildIPPage()
{
    auto *page = NamedPage(QStringLiteral("TabSheet6"));
    auto *layout = new QVBoxLayout(page);
    m_channelIp = new TTsIpPage(TTsIpPage::ChannelOutputs, page);
    layout->addWidget(m_channelIp, 1);
    m_ipApply = makeButton(ScrTexts::Apply, page);
    QPushButton *refreshButton = makeRefreshButton(page);
    mux::AddButtonRow(layout, {m_ipApply, refreshButton});
    connect(m_ipApply, &QPushButton::clicked, this, [this] { applyIP(); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    return page;
}

void TFrmIPEnc::setBackupButtons(bool backup)
{
    // Older firmware sends a backup only through "Apply  Backup Parameters".
    const bool backupSend = backup && !ipPageGeneration();
    showApplyPair(backupSend);
    m_encoder->setApplyEnabled(!backupSend);
}

bool TFrmIPEnc::showBlocks(const LoadResult &load)
{
    TDevicenode *node = deviceNode();
    if (!node)
        return false;
    const bool newGeneration = ipPageGeneration();
    bool decoded = true;
    if (load.openFromBackup) {
        // A window never shown closes; a shown one keeps its controls.
        if (!takeBackupFile(m_data, [&] { return ipenc::LoadBackupFile(load.backupFileName, *node, m_data); }))
            return true;
    } else {
        m_data.freeDeviceData();
        decoded = ipenc::TakeLiveLoad(m_data, load, newGeneration);
    }
    setBackupButtons(load.openFromBackup);
    beginShow(load.openFromBackup);
    showPages();
    if (!newGeneration) {
        buildTrees();
        // A table whose read failed stays empty and unloaded, so no Apply sends it.
        if (!m_fromBackup)
            (void)loadOutputTables(ipenc::TableFlag::All);
        showOutputPsi();
    }
    m_innerTabs->setTabVisible(ProgramIndex, false);
    m_shown = true;
    m_outerTabs->setCurrentWidget(newGeneration ? m_encodePage : m_outputPage);
    m_innerTabs->setCurrentIndex(ParametersIndex);
    if (QTabWidget *tabs = outputIpTabs())
        tabs->setCurrentIndex(ipenc::HasTsIpBoard(capability()) ? 0 : 1);
    if (QTabWidget *tabs = m_channelIp->findChild<QTabWidget *>())
        tabs->setCurrentIndex(m_data.ipParam.isEmpty() ? 1 : 0);
    m_channelTabs->setCurrentIndex(0);
    reportRefusedInputPorts(m_data.mux, muxscr::EncoderPortNaming);
    return decoded;
}

void TFrmIPEnc::showPages()
{
    const quint32 cap = capability();
    const bool newGeneration = ipPageGeneration();
    m_outerTabs->setTabVisible(m_outerTabs->indexOf(m_outputPage), !newGeneration);
    m_outerTabs->setTabVisible(m_outerTabs->indexOf(m_ipPage), newGeneration);
    if (const auto tabs = ipenc::ChannelTabs(cap))
        for (int c = 0; c < 8; ++c)
            m_channelTabs->setTabVisible(c, c < *tabs);
    // The pages show the device's records whatever the channel count says:
    // a blank page would refuse every Apply of its channel.
    // This device has no picture bit: its channel pages always show them.
    if (m_data.encParam.size() >= ipenc::EncBlockSize)
        m_encoder->showChannels(m_data.encParam, true, newGeneration);
    if (newGeneration) {
        // Without a TS-over-IP block (a backup file of a device without the
        // board) there is nothing of it to show or edit: a tab shown empty
        // would send a zeroed block over the device's addresses.
        if (QTabWidget *tabs = m_channelIp->findChild<QTabWidget *>())
            tabs->setTabVisible(0, !m_data.ipParam.isEmpty());
        showHostParams();
        return;
    }
    const bool board = ipenc::HasTsIpBoard(cap);
    if (QTabWidget *tabs = outputIpTabs()) {
        tabs->setEnabled(true);
        tabs->setTabVisible(0, board);
    }
    m_bitrate->setEnabled(ipenc::BitrateEditEnabled(cap, deviceNode()->SoftwareVersion));
    showHostParams();
}

void TFrmIPEnc::showHostParams()
{
    const auto p = ipenc::DecodeParam(m_data.param);
    if (!p)
        return;
    m_bitrate->setText(QString::number(p->OutputBitrate));
    m_packLen->setCurrentIndex(p->PacketLength <= 1 ? p->PacketLength : -1);
    const TsIpHost host{p->HostIP, p->HostNetMask, p->HostGateway, p->AlarmIP, p->HostMAC};
    const auto ipParam = tsip::Decode(m_data.ipParam.leftJustified(tsip::BlockSize, '\0', true));
    TTsIpPage *page = ipPageGeneration() ? m_channelIp : m_outputTsIp;
    page->showParams(ipParam.value_or(tsip::TIPEncIPParam{}), host);
}

void TFrmIPEnc::SaveBackupFile(const QString &path, const TDevicenode &node)
{
    if (!muxscr::OutputReadForBackup(deviceName(), m_data.mux.outputBlockName,
                                     m_data.hasOutputTable && m_data.mux.outputUnread))
        return;
    // The output tables the file holds are read first, as the rest of the
    // family does: one never read would be saved as an empty table, which
    // that file's Apply would then send over the device's.
    const mux::OutputPortPsi &ps = m_data.mux.outputPsi();
    const bool allRead = ps.catLoaded && ps.pmtLoaded && ps.sdtLoaded && ps.nitLoaded;
    const StepEndsRefusedRead oneEnd;
    if (!ipPageGeneration() && !allRead && !loadOutputTables(ipenc::TableFlag::All)) {
        ReportProgress(StatusText::UnFinish, deviceName(), 1.0);
        return;
    }
    // A failed write has shown its message and reported "UnFinish".
    (void)ipenc::SaveBackupFile(path, node, m_data);
}
