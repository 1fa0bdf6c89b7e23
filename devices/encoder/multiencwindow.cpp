/*
 * Builds the slot pages of the SD encoder chassis window and moves one channel's values between
 * record and widgets. Each channel group stacks a system, a video and an audio box; the base class
 * supplies the system controls and the edit and list helpers. showChannel fills the widgets from a
 * decoded record, and input collects them unchecked for multienc::CheckSlot. The window itself
 * only tells its base how to make a slot page.
 */
#include "devices/encoder/multiencwindow.h"

#include "devices/encoder/chassistexts.h"
#include "devices/encoder/hdencform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace multienc;
using namespace hdform;
namespace T = ChassisTexts;
namespace M = MultiEncTexts;

// NumberFieldCount tells the base how many range-checked edits there are: the system ones and the
// video bitrate.
TMultiEncChannelGroup::TMultiEncChannelGroup(int slot, int channel, QWidget *parent)
    : TChassisChannelGroup(slot, channel, NumberFieldCount, parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(makeSystemGroup(false));

    auto *video = new QGroupBox(T::VideoParameters, this);
    auto *vg = new QGridLayout(video);
    // Assigned through the base's table of number edits, so it has to be set before AddPairs below
    // asks for it.
    number(VideoBitrate) = edit("VideoBitrate", 5, true);  // up to 15000
    m_resolution = list("VideoResolution", M::ResolutionItems);
    m_videoFormat = list("VideoFormat", M::VideoFormatItems);
    // Two characters are enough for the 0~99 that the picture check accepts.
    m_brightness = edit("Brightness", 2, true);
    m_contrast = edit("Contrast", 2, true);
    m_saturation = edit("Saturation", 2, true);
    m_hue = edit("Hue", 2, true);
    AddPairs(vg, {{M::VideoBitrate, number(VideoBitrate)}, {M::VideoResolution, m_resolution},
                  {M::VideoFormat, m_videoFormat}, {M::VideoBrightness, m_brightness}, {M::VideoContrast, m_contrast},
                  {M::VideoSaturation, m_saturation}, {M::VideoHue, m_hue}});
    layout->addWidget(video);

    auto *audio = new QGroupBox(T::AudioParameters, this);
    auto *ag = new QGridLayout(audio);
    m_audioBitrate = list("AudioBitrate", T::AudioBitrateItems);
    m_samplingRate = list("AudioSamplingRate", M::SampleRateItems);
    m_layer = list("AudioLayer", M::LayerItems);
    m_esMode = list("AudioEsMode", M::AudioModeItems);
    m_gain = list("AudioGain", M::AudioGainItems);
    AddPairs(ag, {{M::AudioBitrate, m_audioBitrate}, {M::AudioSamplingRate, m_samplingRate}, {M::AudioLayer, m_layer},
                  {M::AudioEsMode, m_esMode}, {M::AudioGain, m_gain}});
    layout->addWidget(audio);
}

// The node is not used: what this group shows does not depend on the device.
void TMultiEncChannelGroup::showChannel(const TMultiEncChannel &r, const TDevicenode &)
{
    showSystem(r);
    m_brightness->setText(QString::number(r.Brightness));
    m_contrast->setText(QString::number(r.Contrast));
    m_saturation->setText(QString::number(r.Saturation));
    m_hue->setText(QString::number(r.Hue));
    SelectIndex(m_resolution, r.VideoResolution);
    SelectIndex(m_videoFormat, r.VideoFormat);
    // Selected by text because the record stores the bitrate itself; the other lists store a
    // position.
    SelectText(m_audioBitrate, QString::number(r.AudioBitrate));
    SelectIndex(m_samplingRate, r.AudioSamplingRate);
    SelectIndex(m_layer, r.AudioLayer);
    SelectIndex(m_esMode, r.AudioEsMode);
    SelectIndex(m_gain, r.AudioGain);
}

ChannelInput TMultiEncChannelGroup::input() const
{
    ChannelInput in;
    // Fills the part of the input that comes from the system group; the lines after it add what
    // only this chassis has.
    readSystem(in);
    in.brightness = m_brightness->text();
    in.contrast = m_contrast->text();
    in.saturation = m_saturation->text();
    in.hue = m_hue->text();
    // Positions are -1 when nothing is selected and are passed on as they are.
    in.resolution = m_resolution->currentIndex();
    in.videoFormat = m_videoFormat->currentIndex();
    in.samplingRate = m_samplingRate->currentIndex();
    in.layer = m_layer->currentIndex();
    in.esMode = m_esMode->currentIndex();
    in.gain = m_gain->currentIndex();
    // The text is needed here because multienc stores the number shown and not its position.
    in.audioBitrateText = m_audioBitrate->currentText();
    return in;
}

TFrmMultiEnc::TFrmMultiEnc(QWidget *parent) : TChassisWindow(chassis::Kind::SD, T::MultiEncFormName, parent)
{
    // The page gets `pages` as its parent, which then owns it by Qt's rules.
    addSlotPages([](int slot, QWidget *pages) { return new TMultiEncSlotPage(slot, pages); });
}
