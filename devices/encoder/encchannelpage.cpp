/*
 * Builds the page of one encoder channel and carries its record to the screen and back. The
 * constructor makes the controls and hands them to m_c, which does the copying; the page itself
 * decides which rows are visible. showChannel() and showRecord() fill the page, and readChannel()
 * reads it through input(), has CheckChannel judge the result and commits it only on success.
 * Clicking Apply merely emits the channel number, so the receiver of the signal has to call
 * readChannel() itself.
 */
#include "devices/encoder/encchannelpage.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/common/frametexts.h"
#include "devices/encoder/hdencform.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace sdenc;

using hdform::AddPairs;
using hdform::WithUnit;

TEncChannelPage::TEncChannelPage(int channel, QWidget *parent) : QWidget(parent), m_channel(channel)
{
    using namespace EncTexts;
    auto *layout = new QVBoxLayout(this);
    auto *systemGroup = new QGroupBox(SystemParameters, this);
    auto *videoGroup = new QGroupBox(VideoParameters, this);
    auto *audioGroup = new QGroupBox(AudioParameters, this);
    auto *sg = new QGridLayout(systemGroup);
    auto *vg = new QGridLayout(videoGroup);
    auto *ag = new QGridLayout(audioGroup);

    // The flag tells whether the edit takes decimal digits only. The four PID edits start without
    // that filter and get it when filterPidEdits() is called.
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

    // The labels come back in the order of the pairs, and the copy below picks them by position,
    // so a row added or moved here shifts what it picks.
    const QList<QLabel *> system = AddPairs(sg, {{WithUnit(SystemBitrate, Kbps), m_c.system}, {OutputMode, m_c.rateMode},
                                                 {PMTPID, m_c.pmt}, {PCRPID, m_c.pcr}, {VIDPID, m_c.vid},
                                                 {AUDPID, m_c.aud}});
    // Skips the bitrate and output mode labels. The remaining 6 - 2 = 4 exactly fill m_pidLabels;
    // a further row would write past the array.
    std::copy(system.begin() + 2, system.end(), m_pidLabels.begin());
    const QList<QLabel *> video =
        AddPairs(vg, {{VideoInput, m_c.videoInput}, {VideoFormat, m_c.videoFormat}, {VideoResolution, m_c.resolution},
                      {WithUnit(VideoBitrate, Kbps), m_c.video}, {VideoBrightness, m_c.brightness},
                      {VideoContrast, m_c.contrast}, {VideoSaturation, m_c.saturation}, {VideoHue, m_c.hue}});
    // The video input row stays out of sight, but its list is still filled and read with the
    // others, so the stored choice survives an Apply.
    video[0]->hide();
    m_c.videoInput->hide();
    // Skips input, format, resolution and bitrate; the last 8 - 4 = 4 labels belong to the picture
    // edits that showRecord() shows or hides.
    std::copy(video.begin() + 4, video.end(), m_pictureLabels.begin());
    const QList<QLabel *> audio =
        AddPairs(ag, {{AudioInput, m_c.audioInput}, {WithUnit(AudioBitrate, Kbps), m_c.audioBitrate},
                      {WithUnit(AudioSamplingRate, KHz), m_c.sampleRate}, {AudioLayer, m_c.layer},
                      {AudioEsMode, m_c.audioMode}, {AudioVolume, m_c.volume}});
    // Kept because showAudioInputs() has to reveal the label together with its list.
    m_audioInputLabel = audio[0];
    m_audioInputLabel->hide();
    m_c.audioInput->hide();
    layout->addWidget(systemGroup);
    layout->addWidget(videoGroup);
    layout->addWidget(audioGroup);

    m_apply = new TxpBitBtn(this);
    m_apply->SetCaption(FrameTexts::Apply);
    layout->addWidget(m_apply, 0, Qt::AlignRight);
    layout->addStretch(1);
    connect(m_apply, &QPushButton::clicked, this, [this] { emit applyClicked(m_channel); });
}

QLineEdit *TEncChannelPage::edit(int maxLength, bool filtered)
{
    auto *e = new QLineEdit(this);
    LimitTyping(e, maxLength);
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
    // The version decides about the PID rows alone; the picture rows are always shown on this
    // path.
    showRecord(r, VersionFrom(softwareVersion, QStringLiteral("2.0.0")), true);
}

// Call this before showing a record: refilling the list drops its selection, Qt then selects the
// first new item, and the new offset takes effect only with the next show or read.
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

// Hidden edits are filled like the visible ones, because input() reads them regardless; left
// empty, they would reach the check as empty texts.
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
    // Messages and restores are handled before the result is looked at, so they take effect
    // whatever the outcome.
    for (const QString &message : result.messages)
        ShowMainMessage(QString(), message, 0, 2, 0);
    // Must run before the record is overwritten, since the controls are set back from its old
    // values.
    for (EncField field : result.restore)
        m_c.restore(field, record);
    if (!result.ok)
        return false;
    record = result.value;
    return true;
}
