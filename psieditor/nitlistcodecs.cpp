// Service list (0x41), private data specifier (0x5F), announcement support
// (0x6E), stuffing (0x42) and logical channel (0x83) descriptors.

#include "psi/descriptordecoder.h"
#include "psieditor/descriptorbytes.h"
#include "psieditor/editorutils.h"
#include "psieditor/nitcodecs.h"
#include "psieditor/nittexts.h"

namespace psieditor::nit {

namespace T = nittexts;

namespace {

// A descriptor's length field is one byte, so its data cannot exceed this.
constexpr int MaxData = 255;
const QColor RefusedCellFrame{Qt::red};

// Caps the stored length, so the decoders never read beyond MaxData bytes.
int LengthTo(const psi::TDescriptorSlot &d) { return std::min<int>(d.length, MaxData); }

QString RowMessage(int row, const QString &suffix)
{
    return T::RowPrefix + QString::number(row) + QLatin1Char(' ') + suffix;
}

// "No. 2 Row ComponentTag Cannot Be Empty!"
QString AnnounceMessage(int row, int col, const QString &suffix)
{
    return T::AnnounceRowPrefix + QString::number(row) + QLatin1Char(' ') + T::Row + QLatin1Char(' ')
        + T::AnnounceColumns.value(col) + QLatin1Char(' ') + suffix;
}

// Empties a grid to its one entry row numbered "1".
void ResetGrid(GridCells &grid, int rows)
{
    // Row 0 is the title row, and one entry row stays even for an empty list: 0 entries give 2
    // rows, 5 give 6.
    grid.setRowCount(std::max(rows, 1) + 1);
    for (int r = 1; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            grid.setCell(c, r, QString());
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(0, r, QString::number(r));
    grid.setCurrentRow(grid.rowCount() - 1);
}

// Copies the bytes, so the result does not depend on the slot. The caller has to keep the range
// inside the data.
QByteArray DataBytes(const psi::TDescriptorSlot &d, int from, int count)
{
    return QByteArray(reinterpret_cast<const char *>(d.data.data()) + from, count);
}

// Records the `rows` entries of `size` bytes from data byte `from` as the
// grid shows them, and the bytes after them as the trailing partial entry.
void KeepEntries(const psi::TDescriptorSlot &d, const GridCells &grid, int from, int rows, int size,
                 LoadedEntries *loaded)
{
    // Null when the caller does not want the entries recorded.
    if (!loaded)
        return;
    for (int r = 1; r <= rows; ++r) {
        // Reads the cells back from the grid, so the decoders have to fill it first. cells and
        // bytes run in parallel, one element per row.
        loaded->cells.push_back(RowCells(grid, r));
        loaded->bytes.push_back(DataBytes(d, from + size * (r - 1), size));
    }
    loaded->stored = d;
    // Where whole entries stop. Eight bytes of 3-byte entries give 2 rows and an end of 6, leaving
    // bytes 6 and 7 as the partial entry.
    loaded->end = from + size * rows;
}

// Empty, negative, non-numeric or overflowing text gives no value; surrounding blanks are allowed.
std::optional<int> Decimal(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0 ? std::optional<int>(v) : std::nullopt;
}

} // namespace

// ---- Service list ----

PageVerdict EncodeServiceList(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark,
                              const LoadedEntries *loaded)
{
    EntryWriter writer(grid, loaded);
    // A negative result refuses the grid, zero means that its rows are to be encoded, and a
    // positive one leads to a descriptor without entries.
    const qint16 valid = ValidateGridRows(T::ItemServiceList, grid, {false, true, true}, {false, true}, mark);
    if (valid < 0)
        return EditorMessage::shown();
    const int rows = valid == 0 ? grid.rowCount() - 1 : 0;
    // At 3 bytes a row, 85 rows fill the 255 bytes exactly and 86 are refused.
    if (rows * 3 > MaxData)
        return EditorMessage::local(T::DataExceed255);
    QByteArray entries;
    for (int r = 1; r <= rows; ++r) {
        const qint64 sid = HexStrToInt64(grid.cell(1, r).trimmed());
        if (sid < 0 || sid > 0xFFFF)
            return EditorMessage::local(RowMessage(r, T::RowErrorDataFormat));
        const qint32 type = PSIFieldValueCode(T::ItemServiceList, grid.cell(2, r).trimmed());
        // Outside 0 to 16 the cell is overwritten with the unknown-type text and marked with a red
        // frame, so the user sees which row was refused.
        if (type < 0 || type > 16) {
            grid.setCell(2, r, T::UnknownServiceType);
            if (mark)
                *mark = {2, r, RefusedCellFrame};
            return EditorMessage::local(RowMessage(r, T::ServiceTypeUndefined));
        }
        QByteArray entry;
        // High byte first: service id 0x1234 with type 1 becomes 12 34 01.
        entry.append(char(sid >> 8)).append(char(sid)).append(char(type));
        entries += writer.entry(r, entry);
    }
    return WriteEntries(0x41, {}, entries, loaded, out);
}

void DecodeServiceList(const psi::TDescriptorSlot &d, GridCells &grid, LoadedEntries *loaded)
{
    // Whole entries only; KeepEntries records where a remainder of one or two bytes begins.
    const int rows = LengthTo(d) / 3;
    ResetGrid(grid, rows);
    for (int r = 1; r <= rows; ++r) {
        const std::size_t at = std::size_t(3 * (r - 1));
        grid.setCell(1, r, psi::HexText(quint16(d.data[at] << 8 | d.data[at + 1]), 2));
        grid.setCell(2, r, psi::ServiceTypeText(d.data[at + 2]));
    }
    KeepEntries(d, grid, 0, rows, 3, loaded);
}

// ---- Private data specifier ----

PageVerdict EncodePrivateDataSpecifier(const QString &hex, psi::TDescriptorSlot &out)
{
    // No stored descriptor to compare with, as for a newly made one.
    return EncodePrivateDataSpecifier(TextFields{hex, std::nullopt}, out);
}

PageVerdict EncodePrivateDataSpecifier(const TextFields &f, psi::TDescriptorSlot &out)
{
    return EncodeSpecifier(0x5F, f.text, f.stored, out);
}

QString DecodePrivateDataSpecifier(const psi::TDescriptorSlot &d)
{
    return Be32HexText(d);
}

// Pairs the shown text with its source, so that a later encode receives the descriptor again.
TextFields DecodePrivateDataSpecifierFields(const psi::TDescriptorSlot &d) { return {DecodePrivateDataSpecifier(d), d}; }

// ---- Announcement support ----

namespace {

// A type cell: its pick-list name or a decimal number.
std::optional<int> TypeValue(const QString &category, const QString &text)
{
    // The name is tried first. Plain numbers have to work too, because DecodeAnnouncement shows a
    // value without a name as its number.
    const qint32 code = PSIFieldValueCode(category, text);
    if (code >= 0)
        return code;
    return Decimal(text);
}

} // namespace

PageVerdict EncodeAnnouncement(quint8 indicator, GridCells &grid, psi::TDescriptorSlot &out,
                               const LoadedEntries *loaded)
{
    // Two bytes precede the entries. The first is carried over from the loaded descriptor, or 0
    // without one; the second is the indicator from the page's boxes.
    QByteArray head(2, 0);
    if (loaded && !loaded->head.isEmpty())
        head[0] = loaded->head[0];
    head[1] = char(indicator);
    EntryWriter writer(grid, loaded);
    QByteArray entries;
    // An empty type cell in the first row means no entries at all: the loop is skipped and just
    // the two head bytes are written.
    const bool withEntries = grid.rowCount() > 1 && !grid.cell(1, 1).trimmed().isEmpty();
    for (int r = 1; withEntries && r < grid.rowCount(); ++r) {
        const std::optional<int> type = TypeValue(QStringLiteral("AnnounceType"), grid.cell(1, r));
        if (!type)
            return EditorMessage::local(T::ErrorDataFormat);
        if (*type > 15)
            return EditorMessage::local(AnnounceMessage(r, 1, T::TypeRange));
        const std::optional<int> reference = TypeValue(QStringLiteral("ReferenceType"), grid.cell(2, r).trimmed());
        if (!reference)
            return EditorMessage::local(T::ErrorDataFormat);
        if (*reference > 7)
            return EditorMessage::local(AnnounceMessage(r, 2, T::ReferenceRange));
        // Type in the upper four bits, reference in the lower three, bit 3 left 0: type 2 with
        // reference 1 gives 0x21.
        QByteArray entry(1, char(*type << 4 | *reference));
        // Only references 1 to 3 carry ids. They add three words and a byte, making the entry 8
        // bytes long instead of 1, the same sizes DecodeAnnouncement uses.
        if (*reference >= 1 && *reference <= 3) {
            // Indexed by grid column, so elements 0 to 2 stay unused.
            std::array<int, 7> ids{};
            // All four cells are tested for emptiness before any is parsed, so a blank one gets
            // its own message instead of the general format error.
            for (int c = 3; c <= 6; ++c)
                if (grid.cell(c, r).trimmed().isEmpty())
                    return EditorMessage::local(AnnounceMessage(r, c, T::CannotBeEmpty));
            for (int c = 3; c <= 6; ++c) {
                const std::optional<int> v = Decimal(grid.cell(c, r));
                if (!v)
                    return EditorMessage::local(T::ErrorDataFormat);
                if (c < 6 && *v > 0xFFFF)
                    return EditorMessage::local(AnnounceMessage(r, c, T::WordRange));
                if (c == 6 && *v > 0xFF)
                    return EditorMessage::local(AnnounceMessage(r, c, T::ByteRange));
                ids[std::size_t(c)] = *v;
            }
            for (int c = 3; c <= 5; ++c)
                entry.append(char(ids[std::size_t(c)] >> 8)).append(char(ids[std::size_t(c)]));
            entry.append(char(ids[6]));
        }
        entries += writer.entry(r, entry);
        // The indicator bytes and every entry must fit the 255 data bytes.
        if (head.size() + entries.size() > MaxData)
            return EditorMessage::local(T::DataExceed255);
    }
    return WriteEntries(0x6E, head, entries, loaded, out);
}

// Fills the grid from the entries after the two head bytes and returns the indicator. Entry sizes
// vary, so each first byte decides how far to step.
quint8 DecodeAnnouncement(const psi::TDescriptorSlot &d, GridCells &grid, LoadedEntries *loaded)
{
    ResetGrid(grid, 1);
    const int len = LengthTo(d);
    int row = 0;
    int pos = 2;
    while (pos < len) {
        const int type = d.data[std::size_t(pos)] >> 4;
        // Drops bit 3, which the grid does not show.
        const int reference = d.data[std::size_t(pos)] & 7;
        const bool withIds = reference >= 1 && reference <= 3;
        const int size = withIds ? 8 : 1;
        if (pos + size > len)
            break; // a partial entry: kept, not shown
        ++row;
        if (row > 1)
            grid.setRowCount(row + 1);
        grid.setCell(0, row, QString::number(row));
        grid.setCell(1, row, type <= 7 ? T::AnnounceBoxes[type] : QString::number(type));
        grid.setCell(2, row, reference <= 3 ? T::ReferenceTypes[reference] : QString::number(reference));
        if (withIds) {
            for (int c = 3; c <= 5; ++c) {
                // Words start right after the first byte: column 4 reads the bytes at pos + 3 and
                // pos + 4.
                const std::size_t at = std::size_t(pos + 1 + 2 * (c - 3));
                grid.setCell(c, row, QString::number(d.data[at] << 8 | d.data[at + 1]));
            }
            grid.setCell(6, row, QString::number(d.data[std::size_t(pos + 7)]));
        }
        if (loaded) {
            loaded->cells.push_back(RowCells(grid, row));
            loaded->bytes.push_back(DataBytes(d, pos, size));
        }
        pos += size;
    }
    if (loaded) {
        loaded->head = DataBytes(d, 0, std::min(len, 2));
        loaded->stored = d;
        // pos starts at 2, so for a descriptor of 0 or 1 bytes the end has to be cut back to the
        // real length.
        loaded->end = std::min(pos, len);
    }
    grid.setCurrentRow(grid.rowCount() - 1);
    // A descriptor too short to hold the indicator counts as having no bits set.
    return len >= 2 ? d.data[1] : 0;
}

// ---- Stuffing ----

PageVerdict EncodeStuffing(const QString &text, psi::TDescriptorSlot &out)
{
    return EncodeStuffing(TextFields{text, std::nullopt}, out);
}

PageVerdict EncodeStuffing(const TextFields &f, psi::TDescriptorSlot &out)
{
    // Text that still equals the decoded stored text is kept whole; only edited text goes through
    // EditedMemoText. Without a stored descriptor it counts as edited.
    const QString text = f.stored && f.text == DecodeStuffing(*f.stored) ? f.text : EditedMemoText(f.text);
    // Characters outside Latin-1 cannot be stored, so they refuse the page rather than being
    // replaced.
    const std::optional<QByteArray> latin1 = Latin1Of(text);
    if (!latin1)
        return NotLatin1(T::StuffingLabel);
    return EncodeZeroEndedText(0x42, *latin1, f.stored, out);
}

QString DecodeStuffing(const psi::TDescriptorSlot &d) { return ZeroEndedText(d); }

TextFields DecodeStuffingFields(const psi::TDescriptorSlot &d) { return {DecodeStuffing(d), d}; }

// ---- Logical channel ----

PageVerdict EncodeLogicalChannel(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark,
                                 const LoadedEntries *loaded)
{
    EntryWriter writer(grid, loaded);
    const qint16 valid = ValidateGridRows(T::LogicalChannelTitle, grid, {false, true, true, true}, {false, true}, mark);
    if (valid < 0)
        return EditorMessage::shown();
    const int rows = valid == 0 ? grid.rowCount() - 1 : 0;
    // At 4 bytes a row the limit is 63 rows, 252 bytes; 64 would need 256.
    if (rows * 4 > MaxData)
        return EditorMessage::local(T::DataExceed255);
    QByteArray entries;
    for (int r = 1; r <= rows; ++r) {
        const qint64 sid = HexStrToInt64(grid.cell(1, r).trimmed());
        const std::optional<int> flag = Decimal(grid.cell(2, r));
        // Parsed only when the first two cells are good; otherwise -1 leads to the same row
        // message below.
        const qint64 number = sid < 0 || !flag ? -1 : HexStrToInt64(grid.cell(3, r).trimmed());
        if (sid < 0 || sid > 0xFFFF || !flag || number < 0)
            return EditorMessage::local(RowMessage(r, T::RowErrorDataFormat));
        QByteArray entry;
        entry.append(char(sid >> 8)).append(char(sid));
        // The flag's lowest bit goes to bit 7, bits 2 to 6 are set, and the number's low ten bits
        // fill the rest. Flag 1 with number 0x123 gives FD 23.
        entry.append(char((*flag & 1) << 7 | 0x7C | ((number >> 8) & 3))).append(char(number));
        entries += writer.entry(r, entry);
    }
    return WriteEntries(0x83, {}, entries, loaded, out);
}

void DecodeLogicalChannel(const psi::TDescriptorSlot &d, GridCells &grid, LoadedEntries *loaded)
{
    const int rows = LengthTo(d) / 4;
    ResetGrid(grid, rows);
    for (int r = 1; r <= rows; ++r) {
        const std::size_t at = std::size_t(4 * (r - 1));
        grid.setCell(1, r, psi::HexText(quint16(d.data[at] << 8 | d.data[at + 1]), 2));
        grid.setCell(2, r, QString::number(d.data[at + 2] >> 7));
        // Reverses the packing: FD 23 reads as 0x123, with the flag and the five set bits masked
        // off.
        grid.setCell(3, r, psi::HexText(quint16((d.data[at + 2] & 3) << 8 | d.data[at + 3]), 2));
    }
    // Called last because it records the cells as the grid now shows them.
    KeepEntries(d, grid, 0, rows, 4, loaded);
}

} // namespace psieditor::nit
