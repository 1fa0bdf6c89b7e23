/*
 * Lays out the host address group and moves values between its controls and the host structures.
 * One showHost() takes ready texts, the other converts a host record and hands it on; read()
 * collects all five controls for storing.
 */
#include "devices/encoder/hostgroup.h"

#include "core/windows/formutils.h"
#include "devices/common/tsoverip.h"
#include "devices/encoder/hdencform.h"
#include "widgets/ipedit.h"

#include <QGridLayout>
#include <QLineEdit>

using namespace hdform;

// form.names is read by position: address, mask, gateway, set address, MAC. Only the set address
// is made without the extra flag.
THostGroup::THostGroup(const Form &form, QWidget *parent)
    : QGroupBox(TsIpTexts::HostIPParameters, parent),
      m_ip(MakeIPEdit(this, form.names[0], true)),
      m_mask(MakeIPEdit(this, form.names[1], true)),
      m_gateway(MakeIPEdit(this, form.names[2], true)),
      m_set(MakeIPEdit(this, form.names[3])),
      m_mac(MakeMacEdit(this, form.names[4], true))
{
    auto *grid = new QGridLayout(this);
    AddRow(grid, 0, 0, TsIpTexts::HostIP, m_ip);
    AddRow(grid, 0, 2, TsIpTexts::HostNetMask, m_mask);
    AddRow(grid, 1, 0, TsIpTexts::HostGateway, m_gateway);
    // The set address and the MAC swap places; the first three addresses stay put.
    if (form.macLast) {
        AddRow(grid, 1, 2, form.setCaption, m_set);
        AddRow(grid, 2, 0, TsIpTexts::HostMAC, m_mac);
    } else {
        AddRow(grid, 1, 2, TsIpTexts::HostMAC, m_mac);
        AddRow(grid, 2, 0, form.setCaption, m_set);
    }
}

void THostGroup::showHost(const QString &ip, const QString &mask, const QString &gateway, const QString &set,
                          const MacBytes &mac)
{
    m_ip->SetIPString(ip);
    m_mask->SetIPString(mask);
    m_gateway->SetIPString(gateway);
    m_set->SetIPString(set);
    m_mac->setText(MacText(mac));
}

void THostGroup::showHost(const THostAddresses &h)
{
    // The trap address of the record goes into the set address edit, and read() returns it as
    // trapIP.
    showHost(IPToString(h.HostIP), IPToString(h.HostNetMask), IPToString(h.HostGateway), IPToString(h.TrapIP),
             h.HostMAC);
}

IPv4Bytes THostGroup::setAddress() const { return FieldsOf(m_set); }

void THostGroup::read(HostInput &in) const
{
    in.trapIP = FieldsOf(m_set);
    in.hostIP = FieldsOf(m_ip);
    in.hostNetMask = FieldsOf(m_mask);
    in.hostGateway = FieldsOf(m_gateway);
    in.macText = m_mac->displayText();
}
