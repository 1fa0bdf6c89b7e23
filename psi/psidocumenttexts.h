#pragma once

// Every text that the PSI document, its display, the SDT-other set and the
// additions to both show, in one place.

#include "psi/psimessages.h"

namespace psi::doctexts {

// Size limit of a serialised document or SDT-other set; the text is followed
// directly by the limit.
inline constexpr char SectionLengthExceedLengthLimit[] = "Section Length Exceed Length Limit ";

// Malformed device blocks (title: the table's name, or "PSI").
using texts::ErrorInSettingParam;
using texts::TitleCAT;
using texts::TitleNIT;
using texts::TitlePAT;
using texts::TitlePMT;
using texts::TitleSDT;
inline constexpr char TitleBAT[] = "BAT";
inline constexpr char TitlePSI[] = "PSI";
inline constexpr char TitleProgram[] = "Program";

// Creating the CAT.
inline constexpr char SectionExceedMaxItemLimit1[] = "Section Exceed MaxItem Limit 1";

// Additions.
inline constexpr char SectionExceedMaxItemLimit[] = "Section Exceed MaxItem Limit ";
inline constexpr char CanNotAddData[] = "Can not Add Data!";
inline constexpr char CanNotAddDataNoBlank[] = "Can not AddData!";
inline constexpr char LineBreak[] = "\r\n";
inline constexpr char DescriptorExceedMaxItemLimit[] = "Descriptor Exceed Max ItemLimit";
inline constexpr char ExceedMaxLengthLimit[] = "Exceed Max Length Limit ";
using texts::ExceedLengthLimit;
inline constexpr char ExceedMaxItemLimit[] = "Exceed MaxItem Limit ";

} // namespace psi::doctexts

namespace psi::doctexts {

// Additions: the limits named in their messages.
inline constexpr int NetworkSectionLimit = 3; // NIT and BAT sections
inline constexpr int EntrySectionLimit = 2;   // sections that hold transport streams; SDT sections
inline constexpr int PMTIndexLimit = 160;
inline constexpr int PMTByteLimit = texts::ReportedPMTLimit;
inline constexpr int ProgramLimit = 80;

} // namespace psi::doctexts
