#include "devices/encoder/multiencwindow.h"

#include "core/formutils.h"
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

// ---- channel group ----------------------------------------------------------------

TMultiEncChannelGroup::TMultiEncChannelGroup(int slot, int channel, QWidget *parent)
    : QGroupBox(channel == 0 ? T::ChannelA : T::ChannelB, parent),
      m_names(QStringLiteral("Slot%1%2").arg(slot).arg(QLatin1Char(channel == 0 ? 'A' : 'B')))
{
    auto *layout = new QVBoxLayout(this);

    auto *system = new QGroupBox(T::SystemParameters, this);
    auto *sg = new QGridLayout(system);
    // Bitrates up to 99000 and 15000 need five digits.
    m_numbers[SystemBitrate] = edit("SystemBitrate", 5, true);
    m_numbers[PMTPID] = edit("PMTPID", 4, true);
    m_numbers[VideoPID] = edit("VIDPID", 4, true);
    m_numbers[AudioPID] = edit("AUDPID", 4, true);
    m_numbers[PCRPID] = edit("PCRPID", 4, true);
    m_numbers[TSID] = edit("TSID", 5, false);
    m_numbers[ServiceID] = edit("ServiceID", 5, false);
    m_outputMode = list("OutputMode", T::OutputModeItems);
    m_serviceName = edit("ServiceName", sdenc::NameSize, false);
    m_providerName = edit("ProviderName", sdenc::NameSize, false);
    AddRow(sg, 0, 0, T::SystemBitrate, m_numbers[SystemBitrate]);
    AddRow(sg, 0, 2, T::OutputMode, m_outputMode);
    AddRow(sg, 1, 0, T::PMTPID, m_numbers[PMTPID]);
    AddRow(sg, 1, 2, T::VIDPID, m_numbers[VideoPID]);
    AddRow(sg, 2, 0, T::AUDPID, m_numbers[AudioPID]);
    AddRow(sg, 2, 2, T::PCRPID, m_numbers[PCRPID]);
    AddRow(sg, 3, 0, T::TSID, m_numbers[TSID]);
    AddRow(sg, 3, 2, T::ServiceID, m_numbers[ServiceID]);
    AddRow(sg, 4, 0, T::ServiceName, m_serviceName);
    AddRow(sg, 5, 0, T::ServiceProviderName, m_providerName);
    layout->addWidget(system);

    auto *video = new QGroupBox(T::VideoParameters, this);
    auto *vg = new QGridLayout(video);
    m_numbers[VideoBitrate] = edit("VideoBitrate", 5, true);
    m_resolution = list("VideoResolution", M::ResolutionItems);
    m_videoFormat = list("VideoFormat", M::VideoFormatItems);
    m_brightness = edit("Brightness", 2, true);
    m_contrast = edit("Contrast", 2, true);
    m_saturation = edit("Saturation", 2, true);
    m_hue = edit("Hue", 2, true);
    AddRow(vg, 0, 0, M::VideoBitrate, m_numbers[VideoBitrate]);
    AddRow(vg, 0, 2, T::VideoResolution, m_resolution);
    AddRow(vg, 1, 0, M::VideoFormat, m_videoFormat);
    AddRow(vg, 1, 2, M::VideoBrightness, m_brightness);
    AddRow(vg, 2, 0, M::VideoContrast, m_contrast);
    AddRow(vg, 2, 2, M::VideoSaturation, m_saturation);
    AddRow(vg, 3, 0, M::VideoHue, m_hue);
    layout->addWidget(video);

    auto *audio = new QGroupBox(T::AudioParameters, this);
    auto *ag = new QGridLayout(audio);
    m_audioBitrate = list("AudioBitrate", T::AudioBitrateItems);
    m_samplingRate = list("AudioSamplingRate", M::SamplingRateItems);
    m_layer = list("AudioLayer", M::LayerItems);
    m_esMode = list("AudioEsMode", M::EsModeItems);
    m_gain = list("AudioGain", M::AudioGainItems);
    AddRow(ag, 0, 0, T::AudioBitrate, m_audioBitrate);
    AddRow(ag, 0, 2, M::AudioSamplingRate, m_samplingRate);
    AddRow(ag, 1, 0, M::AudioLayer, m_layer);
    AddRow(ag, 1, 2, M::AudioEsMode, m_esMode);
    AddRow(ag, 2, 0, T::AudioGain, m_gain);
    layout->addWidget(audio);
}

QLineEdit *TMultiEncChannelGroup::edit(const char *what, int maxLength, bool digits)
{
    QLineEdit *e = MakeEdit(this, m_names + QLatin1String(what), maxLength);
    if (digits)
        KeyPressFilter::install(e, KeyFilterDecimal);
    return e;
}

QComboBox *TMultiEncChannelGroup::list(const char *what, const QStringList &items)
{
    return MakeList(this, m_names + QLatin1String(what), items);
}

void TMultiEncChannelGroup::showChannel(const TMultiEncChannel &r)
{
    for (int f = 0; f < NumberFieldCount; ++f)
        m_numbers[std::size_t(f)]->setText(FieldText(r, SlotField(f)));
    m_serviceName->setText(sdenc::NameText(r.ServiceName));
    m_providerName->setText(sdenc::NameText(r.ProviderName));
    m_brightness->setText(QString::number(r.Brightness));
    m_contrast->setText(QString::number(r.Contrast));
    m_saturation->setText(QString::number(r.Saturation));
    m_hue->setText(QString::number(r.Hue));
    SelectIndex(m_outputMode, r.OutputMode);
    SelectIndex(m_resolution, r.VideoResolution);
    SelectIndex(m_videoFormat, r.VideoFormat);
    SelectText(m_audioBitrate, QString::number(r.AudioBitrate));
    SelectIndex(m_samplingRate, r.AudioSamplingRate);
    SelectIndex(m_layer, r.AudioLayer);
    SelectIndex(m_esMode, r.AudioEsMode);
    SelectIndex(m_gain, r.AudioGain);
}

ChannelInput TMultiEncChannelGroup::input() const
{
    ChannelInput in;
    for (int f = 0; f < NumberFieldCount; ++f)
        in.numbers[f] = m_numbers[std::size_t(f)]->text();
    in.brightness = m_brightness->text();
    in.contrast = m_contrast->text();
    in.saturation = m_saturation->text();
    in.hue = m_hue->text();
    in.serviceName = m_serviceName->text();
    in.providerName = m_providerName->text();
    in.outputMode = m_outputMode->currentIndex();
    in.resolution = m_resolution->currentIndex();
    in.videoFormat = m_videoFormat->currentIndex();
    in.samplingRate = m_samplingRate->currentIndex();
    in.layer = m_layer->currentIndex();
    in.esMode = m_esMode->currentIndex();
    in.gain = m_gain->currentIndex();
    in.audioBitrateText = m_audioBitrate->currentText();
    return in;
}

void TMultiEncChannelGroup::restore(SlotField field, const TMultiEncChannel &r)
{
    if (field >= 0 && field < NumberFieldCount)
        m_numbers[std::size_t(field)]->setText(FieldText(r, field));
}

// ---- slot page --------------------------------------------------------------------

TMultiEncSlotPage::TMultiEncSlotPage(int slot, QWidget *parent) : TChassisSlotPage(slot, parent)
{
    for (int ch = 0; ch < 2; ++ch)
        m_channels[std::size_t(ch)] = new TMultiEncChannelGroup(slot, ch, this);
    layOut(m_channels[0], m_channels[1]);
}

void TMultiEncSlotPage::showSlot(const QByteArray &block, const TDevicenode &)
{
    const TMultiEncSlotParam record = *DecodeSlot(block);
    for (std::size_t ch = 0; ch < 2; ++ch)
        m_channels[ch]->showChannel(record.Channels[ch]);
}

bool TMultiEncSlotPage::readSlot(QByteArray &block, QString &message)
{
    const TMultiEncSlotParam stored = *DecodeSlot(block);
    const SlotCheck checked = CheckSlot(stored, {m_channels[0]->input(), m_channels[1]->input()}, slot());
    if (!checked.ok) {
        message = checked.message;
        if (checked.channel >= 0)
            m_channels[std::size_t(checked.channel)]->restore(SlotField(checked.field),
                                                              stored.Channels[std::size_t(checked.channel)]);
        return false;
    }
    block = EncodeSlot(checked.value);
    return true;
}

// ---- window -----------------------------------------------------------------------

TFrmMultiEnc::TFrmMultiEnc(QWidget *parent) : TChassisWindow(chassis::Kind::SD, T::MultiEncFormName, parent)
{
    addSlotPages([](int slot, QWidget *pages) { return new TMultiEncSlotPage(slot, pages); });
}
