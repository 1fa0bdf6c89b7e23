#pragma once

// Lookup cases shared by the two multiplexer windows' tests: which cell a
// refused "Add" row gets framed, in which colour; a row dragged elsewhere;
// a cell typed into and left.

#include "core/windows/devicewindowroutines.h"
#include "devices/mux/gridcellframes.h"
#include "widgets/impinplaceedit.h"
#include "widgets/impstringgrid.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QListWidget>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <optional>

// Lookup "Add" on a grid holding `data` (rows after the title row): the
// framed cells `frames()` reports afterwards must be exactly `expected`.
struct LutAddFrameCase {
    const char *name;
    QList<QStringList> data;
    std::optional<mux::CellFrame> expected;
};

inline QList<LutAddFrameCase> LutAddFrameCases()
{
    const QColor purple(128, 0, 128);
    return {
        {"empty port", {{"1", "", "100", "200"}}, mux::CellFrame{1, 1, purple}},
        {"empty output PID", {{"1", "ASI 1", "100", "200"}, {"2", "ASI 2", "101", ""}}, mux::CellFrame{3, 2, purple}},
        {"empty input PID", {{"1", "ASI 1", " ", "200"}}, mux::CellFrame{2, 1, purple}},
        {"valid rows", {{"1", "ASI 1", "100", "200"}, {"2", "ASI 2", "100", "201"}}, std::nullopt},
    };
}

// Fills `grid`, presses "Add" and compares the frames; the refused grid keeps
// its rows, a valid one gains a row.
template <typename Frames>
void CheckLutAddFrames(TImpStringgrid &grid, const std::function<void()> &add, const Frames &frames)
{
    for (const LutAddFrameCase &c : LutAddFrameCases()) {
        QList<QStringList> rows{GridCells(grid).value(0)};
        rows += c.data;
        SetGridCells(grid, rows);
        add();
        const std::vector<mux::CellFrame> &got = frames();
        QVERIFY2(got.size() == (c.expected ? 1u : 0u), c.name);
        QCOMPARE(grid.RowCount(), int(rows.size()) + (c.expected ? 0 : 1));
        if (!c.expected)
            continue;
        QVERIFY2(got[0].col == c.expected->col && got[0].row == c.expected->row, c.name);
        QCOMPARE(got[0].colour, c.expected->colour);
        // The overlay sits on the refused cell.
        const QRect cell = grid.visualRect(grid.model()->index(c.expected->row - 1, c.expected->col));
        bool boxed = false;
        for (const QFrame *box : grid.viewport()->findChildren<QFrame *>(Qt::FindDirectChildrenOnly))
            boxed = boxed || box->geometry() == cell;
        QVERIFY2(boxed, c.name);
    }
}

// Fills `grid` with three lookup rows and drags the third by its number cell
// to the top with the mouse: the PIDs move with their row and the numbers
// count from 1 again. Sent in the order shown, the input PIDs then read
// 102, 100, 101 and the output PIDs 202, 200, 201.
inline void DragLastLutRowToTheTop(TImpStringgrid &grid)
{
    QVERIFY(grid.RowMoving());
    // The sheets holding the grid come to the front, so it is laid out.
    for (QWidget *child = &grid, *parent = grid.parentWidget(); parent; child = parent, parent = parent->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(parent))
            stack->setCurrentWidget(child);
    QTRY_VERIFY(grid.isVisible());
    const QStringList title = GridCells(grid).value(0);
    SetGridCells(grid, QList<QStringList>{title,
                                          {"1", "ASI 1", "100", "200"},
                                          {"2", "ASI 2", "101", "201"},
                                          {"3", "ASI 1", "102", "202"}});
    const auto numberCell = [&grid](int row) { return grid.visualRect(grid.model()->index(row - 1, 0)).center(); };
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, numberCell(3));
    QTest::mouseMove(grid.viewport(), numberCell(1));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, numberCell(1));
    QCOMPARE(GridCells(grid), (GridRows{QList<QStringList>{title,
                                                          {"1", "ASI 1", "102", "202"},
                                                          {"2", "ASI 1", "100", "200"},
                                                          {"3", "ASI 2", "101", "201"}}}));
}

// Opens the editor of cell (col, row), types `text` over what it shows and
// clicks cell (otherCol, row), as an operator moving on; false without an editor.
inline bool TypeIntoCellAndClickAnother(TImpStringgrid &grid, int col, int row, const QString &text, int otherCol)
{
    grid.SetCurrentCell(col, row);
    grid.ShowEditor();
    TImpGridInplaceEdit *editor = grid.InplaceEditor();
    if (!editor)
        return false;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    const QRect other = grid.visualRect(grid.model()->index(row - 1, otherCol));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, other.center());
    return true;
}

// Whether a lookup grid shows every column whole in its viewport.
inline bool ShowsEveryColumn(const TImpStringgrid &grid)
{
    int total = 0;
    for (int c = 0; c < grid.ColCount(); ++c) {
        const QString title = grid.model()->headerData(c, Qt::Horizontal).toString();
        if (grid.columnWidth(c) < grid.horizontalHeader()->fontMetrics().horizontalAdvance(title))
            return false;
        total += grid.columnWidth(c);
    }
    return grid.viewport()->width() >= total;
}

// Opens the pick list of the lookup grid's "InputPort" cell in row 1:
// whether each line's text fits the line's height.
inline bool PickListLinesHoldTheirText(TImpStringgrid &grid)
{
    grid.SetCurrentCell(1, 1);
    grid.ShowEditor();
    TImpGridInplaceEdit *editor = grid.InplaceEditor();
    if (!editor)
        return false;
    editor->DropList();
    QListWidget *list = editor->PickListBox();
    bool fits = list && list->count() > 0;
    for (int i = 0; fits && i < list->count(); ++i)
        fits = QFontMetrics(list->font()).height() <= list->visualItemRect(list->item(i)).height();
    editor->CloseList(false);
    return fits;
}
