/*
 * Opens sections in the table arrays and gives new loop entries their default wire values. SDT and
 * NIT share one path: the array grows until the wanted record exists, a table-specific fill writes
 * it, then last_section_number is updated across the sub-table. The CAT has no sub-tables and is
 * opened directly.
 */
#include "psi/psirecords.h"

namespace psi {

namespace {

// Growing the outer vector can move its elements, so references returned earlier must not be kept
// across a call.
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
    // Sections without a record for this sub-table are skipped, not grown; those above n keep
    // their number.
    for (int i = 0; i <= n && i < static_cast<int>(array.size()); ++i) {
        if (array[i].size() > inner)
            array[i][inner].header.bytes[7] = static_cast<uint8_t>(n);
    }
}

// Opens section n of an SDT or NIT array: `fill` writes the inner record
// that the table_id selects, and sections 0..n of that sub-table carry n as
// last_section_number.
template <typename Array, typename Fill>
bool openSubTableSection(Array &array, uint8_t tableId, uint8_t actualTableId, int n, Fill fill)
{
    // Refused before the array grows, so a failed call changes nothing.
    if (n < 0 || n > 255)
        return false;
    const std::size_t inner = tableId == actualTableId ? 0 : 1;
    fill(subTable(array, static_cast<std::size_t>(n), inner));
    // Has to follow the growth and the fill: setStart stops at byte 6, and last_section_number is
    // byte 7.
    setLastSectionNumber(array, inner, n);
    return true;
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
    return openSubTableSection(sdt, tableId, 0x42, n, [&](TSDTSection &s) {
        // Length 12 is an SDT without services: 5 header bytes after the length field, 3 fixed
        // bytes, 4 of CRC.
        s.header.setStart(tableId, 0xF00C, transportStreamId, 0xC1, static_cast<uint8_t>(n));
        s.originalNetworkId.set(originalNetworkId);
        s.reserved = 0xFF;
        s.services.clear();
    });
}

bool InitDeviceSection(NITArray &nit, uint8_t tableId, int n, uint16_t /*transportStreamId*/,
                       uint16_t networkId)
{
    return openSubTableSection(nit, tableId, 0x40, n, [&](TNITSection &s) {
        // Length 13: 5 header bytes, two 2-byte loop lengths, 4 of CRC.
        s.header.setStart(tableId, 0xF00D, networkId, 0xC1, static_cast<uint8_t>(n));
        s.networkDescriptorsLength.set(0xF000);
        s.transportStreams.clear();
    });
}

bool InitDeviceSection(CATArray &cat, uint8_t tableId, int n, uint16_t, uint16_t)
{
    if (n < 0 || n > 255)
        return false;
    if (cat.size() <= static_cast<std::size_t>(n))
        cat.resize(static_cast<std::size_t>(n) + 1);
    TCATSection &s = cat[static_cast<std::size_t>(n)];
    s.header.setStart(tableId, 0xB009, 0xFFFF, 0xC1, static_cast<uint8_t>(n));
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
    // All 16 bits are stored, so the caller supplies the three reserved bits above the PID.
    entry.elementaryPid.set(elementaryPid);
    entry.esInfoLength.set(0xF000);
    entry.descriptors.clear();
}

void InitTableLoopEntry(TSDTService &entry, uint16_t serviceId, uint16_t descriptorsLoopLength)
{
    entry.serviceId.set(serviceId);
    entry.eitFlags = 0xFC;
    // The length must stay below 4096: 0x1000 would set the free_CA_mode bit here.
    entry.statusAndLength.b[0] = static_cast<uint8_t>(0x80 | (descriptorsLoopLength >> 8));
    entry.statusAndLength.b[1] = static_cast<uint8_t>(descriptorsLoopLength);
    entry.descriptors.clear();
    entry.descriptors.resize(1);
}

} // namespace psi
