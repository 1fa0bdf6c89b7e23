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
// What an edited memo writes: its lines joined by CR LF, without leading
// and trailing blanks.
QString EditedMemoText(const QString &text);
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

// The descriptor a page was filled from; none for a descriptor being added.
using StoredSlot = std::optional<psi::TDescriptorSlot>;

// A page's encoded fields written over the descriptor it was filled from:
// `fields` replaces the fields' own span of the stored data (its first
// `span` bytes, cut to its length), the stored bytes past that span (bytes
// past the last field, a trailing partial entry) stay behind them, and the
// length counts what is written. Without a stored descriptor, the fields
// alone. False, with `out` untouched, when that passes 255 data bytes.
[[nodiscard]] bool WriteOverStored(uint8_t tag, const QByteArray &fields, const psi::TDescriptorSlot *stored, int span,
                                   psi::TDescriptorSlot &out);
[[nodiscard]] bool WriteOverStored(uint8_t tag, const QByteArray &fields, const StoredSlot &stored, int span,
                                   psi::TDescriptorSlot &out);
// The span of the whole entries of `entrySize` bytes (what lies past it is a
// partial entry no row shows).
int WholeEntriesSpan(const psi::TDescriptorSlot &d, int entrySize);

// A 32-bit value of data bytes 0-3 (private data specifier) as eight hex digits.
QString Be32HexText(const psi::TDescriptorSlot &d);
// The private data specifier: a 32-bit value as data bytes 0-3, written over
// the stored descriptor.
void WriteSpecifierOver(uint8_t tag, quint32 value, const StoredSlot &stored, psi::TDescriptorSlot &out);
// The same of a hex text (its low 32 bits); nothing is written after the hex
// parser's message.
PageVerdict EncodeSpecifier(uint8_t tag, const QString &hexText, const StoredSlot &stored, psi::TDescriptorSlot &out);

} // namespace psieditor
