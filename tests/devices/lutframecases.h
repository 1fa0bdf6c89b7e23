#pragma once

// Lookup "Add" cases shared by the two multiplexer windows' tests: which
// cell a refused row gets framed, in which colour.

#include "core/windows/devicewindowroutines.h"
#include "devices/mux/gridcellframes.h"
#include "widgets/impstringgrid.h"

#include <QFrame>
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
        {"valid rows", {{"1", "ASI 1", "100", "200"}, {"2", "ASI 2", "100", "200"}}, std::nullopt},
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
