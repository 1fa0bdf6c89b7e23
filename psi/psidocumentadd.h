#pragma once

// Putting items into the PSI document: PAT program bookkeeping, the
// uniqueness tests of the PMT page, and descriptors, transport streams and
// services with their spill into the next section.

#include "psi/psidocument.h"
#include "psi/psitree.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace psi {

// A PAT entry with this program_number is a program with a PMT of its own:
// 0 is the NIT's entry, 0xFFFE and 0xFFFF have no PMT.
constexpr bool IsPMTProgramNumber(uint16_t programNumber) { return programNumber >= 1 && programNumber <= 0xFFFD; }

// "Add": appends the PAT entry (program_number, PID word) and PMT PID `pmtPid`
// with an empty PMT record; refused with "Exceed MaxItem Limit " 80 (title
// "Program") when the PAT holds 80 entries. A PAT with section_length 0 is
// first given its header (B0 09, version byte C1, section 0 of 0).
// "Modify": rewrites the PAT entry of PMT m and PMT PID m.
// "Delete": removes the PAT entry of PMT m, PMT PID m and PMT m.
// The PAT entry of PMT m is the m-th PAT entry whose program_number is 1 to
// 0xFFFD, taken only while it carries PMT m's program_number (or, for a PMT
// whose number the PAT does not list, a number no other PMT carries). "Add"
// and "Modify" of a program_number outside 1 to 0xFFFD, and a PMT whose entry
// is another program's, give false with nothing changed. Any other
// operation: true, nothing changes.
[[nodiscard]] bool EditPATProgram(const QString &operation, TPSIDocument &doc, int pmtIndex, uint16_t pmtPid,
                    uint16_t programNumber);

// The PID word (reserved bits included) of the first entry with this
// program_number and its index; 0 and index -1 when there is none.
uint16_t FindPATProgram(const TPATSection &pat, uint16_t programNumber, int &index);

// False when a PMT other than `skipIndex` has this program_number.
[[nodiscard]] bool IsProgramNumberUnique(const TPSIDocument &doc, uint16_t programNumber, int skipIndex);
// False when a PMT PID other than entry `skipIndex` has this value.
[[nodiscard]] bool IsPMTPIDUnique(const TPSIDocument &doc, uint16_t pmtPid, int skipIndex);

// ---------------------------------------------------------------------------
// Adding descriptors, transport streams and services to the document. An
// item that does not fit its section goes into the next section of the same
// table, which is opened when needed, until the table's last allowed section
// (NIT and BAT: 3, transport streams only in the first 2; SDT: 2; CAT: 1;
// PMT: the program's own section) is full.
//
// The public operations below work on a copy of the document and commit it
// only when everything was placed and the serialised document stays within
// 10240 bytes; a refusal shows its message and leaves `doc` unchanged.

// The header of the section that the edited item belongs to: its table_id is
// sought, and a new section takes its header from it (or from the section
// before it). `originalNetworkId` is used by the SDT only.
struct DocSectionTemplate {
    SectionHeader<8> header;
    uint16_t originalNetworkId = 0;
};
DocSectionTemplate TemplateOf(const TNITSection &s);
DocSectionTemplate TemplateOf(const TBATSection &s);
DocSectionTemplate TemplateOf(const TSDTSection &s);
DocSectionTemplate TemplateOf(const TCATSection &s);
DocSectionTemplate TemplateOf(const TPMTSection &s);

// Identity of a loop entry, sought again in later sections:
// transport stream: transport_stream_id, original_network_id;
// service: service_id, the six flag bits (EIT_schedule, EIT_present_following,
// running_status, free_CA_mode from the top);
// elementary stream: elementary PID (13 bits), stream_type.
struct DocEntryIds {
    uint16_t first = 0;
    uint16_t second = 0;
    friend bool operator==(const DocEntryIds &, const DocEntryIds &) = default;
};
DocEntryIds EntryIdsOf(const TNITTransportStream &e);
DocEntryIds EntryIdsOf(const TSDTService &e);
DocEntryIds EntryIdsOf(const TPMTStream &e);

// Location kind of an item key ("NIT" 1, "CAT" 2, "TransportStream" 3,
// "ServiceID" 5, "PMT" 6, "BAT" 7, "BatTransportStream" 11, "PMTTS" 12);
// 0 for any other key.
int DocumentKindOfItemKey(QStringView itemKey);

// "Add": places `descriptor` at the end of the loop of `record` (the data
// of the editor's node: a section by set index - the PMT index for "PMT" -
// or a loop entry by section and entry index), or in the same loop of a
// later section. Any other operation replaces the descriptor that
// `nodeState` names (kind bits 28-31, set or PMT bits 12-19, entry bits
// 20-27, position bits 8-11; a Descriptor `record` gives the true position
// past 15) and moves the descriptors that no longer fit, in order, to the
// same loop (the entry with the same identity) of the next section.
// False when refused (a message was shown, or the record names nothing in
// the document); `doc` is then unchanged.
[[nodiscard]] bool AddDescriptorsToDocument(QStringView operation, QStringView itemKey, TPSIDocument &doc, uint32_t nodeState,
                              const TDescriptorSlot &descriptor, const DataRef &record);

// Finds room for `size` bytes of kind `kind` from section `s` on: -1 refused
// (message shown, `doc` unchanged); 0 fits in section s at loop position d
// (entry i for kinds 3, 5, 11, 12, found or added); 1 section s was opened
// in a new set; 2 section s was opened in an existing set.
[[nodiscard]] int AddToDocumentSection(TPSIDocument &doc, const DocSectionTemplate &tmpl, const DocEntryIds &entry, int &d, int &i,
                         int &s, int size, int kind);

// Place the pending descriptors at position d of a loop (the end of the
// loop for an add, a replaced descriptor's position for a change). What
// could not be placed, and the later descriptors that no longer fit, are
// left in `pending`. A transport stream or service left with no descriptor
// leaves its section.
void InsertPMTDescriptors(TPMTSection &pmt, int i, int d, int kind, std::vector<TDescriptorSlot> &pending);
void InsertDocumentDescriptors(TPSIDocument &doc, int s, int i, int kind, std::vector<TDescriptorSlot> &pending,
                               int d);

// Finds or adds the entry (`first`, `second`: see DocEntryIds) in section s
// or a later one of the "NIT", "BAT" or "SDT": 0 with s, i and d (its
// descriptor count) set; -1 when no section could take it, told by the
// section-limit message of its table.
[[nodiscard]] int AddLoopEntryToDocument(QStringView tableKey, TPSIDocument &doc, const DocSectionTemplate &tmpl, int size,
                           uint16_t second, uint16_t first, int &d, int &i, int &s);

// Append a transport stream or service to section s or a later one: -1
// refused (message), 0 added as entry i of the existing section s, 1 added
// as entry 0 of a newly opened section s.
[[nodiscard]] int AddNITTransportStream(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &s, uint16_t originalNetworkId,
                          uint16_t transportStreamId, int &i);
[[nodiscard]] int AddBATTransportStream(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &s, uint16_t originalNetworkId,
                          uint16_t transportStreamId, int &i);
[[nodiscard]] int AddSDTService(TPSIDocument &doc, const DocSectionTemplate &tmpl, int &s, uint16_t flags, uint16_t serviceId,
                  int &i);

// Remove transport stream i of the NIT (BAT) of set s; `byteCount` (its
// descriptors length + 6) must match it. False and nothing changed otherwise.
[[nodiscard]] bool DeleteNITTransportStream(int s, int i, int byteCount, TPSIDocument &doc);
[[nodiscard]] bool DeleteBATTransportStream(int s, int i, int byteCount, TPSIDocument &doc);

} // namespace psi
