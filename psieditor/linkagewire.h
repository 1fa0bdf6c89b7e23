#pragma once

// The linkage descriptor (0x4A) as its bytes lie, shared by the NIT and SDT
// linkage pages, which differ only in how their fields map onto it.

#include "psi/psirecords.h"

#include <QByteArray>
#include <QtGlobal>

namespace psieditor {

inline constexpr quint8 LinkageTag = 0x4A;
inline constexpr quint8 MobileHandOverLinkage = 8;
// Private data bytes the descriptor holds at the most (255 less the 12 of
// the longest hand-over part).
inline constexpr int MaxLinkagePrivateData = 243;

struct LinkageWire {
    quint16 transportStreamId = 0;
    quint16 originalNetworkId = 0;
    quint16 serviceId = 0;
    quint8 linkageType = 0;
    // The mobile hand-over part: read for linkage type 8; written when the
    // page chose the mobile hand-over item (a user-defined type 8 has none).
    bool handOverPart = false;
    // hand_over_type in the high nibble, origin_type (1 SDT) in bit 0; the
    // network ID; the initial service ID (origin NIT).
    quint8 handOver = 0;
    bool initialServicePart = false; // read for origin NIT
    quint16 networkId = 0;
    quint16 initialServiceId = 0;
    QByteArray privateData;

    bool originSDT() const { return handOver & 1; }
};

// The hand-over byte of a hand_over_type (low four bits kept), an origin and
// the reserved bits 3-1 of `reservedBits` (those of a stored byte).
quint8 LinkageHandOverByte(qint64 handOverType, bool originSDT, quint8 reservedBits = 0);
// Writes the descriptor into a fresh slot; the private data is cut where the
// descriptor ends.
void WriteLinkage(const LinkageWire &wire, psi::TDescriptorSlot &out);
// Reads a descriptor; bytes past its length read as 0.
LinkageWire ReadLinkage(const psi::TDescriptorSlot &d);

} // namespace psieditor
