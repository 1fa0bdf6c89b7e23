#pragma once

// Whole-section readers for the PSI document and the SDT-other set. Each
// takes exactly one section (section_length + 3 bytes, CRC last) and fills a
// fresh record from it. False when the loops disagree with their length
// fields, run past the section or pass the record's capacity. The CRC is
// not checked; only the SDT record keeps it.

#include "psi/psirecords.h"

#include <cstdint>
#include <span>

namespace psi {

[[nodiscard]] bool ReadDocSection(std::span<const uint8_t> section, TNITSection &out);
[[nodiscard]] bool ReadDocSection(std::span<const uint8_t> section, TBATSection &out);
[[nodiscard]] bool ReadDocSection(std::span<const uint8_t> section, TSDTSection &out);
[[nodiscard]] bool ReadDocSection(std::span<const uint8_t> section, TCATSection &out);
[[nodiscard]] bool ReadDocSection(std::span<const uint8_t> section, TPATSection &out);
[[nodiscard]] bool ReadDocSection(std::span<const uint8_t> section, TPMTSection &out);

// section_length of the section starting at `bytes`, or -1 when fewer than
// 3 bytes are left.
int PeekSectionLength(std::span<const uint8_t> bytes);

} // namespace psi
