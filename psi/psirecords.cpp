#include "psi/psirecords.h"

namespace psi {

namespace {

template <typename Array>
auto &subTable(Array &array, std::size_t section, std::size_t inner)
{
    if (array.size() <= section)
        array.resize(section + 1);
    auto &pair = array[section];
    if (pair.size() <= inner)
        pair.resize(inner + 1);
    return pair[inner];
}

template <typename Array>
void setLastSectionNumber(Array &array, std::size_t inner, int n)
{
    for (int i = 0; i <= n && i < static_cast<int>(array.size()); ++i) {
        if (array[i].size() > inner)
            array[i][inner].header.bytes[7] = static_cast<uint8_t>(n);
    }
}

void putBe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

} // namespace

TSDTSection &sdtSubTable(SDTArray &sdt, std::size_t section, std::size_t inner)
{
    return subTable(sdt, section, inner);
}

TNITSection &nitSubTable(NITArray &nit, std::size_t section, std::size_t inner)
{
    return subTable(nit, section, inner);
}

bool InitDeviceSection(SDTArray &sdt, uint8_t tableId, int n, uint16_t transportStreamId,
                       uint16_t originalNetworkId)
{
    if (n < 0 || n > 255)
        return false;
    const std::size_t inner = tableId == 0x42 ? 0 : 1;
    TSDTSection &s = sdtSubTable(sdt, static_cast<std::size_t>(n), inner);
    auto &h = s.header.bytes;
    h[0] = tableId;
    h[1] = 0xF0;
    h[2] = 0x0C;
    putBe16(&h[3], transportStreamId);
    h[5] = 0xC1;
    h[6] = static_cast<uint8_t>(n);
    s.originalNetworkId.set(originalNetworkId);
    s.reserved = 0xFF;
    s.services.clear();
    setLastSectionNumber(sdt, inner, n);
    return true;
}

bool InitDeviceSection(NITArray &nit, uint8_t tableId, int n, uint16_t /*transportStreamId*/,
                       uint16_t networkId)
{
    if (n < 0 || n > 255)
        return false;
    const std::size_t inner = tableId == 0x40 ? 0 : 1;
    TNITSection &s = nitSubTable(nit, static_cast<std::size_t>(n), inner);
    auto &h = s.header.bytes;
    h[0] = tableId;
    h[1] = 0xF0;
    h[2] = 0x0D;
    putBe16(&h[3], networkId);
    h[5] = 0xC1;
    h[6] = static_cast<uint8_t>(n);
    s.networkDescriptorsLength.set(0xF000);
    s.transportStreams.clear();
    setLastSectionNumber(nit, inner, n);
    return true;
}

bool InitDeviceSection(CATArray &cat, uint8_t tableId, int n, uint16_t, uint16_t)
{
    if (n < 0 || n > 255)
        return false;
    if (cat.size() <= static_cast<std::size_t>(n))
        cat.resize(static_cast<std::size_t>(n) + 1);
    TCATSection &s = cat[static_cast<std::size_t>(n)];
    auto &h = s.header.bytes;
    h[0] = tableId;
    h[1] = 0xB0;
    h[2] = 0x09;
    h[3] = 0xFF;
    h[4] = 0xFF;
    h[5] = 0xC1;
    h[6] = static_cast<uint8_t>(n);
    s.descriptors.clear();
    return true;
}

void InitTableLoopEntry(TNITTransportStream &entry, uint16_t transportStreamId, uint16_t originalNetworkId)
{
    entry.transportStreamId.set(transportStreamId);
    entry.originalNetworkId.set(originalNetworkId);
    entry.transportDescriptorsLength.set(0xF000);
    entry.descriptors.clear();
}

void InitTableLoopEntry(TPMTStream &entry, uint16_t streamType, uint16_t elementaryPid)
{
    entry.streamType = static_cast<uint8_t>(streamType);
    entry.elementaryPid.set(elementaryPid);
    entry.esInfoLength.set(0xF000);
    entry.descriptors.clear();
}

void InitTableLoopEntry(TSDTService &entry, uint16_t serviceId, uint16_t descriptorsLoopLength)
{
    entry.serviceId.set(serviceId);
    entry.eitFlags = 0xFC;
    entry.statusAndLength.b[0] = static_cast<uint8_t>(0x80 | (descriptorsLoopLength >> 8));
    entry.statusAndLength.b[1] = static_cast<uint8_t>(descriptorsLoopLength);
    entry.descriptors.clear();
    entry.descriptors.resize(1);
}

} // namespace psi
