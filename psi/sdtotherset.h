#pragma once

// The multiplexer-scrambler's SDT sections about other transport streams
// (device block "MuxScrOutputOtherSDT"): up to two SDT sections of table_id
// 0x42 or 0x46. A section with table_id 0 is empty.

#include "psi/psirecords.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace psi {

struct TSDTOtherSet {
    static constexpr int MaxSections = 2;
    int32_t sectionCount = 0;
    std::array<TSDTSection, MaxSections> sections{};
    friend bool operator==(const TSDTOtherSet &, const TSDTOtherSet &) = default;
};

// Fills `set` from the first `byteCount` bytes of the block. No set: true.
// An empty block gives an empty set. A section of another table, a third
// section, or one that runs past the bytes, disagrees with its lengths or
// passes the record's capacity shows "ErrorInSettingParam" (title "SDT") and
// returns false with the set unchanged.
[[nodiscard]] bool ParseSDTOtherSet(const QByteArray &buffer, qsizetype byteCount, TSDTOtherSet *set);

// Empties section s of an SDT section node (kind 5, owner s) and moves the
// later sections down; the rest of its table (same table_id,
// transport_stream_id and original_network_id) is numbered 0, 1, ... with one
// last_section_number. False for another node or a section not in use.
[[nodiscard]] bool DeleteSDTOtherSection(TSDTOtherSet &set, uint32_t nodeState);
// Numbers whole the table `member` (a section of `set`) is in, among the
// sections in use: 0, 1, ... in set order with one last_section_number, and
// one version and current_next, those of its other sections when it has
// just joined them.
void NumberSDTOtherTableWhole(TSDTOtherSet &set, const TSDTSection &member);
// After a header edit turned `before` into `after` (the section of `set`):
// as NumberDocTablesAfterHeaderEdit for the document's SDT sections.
void NumberSDTOtherTablesAfterHeaderEdit(TSDTOtherSet &set, const TSDTSection &before, const TSDTSection &after);
// Removes one service; `byteCount` (its descriptors loop length + 5) must
// match the service.
[[nodiscard]] bool DeleteSDTOtherService(int sectionIndex, int serviceIndex, int byteCount, TSDTOtherSet &set);
// Removes the service descriptor of a descriptor node (kind 5: section in the
// owner field, service in the entry field, position in bits 8-11).
[[nodiscard]] bool DeleteSDTOtherNodeItem(TSDTOtherSet &set, uint32_t nodeState);

// Serialised size of the sections in use with a table_id and a section_length.
int SDTOtherSetByteSize(const TSDTOtherSet &set);
// Sets `out` to those sections, each closed by its CRC-32. Empty set: empty
// buffer and true. Above 10240 bytes: the size-limit message and false;
// `out` unchanged on failure.
[[nodiscard]] bool BuildSDTOtherSections(const TSDTOtherSet &set, QByteArray &out);

} // namespace psi
