/*
 * Converts between the text of editor fields and the bytes of a descriptor slot. Encoding parses
 * and checks first, and the slot is cleared and filled only once nothing more can be refused, so a
 * failed call leaves the caller's slot as it was. Edited fields can be laid over a stored
 * descriptor, which keeps the bytes behind them. Decoding goes the other way, giving upper-case
 * hex texts. The functions hold no state between calls.
 */
#include "psieditor/descriptorbytes.h"

#include "psi/descriptordecoder.h"
#include "psieditor/editortexts.h"
#include "psieditor/editorutils.h"

#include <algorithm>
#include <variant>

namespace psieditor {

void StartDescriptor(psi::TDescriptorSlot &out, uint8_t tag)
{
    out = psi::TDescriptorSlot{};
    out.tag = tag;
}

uint8_t DescriptorByte(const psi::TDescriptorSlot &d, int i)
{
    // The bound is the descriptor's length, so a reader of a fixed field gets zeros for the bytes
    // a short descriptor lacks.
    return i >= 0 && i < d.length ? d.data[std::size_t(i)] : 0;
}

QString HexBytesText(const uint8_t *bytes, int count)
{
    QString s;
    s.reserve(std::max(count, 0) * 2);
    for (int i = 0; i < count; ++i)
        s += psi::HexText(bytes[i], 2);
    return s;
}

QString HexBytesText(const QByteArray &bytes)
{
    return HexBytesText(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
}

QString PadOddHex(const QString &text)
{
    const QString t = text.trimmed();
    return t.size() % 2 ? QStringLiteral("0") + t : t;
}

std::optional<QByteArray> HexPairs(const QString &text)
{
    QByteArray bytes;
    // Stops before an unpaired last character: "1A2" gives the single byte 1A. Two hex digits
    // never exceed FF, so the cast below loses nothing.
    for (int i = 0; i + 1 < text.size(); i += 2) {
        const qint64 v = HexStrToInt64(text.mid(i, 2));
        if (v < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(v));
    }
    return bytes;
}

QString TrimBlanks(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

QString EditedMemoText(const QString &text)
{
    QString lines = text;
    // CR LF is folded to LF first; expanding directly would turn a line end that already has its
    // CR into CR CR LF.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return TrimBlanks(lines);
}

QString EditedText(const QString &shown, const QString &loaded)
{
    return shown == loaded ? shown : TrimBlanks(shown);
}

std::optional<QByteArray> Latin1Of(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return std::nullopt;
    return text.toLatin1();
}

EditorMessage NotLatin1(const QString &field)
{
    QString name = field.trimmed();
    // Also drops the full-width colon (U+FF1A), and repeated ones; the trim below then removes
    // blanks that stood before the colon.
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return EditorMessage::local(name.trimmed() + texts::NotLatin1Tail);
}

namespace {

// The tag text as a value the rule takes; else the refusal.
std::variant<qint64, EditorMessage> GenericTag(const QString &tagText, const GenericDescriptorRule &rule)
{
    const qint64 tag = HexStrToInt64(tagText.trimmed());
    // A negative result marks text that did not parse.
    if (tag < 0)
        return EditorMessage::shown();
    if (const PageVerdict refusal = rule.refuseTag(tag))
        return *refusal;
    return tag;
}

} // namespace

PageVerdict EncodeGenericDescriptor(const QString &tagText, const QString &dataText, const GenericDescriptorRule &rule,
                                    psi::TDescriptorSlot &out)
{
    const QString data = dataText.trimmed();
    // Counts whole pairs, so a lone digit counts as no data and gets the rule's `empty` refusal.
    const int n = static_cast<int>(data.size() / 2);
    if (n == 0)
        return rule.empty;
    // Comes before either field is parsed, so excess length is reported ahead of a bad digit or
    // tag. `maxBytes` must not exceed 255, as the length is stored in one byte.
    if (n > rule.maxBytes)
        return EditorMessage::local(rule.tooLong);
    std::optional<QByteArray> bytes;
    // Exactly one of the two conversions runs, depending on the rule, so `bytes` is always set by
    // the time it is copied.
    if (rule.dataBeforeTag && !(bytes = HexPairs(data)))
        return EditorMessage::shown();
    const auto tag = GenericTag(tagText, rule);
    if (const auto *refusal = std::get_if<EditorMessage>(&tag))
        return *refusal;
    if (!rule.dataBeforeTag && !(bytes = HexPairs(data)))
        return EditorMessage::shown();
    // The cast keeps the low eight bits, so `refuseTag` has to turn down values above 0xFF.
    StartDescriptor(out, static_cast<uint8_t>(std::get<qint64>(tag)));
    std::copy(bytes->begin(), bytes->end(), out.data.begin());
    out.length = static_cast<uint8_t>(bytes->size());
    return std::nullopt;
}

GenericFields DecodeGeneric(const psi::TDescriptorSlot &d)
{
    return {psi::HexText(d.tag, 2), HexBytesText(d.data.data(), d.length)};
}

QString Be32HexText(const psi::TDescriptorSlot &d)
{
    quint32 v = 0;
    // Most significant byte first: a descriptor holding only 12 34 shows as 12340000.
    for (int i = 0; i < 4; ++i)
        v = v << 8 | DescriptorByte(d, i);
    return psi::HexText(v, 8);
}

bool WriteOverStored(uint8_t tag, const QByteArray &fields, const psi::TDescriptorSlot *stored, int span,
                     psi::TDescriptorSlot &out)
{
    QByteArray data = fields;
    if (stored) {
        // With 10 stored bytes and a span of 4, the last 6 are kept; with 2 stored bytes the span
        // is cut to 2 and nothing is appended.
        const int from = std::clamp(span, 0, int(stored->length));
        data.append(reinterpret_cast<const char *>(stored->data.data()) + from, stored->length - from);
    }
    if (data.size() > MaxDescriptorData)
        return false;
    // The result is already complete in `data`, so `out` may be the same slot as `stored`.
    StartDescriptor(out, tag);
    std::copy(data.begin(), data.end(), out.data.begin());
    out.length = static_cast<uint8_t>(data.size());
    return true;
}

bool WriteOverStored(uint8_t tag, const QByteArray &fields, const StoredSlot &stored, int span, psi::TDescriptorSlot &out)
{
    return WriteOverStored(tag, fields, stored ? &*stored : nullptr, span, out);
}

int WholeEntriesSpan(const psi::TDescriptorSlot &d, int entrySize)
{
    // `entrySize` must not be 0. For 11 bytes in entries of 4, the remainder 3 is taken off,
    // giving 8.
    return d.length - d.length % entrySize;
}

void WriteSpecifierOver(uint8_t tag, quint32 value, const StoredSlot &stored, psi::TDescriptorSlot &out)
{
    QByteArray fields;
    // Writes the high byte first, the order Be32HexText reads.
    for (int shift = 24; shift >= 0; shift -= 8)
        fields.append(static_cast<char>(value >> shift));
    // Four bytes over at least as many stored ones: never past 255.
    [[maybe_unused]] const bool fits = WriteOverStored(tag, fields, stored, 4, out);
}

PageVerdict EncodeSpecifier(uint8_t tag, const QString &hexText, const StoredSlot &stored, psi::TDescriptorSlot &out)
{
    const qint64 v = HexStrToInt64(hexText.trimmed());
    if (v < 0)
        return EditorMessage::shown();
    WriteSpecifierOver(tag, quint32(v), stored, out);
    return std::nullopt;
}

} // namespace psieditor
