#pragma once

// Item operations on the section records: one service, stream or descriptor
// added or removed while section_length, the loop lengths and the counts stay
// in step (the upper 4 bits of every length are kept). Limits come back as a
// false result; the caller shows what it wants. A refused operation leaves
// the caller's records as they were.

#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/recordviews.h"

#include <QStringView>

#include <functional>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace psi {

// Operation, table and scope keys handed between the windows and the library.
namespace keys {
inline constexpr char16_t SDT[] = u"SDT";
inline constexpr char16_t PMT[] = u"PMT";
inline constexpr char16_t CAT[] = u"CAT";
inline constexpr char16_t All[] = u"All";
inline constexpr char16_t Add[] = u"Add";
inline constexpr char16_t Add2[] = u"Add2";
inline constexpr char16_t Remove[] = u"Remove";
inline constexpr char16_t Delete[] = u"Delete";
inline constexpr char16_t Modify[] = u"Modify";
inline constexpr char16_t Prog[] = u"Prog";
inline constexpr char16_t PID[] = u"PID";
inline constexpr char16_t MuxScrProg[] = u"MuxScrProg";
inline constexpr char16_t MuxScrPID[] = u"MuxScrPID";
inline constexpr char16_t EcmPid[] = u"ecmpid";
inline constexpr char16_t EmmPid[] = u"emmpid";
inline constexpr char16_t SuperCASID[] = u"SuperCASID";
inline constexpr char16_t CAID[] = u"CAID";
inline constexpr char16_t SystemID[] = u"SystemID";
} // namespace keys

// Where a descriptor sits.
// Stream-type words of the program PID lists with a meaning of their own.
inline constexpr uint16_t EcmEntryType = 127;
inline constexpr uint16_t EcmEntryTypeWide = 256;
inline constexpr uint16_t EmmEntryType = 126;
inline constexpr uint16_t EmmEntryTypeWide = 512;
// Output PID word flag: the entry is not routed.
inline constexpr uint16_t NotRoutedFlag = 0x4000;

inline constexpr uint8_t CADescriptorTag = 0x09;
// Room limits of the item operations.
inline constexpr int MaxPMTSectionLength = 363; // a PMT section_length stays below this
inline constexpr int MaxSDTServices = 79;
inline constexpr int MaxSDTSections = 2;

// Program slot views of both output table layouts (TMuxOutputProgram and
// TOutputProgram); the same code serves both.
using OutputProgram = BasicOutputProgram<const uint8_t>;
using OutputProgramWriter = BasicOutputProgram<uint8_t>;
using OutputTable = BasicOutputTSTable<const uint8_t>;

// One entry per PID entry of an output program, in the same order, made by
// the device window before an output PMT update.
struct TOldPIDEntry {
    uint16_t streamType = 0;
    uint16_t previousPid = 0; // low 13 bits: the PID in the output PMT before the update
    std::optional<TPMTStream> inputStream; // the input stream of the entry, if any
};
using OldPIDArray = std::vector<TOldPIDEntry>;

// CA_PID (13 bits with the 3 bits above) of a CA descriptor, from its slot
// bytes 4 and 5; nothing for another tag or a body shorter than 4 bytes.
[[nodiscard]] std::optional<uint16_t> caPidField(const TDescriptorSlot &d);
// Replaces the low 13 bits of the CA_PID, keeping the 3 bits above.
void setCaPidKeepingFlags(TDescriptorSlot &d, uint16_t pid);

// Stores `service` in section `sectionIndex` of sub-table `subTable` (0
// actual, 1 other) of the SDT, moving on to section 1 when section 0 is full
// (79 services or section_length past 1021: like every section, never 1024,
// which would not serialise). A section that has to be opened takes the
// program table's transport_stream_id and original_network_id 1, and in the
// actual sub-table then the ids of its table (RenumberActualSDT). Another
// table key does nothing and returns true.
[[nodiscard]] bool AddSDTServiceToTable(QStringView tableKey, SDTArray &sdt, int &sectionIndex, int subTable,
                          const TSDTService &service, const OutputTable &programTable, int &serviceIndex);

// The actual SDT as one whole table: its sections that go out (a service or
// more), in array order, numbered 0 to n - 1 with last_section_number n - 1,
// each with the transport_stream_id, version, current_next and
// original_network_id of the first section that has a header. Run after
// every change of the output SDT, so a removal or a spill never leaves a
// section number the receiver waits for in vain, nor two tables.
void RenumberActualSDT(SDTArray &sdt);

// The output CAT in step with the EMM entries of `programTable`: each
// entry's output EMM PID (the null PID 0x1FFF aside) has one CA descriptor, a
// missing one taken from the input CAT `inputCatOf` gives for the entry's
// input port as "Add" takes it (none when that CAT is not known); a
// descriptor in the form "Add" writes (reserved bits 0) under a PID no entry
// carries, or a second one under a PID, is removed. Descriptors added by hand
// stay. False, with `cats` untouched, when the CAT has no room.
using InputCatLookup = std::function<const TCATSection *(uint8_t inputPort)>;
[[nodiscard]] bool BringOutputCATInStep(const OutputTable &programTable, const InputCatLookup &inputCatOf,
                                        CATArray &cats);
// True when BringOutputCATInStep (without input CATs) would change nothing
// and no entry lacks its descriptor.
[[nodiscard]] bool OutputCATInStep(const OutputTable &programTable, const CATArray &cats);

// Removes one stream; false for an index outside the loop.
[[nodiscard]] bool DeletePMTStream(TPMTSection &pmt, int streamIndex);

// Marks the ECM PID entries (stream type 127 or 256) of the program whose CA
// PIDs only this stream carries as not routed. True when at least one of the
// stream's CA PIDs is carried by no other stream. Both forms of ECM entry
// count: the multiplexer windows write 256, which the output PMT update
// follows, so an ECM PID left unused must be released under either.
bool ReleaseStreamCAPIDs(const TPMTSection &pmt, int streamIndex, const OutputProgramWriter &program);

// Removes descriptor `descriptorIndex` of the loop at `code` (loop entry
// `entryIndex` for codes 3, 5 and 12). False when nothing was removed.
[[nodiscard]] bool DeleteTableDescriptor(PSILocationCode code, TNITSection &s, int entryIndex, int descriptorIndex);
[[nodiscard]] bool DeleteTableDescriptor(PSILocationCode code, TCATSection &s, int entryIndex, int descriptorIndex);
[[nodiscard]] bool DeleteTableDescriptor(PSILocationCode code, TSDTSection &s, int entryIndex, int descriptorIndex);
[[nodiscard]] bool DeleteTableDescriptor(PSILocationCode code, TPMTSection &s, int entryIndex, int descriptorIndex);

// Puts the descriptor at `slotIndex` (callers give the loop's count: append)
// of the loop at `code`, within the loop's and the section's limits. A code
// that does not belong to the record does nothing and returns true.
[[nodiscard]] bool InsertTableDescriptor(PSILocationCode code, const TDescriptorSlot &d, TCATSection &s, int slotIndex);
[[nodiscard]] bool InsertTableDescriptor(PSILocationCode code, const TDescriptorSlot &d, TPMTSection &s, int slotIndex,
                           int streamIndex = 0);
[[nodiscard]] bool InsertTableDescriptor(PSILocationCode code, const TDescriptorSlot &d, TNITSection &s, int slotIndex,
                           int transportStreamIndex = 0);
[[nodiscard]] bool InsertTableDescriptor(PSILocationCode code, const TDescriptorSlot &d, TSDTSection &s, int slotIndex,
                           int serviceIndex = 0);

// Rewrites the CA_PID of a CA descriptor to the output PID of the PID entry
// whose OldPIDArray entry has `streamType` and the descriptor's CA_PID as
// previous PID. True without an OldPIDArray; false when no entry matches or
// the entry is not routed.
[[nodiscard]] bool RemapCADescriptorPID(uint16_t streamType, TDescriptorSlot &d, const OutputProgram &program,
                          const OldPIDArray *oldPids);

// Index of the first PMT whose program_number is `programNumber`; -1 after
// the "CannotFindCorrespondingPSI" message (titled with the key) when none.
[[nodiscard]] int FindPSIEntry(QStringView tableKey, const PMTArray &pmts, uint16_t programNumber);

// The tree node an output CAT edit works from: its data (an output PID entry:
// input port in byte 0, output PID word at byte 6) and its state index (low
// byte: the input port, for "Add").
struct CATEditNode {
    ConstBytes data;
    uint32_t stateIndex = 0;
};

// "Add", "Add2", "Remove", "Delete" or "Modify" on record 0 of the output
// CAT (created when the array is empty). False only for "Add" without an
// input CAT, or when the CAT has no room for the descriptor.
[[nodiscard]] bool EditOutputCAT(QStringView operation, const CATEditNode &node, const OutputTable &programTable,
                   std::span<const uint16_t> pidsToRemove, const TCATSection *inputCat, CATArray &outputCats);
// The same for the old multiplexer's TMuxOutputTSTable.
[[nodiscard]] bool EditMuxCAT(QStringView operation, const CATEditNode &node, const OutputTable &programTable,
                std::span<const uint16_t> pidsToRemove, const TCATSection *inputCat, CATArray &outputCats);

// Writes the head of an empty CAT section (table_id 0x01, section_length 9)
// over the record and empties its loop; last_section_number is kept.
void InitCATSectionRecord(TCATSection &cat, int sectionNumber = 0);

// Appends a copy of the CA descriptor with its CA_PID set to `outputPid`
// (reserved bits 0); an empty record becomes CAT section 0 first. False when
// the CAT is full or the section would pass 1021.
[[nodiscard]] bool AddCATDescriptor(const TDescriptorSlot &d, TCATSection &cat, uint16_t outputPid);

} // namespace psi
