/*
 * Packs the host group's address bytes into words and parses the MAC text, overwriting every field
 * of the host record.
 */
#include "devices/encoder/hostaddresses.h"

void StoreHostInput(THostAddresses &host, const HostInput &in, QStringList *badMacGroups)
{
    host.TrapIP = IPWordFromBytes(in.trapIP);
    host.HostIP = IPWordFromBytes(in.hostIP);
    host.HostNetMask = IPWordFromBytes(in.hostNetMask);
    host.HostGateway = IPWordFromBytes(in.hostGateway);
    host.HostMAC = MacFromText(in.macText, badMacGroups);
}
