#include "devices/encoder/encchannelpage.h"

#include "core/windows/formutils.h"
#include "core/messages/mainmessages.h"
#include "devices/common/frametexts.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace sdenc;

namespace {
void Row(QGridLayout *g, int row, int col, const QString &caption, QWidget *control, QLabel **label = nullptr)
{
    auto *l = new QLabel(caption, control->parentWidget());
    g->addWidget(l, row, col);
    g->addWidget(control, row, col + 1);
    if (label)
        *label = l;
}
void Select(QComboBox *box, int index) { box->setCurrentIndex(ListIndex(index, box->count())); }
}  // namespace

TEncChannelPage::TEncChannelPage(int channel, QWidget *parent) : QWidget(parent), m_channel(channel)
{
    using namespace EncTexts;
    auto *layout = new QVBoxLayout(this);
    auto *system = new QGroupBox(SystemParameters, this);
    auto *video = new QGroupBox(VideoParameters, this);
    auto *audio = new QGroupBox(AudioParameters, this);
    auto *sg = new QGridLayout(system);
    auto *vg = new QGridLayout(video);
    auto *ag = new QGridLayout(audio);

    m_system = edit(4, true);
    m_pmt = edit(4, false);
    m_pcr = edit(4, false);
    m_vid = edit(4, false);
    m_aud = edit(4, false);
    m_rateMode = list(RateModeItems);
    m_video = edit(4, true);
    m_brightness = edit(2, true);
    m_contrast = edit(2, true);
    m_saturation = edit(2, true);
    m_hue = edit(2, true);
    m_videoInput = list(VideoInputItems);
    m_videoFormat = list(VideoFormatItems);
    m_resolution = list(ResolutionItems);
    m_audioInput = list(PageAudioInputItems);
    m_audioBitrate = list(AudioBitrateItems);
    m_sampleRate = list(SampleRateItems);
    m_layer = list(LayerItems);
    m_audioMode = list(AudioModeItems);
    m_volume = edit(2, true);

    Row(sg, 0, 0, SystemBitrate + QStringLiteral(" (") + Kbps + ')', m_system);
    Row(sg, 0, 2, OutputMode, m_rateMode);
    Row(sg, 1, 0, PMTPID, m_pmt, &m_pidLabels[0]);
    Row(sg, 1, 2, PCRPID, m_pcr, &m_pidLabels[1]);
    Row(sg, 2, 0, VIDPID, m_vid, &m_pidLabels[2]);
    Row(sg, 2, 2, AUDPID, m_aud, &m_pidLabels[3]);
    QLabel *hidden = nullptr;
    Row(vg, 0, 0, VideoInput, m_videoInput, &hidden);
    hidden->hide();
    m_videoInput->hide();
    Row(vg, 0, 2, VideoFormat, m_videoFormat);
    Row(vg, 1, 0, VideoResolution, m_resolution);
    Row(vg, 1, 2, VideoBitrate + QStringLiteral(" (") + Kbps + ')', m_video);
    Row(vg, 2, 0, VideoBrightness, m_brightness, &m_pictureLabels[0]);
    Row(vg, 2, 2, VideoContrast, m_contrast, &m_pictureLabels[1]);
    Row(vg, 3, 0, VideoSaturation, m_saturation, &m_pictureLabels[2]);
    Row(vg, 3, 2, VideoHue, m_hue, &m_pictureLabels[3]);
    Row(ag, 0, 0, AudioInput, m_audioInput, &hidden);
    m_audioInputLabel = hidden;
    hidden->hide();
    m_audioInput->hide();
    Row(ag, 0, 2, AudioBitrate + QStringLiteral(" (") + Kbps + ')', m_audioBitrate);
    Row(ag, 1, 0, AudioSamplingRate + QStringLiteral(" (") + KHz + ')', m_sampleRate);
    Row(ag, 1, 2, AudioLayer, m_layer);
    Row(ag, 2, 0, AudioEsMode, m_audioMode);
    Row(ag, 2, 2, AudioVolume, m_volume);
    layout->addWidget(system);
    layout->addWidget(video);
    layout->addWidget(audio);

    m_apply = new TxpBitBtn(this);
    m_apply->SetCaption(FrameTexts::Apply);
    layout->addWidget(m_apply, 0, Qt::AlignRight);
    layout->addStretch(1);
    connect(m_apply, &QPushButton::clicked, this, [this] { emit applyClicked(m_channel); });
}

QLineEdit *TEncChannelPage::edit(int maxLength, bool filtered)
{
    auto *e = new QLineEdit(this);
    e->setMaxLength(maxLength);
    if (filtered)
        KeyPressFilter::install(e, KeyFilterDecimal);
    return e;
}

QComboBox *TEncChannelPage::list(const QStringList &items)
{
    auto *box = new QComboBox(this);
    box->addItems(items);
    return box;
}

void TEncChannelPage::showChannel(const TEncChannelParam &r, const QString &softwareVersion)
{
    showRecord(r, VersionFrom(softwareVersion, QStringLiteral("2.0.0")), true);
}

void TEncChannelPage::showAudioInputs(const QStringList &items, int codeOffset)
{
    m_audioInput->clear();
    m_audioInput->addItems(items);
    m_audioInputOffset = codeOffset;
    m_audioInput->show();
    m_audioInputLabel->show();
}

void TEncChannelPage::filterPidEdits()
{
    for (QLineEdit *e : {m_pmt, m_pcr, m_vid, m_aud})
        KeyPressFilter::install(e, KeyFilterDecimal);
}

void TEncChannelPage::showRecord(const TEncChannelParam &r, bool pids, bool picture)
{
    for (QWidget *w : {static_cast<QWidget *>(m_brightness), static_cast<QWidget *>(m_contrast),
                       static_cast<QWidget *>(m_saturation), static_cast<QWidget *>(m_hue)})
        w->setVisible(picture);
    for (QLabel *l : m_pictureLabels)
        l->setVisible(picture);
    for (QWidget *w : {static_cast<QWidget *>(m_pmt), static_cast<QWidget *>(m_pcr), static_cast<QWidget *>(m_vid),
                       static_cast<QWidget *>(m_aud)})
        w->setVisible(pids);
    for (QLabel *l : m_pidLabels)
        l->setVisible(pids);
    m_system->setText(QString::number(r.SystemBitrate));
    m_video->setText(QString::number(r.VideoBitrate));
    m_pmt->setText(QString::number(r.PMTPID));
    m_pcr->setText(QString::number(r.PCRPID));
    m_vid->setText(QString::number(r.VideoPID));
    m_aud->setText(QString::number(r.AudioPID));
    m_brightness->setText(QString::number(r.Brightness));
    m_contrast->setText(QString::number(r.Contrast));
    m_saturation->setText(QString::number(r.Saturation));
    m_hue->setText(QString::number(r.Hue));
    m_volume->setText(QString::number(r.AudioVolume));
    Select(m_rateMode, r.RateMode);
    Select(m_videoInput, r.VideoInput);
    Select(m_videoFormat, r.VideoFormat);
    Select(m_resolution, r.VideoResolution);
    Select(m_layer, r.AudioLayer);
    Select(m_sampleRate, r.AudioSampleRate);
    Select(m_audioMode, r.AudioMode);
    Select(m_audioInput, int(r.AudioInput) - m_audioInputOffset);
    m_audioBitrate->setCurrentIndex(AudioBitrateIndex(r.AudioBitrate));
}

ChannelInput TEncChannelPage::input() const
{
    ChannelInput in;
    in.systemBitrate = m_system->text();
    in.pmtPid = m_pmt->text();
    in.pcrPid = m_pcr->text();
    in.videoPid = m_vid->text();
    in.audioPid = m_aud->text();
    in.videoBitrate = m_video->text();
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
    // The record stores audioInput + 1.
    const int audio = m_audioInput->currentIndex();
    in.audioInput = audio < 0 ? -1 : audio + m_audioInputOffset - 1;
    in.audioLayer = m_layer->currentIndex();
    in.audioSampleRate = m_sampleRate->currentIndex();
    in.audioMode = m_audioMode->currentIndex();
    return in;
}

void TEncChannelPage::restore(EncField field, const TEncChannelParam &r)
{
    switch (field) {
    case EncField::SystemBitrate: m_system->setText(QString::number(r.SystemBitrate)); break;
    case EncField::PMTPID: m_pmt->setText(QString::number(r.PMTPID)); break;
    case EncField::PCRPID: m_pcr->setText(QString::number(r.PCRPID)); break;
    case EncField::VideoPID: m_vid->setText(QString::number(r.VideoPID)); break;
    case EncField::AudioPID: m_aud->setText(QString::number(r.AudioPID)); break;
    case EncField::VideoBitrate: m_video->setText(QString::number(r.VideoBitrate)); break;
    case EncField::AudioBitrate: m_audioBitrate->setCurrentIndex(AudioBitrateIndex(r.AudioBitrate)); break;
    default: break;
    }
}

bool TEncChannelPage::readChannel(TEncChannelParam &record)
{
    const CheckResult result = CheckChannel(record, input(), PageRules(m_channel));
    for (const QString &message : result.messages)
        ShowMainMessage(QString(), message, 0, 2, 0);
    for (EncField field : result.restore)
        restore(field, record);
    if (!result.ok)
        return false;
    record = result.value;
    return true;
}
