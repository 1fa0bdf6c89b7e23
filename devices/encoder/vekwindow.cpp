#include "devices/encoder/vekwindow.h"

#include "core/devicenode.h"
#include "core/formutils.h"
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

// ---- channel group ----------------------------------------------------------------

TVekChannelGroup::TVekChannelGroup(int slot, int channel, QWidget *parent)
    : QGroupBox(channel == 0 ? T::ChannelA : T::ChannelB, parent),
      m_names(QStringLiteral("Slot%1%2").arg(slot).arg(QLatin1Char(channel == 0 ? 'A' : 'B')))
{
    // The device's form lets a few edits of channel B take any character.
    const bool channelB = channel == 1;
    const bool idDigits = !(channelB && slot == 3);
    const bool videoDigits = !(channelB && slot == 2);
    auto *layout = new QVBoxLayout(this);

    auto *system = new QGroupBox(T::SystemParameters, this);
    auto *sg = new QGridLayout(system);
    // Bitrates up to 99000 and 25000 need five digits.
    m_numbers[SystemBitrate] = edit("SystemBitrate", 5, true);
    m_numbers[PMTPID] = edit("PMTPID", 4, true);
    m_numbers[PCRPID] = edit("PCRPID", 4, true);
    m_numbers[VideoPID] = edit("VIDPID", 4, true);
    m_numbers[AudioPID] = edit("AUDPID", 4, true);
    m_numbers[TSID] = edit("TSID", 5, idDigits);
    m_numbers[ServiceID] = edit("ServiceID", 5, idDigits);
    m_outputMode = list("OutputMode", T::OutputModeItems);
    m_serviceName = edit("ServiceName", sdenc::NameSize, false);
    m_providerName = edit("ProviderName", sdenc::NameSize, false);
    AddRow(sg, 0, 0, T::SystemBitrate, m_numbers[SystemBitrate]);
    AddRow(sg, 0, 2, T::OutputMode, m_outputMode);
    AddRow(sg, 1, 0, T::PMTPID, m_numbers[PMTPID]);
    AddRow(sg, 1, 2, T::PCRPID, m_numbers[PCRPID]);
    AddRow(sg, 2, 0, T::VIDPID, m_numbers[VideoPID]);
    AddRow(sg, 2, 2, T::AUDPID, m_numbers[AudioPID]);
    AddRow(sg, 3, 0, T::TSID, m_numbers[TSID]);
    AddRow(sg, 3, 2, T::ServiceID, m_numbers[ServiceID]);
    AddRow(sg, 4, 0, T::ServiceName, m_serviceName);
    AddRow(sg, 5, 0, T::ServiceProviderName, m_providerName);
    layout->addWidget(system);

    auto *video = new QGroupBox(T::VideoParameters, this);
    auto *vg = new QGridLayout(video);
    m_resolution = list("VideoResolution", V::ResolutionItems);
    m_resolution->setEnabled(false);
    m_gop = list("VideoGOP", V::GOPItems);
    m_numbers[VideoAverage] = edit("VideoAverage", 5, videoDigits);
    m_numbers[VideoMax] = edit("VideoMax", 5, videoDigits);
    m_numbers[VideoMin] = edit("VideoMin", 5, videoDigits);
    AddRow(vg, 0, 0, T::VideoResolution, m_resolution);
    AddRow(vg, 0, 2, V::VideoGOP, m_gop);
    AddRow(vg, 1, 0, V::VideoAverageBitrate, m_numbers[VideoAverage]);
    AddRow(vg, 1, 2, V::VideoMaxBitrate, m_numbers[VideoMax]);
    AddRow(vg, 2, 0, V::VideoMinBitrate, m_numbers[VideoMin]);
    layout->addWidget(video);

    auto *audio = new QGroupBox(T::AudioParameters, this);
    auto *ag = new QGridLayout(audio);
    m_audioBitrate = list("AudioBitrate", T::AudioBitrateItems);
    m_gain = list("AudioGain", V::AudioGainItems);
    m_audioFormat = list("AudioFormat", {});
    AddRow(ag, 0, 0, T::AudioBitrate, m_audioBitrate);
    AddRow(ag, 0, 2, T::AudioGain, m_gain);
    AddRow(ag, 1, 0, V::AudioFormat, m_audioFormat);
    layout->addWidget(audio);
}

QLineEdit *TVekChannelGroup::edit(const char *what, int maxLength, bool digits)
{
    QLineEdit *e = MakeEdit(this, m_names + QLatin1String(what), maxLength);
    if (digits)
        KeyPressFilter::install(e, KeyFilterDecimal);
    return e;
}

QComboBox *TVekChannelGroup::list(const char *what, const QStringList &items)
{
    return MakeList(this, m_names + QLatin1String(what), items);
}

void TVekChannelGroup::showChannel(const TVekChannelParam &r, const QString &hardwareVersion)
{
    for (int f = 0; f < NumberFieldCount; ++f)
        m_numbers[std::size_t(f)]->setText(FieldText(r, SlotField(f)));
    m_serviceName->setText(sdenc::NameText(r.ServiceName));
    m_providerName->setText(sdenc::NameText(r.ProviderName));
    SelectIndex(m_outputMode, r.OutputMode);
    SelectIndex(m_resolution, r.VideoResolution);
    SelectText(m_gop, GOPText(r.GOP).value_or(QString()));
    SelectText(m_audioBitrate, QString::number(r.AudioBitrate));
    SelectIndex(m_gain, r.AudioGain);
    Refill(m_audioFormat, AudioFormatItems(hardwareVersion));
    SelectText(m_audioFormat, AudioFormatText(r.AudioFormat));
}

ChannelInput TVekChannelGroup::input() const
{
    ChannelInput in;
    for (int f = 0; f < NumberFieldCount; ++f)
        in.numbers[f] = m_numbers[std::size_t(f)]->text();
    in.serviceName = m_serviceName->text();
    in.providerName = m_providerName->text();
    in.outputMode = m_outputMode->currentIndex();
    in.resolution = m_resolution->currentIndex();
    in.gain = m_gain->currentIndex();
    in.gopText = m_gop->currentText();
    in.audioBitrateText = m_audioBitrate->currentText();
    in.audioFormatText = m_audioFormat->currentText();
    return in;
}

void TVekChannelGroup::restore(SlotField field, const TVekChannelParam &r)
{
    if (field >= 0 && field < NumberFieldCount)
        m_numbers[std::size_t(field)]->setText(FieldText(r, field));
}

// ---- slot page --------------------------------------------------------------------

TVekSlotPage::TVekSlotPage(int slot, QWidget *parent) : TChassisSlotPage(slot, parent)
{
    for (int ch = 0; ch < 2; ++ch)
        m_channels[std::size_t(ch)] = new TVekChannelGroup(slot, ch, this);
    layOut(m_channels[0], m_channels[1]);
}

void TVekSlotPage::showSlot(const QByteArray &block, const TDevicenode &node)
{
    const TVekSlotParam record = *DecodeSlot(block);
    for (std::size_t ch = 0; ch < 2; ++ch)
        m_channels[ch]->showChannel(record.Channels[ch], node.HardwareVersion);
}

bool TVekSlotPage::readSlot(QByteArray &block, QString &message)
{
    const TVekSlotParam stored = *DecodeSlot(block);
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

TFrmVek::TFrmVek(QWidget *parent) : TChassisWindow(chassis::Kind::HD, T::VekFormName, parent)
{
    addSlotPages([](int slot, QWidget *pages) { return new TVekSlotPage(slot, pages); });
}
