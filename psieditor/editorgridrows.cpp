/*
 * Edits and validates the entry rows of a grid, and checks that each logical cell of a mosaic is
 * one connected area. The row logic is written once against GridCells; the widget overloads wrap
 * the TImpStringgrid in a temporary ImpGridCells, run that logic and then show what was refused.
 * Adding a row validates first, and validation writes trimmed texts back, so an add that
 * validation refuses can still change cells. The texts remembered by MarkCellsLoaded steer the
 * trimming in GridCellText and, for a widget, live in a child object of the grid, so they outlast
 * the wrappers. The mosaic check stands apart: it groups cells by id, searches each group from its
 * first member and hands out the lists once every group passes.
 */
#include "psieditor/editorgridrows.h"

#include "psieditor/descriptorbytes.h"
#include "psieditor/editortexts.h"
#include "psieditor/editorutils.h"
#include "widgets/impstringgrid.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace psieditor {

namespace {

bool Flag(const ColumnFlags &flags, int col)
{
    // The size test lets a page pass fewer flags than the grid has columns; without it a short
    // vector would be read past its end.
    return col >= 0 && static_cast<std::size_t>(col) < flags.size() && flags[static_cast<std::size_t>(col)];
}

// The row is printed as it is, because row 0 holds the titles and entries already count from 1;
// the column counts from 0 and gets 1 added. Column 2 of row 2 reads "NO. 2 Row,NO. 3 Col" and
// then the suffix.
QString GridPlaceMessage(int row, int col, const QString &suffix)
{
    return texts::RowPrefix + QString::number(row) + QLatin1Char(' ') + texts::GridRow + QLatin1Char(',')
        + texts::GridColPrefix + QLatin1Char(' ') + QString::number(col + 1) + QLatin1Char(' ') + texts::GridCol
        + QLatin1Char(' ') + suffix;
}

// Returns -1 in every case, so that ValidateGridRows can show the message, fill the mark and leave
// in one statement. `mark` may be null when the caller does not want the place.
qint16 Refuse(const QString &title, int col, int row, const QString &suffix, const QColor &color,
              GridCellMark *mark)
{
    PSIShowMainMessage(title, GridPlaceMessage(row, col, suffix), TextAsWritten, ButtonsOk, DialogInformation, 0);
    if (mark)
        *mark = {col, row, color};
    return -1;
}

// Empties column 0 as well, so the caller has to write the entry number again afterwards.
void ClearRow(GridCells &grid, int row)
{
    for (int c = 0; c < grid.colCount(); ++c)
        grid.setCell(c, row, QString());
}

// Copies the entry number along with the rest; after a shift the numbers are wrong until
// NumberEntries runs.
void CopyRow(GridCells &grid, int from, int to)
{
    for (int c = 0; c < grid.colCount(); ++c)
        grid.setCell(c, to, grid.cell(c, from));
}

void NumberEntries(GridCells &grid)
{
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(0, r, QString::number(r));
}

// A 1-pixel frame over one cell of a grid's viewport. It removes itself when
// the grid's cells, scroll position or current cell change.
class CellFrame : public QWidget {
public:
    CellFrame(TImpStringgrid *grid, const QModelIndex &index, const QColor &color)
        : QWidget(grid->viewport()), m_color(color)
    {
        // The frame lies on top of the cell, so clicks have to pass through it to reach the grid.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The place is taken once and not followed, which is why scrolling or a change of rows has
        // to remove the frame.
        setGeometry(grid->visualRect(index));
        // Deletion is deferred to the event loop because the frame is still receiving a signal at
        // this point. Several of these signals may arrive before it is gone; repeated deleteLater
        // calls delete it once.
        const auto drop = [this] { deleteLater(); };
        QAbstractItemModel *model = grid->model();
        connect(model, &QAbstractItemModel::dataChanged, this, drop);
        connect(model, &QAbstractItemModel::rowsInserted, this, drop);
        connect(model, &QAbstractItemModel::rowsRemoved, this, drop);
        connect(model, &QAbstractItemModel::modelReset, this, drop);
        connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, drop);
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, drop);
        if (QItemSelectionModel *selection = grid->selectionModel())
            connect(selection, &QItemSelectionModel::currentChanged, this, drop);
        // A child widget created after its parent became visible stays hidden until it is shown
        // explicitly.
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        // With a 1-pixel pen drawRect reaches one pixel beyond the given width and height. In a
        // frame 80 pixels wide the adjusted rectangle covers columns 0 to 79; unadjusted, the
        // right and bottom lines would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor m_color;
};

// Holds a grid widget's loaded cells as the widget's child.
class LoadedCellsHolder : public QObject {
    Q_OBJECT
public:
    // The grid is the QObject parent and so deletes the holder with itself. Q_OBJECT gives the
    // class its own meta-object, which findChild in HolderOf needs to tell it from the grid's
    // other children.
    explicit LoadedCellsHolder(QObject *grid) : QObject(grid) {}
    LoadedCells loaded;
};

// Null until setLoadedCells has run once for this grid. Looking at direct children alone keeps a
// holder deeper in the widget tree from being taken for this grid's own.
LoadedCellsHolder *HolderOf(const TImpStringgrid &grid)
{
    return grid.findChild<LoadedCellsHolder *>(QString(), Qt::FindDirectChildrenOnly);
}

// Member lists of the logical cells in the order the cells are met.
struct MosaicGroup {
    quint8 id = 0;
    // The front member is the group's lowest cell index, since the scan runs upwards and creates
    // the group there; the connectivity search starts from it.
    std::vector<int> members;
};

class MosaicGrid {
public:
    // Keeps a reference to `cells`, which must outlive this object. The cell count is the smaller
    // of cols x rows and the array size, so an 8 x 8 layout over 40 cells covers 40. The product
    // is taken in long long so that it cannot overflow int.
    MosaicGrid(const psi::MosaicCellArray &cells, int cols, int rows)
        : m_cells(cells), m_cols(cols), m_count(std::min<long long>(static_cast<long long>(cols) * rows,
                                                                     static_cast<long long>(cells.size())))
    {
    }
    int count() const { return static_cast<int>(m_count); }
    bool inUse(int i) const { return MosaicCellInUse(m_cells[static_cast<std::size_t>(i)]); }
    quint8 id(int i) const { return MosaicCellLogicalId(m_cells[static_cast<std::size_t>(i)]); }
    // Cells are neighbours when they share an edge; diagonals do not count. Comparing rows and
    // columns rather than indexes keeps the end of one row apart from the start of the next: with
    // 4 columns, cells 3 and 4 are (0,3) and (1,0) and not adjacent. The divisions need m_cols
    // above 0, which CheckMosaicNeighbours ensures.
    bool adjacent(int a, int b) const
    {
        const int ra = a / m_cols, ca = a % m_cols, rb = b / m_cols, cb = b % m_cols;
        return (ra == rb && std::abs(ca - cb) == 1) || (ca == cb && std::abs(ra - rb) == 1);
    }
    int cols() const { return m_cols; }

private:
    const psi::MosaicCellArray &m_cells;
    int m_cols;
    long long m_count;
};

void AddMember(MosaicGroup &group, int cell)
{
    if (std::find(group.members.begin(), group.members.end(), cell) == group.members.end())
        group.members.push_back(cell);
}

// Groups by id alone, so two separate areas with one id land in the same group; that is what lets
// the later search find the break.
std::vector<MosaicGroup> GroupMosaicCells(const MosaicGrid &grid)
{
    std::vector<MosaicGroup> groups;
    for (int i = 0; i < grid.count(); ++i) {
        if (!grid.inUse(i))
            continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const MosaicGroup &g) { return g.id == grid.id(i); });
        if (it == groups.end()) {
            groups.push_back({grid.id(i), {}});
            it = std::prev(groups.end());
        }
        MosaicGroup &group = *it;
        AddMember(group, i);
        // In the last column there is no right neighbour: with 4 columns, i = 3 gives -1 instead
        // of 4, which lies in the next row.
        const int right = i % grid.cols() + 1 < grid.cols() ? i + 1 : -1;
        const int below = i + grid.cols();
        // Neighbours join before the scan reaches them, so members are not in index order, and
        // AddMember has to drop the second meeting. A 3 x 2 layout with a single id gives 0, 1, 3,
        // 2, 4, 5.
        for (const int n : {right, below})
            if (n >= 0 && n < grid.count() && grid.inUse(n) && grid.id(n) == group.id)
                AddMember(group, n);
    }
    return groups;
}

// Depth-first search over the group's members from `from` towards `target`,
// never re-entering the first member.
bool ReachCell(const MosaicGrid &grid, const MosaicGroup &group, int from, int target, std::vector<bool> &visited)
{
    if (grid.adjacent(from, target))
        return true;
    // `visited` runs parallel to the members, not to the cell indexes. Marks stay set when a
    // branch fails, so each member is entered at most once per search and the recursion ends.
    for (std::size_t m = 1; m < group.members.size(); ++m) {
        const int cell = group.members[m];
        if (visited[m] || cell == target || !grid.adjacent(from, cell))
            continue;
        visited[m] = true;
        if (ReachCell(grid, group, cell, target, visited))
            return true;
    }
    return false;
}

// The first member not reachable from the first one; -1 when all are.
int FirstUnconnectedMember(const MosaicGrid &grid, const MosaicGroup &group)
{
    for (std::size_t m = 1; m < group.members.size(); ++m) {
        // Each target needs fresh marks, since those left by the previous search would block paths
        // this one may need.
        std::vector<bool> visited(group.members.size(), false);
        if (!ReachCell(grid, group, group.members.front(), group.members[m], visited))
            return group.members[m];
    }
    return -1;
}

// Both row and column are derived from the index and count from 1: cell 3 in a layout of 4 columns
// is row 1, column 4.
QString NoNeighbourMessage(int cell, int cols)
{
    return texts::MosaicRowPrefix + QString::number(cell / cols + 1) + QLatin1Char(' ') + QLatin1Char(',')
        + texts::MosaicCol + texts::MosaicNo + QLatin1Char(' ') + QString::number(cell % cols + 1)
        + QLatin1Char(' ') + QLatin1Char(' ') + texts::NoLogicalNeighbor;
}

} // namespace

// ---- Loaded cells ----

void LoadedCells::add(int col, const QString &text)
{
    if (col < 0)
        return;
    // Columns may come in any order; growing up to `col` leaves the skipped ones as empty lists.
    if (static_cast<std::size_t>(col) >= m_columns.size())
        m_columns.resize(static_cast<std::size_t>(col) + 1);
    m_columns[static_cast<std::size_t>(col)].append(text);
}

// The whole text must match, blanks included, but its row does not matter: typing a text that was
// loaded elsewhere in the column counts as loaded too.
bool LoadedCells::holds(int col, const QString &text) const
{
    return col >= 0 && static_cast<std::size_t>(col) < m_columns.size()
        && m_columns[static_cast<std::size_t>(col)].contains(text);
}

void MarkCellsLoaded(GridCells &grid)
{
    // Starts from an empty set, so a second call replaces what was remembered instead of adding to
    // it.
    LoadedCells loaded;
    for (int r = 1; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            loaded.add(c, grid.cell(c, r));
    grid.setLoadedCells(std::move(loaded));
}

QString GridCellText(const GridCells &grid, int col, int row)
{
    const QString text = grid.cell(col, row);
    const LoadedCells *loaded = grid.loadedCells();
    // A loaded " News " comes back with its blanks, while a typed " Sport " becomes "Sport". With
    // nothing remembered, every text is trimmed.
    return loaded && loaded->holds(col, text) ? text : TrimBlanks(text);
}

// ---- TableGridCells ----

TableGridCells::TableGridCells(int colCount, int rowCount) : m_colCount(std::max(colCount, 1))
{
    setRowCount(rowCount);
}

void TableGridCells::setRowCount(int count)
{
    // At least two rows are kept, the title and one entry, as the row operations read row 1
    // without asking whether it exists.
    m_rows.resize(static_cast<std::size_t>(std::max(count, 2)));
    for (QStringList &r : m_rows)
        while (r.size() < m_colCount)
            r.append(QString());
}

// A place outside the grid reads as empty, and setCell ignores one, so callers need no range
// checks of their own.
QString TableGridCells::cell(int col, int row) const
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= rowCount())
        return {};
    return m_rows[static_cast<std::size_t>(row)][col];
}

void TableGridCells::setCell(int col, int row, const QString &text)
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= rowCount())
        return;
    m_rows[static_cast<std::size_t>(row)][col] = text;
}

QStringList TableGridCells::row(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[static_cast<std::size_t>(row)] : QStringList();
}

// Sets the whole row: columns beyond the end of `texts` are emptied and surplus texts are dropped.
void TableGridCells::setRow(int row, const QStringList &texts)
{
    for (int c = 0; c < m_colCount; ++c)
        setCell(c, row, c < texts.size() ? texts[c] : QString());
}

// ---- ImpGridCells ----

int ImpGridCells::colCount() const { return m_grid.ColCount(); }
int ImpGridCells::rowCount() const { return m_grid.RowCount(); }
void ImpGridCells::setRowCount(int count) { m_grid.SetRowCount(count); }
QString ImpGridCells::cell(int col, int row) const { return m_grid.Cells(col, row); }
void ImpGridCells::setCell(int col, int row, const QString &text) { m_grid.SetCells(col, row, text); }
int ImpGridCells::currentRow() const { return m_grid.Row(); }

const LoadedCells *ImpGridCells::loadedCells() const
{
    const LoadedCellsHolder *holder = HolderOf(m_grid);
    return holder ? &holder->loaded : nullptr;
}

void ImpGridCells::setLoadedCells(LoadedCells loaded)
{
    LoadedCellsHolder *holder = HolderOf(m_grid);
    if (!holder)
        holder = new LoadedCellsHolder(&m_grid);
    holder->loaded = std::move(loaded);
}

void ImpGridCells::setCurrentRow(int row)
{
    int col = m_grid.Col();
    // A column among the fixed ones cannot be kept, so the first column after them is taken. With
    // one fixed column of four, column 0 becomes 1; if all columns are fixed, the last one is
    // used.
    if (col < m_grid.FixedCols())
        col = std::min(m_grid.FixedCols(), m_grid.ColCount() - 1);
    m_grid.SetCurrentCell(col, row);
}

// ---- Row operations ----

ColumnFlags FlagColumns(int count, std::initializer_list<int> columns)
{
    ColumnFlags f(static_cast<std::size_t>(count), false);
    for (int c : columns)
        f[static_cast<std::size_t>(c)] = true;
    return f;
}

qint16 ValidateGridRows(const QString &title, GridCells &grid, const ColumnFlags &notEmpty,
                        const ColumnFlags &unique, GridCellMark *mark)
{
    // Column 0 is left out because it holds the entry number, which would make an empty entry look
    // filled. The test comes before the required columns are checked, so that an empty loop is not
    // refused.
    QString firstRow;
    for (int c = 1; c < grid.colCount(); ++c)
        firstRow += GridCellText(grid, c, 1);
    if (firstRow.isEmpty() && grid.rowCount() == 2)
        return 1;

    const QString &emptySuffix = grid.rowCount() > 2 ? texts::CannotBeEmptyRows : texts::CannotBeEmptyOneRow;
    for (int r = 1; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.colCount(); ++c) {
            const QString text = GridCellText(grid, c, r);
            // The text goes back into the grid so that what is shown is what will be read. The
            // repeat check depends on it: it compares with the plain cells of earlier rows, which
            // have been rewritten by then.
            if (text != grid.cell(c, r))
                grid.setCell(c, r, text);
            if (Flag(notEmpty, c) && text.isEmpty())
                return Refuse(title, c, r, emptySuffix, MissingCellFrame, mark);
            // The later of two equal rows is the one refused. Two empty texts also count as a
            // repeat when the column is unique but not required.
            if (Flag(unique, c))
                for (int earlier = 1; earlier < r; ++earlier)
                    if (grid.cell(c, earlier) == text)
                        return Refuse(title, c, r, texts::CannotRepeat, RepeatCellFrame, mark);
        }
    }
    return 0;
}

bool AddGridRow(const QString &title, GridCells &grid, int maxRows, const ColumnFlags &notEmpty,
                const ColumnFlags &unique, GridAddReport *report)
{
    if (grid.rowCount() > maxRows) {
        if (report)
            report->limitMessage = texts::ExceedMaxItemLimit + QString::number(maxRows);
        return false;
    }
    GridCellMark mark;
    switch (ValidateGridRows(title, grid, notEmpty, unique, &mark)) {
    case -1:
        if (report)
            report->mark = mark;
        return false;
    case 1:
        grid.setCell(0, 1, QStringLiteral("1"));
        return true;
    default:
        break;
    }
    // Example with entries 1 to 3 and row 2 current: the grid grows to last = 4, rows 3 and 2 move
    // to 4 and 3, and row 2 is emptied. With row 3 current, or with none (-1), the new row 4 is
    // the empty one.
    const int current = grid.currentRow();
    grid.setRowCount(grid.rowCount() + 1);
    const int last = grid.rowCount() - 1;
    if (current >= 1 && current < last - 1) {
        // Copies from the bottom up; the other way round, each row would be overwritten before it
        // was copied.
        for (int r = last; r > current; --r)
            CopyRow(grid, r - 1, r);
        ClearRow(grid, current);
    } else {
        ClearRow(grid, last);
    }
    NumberEntries(grid);
    grid.setCurrentRow(last);
    return true;
}

void DeleteGridRow(GridCells &grid, int row)
{
    const int count = grid.rowCount();
    if (row < 1 || row >= count)
        return;
    if (count == 2) {
        ClearRow(grid, 1);
        grid.setCell(0, 1, QStringLiteral("1"));
        return;
    }
    // Dropping the last entry shifts nothing, so the numbers of the others still hold.
    if (row == count - 1) {
        grid.setRowCount(count - 1);
        return;
    }
    // Copies from the top down, each row being filled from the one below it. Deleting row 2 of
    // entries 1 to 4 moves 3 and 4 up, drops the last row and numbers the rest 1 to 3.
    for (int r = row; r < count - 1; ++r)
        CopyRow(grid, r + 1, r);
    ClearRow(grid, count - 1);
    grid.setRowCount(count - 1);
    NumberEntries(grid);
}

// ---- Widget forms ----

void MarkGridCellsLoaded(TImpStringgrid *grid)
{
    if (!grid)
        return;
    ImpGridCells cells(*grid);
    MarkCellsLoaded(cells);
}

void MarkGridCell(TImpStringgrid *grid, int col, int row, const QColor &color)
{
    if (!grid || !grid->model())
        return;
    // The model holds the entries without the title row, so grid row 1 is model row 0. A place
    // outside the model gives an invalid index and no frame.
    const QModelIndex index = grid->model()->index(row - 1, col);
    if (index.isValid())
        new CellFrame(grid, index, color);
}

qint16 ValidateGridRows(const QString &title, TImpStringgrid *grid, const ColumnFlags &notEmpty,
                        const ColumnFlags &unique)
{
    if (!grid)
        return -1;
    ImpGridCells cells(*grid);
    GridCellMark mark;
    const qint16 result = ValidateGridRows(title, cells, notEmpty, unique, &mark);
    // The frame is made after validation has finished, since a cell written while it stood would
    // remove it again.
    if (result < 0)
        MarkGridCell(grid, mark.col, mark.row, mark.color);
    return result;
}

bool AddGridRow(const QString &title, TImpStringgrid *grid, int maxRows, const ColumnFlags &notEmpty,
                const ColumnFlags &unique)
{
    if (!grid)
        return false;
    ImpGridCells cells(*grid);
    GridAddReport report;
    const bool added = AddGridRow(title, cells, maxRows, notEmpty, unique, &report);
    if (!report.limitMessage.isEmpty())
        QMessageBox::information(grid, QString(), report.limitMessage);
    if (report.mark)
        MarkGridCell(grid, report.mark->col, report.mark->row, report.mark->color);
    return added;
}

void DeleteGridRow(TImpStringgrid *grid, int row)
{
    if (!grid)
        return;
    ImpGridCells cells(*grid);
    DeleteGridRow(cells, row);
}

// ---- Mosaic ----

bool MosaicCellInUse(const psi::TMosaicCell &cell) { return cell.head[1] != 0; }
// The id of an unused cell can be read too, so GroupMosaicCells tests MosaicCellInUse first;
// otherwise unused cells would form groups of their own.
quint8 MosaicCellLogicalId(const psi::TMosaicCell &cell) { return cell.head[2]; }

int CheckMosaicNeighbours(const psi::MosaicCellArray &cells, psi::MosaicLogicalArray &logical, int cols, int rows)
{
    // A layout without cells counts as passed and yields an empty list; leaving here also keeps a
    // zero column count out of the divisions.
    if (cols <= 0 || rows <= 0) {
        logical.clear();
        return -1;
    }
    const MosaicGrid grid(cells, cols, rows);
    const std::vector<MosaicGroup> groups = GroupMosaicCells(grid);
    for (const MosaicGroup &group : groups) {
        const int cell = FirstUnconnectedMember(grid, group);
        if (cell >= 0) {
            PSIShowMainMessage(QString(), NoNeighbourMessage(cell, cols), TextAsWritten, ButtonsOk,
                               DialogInformation, 0);
            return cell;
        }
    }
    // Built aside and moved over at the end, after all groups have passed, so a refusal leaves the
    // caller's list as it was.
    psi::MosaicLogicalArray result;
    for (const MosaicGroup &group : groups) {
        psi::TMosaicLogical entry;
        entry.logicalCellId = group.id;
        for (const int m : group.members)
            entry.elementaryCellIds.push_back(static_cast<uint8_t>(m));
        result.push_back(std::move(entry));
    }
    logical = std::move(result);
    return -1;
}

} // namespace psieditor

#include "editorgridrows.moc"
