/*
 * Builds the pages for one channel, for the multiplex and for one IP output, and moves data
 * between their controls and the records. A show method fills the controls from a stored record,
 * and input() collects them unchecked into the plain struct that CheckChannel, CheckOutput or
 * CheckIPOutput takes. When a check names fields to set back, restore() rewrites those from the
 * stored record. The show has to come first: it fills the channel page's audio format list and
 * gives the IP output page the record that protocolChanged reads. Control names are put together
 * from the number tables.
 */
#include "devices/encoder/hdenc4pages.h"

#include "core/windows/formutils.h"
#include "devices/common/tsoverip.h"
#include "devices/encoder/hdencform.h"
#include "devices/encoder/hostgroup.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <array>

using namespace hdenc4;
using namespace hdform;
namespace T = HDEncTexts;

namespace {

// The form's control numbers of the four channel pages (channel 1 first).
struct ChannelNames {
    // Numbers count per kind of control, so Edit35 (pmt) and ComboBox35 (audioInput) both exist on
    // channel 1. The packet size and the enable switch are ComboBox numbers, apply is a BitBtn
    // number.
    int packetSize, pmt, pcr, vid, aud, serviceName, providerName, tsid, serviceId;
    int videoInput, resolution, videoMode, gop, average, maximum, minimum;
    int audioInput, audioFormat, audioBitrate, audioGain, enable, apply;
};
// Rows are filled by position and all members are int, so a changed member order compiles without
// complaint and gives controls the wrong names.
constexpr std::array<ChannelNames, ChannelCount> Names = {{
    {2, 35, 36, 37, 38, 40, 39, 41, 42, 28, 29, 30, 31, 43, 44, 45, 35, 32, 33, 64, 36, 8},
    {18, 24, 25, 26, 27, 29, 28, 30, 31, 20, 21, 22, 23, 32, 33, 34, 27, 24, 25, 65, 39, 7},
    {26, 8, 9, 10, 11, 18, 17, 19, 20, 8, 13, 14, 15, 21, 22, 23, 19, 16, 17, 59, 40, 4},
    {34, 2, 3, 4, 5, 12, 13, 14, 15, 1, 9, 6, 38, 6, 1, 7, 5, 3, 4, 66, 41, 5},
}};

}  // namespace

THDEnc4ChannelPage::THDEnc4ChannelPage(int index, QWidget *parent) : QWidget(parent), m_index(index)
{
    // The index is not checked here; it must be 0-3.
    const ChannelNames &n = Names[std::size_t(index)];
    const bool first = index == 0;
    auto *layout = new QVBoxLayout(this);
    Compact(layout);

    auto *system = new QGroupBox(T::SystemParameters, this);
    auto *sg = new QGridLayout(system);
    Compact(sg);
    // Four digits are enough for the highest 13-bit PID, 8191, but also let 9999 be typed, so the
    // length does not replace the range check. The same holds for the five-digit fields, which
    // accept 99999.
    m_pmt = edit(n.pmt, 4, true);
    m_pcr = edit(n.pcr, 4, true);
    m_vid = edit(n.vid, 4, true);
    m_aud = edit(n.aud, 4, true);
    m_serviceName = edit(n.serviceName, hdenc::NameSize, false);
    m_providerName = edit(n.providerName, hdenc::NameSize, false);
    m_tsid = edit(n.tsid, 5, true);
    m_serviceId = edit(n.serviceId, 5, true);
    m_packetSize = list(n.packetSize, T::PacketSizeItems);
    m_enable = list(n.enable, HDEnc4Texts::EnableItems);
    // No labels are passed, so the order of this list decides which edit stands beside which
    // label.
    AddProgramRows(sg, {m_pmt, m_pcr, m_vid, m_aud, m_serviceName, m_providerName, m_tsid, m_serviceId});
    AddRow(sg, 4, 0, HDEnc4OutTexts::OutputPackLen, m_packetSize);
    // Label and list are both hidden, yet the list is still needed: it carries the stored Enable
    // value from showChannel to input().
    AddRow(sg, 4, 2, HDEnc4Texts::ChannelEnable, m_enable)->hide();
    m_enable->hide();
    layout->addWidget(system);

    auto *video = new QGroupBox(T::VideoParameters, this);
    auto *vg = new QGridLayout(video);
    Compact(vg);
    m_videoInput = list(n.videoInput, first ? T::VideoInputItems : HDEnc4Texts::OtherVideoInputItems);
    m_resolution = list(n.resolution, T::ResolutionItems);
    // The user cannot change the resolution; showChannel still sets it from the record.
    m_resolution->setEnabled(false);
    m_videoMode = list(n.videoMode, T::RateModeItems);
    m_gop = list(n.gop, T::GOPItems);
    m_average = edit(n.average, 5, true);
    m_maximum = edit(n.maximum, 5, true);
    m_minimum = edit(n.minimum, 5, true);
    const QList<QLabel *> videoLabels =
        AddPairs(vg, {{T::VideoInput, m_videoInput}, {T::VideoResolution, m_resolution}, {T::VideoMode, m_videoMode},
                      {T::VideoGOP, m_gop}, {T::VideoAverageBitrate, m_average}, {T::VideoMaxBitrate, m_maximum},
                      {T::VideoMinBitrate, m_minimum}});
    // The labels come back in the order of the pairs above, so 5 and 6 are the maximum and the
    // minimum. A pair inserted before them shifts these positions, and videoModeChanged would then
    // grey out the wrong labels.
    m_maximumLabel = videoLabels[5];
    m_minimumLabel = videoLabels[6];
    layout->addWidget(video);

    auto *audio = new QGroupBox(T::AudioParameters, this);
    auto *ag = new QGridLayout(audio);
    Compact(ag);
    m_audioInput = list(n.audioInput, first ? T::AudioInputItems : HDEnc4Texts::OtherAudioInputItems);
    // Starts empty because its entries depend on the hardware version, which is first known in
    // showChannel.
    m_audioFormat = list(n.audioFormat, {});
    m_audioBitrate = list(n.audioBitrate, HDEnc4Texts::AudioBitrateItems);
    m_audioGain = list(n.audioGain, HDEnc4Texts::AudioGainItems);
    // The gain can be changed on channel 1 only; the other channels just show it.
    m_audioGain->setEnabled(first);
    AddPairs(ag, {{T::AudioInput, m_audioInput}, {T::AudioFormat, m_audioFormat}, {T::AudioBitrate, m_audioBitrate},
                  {T::AudioGain, m_audioGain}});
    layout->addWidget(audio);

    m_apply = AddApplyButton(layout, this, HDEnc4Texts::Apply, QStringLiteral("BitBtn%1").arg(n.apply));
    layout->addStretch(1);

    // Connected once the labels and edits used by the handler exist.
    connect(m_videoMode, &QComboBox::currentIndexChanged, this, [this] { videoModeChanged(); });
}

// Makes an edit named after its number, such as "Edit35". With `digits` set it also gets the
// decimal key filter; the two name fields go without it.
QLineEdit *THDEnc4ChannelPage::edit(int number, int maxLength, bool digits)
{
    QLineEdit *e = MakeEdit(this, QStringLiteral("Edit%1").arg(number), maxLength);
    if (digits)
        KeyPressFilter::install(e, KeyFilterDecimal);
    return e;
}

QComboBox *THDEnc4ChannelPage::list(int number, const QStringList &items)
{
    return MakeList(this, QStringLiteral("ComboBox%1").arg(number), items);
}

void THDEnc4ChannelPage::videoModeChanged()
{
    // Position 1 is VBR, where the maximum and minimum rates apply. In CBR, or with nothing
    // selected, the four controls are disabled but keep their texts, and input() still reads them.
    EnableAll({m_maximumLabel, m_maximum, m_minimumLabel, m_minimum}, m_videoMode->currentIndex() == 1);
}

void THDEnc4ChannelPage::showChannel(const THDEnc4ChannelParam &r, const QString &hardwareVersion)
{
    // Sizes count from 1 and list positions from 0: a stored 1 asks for the first entry, a stored
    // 0 for position -1, which is no entry.
    SelectIndex(m_packetSize, int(r.PacketSize) - 1);
    SelectIndex(m_enable, r.Enable);
    m_pmt->setText(QString::number(r.PMTPID));
    m_pcr->setText(QString::number(r.PCRPID));
    m_vid->setText(QString::number(r.VideoPID));
    m_aud->setText(QString::number(r.AudioPID));
    m_serviceName->setText(hdenc::NameText(r.ServiceName));
    m_providerName->setText(hdenc::NameText(r.ProviderName));
    m_tsid->setText(QString::number(r.TSID));
    m_serviceId->setText(QString::number(r.ServiceID));
    m_average->setText(QString::number(r.VideoAverageBitrate));
    m_maximum->setText(QString::number(r.VideoMaxBitrate));
    m_minimum->setText(QString::number(r.VideoMinBitrate));
    // Selected by text and not by position, because channel 1 has another input list than channels
    // 2-4. A code without a text gives an empty string here.
    SelectText(m_videoInput, hdvalues::CodeToText(r.VideoInput, hdvalues::VideoInputKind).value_or(QString()));
    SelectIndex(m_resolution, ResolutionIndex(r.VideoResolution));
    SelectIndex(m_videoMode, r.VideoMode);
    // Called directly because the signal is emitted only when the position changes. A list already
    // at CBR that is set to CBR again would otherwise leave the rate fields as they were.
    videoModeChanged();
    SelectText(m_gop, hdvalues::CodeToText(r.GOP, hdvalues::GOPKind).value_or(QString()));
    SelectText(m_audioInput, hdvalues::CodeToText(r.AudioInput, hdvalues::AudioInputKind).value_or(QString()));
    // The list must be refilled before the next line, which looks for its text among the new
    // entries.
    Refill(m_audioFormat, AudioFormatItems(hardwareVersion));
    SelectText(m_audioFormat, hdvalues::CodeToText(r.AudioFormat, hdvalues::AudioFormatKind).value_or(QString()));
    // The record holds the rate itself, so a stored 192 looks for the entry "192".
    SelectText(m_audioBitrate, QString::number(r.AudioBitrate));
    SelectIndex(m_audioGain, r.AudioGain);
}

// Takes the controls as they stand, without checks; a list with no selection gives -1.
ChannelInput THDEnc4ChannelPage::input() const
{
    ChannelInput in;
    in.pmtPid = m_pmt->text();
    in.pcrPid = m_pcr->text();
    in.videoPid = m_vid->text();
    in.audioPid = m_aud->text();
    in.serviceId = m_serviceId->text();
    in.serviceName = m_serviceName->text();
    in.providerName = m_providerName->text();
    in.average = m_average->text();
    in.minimum = m_minimum->text();
    in.maximum = m_maximum->text();
    in.tsid = m_tsid->text();
    in.enable = m_enable->currentIndex();
    in.videoInput = m_videoInput->currentIndex();
    in.resolution = m_resolution->currentIndex();
    in.videoMode = m_videoMode->currentIndex();
    in.gop = m_gop->currentIndex();
    in.audioInput = m_audioInput->currentIndex();
    in.audioFormat = m_audioFormat->currentIndex();
    in.audioBitrate = m_audioBitrate->currentIndex();
    in.audioGain = m_audioGain->currentIndex();
    // Texts are added for the lists whose stored value is a code or a rate, since a position alone
    // does not tell that value.
    in.videoInputText = m_videoInput->currentText();
    in.gopText = m_gop->currentText();
    in.audioInputText = m_audioInput->currentText();
    in.audioFormatText = m_audioFormat->currentText();
    in.audioBitrateText = m_audioBitrate->currentText();
    return in;
}

// Maps a field named by CheckChannel to its edit. A new Ch4Field needs a case here and in
// restore(), which uses the returned pointer without a null test.
QLineEdit *THDEnc4ChannelPage::editOf(Ch4Field field) const
{
    switch (field) {
    case Ch4Field::PMTPID: return m_pmt;
    case Ch4Field::PCRPID: return m_pcr;
    case Ch4Field::VideoPID: return m_vid;
    case Ch4Field::AudioPID: return m_aud;
    case Ch4Field::ServiceID: return m_serviceId;
    case Ch4Field::ServiceName: return m_serviceName;
    case Ch4Field::ProviderName: return m_providerName;
    case Ch4Field::Average: return m_average;
    case Ch4Field::Minimum: return m_minimum;
    case Ch4Field::Maximum: return m_maximum;
    }
    return nullptr;
}

// Rewrites one edit with the stored value, formatted as in showChannel; the other controls keep
// what the user entered.
void THDEnc4ChannelPage::restore(Ch4Field field, const THDEnc4ChannelParam &r)
{
    QString text;
    switch (field) {
    case Ch4Field::PMTPID: text = QString::number(r.PMTPID); break;
    case Ch4Field::PCRPID: text = QString::number(r.PCRPID); break;
    case Ch4Field::VideoPID: text = QString::number(r.VideoPID); break;
    case Ch4Field::AudioPID: text = QString::number(r.AudioPID); break;
    case Ch4Field::ServiceID: text = QString::number(r.ServiceID); break;
    case Ch4Field::ServiceName: text = hdenc::NameText(r.ServiceName); break;
    case Ch4Field::ProviderName: text = hdenc::NameText(r.ProviderName); break;
    case Ch4Field::Average: text = QString::number(r.VideoAverageBitrate); break;
    case Ch4Field::Minimum: text = QString::number(r.VideoMinBitrate); break;
    case Ch4Field::Maximum: text = QString::number(r.VideoMaxBitrate); break;
    }
    editOf(field)->setText(text);
}

// ---- "Mux Parameters" -------------------------------------------------------------

namespace {

// Like the channel page's edit() with digits, but takes the parent, so that the fields can belong
// to the group box.
QLineEdit *DigitsEdit(QWidget *parent, const QString &name, int maxLength)
{
    QLineEdit *e = MakeEdit(parent, name, maxLength);
    KeyPressFilter::install(e, KeyFilterDecimal);
    return e;
}

}  // namespace

THDEnc4MuxPage::THDEnc4MuxPage(QWidget *parent) : QWidget(parent)
{
    namespace O = HDEnc4OutTexts;
    auto *layout = new QVBoxLayout(this);
    auto *mux = new QGroupBox(O::MuxParameters, this);
    auto *mg = new QGridLayout(mux);
    // Six characters let more than 65535 be typed; CheckOutput is what holds the range.
    m_tsid = DigitsEdit(mux, QStringLiteral("Edit48"), 6);
    m_bitrate = DigitsEdit(mux, QStringLiteral("Edit49"), 5);
    m_packLen = MakeList(mux, QStringLiteral("ComboBox37"), O::PacketSizeItems);
    AddPairs(mg, {{O::TSID, m_tsid}, {O::OutputPackLen, m_packLen}, {O::OutputBitrate, m_bitrate}});
    auto *programs = new QGroupBox(O::OutputProgram, mux);
    auto *pl = new QHBoxLayout(programs);
    for (int i = 0; i < 4; ++i) {
        auto *box = new QCheckBox(O::Encoder + QString::number(i + 1), programs);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        pl->addWidget(box);
        // Box i stands for bit i of ProgramMask: CheckBox1 is bit 0, "Encoder1".
        m_encoders[std::size_t(i)] = box;
    }
    mg->addWidget(programs, 2, 0, 1, 4);
    layout->addWidget(mux);

    m_host = new THostGroup({{QStringLiteral("IPEdit5"), QStringLiteral("IPEdit6"), QStringLiteral("IPEdit7"),
                              QStringLiteral("IPEdit8"), QStringLiteral("MaskEdit2")},
                             O::TrapIP},
                            this);
    layout->addWidget(m_host);
    layout->addStretch(1);
}

void THDEnc4MuxPage::showOutput(const THDEnc4OutputParam &r)
{
    m_tsid->setText(QString::number(r.TSID));
    m_bitrate->setText(QString::number(r.Bitrate));
    // PackLen counts from 1, so the position is one less; CheckOutput adds the 1 again.
    SelectIndex(m_packLen, int(r.PackLen) - 1);
    // A mask of 5 ticks Encoder1 and Encoder3. Bits above the boxes are not shown, and CheckOutput
    // keeps them from the stored record.
    for (std::size_t bit = 0; bit < m_encoders.size(); ++bit)
        m_encoders[bit]->setChecked(r.ProgramMask & (1u << bit));
    // The record derives from THostAddresses, so the group takes it directly and shows the address
    // part.
    m_host->showHost(r);
}

OutputInput THDEnc4MuxPage::input() const
{
    OutputInput in;
    in.tsid = m_tsid->text();
    in.bitrate = m_bitrate->text();
    in.packLen = m_packLen->currentIndex();
    for (std::size_t bit = 0; bit < m_encoders.size(); ++bit)
        in.encoders[bit] = m_encoders[bit]->isChecked();
    // OutputInput derives from HostInput; the group fills that base part with the address
    // controls.
    m_host->read(in);
    return in;
}

void THDEnc4MuxPage::restore(OutField field, const THDEnc4OutputParam &r)
{
    // OutField has two values, so the else branch means the bitrate. A third value would end up
    // there too and needs its own branch.
    if (field == OutField::TSID)
        m_tsid->setText(QString::number(r.TSID));
    else
        m_bitrate->setText(QString::number(r.Bitrate));
}

// ---- "IP Output n" ----------------------------------------------------------------

namespace {

struct IPOutputNames {
    // Source, protocol, FEC and IGMP are ComboBox numbers, the addresses IPEdit numbers and the
    // two ports Edit numbers.
    int source, sourceIP, sourceMask, sourceGateway, sourcePort, protocol, destIP, destPort, fecOffset, fecNA, igmp;
};
// One row per output, filled by position. IPEdit5 to IPEdit8 do not occur because the mux page
// uses them.
constexpr std::array<IPOutputNames, IPOutputCount> OutputNames = {{
    {58, 9, 10, 11, 52, 42, 12, 46, 44, 43, 45},
    {60, 13, 14, 15, 53, 46, 16, 47, 48, 47, 49},
    {61, 17, 18, 19, 54, 50, 20, 50, 52, 51, 53},
    {62, 21, 22, 23, 55, 54, 24, 51, 56, 55, 57},
    {63, 1, 2, 3, 56, 7, 4, 16, 10, 11, 12},
}};

}  // namespace

namespace {

// Rearranges a table row into the order IPOutputControls::Names expects, which differs from the
// row's own order. The source list is left out because the page makes it itself. For output 1 the
// protocol becomes "ComboBox42" and the destination port "Edit46".
IPOutputControls::Names ControlNames(const IPOutputNames &n)
{
    const auto named = [](const char *kind, int number) { return QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(number); };
    return {named("ComboBox", n.protocol), named("ComboBox", n.fecOffset),  named("ComboBox", n.fecNA),
            named("ComboBox", n.igmp),     named("IPEdit", n.sourceIP),     named("IPEdit", n.sourceMask),
            named("IPEdit", n.sourceGateway), named("IPEdit", n.destIP),    named("Edit", n.sourcePort),
            named("Edit", n.destPort)};
}

// Two columns: source and protocol, the source interface and port, destination, FEC, IGMP.
constexpr IPOutputControls::Cells OutputCells = {
    {{0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 2}, {4, 0}, {4, 2}, {5, 0}}};

}  // namespace

// `index` picks the row of OutputNames without a check, so it must be 0-4.
THDEnc4IPOutputPage::THDEnc4IPOutputPage(int index, QWidget *parent)
    : QWidget(parent), m_index(index),
      m_source(MakeList(this, QStringLiteral("ComboBox%1").arg(OutputNames[std::size_t(index)].source),
                        HDEnc4OutTexts::SourceItems)),
      m_controls(this, ControlNames(OutputNames[std::size_t(index)]), HDEnc4OutTexts::ProtocolItems, true)
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // The source list is handed in so that it shares the grid with the ten common controls, which
    // makes the eleven cells of OutputCells.
    m_controls.layOut(grid, m_source, HDEnc4OutTexts::IPSource, OutputCells);
    layout->addLayout(grid);
    layout->addStretch(1);
    connect(m_controls.protocol, &QComboBox::currentIndexChanged, this, [this] { protocolChanged(); });
}

// Enables the FEC lists for "RTP+PRO MPEG" only. Choosing it also reloads both lists from
// m_stored, so FEC choices not yet stored are lost when the user switches to another protocol and
// back. For the other protocols the positions stay as they are.
void THDEnc4IPOutputPage::protocolChanged()
{
    const bool proMpeg = m_controls.proMpegChosen();
    m_controls.setFECEnabled(proMpeg);
    if (proMpeg) {
        // This output's stored values, without the guard of the show.
        m_controls.fecOffset->setCurrentIndex(hdvalues::FECIndex(m_stored.FECColumnOffset));
        m_controls.fecNA->setCurrentIndex(hdvalues::FECIndex(m_stored.FECColumnNA));
    }
}

void THDEnc4IPOutputPage::showIPOutput(const TIPOutputParam &r)
{
    // Must come before m_controls.show(): that can change the protocol list and so run
    // protocolChanged, which would otherwise load the FEC values of the record shown before.
    m_stored = r;
    SelectIndex(m_source, r.Source);
    m_controls.show(r);
}

IPOutputInput THDEnc4IPOutputPage::input() const
{
    IPOutputInput in;
    in.source = m_source->currentIndex();
    // IPOutputInput derives from ControlsInput, so the common controls fill the base part and the
    // source is the page's own addition.
    m_controls.read(in);
    return in;
}

void THDEnc4IPOutputPage::restore(IPOutField field, const TIPOutputParam &r) { m_controls.restore(field, r); }
