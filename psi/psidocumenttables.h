#pragma once

// Which sections make up one table, and numbering a table whole. A receiver
// gathers a table from the sections that share table_id and table id
// extension (NIT: network_id; BAT: bouquet_id; SDT: transport_stream_id with
// original_network_id) and completes it only when it holds sections 0 to
// last_section_number, each carrying that same last_section_number. Not for
// use outside psi/.

#include "psi/psidocumentadd.h"
#include "psi/psidocumentparts.h"

#include <cstdint>
#include <vector>

namespace psi::docparts {

struct TableKey {
    uint8_t tableId = 0;
    uint16_t id = 0;
    uint16_t originalNetworkId = 0; // SDT only
    friend bool operator==(const TableKey &, const TableKey &) = default;
};

inline bool IsSdtTableId(uint8_t tableId) { return tableId == 0x42 || tableId == 0x46; }

inline TableKey TableKeyOf(const TNITSection &s) { return {s.header.tableId(), s.header.idField(), 0}; }
inline TableKey TableKeyOf(const TBATSection &s) { return {s.header.tableId(), s.header.idField(), 0}; }
inline TableKey TableKeyOf(const TSDTSection &s)
{
    return {s.header.tableId(), s.header.idField(), s.originalNetworkId.value()};
}
inline TableKey TableKeyOf(const DocSectionTemplate &t)
{
    const uint8_t tid = t.header.tableId();
    return {tid, t.header.idField(), IsSdtTableId(tid) ? t.originalNetworkId : uint16_t(0)};
}

// Numbers the present sections of `key`'s table among sections 0 to
// count - 1 (`pick(q)` gives section q) 0, 1, ... in that order, each with
// the highest of these numbers as last_section_number. Other tables keep
// their numbers.
template <typename Pick>
void NumberTableWhole(Pick pick, int count, const TableKey &key)
{
    std::vector<decltype(&pick(0))> members;
    for (int q = 0; q < count; ++q)
        if (isPresent(pick(q)) && TableKeyOf(pick(q)) == key)
            members.push_back(&pick(q));
    const auto last = static_cast<uint8_t>(members.empty() ? 0 : members.size() - 1);
    for (std::size_t k = 0; k < members.size(); ++k) {
        members[k]->header.bytes[6] = static_cast<uint8_t>(k);
        members[k]->header.bytes[7] = last;
    }
}

inline void NumberNitTableWhole(TPSIDocument &doc, const TableKey &key)
{
    NumberTableWhole([&](int q) -> TNITSection & { return doc.sets[at(q)].nit; }, usedSets(doc), key);
}
inline void NumberSdtTableWhole(TPSIDocument &doc, const TableKey &key)
{
    NumberTableWhole([&](int q) -> TSDTSection & { return doc.sets[at(q)].sdt; }, usedSets(doc), key);
}
inline void NumberBatTableWhole(TPSIDocument &doc, const TableKey &key)
{
    NumberTableWhole([&](int q) -> TBATSection & { return doc.sets[at(q)].bat; }, usedSets(doc), key);
}

} // namespace psi::docparts
