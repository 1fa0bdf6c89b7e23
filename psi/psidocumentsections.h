#pragma once

// Whole-section reader for the PSI document and the SDT-other set. It takes
// exactly one section (section_length + 3 bytes, CRC last) and fills a fresh
// record from it, which replaces `out` only when the section was read whole
// and its lengths agree with its loops. The CRC is not checked; only the SDT
// record keeps it.

#include "psi/psirecords.h"
#include "psi/sectionbuild.h"
#include "psi/sectionrecordreader.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace psi {

template <typename Section>
[[nodiscard]] bool ReadDocSection(std::span<const uint8_t> section, Section &out)
{
    Section s;
    if (!ReadSectionRecord(section, s) || !isConsistent(s))
        return false;
    if constexpr (std::is_same_v<Section, TSDTSection>)
        std::memcpy(s.crc.data(), section.data() + section.size() - 4, 4);
    out = std::move(s);
    return true;
}

} // namespace psi
