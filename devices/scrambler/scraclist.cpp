/*
 * Turns a list of index and data entries into rows of grid text and back. Row 0 carries the titles
 * and each later row a number, an index in Latin-1 and data in hex. ACRowsOf fills the rows, the
 * add, delete and move functions change them in place and renumber them, and StoreACRows checks
 * them and builds a list or reports the first refusal.
 */
#include "devices/scrambler/scraclist.h"

#include "core/windows/formutils.h"
#include "core/windows/windowtexts.h"
#include "devices/scrambler/scrtexts.h"

#include <algorithm>

namespace scr {

namespace {

using namespace ScrTexts;

const QColor LengthFrame(128, 0, 128);
const QColor HexFrame(255, 0, 0);

QStringList EmptyRow() { return {QString(), QString(), QString()}; }

// A row or column past the end reads as empty text, so short rows need no check by the caller.
QString Cell(const GridRows &rows, int row, int col)
{
    return row < rows.size() && col < rows[row].size() ? rows[row][col] : QString();
}

QString RowPrefix(int row) { return No + QString::number(row) + QLatin1Char(' ') + Row + QLatin1Char(' '); }

// A refusal carries the cell to mark, its frame color and whether its text is to be cleared; no
// list is set.
ACStore Refuse(QString message, int row, int col, QColor frame, bool clear)
{
    ACStore s;
    s.ok = false;
    s.message = std::move(message);
    s.row = row;
    s.col = col;
    s.frame = frame;
    s.clearCell = clear;
    return s;
}

}  // namespace

GridRows ACRowsOf(const ACArray &list, const ACLimits &limits)
{
    GridRows rows{{Number, ACIndexTitle, ACDataTitle}};
    for (const TACEntry &e : list)
        rows.append({QString(), QString::fromLatin1(e.IndexText.left(limits.indexSize)),
                     QString::fromLatin1(e.Data.toHex().toUpper())});
    // An empty list still gets one blank row, so there is a row to type into.
    if (rows.size() == 1)
        rows.append(EmptyRow());
    RenumberRows(rows);
    return rows;
}

void RenumberRows(GridRows &rows)
{
    for (int r = 1; r < rows.size(); ++r) {
        while (rows[r].size() < 3)
            rows[r].append(QString());
        rows[r][0] = QString::number(r);
    }
}

RowEdit AddACRow(GridRows &rows, int currentRow)
{
    // The title row is part of the size, so a size one above the limit already means a full list.
    if (rows.size() > MaxACEntries)
        return {false, ExceedMaximumItemLimit + QString::number(MaxACEntries), currentRow};
    const int last = int(rows.size()) - 1;
    int added = last + 1;
    // With four entries, current row 2 inserts at 2, while current row 4, the last, appends row 5.
    if (currentRow >= 1 && currentRow < last) {
        rows.insert(currentRow, EmptyRow());
        added = currentRow;
    } else {
        rows.append(EmptyRow());
    }
    RenumberRows(rows);
    return {true, QString(), added, added};
}

RowEdit DeleteACRow(GridRows &rows, int currentRow)
{
    // The only entry is blanked and not removed, which keeps the title row and one row below it.
    if (rows.size() <= 2) {
        rows = {rows.value(0), EmptyRow()};
        RenumberRows(rows);
        return {true, QString(), 1, 1};
    }
    const int last = int(rows.size()) - 1;
    const int removed = currentRow >= 1 && currentRow < last ? currentRow : last;
    rows.removeAt(removed);
    RenumberRows(rows);
    // Removing row 4 of four entries leaves three, so the selection moves to row 3.
    return {true, QString(), std::min(currentRow, int(rows.size()) - 1), removed};
}

void MoveACRow(GridRows &rows, int from, int to)
{
    const int last = int(rows.size()) - 1;
    if (from < 1 || to < 1 || from > last || to > last || from == to)
        return;
    rows.move(from, to);
    RenumberRows(rows);
}

ACStore StoreACRows(const GridRows &rows, const ACLimits &limits)
{
    ACStore result;
    // A single row with an empty index counts as no list; its data cell is not looked at.
    if (rows.size() <= 2 && Cell(rows, 1, 1).isEmpty())
        return result;  // no list
    ACArray list;
    for (int r = 1; r < rows.size(); ++r) {
        const QString index = Cell(rows, r, 1);
        const QString data = Cell(rows, r, 2);
        // A character outside Latin-1 has no byte to go out as.
        if (std::any_of(index.cbegin(), index.cend(), [](QChar ch) { return ch.unicode() > 0xFF; }))
            return Refuse(RowPrefix(r) + ACIndexTitle + NotLatin1, r, 1, LengthFrame, false);
        const QByteArray indexBytes = index.toLatin1();
        if (indexBytes.size() > limits.indexSize)
            return Refuse(RowPrefix(r) + ACIndexWord + QLatin1Char(' ') + ExceedLengthLimit + QLatin1Char(':')
                              + QString::number(limits.indexSize),
                          r, 1, LengthFrame, true);
        // Each byte takes two digits, so this check guarantees full pairs for the loop below.
        if (data.size() % 2 != 0)
            return Refuse(RowPrefix(r) + ACDataWord + QLatin1Char(' ') + Length + QLatin1Char(':') + CanNotBeOdd, r,
                          2, LengthFrame, false);
        // The limit is in bytes and the text in digits: a dataSize of 16 allows 32 characters.
        if (data.size() > 2 * limits.dataSize)
            return Refuse(RowPrefix(r) + ACDataWord + QLatin1Char(' ') + ExceedLengthLimitBang + QLatin1Char(':')
                              + QString::number(2 * limits.dataSize),
                          r, 2, LengthFrame, true);
        TACEntry entry;
        entry.IndexText = indexBytes;
        // "0AFF" is read as "0A" and "FF" and gives the bytes 0x0A and 0xFF.
        for (int i = 0; i < data.size(); i += 2) {
            const QString pair = data.mid(i, 2);
            const HexText value = ParseHexText(pair);
            if (value.error != HexTextError::None)
                return Refuse(FormText::InvalidHex + pair, r, 2, HexFrame, false);
            entry.Data.append(char(value.value));
        }
        list.append(entry);
    }
    // Set only after all rows have passed, so a refusal never delivers part of a list.
    result.list = list;
    return result;
}

QStringList ACIndexItems(const std::optional<ACArray> &list)
{
    QStringList items;
    if (list)
        for (const TACEntry &e : *list)
            items.append(QString::fromLatin1(e.IndexText));
    return items;
}

}  // namespace scr
