/*
 * Translates the PMT descriptor pages of the editor to and from descriptor slots. A decode
 * function splits a stored descriptor into texts and flags for a page; the matching encode
 * function checks what the page now holds, builds the data bytes and hands them to a writer that
 * fills the output slot. An encode result without a value means success, otherwise it carries the
 * message to show, or says that a helper has shown it already. Most encoders also take the stored
 * descriptor, so that reserved bits, odd length bytes and trailing bytes which the page does not
 * show survive an edit. The grid pages link rows to stored entries through row origins, which
 * therefore have to follow the order in which the decoder filled the grid.
 */
#include "psieditor/pmtdescriptorcodecs.h"

#include "psi/descriptordecoder.h"
#include "psi/tableitems.h"
#include "psieditor/descriptorbytes.h"
#include "psieditor/editorutils.h"
#include "psieditor/pmtcattexts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace psieditor {

namespace T = pmtcat;

namespace {

// 0x45, 0x46, 0x56 and 0x59 are DVB descriptor tags; the low numbers from 2 to 15 come from MPEG-2
// Systems.
constexpr uint8_t TagVBIData = 0x45;
constexpr uint8_t TagTeletext = 0x56;
constexpr uint8_t TagVBITeletext = 0x46;
constexpr uint8_t TagSubtitling = 0x59;
constexpr uint8_t TagVideoStream = 2;
constexpr uint8_t TagAudioStream = 3;
constexpr uint8_t TagISO639 = 10;
constexpr uint8_t TagMaxBitrate = 14;
constexpr uint8_t TagPrivateDataIndicator = 15;
constexpr uint8_t TagCA = psi::CADescriptorTag;
constexpr qint64 MaxBitrateValue = 0x3FFFFF; // 22 bits

// Keys for the lookups between names and codes. Decoding puts a looked-up name in a cell and
// encoding looks it up again under the same key. The parity names are the exception: decoding
// takes them from the message catalogue, so those names have to be known under the parity key.
const QString DataServiceCategory = QStringLiteral("DataServiceID");
const QString FieldParityCategory = QStringLiteral("FieldParity");
const QString TeletextTypeCategory = QStringLiteral("TeleTextType");

// Ids 1, 2 and 4 to 7 carry one byte per VBI line. Id 3 and those above 7 carry plain data and
// take one row per entry.
bool IsLineBasedService(qint64 id) { return id == 1 || id == 2 || (id >= 4 && id <= 7); }

QString RowText(int row, const QString &phrase) { return T::RowPrefix + QString::number(row) + QLatin1Char(' ') + phrase; }

// A decimal text; nothing when it does not convert.
std::optional<qint64> Decimal(const QString &text)
{
    // A minus sign converts too, so callers have to refuse negative values themselves.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A descriptor field value: its name's code, else its hexadecimal value;
// nothing (after the hex routine's message) when neither.
std::optional<qint64> NamedOrHex(const QString &category, const QString &text)
{
    // The name is tried first. A text which is no known name is read as hexadecimal, so "10" gives
    // 16 and not 10.
    const qint32 code = PSIFieldValueCode(category, text);
    if (code >= 0)
        return code;
    const qint64 v = HexStrToInt64(text);
    return v < 0 ? std::nullopt : std::optional<qint64>(v);
}

std::optional<QByteArray> Language(const QString &code) { return Latin1Of(code); }

QString LanguageText(const psi::TDescriptorSlot &d, int at)
{
    // Reads three bytes from the offset without looking at the length; the callers step through
    // whole entries, so the three bytes are there.
    QByteArray b;
    for (int i = 0; i < 3; ++i)
        b.append(static_cast<char>(DescriptorByte(d, at + i)));
    return QString::fromLatin1(b);
}

// The grids of language entries (teletext, subtitling): every column must be
// filled; each row gives its three-letter language code and then what
// `rowBytes` appends to the entry.
using LanguageRowBytes = PageVerdict (*)(GridCells &grid, int row, QByteArray &entry);
PageVerdict EncodeLanguageRows(const QString &title, uint8_t tag, GridCells &grid, psi::TDescriptorSlot &out,
                               GridCellMark *mark, LanguageRowBytes rowBytes, const StoredSlot &stored,
                               int entryBytes)
{
    // A negative result means the grid was refused and the message is out, 0 means there are rows
    // to encode, and 1 means the grid holds no entry.
    const qint16 check = ValidateGridRows(title, grid, FlagColumns(grid.colCount(), {1, 2, 3, 4}), {}, mark);
    if (check < 0)
        return EditorMessage::shown();
    QByteArray entries;
    // Runs only for a result of 0. With an empty grid the entries stay empty and the descriptor is
    // still written, holding just what was stored past its entries.
    for (int r = 1; check == 0 && r < grid.rowCount(); ++r) {
        const QString language = grid.cell(1, r);
        // The length is tested before the conversion because the entry layout gives the code
        // exactly three bytes; a longer or shorter one would shift the fields after it.
        if (language.size() != 3)
            return EditorMessage::main(T::TitleLanguageCodeLength, T::MustBe3);
        const std::optional<QByteArray> code = Language(language);
        if (!code)
            return NotLatin1(T::TitleLanguageCodeLength);
        QByteArray entry = *code;
        // A verdict with a value is a refusal and ends the whole encode; the entry is appended
        // only after its row has passed.
        if (const PageVerdict refused = rowBytes(grid, r, entry))
            return refused;
        entries += entry;
        if (entries.size() > MaxDescriptorData)
            return EditorMessage::local(T::DescriptorLengthLimit);
    }
    // Only the whole stored entries are replaced. With 5-byte entries and 12 stored bytes the span
    // is 10, and the last 2 bytes stay behind the new entries.
    if (!WriteOverStored(tag, entries, stored, stored ? WholeEntriesSpan(*stored, entryBytes) : 0, out))
        return EditorMessage::local(T::DescriptorLengthLimit);
    return std::nullopt;
}

// The data bytes a stored video stream descriptor's fields take: one of
// MPEG-1 only, three else.
int VideoFieldBytes(const psi::TDescriptorSlot &d) { return DescriptorByte(d, 0) & 0x04 ? 1 : 3; }

// The data bytes a stored ISO 639 descriptor's fields take: its whole
// entries, or the lone audio type of a list without one.
int ISO639FieldBytes(const psi::TDescriptorSlot &d)
{
    // 9 bytes give a span of 8 and leave one trailing byte. 1 to 3 bytes hold no whole entry and
    // give 1. An empty descriptor gives 1 as well, more than it holds, which is why the encoder
    // keeps its tail count from going below 0.
    const int entries = WholeEntriesSpan(d, ISO639EntryBytes);
    return entries > 0 ? entries : 1;
}

QString TrimNumber(double v)
{
    // Three decimals are always printed, so the zeros stripped first are decimals: "100.000"
    // becomes "100." and then "100", without losing the zeros of the whole number.
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

} // namespace

QString PMTPageItemKey(PMTPage page)
{
    // In page order.
    const std::array<const QString *, PMTPageCount> keys = {
        &T::ItemVBIData,     &T::ItemTeletext, &T::ItemSubtitling,        &T::ItemGeneric,
        &T::ItemVideoStream, &T::ItemAudioStream, &T::ItemISO639, &T::ItemMaxBitrate,
        &T::ItemPrivateDataIndicator, &T::ItemCA};
    // A negative page turns into a huge index here, so the single comparison below covers both
    // ends and yields an empty key.
    const auto index = static_cast<std::size_t>(page);
    return index < keys.size() ? *keys[index] : QString();
}

std::optional<PMTPage> PMTPageOfItem(const QString &itemKind)
{
    // VBI teletext has no page of its own. It shares the teletext page, where the descriptor type
    // picks the tag, so it has to be matched before the search through the page keys.
    if (itemKind == T::ItemVBITeletext)
        return PMTPage::Teletext;
    for (int p = 0; p < PMTPageCount; ++p)
        if (PMTPageItemKey(static_cast<PMTPage>(p)) == itemKind)
            return static_cast<PMTPage>(p);
    return std::nullopt;
}

int RowOrigin(const RowOrigins &origins, int row)
{
    // Grid rows count from 1 below the heading, origins from 0: row 3 reads origins[2]. Row 0
    // would wrap to a huge index, but the test on the next line refuses it before the index is
    // used. -1 marks a row that comes from no stored entry.
    const std::size_t i = std::size_t(row - 1);
    return row >= 1 && i < origins.size() ? origins[i] : -1;
}

RowOrigins StoredRowOrigins(int rows)
{
    // Without stored rows the grid still shows one blank row, and its single origin of -1 says
    // that nothing stored belongs to it.
    if (rows <= 0)
        return {-1};
    // A freshly decoded grid maps straight: grid row 1 comes from stored row 0, row 2 from 1 and
    // so on.
    RowOrigins origins(std::size_t(rows), 0);
    for (int i = 0; i < rows; ++i)
        origins[std::size_t(i)] = i;
    return origins;
}

void FillGridRows(GridCells &grid, const std::vector<QStringList> &rows)
{
    // At least one entry row is kept, so an empty list leaves a blank row to type in; row 0 is the
    // heading.
    const int entries = std::max<int>(1, static_cast<int>(rows.size()));
    grid.setRowCount(entries + 1);
    for (int r = 1; r <= entries; ++r) {
        grid.setCell(0, r, QString::number(r));
        for (int c = 1; c < grid.colCount(); ++c) {
            const std::size_t i = std::size_t(r - 1);
            // Column 0 holds the row number, so column c takes text c - 1. A row with fewer texts
            // than columns gets blanks, which also clear what an earlier descriptor left in the
            // cells.
            const QString text = i < rows.size() && c - 1 < rows[i].size() ? rows[i][c - 1] : QString();
            grid.setCell(c, r, text);
        }
    }
    grid.setCurrentRow(entries);
    MarkCellsLoaded(grid);
}

bool IsHexText(const QString &text) { return ParseEditorHex(text).error == HexParseError::None; }

// ---- VBI data ----------------------------------------------------------------------

namespace {

// An entry of a stored VBI descriptor: where it starts, its id, its length
// byte and the data bytes it holds (a length running past the descriptor
// holds what is there).
struct VBIEntrySpan {
    // Offset of the id byte; the length byte follows it and the data starts at this offset + 2.
    int at;
    uint8_t id;
    // Kept apart from the count so that a length running past the end can be written back
    // unchanged: 10 declared with 4 bytes left gives a count of 4.
    uint8_t declared;
    int count;
};

// The entries of a stored descriptor; `end` receives the offset past the
// last. A line entry without line bytes shows as no row: the last one (no
// entry after it; its declared bytes may all be missing) stays past `end`.
std::vector<VBIEntrySpan> VBIEntries(const psi::TDescriptorSlot &d, int &end)
{
    std::vector<VBIEntrySpan> entries;
    int i = 0;
    // An entry needs its two header bytes. Each pass moves on by at least 2, and the clamped count
    // keeps the offset within the descriptor.
    while (i + 2 <= d.length) {
        const uint8_t id = DescriptorByte(d, i);
        const uint8_t declared = DescriptorByte(d, i + 1);
        const int count = std::min<int>(declared, d.length - i - 2);
        // The last condition holds when no further header fits behind this one. With 7 bytes and a
        // line entry of length 0 at offset 4, 8 is past 7, so the loop stops and the header and
        // the lone byte after it count as tail. At offset 3 the entry would be listed, with a
        // count of 0.
        if (IsLineBasedService(id) && count == 0 && i + 4 > d.length)
            break;
        entries.push_back({i, id, declared, count});
        i += 2 + count;
    }
    end = i;
    return entries;
}

// Where the entries end (a lone byte past them is no entry); 0 without a
// stored descriptor.
int VBIEntriesEnd(const psi::TDescriptorSlot *d)
{
    int end = 0;
    if (d)
        VBIEntries(*d, end);
    return end;
}

// A grid row of a stored descriptor: its service id and, for a line-based
// service, the offset of its line byte (-1 for other services).
struct VBIStoredRow {
    uint8_t id;
    int byteAt;
};

// Lists the rows in the order DecodeVBIData fills the grid: one for each line byte, one for each
// entry of another service even when it has no data, none for an empty line entry. Row origins
// index this list, so the two functions must be changed together.
std::vector<VBIStoredRow> VBIRows(const psi::TDescriptorSlot &d)
{
    int end = 0;
    std::vector<VBIStoredRow> rows;
    for (const VBIEntrySpan &e : VBIEntries(d, end)) {
        if (!IsLineBasedService(e.id)) {
            rows.push_back({e.id, -1});
            continue;
        }
        for (int k = 0; k < e.count; ++k)
            rows.push_back({e.id, e.at + 2 + k});
    }
    return rows;
}

// What one grid row encodes to: its service id and its bytes (the line byte,
// or the data of another service).
struct VBIRowValue {
    qint64 id;
    QByteArray bytes;
};

// The line byte of a row: a row showing what its stored byte shows keeps
// that byte, reserved bits included; an edited one is written 0xC0 + parity
// x 32 + offset.
char VBILineByte(qint64 parity, qint64 offset, const psi::TDescriptorSlot *stored, const VBIStoredRow *origin,
                 qint64 id)
{
    // Parity 1 with offset 21 gives 0xC0 + 0x20 + 0x15 = 0xF5.
    const auto byte = static_cast<uint8_t>(0xC0 + parity * 32 + offset);
    // The stored byte counts only while the row still has the same service id; a row moved to
    // another service gets a newly built byte.
    if (stored && origin && origin->byteAt >= 0 && origin->id == id) {
        const uint8_t was = DescriptorByte(*stored, origin->byteAt);
        // Compares just the six bits the grid shows. A stored 0x35 matches a new 0xF5 there and is
        // written back as 0x35.
        if ((was & 0x3F) == (byte & 0x3F))
            return static_cast<char>(was);
    }
    return static_cast<char>(byte);
}

// The stored entries with each row's bytes in place of the stored ones: a
// line entry keeps its length byte, an entry of another service takes its
// row's id and keeps its length byte while its data is unchanged.
QByteArray VBIInPlace(const psi::TDescriptorSlot &stored, const std::vector<VBIRowValue> &values)
{
    QByteArray entries;
    int end = 0;
    // Runs through the rows in step with the stored entries, without a bounds check. This is sound
    // only when there are exactly as many rows as stored ones, in stored order and with matching
    // kinds of service, which EncodeVBIData establishes before it calls.
    std::size_t k = 0;
    for (const VBIEntrySpan &e : VBIEntries(stored, end)) {
        QByteArray entry(1, static_cast<char>(e.id));
        if (IsLineBasedService(e.id)) {
            entry.append(static_cast<char>(e.declared));
            // Each of these rows brings one byte, so the kept length byte still fits. An entry
            // without line bytes takes no row and goes out as its bare header.
            for (int c = 0; c < e.count; ++c)
                entry += values[k++].bytes;
        } else {
            entry[0] = static_cast<char>(values[k].id);
            const QByteArray &bytes = values[k++].bytes;
            const QByteArray was(reinterpret_cast<const char *>(stored.data.data()) + e.at + 2, e.count);
            // Unchanged data keeps even a length that ran past the end: 10 declared with 4 bytes
            // stored stays 10, while new data of 3 bytes gets 3. The cap stops the length byte
            // from wrapping round.
            entry.append(static_cast<char>(bytes == was ? e.declared : std::min<qsizetype>(bytes.size(), 0xFF)));
            entry += bytes;
        }
        entries += entry;
    }
    return entries;
}

// Rows gathered into one entry per service id, in the order the ids first
// occur.
std::vector<QByteArray> VBIGrouped(const std::vector<VBIRowValue> &values)
{
    std::vector<VBIRowValue> entries;
    for (const VBIRowValue &v : values) {
        // Rows with the ids 1, 4, 1 become two entries: id 1 with two line bytes, then id 4 with
        // one. Ids of other services cannot meet here, since EncodeVBIData refuses a repeated one.
        auto found = std::find_if(entries.begin(), entries.end(), [&](const VBIRowValue &e) { return e.id == v.id; });
        if (found == entries.end())
            entries.push_back(v);
        else
            found->bytes += v.bytes;
    }
    std::vector<QByteArray> out;
    for (const VBIRowValue &e : entries) {
        QByteArray entry;
        entry.append(static_cast<char>(e.id));
        entry.append(static_cast<char>(std::min<qsizetype>(e.bytes.size(), 0xFF)));
        out.push_back(entry + e.bytes);
    }
    return out;
}

// A stored line entry without line bytes shows as no row: whatever the rows
// become, it is written back as stored, k-th among the entries as it was
// (after the others when fewer are written).
QByteArray WithEmptyLineEntries(const psi::TDescriptorSlot *stored, std::vector<QByteArray> entries)
{
    if (stored) {
        int end = 0;
        const std::vector<VBIEntrySpan> spans = VBIEntries(*stored, end);
        // Goes upwards through the stored positions, so that entries put back earlier are already
        // counted when a later one is placed. With stored ids 1, 4 (empty) and 5, and new entries
        // 1 and 5, the empty one goes in at index 1, between them.
        for (std::size_t k = 0; k < spans.size(); ++k) {
            if (!IsLineBasedService(spans[k].id) || spans[k].count != 0)
                continue;
            QByteArray empty(1, static_cast<char>(spans[k].id));
            empty.append(static_cast<char>(spans[k].declared));
            entries.insert(entries.begin() + std::ptrdiff_t(std::min(k, entries.size())), empty);
        }
    }
    QByteArray bytes;
    for (const QByteArray &e : entries)
        bytes += e;
    return bytes;
}

} // namespace

PageVerdict EncodeVBIData(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark,
                          const psi::TDescriptorSlot *stored, const RowOrigins &origins)
{
    // Only the service column is required for every row; which of the other columns count depends
    // on the service and is checked row by row below.
    const qint16 check = ValidateGridRows(T::GridVBIData, grid, FlagColumns(grid.colCount(), {1}), {}, mark);
    if (check < 0)
        return EditorMessage::shown();
    if (check == 1) {
        // No row: what was stored past the entries stays.
        if (!WriteOverStored(TagVBIData, WithEmptyLineEntries(stored, {}), stored, VBIEntriesEnd(stored), out))
            return EditorMessage::local(T::DescriptorLengthLimit);
        return std::nullopt;
    }
    const std::vector<VBIStoredRow> storedRows = stored ? VBIRows(*stored) : std::vector<VBIStoredRow>{};
    std::vector<VBIRowValue> values;
    // Stays true only while the rows still match the stored ones one for one. A row added,
    // removed, moved or given an unsuitable id makes the entries be built afresh.
    bool layoutKept = stored && std::size_t(grid.rowCount() - 1) == storedRows.size();
    for (int r = 1; r < grid.rowCount(); ++r) {
        const std::optional<qint64> id = NamedOrHex(DataServiceCategory, grid.cell(1, r).trimmed());
        if (!id)
            return EditorMessage::shown();
        if (*id > 0xFF)
            return EditorMessage::main(RowText(r, T::RowServiceId), T::ServiceIdRange);
        // An origin outside the stored rows is treated like none, so the row is encoded as new.
        const int origin = RowOrigin(origins, r);
        const VBIStoredRow *from = origin >= 0 && std::size_t(origin) < storedRows.size() ? &storedRows[std::size_t(origin)]
                                                                                       : nullptr;
        // A row of another service is an entry of its own: it may take another such id in place.
        const bool sameEntry = from && (from->id == *id || (from->byteAt < 0 && !IsLineBasedService(*id)));
        layoutKept = layoutKept && origin == r - 1 && sameEntry;
        if (IsLineBasedService(*id)) {
            const qint32 parity = PSIFieldValueCode(FieldParityCategory, grid.cell(2, r).trimmed());
            if (parity < 0)
                return EditorMessage::main(RowText(r, T::RowFieldParity), T::InvalidType);
            const std::optional<qint64> offset = Decimal(grid.cell(3, r));
            if (!offset || *offset < 0)
                return EditorMessage::local(RowText(r, T::RowErrorDataFormat));
            // The offset has five bits in the line byte; 32 would spill into the parity bit.
            if (*offset > 31)
                return EditorMessage::main(RowText(r, T::RowLineOffset), T::LineOffsetRange);
            values.push_back({*id, QByteArray(1, VBILineByte(parity, *offset, stored, from, *id))});
            continue;
        }
        // A row of another service uses column 4 alone; whatever its parity and offset cells hold
        // is ignored.
        const QString data = grid.cell(4, r).trimmed();
        if (data.size() % 2)
            return EditorMessage::local(RowText(r, T::RowOddData));
        // Compares with all earlier rows. Line services may repeat, since their rows are gathered
        // into one entry; other services may not, even when the layout is kept.
        if (std::any_of(values.begin(), values.end(), [&](const VBIRowValue &v) { return v.id == *id; }))
            return EditorMessage::main(RowText(r, T::RowDataServiceId), T::CanNotRepeat);
        const std::optional<QByteArray> bytes = HexPairs(data);
        if (!bytes)
            return EditorMessage::shown();
        values.push_back({*id, *bytes});
    }
    // The in-place route keeps stored entry boundaries and length bytes, and writes empty line
    // entries by itself. The grouped route works out new lengths, so the empty entries have to be
    // put back separately.
    const QByteArray entries = layoutKept ? VBIInPlace(*stored, values) : WithEmptyLineEntries(stored, VBIGrouped(values));
    if (!WriteOverStored(TagVBIData, entries, stored, VBIEntriesEnd(stored), out))
        return EditorMessage::local(T::DescriptorLengthLimit);
    return std::nullopt;
}

void DecodeVBIData(const psi::TDescriptorSlot &d, GridCells &grid)
{
    std::vector<QStringList> rows;
    int end = 0;
    for (const VBIEntrySpan &e : VBIEntries(d, end)) {
        if (!IsLineBasedService(e.id)) {
            // The id is shown in hexadecimal, which NamedOrHex reads back when the text is no
            // known name.
            rows.push_back({psi::HexText(e.id, 2), QString(), QString(), HexBytesText(d.data.data() + e.at + 2, e.count)});
            continue;
        }
        for (int k = 0; k < e.count; ++k) {
            // Bit 5 is the parity and the low five bits are the offset: 0xF5 shows the second
            // parity name and 21. The top two bits are not shown; VBILineByte takes them from the
            // stored descriptor again when encoding.
            const uint8_t b = DescriptorByte(d, e.at + 2 + k);
            rows.push_back({PSIFieldValueName(DataServiceCategory, e.id),
                            (b & 0x20) ? T::FieldParityNames[1] : T::FieldParityNames[0], QString::number(b & 0x1F),
                            QString()});
        }
    }
    FillGridRows(grid, rows);
}

// Counts stored rows, not grid rows: the result is 0 for a descriptor without any, while the grid
// then still shows one blank row.
int VBIRowCount(const psi::TDescriptorSlot &d) { return static_cast<int>(VBIRows(d).size()); }

// ---- Teletext ----------------------------------------------------------------------

PageVerdict EncodeTeletext(const QString &itemKey, int descriptorType, GridCells &grid, psi::TDescriptorSlot &out,
                           GridCellMark *mark, const StoredSlot &stored)
{
    // Both teletext descriptors have the same entry layout and differ only in the tag;
    // DecodeTeletext returns the matching type.
    const uint8_t tag = descriptorType == 1 ? TagVBITeletext : TagTeletext;
    // The row function must not capture anything, since it is passed on as a plain function
    // pointer. What it needs has to come through the grid, the row and the entry.
    return EncodeLanguageRows(itemKey, tag, grid, out, mark, [](GridCells &g, int r, QByteArray &entry) -> PageVerdict {
        const std::optional<qint64> type = NamedOrHex(TeletextTypeCategory, g.cell(2, r).trimmed());
        if (!type)
            return EditorMessage::shown();
        // The type has five bits and the magazine three; together they fill one byte, so larger
        // values would run into each other.
        if (*type > 0x1F)
            return EditorMessage::main(RowText(r, T::RowTeletext), T::TeletextTypeRange);
        const std::optional<qint64> magazine = Decimal(g.cell(3, r));
        if (!magazine || *magazine < 0)
            return EditorMessage::local(RowText(r, T::RowErrorDataFormat));
        if (*magazine > 7)
            return EditorMessage::main(RowText(r, T::RowMagazine), T::MagazineRange);
        const qint64 page = HexStrToInt64(g.cell(4, r).trimmed());
        if (page < 0)
            return EditorMessage::shown();
        if (page > 0xFF)
            return EditorMessage::local(RowText(r, T::RowErrorDataFormat));
        // Type 2 with magazine 1 gives 2 * 8 + 1 = 0x11.
        entry.append(static_cast<char>(*type * 8 + *magazine));
        entry.append(static_cast<char>(page));
        return std::nullopt;
    }, stored, TeletextEntryBytes);
}

int DecodeTeletext(const psi::TDescriptorSlot &d, GridCells &grid)
{
    std::vector<QStringList> rows;
    // Takes whole entries only. Fewer than five bytes at the end make no row, but stay in the
    // descriptor when it is encoded over the stored one.
    for (int at = 0; at + TeletextEntryBytes <= d.length; at += TeletextEntryBytes) {
        const uint8_t typeAndMagazine = DescriptorByte(d, at + 3);
        const int type = typeAndMagazine >> 3;
        // Types 1 to 5 are shown by name, the rest as hexadecimal; the encoder accepts both forms.
        const QString typeText = type >= 1 && type <= 5 ? PSIFieldValueName(TeletextTypeCategory, type) : psi::HexText(type, 2);
        rows.push_back({LanguageText(d, at), typeText, QString::number(typeAndMagazine & 7), psi::HexText(DescriptorByte(d, at + 4), 2)});
    }
    FillGridRows(grid, rows);
    return d.tag == TagVBITeletext ? 1 : 0;
}

// ---- Subtitling ----------------------------------------------------------------------

PageVerdict EncodeSubtitling(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark, const StoredSlot &stored)
{
    return EncodeLanguageRows(T::GridSubtitling, TagSubtitling, grid, out, mark,
                              [](GridCells &g, int r, QByteArray &entry) -> PageVerdict {
                                  qint64 values[3] = {};
                                  for (int c = 2; c <= 4; ++c)
                                      if ((values[c - 2] = HexStrToInt64(g.cell(c, r).trimmed())) < 0)
                                          return EditorMessage::shown();
                                  const auto [type, composition, ancillary] = values;
                                  if (type > 0xFF || composition > 0xFFFF || ancillary > 0xFFFF)
                                      return EditorMessage::local(RowText(r, T::RowErrorDataFormat));
                                  entry.append(static_cast<char>(type));
                                  // Both page ids go out high byte first, composition before
                                  // ancillary: 0x0102 becomes 01 02. DecodeSubtitling reads them
                                  // in the same order.
                                  for (const qint64 id : {composition, ancillary}) {
                                      entry.append(static_cast<char>(id >> 8));
                                      entry.append(static_cast<char>(id));
                                  }
                                  return std::nullopt;
                              },
                              stored, SubtitlingEntryBytes);
}

void DecodeSubtitling(const psi::TDescriptorSlot &d, GridCells &grid)
{
    std::vector<QStringList> rows;
    for (int at = 0; at + SubtitlingEntryBytes <= d.length; at += SubtitlingEntryBytes) {
        const int composition = DescriptorByte(d, at + 4) << 8 | DescriptorByte(d, at + 5);
        const int ancillary = DescriptorByte(d, at + 6) << 8 | DescriptorByte(d, at + 7);
        rows.push_back({LanguageText(d, at), psi::HexText(DescriptorByte(d, at + 3), 2), psi::HexText(composition, 2), psi::HexText(ancillary, 2)});
    }
    FillGridRows(grid, rows);
}

// ---- Generic ----------------------------------------------------------------------

PageVerdict EncodeGeneric(const QString &operation, GenericFields &fields, psi::TDescriptorSlot &out)
{
    // The padded text is written back to the field, so the page shows the same digits that are
    // encoded.
    fields.data = PadOddHex(fields.data);
    // A new descriptor may only use tags 0x11 to 0xFE. One that exists already may keep a tag
    // outside that range, for example 0x10, as long as it fits in a byte.
    const bool adding = operation == T::Add;
    const GenericDescriptorRule rule{250, EditorMessage::main(T::TitlePrivateData, T::CanNotBeEmpty, 1),
                                     T::GenericDataLimit, false, [adding](qint64 tag) -> PageVerdict {
                                         // A pasted tag past one byte has no place in the slot,
                                         // whatever the operation.
                                         if (tag > 0xFF || (adding && (tag < 0x11 || tag > 0xFE)))
                                             return EditorMessage::local(T::GenericTagRange);
                                         return std::nullopt;
                                     }};
    return EncodeGenericDescriptor(fields.tag, fields.data, rule, out);
}

std::optional<QString> LeaveGenericMemo(QString &text)
{
    // 510 hexadecimal digits are 255 bytes. A returned text is the refusal, and the memo is then
    // left as typed; no value means it was accepted and padded.
    if (text.trimmed().size() > 510)
        return T::GenericMemoLimit;
    text = PadOddHex(text);
    return std::nullopt;
}

// ---- Video stream ----------------------------------------------------------------------

PageVerdict EncodeVideoStream(VideoStreamFields &f, psi::TDescriptorSlot &out)
{
    // The list starts at code 1, so index 2 is code 3. Index and code are one apart here and in
    // DecodeVideoStream.
    qint64 frameRateCode = f.frameRate + 1;
    if (f.frameRate < 0 || f.frameRate >= OtherFrameRate) {
        if (f.frameRateCode.trimmed().isEmpty()) {
            // The default is put into the field along with the refusal, so encoding again without
            // further typing gets past this check.
            f.frameRateCode = T::DefaultFrameRateCode;
            return EditorMessage::main(T::LabelFrameRateCode, T::FrameRateCodeEmpty);
        }
        const std::optional<qint64> code = Decimal(f.frameRateCode);
        if (!code)
            return EditorMessage::local(T::ErrorDataFormat);
        if (*code < 9 || *code > 15) { // four bits: 16 does not fit, whatever the message says
            f.frameRateCode = T::DefaultFrameRateCode;
            return EditorMessage::main(T::LabelFrameRateCode, T::FrameRateCodeRange);
        }
        frameRateCode = *code;
    }
    QByteArray body;
    // From the top: one bit for multiple rates, four for the rate code, then one each for MPEG-1
    // only, constrained parameter and still picture. Code 3 with MPEG-1 only gives 24 + 4 = 0x1C
    // when the other flags are off.
    body.append(static_cast<char>((f.multipleFrameRate ? 0x80 : 0) + frameRateCode * 8 + (f.mpeg1Only ? 4 : 0)
                                  + (f.constrainedParameter == 1 ? 2 : 0) + (f.stillPicture ? 1 : 0)));
    // An MPEG-1 only descriptor ends after the first byte, so the profile and chroma fields are
    // neither checked nor written.
    if (!f.mpeg1Only) {
        if (f.profileLevel.trimmed().isEmpty()) {
            f.profileLevel = T::DefaultProfileLevel;
            return EditorMessage::main(T::LabelProfileLevel, T::CanNotBeEmpty, 2);
        }
        const qint64 profile = HexStrToInt64(f.profileLevel.trimmed());
        if (profile < 0)
            return EditorMessage::shown();
        if (profile > 0xFF)
            return EditorMessage::local(T::ErrorDataFormat);
        body.append(static_cast<char>(profile));
        // The chroma list starts at code 1, and no choice (-1) gives code 0. Index 0 with the
        // extension flag and reserved bits 0x1F gives 0x40 + 0x20 + 0x1F = 0x7F.
        body.append(static_cast<char>(((f.chromaFormat + 1) & 3) * 64 + (f.frameRateExtension == 1 ? 32 : 0)
                                      + (f.reservedBits & 0x1F)));
    }
    // The span comes from the stored flag, not the edited one. Clearing MPEG-1 only on a
    // descriptor with 1 field byte and 2 more after it replaces that 1 byte by 3 and keeps the 2,
    // giving 5.
    if (!WriteOverStored(TagVideoStream, body, f.stored, f.stored ? VideoFieldBytes(*f.stored) : 0, out))
        return EditorMessage::local(T::DescriptorLengthLimit);
    return std::nullopt;
}

VideoStreamFields DecodeVideoStream(const psi::TDescriptorSlot &d)
{
    VideoStreamFields f;
    const uint8_t b0 = DescriptorByte(d, 0);
    f.multipleFrameRate = b0 & 0x80;
    const int code = (b0 >> 3) & 0x0F;
    // Codes 1 to 8 are in the list; 0 and 9 to 15 are shown as a number under the entry for other
    // rates.
    if (code >= 1 && code <= 8) {
        f.frameRate = code - 1;
    } else {
        f.frameRate = OtherFrameRate;
        f.frameRateCode = QString::number(code);
    }
    f.mpeg1Only = b0 & 0x04;
    f.constrainedParameter = (b0 >> 1) & 1;
    f.stillPicture = b0 & 1;
    if (!f.mpeg1Only) {
        f.profileLevel = psi::HexText(DescriptorByte(d, 1), 2);
        // Undoes the shift by one of the encoder; code 0 becomes -1, no choice.
        f.chromaFormat = (DescriptorByte(d, 2) >> 6) - 1;
        f.frameRateExtension = (DescriptorByte(d, 2) >> 5) & 1;
        // Bits a stored descriptor cut short does not hold are written as
        // for a new one.
        if (d.length >= 3)
            f.reservedBits = DescriptorByte(d, 2) & 0x1F;
    }
    // The encoder needs the whole stored descriptor to keep the bytes after the fields.
    f.stored = d;
    return f;
}

// ---- Audio stream ----------------------------------------------------------------------

PageVerdict EncodeAudioStream(const AudioStreamFields &f, psi::TDescriptorSlot &out)
{
    // The layer codes run backwards: index 0, 1, 2 become 3, 2, 1, and any other index becomes 0.
    // DecodeAudioStream turns 0 into -1, so an unset layer survives a round trip.
    const int layerCode = f.layer >= 0 && f.layer <= 2 ? 3 - f.layer : 0;
    QByteArray body;
    // With id 1, layer index 1 and low bits 0x0F the byte is 0x40 + 0x20 + 0x0F = 0x6F.
    body.append(static_cast<char>((f.freeFormat ? 0x80 : 0) + (f.id == 1 ? 0x40 : 0) + layerCode * 0x10 + (f.lowBits & 0x0F)));
    if (!WriteOverStored(TagAudioStream, body, f.stored, 1, out)) // one byte over at least one: never refused
        return EditorMessage::local(T::DescriptorLengthLimit);
    return std::nullopt;
}

AudioStreamFields DecodeAudioStream(const psi::TDescriptorSlot &d)
{
    const uint8_t b0 = DescriptorByte(d, 0);
    const int layerCode = (b0 >> 4) & 3;
    // An empty descriptor holds no low bits: they are written as for a new one.
    const uint8_t lowBits = d.length > 0 ? uint8_t(b0 & 0x0F) : AudioStreamFields{}.lowBits;
    return {bool(b0 & 0x80), (b0 >> 6) & 1, layerCode == 0 ? -1 : 3 - layerCode, lowBits, d};
}

// ---- ISO 639 language ----------------------------------------------------------------------

PageVerdict EncodeISO639(const QString &itemKey, AudioTypeFields &f, GridCells &grid, psi::TDescriptorSlot &out,
                         GridCellMark *mark, const RowOrigins &origins)
{
    // No choice (-1) counts as type 0.
    qint64 audioType = std::max(0, f.audioType);
    // From the reserved entry on, the type comes from the typed decimal, which has to lie between
    // 64 and 255. A refusal puts the default into the field.
    if (f.audioType >= ReservedAudioType) {
        if (f.userValue.trimmed().isEmpty()) {
            f.userValue = T::DefaultAudioTypeValue;
            return EditorMessage::main(T::LabelAudioType, T::AudioTypeEmpty);
        }
        const std::optional<qint64> value = Decimal(f.userValue);
        if (!value || *value < 64 || *value > 255) {
            f.userValue = T::DefaultAudioTypeValue;
            return EditorMessage::main(T::LabelAudioType, T::AudioTypeRange);
        }
        audioType = *value;
    }
    const qint16 check = ValidateGridRows(itemKey, grid, {}, FlagColumns(grid.colCount(), {1}), mark);
    if (check < 0)
        return EditorMessage::shown();
    const int span = f.stored ? ISO639FieldBytes(*f.stored) : 0;
    QByteArray body;
    // No language: the audio type alone, unless it would make a whole entry
    // of the stored partial one after it; the partial entry then stays alone.
    const int tail = f.stored ? std::max(0, f.stored->length - span) : 0;
    // With 7 stored bytes the span is 4 and the tail 3: adding the type would make 4 bytes, which
    // would read back as a language entry, so nothing is added. With 4 stored bytes there is no
    // tail and the type is written alone.
    if (check == 1 && (1 + tail) % ISO639EntryBytes != 0)
        body.append(static_cast<char>(audioType));
    for (int r = 1; check == 0 && r < grid.rowCount(); ++r) {
        const QString language = grid.cell(1, r);
        if (language.size() != 3)
            return EditorMessage::main(T::TitleLanguageCodeLength, T::MustBe3Mark);
        const std::optional<QByteArray> code = Language(language);
        if (!code)
            return NotLatin1(T::TitleLanguageCodeLength);
        // A stored row keeps its own audio type through an edit of its language.
        const int origin = RowOrigin(origins, r);
        // The page has one audio type for a list whose entries may each have their own. Until the
        // type is edited, stored rows keep theirs and only new rows take the page's; after an edit
        // every row takes it.
        const bool stored = !f.typeEdited && origin >= 0 && origin < f.storedTypes.size();
        const char type = stored ? f.storedTypes[origin] : static_cast<char>(audioType);
        body += *code + QByteArray(1, type);
        if (body.size() > MaxDescriptorData)
            return EditorMessage::local(T::DescriptorLengthLimit);
    }
    if (!WriteOverStored(TagISO639, body, f.stored, span, out))
        return EditorMessage::local(T::DescriptorLengthLimit);
    return std::nullopt;
}

AudioTypeFields DecodeISO639(const psi::TDescriptorSlot &d, GridCells &grid)
{
    // Bytes after the last whole entry are left out of the grid and reach the encoder through the
    // stored descriptor.
    const int n = d.length / ISO639EntryBytes;
    std::vector<QStringList> rows;
    AudioTypeFields f;
    for (int k = 0; k < n; ++k) {
        rows.push_back({LanguageText(d, ISO639EntryBytes * k)});
        // Indexed like the rows, so that a row's origin finds its stored type.
        f.storedTypes.append(static_cast<char>(DescriptorByte(d, ISO639EntryBytes * k + 3)));
    }
    FillGridRows(grid, rows);
    // Without an entry, a lone byte is the audio type of an empty list.
    const int value = DescriptorByte(d, n > 0 ? 3 : 0);
    if (value <= 3) {
        f.audioType = value;
    } else {
        f.audioType = ReservedAudioType;
        f.userValue = QString::number(value);
    }
    f.stored = d;
    f.typeEdited = false;
    return f;
}

// ---- Maximum bitrate ----------------------------------------------------------------------

PageVerdict EncodeMaxBitrate(const QString &kbps, psi::TDescriptorSlot &out)
{
    return EncodeMaxBitrateOver(kbps, std::nullopt, out);
}

PageVerdict EncodeMaxBitrateOver(const QString &kbps, const StoredSlot &stored, psi::TDescriptorSlot &out)
{
    bool ok = false;
    const double rate = kbps.trimmed().toDouble(&ok);
    if (!ok || rate < 0)
        return EditorMessage::local(T::ErrorDataFormat);
    // Units of 50 bytes per second; a small guard keeps 0.4 kbit/s at 1.
    const double units = std::floor(rate * 1000.0 / 400.0 + 1e-9);
    // Compared while still a floating-point number, so that a huge rate is refused before the
    // conversion to an integer. The largest value, 4194303 units, is 1677721.2 kbit/s.
    if (units > double(MaxBitrateValue))
        return EditorMessage::local(T::MaxBitrateRange);
    const auto value = static_cast<qint64>(units);
    // Reserved bits as stored; as for a new descriptor where none are stored.
    const uint8_t reservedBits = stored && stored->length > 0 ? DescriptorByte(*stored, 0) & 0xC0 : 0xC0;
    QByteArray body;
    // The value takes the low six bits of the first byte and all of the next two, high part first;
    // the two bits above it are reserved.
    body.append(static_cast<char>(reservedBits + ((value >> 16) & 0x3F)));
    body.append(static_cast<char>(value >> 8));
    body.append(static_cast<char>(value));
    if (!WriteOverStored(TagMaxBitrate, body, stored, 3, out)) // three bytes over at least as many: never refused
        return EditorMessage::local(T::DescriptorLengthLimit);
    return std::nullopt;
}

QString DecodeMaxBitrate(const psi::TDescriptorSlot &d)
{
    const qint64 value = (DescriptorByte(d, 0) & 0x3F) << 16 | DescriptorByte(d, 1) << 8 | DescriptorByte(d, 2);
    // Rounding to three decimals removes the noise of the division before the text is trimmed: 2
    // units become 800 bits per second, shown as 0.8.
    return TrimNumber(std::round(value * 50.0 * 8.0 / 1000.0 * 1000.0) / 1000.0);
}

// ---- Private data specifier ----------------------------------------------------------------------

PageVerdict EncodePrivateDataIndicator(const QString &hex, psi::TDescriptorSlot &out)
{
    return EncodePrivateDataIndicatorOver(hex, std::nullopt, out);
}

PageVerdict EncodePrivateDataIndicatorOver(const QString &hex, const StoredSlot &stored, psi::TDescriptorSlot &out)
{
    const qint64 value = HexStrToInt64(hex.trimmed());
    if (value < 0)
        return EditorMessage::shown();
    // The indicator is a 32-bit field, so the range is checked before the value is narrowed.
    if (value > 0xFFFFFFFFll)
        return EditorMessage::local(T::ErrorDataFormat);
    WriteSpecifierOver(TagPrivateDataIndicator, quint32(value), stored, out);
    return std::nullopt;
}

QString DecodePrivateDataIndicator(const psi::TDescriptorSlot &d)
{
    return Be32HexText(d);
}

// ---- CA ----------------------------------------------------------------------

PageVerdict EncodePMTCA(CAFields &f, psi::TDescriptorSlot &out)
{
    f.data = PadOddHex(f.data);
    // Counted from the text before it is converted, so data that is too long is reported ahead of
    // a bad digit.
    const int n = static_cast<int>(f.data.size() / 2);
    if (n > 250)
        return EditorMessage::local(T::CADataLimit);
    const std::optional<QByteArray> bytes = HexPairs(f.data);
    if (!bytes)
        return EditorMessage::shown();
    // Both numbers are read before either range is checked, so an unreadable text in one field is
    // reported ahead of a value too large in the other.
    const qint64 system = HexStrToInt64(f.systemId.trimmed());
    if (system < 0)
        return EditorMessage::shown();
    const qint64 pid = HexStrToInt64(f.pid.trimmed());
    if (pid < 0)
        return EditorMessage::shown();
    if (system > 0xFFFF)
        return EditorMessage::local(T::ErrorDataFormat);
    if (pid > 0x1FFF)
        return EditorMessage::local(T::CAPIDRange);
    QByteArray body;
    body.append(static_cast<char>(system >> 8));
    body.append(static_cast<char>(system));
    // The PID has 13 bits, and the three above it are reserved bits kept from the stored
    // descriptor. PID 0x1234 with reserved bits 0xE0 gives 0xF2 and 0x34.
    body.append(static_cast<char>((pid >> 8) | (f.pidReservedBits & 0xE0)));
    body.append(static_cast<char>(pid));
    // No stored descriptor is passed, because the page already holds everything: DecodeCA puts all
    // bytes after the first four into the data field.
    if (!WriteOverStored(TagCA, body + *bytes, nullptr, 0, out)) // four bytes and at most 250
        return EditorMessage::local(T::CADataLimit);
    return std::nullopt;
}

CAFields DecodeCA(const psi::TDescriptorSlot &d)
{
    CAFields f;
    f.systemId = psi::HexText(DescriptorByte(d, 0) << 8 | DescriptorByte(d, 1), 4);
    f.pid = psi::HexText((DescriptorByte(d, 2) & 0x1F) << 8 | DescriptorByte(d, 3), 4);
    // Held apart from the PID text, so the page shows the 13-bit number alone and the encoder can
    // still restore these bits.
    f.pidReservedBits = DescriptorByte(d, 2) & 0xE0;
    if (d.length > 4)
        f.data = HexBytesText(d.data.data() + 4, d.length - 4);
    return f;
}

} // namespace psieditor
