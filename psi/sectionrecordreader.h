#pragma once

// One reader of a section's wire bytes into its record, shared by the device
// buffer parsers and the PSI document. It takes exactly one section
// (section_length + 3 bytes, CRC last) and fills the record's header and
// loops; the record's CRC field is left as it is. False when the section is
// shorter than its table's least length or longer than 1021 + 3 bytes, when
// `section` is not exactly one section long, or when the loops disagree with
// their length fields, run past the section or pass the record's capacity;
// the record may then be half filled.

#include "psi/psirecords.h"

#include <cstdint>
#include <span>

namespace psi {

// Least section_length of each table (no loop entries).
template <typename Section>
inline constexpr int MinimumSectionLength = 12;
template <>
inline constexpr int MinimumSectionLength<TPATSection> = 9;
template <>
inline constexpr int MinimumSectionLength<TCATSection> = 9;
template <>
inline constexpr int MinimumSectionLength<TPMTSection> = 13;
template <>
inline constexpr int MinimumSectionLength<TNITSection> = 13;
template <>
inline constexpr int MinimumSectionLength<TBATSection> = 13;

// section_length of the section starting at `bytes`, or -1 when fewer than
// 3 bytes are left.
int PeekSectionLength(std::span<const uint8_t> bytes);

[[nodiscard]] bool ReadSectionRecord(std::span<const uint8_t> section, TPATSection &s);
[[nodiscard]] bool ReadSectionRecord(std::span<const uint8_t> section, TCATSection &s);
[[nodiscard]] bool ReadSectionRecord(std::span<const uint8_t> section, TPMTSection &s);
[[nodiscard]] bool ReadSectionRecord(std::span<const uint8_t> section, TNITSection &s);
[[nodiscard]] bool ReadSectionRecord(std::span<const uint8_t> section, TBATSection &s);
[[nodiscard]] bool ReadSectionRecord(std::span<const uint8_t> section, TSDTSection &s);

} // namespace psi
