#pragma once

// A receiver's view of a sent block of sections, decoded from the raw bytes
// on its own (no code of the library under test): every section is checked
// (length within the block, CRC-32, loops agreeing with their lengths) and
// gathered into its table by table_id and table id extension (NIT:
// network_id, BAT: bouquet_id, SDT: transport_stream_id with
// original_network_id, PAT: transport_stream_id, PMT: program_number). A
// table is whole when, in the order sent, its sections are numbered 0, 1, ...
// and every one carries the highest of these numbers as last_section_number,
// one version_number and one current_next_indicator.

#include <QByteArray>

#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace psitest {

struct SentTableId {
    uint8_t tableId = 0;
    uint16_t id = 0;
    uint16_t originalNetworkId = 0; // SDT only
    friend auto operator<=>(const SentTableId &, const SentTableId &) = default;
};
std::string describe(const SentTableId &t);

// A transport stream (ids: transport_stream_id, original_network_id; flags 0)
// or a service (ids: service_id; flags: the EIT byte and the
// running_status/free_CA_mode bits), with its descriptors as sent.
struct SentEntry {
    uint16_t id = 0;
    uint16_t second = 0;
    uint16_t flags = 0;
    QByteArray descriptors;
    friend auto operator<=>(const SentEntry &a, const SentEntry &b)
    {
        if (auto c = std::tie(a.id, a.second, a.flags) <=> std::tie(b.id, b.second, b.flags); c != 0)
            return c;
        return a.descriptors.toStdString() <=> b.descriptors.toStdString();
    }
    friend bool operator==(const SentEntry &a, const SentEntry &b) { return (a <=> b) == 0; }
};

struct SentSection {
    int number = 0;
    int last = 0;
    int version = 0;
    bool currentNext = true;
    std::vector<QByteArray> loopDescriptors; // NIT network, BAT bouquet, CAT descriptors
    std::vector<SentEntry> entries;          // NIT/BAT transport streams, SDT services
};

// What a table carries, whatever section each item is in.
struct TableContent {
    std::multiset<std::string> loopDescriptors;
    std::multiset<SentEntry> entries;
    bool empty() const { return loopDescriptors.empty() && entries.empty(); }
    friend bool operator==(const TableContent &, const TableContent &) = default;
};
std::string describe(const TableContent &c);

struct AssembledBlock {
    std::map<SentTableId, std::vector<SentSection>> tables; // sections in the order sent
    std::vector<std::string> faults; // why a receiver could not read a section or complete a table

    TableContent contentOf(const SentTableId &t) const;
    // "0/1v3 1/1v3" per table ("v3n" for current_next 0), for failure logs.
    std::string numbering() const;
};

AssembledBlock AssembleSent(const QByteArray &block);

// The descriptor as sent: tag, length, body.
QByteArray wireDescriptor(uint8_t tag, const QByteArray &body);

} // namespace psitest
