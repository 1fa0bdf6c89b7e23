// The access-criteria list of the scrambler as grid rows: filling, adding
// and deleting rows, and turning the rows back into an AC list.
#pragma once

#include "core/windows/devicewindowroutines.h"
#include "devices/scrambler/scrblocks.h"

#include <QColor>
#include <optional>

namespace scr {

// The length limits of an entry's index text and data bytes.
struct ACLimits {
    int indexSize = ACIndexTextSize;
    int dataSize = ACDataSize;
};
inline constexpr ACLimits ScrACLimits{ACIndexTextSize, ACDataSize};

// Row 0 holds the titles; column 0 the row number, 1 the AC index, 2 the
// data as hex. A list without entries is one empty row numbered "1".
GridRows ACRowsOf(const ACArray &list, const ACLimits &limits = ScrACLimits);
void RenumberRows(GridRows &rows);

struct RowEdit {
    bool ok = true;
    QString message;      // "Add" refused
    int currentRow = -1;  // the row to make current afterwards
    int changedRow = 0;   // the row inserted or removed (a reset removes row 1)
};
RowEdit AddACRow(GridRows &rows, int currentRow);
RowEdit DeleteACRow(GridRows &rows, int currentRow);
// A row dragged from entry row `from` to entry row `to` (both from 1).
void MoveACRow(GridRows &rows, int from, int to);

struct ACStore {
    bool ok = true;
    std::optional<ACArray> list;  // nothing: no list
    QString message;
    int row = 0, col = 0;         // the refused cell
    QColor frame;
    bool clearCell = false;
};
ACStore StoreACRows(const GridRows &rows, const ACLimits &limits = ScrACLimits);
// The "AC Index" texts of the entry rows, in row order (none for no list).
QStringList ACIndexItems(const std::optional<ACArray> &list);

}  // namespace scr
