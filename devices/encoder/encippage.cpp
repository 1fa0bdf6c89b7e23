/*
 * Shows the TS-over-IP block of an encoder and reads the page back as plain input, leaving checks
 * and storage to others. Two things change the protocol list, the program and the user, and
 * m_showing tells them apart: while it is set, the list's signal is ignored. A protocol picked by
 * the user enables or disables the FEC lists and, for Pro-MPEG, reloads them from m_stored. The
 * owner therefore has to keep setStored() in step with the block it holds; showing a block does
 * not do that.
 */
#include "devices/encoder/encippage.h"

#include "core/windows/formutils.h"
#include "devices/encoder/encodertexts.h"
#include "devices/encoder/hdencform.h"
#include "devices/encoder/hdencparam.h"
#include "widgets/ipedit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace hdform;

namespace {
// Serves both as the stored protocol value and as the list position, so Pro-MPEG has to stay the
// third item of a list that offers it.
constexpr int ProtocolProMpeg = 2;
}

TEncIPPage::TEncIPPage(const Form &form, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(makeStreamGroup(form));
    m_host = new THostGroup({{QStringLiteral("IPEdit5"), QStringLiteral("IPEdit6"), QStringLiteral("IPEdit7"),
                              QStringLiteral("IPEdit8"), QStringLiteral("MaskEdit2")},
                             TsIpTexts::AlarmIP},
                            this);
    layout->addWidget(m_host);
    layout->addStretch(1);
    // Without FEC lists nothing depends on the protocol, so the signal stays unconnected.
    if (form.fec)
        connect(m_protocol, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_showing)
                protocolChanged();
        });
}

QGroupBox *TEncIPPage::makeStreamGroup(const Form &form)
{
    auto *stream = new QGroupBox(TsIpTexts::TSIPParameters, this);
    auto *sg = new QGridLayout(stream);
    m_streamIP = MakeIPEdit(stream, QStringLiteral("IPEdit1"));
    m_streamMask = MakeIPEdit(stream, QStringLiteral("IPEdit2"));
    m_streamGateway = MakeIPEdit(stream, QStringLiteral("IPEdit3"));
    m_destIP = MakeIPEdit(stream, QStringLiteral("IPEdit4"));
    m_streamMac = MakeMacEdit(stream, QStringLiteral("MaskEdit1"), false);
    m_protocol = MakeList(stream, QStringLiteral("ComboBox10"), form.protocolItems);
    m_igmp = MakeList(stream, form.igmpListName, EncoderTexts::IGMPItems);
    m_destPort = MakeEdit(stream, QStringLiteral("Edit16"), form.destPortLength);
    KeyPressFilter::install(m_destPort, KeyFilterDecimal);
    AddPairs(sg, {{TsIpTexts::StreamIP, m_streamIP}, {TsIpTexts::StreamNetMask, m_streamMask},
                  {TsIpTexts::StreamGateway, m_streamGateway}, {TsIpTexts::StreamMAC, m_streamMac},
                  {TsIpTexts::Protocol, m_protocol}, {EncIPTexts::IGMP, m_igmp},
                  {TsIpTexts::DestinationIP, m_destIP}, {TsIpTexts::DestinationPort, m_destPort}});
    // Both lists and their labels exist together or not at all, which is why the other methods
    // test m_fecOffset alone. On a form without FEC the four pointers stay null.
    if (form.fec) {
        m_fecOffset = MakeList(stream, QStringLiteral("ComboBox12"), EncoderTexts::FECItems);
        m_fecNA = MakeList(stream, QStringLiteral("ComboBox11"), EncoderTexts::FECItems);
        m_fecOffsetLabel = AddRow(sg, 4, 0, IPOutputTexts::FECColumnOffset, m_fecOffset);
        m_fecNALabel = AddRow(sg, 4, 2, IPOutputTexts::FECColumnNA, m_fecNA);
    }
    return stream;
}

void TEncIPPage::setProtocolItems(const QStringList &items)
{
    // Refilling moves the current index and so fires the signal; without the flag the handler
    // would take that for a choice by the user.
    m_showing = true;
    Refill(m_protocol, items);
    m_showing = false;
}

void TEncIPPage::setFECShown(bool shown)
{
    if (!m_fecOffset)
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{m_fecOffsetLabel, m_fecNALabel, m_fecOffset, m_fecNA})
        w->setVisible(shown);
}

void TEncIPPage::setFECEnabled(bool enabled)
{
    if (m_fecOffset)
        EnableAll({m_fecOffsetLabel, m_fecNALabel, m_fecOffset, m_fecNA}, enabled);
}

void TEncIPPage::showBlock(const encip::TEncIPParam &ip)
{
    m_showing = true;
    SelectIndex(m_protocol, ip.Protocol);
    if (m_fecOffset) {
        // Done by hand here, since the signal of the selection above is muted.
        setFECEnabled(ip.Protocol == ProtocolProMpeg);
        // A stored FEC value outside 4..16 shows no item, and so goes back as stored.
        m_fecOffset->setCurrentIndex(hdvalues::FECIndex(ip.FECColumnOffset));
        m_fecNA->setCurrentIndex(hdvalues::FECIndex(ip.FECColumnNA));
    }
    // None of the edits from here on has a handler that m_showing must hold back; the flag matters
    // for the protocol list.
    m_destIP->SetIPString(IPToString(ip.DestIP));
    m_destPort->setText(QString::number(ip.DestPort));
    m_streamIP->SetIPString(IPToString(ip.StreamIP));
    m_streamMask->SetIPString(IPToString(ip.StreamNetMask));
    m_streamGateway->SetIPString(IPToString(ip.StreamGateway));
    m_streamMac->setText(MacText(ip.StreamMAC));
    SelectIndex(m_igmp, ip.IGMP);
    m_showing = false;
}

void TEncIPPage::protocolChanged()
{
    const bool proMpeg = m_protocol->currentIndex() == ProtocolProMpeg;
    setFECEnabled(proMpeg);
    // With no stored block the lists are enabled but keep what they show. Otherwise a stored 4
    // selects position 0 and a stored 16 position 12.
    if (proMpeg && m_stored) {
        // Chosen by hand: the stored values, without the guard of the show.
        m_fecOffset->setCurrentIndex(hdvalues::FECIndex(m_stored->FECColumnOffset));
        m_fecNA->setCurrentIndex(hdvalues::FECIndex(m_stored->FECColumnNA));
    }
}

encip::IPPageInput TEncIPPage::input() const
{
    encip::IPPageInput ip;
    ip.protocol = m_protocol->currentIndex();
    ip.igmp = m_igmp->currentIndex();
    // On a form without FEC both positions keep their default of -1, which means no selection.
    if (m_fecOffset) {
        ip.fecOffset = m_fecOffset->currentIndex();
        ip.fecNA = m_fecNA->currentIndex();
    }
    ip.destIP = FieldsOf(m_destIP);
    ip.streamIP = FieldsOf(m_streamIP);
    ip.streamNetMask = FieldsOf(m_streamMask);
    ip.streamGateway = FieldsOf(m_streamGateway);
    // The alarm address is collected with the rest although it belongs to the channel block, so
    // the owner has to store it there.
    ip.alarmIP = m_host->setAddress();
    ip.destPort = m_destPort->text();
    // In an edit with an input mask displayText() keeps the blank places that text() drops, so an
    // incomplete address stays recognisable as such.
    ip.macText = m_streamMac->displayText();
    return ip;
}
