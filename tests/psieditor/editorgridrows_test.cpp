/*
 * Checks the row rules behind the editor's table grids, the loaded-text rule for grid cells and
 * memos, and the neighbour check for mosaic cells. Most grid tests build a TableGridCells with a
 * title row in row 0, run one operation on it, and compare the entry rows, the return value and
 * the message boxes caught by the fixture's sink. Validation sits under adding: a grid that fails
 * it gets no new row. A few tests repeat the rules on real widgets, which need an application
 * object first. The mosaic tests turn a flat list of ids into cells and check which groups hang
 * together.
 */
#include "psieditor/editorgridrows.h"
#include "psieditor/pagecontrols.h"

#include "core/messages/mainmessages.h"
#include "widgets/impstringgrid.h"
#include "tests/psieditor/support/sinktest.h"
#include "tests/psieditor/support/widgetapp.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <vector>

using namespace psieditor;
using namespace psieditortest;

namespace {

class GridRows : public SinkTest {
protected:
    // Gives the texts of the caught boxes in order, so a test can compare the whole list at once
    // and notice an extra box as well as a wrong one.
    QStringList messages() const
    {
        QStringList out;
        for (const auto &b : sink.boxes)
            out << b.Text;
        return out;
    }
};

// Row 0 is the title row; `rows` are the entry rows.
TableGridCells Grid(int cols, const std::vector<QStringList> &rows, int current = 1)
{
    // One row more than the entries, because row 0 holds the titles. Entry r of the list therefore
    // lands in grid row r + 1.
    TableGridCells g(cols, static_cast<int>(rows.size()) + 1);
    for (int c = 0; c < cols; ++c)
        g.setCell(c, 0, QStringLiteral("T%1").arg(c));
    for (std::size_t r = 0; r < rows.size(); ++r)
        g.setRow(static_cast<int>(r) + 1, rows[r]);
    g.setCurrentRow(current);
    return g;
}

// Leaves the title row out, so the result compares directly with the entry lists the tests write
// down.
std::vector<QStringList> Entries(const TableGridCells &g)
{
    std::vector<QStringList> out;
    for (int r = 1; r < g.rowCount(); ++r)
        out.push_back(g.row(r));
    return out;
}

QStringList Row(std::initializer_list<const char *> cells)
{
    QStringList out;
    for (const char *c : cells)
        out << QString::fromUtf8(c);
    return out;
}

// Column 0 holds the row number and is exempt from both checks; the flags apply to the two data
// columns.
const ColumnFlags kAll3{false, true, true};
const ColumnFlags kNone3{false, false, false};

} // namespace

TEST_F(GridRows, ValidateTable)
{
    struct Case {
        const char *name;
        std::vector<QStringList> rows;
        ColumnFlags notEmpty;
        ColumnFlags unique;
        qint16 result;
        QString message;
        int col, row;
        QColor color;
    };
    // Result 0 means accepted, 1 means the single entry row has no data, and -1 means refused with
    // a box and a mark. Messages count columns from 1 while the mark counts from 0, so mark column
    // 2 reads "NO. 3 Col". Rows need no shift, because the title row takes index 0. The wording
    // for a missing cell differs between one entry row and several, and a flag list shorter than
    // the grid leaves the remaining columns unchecked.
    const std::vector<Case> cases = {
        {"only row empty", {Row({"1", " ", ""})}, kAll3, kAll3, 1, {}, -1, -1, {}},
        {"all filled", {Row({"1", "a", "b"}), Row({"2", "c", "d"})}, kAll3, kAll3, 0, {}, -1, -1, {}},
        {"required empty, several rows",
         {Row({"1", "a", "b"}), Row({"2", "c", ""})}, kAll3, kNone3, -1,
         QStringLiteral("NO. 2 Row,NO. 3 Col Cannot Be Empty!"), 2, 2, MissingCellFrame},
        {"required empty, one row", {Row({"1", "", "b"})}, kAll3, kNone3, -1,
         QStringLiteral("NO. 1 Row,NO. 2 Col Cannot BeEmpty"), 1, 1, MissingCellFrame},
        {"repeat", {Row({"1", "a", "b"}), Row({"2", "c", "d"}), Row({"3", "a", "e"})}, kNone3,
         ColumnFlags{false, true, false}, -1, QStringLiteral("NO. 3 Row,NO. 2 Col Can not Repeat!"), 1, 3,
         RepeatCellFrame},
        {"repeat after trimming", {Row({"1", "a", "b"}), Row({"2", " a ", "d"})}, kNone3,
         ColumnFlags{false, true, false}, -1, QStringLiteral("NO. 2 Row,NO. 2 Col Can not Repeat!"), 1, 2,
         RepeatCellFrame},
        {"two empty cells repeat", {Row({"1", "a", ""}), Row({"2", "b", ""})}, kNone3, kAll3, -1,
         QStringLiteral("NO. 2 Row,NO. 3 Col Can not Repeat!"), 2, 2, RepeatCellFrame},
        {"case matters", {Row({"1", "a", "b"}), Row({"2", "A", "B"})}, kNone3, kAll3, 0, {}, -1, -1, {}},
        {"short flag lists", {Row({"1", "", ""}), Row({"2", "", ""})}, ColumnFlags{}, ColumnFlags{false}, 0, {},
         -1, -1, {}},
    };
    for (const Case &c : cases) {
        // The sink is shared by all cases, so boxes from an earlier one would break the count of
        // exactly one below.
        sink.boxes.clear();
        TableGridCells g = Grid(3, c.rows);
        GridCellMark mark;
        EXPECT_EQ(ValidateGridRows(QStringLiteral("VBIData"), g, c.notEmpty, c.unique, &mark), c.result) << c.name;
        // An empty expected message stands for results 0 and 1, both silent. The mark is not
        // compared then, so the -1 positions in those cases are fillers.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(sink.boxes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sink.boxes.size(), 1u) << c.name;
        EXPECT_EQ(sink.boxes[0].Text, c.message) << c.name;
        EXPECT_EQ(sink.boxes[0].Title, QStringLiteral("VBIData"));
        EXPECT_EQ(sink.boxes[0].TextFlag, 1);
        EXPECT_EQ(sink.boxes[0].Buttons, 2);
        EXPECT_EQ(sink.boxes[0].DialogType, 0);
        EXPECT_EQ(mark.col, c.col) << c.name;
        EXPECT_EQ(mark.row, c.row) << c.name;
        EXPECT_EQ(mark.color, c.color) << c.name;
    }
}

TEST_F(GridRows, ValidationTrimsCellsInPlaceEvenWhenALaterCellFails)
{
    TableGridCells g = Grid(3, {Row({"1", " 0x1F ", "b"}), Row({"2", "c", ""})});
    EXPECT_EQ(ValidateGridRows(QStringLiteral("T"), g, kAll3, kNone3), -1);
    // Cell (1, 1) comes before the empty cell (2, 2) that causes the refusal and is already
    // trimmed by then. A caller can't take -1 to mean that the grid is untouched.
    EXPECT_EQ(g.cell(1, 1), QStringLiteral("0x1F"));
}

// A cell that still reads as loaded goes back whole (blanks, control bytes,
// 0x85 and 0xA0 kept), also after the rows moved; an edited cell loses its
// blanks only.
TEST_F(GridRows, LoadedCellsGoBackWholeEditedOnesLoseBlanksOnly)
{
    const QString stored = QStringLiteral("\x0B") + QStringLiteral(" Caf\u00e9 ") + QChar(0xA0);
    const QString blanks = QStringLiteral("   ");
    TableGridCells g = Grid(3, {Row({"1", "x", "y"}), {QStringLiteral("2"), stored, blanks}});
    MarkCellsLoaded(g);
    // Moves the stored texts from row 2 to row 1. The loaded state has to travel with the row; if
    // it stayed with the position, the stored text would be trimmed and the blank cell refused as
    // empty.
    DeleteGridRow(g, 1);
    ASSERT_EQ(ValidateGridRows(QStringLiteral("T"), g, kAll3, kNone3), 0);
    EXPECT_EQ(g.cell(1, 1), stored);
    EXPECT_EQ(g.cell(2, 1), blanks) << "a loaded blank text is a stored value, not an empty cell";

    // The outer spaces go, but the tab and 0x0B stay. QString::trimmed would remove those too, so
    // it can't replace the trimming used here.
    g.setCell(1, 1, QStringLiteral(" \tnew\x0B "));
    g.setCell(2, 1, QStringLiteral(" y "));
    ASSERT_EQ(ValidateGridRows(QStringLiteral("T"), g, kAll3, kNone3), 0);
    EXPECT_EQ(g.cell(1, 1), QStringLiteral("\tnew\x0B"));
    EXPECT_EQ(g.cell(2, 1), QStringLiteral("y"));

    // This grid was not marked as loaded, so the same blanks now count as typed, and the single
    // row is reported as empty.
    TableGridCells fresh = Grid(3, {{QStringLiteral("1"), blanks, blanks}});
    EXPECT_EQ(ValidateGridRows(QStringLiteral("T"), fresh, kAll3, kNone3), 1) << "typed blanks are an empty row";
}

TEST_F(GridRows, WidgetGridKeepsItsLoadedCellsForEveryView)
{
    // Qt aborts when a widget is constructed without a QApplication, so this check has to come
    // before the grid is created.
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    TImpStringgrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(2);
    const QString stored = QStringLiteral("\tAB ");
    grid.SetCells(0, 1, QStringLiteral("1"));
    grid.SetCells(1, 1, stored);
    grid.SetCells(2, 1, QStringLiteral(" C "));
    // Marking comes after the cells are filled and before the edit. Column 1 still matches its
    // marked text and keeps its trailing space, while column 2 differs and is trimmed to "D\t".
    MarkGridCellsLoaded(&grid);
    grid.SetCells(2, 1, QStringLiteral(" D\t "));
    ASSERT_EQ(ValidateGridRows(QStringLiteral("T"), &grid, kAll3, kNone3), 0);
    EXPECT_EQ(grid.Cells(1, 1), stored);
    EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("D\t"));
}

TEST_F(GridRows, MemoLeftAsLoadedHandsBackTheStoredText)
{
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    QPlainTextEdit memo;
    // QPlainTextEdit turns "\r\n" and "\r" into plain line breaks, so the stored text can't be
    // recovered from the widget's content alone. QStringLiteral counts an embedded NUL in the
    // length, so the last text really ends in one.
    for (const QString &stored : {QStringLiteral("line\nnext "), QStringLiteral("a\r\nb\rc\x0B"),
                                  QStringLiteral(" \x0Bpadded\x00")}) {
        ShowLoadedMemoText(&memo, stored);
        EXPECT_EQ(MemoText(&memo), stored) << qPrintable(stored.toUtf8().toHex(' '));
    }
    // New text in the same memo must displace the remembered one. Outer spaces are removed, while
    // the tab and the line break remain.
    memo.setPlainText(QStringLiteral("  \tedited\n  "));
    EXPECT_EQ(MemoText(&memo), QStringLiteral("\tedited\n"));
    QPlainTextEdit never;
    never.setPlainText(QStringLiteral(" typed "));
    EXPECT_EQ(MemoText(&never), QStringLiteral("typed"));
}

TEST_F(GridRows, AddOnTheEmptyOnlyRowNumbersIt)
{
    TableGridCells g = Grid(3, {Row({"", "", ""})});
    EXPECT_TRUE(AddGridRow(QStringLiteral("T"), g, 10, kAll3, kAll3));
    // Still the title and one entry: the empty row is numbered and used instead of a second one
    // being added.
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.cell(0, 1), QStringLiteral("1"));
}

TEST_F(GridRows, AddInTheMiddleInsertsAtTheCurrentRow)
{
    TableGridCells g = Grid(3, {Row({"1", "a", "x"}), Row({"2", "b", "y"}), Row({"3", "c", "z"})}, 2);
    EXPECT_TRUE(AddGridRow(QStringLiteral("T"), g, 10, kAll3, kAll3));
    const std::vector<QStringList> want{Row({"1", "a", "x"}), Row({"2", "", ""}), Row({"3", "b", "y"}),
                                        Row({"4", "c", "z"})};
    EXPECT_EQ(Entries(g), want);
    // The current row moves to the last row, 4, and not to the inserted row 2.
    EXPECT_EQ(g.currentRow(), 4);
}

TEST_F(GridRows, AddOnTheLastRowAppends)
{
    TableGridCells g = Grid(3, {Row({"1", "a", "x"}), Row({"2", "b", "y"})}, 2);
    EXPECT_TRUE(AddGridRow(QStringLiteral("T"), g, 10, kAll3, kAll3));
    const std::vector<QStringList> want{Row({"1", "a", "x"}), Row({"2", "b", "y"}), Row({"3", "", ""})};
    EXPECT_EQ(Entries(g), want);
    EXPECT_EQ(g.currentRow(), 3);
}

TEST_F(GridRows, AddStopsAtTheRowLimit)
{
    // With 126 entries one more fits exactly; with 127 the add is refused. The values v1, v2 and
    // so on differ, so validation can't be the reason for the refusal.
    for (const int entries : {126, 127}) {
        std::vector<QStringList> rows;
        for (int i = 1; i <= entries; ++i)
            rows.push_back({QString::number(i), QStringLiteral("v%1").arg(i)});
        TableGridCells g = Grid(2, rows, entries);
        GridAddReport report;
        const bool added = AddGridRow(QStringLiteral("T"), g, 127, {false, true}, {false, true}, &report);
        EXPECT_EQ(added, entries == 126);
        EXPECT_EQ(g.rowCount() - 1, 127);
        EXPECT_EQ(report.limitMessage, entries == 127 ? QStringLiteral("Exceed MaxItem Limit 127") : QString());
    }
    EXPECT_TRUE(sink.boxes.empty()); // the limit box is the caller's own
}

TEST_F(GridRows, AddRefusedByValidationAddsNothing)
{
    TableGridCells g = Grid(3, {Row({"1", "a", "b"}), Row({"2", "c", ""})}, 1);
    GridAddReport report;
    EXPECT_FALSE(AddGridRow(QStringLiteral("Subtitling"), g, 10, kAll3, kNone3, &report));
    EXPECT_EQ(g.rowCount(), 3);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("NO. 2 Row,NO. 3 Col Cannot Be Empty!")});
    ASSERT_TRUE(report.mark);
    EXPECT_EQ(report.mark->color, MissingCellFrame);
}

TEST_F(GridRows, DeleteCases)
{
    {
        // Deleting the single entry empties its data cells but keeps the row and its number, so
        // the grid does not shrink to the title row alone.
        TableGridCells g = Grid(3, {Row({"1", "a", "b"})});
        DeleteGridRow(g, 1);
        EXPECT_EQ(Entries(g), std::vector<QStringList>{Row({"1", "", ""})});
    }
    {
        TableGridCells g = Grid(3, {Row({"1", "a", "b"}), Row({"2", "c", "d"})});
        DeleteGridRow(g, 2);
        EXPECT_EQ(Entries(g), std::vector<QStringList>{Row({"1", "a", "b"})});
    }
    {
        TableGridCells g = Grid(3, {Row({"1", "a", "b"}), Row({"2", "c", "d"}), Row({"3", "e", "f"})});
        DeleteGridRow(g, 1);
        const std::vector<QStringList> want{Row({"1", "c", "d"}), Row({"2", "e", "f"})};
        EXPECT_EQ(Entries(g), want);
    }
    {
        TableGridCells g = Grid(3, {Row({"1", "a", "b"})});
        // Row 0 is the title, 2 is past the end and -1 is no row at all; each request leaves the
        // grid as it was.
        for (const int outside : {0, 2, -1})
            DeleteGridRow(g, outside);
        EXPECT_EQ(Entries(g), std::vector<QStringList>{Row({"1", "a", "b"})});
    }
}

TEST_F(GridRows, WidgetGridDeletedTextsDoNotComeBack)
{
    if (!psieditortest::EnsureWidgetApp())
        GTEST_SKIP() << "no widget application";
    TImpStringgrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 3; ++c)
            grid.SetCells(c, r, c == 0 ? QString::number(r) : QStringLiteral("r%1c%2").arg(r).arg(c));
    // The row count drops to 2 and the add below raises it to 3 again. The regained row must come
    // up blank, not with the old "r2c1" and "r2c2".
    DeleteGridRow(&grid, 2);
    EXPECT_EQ(grid.RowCount(), 2);
    grid.SetCurrentCell(1, 1);
    EXPECT_TRUE(AddGridRow(QStringLiteral("T"), &grid, 10, kAll3, kAll3));
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("2"));
    EXPECT_EQ(grid.Cells(1, 2), QString());
    EXPECT_EQ(grid.Cells(2, 2), QString());
    EXPECT_EQ(grid.Row(), 2);

    // A refused add frames the empty required cell.
    EXPECT_FALSE(AddGridRow(QStringLiteral("T"), &grid, 10, kAll3, kAll3));
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(messages().back(), QStringLiteral("NO. 2 Row,NO. 2 Col Cannot Be Empty!"));
}

namespace {

// Cells of a cols x rows mosaic; `ids` gives each cell's logical id, -1 for
// a cell not in use.
psi::MosaicCellArray Mosaic(const std::vector<int> &ids)
{
    psi::MosaicCellArray cells(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        cells[i].head[1] = ids[i] >= 0 ? 1 : 0;
        // An unused cell gets its own index as id, which may equal the id of a used group. In the
        // "gap" case cell 1 is unused but carries id 1, like cells 0 and 2. Judged by id alone it
        // would join them, so the expected failure also proves that the in-use flag counts.
        cells[i].head[2] = static_cast<uint8_t>(ids[i] >= 0 ? ids[i] : i);
    }
    return cells;
}

psi::TMosaicLogical Logical(uint8_t id, std::vector<uint8_t> members) { return {id, std::move(members)}; }

} // namespace

TEST_F(GridRows, MosaicTable)
{
    constexpr int _ = -1;
    struct Case {
        const char *name;
        int cols, rows;
        std::vector<int> ids;
        int result;
        QString message;
        psi::MosaicLogicalArray logical; // expected when connected
    };
    // Result -1 means every group is connected; otherwise it is the index of a cell cut off from
    // its group. The message gives row index / cols + 1 and column index % cols + 1: index 3 with
    // 2 columns is row 2, column 2. The checkerboard shows that touching at a corner does not
    // connect cells.
    const std::vector<Case> cases = {
        {"L of three", 4, 4, {1, 1, _, _, _, 1, _, _, _, _, _, _, _, _, _, _}, -1, {}, {Logical(1, {0, 1, 5})}},
        {"gap", 4, 4, {1, _, 1, _, _, _, _, _, _, _, _, _, _, _, _, _}, 2,
         QStringLiteral("RowNO. 1 ,ColNO. 3  No Logical Neighbor!"), {}},
        {"checkerboard", 2, 2, {1, 2, 2, 1}, 3, QStringLiteral("RowNO. 2 ,ColNO. 2  No Logical Neighbor!"), {}},
        {"nothing in use", 2, 2, {_, _, _, _}, -1, {}, {}},
        {"U shape", 3, 3, {1, _, 1, 1, _, 1, 1, 1, 1}, -1, {}, {Logical(1, {0, 3, 2, 5, 6, 8, 7})}},
        {"no wrap to the next row", 3, 2, {_, _, 4, 4, _, _}, 3,
         QStringLiteral("RowNO. 2 ,ColNO. 1  No Logical Neighbor!"), {}},
        // The right neighbour of a last-column cell is not the next row's first cell.
        {"member order without wrap", 2, 2, {_, 4, 4, 4}, -1, {}, {Logical(4, {1, 3, 2})}},
        {"groups in order of appearance", 3, 1, {5, 3, 3}, -1, {}, {Logical(5, {0}), Logical(3, {1, 2})}},
        {"second group broken", 3, 2, {5, 5, 7, 7, _, _}, 3,
         QStringLiteral("RowNO. 2 ,ColNO. 1  No Logical Neighbor!"), {}},
    };
    for (const Case &c : cases) {
        sink.boxes.clear();
        // Starts with an unrelated entry, so that success must replace the old content, even with
        // an empty list when no cell is in use, and failure must leave it there.
        psi::MosaicLogicalArray logical{Logical(0x1F, {9})};
        const psi::MosaicLogicalArray before = logical;
        EXPECT_EQ(CheckMosaicNeighbours(Mosaic(c.ids), logical, c.cols, c.rows), c.result) << c.name;
        if (c.result >= 0) {
            EXPECT_EQ(messages(), QStringList{c.message}) << c.name;
            EXPECT_TRUE(sink.boxes[0].Title.isEmpty());
            EXPECT_EQ(logical.size(), before.size()) << c.name << ": unchanged on failure";
            continue;
        }
        EXPECT_TRUE(sink.boxes.empty()) << c.name;
        ASSERT_EQ(logical.size(), c.logical.size()) << c.name;
        // Member order matters here. The expected lists match a walk by cell index that adds each
        // cell and then its right and lower neighbours of the same id, skipping those already
        // listed. In the U shape, cell 0 brings in 3, cell 2 brings in 5, cell 3 brings in 6, cell
        // 5 brings in 8 and cell 6 brings in 7.
        for (std::size_t i = 0; i < logical.size(); ++i) {
            EXPECT_EQ(logical[i].logicalCellId, c.logical[i].logicalCellId) << c.name;
            EXPECT_EQ(logical[i].elementaryCellIds, c.logical[i].elementaryCellIds) << c.name;
        }
    }
}

TEST_F(GridRows, MosaicShorterCellArrayIsBounded)
{
    psi::MosaicLogicalArray logical;
    // The 8 by 8 size promises 64 cells but the array holds two, so the check must stop at the
    // array's end. The two cells are neighbours and form one group.
    EXPECT_EQ(CheckMosaicNeighbours(Mosaic({1, 1}), logical, 8, 8), -1);
    ASSERT_EQ(logical.size(), 1u);
    EXPECT_EQ(logical[0].elementaryCellIds, (std::vector<uint8_t>{0, 1}));
}
