#pragma once

#include <QString>

namespace devcommon {

// The refusal of a name edit holding a character with no 8-bit code
// ("<caption>: only Latin-1 characters can be written!"); empty when every
// character has one. Device names are 8-bit fields: such a character could
// only go out as '?'.
QString NameCharsRefusal(const QString &text, const QString &caption);

} // namespace devcommon
