/*
 * Converts the PID lookup table between the device's 4-byte entries, a list of entries and the
 * text grid the operator edits. Decoding and LutGridRows() lead to the grid, the add and delete
 * helpers change it, and StoreLUTTable() checks it and builds the list that EncodeQamLut() turns
 * back into bytes. Row 0 of a grid holds the titles, so data rows count from 1 and entry i sits in
 * row i + 1.
 */
#include "devices/scrambler/qamlut.h"

#include "devices/common/framemodel.h"
#include "devices/scrambler/qamtexts.h"
#include "psi/recordviews.h"

#include <algorithm>

namespace qam {

namespace T = QamTexts;

namespace {

// The order must match LutTitles() and the rows LutGridRows() builds, since the checks use these
// numbers to index both.
enum Column { NumberCol = 0, PortCol = 1, InputCol = 2, OutputCol = 3 };

// A missing row or column reads as an empty cell, so callers need no bounds checks.
QString Cell(const GridRows &rows, int row, int col) { return rows.value(row).value(col).trimmed(); }

QStringList EmptyRow() { return QStringList(LutColumns, QString()); }

void Renumber(GridRows &rows)
{
    // Starting at 1 leaves the titles alone. Short rows are padded first, so that writing the
    // number cell cannot go out of range.
    for (int r = 1; r < rows.size(); ++r) {
        while (rows[r].size() < LutColumns)
            rows[r].append(QString());
        rows[r][NumberCol] = QString::number(r);
    }
}

QString RowPrefix(int row, const QString &title)
{
    return ScrTexts::No + QString::number(row) + QLatin1Char(' ') + ScrTexts::Row + QLatin1Char(' ') + title
           + QLatin1Char(' ');
}

// A row that names neither PID (the lone row that may stay empty).
bool WithoutPids(const GridRows &rows, int row)
{
    return Cell(rows, row, InputCol).isEmpty() && Cell(rows, row, OutputCol).isEmpty();
}

// Steps a and b of one row; empty when it passed.
LutStore CheckRowCells(const GridRows &rows, int row, bool loneEmptyAllowed)
{
    // Only this finding carries a column and row, which tell the caller which cell is empty; the
    // later findings leave both at -1.
    for (int c = PortCol; c <= OutputCol; ++c)
        if (Cell(rows, row, c).isEmpty() && !loneEmptyAllowed)
            return {RowPrefix(row, LutTitles()[c]) + T::LutCanNotBeEmpty, c, row};
    for (int c = InputCol; c <= OutputCol; ++c) {
        const QString text = Cell(rows, row, c);
        if (text.isEmpty())
            continue;
        const auto value = ParseEditInteger(text);
        if (!value)
            return {ScrTexts::ParamFormatError};
        // Both ends are allowed, so 0 and 8191 pass and 8192 is refused.
        if (*value < 0 || *value > PidLimit)
            return {RowPrefix(row, LutTitles()[c]) + T::ExceedValueRange + T::LutPidRange};
    }
    return {};
}

// Cells are compared by what they mean: "0100" and "100" name one PID, "ASI"
// and "ASI1" one port.
bool SamePort(const QString &a, const QString &b)
{
    // When either text is no known port, the texts themselves are compared.
    const auto codeA = LutPortCode(a);
    const auto codeB = LutPortCode(b);
    return codeA && codeB ? *codeA == *codeB : a == b;
}

bool SamePid(const QString &a, const QString &b)
{
    // Text that is not a number matches nothing, so two empty cells do not count as the same PID.
    const auto valueA = ParseEditInteger(a);
    return valueA && *valueA == ParseEditInteger(b);
}

// Step c: row `row` (its cells checked) against every later row.
LutStore CheckConflicts(const GridRows &rows, int row)
{
    const int dataRows = int(rows.size()) - 1;
    const QString port = Cell(rows, row, PortCol);
    const QString input = Cell(rows, row, InputCol);
    const QString output = Cell(rows, row, OutputCol);
    // Later rows have not been checked yet and may hold blanks or text that is no number. Those
    // match nothing here and are reported when their own turn comes.
    for (int j = row + 1; j <= dataRows; ++j) {
        // An input PID may repeat on different ports; only the same port and PID together
        // conflict. The message names the later row.
        if (SamePort(Cell(rows, j, PortCol), port) && SamePid(Cell(rows, j, InputCol), input))
            return {RowPrefix(j, T::LutInputPID) + T::LutInputValue + QLatin1Char(' ') + T::LutInputConflict};
        // Output PID 8191 may appear in several rows; any other output PID may be used once.
        if (SamePid(Cell(rows, j, OutputCol), output) && ParseEditInteger(output) != PidLimit)
            return {RowPrefix(j, T::LutOutputPID) + T::LutOutputValue + QLatin1Char(' ') + T::LutOutputConflict};
    }
    return {};
}

}  // namespace

const QStringList &LutTitles()
{
    static const QStringList titles{ScrTexts::Number, T::LutInputPort, T::LutInputPID, T::LutOutputPID};
    return titles;
}

std::optional<TQAMPidTable> DecodeQamLut(const std::optional<QByteArray> &area, qint32 received)
{
    if (!area)
        return std::nullopt;
    // The reported count is not relied on: a negative one becomes 0 and one beyond the area is cut
    // to its size, which keeps the unchecked reads below inside the data.
    const qsizetype bytes = std::clamp<qsizetype>(received, 0, area->size());
    // The division drops a partial entry at the end: 10 bytes give 2 entries.
    const int count = int(bytes / LutEntrySize);
    if (count == 0)
        return std::nullopt;
    const psi::LeView<const uint8_t> r(psi::bytesOf(*area));
    TQAMPidTable table;
    table.reserve(count);
    for (int i = 0; i < count; ++i)
        table.append({*r.u16(std::size_t(i) * LutEntrySize), *r.u16(std::size_t(i) * LutEntrySize + 2)});
    return table;
}

// Writes the input word at the start of each entry and the output PID 2 bytes after it, the layout
// DecodeQamLut() reads.
QByteArray EncodeQamLut(const TQAMPidTable &table)
{
    QByteArray out(table.size() * LutEntrySize, '\0');
    const psi::LeView<uint8_t> w(psi::bytesOf(out));
    for (qsizetype i = 0; i < table.size(); ++i) {
        w.setU16(std::size_t(i) * LutEntrySize, table[i].inputWord);
        w.setU16(std::size_t(i) * LutEntrySize + 2, table[i].outputPID);
    }
    return out;
}

QStringList LutPortPickList(const TQamParam &p)
{
    QStringList ports;
    if (p.InputASI1 != 0)
        ports.append(T::ASI1);
    if (p.InputASI2 != 0)
        ports.append(T::ASI2);
    if (p.DS3InputProtocol != 0)
        ports.append(T::DS3);
    return ports;
}

// The port field has 3 bits, so codes 3 to 7 can occur in an entry; they give an empty text.
QString LutPortText(int port)
{
    switch (port) {
    case 0: return T::ASI1;
    case 1: return T::ASI2;
    case 2: return T::DS3;
    }
    return {};
}

std::optional<int> LutPortCode(const QString &text)
{
    const QString port = text.trimmed();
    if (port == T::ASI1 || port == T::ASI)
        return 0;
    if (port == T::ASI2)
        return 1;
    if (port == T::DS3)
        return 2;
    return std::nullopt;
}

GridRows LutGridRows(const std::optional<TQAMPidTable> &table)
{
    GridRows rows{LutTitles()};
    const TQAMPidTable entries = table.value_or(TQAMPidTable());
    for (const TQAMPidEntry &e : entries)
        rows.append({QString(), LutPortText(e.port()), QString::number(e.inputPID()), QString::number(e.outputPID)});
    // An absent table still gets one empty row to type into, which StoreLUTTable() reads back as
    // no table.
    if (rows.size() < 2)
        rows.append(EmptyRow());
    Renumber(rows);
    return rows;
}

bool LutAddRow(GridRows &rows, int currentRow)
{
    const int dataRows = int(rows.size()) - 1;
    if (dataRows >= LutMaxRows)
        return false;
    // The new row takes the current position and pushes the old one down. With 5 data rows,
    // current row 2 gives a new row 2, while 5 or 0 appends row 6.
    if (currentRow >= 1 && currentRow < dataRows)
        rows.insert(currentRow, EmptyRow());
    else
        rows.append(EmptyRow());
    Renumber(rows);
    return true;
}

void LutDeleteRow(GridRows &rows, int currentRow)
{
    const int dataRows = int(rows.size()) - 1;
    // The grid never drops below one data row, and the titles are kept.
    if (dataRows <= 1) {
        // Missing titles are replaced by the standard ones.
        rows = GridRows{rows.value(0, LutTitles()), EmptyRow()};
    } else if (currentRow < 1 || currentRow >= dataRows) {
        rows.removeLast();
    } else {
        rows.removeAt(currentRow);
    }
    Renumber(rows);
}

QString LutLimitMessage() { return T::LutExceedMaxItemLimit + QString::number(LutMaxRows); }

LutStore StoreLUTTable(const GridRows &rows, std::optional<TQAMPidTable> &table)
{
    // A grid with titles only passes and leaves the table untouched, unlike a lone empty row,
    // which drops it.
    const int dataRows = int(rows.size()) - 1;
    if (dataRows < 1)
        return {};
    // A lone row may stay empty, which drops the table; once it names a
    // PID, every cell of it is needed (a half entry is never sent).
    const bool loneEmpty = dataRows == 1 && WithoutPids(rows, 1);
    // Every row has to pass before the table is touched, so a refused grid leaves it as it was.
    for (int row = 1; row <= dataRows; ++row) {
        LutStore found = CheckRowCells(rows, row, loneEmpty);
        if (found.ok())
            found = CheckConflicts(rows, row);
        if (!found.ok())
            return found;
    }
    if (loneEmpty) {
        table.reset();
        return {};
    }
    const TQAMPidTable old = table.value_or(TQAMPidTable());
    TQAMPidTable rebuilt;
    for (int row = 1; row <= dataRows; ++row) {
        TQAMPidEntry entry = old.value(row - 1);
        // The port goes above the 13 PID bits: ASI2 is code 1, so with PID 256 the word is 8192 +
        // 256 = 8448.
        if (const auto port = LutPortCode(Cell(rows, row, PortCol)))
            entry.inputWord = quint16(*port * 8192 + *ParseEditInteger(Cell(rows, row, InputCol)));
        // The value can be read without a test because CheckRowCells() has already refused blanks,
        // text that is no number and numbers outside 0 to 8191.
        entry.outputPID = quint16(*ParseEditInteger(Cell(rows, row, OutputCol)));
        rebuilt.append(entry);
    }
    table = std::move(rebuilt);
    return {};
}

}  // namespace qam
