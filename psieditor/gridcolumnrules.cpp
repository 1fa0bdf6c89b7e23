/*
 * Copies a page's table of column rules into the cell rules of the grid's columns, where the grid
 * applies them. Columns and rules pair by index, and the shorter list ends the loop.
 */
#include "psieditor/gridcolumnrules.h"

#include "psieditor/editortexts.h"
#include "widgets/impstringgrid.h"

namespace psieditor {

GridColumnRule AlnumColumn(qint16 keyMode, int length)
{
    return {keyMode, length, QStringLiteral("[0-9A-Za-z]{0,%1}").arg(length)};
}

void SetGridColumnRules(TImpStringgrid &grid, const GridColumnRules &rules)
{
    for (int c = 0; c < grid.ColCount() && std::size_t(c) < rules.size(); ++c) {
        const GridColumnRule &r = rules[std::size_t(c)];
        TImpColumn &column = *grid.Columns()[c];
        TImpCellRule rule = column.CellRule();
        rule.keyMode = r.keyMode;
        rule.maxLength = r.maxLength;
        rule.mask = r.mask;
        rule.hasRange = r.maxValue >= 0;
        if (rule.hasRange) {
            // The limit is read in the base of the typed digits: for a 13-bit field with maxValue
            // 8191, 1FFF passes in hex and 2000 does not.
            rule.base = r.keyMode == KeyFilterKindHex ? 16 : 10;
            rule.minValue = 0;
            rule.maxValue = r.maxValue;
            rule.message = QStringLiteral("NO. %1 ") + texts::RowErrorDataFormat;
            rule.show = [](const QString &title, const QString &text) {
                (void)PSIShowMainMessage(title, text, TextAsWritten, ButtonsOk, DialogInformation);
            };
        }
        column.SetCellRule(rule);
    }
}

} // namespace psieditor
