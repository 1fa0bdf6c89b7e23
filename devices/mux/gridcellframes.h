#pragma once

// Framed cells of the multiplexer windows' PID grids: a refused value (red),
// a PID conflict (purple) or the selected cell gets a coloured border drawn
// as a small overlay on the grid's viewport, until the next clear.

#include <QColor>
#include <QString>
#include <QPointer>

#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

class QFrame;
class TImpStringgrid;

namespace mux {

// A grid cell to frame; `row` counts the title row as 0.
struct CellFrame {
    int col = 0;
    int row = 0;
    QColor colour;
};

class GridCellFrames {
public:
    GridCellFrames() = default;
    GridCellFrames(const GridCellFrames &) = delete;
    GridCellFrames &operator=(const GridCellFrames &) = delete;
    ~GridCellFrames();

    void frame(TImpStringgrid &grid, const CellFrame &frame);
    void clear();
    // The cells framed since the last clear, in order.
    const std::vector<CellFrame> &frames() const { return m_frames; }

private:
    std::vector<CellFrame> m_frames;
    std::vector<QPointer<QFrame>> m_boxes;
};

// "Add" on a lookup grid: the row limit and cell checks of the lookup
// tables (InputPort, Input PID and Output PID required, a repeated
// port/PID row refused), the refused cell framed in the check's colour.
// `frames` is cleared first. `ownersAccept`, given the grid's rows, tells
// a row onto another owner's output PID and gives false: nothing is added.
void AddLutGridRow(TImpStringgrid &grid, GridCellFrames &frames, const QString &name, int maxRows,
                   const std::function<bool(const QList<QStringList> &rows)> &ownersAccept = {});

// Row moving on a lookup grid: a row dragged by its number cell takes its
// cells to the new place; as after a deletion, the numbers count from 1 again
// and `frames` is cleared. `frames` outlives the grid's rows being moved (both
// belong to the window).
void EnableLutRowMoving(TImpStringgrid &grid, GridCellFrames &frames);

// A lookup grid drawn from the lookup table the window holds as the
// device's. After a step that did not go through, the window holds the
// table read back from the device (another console may have changed it):
// the grid shows that table, unless the operator typed into the grid since
// it was last drawn, whose rows then stay for the next Apply.
class HeldLutGrid {
public:
    // The grid shows `rows` (GridCells) as the table the window holds: drawn
    // from it, or sent as shown and taken by the device.
    void drew(const QList<QStringList> &rows) { m_drawn = rows; }
    // The window took the table read back: `draw` shows it on `grid` unless
    // the grid holds rows typed since the last drawing, other than rows that
    // read as that table (`showsRead`). True when drawn.
    bool readBack(const TImpStringgrid &grid, const std::function<void()> &draw, bool showsRead = false);
private:
    QList<QStringList> m_drawn;
};

} // namespace mux
