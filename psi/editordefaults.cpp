/*
 * Fills new NIT, PMT and SDT sections and their loop entries with a valid empty starting state,
 * and encodes mosaic logical cells into a descriptor body. Each initializer sets the header bytes
 * and clears the loops, so the lengths written match a section without content. The mosaic encoder
 * builds one cell at a time and asks MosaicDataFits before copying it.
 */
#include "psi/editordefaults.h"

#include "psi/psimessages.h"

namespace psi {

void InitSectionHeader(TNITSection &s, int first, uint8_t, uint16_t second, uint16_t third)
{
    // Length 13 is what an empty NIT has after the length field: 5 header bytes, two 2-byte loop
    // lengths and a 4-byte CRC.
    s.header.setStart(static_cast<uint8_t>(third), 0xF00D, second, 0xC1, static_cast<uint8_t>(first));
    s.header.bytes[7] = 0;
    s.networkDescriptorsLength.set(0xF000);
    s.networkDescriptors.clear();
    s.transportStreamLoopLength.set(0xF000);
    s.transportStreams.clear();
}

void InitSectionHeader(TPMTSection &s, int, uint8_t version, uint16_t second, uint16_t third)
{
    s.header.setStart(0x02, 0xB00D, third, version, 0);
    auto &h = s.header.bytes;
    h[7] = 0;
    // The three reserved bits are set above the 13-bit PID, so 0x0100 is stored as 0xE100.
    putBe16(&h[8], static_cast<uint16_t>(0xE000 | (second & 0x1FFF)));
    h[10] = 0xF0;
    h[11] = 0x00;
    s.programDescriptors.clear();
    s.streams.clear();
}

void InitSectionHeader(TSDTSection &s, int first, uint8_t version, uint16_t second, uint16_t third)
{
    // Length 12 covers 5 header bytes, the 2-byte original network id, one reserved byte and the
    // 4-byte CRC.
    s.header.setStart(static_cast<uint8_t>(third), 0xF00C, static_cast<uint16_t>(first), version, 0);
    s.header.bytes[7] = 0;
    s.originalNetworkId.set(second);
    s.reserved = 0xFF;
    s.services.clear();
}

void InitLoopEntry(TNITTransportStream &e, uint16_t first, uint16_t second) { InitTableLoopEntry(e, first, second); }

void InitLoopEntry(TPMTStream &e, uint16_t first, uint16_t second)
{
    InitTableLoopEntry(e, first, static_cast<uint16_t>(second & 0x1FFF));
}

void InitLoopEntry(TSDTService &e, uint16_t first, uint16_t second)
{
    e.serviceId.set(first);
    // The upper two of the six flag bits go here and the lower four into the top of the status
    // byte. For 56 (32 + 16 + 4 x 2) this gives 3 here and 0x80 below, with a zero descriptor
    // length.
    e.eitFlags = static_cast<uint8_t>(second >> 4);
    e.statusAndLength.b[0] = static_cast<uint8_t>((second & 15) << 4);
    e.statusAndLength.b[1] = 0;
    e.descriptors.clear();
}

bool MosaicDataFits(std::size_t dataLength)
{
    if (dataLength <= 255)
        return true;
    showMessage({MessageStyle::Information, QString(), QString::fromUtf8(texts::DescriptorExceedLengthLimit)});
    return false;
}

bool CheckDescriptorLength(TDescriptorSlot &descriptor, const MosaicCellArray &cells,
                           const MosaicLogicalArray &logicalCells, int &length)
{
    std::size_t written = 0; // bytes after the first body byte
    for (const TMosaicLogical &logical : logicalCells) {
        TMosaicCell cell;
        if (!logical.elementaryCellIds.empty() && logical.elementaryCellIds.front() < cells.size())
            cell = cells[logical.elementaryCellIds.front()];

        std::vector<uint8_t> bytes;
        bytes.push_back(static_cast<uint8_t>(logical.logicalCellId << 2));
        bytes.push_back(cell.logicalCellPresentationInfo);
        // A count above 255 would be cut here, but such a cell is also too long for the check
        // below and never gets copied.
        bytes.push_back(static_cast<uint8_t>(logical.elementaryCellIds.size()));
        bytes.insert(bytes.end(), logical.elementaryCellIds.begin(), logical.elementaryCellIds.end());
        bytes.push_back(cell.cellLinkageInfo);
        auto put16 = [&bytes](uint16_t v) {
            bytes.push_back(static_cast<uint8_t>(v >> 8));
            bytes.push_back(static_cast<uint8_t>(v));
        };
        switch (cell.cellLinkageInfo) {
        case 1: put16(cell.bouquetId); break;
        case 2:
        case 3:
        case 4:
            put16(cell.originalNetworkId);
            put16(cell.transportStreamId);
            put16(cell.serviceId);
            if (cell.cellLinkageInfo == 4)
                put16(cell.eventId);
            break;
        default: break;
        }

        // Tested before the copy so that nothing is written past 255 body bytes; the 1 is the
        // first body byte. With 250 bytes written, a 4-byte cell fits and a 5-byte one is refused.
        // On refusal, earlier cells are already in the descriptor while length is unchanged.
        if (!MosaicDataFits(1 + written + bytes.size()))
            return false;
        std::copy(bytes.begin(), bytes.end(), descriptor.data.begin() + 1 + static_cast<std::ptrdiff_t>(written));
        written += bytes.size();
    }
    length = static_cast<int>(1 + written);
    return true;
}

} // namespace psi
