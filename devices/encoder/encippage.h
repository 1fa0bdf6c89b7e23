// The IP page of the SD and HD encoder windows: the TS-over-IP group (the
// stream interface, protocol, IGMP, destination and, on the HD encoder, the
// Pro-MPEG FEC lists) and the host group, whose alarm address alone is
// editable. It binds its controls to the 44-byte IP block and to the host
// fields of the channel block; the window owns both blocks.
#pragma once

#include "devices/encoder/encipparam.h"
#include "devices/encoder/hostgroup.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TIPEdit;

class TEncIPPage : public QWidget {
    Q_OBJECT
public:
    // Where the two encoders' forms differ.
    struct Form {
        QString igmpListName;      // the IGMP list's control name
        int destPortLength = 0;    // characters of the destination port
        QStringList protocolItems;
        bool fec = false;          // FEC lists that follow a Pro-MPEG protocol
    };
    explicit TEncIPPage(const Form &form, QWidget *parent = nullptr);

    // Refills the protocol list (no selection) without treating it as chosen.
    void setProtocolItems(const QStringList &items);
    void setFECShown(bool shown);
    // Fills the page from the IP block and the host fields of `record`.
    template <typename ChannelRecord>
    void showIPParam(const encip::TEncIPParam &ip, const ChannelRecord &record)
    {
        showBlock(ip);
        m_host->showHost(IPBytesText(record.HostIP), IPBytesText(record.HostNetMask),
                         IPBytesText(record.HostGateway), IPBytesText(record.AlarmIP), record.HostMAC);
    }
    // The IP block as the window holds it: a protocol chosen by hand shows
    // its stored FEC values. None when the window has no IP block.
    void setStored(const std::optional<encip::TEncIPParam> &ip) { m_stored = ip; }
    encip::IPPageInput input() const;

    QComboBox *protocolList() const { return m_protocol; }
    QComboBox *igmpList() const { return m_igmp; }

private:
    QGroupBox *makeStreamGroup(const Form &form);
    void showBlock(const encip::TEncIPParam &ip);
    void protocolChanged();
    void setFECEnabled(bool enabled);

    bool m_showing = false;
    std::optional<encip::TEncIPParam> m_stored;
    TIPEdit *m_streamIP = nullptr, *m_streamMask = nullptr, *m_streamGateway = nullptr, *m_destIP = nullptr;
    QLineEdit *m_streamMac = nullptr, *m_destPort = nullptr;
    THostGroup *m_host = nullptr;
    QComboBox *m_protocol = nullptr, *m_igmp = nullptr, *m_fecOffset = nullptr, *m_fecNA = nullptr;
    QLabel *m_fecOffsetLabel = nullptr, *m_fecNALabel = nullptr;
};
