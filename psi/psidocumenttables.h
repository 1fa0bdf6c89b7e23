#pragma once

// Which sections make up one table, and numbering a table whole. A receiver
// gathers a table from the sections that share table_id and table id
// extension (NIT: network_id; BAT: bouquet_id; SDT: transport_stream_id with
// original_network_id) and completes it only when it holds sections 0 to
// last_section_number, each carrying that same last_section_number; a table
// whose sections differ in version_number or current_next_indicator is one
// no receiver takes as a whole. Not for use outside psi/.

#include "psi/psidocumentadd.h"
#include "psi/psidocumentparts.h"

#include <algorithm>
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

// A table's version_number and current_next_indicator (the version byte
// under its two reserved bits, which each section keeps as stored).
inline constexpr uint8_t VersionBits = 0x3F;
template <std::size_t N>
uint8_t versionBitsOf(const SectionHeader<N> &h)
{
    return h.versionByte() & VersionBits;
}
template <std::size_t N>
void setVersionBits(SectionHeader<N> &h, uint8_t bits)
{
    h.bytes[5] = static_cast<uint8_t>((h.bytes[5] & ~VersionBits) | (bits & VersionBits));
}

// The present sections of `key`'s table among sections 0 to count - 1
// (`pick(q)` gives section q), in that order.
template <typename Pick>
auto TableMembers(Pick pick, int count, const TableKey &key)
{
    std::vector<decltype(&pick(0))> members;
    for (int q = 0; q < count; ++q)
        if (isPresent(pick(q)) && TableKeyOf(pick(q)) == key)
            members.push_back(&pick(q));
    return members;
}

// Every section of `key`'s table gets `bits` as its version and
// current_next.
template <typename Pick>
void SetTableVersion(Pick pick, int count, const TableKey &key, uint8_t bits)
{
    for (auto *m : TableMembers(pick, count, key))
        setVersionBits(m->header, bits);
}

// Numbers the present sections of `key`'s table 0, 1, ... in order, each
// with the highest of these numbers as last_section_number, and gives them
// one version and current_next: those of the table's first section other
// than `newcomer` (a section that has just joined or been opened, which
// takes its table's). Other tables keep theirs.
template <typename Pick>
void NumberTableWhole(Pick pick, int count, const TableKey &key, const void *newcomer = nullptr)
{
    const auto members = TableMembers(pick, count, key);
    if (members.empty())
        return;
    const auto lead = std::ranges::find_if(members, [&](const auto *m) { return m != newcomer; });
    const uint8_t bits = versionBitsOf((lead != members.end() ? *lead : members.front())->header);
    const auto last = static_cast<uint8_t>(members.size() - 1);
    for (std::size_t k = 0; k < members.size(); ++k) {
        members[k]->header.bytes[6] = static_cast<uint8_t>(k);
        members[k]->header.bytes[7] = last;
        setVersionBits(members[k]->header, bits);
    }
}

// A header edit turned `before` into `edited` (already among the sections),
// and `moved(section)` tells the sections whose header changed with it (the
// edited one among them). A changed version applies to the whole table the
// edited section is in after the edit; otherwise each section the edit moved
// into another table takes that table's version and current_next (those of
// its first section the edit did not move).
template <typename Pick, typename Section, typename Moved>
void CarryVersionAfterHeaderEdit(Pick pick, int count, const Section &before, const Section &edited, Moved moved)
{
    const TableKey joined = TableKeyOf(edited);
    const bool versionEdited = versionBitsOf(before.header) != versionBitsOf(edited.header);
    if (versionEdited)
        SetTableVersion(pick, count, joined, versionBitsOf(edited.header));
    for (int q = 0; q < count; ++q) {
        auto &m = pick(q);
        if (!isPresent(m) || !moved(&m) || (versionEdited && TableKeyOf(m) == joined))
            continue;
        const auto members = TableMembers(pick, count, TableKeyOf(m));
        const auto lead = std::ranges::find_if(members, [&](const auto *k) { return !moved(k); });
        if (lead != members.end())
            setVersionBits(m.header, versionBitsOf((*lead)->header));
    }
}

// The same for the one section `edited`; then the table it left and the one
// it is in are numbered whole.
template <typename Pick, typename Section>
void NumberTablesAfterHeaderEdit(Pick pick, int count, const Section &before, const Section &edited)
{
    CarryVersionAfterHeaderEdit(pick, count, before, edited, [&](const void *m) { return m == &edited; });
    const TableKey left = TableKeyOf(before);
    const TableKey joined = TableKeyOf(edited);
    NumberTableWhole(pick, count, joined);
    if (left != joined)
        NumberTableWhole(pick, count, left);
}

inline auto NitPick(TPSIDocument &doc)
{
    return [&doc](int q) -> TNITSection & { return doc.sets[at(q)].nit; };
}
inline auto SdtPick(TPSIDocument &doc)
{
    return [&doc](int q) -> TSDTSection & { return doc.sets[at(q)].sdt; };
}
inline auto BatPick(TPSIDocument &doc)
{
    return [&doc](int q) -> TBATSection & { return doc.sets[at(q)].bat; };
}
inline void NumberNitTableWhole(TPSIDocument &doc, const TableKey &key, const void *newcomer = nullptr)
{
    NumberTableWhole(NitPick(doc), usedSets(doc), key, newcomer);
}
inline void NumberSdtTableWhole(TPSIDocument &doc, const TableKey &key, const void *newcomer = nullptr)
{
    NumberTableWhole(SdtPick(doc), usedSets(doc), key, newcomer);
}
inline void NumberBatTableWhole(TPSIDocument &doc, const TableKey &key, const void *newcomer = nullptr)
{
    NumberTableWhole(BatPick(doc), usedSets(doc), key, newcomer);
}

} // namespace psi::docparts
