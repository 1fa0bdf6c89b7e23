#pragma once

// Default bytes of the records the PSI/SI editor creates, and the encoder of
// a mosaic descriptor's logical-cell loop.

#include "psi/psirecords.h"

#include <array>
#include <cstdint>
#include <vector>

namespace psi {

// NIT: section_number = first, network_id = second, table_id = third; the
// version argument is not used (the version byte is 0xC1).
void InitSectionHeader(TNITSection &s, int first, uint8_t version, uint16_t second, uint16_t third);
// PMT: PCR_PID = second (reserved bits set), program_number = third; first is not used.
void InitSectionHeader(TPMTSection &s, int first, uint8_t version, uint16_t second, uint16_t third);
// SDT: transport_stream_id = first, original_network_id = second, table_id = third.
void InitSectionHeader(TSDTSection &s, int first, uint8_t version, uint16_t second, uint16_t third);

// NIT and BAT transport stream: transport_stream_id, original_network_id.
void InitLoopEntry(TNITTransportStream &e, uint16_t first, uint16_t second);
// PMT stream: stream_type, elementary PID (13 bits).
void InitLoopEntry(TPMTStream &e, uint16_t first, uint16_t second);
// SDT service: service_id and the six flag bits
// EIT_schedule x 32 + EIT_present_following x 16 + running_status x 2 + free_CA_mode.
void InitLoopEntry(TSDTService &e, uint16_t first, uint16_t second);

// One cell record of the mosaic page (host byte order; never leaves the process).
struct TMosaicCell {
    std::array<uint8_t, 3> head{};
    uint8_t logicalCellPresentationInfo = 0;
    uint8_t reserved = 0;
    uint8_t cellLinkageInfo = 0;
    uint16_t bouquetId = 0;
    uint16_t originalNetworkId = 0;
    uint16_t transportStreamId = 0;
    uint16_t serviceId = 0;
    uint16_t eventId = 0;
    friend bool operator==(const TMosaicCell &, const TMosaicCell &) = default;
};
using MosaicCellArray = std::vector<TMosaicCell>;

struct TMosaicLogical {
    uint8_t logicalCellId = 0;
    std::vector<uint8_t> elementaryCellIds;
};
using MosaicLogicalArray = std::vector<TMosaicLogical>;

// Whether mosaic descriptor data of that many bytes fits the descriptor;
// false after the "Descriptor Exceed Length Limit" message.
[[nodiscard]] bool MosaicDataFits(std::size_t dataLength);

// Encodes the logical cells into descriptor.data from its second byte on
// (the first body byte, tag and length are the editor's) and gives the
// descriptor_length. False, after the "Descriptor Exceed Length Limit"
// message, when a cell would take the length past 255. A logical cell's
// first elementary cell id selects its cell record; a missing record reads
// as all zero.
[[nodiscard]] bool CheckDescriptorLength(TDescriptorSlot &descriptor, const MosaicCellArray &cells,
                           const MosaicLogicalArray &logicalCells, int &length);

} // namespace psi
