#pragma once

// Turns an edited device table tree (psi/psitreeedit.h) back into the
// dialog's working array: the tree decides which sections, entries and
// descriptors exist and in which order; section numbers, counts and every
// length are recomputed, capacities and section sizes enforced with
// messages, and an SDT section that outgrows 1021 bytes continues in a
// second one.
//
// Every rebuild works on a copy of the array (and, for the SDT, of the tree)
// and hands it back only when every check passed: a refusal leaves the
// array and the tree as they were.

#include "psi/psimessages.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/psitreeedit.h"

namespace psi {

// Titles and texts of the rebuild's refusals (a number follows each text).
namespace rebuildtext {
inline constexpr char TitleNITTS[] = "NIT TS ";
using texts::TitleNIT;
inline constexpr char TitleNITSpaced[] = "NIT ";
using texts::TitleSDT;
inline constexpr char TitleSDTSection[] = "SDT Section";
inline constexpr char TitleSDTSpaced[] = "SDT ";
using texts::TitlePMT;
inline constexpr char TitlePMTSpaced[] = "PMT ";
using texts::TitleCAT;
inline constexpr char TitleCATSpaced[] = "CAT ";

inline constexpr char DescriptorExceedMaxItemLimit[] = "Descriptor Exceed Max ItemLimit ";
inline constexpr char DescriptorExceedMaxItemLimitSpaced[] = "Descriptor Exceed MaxItem Limit ";
using texts::ExceedLengthLimit;
inline constexpr char ExceedLengthLimitTight[] = "Exceed LengthLimit ";
inline constexpr char TransportStreamExceedMaxItemLimit[] = "Transport Stream Exceed Max ItemLimit ";
inline constexpr char ExceedMaxItemLimit[] = "Exceed Max ItemLimit ";
inline constexpr char StreamDescriptorExceedMaxItemLimit[] = "Transport Stream Descriptor Exceed MaxItem Limit ";
inline constexpr char TransportStreamExceedMaxItemLimitTight[] = "TransportStream Exceed MaxItem Limit ";

// The numbers in the messages are the records' capacities.
inline constexpr int NITStreamDescriptors = TNITTransportStream::MaxDescriptors;
inline constexpr int NITNetworkDescriptors = TNITSection::MaxNetworkDescriptors;
inline constexpr int NITTransportStreams = TNITSection::MaxTransportStreams;
inline constexpr int SDTServiceDescriptors = TSDTService::MaxDescriptors;
inline constexpr int SDTSections = MaxSDTSections;
inline constexpr int SDTServices = TSDTSection::MaxServices;
inline constexpr int PMTStreamDescriptors = TPMTStream::MaxDescriptors;
inline constexpr int PMTStreams = TPMTSection::MaxStreams;
inline constexpr int PMTProgramDescriptors = TPMTSection::MaxProgramDescriptors;
inline constexpr int CATDescriptors = TCATSection::MaxDescriptors;
using texts::ReportedPMTLimit;
using texts::ReportedSectionLimit;
// Past this running length (completed streams only) a PMT takes no more descriptors.
inline constexpr int PMTRunningLimit = 360;
} // namespace rebuildtext

// Rebuilds the working array from the whole tree view and, on success,
// releases the records owned by the tree's nodes. A CAT tree of at most two
// nodes, and any other tree of the root alone, empties the array. True when
// done; false after the refusal's message.
[[nodiscard]] bool RebuildTableFromTree(PsiTree &view, const WorkingTable &table);

// The per-table rebuilds (the tree's owned records stay).
[[nodiscard]] bool RebuildCATFromTree(PsiTree &view, CATArray &array);
[[nodiscard]] bool RebuildSDTFromTree(PsiTree &view, SDTArray &array);
[[nodiscard]] bool RebuildNITFromTree(PsiTree &view, NITArray &array);
[[nodiscard]] bool RebuildPMTFromTree(PsiTree &view, PMTArray &array);

// Appends one descriptor to CAT section 0 (location code 2; other codes do
// nothing and give true): refused, after its message, at 50 descriptors or
// when section_length would pass 1021.
[[nodiscard]] bool AppendTableItem(PSILocationCode code, const TDescriptorSlot &d, CATArray &array, int slotIndex);

// Opens section `n` of an SDT, NIT or CAT array with its default header: the
// rebuild's name for InitDeviceSection. False for a section index outside 0-255.
template <typename Array>
[[nodiscard]] bool NewTableSection(Array &array, uint8_t tableId, int n, uint16_t transportStreamId = 0,
                                   uint16_t second = 0)
{
    return InitDeviceSection(array, tableId, n, transportStreamId, second);
}

} // namespace psi
