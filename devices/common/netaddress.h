// Address and MAC texts of the device blocks: IPv4 addresses are held with
// the first dotted number in the lowest byte, MAC addresses first pair first.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

using IPv4Bytes = std::array<quint8, 4>;
using MacBytes = std::array<quint8, 6>;

quint32 IPWordFromBytes(const IPv4Bytes &bytes);
IPv4Bytes IPBytesFromWord(quint32 word);
// "a.b.c.d" of the four bytes in order.
QString IPBytesText(const IPv4Bytes &bytes);

// Six two-digit upper-case hex numbers joined by "-" ("12-34-56-78-AA-AB").
QString MacText(const MacBytes &mac);
// The six groups of a MAC text at characters 3i and 3i+1. A group that is not
// hexadecimal gives 0xFF and is listed in `badGroups` (the caller shows
// "Invalid Hex String!:" with it, as the hex parser does).
MacBytes MacFromText(const QString &text, QStringList *badGroups = nullptr);
