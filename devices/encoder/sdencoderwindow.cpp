/*
 * Fills the window of one encoder channel from its loaded blocks and turns the edited controls
 * back into blocks to send. showBlocks decodes the channel record into m_record and keeps the
 * software version in m_version; the record then supplies the text that a refused edit goes back
 * to, and the version goes into the checks of Apply. apply hands the held blocks and the contents
 * of the controls to CheckEncoderApply, and startApply is reached only when takeOutcome accepts
 * the result. m_record has to stay the decoded form of the held channel block, so
 * channelBlockTaken decodes it again.
 */
#include "devices/encoder/sdencoderwindow.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/common/frametexts.h"
#include "devices/encoder/encippage.h"
#include "devices/encoder/hdencform.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace sdenc;
using hdform::AddPairs;
using hdform::SelectIndex;
using hdform::WithUnit;
namespace T = EncTexts;

// The pages must be built first: m_lists and the exit checks copy the control pointers, which are
// still unset before buildEncoderPage has run.
TFrmEncoder::TFrmEncoder(QWidget *parent) : TSingleEncoderWindow(EncWindowTexts::FormName, QStringLiteral("Enc"), parent)
{
    buildEncoderPage(addPages({QStringLiteral("ComboBox11"), 6, EncIPTexts::ProtocolItems, false}));
    addApplyRow();

    // Form order of the lists (every one is checked for a selection).
    m_lists = {m_c.videoInput, m_c.videoFormat, m_c.audioInput, m_c.audioBitrate, m_c.sampleRate,
               m_c.rateMode,   m_c.layer,       m_c.audioMode,  m_c.resolution,   ipPage()->protocolList(),
               ipPage()->igmpList(), m_packetSize};

    using F = EncField;
    // storedText reads m_record when the callback runs, not when it is registered, so after
    // another load the same check works with the new record.
    const auto check = [this](QLineEdit *edit, const IntegerField &field, F which) {
        addExitCheck(edit, field, [this, which] { return storedText(which); });
    };
    // No device is loaded at this point, so the version is empty. Only the two bitrate fields of
    // these rules are used here; Apply passes the loaded version to its own check.
    const ChannelRules rules = EncoderRules(QString());
    check(m_c.system, rules.systemBitrate, F::SystemBitrate);
    check(m_c.pmt, PidField(EncTexts::PMTPID, {}), F::PMTPID);
    check(m_c.pcr, PidField(EncTexts::PCRPID, {}), F::PCRPID);
    check(m_c.vid, PidField(EncTexts::VIDPID, {}), F::VideoPID);
    check(m_c.aud, PidField(EncTexts::AUDPID, {}), F::AudioPID);
    check(m_c.video, rules.videoBitrate, F::VideoBitrate);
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
    // The lengths limit digits, not values: four digits still admit 9999 although a 13-bit PID
    // ends at 8191, and five admit 99999 although the TS ID and service ID are 16-bit fields
    // ending at 65535.
    m_c.system = addEdit(QStringLiteral("Edit1"), 5, true);
    m_c.pmt = addEdit(QStringLiteral("Edit2"), 4, true);
    m_c.pcr = addEdit(QStringLiteral("Edit3"), 4, true);
    m_c.vid = addEdit(QStringLiteral("Edit4"), 4, true);
    m_c.aud = addEdit(QStringLiteral("Edit5"), 4, true);
    m_c.rateMode = addCombo(QStringLiteral("ComboBox6"), EncTexts::RateModeItems);
    m_packetSize = addCombo(QStringLiteral("ComboBox12"), EncTexts::PacketSizeItems);
    // NameSize characters fill the 40-byte name field exactly, as names are 8-bit text with one
    // byte to a character.
    m_serviceName = addEdit(QStringLiteral("Edit12"), NameSize, false);
    m_providerName = addEdit(QStringLiteral("Edit13"), NameSize, false);
    m_tsid = addEdit(QStringLiteral("Edit14"), 5, true);
    m_serviceId = addEdit(QStringLiteral("Edit15"), 5, true);
    const QList<QLabel *> labels =
        AddPairs(sg, {{WithUnit(T::SystemBitrate, T::Kbps), m_c.system}, {T::OutputMode, m_c.rateMode},
                      {T::PMTPID, m_c.pmt}, {T::PCRPID, m_c.pcr}, {T::VIDPID, m_c.vid}, {T::AUDPID, m_c.aud},
                      {T::ServiceName, m_serviceName}, {T::ServiceProviderName, m_providerName}, {T::TSID, m_tsid},
                      {T::ServiceID, m_serviceId}, {T::PacketSize, m_packetSize}});
    // The labels are taken by their place in the pair list above, counted from 0: ServiceName is
    // pair 6, ServiceID pair 9 and PacketSize pair 10. A pair inserted before them shifts these
    // numbers.
    m_nameIdLabels = {labels[6], labels[7], labels[8], labels[9]};
    m_packetSizeLabel = labels[10];
    layout->addWidget(system);

    auto *video = new QGroupBox(EncTexts::VideoParameters, page);
    auto *vg = new QGridLayout(video);
    // These entries are only a start; showBlocks refills the list to suit the software version.
    m_c.videoInput = addCombo(QStringLiteral("ComboBox1"), EncTexts::VideoInputItems);
    m_c.videoFormat = addCombo(QStringLiteral("ComboBox2"), EncTexts::VideoFormatItems);
    m_c.resolution = addCombo(QStringLiteral("ComboBox9"), EncTexts::ResolutionItems);
    m_c.video = addEdit(QStringLiteral("Edit6"), 0, true);
    m_c.brightness = addEdit(QStringLiteral("Edit7"), 2, true);
    m_c.contrast = addEdit(QStringLiteral("Edit8"), 2, true);
    m_c.saturation = addEdit(QStringLiteral("Edit9"), 2, true);
    m_c.hue = addEdit(QStringLiteral("Edit10"), 2, true);
    AddPairs(vg, {{T::VideoInput, m_c.videoInput}, {T::VideoFormat, m_c.videoFormat},
                  {T::VideoResolution, m_c.resolution}, {WithUnit(T::VideoBitrate, T::Kbps), m_c.video},
                  {T::VideoBrightness, m_c.brightness}, {T::VideoContrast, m_c.contrast},
                  {T::VideoSaturation, m_c.saturation}, {T::VideoHue, m_c.hue}});
    layout->addWidget(video);

    auto *audio = new QGroupBox(EncTexts::AudioParameters, page);
    auto *ag = new QGridLayout(audio);
    m_c.audioInput = addCombo(QStringLiteral("ComboBox3"), EncTexts::EncoderAudioInputItems);
    m_c.audioBitrate = addCombo(QStringLiteral("ComboBox4"), EncTexts::AudioBitrateItems);
    m_c.sampleRate = addCombo(QStringLiteral("ComboBox5"), EncTexts::SampleRateItems);
    m_c.layer = addCombo(QStringLiteral("ComboBox7"), EncTexts::LayerItems);
    m_c.audioMode = addCombo(QStringLiteral("ComboBox8"), EncTexts::AudioModeItems);
    m_c.volume = addEdit(QStringLiteral("Edit11"), 2, true);
    AddPairs(ag, {{T::AudioInput, m_c.audioInput}, {WithUnit(T::AudioBitrate, T::Kbps), m_c.audioBitrate},
                  {WithUnit(T::AudioSamplingRate, T::KHz), m_c.sampleRate}, {T::AudioLayer, m_c.layer},
                  {T::AudioEsMode, m_c.audioMode}, {T::AudioVolume, m_c.volume}});
    layout->addWidget(audio);
    layout->addStretch(1);
    // Thirteen rows of fields: drawn close together, the page and its Apply
    // and Refresh buttons fit a 1024 x 768 screen without scrolling.
    for (QGridLayout *grid : {sg, vg, ag})
        grid->setVerticalSpacing(2);
}

// ---- show ------------------------------------------------------------------------

bool TFrmEncoder::showBlocks(const LoadResult &load)
{
    const Filling filling(*this);
    const TDevicenode *node = deviceNode();
    m_version = node ? node->SoftwareVersion : QString();
    const bool hasIP = EncoderHasIP(m_version);
    const std::optional<QByteArray> channel = load.slot[1];
    const std::optional<TEncChannelParam> record = channel ? Decode(*channel) : std::nullopt;
    // Without IP support the slot is ignored even if it holds data, and setBlocks gets nullopt.
    // With it, a missing or undecodable IP block refuses the whole load. Both blocks are tested
    // before setBlocks, so a refused load leaves the held blocks and m_record as they were.
    const std::optional<QByteArray> ip = hasIP ? load.slot[2] : std::nullopt;
    if (!record || (hasIP && (!ip || !encip::Decode(*ip))))
        return false;
    setBlocks(*channel, ip);
    m_record = *record;

    ReportProgress(EncWindowTexts::ShowingEncoderParam, deviceName(), 0.6);
    // Clearing drops the selection, so the refill has to come before showChannel, which shows the
    // record's values. With IP support the list has three entries and a single SDI, otherwise four
    // with SDI1 and SDI2.
    m_c.videoInput->clear();
    m_c.videoInput->addItems(hasIP ? EncTexts::VideoInputItemsNew : EncTexts::VideoInputItems);
    showChannel();
    showNamesAndIds(m_version);
    m_packetSize->setVisible(hasIP);
    m_packetSizeLabel->setVisible(hasIP);
    // The record stores the list position plus 1, so a stored 1 selects entry 0. The subtraction
    // is done in int: a stored 0 becomes -1 and does not wrap to 65535. Without IP support the
    // hidden list rests on its first entry, so that it still has a selection.
    if (hasIP)
        SelectIndex(m_packetSize, m_record.PacketSize - 1);
    else
        m_packetSize->setCurrentIndex(0);
    showIPPage(m_record);
    return true;
}

void TFrmEncoder::showChannel()
{
    // Reads m_record, which must therefore be set before this is called.
    m_c.show(m_record);
    ReportProgress(EncWindowTexts::ShowingEncoderParam, deviceName(), 0.7);
    ReportProgress(EncWindowTexts::ShowingEncoderParam, deviceName(), 0.8);
}

void TFrmEncoder::showNamesAndIds(const QString &version)
{
    // Names and IDs depend on the version separately, so one pair can be open while the other is
    // disabled. A disabled edit is left blank and does not show what the record holds.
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

// ---- apply -----------------------------------------------------------------------

ChannelInput TFrmEncoder::channelInput() const
{
    // The shared controls fill their part first; the fields added below exist only on this
    // encoder. Texts go out unparsed, and the IP page is not included, as apply passes its input
    // separately.
    ChannelInput in = m_c.read();
    in.packetSize = m_packetSize->currentIndex();
    in.serviceName = m_serviceName->text();
    in.providerName = m_providerName->text();
    in.tsid = m_tsid->text();
    in.serviceId = m_serviceId->text();
    return in;
}

// Gives the record's value as edit text, for both the exit checks and restore, so a refused edit
// returns to the same text by either way.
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
    // This is the rate in kbit/s itself, not a list position as with PacketSize.
    case EncField::AudioBitrate: return QString::number(r.AudioBitrate);
    case EncField::ServiceName: return NameText(r.ServiceName);
    case EncField::ProviderName: return NameText(r.ProviderName);
    case EncField::TSID: return QString::number(r.TSID);
    case EncField::ServiceID: return QString::number(r.ServiceID);
    case EncField::Brightness: return QString::number(r.Brightness);
    case EncField::Contrast: return QString::number(r.Contrast);
    case EncField::Saturation: return QString::number(r.Saturation);
    case EncField::Hue: return QString::number(r.Hue);
    case EncField::AudioVolume: return QString::number(r.AudioVolume);
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets a compiler
    // warn when a new field has no text here.
    return {};
}

void TFrmEncoder::restore(EncField field)
{
    switch (field) {
    case EncField::ServiceName: m_serviceName->setText(storedText(field)); break;
    case EncField::ProviderName: m_providerName->setText(storedText(field)); break;
    case EncField::TSID: m_tsid->setText(storedText(field)); break;
    case EncField::ServiceID: m_serviceId->setText(storedText(field)); break;
    // Only the four edits above belong to this window; the other fields sit in the shared
    // controls, which restore themselves from the record.
    default: m_c.restore(field, m_record); break;
    }
}

bool TFrmEncoder::apply()
{
    // An empty block means that there is no record to check against or build upon.
    if (block().isEmpty())
        return false;
    // The check returns new blocks in its result, built from the held ones, so that bytes without
    // a control are carried along.
    const EncoderApply result = CheckEncoderApply(block(), ipBlock(), channelInput(), ipPage()->input(), m_version);
    if (!takeOutcome(result, [this](EncField field) { restore(field); }))
        return false;
    showBadMacGroups(result.badMacGroups);
    // What is sent are the blocks from the result, not the held ones that went into the check.
    return startApply(EncoderApplyArgs(result.channelBlock, result.ipBlock),
                      {QStringLiteral("Enc"), QStringLiteral("EncIPParam")}, result.channelBlock, result.ipBlock);
}

// The optional is dereferenced without a test, so the held block must be exactly 324 bytes, the
// condition that channelBlockValid checks.
void TFrmEncoder::channelBlockTaken() { m_record = *Decode(block()); }

// Decode refuses by length alone, so this says nothing about the values inside the record.
bool TFrmEncoder::channelBlockValid(const QByteArray &channel) const { return Decode(channel).has_value(); }
