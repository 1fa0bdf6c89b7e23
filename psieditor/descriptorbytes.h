#pragma once

// Byte-level pieces every descriptor codec of the item editor uses: a fresh
// slot, bounded reads, hexadecimal data texts, and the generic descriptor
// (any tag, the data typed as hex pairs) whose rules differ only in limits,
// messages and the tags each table allows.

#include "psi/psirecords.h"
#include "psieditor/itemeditor.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace psieditor {

inline constexpr int MaxDescriptorData = 255;

// Clears the slot (every data byte 0) and gives it its tag.
void StartDescriptor(psi::TDescriptorSlot &out, uint8_t tag);
// A data byte, 0 past the descriptor's length.
uint8_t DescriptorByte(const psi::TDescriptorSlot &d, int i);
// Bytes as upper-case hex pairs, no separators.
QString HexBytesText(const uint8_t *bytes, int count);
QString HexBytesText(const QByteArray &bytes);
// The trimmed text with a "0" in front when it holds an odd number of characters.
QString PadOddHex(const QString &text);
// Hex pairs of a text (an odd last character is left out); nothing, after
// the hex parser's message, when a pair is not hexadecimal.
[[nodiscard]] std::optional<QByteArray> HexPairs(const QString &text);

// The 8-bit bytes of a field's text; nothing when a character has no 8-bit
// code (it is never written as '?').
[[nodiscard]] std::optional<QByteArray> Latin1Of(const QString &text);
// The refusal of such a text, naming the field.
EditorMessage NotLatin1(const QString &field);

// A text field's text with its leading and trailing blanks (' ' only)
// removed: control bytes, 0x85 and 0xA0 are characters of a stored text
// (a character-table byte, a binary selector) and stay.
QString TrimBlanks(const QString &text);
// What a text field hands its codec: the text as it was loaded when the
// operator left it as shown, so its stored bytes go back whole; an edited
// text without its leading and trailing blanks.
QString EditedText(const QString &shown, const QString &loaded);

// ---- Generic descriptor --------------------------------------------------
struct GenericDescriptorRule {
    int maxBytes = 0;         // data bytes allowed
    EditorMessage empty;      // refusal when no data byte is given
    QString tooLong;          // refusal past maxBytes (a local box)
    bool dataBeforeTag = false; // which hex field is read, and refused, first
    // The refusal of a parsed tag value; nothing when the table takes it.
    std::function<PageVerdict(qint64 tag)> refuseTag;
};
// Encodes the tag text and the hex data text (trimmed; an odd last character
// is left out). `out` is written only when the descriptor passed.
PageVerdict EncodeGenericDescriptor(const QString &tagText, const QString &dataText, const GenericDescriptorRule &rule,
                                    psi::TDescriptorSlot &out);
// The generic page's fields: the tag as two hex digits, the data as hex pairs.
struct GenericFields {
    QString tag;
    QString data;
};
GenericFields DecodeGeneric(const psi::TDescriptorSlot &d);

// A 32-bit value of data bytes 0-3 (private data specifier) as eight hex digits.
QString Be32HexText(const psi::TDescriptorSlot &d);
// The private data specifier descriptor (0x5F): the value of a hex text as
// data bytes 0-3, written over `stored` so the bytes past them stay; nothing
// is written after the hex parser's message.
PageVerdict EncodeSpecifierOver(const QString &hexText, const std::optional<psi::TDescriptorSlot> &stored,
                                psi::TDescriptorSlot &out);
// The bytes past the last whole entry of `entrySize` bytes: a partial entry
// the grids cannot show, written back after the entries.
QByteArray PartialEntry(const psi::TDescriptorSlot &d, int entrySize);

} // namespace psieditor
