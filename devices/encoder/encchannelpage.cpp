#include "devices/encoder/encchannelpage.h"

#include "core/formutils.h"
#include "core/mainmessages.h"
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

    m_c.system = edit(4, true);
    m_c.pmt = edit(4, false);
    m_c.pcr = edit(4, false);
    m_c.vid = edit(4, false);
    m_c.aud = edit(4, false);
    m_c.rateMode = list(RateModeItems);
    m_c.video = edit(4, true);
    m_c.brightness = edit(2, true);
    m_c.contrast = edit(2, true);
    m_c.saturation = edit(2, true);
    m_c.hue = edit(2, true);
    m_c.videoInput = list(VideoInputItems);
    m_c.videoFormat = list(VideoFormatItems);
    m_c.resolution = list(ResolutionItems);
    m_c.audioInput = list(PageAudioInputItems);
    m_c.audioBitrate = list(AudioBitrateItems);
    m_c.sampleRate = list(SampleRateItems);
    m_c.layer = list(LayerItems);
    m_c.audioMode = list(AudioModeItems);
    m_c.volume = edit(2, true);

    Row(sg, 0, 0, SystemBitrate + QStringLiteral(" (") + Kbps + ')', m_c.system);
    Row(sg, 0, 2, OutputMode, m_c.rateMode);
    Row(sg, 1, 0, PMTPID, m_c.pmt, &m_pidLabels[0]);
    Row(sg, 1, 2, PCRPID, m_c.pcr, &m_pidLabels[1]);
    Row(sg, 2, 0, VIDPID, m_c.vid, &m_pidLabels[2]);
    Row(sg, 2, 2, AUDPID, m_c.aud, &m_pidLabels[3]);
    QLabel *hidden = nullptr;
    Row(vg, 0, 0, VideoInput, m_c.videoInput, &hidden);
    hidden->hide();
    m_c.videoInput->hide();
    Row(vg, 0, 2, VideoFormat, m_c.videoFormat);
    Row(vg, 1, 0, VideoResolution, m_c.resolution);
    Row(vg, 1, 2, VideoBitrate + QStringLiteral(" (") + Kbps + ')', m_c.video);
    Row(vg, 2, 0, VideoBrightness, m_c.brightness, &m_pictureLabels[0]);
    Row(vg, 2, 2, VideoContrast, m_c.contrast, &m_pictureLabels[1]);
    Row(vg, 3, 0, VideoSaturation, m_c.saturation, &m_pictureLabels[2]);
    Row(vg, 3, 2, VideoHue, m_c.hue, &m_pictureLabels[3]);
    Row(ag, 0, 0, AudioInput, m_c.audioInput, &hidden);
    m_audioInputLabel = hidden;
    hidden->hide();
    m_c.audioInput->hide();
    Row(ag, 0, 2, AudioBitrate + QStringLiteral(" (") + Kbps + ')', m_c.audioBitrate);
    Row(ag, 1, 0, AudioSamplingRate + QStringLiteral(" (") + KHz + ')', m_c.sampleRate);
    Row(ag, 1, 2, AudioLayer, m_c.layer);
    Row(ag, 2, 0, AudioEsMode, m_c.audioMode);
    Row(ag, 2, 2, AudioVolume, m_c.volume);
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
    m_c.audioInput->clear();
    m_c.audioInput->addItems(items);
    m_c.audioInputOffset = codeOffset;
    m_c.audioInput->show();
    m_audioInputLabel->show();
}

void TEncChannelPage::filterPidEdits()
{
    for (QLineEdit *e : {m_c.pmt, m_c.pcr, m_c.vid, m_c.aud})
        KeyPressFilter::install(e, KeyFilterDecimal);
}

void TEncChannelPage::showRecord(const TEncChannelParam &r, bool pids, bool picture)
{
    for (QWidget *w : {static_cast<QWidget *>(m_c.brightness), static_cast<QWidget *>(m_c.contrast),
                       static_cast<QWidget *>(m_c.saturation), static_cast<QWidget *>(m_c.hue)})
        w->setVisible(picture);
    for (QLabel *l : m_pictureLabels)
        l->setVisible(picture);
    for (QWidget *w : {static_cast<QWidget *>(m_c.pmt), static_cast<QWidget *>(m_c.pcr), static_cast<QWidget *>(m_c.vid),
                       static_cast<QWidget *>(m_c.aud)})
        w->setVisible(pids);
    for (QLabel *l : m_pidLabels)
        l->setVisible(pids);
    m_c.show(r);
}

ChannelInput TEncChannelPage::input() const { return m_c.read(); }

bool TEncChannelPage::readChannel(TEncChannelParam &record)
{
    const CheckResult result = CheckChannel(record, input(), PageRules(m_channel));
    for (const QString &message : result.messages)
        ShowMainMessage(QString(), message, 0, 2, 0);
    for (EncField field : result.restore)
        m_c.restore(field, record);
    if (!result.ok)
        return false;
    record = result.value;
    return true;
}
