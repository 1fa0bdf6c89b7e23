// The host addresses of an encoder's output block (the four-channel HD
// encoder's output block, a chassis main block): the device's own address,
// mask, gateway and MAC, shown only, and the trap address the operator sets.
#pragma once

#include "devices/common/netaddress.h"

#include <QString>
#include <QStringList>

struct THostAddresses {
    quint32 HostIP = 0;
    quint32 HostNetMask = 0;
    quint32 HostGateway = 0;
    quint32 TrapIP = 0;
    MacBytes HostMAC{};
};

// What the host group's controls hold.
struct HostInput {
    IPv4Bytes trapIP{}, hostIP{}, hostNetMask{}, hostGateway{};
    QString macText;
};

// Stores the controls; MAC groups that are not hexadecimal are stored as
// 0xFF and listed in `badMacGroups`.
void StoreHostInput(THostAddresses &host, const HostInput &in, QStringList *badMacGroups);
