#pragma once

// Entry-grid row operations of the item editor (row 0 titles, column 0 the
// entry number, at least one entry row; one empty entry row is an empty
// loop) and the connectivity check of a mosaic descriptor's logical cells.
//
// The operations work on the GridCells interface; TableGridCells holds cells
// without any widget, ImpGridCells binds a TImpStringgrid.

#include "psi/editordefaults.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class TImpStringgrid;

namespace psieditor {

// The texts a page put into a grid's entry cells when it showed a stored
// item, one list per column. A cell whose text is among its column's loaded
// texts still reads as loaded (rows may have moved since).
class LoadedCells {
public:
    void add(int col, const QString &text);
    bool holds(int col, const QString &text) const;

private:
    std::vector<QStringList> m_columns;
};

// Cells addressed (column, row), row 0 being the title row.
class GridCells {
public:
    virtual ~GridCells() = default;
    virtual int colCount() const = 0;
    virtual int rowCount() const = 0;     // title row included
    virtual void setRowCount(int count) = 0;
    virtual QString cell(int col, int row) const = 0;
    virtual void setCell(int col, int row, const QString &text) = 0;
    virtual int currentRow() const = 0;   // -1 when none
    virtual void setCurrentRow(int row) = 0;
    // What MarkCellsLoaded remembered last; nothing before.
    virtual const LoadedCells *loadedCells() const = 0;
    virtual void setLoadedCells(LoadedCells loaded) = 0;
};

// A page calls this after it filled the grid from a stored item: a cell that
// still reads as loaded then goes back untouched, an edited one loses only
// its leading and trailing blanks (GridCellText).
void MarkCellsLoaded(GridCells &grid);
// A cell's text as its codec is to read it.
QString GridCellText(const GridCells &grid, int col, int row);

// Plain cell storage; a grown row is empty.
class TableGridCells : public GridCells {
public:
    TableGridCells(int colCount, int rowCount);
    int colCount() const override { return m_colCount; }
    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    void setRowCount(int count) override;
    QString cell(int col, int row) const override;
    void setCell(int col, int row, const QString &text) override;
    int currentRow() const override { return m_currentRow; }
    void setCurrentRow(int row) override { m_currentRow = row; }
    const LoadedCells *loadedCells() const override { return m_loaded ? &*m_loaded : nullptr; }
    void setLoadedCells(LoadedCells loaded) override { m_loaded = std::move(loaded); }
    // Texts of one row, all columns.
    QStringList row(int row) const;
    void setRow(int row, const QStringList &texts);

private:
    int m_colCount;
    std::vector<QStringList> m_rows;
    int m_currentRow = 1;
    std::optional<LoadedCells> m_loaded;
};

// A TImpStringgrid seen as GridCells; the current column is kept when the
// current row changes.
class ImpGridCells : public GridCells {
public:
    explicit ImpGridCells(TImpStringgrid &grid) : m_grid(grid) {}
    int colCount() const override;
    int rowCount() const override;
    void setRowCount(int count) override;
    QString cell(int col, int row) const override;
    void setCell(int col, int row, const QString &text) override;
    int currentRow() const override;
    void setCurrentRow(int row) override;
    // Kept with the grid widget, so every ImpGridCells over it sees them.
    const LoadedCells *loadedCells() const override;
    void setLoadedCells(LoadedCells loaded) override;

private:
    TImpStringgrid &m_grid;
};

// Frame colours of a refused cell.
inline const QColor MissingCellFrame{128, 0, 128};  // purple: required cell empty
inline const QColor RepeatCellFrame{166, 202, 240}; // light blue: repeated text

// The cell a refusal points at and the colour to frame it with.
struct GridCellMark {
    int col = -1;
    int row = -1;
    QColor color;
};

// One flag per grid column (index = column); missing entries count as false.
using ColumnFlags = std::vector<bool>;
// `count` flags, set at the listed columns.
ColumnFlags FlagColumns(int count, std::initializer_list<int> columns);

// -1: a required cell is empty or a unique column repeats (after the message
// through the main window, titled `title`); 0: every entry row passes;
// 1: the only entry row is empty. Each cell is set to its GridCellText on
// the way.
qint16 ValidateGridRows(const QString &title, GridCells &grid, const ColumnFlags &notEmpty,
                        const ColumnFlags &unique, GridCellMark *mark = nullptr);

// What AddGridRow did apart from its result.
struct GridAddReport {
    QString limitMessage;             // set when the row limit refused the add
    std::optional<GridCellMark> mark; // set when validation refused the add
};

// Adds an empty entry row at the current row's place (or at the end when the
// last row is current) after the grid validates; numbers the entries and
// makes the last row current. The empty only row is numbered "1" instead.
// False when the grid already has more than maxRows rows (title included)
// or a row does not validate. The limit refusal is reported in `report`
// only: it is the caller's own box.
[[nodiscard]] bool AddGridRow(const QString &title, GridCells &grid, int maxRows, const ColumnFlags &notEmpty,
                const ColumnFlags &unique, GridAddReport *report = nullptr);

// Removes entry row `row` (the only entry is emptied and numbered "1"
// instead); rows outside the entries are ignored.
void DeleteGridRow(GridCells &grid, int row);

// The widget forms: refusals are shown (the limit in a local information
// box) and the refused cell is framed until the grid next repaints it.
qint16 ValidateGridRows(const QString &title, TImpStringgrid *grid, const ColumnFlags &notEmpty,
                        const ColumnFlags &unique);
bool AddGridRow(const QString &title, TImpStringgrid *grid, int maxRows, const ColumnFlags &notEmpty,
                const ColumnFlags &unique);
void DeleteGridRow(TImpStringgrid *grid, int row);
// MarkCellsLoaded over the widget's cells.
void MarkGridCellsLoaded(TImpStringgrid *grid);
// Draws a 1-pixel frame around a grid cell; it goes with the next change of
// the grid's cells, scroll position or current cell.
void MarkGridCell(TImpStringgrid *grid, int col, int row, const QColor &color);

// A mosaic cell's in-use flag and logical cell id.
bool MosaicCellInUse(const psi::TMosaicCell &cell);
quint8 MosaicCellLogicalId(const psi::TMosaicCell &cell);

// -1 when every logical cell is one connected area of elementary cells, and
// `logical` then lists the logical cells with their elementary cells.
// Otherwise the index (row x cols + column) of the first elementary cell that
// is not connected to its logical cell's first cell, after the message
// "RowNO. r ,ColNO. c  No Logical Neighbor!"; `logical` is then unchanged.
int CheckMosaicNeighbours(const psi::MosaicCellArray &cells, psi::MosaicLogicalArray &logical, int cols,
                          int rows);

} // namespace psieditor
