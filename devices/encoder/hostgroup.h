// The "Host IP Parameters" group of the encoder windows: the device's own
// address, mask, gateway and MAC, shown only, and one address the operator
// sets (the alarm address of the SD and HD encoders, the trap address of
// the four-channel HD encoder and the chassis).
#pragma once

#include "devices/encoder/hostaddresses.h"

#include <QGroupBox>
#include <array>

class QLineEdit;
class TIPEdit;

class THostGroup : public QGroupBox {
    Q_OBJECT
public:
    struct Form {
        std::array<QString, 5> names;  // host IP, mask, gateway, the set address, MAC
        QString setCaption;            // the caption of the address the operator sets
        bool macLast = false;          // the MAC below the set address rather than before it
    };
    THostGroup(const Form &form, QWidget *parent = nullptr);

    // Addresses as "a.b.c.d" texts.
    void showHost(const QString &ip, const QString &mask, const QString &gateway, const QString &set,
                  const MacBytes &mac);
    void showHost(const THostAddresses &host);
    IPv4Bytes setAddress() const;
    // The trap address is the set one.
    void read(HostInput &in) const;
    QLineEdit *macEdit() const { return m_mac; }

private:
    TIPEdit *m_ip, *m_mask, *m_gateway, *m_set;
    QLineEdit *m_mac;
};
