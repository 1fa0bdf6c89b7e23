/*
 * Builds the chassis window's pages and moves values between their controls and the decoded
 * records. The show methods fill the controls, the input methods hand back texts and selections as
 * they stand, and the checks are left to CheckMain and CheckIPOutput. When a check fails, the
 * restore methods put back just the field it names. Source lists depend on which slots hold a
 * card, so they are refilled at each show. The main page owns two ASI pages and eleven IP output
 * groups, while the slot pages and channel groups supply parts shared by the encoder channels.
 */
#include "devices/encoder/chassispages.h"

#include "core/windows/formutils.h"
#include "devices/common/tsoverip.h"
#include "devices/encoder/chassistexts.h"
#include "devices/encoder/hdencform.h"
#include "devices/encoder/hostgroup.h"
#include "widgets/ipedit.h"
#include "widgets/xpbitbtn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace chassis;
using namespace hdform;
namespace T = ChassisTexts;

namespace {

// The length limit always applies, but the key filter only on request; an edit without the filter
// relies on the number check at read-back.
QLineEdit *NumberEdit(QWidget *parent, const QString &name, int maxLength, bool digits)
{
    QLineEdit *e = MakeEdit(parent, name, maxLength);
    if (digits)
        KeyPressFilter::install(e, KeyFilterDecimal);
    return e;
}

void SetFromSource(QComboBox *box, const QStringList &items, const QString &selected)
{
    // The list is refilled first, since a text can only be selected among items already there.
    Refill(box, items);
    SelectText(box, selected);
}

}  // namespace

// ---- TS-over-IP output ------------------------------------------------------------

namespace {

IPOutputControls::Names OutputNames(int n)
{
    // The output number ends the name, so output 3 has "IPProtocol3" and "IPDestPort3". The names
    // below are positional and must keep the member order of Names.
    const auto name = [n](const char *what) { return QStringLiteral("IP%1%2").arg(QLatin1String(what)).arg(n); };
    return {name("Protocol"), name("FECOffset"), name("FECNA"),  name("IGMP"),       name("SourceIP"),
            name("SourceNetMask"), name("SourceGateway"), name("DestIP"), name("SourcePort"), name("DestPort")};
}

// One column: source, the source interface and port, protocol, destination, FEC, IGMP.
constexpr IPOutputControls::Cells OutputCells = {
    {{0, 0}, {5, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}};

}  // namespace

TChassisIPOutputGroup::TChassisIPOutputGroup(int n, const QString &title, bool digitPorts, QWidget *parent)
    : QGroupBox(title, parent), m_n(n),
      m_source(MakeList(this, QStringLiteral("IPSource%1").arg(n), {})),
      m_controls(this, OutputNames(n), T::ProtocolItems, digitPorts)
{
    auto *grid = new QGridLayout(this);
    // The source list belongs to this group but is placed together with the shared controls. The
    // IGMP label comes back as the result because it has to be hidden further down.
    QLabel *igmpLabel = m_controls.layOut(grid, m_source, T::OutputSource, OutputCells);
    // The cells use rows 0 to 10; the stretch in row 11 takes the spare height and keeps the
    // column at the top.
    grid->setRowStretch(11, 1);
    // The device's FEC and IGMP settings travel unchanged but are not offered.
    for (QWidget *w : std::initializer_list<QWidget *>{m_controls.fecOffsetLabel, m_controls.fecOffset,
                                                       m_controls.fecNALabel, m_controls.fecNA, igmpLabel,
                                                       m_controls.igmp})
        w->hide();
}

void TChassisIPOutputGroup::showIPOutput(const TIPOutputParam &r, const SlotPresence &present)
{
    // The list and its selection both come from m_n and the fitted cards, so this must run again
    // when a card is added or removed.
    SetFromSource(m_source, IPOutputSourceItems(m_n, present), IPOutputSourceText(r.Source, m_n, present));
    // FEC needs a protocol the list does not offer.
    m_controls.show(r);
}

IPOutputInput TChassisIPOutputGroup::input() const
{
    // The source text is read here and the rest by the shared controls, which fill the base part
    // of the same input.
    IPOutputInput in;
    in.sourceText = m_source->currentText();
    m_controls.read(in);
    return in;
}

void TChassisIPOutputGroup::restore(IPOutField field, const TIPOutputParam &r) { m_controls.restore(field, r); }

// ---- ASI output -------------------------------------------------------------------

TChassisASIPage::TChassisASIPage(int index, bool digits, QWidget *parent) : QWidget(parent)
{
    // The index counts from 0, but object names count from 1: index 0 gives "ASI1Source" and
    // "ASI1Bitrate".
    const int number = index + 1;
    const auto name = [number](const char *what) { return QStringLiteral("ASI%1%2").arg(QLatin1String(what)).arg(number); };
    m_source = MakeList(this, name("Source"), {});
    // Five characters are enough for the highest bitrate, 99000, and below for the highest TS ID,
    // 65535.
    m_bitrate = NumberEdit(this, name("Bitrate"), 5, digits);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    AddRow(top, 0, 0, T::OutputSource, m_source);
    AddRow(top, 1, 0, T::OutputBitrate, m_bitrate);
    layout->addLayout(top);

    auto *mux = new QGroupBox(T::MuxParameters, this);
    auto *mg = new QGridLayout(mux);
    m_tsid = NumberEdit(mux, name("TSID"), 5, digits);
    AddRow(mg, 0, 0, T::TSID, m_tsid);
    m_programs = new QGroupBox(T::MuxProgram, mux);
    auto *pg = new QGridLayout(m_programs);
    for (int slot = 1; slot <= SlotCount; ++slot)
        for (bool b : {false, true}) {
            // The same index places a program in the record, so box i always edits entry i. Slot 3
            // channel B has index 5, which puts it in row 2, column 1, under a name ending in
            // "Program6".
            const int i = ProgramIndex(slot, b);
            auto *box = new QCheckBox(ChannelName(slot, b), m_programs);
            box->setObjectName(QStringLiteral("ASI%1Program%2").arg(number).arg(i + 1));
            pg->addWidget(box, i / 2, i % 2);
            m_boxes[std::size_t(i)] = box;
        }
    mg->addWidget(m_programs, 1, 0, 1, 2);
    layout->addWidget(mux);
    layout->addStretch(1);
}

void TChassisASIPage::showASI(const TASIOutputParam &asi, const SlotPresence &present)
{
    m_bitrate->setText(QString::number(asi.Bitrate));
    m_tsid->setText(QString::number(asi.TSID));
    // An empty source text means the stored channel is not on offer; the list then has no
    // selection, and StoreASI keeps the stored code.
    SetFromSource(m_source, ASISourceItems(present), ASISourceText(asi.Source, present));
    for (int slot = 1; slot <= SlotCount; ++slot)
        for (bool b : {false, true}) {
            const std::size_t i = std::size_t(ProgramIndex(slot, b));
            const bool fitted = present[std::size_t(slot - 1)];
            m_boxes[i]->setEnabled(fitted);
            // A box of an empty slot is shown unticked whatever bit 0 holds, and input() then
            // reports it as not ticked.
            m_boxes[i]->setChecked(fitted && (asi.Programs[i] & 1u));
        }
}

ASIInput TChassisASIPage::input() const
{
    ASIInput in;
    in.bitrate = m_bitrate->text();
    in.tsid = m_tsid->text();
    in.sourceText = m_source->currentText();
    // Boxes and program flags have the same order, so they are copied by position, disabled boxes
    // included.
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        in.programs[i] = m_boxes[i]->isChecked();
    return in;
}

// Only the rejected edit is reset; what was typed in the other controls stays.
void TChassisASIPage::restoreBitrate(const TASIOutputParam &asi) { m_bitrate->setText(QString::number(asi.Bitrate)); }

void TChassisASIPage::restoreTSID(const TASIOutputParam &asi) { m_tsid->setText(QString::number(asi.TSID)); }

// ---- "Main Slot" ------------------------------------------------------------------

TChassisMainPage::TChassisMainPage(Kind kind, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *inner = new QTabWidget(this);
    // The two make functions also fill m_host, m_asi and m_outputs, which the other methods use
    // without a null test, so both must run in the constructor.
    inner->addTab(makeBasicPage(kind), T::BasicParameters);
    inner->addTab(makeIPPage(kind), T::IPOutputParameters);
    layout->addWidget(inner, 1);
    m_apply = AddApplyButton(layout, this, T::Apply, QStringLiteral("BitBtn2"));
}

QWidget *TChassisMainPage::makeBasicPage(Kind kind)
{
    // The page is created without a parent; adding it to the tab widget hands over its ownership.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_host = new THostGroup({{QStringLiteral("HostIP"), QStringLiteral("HostNetMask"), QStringLiteral("HostGateway"),
                              QStringLiteral("TrapIP"), QStringLiteral("MaskEdit2")},
                             T::TrapIP, true},
                            page);
    // The HD chassis has no key filter on the MAC edit, so wrong characters can be typed there;
    // CheckMain reports such groups in badMacGroups.
    if (kind == Kind::SD)
        KeyPressFilter::install(m_host->macEdit(), KeyFilterHex);
    layout->addWidget(m_host);

    m_asiTabs = new QTabWidget(page);
    const QStringList captions = {T::ASIOutput1Parameters, T::ASIOutput2Parameters};
    for (int a = 0; a < ASIOutputCount; ++a) {
        // The HD chassis filters the keys of its first output only.
        const bool digits = kind == Kind::SD || a == 0;
        // Both outputs get a page, even the hidden one, because showMain and mainInput loop over
        // both and CheckMain expects texts for both.
        m_asi[std::size_t(a)] = new TChassisASIPage(a, digits, m_asiTabs);
        m_asiTabs->addTab(m_asi[std::size_t(a)], captions[a]);
    }
    // The second output is read and sent back but not offered.
    m_asiTabs->setTabVisible(1, false);
    // Hides the program boxes of the second output as well; they are still filled and read.
    m_asi[1]->programGroup()->hide();
    layout->addWidget(m_asiTabs, 1);
    return page;
}

QWidget *TChassisMainPage::makeIPPage(Kind kind)
{
    auto *tabs = new QTabWidget;
    const bool digits = kind == Kind::SD;
    for (int slot = 1; slot <= SlotCount; ++slot) {
        auto *page = new QWidget;
        auto *row = new QHBoxLayout(page);
        for (bool b : {false, true}) {
            // Channel A has the odd and channel B the even number: slot 3 gives outputs 5 and 6,
            // which SlotOfOutput maps back to slot 3.
            const int n = 2 * slot - (b ? 0 : 1);
            auto *group = new TChassisIPOutputGroup(n, b ? T::ChannelB : T::ChannelA, digits, page);
            // Outputs count from 1 and the array from 0, so output n is found at n - 1.
            m_outputs[std::size_t(n - 1)] = group;
            row->addWidget(group);
        }
        tabs->addTab(page, T::IPSlot + QString::number(slot));
    }
    auto *muxPage = new QWidget;
    auto *row = new QHBoxLayout(muxPage);
    // The multiplex is output 11 and belongs to no slot, so it gets a tab of its own after the
    // five slot tabs.
    auto *mux = new TChassisIPOutputGroup(IPOutputCount, TsIpTexts::TSIPParameters, digits, muxPage);
    m_outputs[IPOutputCount - 1] = mux;
    row->addWidget(mux);
    row->addStretch(1);
    tabs->addTab(muxPage, T::IPMux);
    return tabs;
}

// Fills the host group and both ASI pages only. The IP output groups are not touched here and need
// their own showIPOutput call.
void TChassisMainPage::showMain(const TChassisMainParam &r, const SlotPresence &present)
{
    m_host->showHost(r);
    for (std::size_t a = 0; a < m_asi.size(); ++a)
        m_asi[a]->showASI(r.ASI[a], present);
    // Returns to the first output, the only one whose tab is visible.
    m_asiTabs->setCurrentIndex(0);
}

MainInput TChassisMainPage::mainInput() const
{
    MainInput in;
    // Both ASI pages are read, so the hidden output goes back with the values showMain gave it.
    for (std::size_t a = 0; a < m_asi.size(); ++a)
        in.asi[a] = m_asi[a]->input();
    m_host->read(in);
    return in;
}

void TChassisMainPage::restore(MainField field, const TChassisMainParam &r)
{
    // The field comes from a failed CheckMain, and the record should be the one last shown, so
    // that the edit returns to its earlier value.
    switch (field) {
    case MainField::Bitrate1: m_asi[0]->restoreBitrate(r.ASI[0]); break;
    case MainField::Bitrate2: m_asi[1]->restoreBitrate(r.ASI[1]); break;
    case MainField::TSID1: m_asi[0]->restoreTSID(r.ASI[0]); break;
    case MainField::TSID2: m_asi[1]->restoreTSID(r.ASI[1]); break;
    }
}

// ---- slot pages -------------------------------------------------------------------

TChassisSlotPage::TChassisSlotPage(int slot, QWidget *parent) : QWidget(parent), m_slot(slot)
{
    // Button numbers do not follow the slot order: slot 1 has "BitBtn4" and slot 5 has "BitBtn3".
    // Changing the order changes the object names by which the buttons can be found.
    static const std::array<int, SlotCount> buttons = {4, 5, 7, 8, 3};
    m_apply = new TxpBitBtn(this);
    m_apply->SetCaption(T::Apply);
    m_apply->setObjectName(QStringLiteral("BitBtn%1").arg(buttons[std::size_t(slot - 1)]));
}

void TChassisSlotPage::layOut(QWidget *channelA, QWidget *channelB)
{
    // The constructor creates the button but does not place it, so this call is needed once both
    // channel groups exist. Call it once only, as a widget takes a single top-level layout.
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(channelA);
    row->addWidget(channelB);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

// ---- channel groups ---------------------------------------------------------------

TChassisChannelGroup::TChassisChannelGroup(int slot, int channel, int numberCount, QWidget *parent)
    : QGroupBox(channel == 0 ? T::ChannelA : T::ChannelB, parent),
      m_names(QStringLiteral("Slot%1%2").arg(slot).arg(QLatin1Char(channel == 0 ? 'A' : 'B'))),
      m_numbers(std::size_t(numberCount), nullptr)
{
}

QLineEdit *TChassisChannelGroup::edit(const char *what, int maxLength, bool digits)
{
    // The prefix made in the constructor keeps names apart between channels: "PMTPID" in slot 2
    // channel B becomes "Slot2BPMTPID".
    return NumberEdit(this, m_names + QLatin1String(what), maxLength, digits);
}

QComboBox *TChassisChannelGroup::list(const char *what, const QStringList &items)
{
    QComboBox *box = MakeList(this, m_names + QLatin1String(what), items);
    // A list filled later widens with what it is given. A fixed list fits
    // its items when first shown, Qt's default, which does not build the
    // popup at once (a chassis window holds a hundred such lists).
    if (items.isEmpty())
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

QGroupBox *TChassisChannelGroup::makeSystemGroup(bool idDigits)
{
    auto *system = new QGroupBox(T::SystemParameters, this);
    auto *sg = new QGridLayout(system);
    // A system bitrate up to 99000 needs five digits.
    number(SystemBitrate) = edit("SystemBitrate", 5, true);
    // A PID has 13 bits and is at most 8191, so four digits are enough.
    number(PMTPID) = edit("PMTPID", 4, true);
    number(PCRPID) = edit("PCRPID", 4, true);
    number(VideoPID) = edit("VIDPID", 4, true);
    number(AudioPID) = edit("AUDPID", 4, true);
    // The key filter of the two ID edits is the caller's choice, while the bitrate and PID edits
    // always have it.
    number(TSID) = edit("TSID", 5, idDigits);
    number(ServiceID) = edit("ServiceID", 5, idDigits);
    m_outputMode = list("OutputMode", T::RateModeItems);
    // Names are limited to the size of the name field and have no key filter, since they are free
    // text.
    m_serviceName = edit("ServiceName", sdenc::NameSize, false);
    m_providerName = edit("ProviderName", sdenc::NameSize, false);
    AddPairs(sg, {{T::SystemBitrate, number(SystemBitrate)}, {T::OutputMode, m_outputMode},
                  {T::PMTPID, number(PMTPID)}, {T::PCRPID, number(PCRPID)}, {T::VIDPID, number(VideoPID)},
                  {T::AUDPID, number(AudioPID)}, {T::TSID, number(TSID)}, {T::ServiceID, number(ServiceID)}});
    AddRow(sg, 4, 0, T::ServiceName, m_serviceName);
    AddRow(sg, 5, 0, T::ServiceProviderName, m_providerName);
    return system;
}

// There is no range check here, and the edit at this position must have been created already.
void TChassisChannelGroup::setNumber(int field, const QString &text) { m_numbers[std::size_t(field)]->setText(text); }

void TChassisChannelGroup::restoreNumber(int field, const QString &text)
{
    // A field number outside the array, such as -1, is ignored.
    if (field >= 0 && field < int(m_numbers.size()))
        setNumber(field, text);
}

void TChassisChannelGroup::showNamesAndMode(const QString &serviceName, const QString &providerName, int outputMode)
{
    m_serviceName->setText(serviceName);
    m_providerName->setText(providerName);
    // The mode is handled as a list position, here and in readSystem, not as text.
    SelectIndex(m_outputMode, outputMode);
}

void TChassisChannelGroup::readSystem(SystemInput &in) const
{
    // Clearing first lets the caller reuse an input; otherwise the new texts would follow the old
    // ones and their positions would be wrong.
    in.numbers.clear();
    // Texts are added in field order, so the position in the list equals the field number. The
    // constructor fills the array with null pointers, so each position needs its edit before this
    // runs, including those that makeSystemGroup does not create.
    for (const QLineEdit *e : m_numbers)
        in.numbers << e->text();
    in.serviceName = m_serviceName->text();
    in.providerName = m_providerName->text();
    in.outputMode = m_outputMode->currentIndex();
}
