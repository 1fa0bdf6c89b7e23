#include "devices/encoder/sdencoderwindow.h"

#include "core/backup/backupreaders.h"
#include "core/windows/formutils.h"
#include "core/messages/mainmessages.h"
#include "devices/common/frametexts.h"
#include "devices/common/tsoverip.h"
#include "devices/encoder/hdencform.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace sdenc;
using hdform::AddButtonRow;
using hdform::FieldsOf;
using hdform::SelectIndex;

namespace {

// A label and its control on one row of a grid.
void AddRow(QGridLayout *grid, int row, int col, QLabel *label, QWidget *control)
{
    grid->addWidget(label, row, col);
    grid->addWidget(control, row, col + 1);
}

}  // namespace

TFrmEncoder::TFrmEncoder(QWidget *parent) : DeviceFrame(parent)
{
    setObjectName(EncWindowTexts::FormName);
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    auto *encoderPage = new QWidget;
    m_ipPage = new QWidget;
    m_pages->addTab(encoderPage, EncWindowTexts::EncoderPage);
    m_pages->addTab(m_ipPage, TsIpTexts::IPParameters);
    buildEncoderPage(encoderPage);
    buildIPPage(m_ipPage);
    layout->addWidget(m_pages, 1);

    m_apply = makeButton(EncWindowTexts::Apply, this);
    m_refresh = makeRefreshButton(this);
    AddButtonRow(layout, m_apply, QStringLiteral("BitBtn5"), m_refresh, EncWindowTexts::Refresh);
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });

    // Form order of the lists (every one is checked for a selection).
    m_lists = {m_videoInput, m_videoFormat, m_audioInput, m_audioBitrate, m_sampleRate, m_rateMode,
               m_layer,      m_audioMode,   m_resolution, m_protocol,     m_igmp,       m_packetSize};

    using F = EncField;
    const auto check = [this](QLineEdit *edit, const IntegerField &field, F which) {
        addExitCheck(edit, field, [this, which] { return storedText(which); });
    };
    const ChannelRules rules = EncoderRules(QString());
    check(m_systemBitrate, rules.systemBitrate, F::SystemBitrate);
    check(m_pmtPid, PidField(EncTexts::PMTPID, {}), F::PMTPID);
    check(m_pcrPid, PidField(EncTexts::PCRPID, {}), F::PCRPID);
    check(m_vidPid, PidField(EncTexts::VIDPID, {}), F::VideoPID);
    check(m_audPid, PidField(EncTexts::AUDPID, {}), F::AudioPID);
    check(m_videoBitrate, rules.videoBitrate, F::VideoBitrate);
    check(m_tsid, IdField(EncTexts::TSID), F::TSID);
    check(m_serviceId, IdField(EncTexts::ServiceID), F::ServiceID);
}

QLineEdit *TFrmEncoder::addEdit(const QString &name, int maxLength, bool digitsOnly)
{
    QLineEdit *edit = hdform::MakeEdit(this, name, maxLength);
    if (digitsOnly)
        filterKeys(edit, KeyFilterDecimal);
    return edit;
}

QComboBox *TFrmEncoder::addCombo(const QString &name, const QStringList &items)
{
    return hdform::MakeList(this, name, items);
}

void TFrmEncoder::buildEncoderPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(header());

    auto *system = new QGroupBox(EncTexts::SystemParameters, page);
    auto *sg = new QGridLayout(system);
    m_systemBitrate = addEdit(QStringLiteral("Edit1"), 5, true);
    m_pmtPid = addEdit(QStringLiteral("Edit2"), 4, true);
    m_pcrPid = addEdit(QStringLiteral("Edit3"), 4, true);
    m_vidPid = addEdit(QStringLiteral("Edit4"), 4, true);
    m_audPid = addEdit(QStringLiteral("Edit5"), 4, true);
    m_rateMode = addCombo(QStringLiteral("ComboBox6"), EncTexts::RateModeItems);
    m_packetSize = addCombo(QStringLiteral("ComboBox12"), EncTexts::PacketSizeItems);
    m_serviceName = addEdit(QStringLiteral("Edit12"), NameSize, false);
    m_providerName = addEdit(QStringLiteral("Edit13"), NameSize, false);
    m_tsid = addEdit(QStringLiteral("Edit14"), 5, true);
    m_serviceId = addEdit(QStringLiteral("Edit15"), 5, true);
    m_packetSizeLabel = new QLabel(EncTexts::PacketSize, system);
    m_nameIdLabels = {new QLabel(EncTexts::ServiceName, system), new QLabel(EncTexts::ServiceProviderName, system),
                      new QLabel(EncTexts::TSID, system), new QLabel(EncTexts::ServiceID, system)};
    AddRow(sg, 0, 0, new QLabel(EncTexts::SystemBitrate + QStringLiteral(" (") + EncTexts::Kbps + ')', system),
           m_systemBitrate);
    AddRow(sg, 0, 2, new QLabel(EncTexts::OutputMode, system), m_rateMode);
    AddRow(sg, 1, 0, new QLabel(EncTexts::PMTPID, system), m_pmtPid);
    AddRow(sg, 1, 2, new QLabel(EncTexts::PCRPID, system), m_pcrPid);
    AddRow(sg, 2, 0, new QLabel(EncTexts::VIDPID, system), m_vidPid);
    AddRow(sg, 2, 2, new QLabel(EncTexts::AUDPID, system), m_audPid);
    AddRow(sg, 3, 0, m_nameIdLabels[0], m_serviceName);
    AddRow(sg, 3, 2, m_nameIdLabels[1], m_providerName);
    AddRow(sg, 4, 0, m_nameIdLabels[2], m_tsid);
    AddRow(sg, 4, 2, m_nameIdLabels[3], m_serviceId);
    AddRow(sg, 5, 0, m_packetSizeLabel, m_packetSize);
    layout->addWidget(system);

    auto *video = new QGroupBox(EncTexts::VideoParameters, page);
    auto *vg = new QGridLayout(video);
    m_videoInput = addCombo(QStringLiteral("ComboBox1"), EncTexts::VideoInputItems);
    m_videoFormat = addCombo(QStringLiteral("ComboBox2"), EncTexts::VideoFormatItems);
    m_resolution = addCombo(QStringLiteral("ComboBox9"), EncTexts::ResolutionItems);
    m_videoBitrate = addEdit(QStringLiteral("Edit6"), 0, true);
    m_brightness = addEdit(QStringLiteral("Edit7"), 2, true);
    m_contrast = addEdit(QStringLiteral("Edit8"), 2, true);
    m_saturation = addEdit(QStringLiteral("Edit9"), 2, true);
    m_hue = addEdit(QStringLiteral("Edit10"), 2, true);
    AddRow(vg, 0, 0, new QLabel(EncTexts::VideoInput, video), m_videoInput);
    AddRow(vg, 0, 2, new QLabel(EncTexts::VideoFormat, video), m_videoFormat);
    AddRow(vg, 1, 0, new QLabel(EncTexts::VideoResolution, video), m_resolution);
    AddRow(vg, 1, 2, new QLabel(EncTexts::VideoBitrate + QStringLiteral(" (") + EncTexts::Kbps + ')', video),
           m_videoBitrate);
    AddRow(vg, 2, 0, new QLabel(EncTexts::VideoBrightness, video), m_brightness);
    AddRow(vg, 2, 2, new QLabel(EncTexts::VideoContrast, video), m_contrast);
    AddRow(vg, 3, 0, new QLabel(EncTexts::VideoSaturation, video), m_saturation);
    AddRow(vg, 3, 2, new QLabel(EncTexts::VideoHue, video), m_hue);
    layout->addWidget(video);

    auto *audio = new QGroupBox(EncTexts::AudioParameters, page);
    auto *ag = new QGridLayout(audio);
    m_audioInput = addCombo(QStringLiteral("ComboBox3"), EncTexts::EncoderAudioInputItems);
    m_audioBitrate = addCombo(QStringLiteral("ComboBox4"), EncTexts::AudioBitrateItems);
    m_sampleRate = addCombo(QStringLiteral("ComboBox5"), EncTexts::SampleRateItems);
    m_layer = addCombo(QStringLiteral("ComboBox7"), EncTexts::LayerItems);
    m_audioMode = addCombo(QStringLiteral("ComboBox8"), EncTexts::AudioModeItems);
    m_volume = addEdit(QStringLiteral("Edit11"), 2, true);
    AddRow(ag, 0, 0, new QLabel(EncTexts::AudioInput, audio), m_audioInput);
    AddRow(ag, 0, 2, new QLabel(EncTexts::AudioBitrate + QStringLiteral(" (") + EncTexts::Kbps + ')', audio),
           m_audioBitrate);
    AddRow(ag, 1, 0, new QLabel(EncTexts::AudioSamplingRate + QStringLiteral(" (") + EncTexts::KHz + ')', audio),
           m_sampleRate);
    AddRow(ag, 1, 2, new QLabel(EncTexts::AudioLayer, audio), m_layer);
    AddRow(ag, 2, 0, new QLabel(EncTexts::AudioEsMode, audio), m_audioMode);
    AddRow(ag, 2, 2, new QLabel(EncTexts::AudioVolume, audio), m_volume);
    layout->addWidget(audio);
    layout->addStretch(1);
}

void TFrmEncoder::buildIPPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    const auto ipEdit = [this](const QString &name) {
        auto *edit = new TIPEdit(this);
        edit->setObjectName(name);
        return edit;
    };
    const auto macEdit = [this](const QString &name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setInputMask(TsIpTexts::MacMask);
        return edit;
    };
    auto *stream = new QGroupBox(TsIpTexts::TSIPParameters, page);
    auto *sg = new QGridLayout(stream);
    m_streamIP = ipEdit(QStringLiteral("IPEdit1"));
    m_streamMask = ipEdit(QStringLiteral("IPEdit2"));
    m_streamGateway = ipEdit(QStringLiteral("IPEdit3"));
    m_destIP = ipEdit(QStringLiteral("IPEdit4"));
    m_streamMac = macEdit(QStringLiteral("MaskEdit1"));
    m_protocol = addCombo(QStringLiteral("ComboBox10"), EncIPTexts::ProtocolItems);
    m_igmp = addCombo(QStringLiteral("ComboBox11"), EncIPTexts::IGMPItems);
    m_destPort = addEdit(QStringLiteral("Edit16"), 6, true);
    AddRow(sg, 0, 0, new QLabel(TsIpTexts::StreamIP, stream), m_streamIP);
    AddRow(sg, 0, 2, new QLabel(TsIpTexts::StreamNetMask, stream), m_streamMask);
    AddRow(sg, 1, 0, new QLabel(TsIpTexts::StreamGateway, stream), m_streamGateway);
    AddRow(sg, 1, 2, new QLabel(TsIpTexts::StreamMAC, stream), m_streamMac);
    AddRow(sg, 2, 0, new QLabel(TsIpTexts::Protocol, stream), m_protocol);
    AddRow(sg, 2, 2, new QLabel(EncIPTexts::IGMP, stream), m_igmp);
    AddRow(sg, 3, 0, new QLabel(TsIpTexts::DestinationIP, stream), m_destIP);
    AddRow(sg, 3, 2, new QLabel(TsIpTexts::DestinationPort, stream), m_destPort);
    layout->addWidget(stream);

    auto *host = new QGroupBox(TsIpTexts::HostIPParameters, page);
    auto *hg = new QGridLayout(host);
    m_hostIP = ipEdit(QStringLiteral("IPEdit5"));
    m_hostMask = ipEdit(QStringLiteral("IPEdit6"));
    m_hostGateway = ipEdit(QStringLiteral("IPEdit7"));
    m_alarmIP = ipEdit(QStringLiteral("IPEdit8"));
    m_hostMac = macEdit(QStringLiteral("MaskEdit2"));
    for (TIPEdit *shownOnly : {m_hostIP, m_hostMask, m_hostGateway})
        shownOnly->SetReadOnly(true);
    m_hostMac->setReadOnly(true);
    AddRow(hg, 0, 0, new QLabel(TsIpTexts::HostIP, host), m_hostIP);
    AddRow(hg, 0, 2, new QLabel(TsIpTexts::HostNetMask, host), m_hostMask);
    AddRow(hg, 1, 0, new QLabel(TsIpTexts::HostGateway, host), m_hostGateway);
    AddRow(hg, 1, 2, new QLabel(TsIpTexts::HostMAC, host), m_hostMac);
    AddRow(hg, 2, 0, new QLabel(TsIpTexts::AlarmIP, host), m_alarmIP);
    layout->addWidget(host);
    layout->addStretch(1);
    // Lists of a page that is not shown still pass the selection check.
    m_protocol->setCurrentIndex(0);
    m_igmp->setCurrentIndex(0);
}

// ---- show ------------------------------------------------------------------------

bool TFrmEncoder::showBlocks(const LoadResult &load)
{
    const TDevicenode *node = deviceNode();
    m_version = node ? node->SoftwareVersion : QString();
    const bool hasIP = EncoderHasIP(m_version);
    const std::optional<QByteArray> channel = load.slot[1];
    const std::optional<TEncChannelParam> record = channel ? Decode(*channel) : std::nullopt;
    const std::optional<QByteArray> ip = hasIP ? load.slot[2] : std::nullopt;
    if (!record || (hasIP && (!ip || !encip::Decode(*ip))))
        return false;
    m_channelBlock = *channel;
    m_record = *record;
    m_ipBlock = ip;

    ReportProgress(EncWindowTexts::ShowingEncoderParam, deviceName(), 0.6);
    m_videoInput->clear();
    m_videoInput->addItems(hasIP ? EncTexts::VideoInputItemsNew : EncTexts::VideoInputItems);
    showChannel();
    showNamesAndIds(m_version);
    m_packetSize->setVisible(hasIP);
    m_packetSizeLabel->setVisible(hasIP);
    if (hasIP)
        SelectIndex(m_packetSize, m_record.PacketSize - 1);
    else
        m_packetSize->setCurrentIndex(0);
    m_pages->setTabVisible(m_pages->indexOf(m_ipPage), hasIP);
    if (hasIP) {
        ReportProgress(EncWindowTexts::ShowingIPParam, deviceName(), 0.9);
        showIPParam();
    }
    return true;
}

void TFrmEncoder::showChannel()
{
    const TEncChannelParam &r = m_record;
    m_systemBitrate->setText(QString::number(r.SystemBitrate));
    m_pmtPid->setText(QString::number(r.PMTPID));
    m_pcrPid->setText(QString::number(r.PCRPID));
    m_vidPid->setText(QString::number(r.VideoPID));
    m_audPid->setText(QString::number(r.AudioPID));
    SelectIndex(m_rateMode, r.RateMode);
    ReportProgress(EncWindowTexts::ShowingEncoderParam, deviceName(), 0.7);
    SelectIndex(m_videoInput, r.VideoInput);
    SelectIndex(m_videoFormat, r.VideoFormat);
    m_videoBitrate->setText(QString::number(r.VideoBitrate));
    m_brightness->setText(QString::number(r.Brightness));
    m_contrast->setText(QString::number(r.Contrast));
    m_saturation->setText(QString::number(r.Saturation));
    m_hue->setText(QString::number(r.Hue));
    SelectIndex(m_resolution, r.VideoResolution);
    ReportProgress(EncWindowTexts::ShowingEncoderParam, deviceName(), 0.8);
    m_audioBitrate->setCurrentIndex(AudioBitrateIndex(r.AudioBitrate));
    SelectIndex(m_audioInput, int(r.AudioInput) - 1);
    SelectIndex(m_layer, r.AudioLayer);
    SelectIndex(m_sampleRate, r.AudioSampleRate);
    SelectIndex(m_audioMode, r.AudioMode);
    m_volume->setText(QString::number(r.AudioVolume));
}

void TFrmEncoder::showNamesAndIds(const QString &version)
{
    const bool names = EncoderHasNames(version);
    const bool ids = EncoderHasIds(version);
    m_nameIdLabels[0]->setEnabled(names);
    m_nameIdLabels[1]->setEnabled(names);
    m_serviceName->setEnabled(names);
    m_providerName->setEnabled(names);
    m_nameIdLabels[2]->setEnabled(ids);
    m_nameIdLabels[3]->setEnabled(ids);
    m_tsid->setEnabled(ids);
    m_serviceId->setEnabled(ids);
    m_serviceName->setText(names ? NameText(m_record.ServiceName) : QString());
    m_providerName->setText(names ? NameText(m_record.ProviderName) : QString());
    m_tsid->setText(ids ? QString::number(m_record.TSID) : QString());
    m_serviceId->setText(ids ? QString::number(m_record.ServiceID) : QString());
}

void TFrmEncoder::showIPParam()
{
    const encip::TEncIPParam ip = *encip::Decode(*m_ipBlock);
    SelectIndex(m_protocol, ip.Protocol);
    m_destIP->SetIPString(IPToString(ip.DestIP));
    m_streamIP->SetIPString(IPToString(ip.StreamIP));
    m_streamMask->SetIPString(IPToString(ip.StreamNetMask));
    m_streamGateway->SetIPString(IPToString(ip.StreamGateway));
    m_destPort->setText(QString::number(ip.DestPort));
    m_streamMac->setText(MacText(ip.StreamMAC));
    m_hostIP->SetIPString(IPBytesText(m_record.HostIP));
    m_hostMask->SetIPString(IPBytesText(m_record.HostNetMask));
    m_hostGateway->SetIPString(IPBytesText(m_record.HostGateway));
    m_alarmIP->SetIPString(IPBytesText(m_record.AlarmIP));
    m_hostMac->setText(MacText(m_record.HostMAC));
    SelectIndex(m_igmp, ip.IGMP);
}

// ---- apply -----------------------------------------------------------------------

ChannelInput TFrmEncoder::channelInput() const
{
    ChannelInput in;
    in.systemBitrate = m_systemBitrate->text();
    in.pmtPid = m_pmtPid->text();
    in.pcrPid = m_pcrPid->text();
    in.videoPid = m_vidPid->text();
    in.audioPid = m_audPid->text();
    in.videoBitrate = m_videoBitrate->text();
    in.brightness = m_brightness->text();
    in.contrast = m_contrast->text();
    in.saturation = m_saturation->text();
    in.hue = m_hue->text();
    in.audioVolume = m_volume->text();
    in.audioBitrateText = m_audioBitrate->currentText();
    in.rateMode = m_rateMode->currentIndex();
    in.videoInput = m_videoInput->currentIndex();
    in.videoFormat = m_videoFormat->currentIndex();
    in.videoResolution = m_resolution->currentIndex();
    in.audioBitrate = m_audioBitrate->currentIndex();
    in.audioInput = m_audioInput->currentIndex();
    in.audioLayer = m_layer->currentIndex();
    in.audioSampleRate = m_sampleRate->currentIndex();
    in.audioMode = m_audioMode->currentIndex();
    in.packetSize = m_packetSize->currentIndex();
    in.serviceName = m_serviceName->text();
    in.providerName = m_providerName->text();
    in.tsid = m_tsid->text();
    in.serviceId = m_serviceId->text();
    return in;
}

EncoderIPInput TFrmEncoder::ipInput() const
{
    EncoderIPInput ip;
    ip.protocol = m_protocol->currentIndex();
    ip.igmp = m_igmp->currentIndex();
    ip.destIP = FieldsOf(m_destIP);
    ip.streamIP = FieldsOf(m_streamIP);
    ip.streamNetMask = FieldsOf(m_streamMask);
    ip.streamGateway = FieldsOf(m_streamGateway);
    ip.alarmIP = FieldsOf(m_alarmIP);
    ip.destPort = m_destPort->text();
    ip.macText = m_streamMac->displayText();
    return ip;
}

QString TFrmEncoder::storedText(EncField field) const
{
    const TEncChannelParam &r = m_record;
    switch (field) {
    case EncField::SystemBitrate: return QString::number(r.SystemBitrate);
    case EncField::PMTPID: return QString::number(r.PMTPID);
    case EncField::PCRPID: return QString::number(r.PCRPID);
    case EncField::VideoPID: return QString::number(r.VideoPID);
    case EncField::AudioPID: return QString::number(r.AudioPID);
    case EncField::VideoBitrate: return QString::number(r.VideoBitrate);
    case EncField::AudioBitrate: return QString::number(r.AudioBitrate);
    case EncField::ServiceName: return NameText(r.ServiceName);
    case EncField::ProviderName: return NameText(r.ProviderName);
    case EncField::TSID: return QString::number(r.TSID);
    case EncField::ServiceID: return QString::number(r.ServiceID);
    }
    return {};
}

void TFrmEncoder::restore(EncField field)
{
    switch (field) {
    case EncField::SystemBitrate: m_systemBitrate->setText(storedText(field)); break;
    case EncField::PMTPID: m_pmtPid->setText(storedText(field)); break;
    case EncField::PCRPID: m_pcrPid->setText(storedText(field)); break;
    case EncField::VideoPID: m_vidPid->setText(storedText(field)); break;
    case EncField::AudioPID: m_audPid->setText(storedText(field)); break;
    case EncField::VideoBitrate: m_videoBitrate->setText(storedText(field)); break;
    case EncField::AudioBitrate: m_audioBitrate->setCurrentIndex(AudioBitrateIndex(m_record.AudioBitrate)); break;
    case EncField::ServiceName: m_serviceName->setText(storedText(field)); break;
    case EncField::ProviderName: m_providerName->setText(storedText(field)); break;
    case EncField::TSID: m_tsid->setText(storedText(field)); break;
    case EncField::ServiceID: m_serviceId->setText(storedText(field)); break;
    }
}

bool TFrmEncoder::apply()
{
    if (m_channelBlock.isEmpty())
        return false;
    const EncoderApply result = CheckEncoderApply(m_channelBlock, m_ipBlock, channelInput(), ipInput(), m_version);
    for (const QString &message : result.messages)
        showFieldMessage(message);
    for (EncField field : result.restore)
        restore(field);
    if (!result.ok)
        return false;
    for (const QString &group : result.badMacGroups)
        HexStrToBytes(group);  // shows "Invalid Hex String!:" with the group
    m_channelBlock = result.channelBlock;
    m_ipBlock = result.ipBlock;
    m_record = *Decode(m_channelBlock);
    StartOptions options;
    options.progressWord = EncWindowTexts::SettingEncoderParam;
    return startFrameOperation(EncoderApplyArgs(m_channelBlock, m_ipBlock), options);
}

OperationArgs TFrmEncoder::backupArgs() const
{
    return EncoderBackupArgs(QStringLiteral("Enc"), {m_channelBlock, m_ipBlock.value_or(QByteArray())});
}
