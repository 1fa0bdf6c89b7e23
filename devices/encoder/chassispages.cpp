#include "devices/encoder/chassispages.h"

#include "core/windows/formutils.h"
#include "devices/encoder/chassistexts.h"
#include "devices/encoder/hdencform.h"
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

QLineEdit *NumberEdit(QWidget *parent, const QString &name, int maxLength, bool digits)
{
    QLineEdit *e = MakeEdit(parent, name, maxLength);
    if (digits)
        KeyPressFilter::install(e, KeyFilterDecimal);
    return e;
}

void SetFromSource(QComboBox *box, const QStringList &items, const QString &selected)
{
    Refill(box, items);
    SelectText(box, selected);
}

}  // namespace

// ---- TS-over-IP output ------------------------------------------------------------

TChassisIPOutputGroup::TChassisIPOutputGroup(int n, const QString &title, bool digitPorts, QWidget *parent)
    : QGroupBox(title, parent), m_n(n)
{
    const auto name = [n](const char *what) { return QStringLiteral("IP%1%2").arg(QLatin1String(what)).arg(n); };
    m_source = MakeList(this, name("Source"), {});
    m_sourceIP = MakeIPEdit(this, name("SourceIP"));
    m_sourceMask = MakeIPEdit(this, name("SourceNetMask"));
    m_sourceGateway = MakeIPEdit(this, name("SourceGateway"));
    m_sourcePort = NumberEdit(this, name("SourcePort"), 6, digitPorts);
    m_protocol = MakeList(this, name("Protocol"), T::ProtocolItems);
    m_destIP = MakeIPEdit(this, name("DestIP"));
    m_destPort = NumberEdit(this, name("DestPort"), 6, digitPorts);
    m_fecOffset = MakeList(this, name("FECOffset"), T::FECItems);
    m_fecNA = MakeList(this, name("FECNA"), T::FECItems);
    m_igmp = MakeList(this, name("IGMP"), T::IGMPItems);

    auto *grid = new QGridLayout(this);
    AddRow(grid, 0, 0, T::OutputSource, m_source);
    AddRow(grid, 1, 0, T::SourceIP, m_sourceIP);
    AddRow(grid, 2, 0, T::SourceNetMask, m_sourceMask);
    AddRow(grid, 3, 0, T::SourceGateway, m_sourceGateway);
    AddRow(grid, 4, 0, T::SourcePort, m_sourcePort);
    AddRow(grid, 5, 0, T::Protocol, m_protocol);
    AddRow(grid, 6, 0, T::DestinationIP, m_destIP);
    AddRow(grid, 7, 0, T::DestinationPort, m_destPort);
    m_fecOffsetLabel = AddRow(grid, 8, 0, T::FECColumnOffset, m_fecOffset);
    m_fecNALabel = AddRow(grid, 9, 0, T::FECColumnNA, m_fecNA);
    QLabel *igmpLabel = AddRow(grid, 10, 0, T::IGMP, m_igmp);
    grid->setRowStretch(11, 1);
    // The device's FEC and IGMP settings travel unchanged but are not offered.
    for (QWidget *w : std::initializer_list<QWidget *>{m_fecOffsetLabel, m_fecOffset, m_fecNALabel, m_fecNA,
                                                       igmpLabel, m_igmp})
        w->hide();
}

void TChassisIPOutputGroup::showIPOutput(const TIPOutputParam &r, const SlotPresence &present)
{
    SetFromSource(m_source, IPOutputSourceItems(m_n, present), IPOutputSourceText(r.Source, m_n, present));
    SelectIndex(m_protocol, r.Protocol);
    m_fecOffset->setCurrentIndex(FECShownIndex(r.FECColumnOffset));
    m_fecNA->setCurrentIndex(FECShownIndex(r.FECColumnNA));
    SelectIndex(m_igmp, r.IGMP);
    m_sourceIP->SetIPString(IPToString(r.SourceIP));
    m_sourceMask->SetIPString(IPToString(r.SourceNetMask));
    m_sourceGateway->SetIPString(IPToString(r.SourceGateway));
    m_destIP->SetIPString(IPToString(r.DestIP));
    m_sourcePort->setText(QString::number(r.SourcePort));
    m_destPort->setText(QString::number(r.DestPort));
    // FEC needs a protocol the list does not offer.
    EnableAll({m_fecOffsetLabel, m_fecOffset, m_fecNALabel, m_fecNA}, m_protocol->currentIndex() == 2);
}

IPOutputInput TChassisIPOutputGroup::input() const
{
    IPOutputInput in;
    in.sourceText = m_source->currentText();
    in.protocol = m_protocol->currentIndex();
    in.fecOffset = m_fecOffset->currentIndex();
    in.fecNA = m_fecNA->currentIndex();
    in.igmp = m_igmp->currentIndex();
    in.sourceIP = FieldsOf(m_sourceIP);
    in.sourceNetMask = FieldsOf(m_sourceMask);
    in.sourceGateway = FieldsOf(m_sourceGateway);
    in.destIP = FieldsOf(m_destIP);
    in.sourcePort = m_sourcePort->text();
    in.destPort = m_destPort->text();
    return in;
}

void TChassisIPOutputGroup::restore(IPOutField field, const TIPOutputParam &r)
{
    if (field == IPOutField::SourcePort)
        m_sourcePort->setText(QString::number(r.SourcePort));
    else
        m_destPort->setText(QString::number(r.DestPort));
}

// ---- ASI output -------------------------------------------------------------------

TChassisASIPage::TChassisASIPage(int index, bool digits, QWidget *parent) : QWidget(parent)
{
    const int number = index + 1;
    const auto name = [number](const char *what) { return QStringLiteral("ASI%1%2").arg(QLatin1String(what)).arg(number); };
    m_source = MakeList(this, name("Source"), {});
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
    SetFromSource(m_source, ASISourceItems(present), ASISourceText(asi.Source, present));
    for (int slot = 1; slot <= SlotCount; ++slot)
        for (bool b : {false, true}) {
            const std::size_t i = std::size_t(ProgramIndex(slot, b));
            const bool fitted = present[std::size_t(slot - 1)];
            m_boxes[i]->setEnabled(fitted);
            m_boxes[i]->setChecked(fitted && (asi.Programs[i] & 1u));
        }
}

ASIInput TChassisASIPage::input() const
{
    ASIInput in;
    in.bitrate = m_bitrate->text();
    in.tsid = m_tsid->text();
    in.sourceText = m_source->currentText();
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        in.programs[i] = m_boxes[i]->isChecked();
    return in;
}

void TChassisASIPage::restoreBitrate(const TASIOutputParam &asi) { m_bitrate->setText(QString::number(asi.Bitrate)); }

void TChassisASIPage::restoreTSID(const TASIOutputParam &asi) { m_tsid->setText(QString::number(asi.TSID)); }

// ---- "Main Slot" ------------------------------------------------------------------

TChassisMainPage::TChassisMainPage(Kind kind, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *inner = new QTabWidget(this);
    inner->addTab(makeBasicPage(kind), T::BasicParameters);
    inner->addTab(makeIPPage(kind), T::IPOutputParameters);
    layout->addWidget(inner, 1);
    auto *buttons = new QHBoxLayout;
    m_apply = new TxpBitBtn(this);
    m_apply->SetCaption(T::Apply);
    m_apply->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
}

QWidget *TChassisMainPage::makeBasicPage(Kind kind)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *host = new QGroupBox(T::HostIPParameters, page);
    auto *hg = new QGridLayout(host);
    m_hostIP = MakeIPEdit(host, QStringLiteral("HostIP"), true);
    m_hostMask = MakeIPEdit(host, QStringLiteral("HostNetMask"), true);
    m_hostGateway = MakeIPEdit(host, QStringLiteral("HostGateway"), true);
    m_trapIP = MakeIPEdit(host, QStringLiteral("TrapIP"));
    m_hostMac = MakeMacEdit(host, QStringLiteral("MaskEdit2"), true);
    if (kind == Kind::SD)
        KeyPressFilter::install(m_hostMac, KeyFilterHex);
    AddRow(hg, 0, 0, T::HostIP, m_hostIP);
    AddRow(hg, 0, 2, T::HostNetMask, m_hostMask);
    AddRow(hg, 1, 0, T::HostGateway, m_hostGateway);
    AddRow(hg, 1, 2, T::TrapIP, m_trapIP);
    AddRow(hg, 2, 0, T::HostMAC, m_hostMac);
    layout->addWidget(host);

    m_asiTabs = new QTabWidget(page);
    const QStringList captions = {T::ASIOutput1Parameters, T::ASIOutput2Parameters};
    for (int a = 0; a < ASIOutputCount; ++a) {
        // The HD chassis filters the keys of its first output only.
        const bool digits = kind == Kind::SD || a == 0;
        m_asi[std::size_t(a)] = new TChassisASIPage(a, digits, m_asiTabs);
        m_asiTabs->addTab(m_asi[std::size_t(a)], captions[a]);
    }
    // The second output is read and sent back but not offered.
    m_asiTabs->setTabVisible(1, false);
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
            const int n = 2 * slot - (b ? 0 : 1);
            auto *group = new TChassisIPOutputGroup(n, b ? T::ChannelB : T::ChannelA, digits, page);
            m_outputs[std::size_t(n - 1)] = group;
            row->addWidget(group);
        }
        tabs->addTab(page, T::IPSlot + QString::number(slot));
    }
    auto *muxPage = new QWidget;
    auto *row = new QHBoxLayout(muxPage);
    auto *mux = new TChassisIPOutputGroup(IPOutputCount, T::TSIPParameters, digits, muxPage);
    m_outputs[IPOutputCount - 1] = mux;
    row->addWidget(mux);
    row->addStretch(1);
    tabs->addTab(muxPage, T::IPMux);
    return tabs;
}

void TChassisMainPage::showMain(const TChassisMainParam &r, const SlotPresence &present)
{
    m_hostIP->SetIPString(IPToString(r.HostIP));
    m_hostMask->SetIPString(IPToString(r.HostNetMask));
    m_hostGateway->SetIPString(IPToString(r.HostGateway));
    m_trapIP->SetIPString(IPToString(r.TrapIP));
    m_hostMac->setText(MacText(r.HostMAC));
    for (std::size_t a = 0; a < m_asi.size(); ++a)
        m_asi[a]->showASI(r.ASI[a], present);
    m_asiTabs->setCurrentIndex(0);
}

MainInput TChassisMainPage::mainInput() const
{
    MainInput in;
    for (std::size_t a = 0; a < m_asi.size(); ++a)
        in.asi[a] = m_asi[a]->input();
    in.trapIP = FieldsOf(m_trapIP);
    in.hostIP = FieldsOf(m_hostIP);
    in.hostNetMask = FieldsOf(m_hostMask);
    in.hostGateway = FieldsOf(m_hostGateway);
    in.macText = m_hostMac->displayText();
    return in;
}

void TChassisMainPage::restore(MainField field, const TChassisMainParam &r)
{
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
    static const std::array<int, SlotCount> buttons = {4, 5, 7, 8, 3};
    m_apply = new TxpBitBtn(this);
    m_apply->SetCaption(T::Apply);
    m_apply->setObjectName(QStringLiteral("BitBtn%1").arg(buttons[std::size_t(slot - 1)]));
}

void TChassisSlotPage::layOut(QWidget *channelA, QWidget *channelB)
{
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
    return NumberEdit(this, m_names + QLatin1String(what), maxLength, digits);
}

QComboBox *TChassisChannelGroup::list(const char *what, const QStringList &items)
{
    QComboBox *box = MakeList(this, m_names + QLatin1String(what), items);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

QGroupBox *TChassisChannelGroup::makeSystemGroup(bool idDigits)
{
    auto *system = new QGroupBox(T::SystemParameters, this);
    auto *sg = new QGridLayout(system);
    // A system bitrate up to 99000 needs five digits.
    number(SystemBitrate) = edit("SystemBitrate", 5, true);
    number(PMTPID) = edit("PMTPID", 4, true);
    number(PCRPID) = edit("PCRPID", 4, true);
    number(VideoPID) = edit("VIDPID", 4, true);
    number(AudioPID) = edit("AUDPID", 4, true);
    number(TSID) = edit("TSID", 5, idDigits);
    number(ServiceID) = edit("ServiceID", 5, idDigits);
    m_outputMode = list("OutputMode", T::OutputModeItems);
    m_serviceName = edit("ServiceName", sdenc::NameSize, false);
    m_providerName = edit("ProviderName", sdenc::NameSize, false);
    AddRow(sg, 0, 0, T::SystemBitrate, number(SystemBitrate));
    AddRow(sg, 0, 2, T::OutputMode, m_outputMode);
    AddRow(sg, 1, 0, T::PMTPID, number(PMTPID));
    AddRow(sg, 1, 2, T::PCRPID, number(PCRPID));
    AddRow(sg, 2, 0, T::VIDPID, number(VideoPID));
    AddRow(sg, 2, 2, T::AUDPID, number(AudioPID));
    AddRow(sg, 3, 0, T::TSID, number(TSID));
    AddRow(sg, 3, 2, T::ServiceID, number(ServiceID));
    AddRow(sg, 4, 0, T::ServiceName, m_serviceName);
    AddRow(sg, 5, 0, T::ServiceProviderName, m_providerName);
    return system;
}

void TChassisChannelGroup::setNumber(int field, const QString &text) { m_numbers[std::size_t(field)]->setText(text); }

void TChassisChannelGroup::restoreNumber(int field, const QString &text)
{
    if (field >= 0 && field < int(m_numbers.size()))
        setNumber(field, text);
}

void TChassisChannelGroup::showNamesAndMode(const QString &serviceName, const QString &providerName, int outputMode)
{
    m_serviceName->setText(serviceName);
    m_providerName->setText(providerName);
    SelectIndex(m_outputMode, outputMode);
}

void TChassisChannelGroup::readSystem(SystemInput &in) const
{
    in.numbers.clear();
    for (const QLineEdit *e : m_numbers)
        in.numbers << e->text();
    in.serviceName = m_serviceName->text();
    in.providerName = m_providerName->text();
    in.outputMode = m_outputMode->currentIndex();
}
