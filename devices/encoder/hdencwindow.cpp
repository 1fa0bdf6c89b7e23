#include "devices/encoder/hdencwindow.h"

#include "core/backup/backupreaders.h"
#include "core/windows/formutils.h"
#include "core/messages/mainmessages.h"
#include "devices/common/tsoverip.h"
#include "devices/encoder/hdencform.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace hdenc;
using namespace hdform;
namespace T = HDEncTexts;

TFrmHDEnc::TFrmHDEnc(QWidget *parent) : DeviceFrame(parent)
{
    setObjectName(T::FormName);
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    auto *encoderPage = new QWidget;
    m_ipPage = new QWidget;
    m_pages->addTab(encoderPage, T::EncoderPage);
    m_pages->addTab(m_ipPage, TsIpTexts::IPParameters);
    buildEncoderPage(encoderPage);
    buildIPPage(m_ipPage);
    layout->addWidget(m_pages, 1);

    m_apply = makeButton(T::Apply, this);
    m_refresh = makeRefreshButton(this);
    AddButtonRow(layout, m_apply, QStringLiteral("BitBtn5"), m_refresh, T::Refresh);
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });

    for (QLineEdit *edit : {m_pmt, m_pcr, m_vid, m_aud, m_average, m_maximum, m_minimum, m_tsid, m_serviceId,
                            m_destPort})
        filterKeys(edit, KeyFilterDecimal);
    const auto check = [this](HDField field) {
        addExitCheck(editOf(field), FieldRule(field), [this, field] { return storedText(field); });
    };
    for (HDField field : {HDField::PMTPID, HDField::PCRPID, HDField::VideoPID, HDField::AudioPID, HDField::Minimum,
                          HDField::Maximum, HDField::TSID, HDField::ServiceID, HDField::SystemBitrate})
        check(field);
    // The average bitrate's exit messages name the field in their own way.
    m_average->installEventFilter(this);
    connect(m_videoMode, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_showing)
            videoModeChanged();
    });
    connect(m_protocol, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_showing)
            protocolChanged();
    });
}

void TFrmHDEnc::buildEncoderPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(header());

    auto *system = new QGroupBox(T::SystemParameters, page);
    auto *sg = new QGridLayout(system);
    m_pmt = MakeEdit(system, QStringLiteral("Edit2"), 4);
    m_pcr = MakeEdit(system, QStringLiteral("Edit3"), 4);
    m_vid = MakeEdit(system, QStringLiteral("Edit4"), 4);
    m_aud = MakeEdit(system, QStringLiteral("Edit5"), 4);
    m_serviceName = MakeEdit(system, QStringLiteral("Edit12"), NameSize);
    m_providerName = MakeEdit(system, QStringLiteral("Edit13"), NameSize);
    m_tsid = MakeEdit(system, QStringLiteral("Edit14"), 5);
    m_serviceId = MakeEdit(system, QStringLiteral("Edit15"), 5);
    m_system = MakeEdit(system, QStringLiteral("Edit8"), 5);
    m_packetSize = MakeList(system, QStringLiteral("ComboBox8"), T::PacketSizeItems);
    AddProgramRows(sg, {m_pmt, m_pcr, m_vid, m_aud, m_serviceName, m_providerName, m_tsid, m_serviceId});
    m_systemLabel = AddRow(sg, 4, 0, T::SystemBitrate, m_system);
    m_kbpsLabel = new QLabel(T::Kbps, system);
    sg->addWidget(m_kbpsLabel, 4, 4);
    m_packetSizeLabel = AddRow(sg, 4, 2, T::PacketSize, m_packetSize);
    layout->addWidget(system);

    auto *video = new QGroupBox(T::VideoParameters, page);
    auto *vg = new QGridLayout(video);
    m_videoInput = MakeList(video, QStringLiteral("ComboBox1"), T::VideoInputItems);
    m_resolution = MakeList(video, QStringLiteral("ComboBox9"), T::ResolutionItems);
    m_resolution->setEnabled(false);
    m_videoMode = MakeList(video, QStringLiteral("ComboBox6"), T::VideoModeItems);
    m_gop = MakeList(video, QStringLiteral("ComboBox23"), T::GOPItems);
    m_average = MakeEdit(video, QStringLiteral("Edit6"), 5);
    m_maximum = MakeEdit(video, QStringLiteral("Edit1"), 5);
    m_minimum = MakeEdit(video, QStringLiteral("Edit7"), 5);
    AddRow(vg, 0, 0, T::VideoInput, m_videoInput);
    AddRow(vg, 0, 2, T::VideoResolution, m_resolution);
    AddRow(vg, 1, 0, T::VideoMode, m_videoMode);
    m_gopLabel = AddRow(vg, 1, 2, T::VideoGOP, m_gop);
    AddRow(vg, 2, 0, T::VideoAverageBitrate, m_average);
    m_maximumLabel = AddRow(vg, 2, 2, T::VideoMaxBitrate, m_maximum);
    m_minimumLabel = AddRow(vg, 3, 0, T::VideoMinBitrate, m_minimum);
    layout->addWidget(video);

    auto *audio = new QGroupBox(T::AudioParameters, page);
    auto *ag = new QGridLayout(audio);
    m_audioInput = MakeList(audio, QStringLiteral("ComboBox5"), T::AudioInputItems);
    m_audioGain = MakeList(audio, QStringLiteral("ComboBox2"), T::AudioGainItems);
    m_audioBitrate = MakeList(audio, QStringLiteral("ComboBox4"), T::AudioBitrateItems);
    m_audioFormat = MakeList(audio, QStringLiteral("ComboBox3"), T::AudioFormatItemsOld);
    AddRow(ag, 0, 0, T::AudioInput, m_audioInput);
    AddRow(ag, 0, 2, T::AudioGain, m_audioGain);
    AddRow(ag, 1, 0, T::AudioBitrate, m_audioBitrate);
    AddRow(ag, 1, 2, T::AudioFormat, m_audioFormat);
    layout->addWidget(audio);
    layout->addStretch(1);
}

void TFrmHDEnc::buildIPPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    auto *stream = new QGroupBox(TsIpTexts::TSIPParameters, page);
    auto *sg = new QGridLayout(stream);
    m_streamIP = MakeIPEdit(stream, QStringLiteral("IPEdit1"));
    m_streamMask = MakeIPEdit(stream, QStringLiteral("IPEdit2"));
    m_streamGateway = MakeIPEdit(stream, QStringLiteral("IPEdit3"));
    m_destIP = MakeIPEdit(stream, QStringLiteral("IPEdit4"));
    m_streamMac = MakeMacEdit(stream, QStringLiteral("MaskEdit1"), false);
    m_protocol = MakeList(stream, QStringLiteral("ComboBox10"), T::ProtocolItems);
    m_igmp = MakeList(stream, QStringLiteral("ComboBox7"), T::IGMPItems);
    m_fecOffset = MakeList(stream, QStringLiteral("ComboBox12"), T::FECItems);
    m_fecNA = MakeList(stream, QStringLiteral("ComboBox11"), T::FECItems);
    m_destPort = MakeEdit(stream, QStringLiteral("Edit16"), 5);
    AddRow(sg, 0, 0, TsIpTexts::StreamIP, m_streamIP);
    AddRow(sg, 0, 2, TsIpTexts::StreamNetMask, m_streamMask);
    AddRow(sg, 1, 0, TsIpTexts::StreamGateway, m_streamGateway);
    AddRow(sg, 1, 2, TsIpTexts::StreamMAC, m_streamMac);
    AddRow(sg, 2, 0, TsIpTexts::Protocol, m_protocol);
    AddRow(sg, 2, 2, EncIPTexts::IGMP, m_igmp);
    AddRow(sg, 3, 0, TsIpTexts::DestinationIP, m_destIP);
    AddRow(sg, 3, 2, TsIpTexts::DestinationPort, m_destPort);
    m_fecOffsetLabel = AddRow(sg, 4, 0, T::FECColumnOffset, m_fecOffset);
    m_fecNALabel = AddRow(sg, 4, 2, T::FECColumnNA, m_fecNA);
    layout->addWidget(stream);

    auto *host = new QGroupBox(TsIpTexts::HostIPParameters, page);
    auto *hg = new QGridLayout(host);
    m_hostIP = MakeIPEdit(host, QStringLiteral("IPEdit5"), true);
    m_hostMask = MakeIPEdit(host, QStringLiteral("IPEdit6"), true);
    m_hostGateway = MakeIPEdit(host, QStringLiteral("IPEdit7"), true);
    m_alarmIP = MakeIPEdit(host, QStringLiteral("IPEdit8"));
    m_hostMac = MakeMacEdit(host, QStringLiteral("MaskEdit2"), true);
    AddRow(hg, 0, 0, TsIpTexts::HostIP, m_hostIP);
    AddRow(hg, 0, 2, TsIpTexts::HostNetMask, m_hostMask);
    AddRow(hg, 1, 0, TsIpTexts::HostGateway, m_hostGateway);
    AddRow(hg, 1, 2, TsIpTexts::HostMAC, m_hostMac);
    AddRow(hg, 2, 0, TsIpTexts::AlarmIP, m_alarmIP);
    layout->addWidget(host);
    layout->addStretch(1);
}

// ---- show ------------------------------------------------------------------------

bool TFrmHDEnc::showBlocks(const LoadResult &load)
{
    const TDevicenode *node = deviceNode();
    const std::optional<QByteArray> &hd = load.slot[1];
    const std::optional<THDEncParam> record = hd ? Decode(*hd) : std::nullopt;
    const std::optional<QByteArray> &ip = load.slot[2];
    if (!node || !record || (ip && !encip::Decode(*ip)))
        return false;
    m_gates = GatesOf(node->SoftwareVersion, node->HardwareVersion);
    m_hdBlock = *hd;
    m_record = *record;
    // A device of hardware "1.1.3" has no IP block; without one there is no IP page.
    m_ipBlock = m_gates.hw113 ? std::nullopt : ip;

    m_showing = true;
    ReportProgress(T::ShowingEncoderParam, deviceName(), 0.6);
    showLists();
    showChannel();
    const bool hasIP = m_ipBlock.has_value();
    m_pages->setTabVisible(m_pages->indexOf(m_ipPage), hasIP);
    if (hasIP) {
        ReportProgress(T::ShowingIPParam, deviceName(), 0.9);
        showIPParam();
    }
    m_showing = false;
    return true;
}

void TFrmHDEnc::showLists()
{
    const Gates &g = m_gates;
    Refill(m_audioFormat, AudioFormatItems(g));
    SelectText(m_audioFormat, hdvalues::AudioFormatName(m_record.AudioFormat, g.audioFormatVariant).value_or(QString()));
    Refill(m_protocol, ProtocolItems(g));
    for (QWidget *w : std::initializer_list<QWidget *>{m_fecOffsetLabel, m_fecNALabel, m_fecOffset, m_fecNA})
        w->setVisible(g.proMpeg);
    m_packetSize->setVisible(g.packetSize);
    m_packetSizeLabel->setVisible(g.packetSize);
    SelectIndex(m_packetSize, g.packetSize ? m_record.PacketSize - 1 : 0);
    for (QWidget *w : std::initializer_list<QWidget *>{m_gopLabel, m_gop, m_systemLabel, m_kbpsLabel, m_system})
        w->setVisible(g.gopAndSystem);
    if (g.gopAndSystem) {
        SelectText(m_gop, hdvalues::CodeToText(m_record.GOP, hdvalues::GOPKind).value_or(QString()));
        m_system->setText(QString::number(m_record.SystemBitrate));
    } else {
        m_gop->setCurrentIndex(0);
    }
    Refill(m_videoInput, VideoInputItems(g));
    Refill(m_audioInput, AudioInputItems(g));
}

void TFrmHDEnc::showChannel()
{
    const THDEncParam &r = m_record;
    m_pmt->setText(QString::number(r.PMTPID));
    m_pcr->setText(QString::number(r.PCRPID));
    m_vid->setText(QString::number(r.VideoPID));
    m_aud->setText(QString::number(r.AudioPID));
    m_serviceName->setText(NameText(r.ServiceName));
    m_providerName->setText(NameText(r.ProviderName));
    m_tsid->setText(QString::number(r.TSID));
    m_serviceId->setText(QString::number(r.ServiceID));
    ReportProgress(T::ShowingEncoderParam, deviceName(), 0.7);
    SelectIndex(m_videoInput, int(r.VideoInput) - 1);
    SelectIndex(m_resolution, r.VideoResolution);
    m_average->setText(QString::number(r.VideoAverageBitrate));
    m_maximum->setText(QString::number(r.VideoMaxBitrate));
    m_minimum->setText(QString::number(r.VideoMinBitrate));
    SelectIndex(m_videoMode, r.VideoMode);
    videoModeChanged();
    ReportProgress(T::ShowingEncoderParam, deviceName(), 0.8);
    SelectText(m_audioBitrate, QString::number(r.AudioBitrate));
    SelectIndex(m_audioInput, int(r.AudioInput) - 1);
    SelectIndex(m_audioGain, r.AudioGain);
}

void TFrmHDEnc::showIPParam()
{
    const encip::TEncIPParam ip = *encip::Decode(*m_ipBlock);
    SelectIndex(m_protocol, ip.Protocol);
    setFECEnabled(ip.Protocol == 2);
    // A stored FEC value outside 4..16 shows the first item.
    m_fecOffset->setCurrentIndex(std::max(0, hdvalues::FECIndex(ip.FECColumnOffset)));
    m_fecNA->setCurrentIndex(std::max(0, hdvalues::FECIndex(ip.FECColumnNA)));
    m_destIP->SetIPString(IPToString(ip.DestIP));
    m_destPort->setText(QString::number(ip.DestPort));
    m_streamIP->SetIPString(IPToString(ip.StreamIP));
    m_streamMask->SetIPString(IPToString(ip.StreamNetMask));
    m_streamGateway->SetIPString(IPToString(ip.StreamGateway));
    m_streamMac->setText(MacText(ip.StreamMAC));
    m_hostIP->SetIPString(IPBytesText(m_record.HostIP));
    m_hostMask->SetIPString(IPBytesText(m_record.HostNetMask));
    m_hostGateway->SetIPString(IPBytesText(m_record.HostGateway));
    m_hostMac->setText(MacText(m_record.HostMAC));
    m_alarmIP->SetIPString(IPBytesText(m_record.AlarmIP));
    SelectIndex(m_igmp, ip.IGMP);
}

void TFrmHDEnc::videoModeChanged()
{
    EnableAll({m_maximumLabel, m_maximum, m_minimumLabel, m_minimum}, m_videoMode->currentIndex() == 1);
}

void TFrmHDEnc::setFECEnabled(bool enabled)
{
    EnableAll({m_fecOffsetLabel, m_fecNALabel, m_fecOffset, m_fecNA}, enabled);
}

void TFrmHDEnc::protocolChanged()
{
    const bool proMpeg = m_protocol->currentIndex() == 2;
    setFECEnabled(proMpeg);
    if (proMpeg && m_ipBlock) {
        // Chosen by hand: the stored values, without the guard of the show.
        const encip::TEncIPParam ip = *encip::Decode(*m_ipBlock);
        m_fecOffset->setCurrentIndex(hdvalues::FECIndex(ip.FECColumnOffset));
        m_fecNA->setCurrentIndex(hdvalues::FECIndex(ip.FECColumnNA));
    }
}

// ---- field checks ----------------------------------------------------------------

QLineEdit *TFrmHDEnc::editOf(HDField field) const
{
    switch (field) {
    case HDField::PMTPID: return m_pmt;
    case HDField::PCRPID: return m_pcr;
    case HDField::VideoPID: return m_vid;
    case HDField::AudioPID: return m_aud;
    case HDField::Average: return m_average;
    case HDField::Minimum: return m_minimum;
    case HDField::Maximum: return m_maximum;
    case HDField::ServiceName: return m_serviceName;
    case HDField::ProviderName: return m_providerName;
    case HDField::TSID: return m_tsid;
    case HDField::ServiceID: return m_serviceId;
    case HDField::SystemBitrate: return m_system;
    }
    return nullptr;
}

QString TFrmHDEnc::storedText(HDField field) const
{
    const THDEncParam &r = m_record;
    switch (field) {
    case HDField::PMTPID: return QString::number(r.PMTPID);
    case HDField::PCRPID: return QString::number(r.PCRPID);
    case HDField::VideoPID: return QString::number(r.VideoPID);
    case HDField::AudioPID: return QString::number(r.AudioPID);
    case HDField::Average: return QString::number(r.VideoAverageBitrate);
    case HDField::Minimum: return QString::number(r.VideoMinBitrate);
    case HDField::Maximum: return QString::number(r.VideoMaxBitrate);
    case HDField::ServiceName: return NameText(r.ServiceName);
    case HDField::ProviderName: return NameText(r.ProviderName);
    case HDField::TSID: return QString::number(r.TSID);
    case HDField::ServiceID: return QString::number(r.ServiceID);
    case HDField::SystemBitrate: return QString::number(r.SystemBitrate);
    }
    return {};
}

void TFrmHDEnc::checkAverageOnExit()
{
    const FieldResult result = CheckAverageOnExit(m_average->text());
    if (result.ok())
        return;
    showFieldMessage(result.message);
    m_average->setText(storedText(HDField::Average));
}

bool TFrmHDEnc::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_average && event->type() == QEvent::FocusOut && !m_hdBlock.isEmpty())
        checkAverageOnExit();
    return DeviceFrame::eventFilter(watched, event);
}

// ---- apply -----------------------------------------------------------------------

HDEncInput TFrmHDEnc::input() const
{
    HDEncInput in;
    in.pmtPid = m_pmt->text();
    in.pcrPid = m_pcr->text();
    in.videoPid = m_vid->text();
    in.audioPid = m_aud->text();
    in.average = m_average->text();
    in.minimum = m_minimum->text();
    in.maximum = m_maximum->text();
    in.serviceName = m_serviceName->text();
    in.providerName = m_providerName->text();
    in.tsid = m_tsid->text();
    in.serviceId = m_serviceId->text();
    in.systemBitrate = m_system->text();
    in.videoMode = m_videoMode->currentIndex();
    in.videoInput = m_videoInput->currentIndex();
    in.audioInput = m_audioInput->currentIndex();
    in.audioGain = m_audioGain->currentIndex();
    in.packetSize = m_packetSize->currentIndex();
    in.audioBitrateText = m_audioBitrate->currentText();
    in.audioFormatText = m_audioFormat->currentText();
    in.gopText = m_gop->currentText();
    return in;
}

HDEncIPInput TFrmHDEnc::ipInput() const
{
    HDEncIPInput ip;
    ip.protocol = m_protocol->currentIndex();
    ip.igmp = m_igmp->currentIndex();
    ip.fecOffset = m_fecOffset->currentIndex();
    ip.fecNA = m_fecNA->currentIndex();
    ip.destIP = FieldsOf(m_destIP);
    ip.streamIP = FieldsOf(m_streamIP);
    ip.streamNetMask = FieldsOf(m_streamMask);
    ip.streamGateway = FieldsOf(m_streamGateway);
    ip.alarmIP = FieldsOf(m_alarmIP);
    ip.destPort = m_destPort->text();
    ip.macText = m_streamMac->displayText();
    return ip;
}

bool TFrmHDEnc::apply()
{
    if (m_hdBlock.isEmpty())
        return false;
    const HDEncApply result = CheckHDEncApply(m_hdBlock, m_ipBlock, input(), ipInput(), m_gates);
    for (const QString &message : result.messages)
        showFieldMessage(message);
    for (HDField field : result.restore)
        editOf(field)->setText(storedText(field));
    if (!result.ok)
        return false;
    for (const QString &group : result.badMacGroups)
        HexStrToBytes(group);  // shows "Invalid Hex String!:" with the group
    m_hdBlock = result.hdBlock;
    m_ipBlock = result.ipBlock;
    m_record = *Decode(m_hdBlock);
    StartOptions options;
    options.progressWord = T::SettingEncoderParam;
    return startFrameOperation(HDEncApplyArgs(m_hdBlock, m_ipBlock), options);
}

OperationArgs TFrmHDEnc::backupArgs() const
{
    return EncoderBackupArgs(QStringLiteral("HDEnc"), {m_hdBlock, m_ipBlock.value_or(QByteArray())});
}
