/*
 * Draws coloured frames over grid cells and supports the editing of grids whose first column
 * numbers the rows. A frame is a child widget of the grid's viewport, placed once, so adding or
 * moving a row clears the frames. HeldLutGrid remembers the cells as last drawn, which lets a
 * later read-back tell whether they have changed since.
 */
#include "devices/mux/gridcellframes.h"

#include "core/windows/devicewindowroutines.h"
#include "widgets/impstringgrid.h"

#include <QFrame>

namespace mux {

GridCellFrames::~GridCellFrames() { clear(); }

void GridCellFrames::frame(TImpStringgrid &grid, const CellFrame &frame)
{
    m_frames.push_back(frame);
    auto *box = new QFrame(grid.viewport());
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setStyleSheet(QStringLiteral("border: 2px solid %1; background: transparent;").arg(frame.colour.name()));
    // Grid rows count the header as 0, the model does not: grid row 1 is model row 0.
    box->setGeometry(grid.visualRect(grid.model()->index(frame.row - 1, frame.col)));
    box->show();
    m_boxes.emplace_back(box);
}

void GridCellFrames::clear()
{
    m_frames.clear();
    // The viewport may have deleted its boxes already; the QPointer is then null, and deleting
    // null does nothing.
    for (const QPointer<QFrame> &box : m_boxes)
        delete box.data();
    m_boxes.clear();
}

void AddLutGridRow(TImpStringgrid &grid, GridCellFrames &frames, const QString &name, int maxRows,
                   const std::function<bool(const QList<QStringList> &rows)> &ownersAccept)
{
    frames.clear();
    if (ownersAccept && !ownersAccept(GridCells(grid)))
        return;
    // What the check decided shows on the grid: the new current row, or the
    // refused cell framed.
    (void)CheckGridItemLimit(name, grid, maxRows, {false, true, true, true}, {false, false, true, true}, 0b1110);
    if (const auto mark = grid.MarkedCell()) {
        // The window keeps its own overlay frame; one frame is drawn.
        frames.frame(grid, {mark->col, mark->row, mark->colour});
        grid.ClearMark();
    }
}

void EnableLutRowMoving(TImpStringgrid &grid, GridCellFrames &frames)
{
    grid.SetRowMoving(true);
    // `frames` is captured by reference and so must live as long as the grid can emit the signal.
    QObject::connect(&grid, &TImpStringgrid::OnRowMoved, &grid, [&grid, &frames] {
        frames.clear();
        for (int r = 1; r < grid.RowCount(); ++r)
            grid.SetCells(0, r, QString::number(r));
    });
}

bool HeldLutGrid::readBack(const TImpStringgrid &grid, const std::function<void()> &draw, bool showsRead)
{
    if (GridCells(grid) != m_drawn && !showsRead)
        return false;
    draw();
    // Taken from the grid after drawing, so the next comparison is against the cells as the grid
    // returns them.
    m_drawn = GridCells(grid);
    return true;
}

} // namespace mux
