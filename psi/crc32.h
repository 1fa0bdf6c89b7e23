#pragma once

// CRC-32/MPEG-2: polynomial 0x04C11DB7, register preset to all ones, most
// significant bit first, no reflection, no final inversion. A section closed
// with it has a CRC of 0 when taken over all its bytes, CRC field included.

#include <QByteArray>

#include <cstdint>
#include <span>

namespace psi {

// Uses carry-less multiplication where the CPU has it, else the table form.
uint32_t Crc32Mpeg2(std::span<const uint8_t> data, uint32_t crc = 0xFFFFFFFFu);

// Table form (slicing by 8) on every CPU; Crc32Mpeg2 uses it for short
// buffers and tails.
uint32_t Crc32Mpeg2Portable(std::span<const uint8_t> data, uint32_t crc = 0xFFFFFFFFu);

// Bit-by-bit reference form; for tests and checks only.
uint32_t Crc32Mpeg2Bitwise(std::span<const uint8_t> data, uint32_t crc = 0xFFFFFFFFu);

// Writes the CRC of section[0 .. size-4) big-endian into its last 4 bytes.
// False (nothing written) for a section shorter than 5 bytes.
[[nodiscard]] bool SetSectionCRC(std::span<uint8_t> section);

// The same for the section of `length` bytes at `offset` in `bytes`; false
// when that range is not inside the array or shorter than 5 bytes.
[[nodiscard]] bool SetSectionCRCOffset(qsizetype offset, qsizetype length, QByteArray &bytes);

} // namespace psi
