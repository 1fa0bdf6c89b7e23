/*
 * Fills the encoder page from a loaded channel block, checks single edits as they are left, and
 * turns the controls into new blocks on Apply. showBlocks() decodes the block into m_record and
 * derives m_gates from the device's versions; the lists, the visible rows and the Apply checks all
 * follow these two. The edits are never written back to m_record directly: a refused edit takes
 * its text from there again, and only channelBlockTaken() replaces the record from the block the
 * base class holds. The gates have to be known before the lists are filled, and the lists before
 * positions are selected in them.
 */
#include "devices/encoder/hdencwindow.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/encoder/encippage.h"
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
#include <QVBoxLayout>

using namespace hdenc;
using namespace hdform;
namespace T = HDEncTexts;

TFrmHDEnc::TFrmHDEnc(QWidget *parent) : TSingleEncoderWindow(T::FormName, QStringLiteral("HDEnc"), parent)
{
    // The pages come first: the key filters, exit checks and the connection below all work on the
    // edit and list pointers that buildEncoderPage() sets.
    buildEncoderPage(addPages({QStringLiteral("ComboBox7"), 5, T::ProtocolItems, true}));
    addApplyRow();

    for (QLineEdit *edit : {m_pmt, m_pcr, m_vid, m_aud, m_average, m_maximum, m_minimum, m_tsid, m_serviceId})
        filterKeys(edit, KeyFilterDecimal);
    // The second lambda reads m_record when it is called, not when the check is set up, so a
    // refused edit goes back to the value of the block loaded last.
    const auto check = [this](HDField field) {
        addExitCheck(editOf(field), FieldRule(field), [this, field] { return storedText(field); });
    };
    // Leaving the system bitrate checks the system bitrate itself, with the
    // range and messages Apply uses for it.
    for (HDField field : {HDField::PMTPID, HDField::PCRPID, HDField::VideoPID, HDField::AudioPID, HDField::Minimum,
                          HDField::Maximum, HDField::TSID, HDField::ServiceID, HDField::SystemBitrate})
        check(field);
    // The average bitrate's exit messages name the field in their own way.
    m_average->installEventFilter(this);
    // Filling the page moves this list too; m_showing keeps that from running the handler, and
    // showChannel() calls videoModeChanged() itself once the mode is selected.
    connect(m_videoMode, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_showing)
            videoModeChanged();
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
    // The unit label is kept in a member because it has to disappear together with the system
    // bitrate edit on firmware without that field.
    m_kbpsLabel = new QLabel(T::Kbps, system);
    sg->addWidget(m_kbpsLabel, 4, 4);
    m_packetSizeLabel = AddRow(sg, 4, 2, T::PacketSize, m_packetSize);
    layout->addWidget(system);

    auto *video = new QGroupBox(T::VideoParameters, page);
    auto *vg = new QGridLayout(video);
    // The video input, audio input and audio format lists start with a fixed set of items;
    // showLists() refills them to suit the firmware on each load.
    m_videoInput = MakeList(video, QStringLiteral("ComboBox1"), T::VideoInputItems);
    m_resolution = MakeList(video, QStringLiteral("ComboBox9"), T::ResolutionItems);
    // The resolution is only reported by the device: the list stays disabled and input() does not
    // read it.
    m_resolution->setEnabled(false);
    m_videoMode = MakeList(video, QStringLiteral("ComboBox6"), T::RateModeItems);
    m_gop = MakeList(video, QStringLiteral("ComboBox23"), T::GOPItems);
    m_average = MakeEdit(video, QStringLiteral("Edit6"), 5);
    m_maximum = MakeEdit(video, QStringLiteral("Edit1"), 5);
    m_minimum = MakeEdit(video, QStringLiteral("Edit7"), 5);
    const QList<QLabel *> videoLabels =
        AddPairs(vg, {{T::VideoInput, m_videoInput}, {T::VideoResolution, m_resolution}, {T::VideoMode, m_videoMode},
                      {T::VideoGOP, m_gop}, {T::VideoAverageBitrate, m_average}, {T::VideoMaxBitrate, m_maximum},
                      {T::VideoMinBitrate, m_minimum}});
    // The positions follow the order of the pairs above: 3 is the GOP, 5 the maximum and 6 the
    // minimum. A pair inserted before them shifts these numbers.
    m_gopLabel = videoLabels[3];
    m_maximumLabel = videoLabels[5];
    m_minimumLabel = videoLabels[6];
    layout->addWidget(video);

    auto *audio = new QGroupBox(T::AudioParameters, page);
    auto *ag = new QGridLayout(audio);
    m_audioInput = MakeList(audio, QStringLiteral("ComboBox5"), T::AudioInputItems);
    m_audioGain = MakeList(audio, QStringLiteral("ComboBox2"), T::AudioGainItems);
    m_audioBitrate = MakeList(audio, QStringLiteral("ComboBox4"), T::AudioBitrateItems);
    m_audioFormat = MakeList(audio, QStringLiteral("ComboBox3"), T::AudioFormatItemsOld);
    AddPairs(ag, {{T::AudioInput, m_audioInput}, {T::AudioGain, m_audioGain}, {T::AudioBitrate, m_audioBitrate},
                  {T::AudioFormat, m_audioFormat}});
    layout->addWidget(audio);
    layout->addStretch(1);
}

// ---- show ------------------------------------------------------------------------

bool TFrmHDEnc::showBlocks(const LoadResult &load)
{
    const Filling filling(*this);
    const TDevicenode *node = deviceNode();
    const std::optional<QByteArray> &hd = load.slot[1];
    const std::optional<THDEncParam> record = hd ? Decode(*hd) : std::nullopt;
    const std::optional<QByteArray> &ip = load.slot[2];
    // All refusals happen before any member is changed, so a load that does not decode leaves the
    // previous record, gates and blocks in place. A missing IP block is accepted, a malformed one
    // is not.
    if (!node || !record || (ip && !encip::Decode(*ip)))
        return false;
    m_gates = GatesOf(node->SoftwareVersion, node->HardwareVersion);
    m_record = *record;
    // A device of hardware "1.1.3" has no IP block; without one there is no IP page.
    setBlocks(*hd, m_gates.hw113 ? std::nullopt : ip);

    m_showing = true;
    ReportProgress(T::ShowingEncoderParam, deviceName(), 0.6);
    // The lists go first because showChannel() selects the video and audio input by position,
    // which has to happen in the refilled lists.
    showLists();
    showChannel();
    showIPPage(m_record);
    m_showing = false;
    return true;
}

void TFrmHDEnc::showLists()
{
    const Gates &g = m_gates;
    Refill(m_audioFormat, AudioFormatItems(g));
    // Selected by name, since the items depend on the firmware and a code has no fixed position. A
    // code without a name passes an empty text.
    SelectText(m_audioFormat, hdvalues::AudioFormatName(m_record.AudioFormat, g.audioFormatVariant).value_or(QString()));
    ipPage()->setProtocolItems(ProtocolItems(g));
    ipPage()->setFECShown(g.proMpeg);
    m_packetSize->setVisible(g.packetSize);
    m_packetSizeLabel->setVisible(g.packetSize);
    // Stored sizes count from 1 and list positions from 0, so a stored 2 selects position 1 and a
    // stored 0 gives -1. Without the gate the hidden list rests on its first item.
    SelectIndex(m_packetSize, g.packetSize ? m_record.PacketSize - 1 : 0);
    // The element type is spelled out because labels, a list and an edit have no common type that
    // a plain braced list could deduce.
    for (QWidget *w : std::initializer_list<QWidget *>{m_gopLabel, m_gop, m_systemLabel, m_kbpsLabel, m_system})
        w->setVisible(g.gopAndSystem);
    if (g.gopAndSystem) {
        SelectText(m_gop, hdvalues::CodeToText(m_record.GOP, hdvalues::GOPKind).value_or(QString()));
        m_system->setText(QString::number(m_record.SystemBitrate));
    } else {
        // input() reads the GOP text even when the list is hidden, so it is put on a defined item
        // instead of keeping the choice of an earlier device.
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
    // The stored input counts from 1: 1 (CVBS) becomes position 0 and 4 (SDI) position 3. A stored
    // 0 becomes -1; the cast to int keeps the subtraction signed.
    SelectIndex(m_videoInput, int(r.VideoInput) - 1);
    // Unlike the inputs, the resolution code is the list position itself: 0 is "No Signal", 1 is
    // "1920x1080 59.94i".
    SelectIndex(m_resolution, r.VideoResolution);
    m_average->setText(QString::number(r.VideoAverageBitrate));
    m_maximum->setText(QString::number(r.VideoMaxBitrate));
    m_minimum->setText(QString::number(r.VideoMinBitrate));
    SelectIndex(m_videoMode, r.VideoMode);
    // Needed as a direct call: the signal handler is blocked during a show, and the signal would
    // not come at all if the mode stayed the same.
    videoModeChanged();
    ReportProgress(T::ShowingEncoderParam, deviceName(), 0.8);
    // The record holds the rate in kbit/s, not a position, so 192 is looked up as the text "192".
    SelectText(m_audioBitrate, QString::number(r.AudioBitrate));
    SelectIndex(m_audioInput, int(r.AudioInput) - 1);
    SelectIndex(m_audioGain, r.AudioGain);
}

void TFrmHDEnc::videoModeChanged()
{
    // Position 1 is VBR, the only mode with limits. CBR (0) and an empty selection (-1) both
    // disable the two edits and their labels.
    EnableAll({m_maximumLabel, m_maximum, m_minimumLabel, m_minimum}, m_videoMode->currentIndex() == 1);
}

// ---- field checks ----------------------------------------------------------------

QLineEdit *TFrmHDEnc::editOf(HDField field) const
{
    // Every HDField needs a case here: apply() uses the returned pointer without testing it, and
    // the nullptr at the end is reached only by a value without one.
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

// Formats a field the same way showChannel() does, so a restored edit looks exactly as it did
// after the load.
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
    // A valid value is left in the edit and stored nowhere yet; apply() reads it from there.
    const FieldResult result = CheckAverageOnExit(m_average->text());
    if (result.ok())
        return;
    showFieldMessage(result.message);
    m_average->setText(storedText(HDField::Average));
}

bool TFrmHDEnc::eventFilter(QObject *watched, QEvent *event)
{
    // Before the first load there is no stored value to go back to, and during filling the text is
    // not the operator's, so both cases skip the check. The event still goes on to the base class.
    if (watched == m_average && event->type() == QEvent::FocusOut && !block().isEmpty() && !filling())
        checkAverageOnExit();
    return TSingleEncoderWindow::eventFilter(watched, event);
}

// ---- apply -----------------------------------------------------------------------

HDEncInput TFrmHDEnc::input() const
{
    // Takes hidden controls along as well; the gates passed beside this input tell the checks
    // which of them count. Audio bitrate, format and GOP travel as texts, the other lists as
    // positions, -1 when nothing is selected.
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

bool TFrmHDEnc::apply()
{
    if (block().isEmpty())
        return false;
    // The checks build new blocks on copies, so a refusal leaves block() and ipBlock() as they
    // were. The callback below puts a refused edit back to its stored text.
    const HDEncApply result = CheckHDEncApply(block(), ipBlock(), input(), ipPage()->input(), m_gates);
    if (!takeOutcome(result, [this](HDField field) { editOf(field)->setText(storedText(field)); }))
        return false;
    // Unreadable MAC groups do not stop the Apply; they are reported and the blocks go out with
    // 0xFF in those places.
    showBadMacGroups(result.badMacGroups);
    // The names stand in the order of the blocks: HD first, IP second. The second block is empty
    // when the device has no IP page.
    return startApply(HDEncApplyArgs(result.hdBlock, result.ipBlock),
                      {QStringLiteral("HDEncParam"), QStringLiteral("HDEncIPParam")}, result.hdBlock, result.ipBlock);
}

// Dereferences without a test, so the base class must already hold a block that Decode() accepts;
// channelBlockValid() is the matching test.
void TFrmHDEnc::channelBlockTaken() { m_record = *Decode(block()); }

// Decoding checks the length, so a block of 200 bytes is refused while 232 to 324 bytes pass.
bool TFrmHDEnc::channelBlockValid(const QByteArray &channel) const { return Decode(channel).has_value(); }
