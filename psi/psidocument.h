#pragma once

// The QAM modulator's whole PSI/SI: up to three sets of one NIT, one SDT and
// one BAT section, the PAT, the CAT and up to 160 PMTs with their PMT PIDs.
// It travels as the device block "Section" (sections back to back, at most
// 10240 bytes). A section whose section_length is 0 is absent.

#include "psi/psirecords.h"
#include "psi/psitree.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace psi {

struct TPSISectionSet {
    TNITSection nit;
    TSDTSection sdt;
    TBATSection bat;
    friend bool operator==(const TPSISectionSet &, const TPSISectionSet &) = default;
};

struct TPSIDocument {
    static constexpr int MaxSets = 3;
    static constexpr int MaxPMTs = 160;

    int32_t setCount = 0; // the largest of the numbers of NIT, SDT and BAT sections
    int32_t batCount = 0;
    std::array<TPSISectionSet, MaxSets> sets{};
    TPATSection pat;
    TCATSection cat;
    // PMT i and PMT PID i (13 bits) describe the i-th PAT program whose
    // program_number is 1 to 0xFFFD; both hold exactly the PMT count entries.
    BoundedVector<TPMTSection, MaxPMTs> pmts;
    BoundedVector<uint16_t, MaxPMTs> pmtPids;

    int pmtCount() const { return static_cast<int>(pmtPids.size()); }
    friend bool operator==(const TPSIDocument &, const TPSIDocument &) = default;
};

// Largest serialised document (and SDT-other set).
inline constexpr int PSIBlockByteLimit = 10240;
// A "Section" block of fewer bytes holds no section: it reads as an empty
// document and is not parsed.
inline constexpr int PSIBlockMinimumBytes = 9;

// Fills `doc` from the first `byteCount` bytes of a "Section" block. Sections
// are taken in passes of NIT, CAT, PAT, BAT, SDT, PMTs (the order the
// serialiser writes). A malformed block (a section running past the bytes or
// disagreeing with its lengths, a table the document does not hold, more
// sections or entries than it holds, a PMT without a PAT program) shows
// "ErrorInSettingParam" titled by the table and returns false with `doc`
// unchanged. An empty block gives an empty document.
[[nodiscard]] bool ParsePSIDocument(const QByteArray &buffer, qsizetype byteCount, TPSIDocument &doc);

// Serialised size of every present section (sets 0 to set count - 1).
int PSIDocumentByteSize(const TPSIDocument &doc);

// Sets `out` to the document's sections, each closed by its CRC-32: set 0's
// NIT, BAT, SDT; the CAT, the PAT, the PMTs; then sets 1 and 2. An empty
// document gives an empty buffer and true. Above 10240 bytes: the size-limit
// message and false; a record whose lengths disagree with its loops: false.
// `out` is unchanged on failure.
[[nodiscard]] bool BuildPSIDocumentSections(const TPSIDocument &doc, QByteArray &out);

// Append one section with its CRC; nothing (and true) when its
// section_length is 0, false for a record whose lengths disagree.
[[nodiscard]] bool BuildPATSection(const TPATSection &pat, QByteArray &dest);
[[nodiscard]] bool BuildPMTSection(const TPMTSection &pmt, QByteArray &dest);

// Deletions for the document's tree window. `nodeState` is the node's
// packed state (kind bits 28-31, entry 20-27, owner 12-19, position 8-11).
// Each returns false and changes nothing when the state names no existing
// item of the document.

// Removes the descriptor of a descriptor node (kinds 1, 2, 3, 5, 6, 7, 11, 12)
// and shrinks the lengths of its loop and section. The node state keeps only
// the low 4 bits of the descriptor's position while a loop holds up to 40,
// so the position is the node's data reference (or `position`).
[[nodiscard]] bool DeleteDocDescriptor(TPSIDocument &doc, const PsiTreeNode &node);
[[nodiscard]] bool DeleteDocDescriptor(TPSIDocument &doc, uint32_t nodeState, int position);
// Remove one loop entry; `byteCount` is the entry's size on the wire
// (transport stream: descriptors length + 6; service: + 5) and must match it.
[[nodiscard]] bool DeleteDocNITTransportStream(int setIndex, int streamIndex, int byteCount, TPSIDocument &doc);
[[nodiscard]] bool DeleteDocSDTService(int setIndex, int serviceIndex, int byteCount, TPSIDocument &doc);
// Empties the NIT (kind 1), CAT (2), SDT (5) or BAT (7) section of the
// node's owner set; the rest of its own table (same table_id and network_id,
// bouquet_id, or transport_stream_id and original_network_id) is numbered
// 0, 1, ... in set order with one last_section_number, other tables keep
// theirs. Kind 6 removes PMT `owner` with its PAT program.
[[nodiscard]] bool DeleteDocSection(TPSIDocument &doc, uint32_t nodeState);

// Numbers whole the table `member` (a section of `doc`) is in (table_id with
// network_id, bouquet_id, or transport_stream_id and original_network_id):
// its present sections 0, 1, ... in set order with one last_section_number,
// and one version_number and current_next_indicator, those of its other
// sections when it has just joined them. Other tables keep theirs.
void NumberDocTableWhole(TPSIDocument &doc, const TNITSection &member);
void NumberDocTableWhole(TPSIDocument &doc, const TSDTSection &member);
void NumberDocTableWhole(TPSIDocument &doc, const TBATSection &member);
// After a header edit turned `before` into `after` (the section of `doc`):
// a changed version applies to every section of the table `after` is in;
// otherwise a section moved into another table takes that table's version
// and current_next. The table it left and the one it is in are numbered
// whole.
void NumberDocTablesAfterHeaderEdit(TPSIDocument &doc, const TNITSection &before, const TNITSection &after);
void NumberDocTablesAfterHeaderEdit(TPSIDocument &doc, const TSDTSection &before, const TSDTSection &after);

// Creates the empty CAT (01 B0 09 FF FF FF). Refused with "Section Exceed
// MaxItem Limit 1" (title "CAT") while the CAT holds descriptors.
[[nodiscard]] bool AddDocumentCATSection(TPSIDocument &doc);

} // namespace psi
