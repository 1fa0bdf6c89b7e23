#pragma once

// Every text the reusable controls show or return, in one place.
namespace widgets::texts {

inline constexpr char kXpBitBtnCaption[] = "XP BitBtn";  // caption of a new flat button
inline constexpr char kIPFieldInitial[] = "0";           // text of a new address field
inline constexpr char kIPBadOctet[] = "255";             // replaces a field that failed validation
inline constexpr char kIPErrorResult[] = "255";          // GetIPString while a field is in error

}  // namespace widgets::texts
