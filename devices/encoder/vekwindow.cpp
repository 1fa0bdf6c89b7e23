/*
 * Builds the controls for one channel of a slot, fills them from a decoded record and reads them
 * back as a ChannelInput. The window itself only hands the chassis base a way to make slot pages;
 * the page type pairs this group with DecodeSlot. Stored codes become list items on the way in,
 * and the items' texts go out again in the form CheckSlot turns into codes.
 */
#include "devices/encoder/vekwindow.h"

#include "core/device/devicenode.h"
#include "devices/encoder/chassistexts.h"
#include "devices/encoder/hdencform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace vek;
using namespace hdform;
namespace T = ChassisTexts;
namespace V = VekTexts;

TVekChannelGroup::TVekChannelGroup(int slot, int channel, QWidget *parent)
    : TChassisChannelGroup(slot, channel, NumberFieldCount, parent)
{
    // The device's form lets a few edits of channel B take any character.
    const bool channelB = channel == 1;
    // Only channel B of slot 2 gets video edits without the digit limit; the system edits have
    // their own exception, channel B of slot 3.
    const bool videoDigits = !(channelB && slot == 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(makeSystemGroup(!(channelB && slot == 3)));

    auto *video = new QGroupBox(T::VideoParameters, this);
    auto *vg = new QGridLayout(video);
    m_resolution = list("VideoResolution", V::ResolutionItems);
    // The operator cannot change the resolution, yet input() still reports its index.
    m_resolution->setEnabled(false);
    m_gop = list("VideoGOP", V::GOPItems);
    // Bitrates up to 25000 need five digits.
    number(VideoAverage) = edit("VideoAverage", 5, videoDigits);
    number(VideoMax) = edit("VideoMax", 5, videoDigits);
    number(VideoMin) = edit("VideoMin", 5, videoDigits);
    AddRow(vg, 0, 0, T::VideoResolution, m_resolution);
    AddRow(vg, 0, 2, V::VideoGOP, m_gop);
    AddRow(vg, 1, 0, V::VideoAverageBitrate, number(VideoAverage));
    AddRow(vg, 1, 2, V::VideoMaxBitrate, number(VideoMax));
    AddRow(vg, 2, 0, V::VideoMinBitrate, number(VideoMin));
    layout->addWidget(video);

    auto *audio = new QGroupBox(T::AudioParameters, this);
    auto *ag = new QGridLayout(audio);
    m_audioBitrate = list("AudioBitrate", T::AudioBitrateItems);
    m_gain = list("AudioGain", V::AudioGainItems);
    // Left empty here because the items depend on the hardware version, which comes with the node
    // in showChannel.
    m_audioFormat = list("AudioFormat", {});
    AddRow(ag, 0, 0, T::AudioBitrate, m_audioBitrate);
    AddRow(ag, 0, 2, T::AudioGain, m_gain);
    AddRow(ag, 1, 0, V::AudioFormat, m_audioFormat);
    layout->addWidget(audio);
}

void TVekChannelGroup::showChannel(const TVekChannelParam &r, const TDevicenode &node)
{
    showSystem(r);
    SelectIndex(m_resolution, r.VideoResolution);
    SelectText(m_gop, GOPText(r.GOP).value_or(QString()));
    SelectText(m_audioBitrate, QString::number(r.AudioBitrate));
    SelectIndex(m_gain, r.AudioGain);
    // The items must be in place before the selection: the list starts empty, and another node may
    // bring other items.
    Refill(m_audioFormat, AudioFormatItems(node.HardwareVersion));
    SelectText(m_audioFormat, AudioFormatText(r.AudioFormat));
}

ChannelInput TVekChannelGroup::input() const
{
    ChannelInput in;
    readSystem(in);
    in.resolution = m_resolution->currentIndex();
    in.gain = m_gain->currentIndex();
    in.gopText = m_gop->currentText();
    in.audioBitrateText = m_audioBitrate->currentText();
    in.audioFormatText = m_audioFormat->currentText();
    return in;
}

TFrmVek::TFrmVek(QWidget *parent) : TChassisWindow(chassis::Kind::HD, T::VekFormName, parent)
{
    addSlotPages([](int slot, QWidget *pages) { return new TVekSlotPage(slot, pages); });
}
