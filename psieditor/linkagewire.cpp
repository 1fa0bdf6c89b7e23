/*
 * Converts between the raw bytes of a linkage descriptor and the fields of LinkageWire.
 * WriteLinkage lays the fixed fields at data bytes 0 to 6, then the optional hand-over part, then
 * the private data. ReadLinkage walks the same offsets back, and PrivateDataStart keeps both
 * agreed on where the private data begins.
 */
#include "psieditor/linkagewire.h"

#include "psieditor/descriptorbytes.h"

#include <algorithm>

namespace psieditor {

namespace {

void PutBe16(psi::TDescriptorSlot &out, int at, quint16 value)
{
    out.data[std::size_t(at)] = quint8(value >> 8);
    out.data[std::size_t(at + 1)] = quint8(value);
}

quint16 Be16(const psi::TDescriptorSlot &d, int at)
{
    return quint16(DescriptorByte(d, at) << 8 | DescriptorByte(d, at + 1));
}

// Where the private data starts.
int PrivateDataStart(const LinkageWire &wire)
{
    // The hand-over part adds 3 bytes (hand-over byte, network ID) and the initial service ID 2
    // more: 7, 10 or 12.
    if (!wire.handOverPart)
        return 7;
    return wire.initialServicePart ? 12 : 10;
}

} // namespace

quint8 LinkageHandOverByte(qint64 handOverType, bool originSDT, quint8 reservedBits)
{
    // Type 2 with SDT origin and no reserved bits gives 0x20 | 0x01 = 0x21.
    return quint8(((handOverType << 4) & 0xF0) | (reservedBits & 0x0E) | (originSDT ? 1 : 0));
}

void WriteLinkage(const LinkageWire &wire, psi::TDescriptorSlot &out)
{
    StartDescriptor(out, LinkageTag);
    PutBe16(out, 0, wire.transportStreamId);
    PutBe16(out, 2, wire.originalNetworkId);
    PutBe16(out, 4, wire.serviceId);
    out.data[6] = wire.linkageType;
    if (wire.handOverPart) {
        out.data[7] = wire.handOver;
        PutBe16(out, 8, wire.networkId);
        if (wire.initialServicePart)
            PutBe16(out, 10, wire.initialServiceId);
    }
    const int start = PrivateDataStart(wire);
    const int n = std::min<int>(int(wire.privateData.size()), MaxDescriptorData - start);
    std::copy_n(wire.privateData.begin(), n, out.data.begin() + start);
    out.length = quint8(start + n);
}

LinkageWire ReadLinkage(const psi::TDescriptorSlot &d)
{
    LinkageWire wire;
    wire.transportStreamId = Be16(d, 0);
    wire.originalNetworkId = Be16(d, 2);
    wire.serviceId = Be16(d, 4);
    wire.linkageType = DescriptorByte(d, 6);
    wire.handOverPart = wire.linkageType == MobileHandOverLinkage;
    if (wire.handOverPart) {
        wire.handOver = DescriptorByte(d, 7);
        wire.networkId = Be16(d, 8);
        // WriteLinkage takes this flag from its caller; here the origin bit alone decides it.
        wire.initialServicePart = !wire.originSDT();
        if (wire.initialServicePart)
            wire.initialServiceId = Be16(d, 10);
    }
    // Nothing is appended when the descriptor ends before this start.
    for (int i = PrivateDataStart(wire); i < d.length; ++i)
        wire.privateData.append(char(d.data[std::size_t(i)]));
    return wire;
}

} // namespace psieditor
