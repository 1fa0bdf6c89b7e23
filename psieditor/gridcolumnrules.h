#pragma once

// The column rules of the item editor's entry grids: what each column's cells
// take (key filter, maximum length, mask). A page states its grid's rules in
// one table and hands it to SetGridColumnRules; nothing else in a page checks
// what is typed into a cell.

#include "psieditor/editorutils.h"

#include <QString>
#include <QtGlobal>

#include <vector>

class TImpStringgrid;

namespace psieditor {

// A key mode outside 0-5: every typed key passes.
inline constexpr qint16 ColumnEveryKey = -1;

struct GridColumnRule {
    qint16 keyMode = ColumnEveryKey; // FilterEditKey mode (0 takes Backspace only)
    int maxLength = 0;               // characters; 0 no limit
    QString mask;                    // pattern the whole text matches; empty none
    // The largest value the field's bits hold, read in the key mode's base
    // (hex or decimal); -1: no range. A larger value is refused on commit
    // with "NO. <row> Row Error Data Format!" rather than cut to its bits.
    qint64 maxValue = -1;

    friend bool operator==(const GridColumnRule &, const GridColumnRule &) = default;
};
using GridColumnRules = std::vector<GridColumnRule>; // index = column

// Edit masks as patterns: "A"/"a" a letter or digit, "0" a digit. A cell
// may stay empty (the grid checks decide about empty cells), so the masks
// take up to their length.
inline const QString MaskA = QStringLiteral("[0-9A-Za-z]{0,1}");
inline const QString MaskAA = QStringLiteral("[0-9A-Za-z]{0,2}");
inline const QString MaskAAA = QStringLiteral("[0-9A-Za-z]{0,3}");
inline const QString MaskAAAA = QStringLiteral("[0-9A-Za-z]{0,4}");
inline const QString Mask0 = QStringLiteral("[0-9]{0,1}");
inline const QString Mask00 = QStringLiteral("[0-9]{0,2}");

// A column that only filters typed keys.
inline GridColumnRule KeyColumn(qint16 keyMode) { return {keyMode, 0, QString()}; }
// A column of `length` letters or digits under a key mode, with its mask.
GridColumnRule AlnumColumn(qint16 keyMode, int length);

// Gives every column of `grid` its rule; the grid's cell editor holds it
// while typing, on paste and on commit, and for the first key that opens it.
void SetGridColumnRules(TImpStringgrid &grid, const GridColumnRules &rules);

} // namespace psieditor
