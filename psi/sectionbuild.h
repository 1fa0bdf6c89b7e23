#pragma once

// Serialisers: table arrays -> device section buffers (sections back to back,
// each closed by its CRC-32). Each returns false, with an empty buffer, when
// a record breaks its own length invariants (lengths that disagree with the
// loops, or a section longer than 1021 + 3 bytes): such a record would give
// a malformed section. An empty table is not a failure.

#include "psi/psimessages.h"
#include "psi/psirecords.h"
#include "psi/recordviews.h"

#include <QByteArray>

#include <optional>

namespace psi {

using PByteArray = QByteArray;

// Wire size of one section built from its loops (header, entries, CRC).
int wireSize(const TPATSection &s);
int wireSize(const TCATSection &s);
int wireSize(const TPMTSection &s);
int wireSize(const TNITSection &s);
int wireSize(const TSDTSection &s);
int wireSize(const TBATSection &s);

// True when section_length, every loop length and the loops agree, and the
// section fits 1021 + 3 bytes.
[[nodiscard]] bool isConsistent(const TPATSection &s);
[[nodiscard]] bool isConsistent(const TCATSection &s);
[[nodiscard]] bool isConsistent(const TPMTSection &s);
[[nodiscard]] bool isConsistent(const TNITSection &s);
[[nodiscard]] bool isConsistent(const TSDTSection &s);
[[nodiscard]] bool isConsistent(const TBATSection &s);

// Appends one finished section (CRC included); false, appending nothing, for
// an inconsistent record.
[[nodiscard]] bool AppendSection(const TPATSection &s, QByteArray &out);
[[nodiscard]] bool AppendSection(const TCATSection &s, QByteArray &out);
[[nodiscard]] bool AppendSection(const TPMTSection &s, QByteArray &out);
[[nodiscard]] bool AppendSection(const TNITSection &s, QByteArray &out);
[[nodiscard]] bool AppendSection(const TSDTSection &s, QByteArray &out);
[[nodiscard]] bool AppendSection(const TBATSection &s, QByteArray &out);

// Non-empty PMT sections back to back.
[[nodiscard]] bool BuildPMTSections(const PMTArray &pmts, PByteArray &out);
// The same bytes; the program table is not used.
[[nodiscard]] bool BuildPMTSectionsForTable(const PMTArray &pmts, ConstBytes programTable, PByteArray &out);
// One 367-byte slot per record, empty records as zero slots. A PMT that does
// not fit its slot refuses the whole build.
inline constexpr int ScrPMTSlotSize = 367;
[[nodiscard]] bool BuildScrPMTSlots(const PMTArray &pmts, PByteArray &out);
// What the operator is told when a PMT build above refused: the program of
// the first PMT that does not build (or does not fit `slotSize` bytes).
TableRefusal PMTBuildRefusal(const PMTArray &pmts, int slotSize = 0);
// The first CAT section, or nothing when it holds no descriptors.
[[nodiscard]] bool BuildCATSection(const CATArray &cats, PByteArray &out);
[[nodiscard]] bool BuildScrCATSection(const CATArray &cats, PByteArray &out);
// Sections holding a service, actual (0x42) ones first, then other (0x46).
[[nodiscard]] bool BuildSDTSections(const SDTArray &sdts, PByteArray &out);
// Sections with section_length 13 or more, actual (0x40) first, then other.
[[nodiscard]] bool BuildNITSections(const NITArray &nits, PByteArray &out);
// Whether the builders above send the section of an array slot.
bool IsSentSection(const TSDTSection &s);
bool IsSentSection(const TNITSection &s);

// PMT PID of each used output slot among the first program-count slots of a
// TMuxOutputTSTable (kind 1) or TOutputTSTable (kind 5); no table or another
// kind gives an empty list.
void BuildPMTPIDList(std::optional<ConstBytes> programTable, PMTInfoArray &list, ProgramTableKind kind);
// PMT PID of every scrambler program (kind 10), taken whole.
void BuildScrPMTPIDList(const SCRProgArray *programs, PMTInfoArray &list, ProgramTableKind kind);

} // namespace psi
