#pragma once

// In-memory PSI/SI section records. Each record keeps the section's own wire
// bytes for headers and fixed loop-entry fields (big-endian, flag bits kept),
// and its loops as bounded vectors whose size is the loop's count byte.
// Later modules address loop entries and descriptors by index.

#include "psi/boundedvector.h"
#include "psi/byteutils.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

namespace psi {

// Section lengths never exceed this (a section is at most 1021 + 3 bytes).
inline constexpr int MaxSectionLength = 1021;

// A two-byte big-endian wire field. Length fields carry 12 bits, PID fields
// 13 bits; the bits above are flag/reserved bits and are kept on update.
struct Be16 {
    std::array<uint8_t, 2> b{};

    uint16_t value() const { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
    void set(uint16_t v) { putBe16(b.data(), v); }
    uint16_t low12() const { return value() & 0x0FFF; }
    uint16_t low13() const { return value() & 0x1FFF; }
    void setLow12(uint16_t len) { set(static_cast<uint16_t>((value() & 0xF000) | (len & 0x0FFF))); }

    friend bool operator==(const Be16 &, const Be16 &) = default;
};

// The first N wire bytes of a section: table_id, section_syntax_indicator and
// section_length, a 16-bit id, version/current_next, section_number,
// last_section_number (and for the PMT also PCR_PID and program_info_length).
template <std::size_t N>
struct SectionHeader {
    std::array<uint8_t, N> bytes{};

    uint8_t tableId() const { return bytes[0]; }
    uint16_t sectionLength() const { return static_cast<uint16_t>((bytes[1] & 0x0F) << 8 | bytes[2]); }
    void setSectionLength(uint16_t len)
    {
        bytes[1] = static_cast<uint8_t>((bytes[1] & 0xF0) | ((len >> 8) & 0x0F));
        bytes[2] = static_cast<uint8_t>(len);
    }
    // section_length together with the four bits above it.
    void setLengthAndFlags(int len, int upper)
    {
        bytes[1] = static_cast<uint8_t>((upper << 4) | ((len >> 8) & 0x0F));
        bytes[2] = static_cast<uint8_t>(len);
    }
    // How a slot of a section array that holds no section is marked.
    void markUnused()
    {
        bytes[1] = 0xF0;
        bytes[2] = 0x00;
    }
    // The first seven bytes: table_id, the two bytes of section_length with
    // the flag bits above it, the id field, the version byte, section_number.
    void setStart(uint8_t tableId, uint16_t lengthAndFlags, uint16_t id, uint8_t versionByte, uint8_t number)
    {
        bytes[0] = tableId;
        putBe16(&bytes[1], lengthAndFlags);
        putBe16(&bytes[3], id);
        bytes[5] = versionByte;
        bytes[6] = number;
    }
    uint16_t idField() const { return static_cast<uint16_t>(bytes[3] << 8 | bytes[4]); }
    uint8_t versionByte() const { return bytes[5]; }
    uint8_t sectionNumber() const { return bytes[6]; }
    uint8_t lastSectionNumber() const { return bytes[7]; }

    friend bool operator==(const SectionHeader &, const SectionHeader &) = default;
};

// One descriptor: tag, length and up to 255 bytes of which `length` count.
// Goes to and from a section as length + 2 bytes.
struct TDescriptorSlot {
    uint8_t tag = 0;
    uint8_t length = 0;
    std::array<uint8_t, 255> data{};

    int wireSize() const { return length + 2; }
    friend bool operator==(const TDescriptorSlot &, const TDescriptorSlot &) = default;
};

template <std::size_t Capacity>
using DescriptorLoop = BoundedVector<TDescriptorSlot, Capacity>;

// The bytes a descriptor loop takes on the wire.
template <typename Loop>
int LoopWireSize(const Loop &loop)
{
    int n = 0;
    for (const auto &d : loop)
        n += d.wireSize();
    return n;
}

struct TPATProgram {
    Be16 programNumber;
    Be16 pid; // reserved bits and PID, as on the wire
    friend bool operator==(const TPATProgram &, const TPATProgram &) = default;
};

struct TPATSection {
    static constexpr std::size_t MaxPrograms = 80;
    SectionHeader<8> header;
    BoundedVector<TPATProgram, MaxPrograms> programs;
    std::array<uint8_t, 4> crc{};
    friend bool operator==(const TPATSection &, const TPATSection &) = default;
};

struct TCATSection {
    static constexpr std::size_t MaxDescriptors = 50;
    SectionHeader<8> header; // bytes 3..4 are reserved (0xFF 0xFF)
    DescriptorLoop<MaxDescriptors> descriptors;
    std::array<uint8_t, 4> crc{};
    friend bool operator==(const TCATSection &, const TCATSection &) = default;
};

struct TPMTStream {
    static constexpr std::size_t MaxDescriptors = 20;
    uint8_t streamType = 0;
    Be16 elementaryPid;
    Be16 esInfoLength;
    DescriptorLoop<MaxDescriptors> descriptors;
    friend bool operator==(const TPMTStream &, const TPMTStream &) = default;
};

struct TPMTSection {
    static constexpr std::size_t MaxProgramDescriptors = 40;
    static constexpr std::size_t MaxStreams = 40;
    // 12 bytes: ..., PCR_PID at 8..9, program_info_length at 10..11.
    SectionHeader<12> header;
    DescriptorLoop<MaxProgramDescriptors> programDescriptors;
    BoundedVector<TPMTStream, MaxStreams> streams;
    std::array<uint8_t, 4> crc{};

    uint16_t pcrPid() const { return static_cast<uint16_t>((header.bytes[8] << 8 | header.bytes[9]) & 0x1FFF); }
    uint16_t programInfoLength() const
    {
        return static_cast<uint16_t>((header.bytes[10] & 0x0F) << 8 | header.bytes[11]);
    }
    void setProgramInfoLength(uint16_t len)
    {
        header.bytes[10] = static_cast<uint8_t>((header.bytes[10] & 0xF0) | ((len >> 8) & 0x0F));
        header.bytes[11] = static_cast<uint8_t>(len);
    }
    friend bool operator==(const TPMTSection &, const TPMTSection &) = default;
};

// A transport-stream entry of a NIT or BAT.
struct TNITTransportStream {
    static constexpr std::size_t MaxDescriptors = 20;
    Be16 transportStreamId;
    Be16 originalNetworkId;
    Be16 transportDescriptorsLength;
    DescriptorLoop<MaxDescriptors> descriptors;
    friend bool operator==(const TNITTransportStream &, const TNITTransportStream &) = default;
};

struct TNITSection {
    static constexpr std::size_t MaxNetworkDescriptors = 40;
    static constexpr std::size_t MaxTransportStreams = 80;
    SectionHeader<8> header;
    Be16 networkDescriptorsLength;
    DescriptorLoop<MaxNetworkDescriptors> networkDescriptors;
    Be16 transportStreamLoopLength;
    BoundedVector<TNITTransportStream, MaxTransportStreams> transportStreams;
    std::array<uint8_t, 4> crc{};
    friend bool operator==(const TNITSection &, const TNITSection &) = default;
};

struct TSDTService {
    static constexpr std::size_t MaxDescriptors = 10;
    Be16 serviceId;
    uint8_t eitFlags = 0;
    Be16 statusAndLength; // running_status (3), free_CA_mode (1), descriptors_loop_length (12)
    DescriptorLoop<MaxDescriptors> descriptors;
    friend bool operator==(const TSDTService &, const TSDTService &) = default;
};

struct TSDTSection {
    static constexpr std::size_t MaxServices = 80;
    SectionHeader<8> header;
    Be16 originalNetworkId;
    uint8_t reserved = 0;
    BoundedVector<TSDTService, MaxServices> services;
    std::array<uint8_t, 4> crc{};
    friend bool operator==(const TSDTSection &, const TSDTSection &) = default;
};

struct TBATSection {
    static constexpr std::size_t MaxBouquetDescriptors = 20;
    static constexpr std::size_t MaxTransportStreams = 80;
    SectionHeader<8> header;
    Be16 bouquetDescriptorsLength;
    DescriptorLoop<MaxBouquetDescriptors> bouquetDescriptors;
    Be16 transportStreamLoopLength;
    BoundedVector<TNITTransportStream, MaxTransportStreams> transportStreams;
    std::array<uint8_t, 4> crc{};
    friend bool operator==(const TBATSection &, const TBATSection &) = default;
};

// The NIT and the BAT share their layout; the length field and the
// descriptor loop of the section itself (network or bouquet descriptors)
// differ only in name. Both as references: auto [length, loop] = SectionLoopOf(s).
template <typename Section>
auto SectionLoopOf(Section &s)
{
    if constexpr (requires { s.bouquetDescriptors; })
        return std::tie(s.bouquetDescriptorsLength, s.bouquetDescriptors);
    else
        return std::tie(s.networkDescriptorsLength, s.networkDescriptors);
}

// Inner [0] is the actual sub-table (0x40 / 0x42), [1] the other (0x41 / 0x46).
using TNITSubTables = BoundedVector<TNITSection, 2>;
using TSDTSubTables = BoundedVector<TSDTSection, 2>;

using PATArray = std::vector<TPATSection>;
using CATArray = std::vector<TCATSection>;
using PMTArray = std::vector<TPMTSection>;          // element i: PMT of program i
using NITArray = std::vector<TNITSubTables>;        // index: section number
using SDTArray = std::vector<TSDTSubTables>;        // index: section number
using DescriptorArray = std::vector<TDescriptorSlot>;
using PMTInfoArray = std::vector<uint16_t>;         // parallel to a PMTArray

// Which program table a window passes to the PMT PID list builders.
enum class ProgramTableKind : int {
    None = 0,
    MuxOutput = 1,  // TMuxOutputTSTable of the old multiplexer
    Output = 5,     // TOutputTSTable of the newer multiplexing devices
    Scrambler = 10, // a scrambler's program table
};

// Opens section n of a table array with its default header. The inner array
// index follows the table_id (0x40/0x42 -> [0], any other -> [1]); for SDT
// and NIT last_section_number becomes n in sections 0..n of that sub-table.
// False only for a section number that does not fit its byte.
[[nodiscard]] bool InitDeviceSection(SDTArray &sdt, uint8_t tableId, int n, uint16_t transportStreamId,
                       uint16_t originalNetworkId);
[[nodiscard]] bool InitDeviceSection(NITArray &nit, uint8_t tableId, int n, uint16_t transportStreamId,
                       uint16_t networkId);
[[nodiscard]] bool InitDeviceSection(CATArray &cat, uint8_t tableId, int n, uint16_t transportStreamId = 0,
                       uint16_t unused = 0);

// Head of a new loop entry as the output derivation makes it.
void InitTableLoopEntry(TNITTransportStream &entry, uint16_t transportStreamId, uint16_t originalNetworkId);
void InitTableLoopEntry(TPMTStream &entry, uint16_t streamType, uint16_t elementaryPid);
// running_status 4, free_CA_mode 0, the given loop length, one (empty) descriptor slot.
void InitTableLoopEntry(TSDTService &entry, uint16_t serviceId, uint16_t descriptorsLoopLength);

// Inner record of an SDT/NIT array element, grown (zero-filled) to hold `inner`.
TSDTSection &sdtSubTable(SDTArray &sdt, std::size_t section, std::size_t inner);
TNITSection &nitSubTable(NITArray &nit, std::size_t section, std::size_t inner);

} // namespace psi
