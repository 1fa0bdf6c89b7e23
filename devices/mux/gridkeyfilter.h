#pragma once

// Helpers of the program pages' PID grids. The key filter: typed characters follow
// the current cell's key mode (FilterKeyPress modes); control keys such as
// Return and Escape still reach the grid and its cell editor.

#include "core/windows/formutils.h"

#include <QFont>
#include <QObject>

#include <functional>

class QLineEdit;
class TImpStringgrid;

namespace mux {

class GridKeyFilter : public QObject {
public:
    explicit GridKeyFilter(QObject *target);
    int mode = KeyFilterDecimal;

    // The filter installed on `target`, or null.
    static GridKeyFilter *of(QObject *target);
    // The filter of `target`, installed when it has none.
    static GridKeyFilter *ensure(QObject *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// "Delete PID" on the grid's current row (DeletePidRow of programpage.h):
// the input column gets its pick list on the first deletion. `updating` is
// held true while the cells are written back. True when a row was deleted.
[[nodiscard]] bool DeleteCurrentPidRow(TImpStringgrid &grid, bool &updating);

// Hands each cell editor of a grid to `setUp` when the grid creates it.
class GridEditorHook : public QObject {
public:
    GridEditorHook(TImpStringgrid *grid, std::function<void(QLineEdit *)> setUp);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(QLineEdit *)> m_setUp;
};

// The cell editors of a PID lookup grid of either multiplexer: the input port
// (column 1) comes from the pick list only, the PIDs (columns 2 and 3) take
// up to four digits; their range is the window's cell-selection check.
void InstallLutCellEditors(TImpStringgrid &grid);
// `font` made small enough that a line of text fits `lineHeight` pixels.
QFont FontFittingLines(QFont font, int lineHeight);

} // namespace mux
