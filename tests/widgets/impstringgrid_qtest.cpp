/*
 * Drives a real, shown string grid with key and mouse events and checks what its cells, editor,
 * pick list and signals do. Most tests call MakeGrid, set up columns, open an editor through
 * OpenEditor and then compare the cells with the expected texts; cleanup deletes the grid
 * afterwards. Rows and columns are addressed as (col, row) with the title row as row 0 and the
 * number column as column 0, whereas the Qt model counts its rows from the first entry row.
 * Refusals of a cell rule are collected in a list shared by the tests, which those reading it
 * clear first.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>

#include "widgets/impstringgrid.h"

// Qt Test runs the private slots as tests, and a slot named like a test plus _data fills the table
// whose rows that test runs through. Methods outside the slots sections are helpers and are not
// run by themselves.
class ImpStringgridTest : public QObject {
  Q_OBJECT

  TImpStringgrid* grid = nullptr;

  // A grid of the entry-list shape: title row, number column, two data
  // columns and two entry rows; tall enough for many rows.
  void MakeGrid(int height = 400) {
    // The row count includes the title row, so 3 means entry rows 1 and 2. A failed QVERIFY in
    // here returns from this helper alone, not from the test that called it.
    grid = new TImpStringgrid;
    grid->SetColCount(3);
    grid->SetRowCount(3);
    for (int r = 1; r < 3; ++r) grid->SetCells(0, r, QString::number(r));
    grid->resize(300, height);
    grid->show();
    grid->activateWindow();
    // Keyboard focus takes effect in an active window, so the wait has to come before setFocus and
    // before any key is sent.
    QVERIFY(QTest::qWaitForWindowActive(grid));
    grid->setFocus();
  }
  void Tab() { QTest::keyClick(grid, Qt::Key_Tab); }
  // Gives a null pointer when the cell gets no editor, as in the fixed column, so callers check
  // the result before using it.
  TImpGridInplaceEdit* OpenEditor(int col, int row) {
    grid->SetCurrentCell(col, row);
    grid->ShowEditor();
    return grid->InplaceEditor();
  }
  // Four entry rows: the number, a letter and a capital ("1", "a", "A").
  void FillFourRows() {
    // Five rows are the title row and four entry rows; row 3, for example, holds "3", "c" and "C",
    // so a row that loses one of its cells in a move shows up in RowOrder.
    grid->SetRowCount(5);
    grid->SetCells(0, 0, "No");
    for (int r = 1; r <= 4; ++r) {
      grid->SetCells(0, r, QString::number(r));
      grid->SetCells(1, r, QString(QChar(u'a' + r - 1)));
      grid->SetCells(2, r, QString(QChar(u'A' + r - 1)));
    }
  }
  // The entry rows top to bottom, each row's cells joined: "1aA|2bB|...".
  QString RowOrder() const {
    // Starts at row 1, which leaves the title row out of the string.
    QStringList rows;
    for (int r = 1; r < grid->RowCount(); ++r)
      rows << grid->Cells(0, r) + grid->Cells(1, r) + grid->Cells(2, r);
    return rows.join('|');
  }
  // The model has no row for the titles, so grid row 1 is model row 0. The point is in viewport
  // coordinates and must be used with events sent to the viewport.
  QPoint CellCentre(int col, int row) const {
    return grid->visualRect(grid->model()->index(row - 1, col)).center();
  }

 private slots:
  // Runs after each test and each data row, also after a failed one. Resetting the pointer keeps
  // the next cleanup from deleting the same grid twice when a test builds its own grid on the
  // stack; deleting null does nothing.
  void cleanup() {
    delete grid;
    grid = nullptr;
  }

  // Shrinking drops columns from the end and growing adds fresh ones there, while the columns in
  // between keep their settings: column 1 stays centred through 5, 4 and 7 columns.
  void columnCountKeepsColumns() {
    TImpStringgrid g;
    QCOMPARE(g.GetColCount(), 5);
    QCOMPARE(g.Columns().Count(), 5);
    g.Columns().GetColumn(1)->SetAlignment(taCenter);
    g.SetColCount(4);
    QCOMPARE(g.Columns().Count(), 4);
    QCOMPARE(g.GetColCount(), 4);
    g.SetColCount(7);
    QCOMPARE(g.Columns().Count(), 7);
    QCOMPARE(g.Columns().GetColumn(1)->Alignment(), taCenter);
    // Columns 4 to 6 are new after the growth. With no property assigned they report the defaults
    // and take colour and font from the grid.
    for (int c = 4; c < 7; ++c) {
      const TImpColumn* col = g.Columns().GetColumn(c);
      QCOMPARE(col->AssignedProps(), std::uint16_t(0));
      QCOMPARE(col->ButtonStyle(), cbsNone);
      QCOMPARE(col->DropDownRows(), 7);
      QCOMPARE(col->Color(), g.Color());
      QCOMPARE(col->Font(), g.font());
    }
    // Seven columns have the indexes 0 to 6, so 7 is the first one out of range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, g.Columns().GetColumn(7));
  }

  // A property that was not set is looked up when it is read, so a later change to the grid shows
  // in the column. The title takes its colour from the grid's fixed colour and its font from the
  // column, but its alignment stays left when the column is centred.
  void unassignedPropertiesFollowTheGrid() {
    TImpStringgrid g;
    TImpColumn* c = g.Columns().GetColumn(1);
    g.SetColor(Qt::yellow);
    QCOMPARE(c->Color(), QColor(Qt::yellow));
    QCOMPARE(c->Title()->Color(), g.FixedColor());
    c->SetAlignment(taCenter);
    QCOMPARE(c->Title()->Alignment(), taLeftJustify);
    c->Title()->SetCaption("PID");
    QCOMPARE(c->Title()->GetCaption(), QString("PID"));
    QFont big = g.font();
    big.setPointSize(20);
    c->SetFont(big);
    QCOMPARE(c->Title()->Font(), big);  // title font follows the column while not set
    // GetPickList returns a reference to the column's own lines, so adding to it changes the
    // column.
    QStringList& picks = c->GetPickList();
    picks << "Disable";
    c->SetButtonStyle(cbsPicklist);
    // A column without a grid can still receive a copy, including the title's caption and the pick
    // lines.
    TImpColumn copy(nullptr);
    copy.Assign(*c);
    QCOMPARE(copy.Title()->GetCaption(), QString("PID"));
    QCOMPARE(copy.PickLines(), QStringList{"Disable"});
    QCOMPARE(copy.ButtonStyle(), cbsPicklist);
    // Clearing also drops the pick list, the button style and the title's caption, not just the
    // colours and fonts.
    c->ClearAssignedProps();
    QVERIFY(!c->HasPickList());
    QCOMPARE(c->ButtonStyle(), cbsNone);
    QCOMPARE(c->Title()->GetCaption(), QString());
  }

  // The column comes first in Cells and SetCells, the row first in the model: cell (2, 2) is model
  // index (1, 2). Text in the title row is stored and can be read back. Outside the grid a read
  // gives an empty text and a write is ignored without adding rows.
  void cellsUseColumnRowAddressing() {
    MakeGrid();
    grid->SetCells(2, 0, "hidden");
    grid->SetCells(2, 2, "x");
    QCOMPARE(grid->Cells(2, 2), QString("x"));
    QCOMPARE(grid->model()->index(1, 2).data().toString(), QString("x"));
    QCOMPARE(grid->Cells(2, 0), QString("hidden"));
    QCOMPARE(grid->Cells(9, 9), QString());
    grid->SetCells(9, 9, "ignored");
    QCOMPARE(grid->RowCount(), 3);
  }

  // The text of a title cell must not be painted, even when the caption is empty. The wide letters
  // would leave other colours among the sampled pixels, which all have to be the title's own
  // colour.
  void titleRowShowsTheCaption() {
    MakeGrid();
    TImpColumnTitle* t = grid->Columns().GetColumn(1)->Title();
    t->SetCaption("");
    t->SetColor(QColor(10, 120, 30));
    grid->SetCells(1, 0, "WWWWWWWW");
    grid->horizontalHeader()->viewport()->update();
    QTest::qWait(20);
    // The section's left edge in the header's viewport; the samples start 4 pixels to its right,
    // clear of the edge itself.
    const int x = grid->horizontalHeader()->sectionViewportPosition(1);
    const QImage img = grid->horizontalHeader()->viewport()->grab().toImage();
    for (int dx = 4; dx < 40; ++dx)
      QCOMPARE(QColor(img.pixel(x + dx, 10)), QColor(10, 120, 30));  // no cell text shows
  }

  // Column 0 is fixed, so a move to the next row lands in column 1. Row counts include the title
  // row, and the grid starts with 3.
  void tabMoves_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("rowCountAfter");
    QTest::addColumn<int>("colAfter");
    QTest::addColumn<int>("rowAfter");
    QTest::addColumn<bool>("appends");
    QTest::newRow("last cell appends") << 2 << 2 << 4 << 1 << 3 << true;
    QTest::newRow("last column, not last row") << 2 << 1 << 3 << 1 << 2 << true;
    QTest::newRow("last row, not last column") << 1 << 2 << 3 << 2 << 2 << true;
    QTest::newRow("first cell") << 1 << 1 << 3 << 2 << 1 << true;
    // With appending off, Tab in the last cell goes back to the first data cell, (1, 1).
    QTest::newRow("last cell, appending off: wraps") << 2 << 2 << 3 << 1 << 1 << false;
  }
  void tabMoves() {
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, rowCountAfter);
    QFETCH(int, colAfter);
    QFETCH(int, rowAfter);
    QFETCH(bool, appends);
    MakeGrid();
    grid->SetAppendsRowOnTab(appends);
    QSignalSpy newRows(grid, &TImpStringgrid::OnNewRow);
    grid->SetCurrentCell(col, row);
    Tab();
    QCOMPARE(grid->RowCount(), rowCountAfter);
    // One signal for the row appended and none otherwise: 4 - 3 = 1 in the first case, 3 - 3 = 0
    // in the others.
    QCOMPARE(newRows.count(), rowCountAfter - 3);
    QCOMPARE(grid->Col(), colAfter);
    QCOMPARE(grid->Row(), rowAfter);
  }

  // Starts in the last cell, the one place where a plain Tab appends. Qt reports Shift+Tab as the
  // key Backtab.
  void shiftTabNeverAppends() {
    MakeGrid();
    grid->SetCurrentCell(2, 2);
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(grid->RowCount(), 3);
    QCOMPARE(grid->Col(), 1);
    QCOMPARE(grid->Row(), 2);
  }

  // The key goes to the editor, not to the grid. The text has to be stored in (2, 2) before the
  // current cell moves on to the new row, or it would be lost or end up in the wrong cell.
  void tabFromTheEditorCommitsAndAppends() {
    MakeGrid();
    TImpGridInplaceEdit* e = OpenEditor(2, 2);
    QVERIFY(e);
    e->setText("abc");
    QTest::keyClick(e, Qt::Key_Tab);
    QCOMPARE(grid->Cells(2, 2), QString("abc"));
    QCOMPARE(grid->RowCount(), 4);
    QCOMPARE(grid->Row(), 3);
    QCOMPARE(grid->Col(), 1);
  }

  // The new row is already counted when the signal is sent, so the handler can address it as
  // RowCount() - 1, here 3. What it writes there does not last: after the Tab the row's cells are
  // empty.
  void newRowHandlerSeesItsTextsEmptied() {
    MakeGrid();
    connect(grid, &TImpStringgrid::OnNewRow, this, [this] {
      for (int c = 0; c < 3; ++c) grid->SetCells(c, grid->RowCount() - 1, "pre");
    });
    grid->SetCurrentCell(2, 2);
    Tab();
    for (int c = 0; c < 3; ++c) QCOMPARE(grid->Cells(c, 3), QString());
  }

  // Row pitch 25 and a 101-pixel control: 4 rows fit.
  void tooMuchRowsOncePerOverflow() {
    // Each step tabs out of the last cell and so adds one row, whether or not it fits; the
    // overflow is only announced. The flag stays set while the rows do not fit and is cleared by
    // an append that fits.
    MakeGrid(101);
    QSignalSpy tooMuch(grid, &TImpStringgrid::OnTooMuchrows);
    const struct { int height; int firedSoFar; bool shown; } steps[] = {
        {101, 0, false},  // RowCount 3 -> 100 fits
        {101, 1, true},   // RowCount 4 -> 125 overflows
        {101, 1, true},   // still too many: no repeat
        {400, 1, false},  // fits again
        {101, 2, true},   // the next overflow fires again
    };
    // The resize comes before the Tab because the height at the moment of the append decides. In
    // the fourth step 7 rows need 175 pixels and fit in 400, which arms the signal for the fifth,
    // where 200 exceed 101.
    for (const auto& s : steps) {
      grid->resize(300, s.height);
      grid->SetCurrentCell(2, grid->RowCount() - 1);
      Tab();
      QCOMPARE(tooMuch.count(), s.firedSoFar);
      QCOMPARE(grid->TooMuchRowsShown(), s.shown);
    }
    // The 3 rows at the start plus one for each of the five steps.
    QCOMPARE(grid->RowCount(), 8);
  }

  // Only Ctrl+Return without a further modifier, in a column with the ellipsis style, counts as a
  // click on the button.
  void ctrlEnter_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("clicks");
    QTest::newRow("ellipsis, Ctrl+Enter") << int(cbsEllipsis) << int(Qt::ControlModifier) << 1;
    QTest::newRow("ellipsis, Enter") << int(cbsEllipsis) << int(Qt::NoModifier) << 0;
    QTest::newRow("ellipsis, Ctrl+Shift+Enter")
        << int(cbsEllipsis) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0;
    QTest::newRow("plain, Ctrl+Enter") << int(cbsNone) << int(Qt::ControlModifier) << 0;
    QTest::newRow("pick list, Ctrl+Enter") << int(cbsPicklist) << int(Qt::ControlModifier) << 0;
  }
  void ctrlEnter() {
    QFETCH(int, style);
    QFETCH(int, modifiers);
    QFETCH(int, clicks);
    MakeGrid();
    grid->Columns().GetColumn(2)->SetButtonStyle(TImpColumnButtonStyle(style));
    QList<QPair<int, int>> places;
    connect(grid, &TImpStringgrid::OnElippsisclicked, this,
            [&](int col, int row) { places << qMakePair(col, row); });
    TImpGridInplaceEdit* e = OpenEditor(2, 1);
    QVERIFY(e);
    e->setText("12");
    QTest::keyClick(e, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(places.size(), clicks);
    // The cases without a click assert nothing about the editor, since a plain Return may end the
    // edit.
    if (clicks) {
      QCOMPARE(places.first(), qMakePair(2, 1));
      QCOMPARE(grid->InplaceEditor(), e);  // still editing, no character added
      QCOMPARE(e->text(), QString("12"));
    }
  }

  // The press only pushes the button in; the signal comes with the release, and only if the
  // pointer is still on the button. It carries the column first, then the row.
  void ellipsisButtonClick() {
    MakeGrid();
    grid->Columns().GetColumn(1)->SetButtonStyle(cbsEllipsis);
    QSignalSpy spy(grid, &TImpStringgrid::OnElippsisclicked);
    TImpGridInplaceEdit* e = OpenEditor(1, 2);
    QVERIFY(e);
    QCOMPARE(e->EditStyle(), iesEllipsis);
    const QPoint onButton = e->ButtonRect().center();
    QTest::mousePress(e, Qt::LeftButton, Qt::NoModifier, onButton);
    QVERIFY(e->Pressed());
    QTest::mouseRelease(e, Qt::LeftButton, Qt::NoModifier, onButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), (QList<QVariant>{1, 2}));
    // released away from the button: no click
    QTest::mousePress(e, Qt::LeftButton, Qt::NoModifier, onButton);
    // The point (2, 2) is in the text part of the editor, so this release cancels the click and
    // the count stays at 1.
    QTest::mouseMove(e, QPoint(2, 2));
    QTest::mouseRelease(e, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(spy.count(), 1);
  }

  // The ellipsis style of a new editor keeps the text clear of its button.
  void ellipsisEditorLeavesRoomForItsButton() {
    MakeGrid();
    grid->Columns().GetColumn(1)->SetButtonStyle(cbsEllipsis);
    TImpGridInplaceEdit* e = OpenEditor(1, 2);
    QVERIFY(e);
    QCOMPARE(e->EditStyle(), iesEllipsis);
    QCOMPARE(e->textMargins().right(), e->EditButtonWidth());
  }

  // Lines of 11 pixels: ten lines with DropDownRows 7 open 7 x 11 + 4 = 81 pixels high.
  void pickListLinesAreElevenPixelsHigh() {
    MakeGrid();
    TImpColumn* column = grid->Columns().GetColumn(1);
    column->SetButtonStyle(cbsPicklist);
    for (int i = 0; i < 10; ++i) column->GetPickList() << QString("item %1").arg(i);
    TImpGridInplaceEdit* e = OpenEditor(1, 2);
    QVERIFY(e);
    e->DropList();
    QVERIFY(e->PickListBox());
    QCOMPARE(e->PickListBox()->height(), 81);
    QCOMPARE(e->PickListBox()->visualItemRect(e->PickListBox()->item(1)).height(), 11);
    // Closing with false takes no line from the list.
    e->CloseList(false);
  }

  // A read-only column still gets an editor, but one that refuses changes. Opening a second editor
  // in another column right after it shows that the read-only state is taken from the column at
  // each opening and is not carried over.
  void readOnlyColumnEditor() {
    MakeGrid();
    grid->Columns().GetColumn(1)->SetReadOnly(true);
    TImpGridInplaceEdit* e = OpenEditor(1, 1);
    QVERIFY(e);
    QVERIFY(e->isReadOnly());
    QTest::keyClick(e, Qt::Key_Escape);
    e = OpenEditor(2, 1);  // same button style, other column: editable
    QVERIFY(e);
    QVERIFY(!e->isReadOnly());
  }

  // Column 0 is the fixed number column; asking for its editor leaves none open.
  void fixedColumnHasNoEditor() {
    MakeGrid();
    QCOMPARE(OpenEditor(0, 1), nullptr);
  }

  // A moved row takes all its cells, the fixed number included, and the
  // current cell goes with it; the title row, places outside the entry rows
  // and a move onto itself change nothing.
  void moveRowTakesTheWholeRow_data() {
    // The target is the place the row has after the move, counted with the row already taken out:
    // 1 to 3 gives 2, 3, 1, 4. Valid places are 1 to 4; 5 equals the row count and is past the
    // end.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("order");
    QTest::newRow("down") << 1 << 3 << "2bB|3cC|1aA|4dD";
    QTest::newRow("up") << 4 << 2 << "1aA|4dD|2bB|3cC";
    QTest::newRow("to the last row") << 2 << 4 << "1aA|3cC|4dD|2bB";
    QTest::newRow("to the first row") << 2 << 1 << "2bB|1aA|3cC|4dD";
    QTest::newRow("title row dragged") << 0 << 2 << "1aA|2bB|3cC|4dD";
    QTest::newRow("onto the title row") << 3 << 0 << "1aA|2bB|3cC|4dD";
    QTest::newRow("past the last row") << 1 << 5 << "1aA|2bB|3cC|4dD";
    QTest::newRow("onto itself") << 2 << 2 << "1aA|2bB|3cC|4dD";
  }
  void moveRowTakesTheWholeRow() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, order);
    MakeGrid();
    FillFourRows();
    // The current cell starts in the row "2bB" and the frame on row 3, so a move can be checked
    // for carrying the first along and removing the second.
    grid->SetCurrentCell(2, 2);
    grid->MarkCell(1, 3, Qt::red);
    QSignalSpy moved(grid, &TImpStringgrid::OnRowMoved);
    grid->MoveRow(from, to);
    QCOMPARE(RowOrder(), order);
    QCOMPARE(grid->RowCount(), 5);
    QCOMPARE(grid->Cells(0, 0), QString("No"));
    QCOMPARE(grid->Col(), 2);
    // Looks up where "2bB" went: in "2bB|3cC|1aA|4dD" it is at index 0, so the current row must be
    // 1. The column stays 2 throughout.
    QCOMPARE(grid->Row(), int(order.split('|').indexOf("2bB")) + 1);
    const bool changed = order != "1aA|2bB|3cC|4dD";
    QCOMPARE(moved.size(), changed ? 1 : 0);
    if (changed) QCOMPARE(moved.first(), (QList<QVariant>{from, to}));
    // A frame names a cell by place; after a move it would frame another row.
    QCOMPARE(bool(grid->MarkedCell()), !changed);
  }

  // The mouse: a drag by a fixed cell moves the row only with row moving on
  // (it is off unless set); a drag over data cells never moves one. Dropped
  // below the rows, the row goes last.
  void dragRowByTheFixedCell_data() {
    // A drop below the rows is written as toRow 0, which is free for this because the title row is
    // not a target here.
    QTest::addColumn<bool>("rowMoving");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("toRow");  // 0: below the last row
    QTest::addColumn<QString>("order");
    QTest::newRow("fixed cell") << true << 0 << 3 << "2bB|3cC|1aA|4dD";
    QTest::newRow("fixed cell, below the rows") << true << 0 << 0 << "2bB|3cC|4dD|1aA";
    QTest::newRow("row moving off") << false << 0 << 3 << "1aA|2bB|3cC|4dD";
    QTest::newRow("data cell") << true << 1 << 3 << "1aA|2bB|3cC|4dD";
  }
  void dragRowByTheFixedCell() {
    QFETCH(bool, rowMoving);
    QFETCH(int, col);
    QFETCH(int, toRow);
    QFETCH(QString, order);
    MakeGrid();
    FillFourRows();
    QVERIFY(!grid->RowMoving());
    if (rowMoving) grid->SetRowMoving(true);
    QWidget* vp = grid->viewport();
    // For toRow 0 the point is 3 pixels above the viewport's lower edge, in the dragged column.
    const QPoint to = toRow ? CellCentre(col, toRow) : QPoint(CellCentre(col, 4).x(), vp->height() - 3);
    // Makes sure that point really lies below the last row; otherwise the case would test a drop
    // on a row.
    QVERIFY(grid->rowAt(vp->height() - 3) < 0);
    QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(col, 1));
    QTest::mouseMove(vp, to);
    const bool moves = order != "1aA|2bB|3cC|4dD";
    // The target is known during the drag, before the release, and is -1 when no row is being
    // moved. Below the rows it is the last row, 4.
    QCOMPARE(grid->RowMoveTarget(), moves ? (toRow ? toRow : 4) : -1);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    QCOMPARE(grid->RowMoveTarget(), -1);
    QCOMPARE(RowOrder(), order);
  }

  // The handler gets a list of lines it may change for this one opening: the box shows three lines
  // while the column still has two.
  void pickListDropAndChoose() {
    MakeGrid();
    TImpColumn* c = grid->Columns().GetColumn(2);
    c->GetPickList() << "100" << "200";
    c->SetButtonStyle(cbsPicklist);
    int seenCol = -1, seenRow = -1;
    QWidget* seenSender = nullptr;
    connect(grid, &TImpStringgrid::OnPicklistDropdown, this,
            [&](QWidget* sender, int col, int row, QStringList& lines) {
              seenSender = sender;
              seenCol = col;
              seenRow = row;
              lines.prepend("Disable");
            });
    grid->SetCells(2, 2, "200");
    TImpGridInplaceEdit* e = OpenEditor(2, 2);
    QVERIFY(e);
    QCOMPARE(e->EditStyle(), iesPicklist);
    QTest::mousePress(e, Qt::LeftButton, Qt::NoModifier, e->ButtonRect().center());
    QTest::mouseRelease(e, Qt::LeftButton, Qt::NoModifier, e->ButtonRect().center());
    QVERIFY(e->ListVisible());
    TPopupListbox* list = e->PickListBox();
    QVERIFY(list && list->isVisible());
    QCOMPARE(seenSender, e);
    QCOMPARE(seenCol, 2);
    QCOMPARE(seenRow, 2);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QString("Disable"));
    QCOMPARE(c->PickLines(), (QStringList{"100", "200"}));  // the column keeps its own lines
    // The cell holds "200", which is one of the lines, yet the list opens with nothing selected.
    QVERIFY(list->selectedItems().isEmpty());
    // The list must lie wholly below the editor or wholly above it, depending on the room on the
    // screen, and must not cover the text.
    QVERIFY(list->y() >= e->mapToGlobal(QPoint(0, e->height())).y() ||
            list->y() + list->height() <= e->mapToGlobal(QPoint(0, 0)).y());

    const QPoint onLine = list->visualItemRect(list->item(0)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, onLine);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, onLine);
    QVERIFY(!e->ListVisible());
    QCOMPARE(e->text(), QString("Disable"));
    // The choice is in the cell at once, without a call to FinishEditing.
    QCOMPARE(grid->Cells(2, 2), QString("Disable"));
  }

  // Mouse events through the window system, so that an open list receives
  // them as it does on screen.
  void WindowMouse(QEvent::Type type, QWidget* w, QPoint pos) {
    // Translates a point in any widget into the grid's window, which works because the grid is
    // itself the top-level window. For a point in the list the result may lie outside the grid.
    // Types other than press and release are sent as a move.
    QWindow* win = grid->windowHandle();
    const QPoint at = grid->mapFromGlobal(w->mapToGlobal(pos));
    if (type == QEvent::MouseButtonPress) QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, at);
    else if (type == QEvent::MouseButtonRelease) QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, at);
    else QTest::mouseMove(win, at);
  }
  // The cell's text "7" is not among the lines, so a test can tell a kept text from a chosen line.
  TImpGridInplaceEdit* OpenPickListEditor() {
    TImpColumn* c = grid->Columns().GetColumn(2);
    c->GetPickList() << "100" << "200" << "300";
    c->SetButtonStyle(cbsPicklist);
    grid->SetCells(2, 1, "7");
    return OpenEditor(2, 1);
  }

  // Opens the editor of a pick-list cell and holds the left button down on its
  // button, which drops the list.
  void PressPickListButton(TImpGridInplaceEdit*& e) {
    // QVERIFY returns from the function it stands in and so needs a void one, which is why the
    // editor comes back through the parameter. Callers must check currentTestFailed before they
    // use it, as it may still be null.
    MakeGrid();
    e = OpenPickListEditor();
    QVERIFY(e);
    WindowMouse(QEvent::MouseButtonPress, e, e->ButtonRect().center());
    QVERIFY(e->ListVisible());
    QVERIFY(e->PickListBox()->isVisible());
    QVERIFY(e->Pressed());
  }

  // The release that ends the opening click must not close the list again or take a line; it only
  // lets the button up.
  void openingClickLeavesTheButtonUp() {
    TImpGridInplaceEdit* e = nullptr;
    PressPickListButton(e);
    if (QTest::currentTestFailed()) return;
    const QPoint onButton = e->ButtonRect().center();
    WindowMouse(QEvent::MouseButtonRelease, e, onButton);
    QVERIFY(e->ListVisible());  // the list stays open for a choice
    QVERIFY(!e->Pressed());
    QCOMPARE(e->text(), QString("7"));
  }

  // One press can go from the button to a line without letting go. The button follows the pointer,
  // up when it leaves and down when it returns, and the line under the pointer becomes the current
  // one; the release there takes it.
  void pressOnTheButtonDraggedIntoTheList() {
    TImpGridInplaceEdit* e = nullptr;
    PressPickListButton(e);
    if (QTest::currentTestFailed()) return;
    const QPoint onButton = e->ButtonRect().center();
    TPopupListbox* list = e->PickListBox();
    WindowMouse(QEvent::MouseMove, e, QPoint(2, e->height() / 2));  // off the button, still held
    QVERIFY(!e->Pressed());
    WindowMouse(QEvent::MouseMove, e, onButton);
    QVERIFY(e->Pressed());
    const QPoint onLine = list->visualItemRect(list->item(1)).center();
    WindowMouse(QEvent::MouseMove, list->viewport(), onLine);
    QVERIFY(!e->Pressed());
    QCOMPARE(list->currentRow(), 1);
    WindowMouse(QEvent::MouseButtonRelease, list->viewport(), onLine);
    QVERIFY(!e->ListVisible());
    QCOMPARE(e->text(), QString("200"));
    QCOMPARE(grid->Cells(2, 1), QString("200"));
  }

  // The press makes "300" the current line, but where the button is released decides: outside the
  // list it closes and both the editor and the cell keep "7".
  void releaseOutsideTheListKeepsTheText() {
    MakeGrid();
    TImpGridInplaceEdit* e = OpenPickListEditor();
    QVERIFY(e);
    e->DropList();
    TPopupListbox* list = e->PickListBox();
    const QPoint onLine = list->visualItemRect(list->item(2)).center();
    WindowMouse(QEvent::MouseButtonPress, list->viewport(), onLine);
    QCOMPARE(list->currentRow(), 2);
    WindowMouse(QEvent::MouseMove, grid, QPoint(5, 5));
    WindowMouse(QEvent::MouseButtonRelease, grid, QPoint(5, 5));
    QVERIFY(!e->ListVisible());
    QVERIFY(!list->isVisible());
    QCOMPARE(e->text(), QString("7"));
    QCOMPARE(grid->Cells(2, 1), QString("7"));
  }

  // The pointer shape depends on the position within the editor: an arrow over the button, the
  // text cursor elsewhere.
  void arrowPointerOverTheButton() {
    MakeGrid();
    grid->Columns().GetColumn(1)->SetButtonStyle(cbsEllipsis);
    TImpGridInplaceEdit* e = OpenEditor(1, 1);
    QVERIFY(e);
    QTest::mouseMove(e, e->ButtonRect().center());
    QCOMPARE(e->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(e, QPoint(3, e->height() / 2));
    QCOMPARE(e->cursor().shape(), Qt::IBeamCursor);
  }

  void pickListClosedByTheButtonKeepsText() {
    MakeGrid();
    TImpColumn* c = grid->Columns().GetColumn(2);
    c->GetPickList() << "100" << "200";
    c->SetButtonStyle(cbsPicklist);
    grid->SetCells(2, 1, "7");
    TImpGridInplaceEdit* e = OpenEditor(2, 1);
    QVERIFY(e);
    e->DropList();
    // Makes "200" the current line first, so that the unchanged text shows that false discards it.
    e->PickListBox()->setCurrentRow(1);
    e->CloseList(false);
    QCOMPARE(e->text(), QString("7"));
    QVERIFY(!e->PickListBox()->isVisible());
  }

  void pickListTypeAhead() {
    MakeGrid();
    TImpColumn* c = grid->Columns().GetColumn(2);
    c->GetPickList() << "Disable" << "abc" << "abd" << "cab";
    c->SetButtonStyle(cbsPicklist);
    TImpGridInplaceEdit* e = OpenEditor(2, 1);
    QVERIFY(e);
    e->DropList();
    TPopupListbox* list = e->PickListBox();
    qint64 now = 100000;
    // The list reads the time from this variable, so the pauses are exact and the test does not
    // have to wait. The variable is captured by reference and must outlive the keys sent below.
    list->SetClock([&now] { return now; });
    QTest::keyClick(list, 'a');
    now += 1000;
    QTest::keyClick(list, 'b');
    now += 1000;
    QTest::keyClick(list, 'd');
    // The pauses of 1000 ms keep one search going: "a" and "ab" find "abc" at row 1, "abd" moves
    // on to row 2.
    QCOMPARE(list->currentRow(), 2);
    // More than 2000 ms, so the next key starts a new search; "abdc" would match no line, while
    // "c" finds "cab" at row 3.
    now += 2500;
    QTest::keyClick(list, 'c');
    QCOMPARE(list->currentRow(), 3);
    QTest::keyClick(list, Qt::Key_Backspace);
    QCOMPARE(list->Search().Text(), QString());
    QTest::keyClick(list, Qt::Key_Up);  // arrows move the selection as usual
    QCOMPARE(list->currentRow(), 2);
  }

 private:
  // A PID column: four decimal digits, 0 to 8191, refusals told to a list.
  QStringList told;
  // The key mode, length and mask limit what can be entered, while the range is checked when the
  // edit ends: "9000" can be typed but is refused then. The mask also matches an empty text. The
  // callback writes to a member of the test object, which outlives the grid holding the rule.
  TImpCellRule PidRule() {
    TImpCellRule r;
    r.keyMode = 1;
    r.maxLength = 4;
    r.mask = "[0-9]{0,4}";
    r.hasRange = true;
    r.minValue = 0;
    r.maxValue = 8191;
    r.title = "PID";
    r.message = "Exceed Value Range:0~8191";
    r.frame = QColor(255, 0, 0);
    r.show = [this](const QString& title, const QString& text) { told << title + ":" + text; };
    return r;
  }

 private slots:
  // Typing and pasting through the real editor, then Return, Escape or a
  // finish call: what the cell holds, what was told and the frame.
  void cellRuleInTheEditor_data() {
    // Typed characters are judged one at a time and the bad ones dropped, so "8a1b" leaves "81"; a
    // paste is taken or refused as a whole, so "12x3" leaves nothing. A refused value puts the old
    // "100" back, and 8192 is the first number above the range.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<int>("end");  // 0 Return, 1 Escape, 2 FinishEditing
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("refused");
    QTest::newRow("valid digits, Return") << "812" << "" << 0 << "812" << false;
    QTest::newRow("letters dropped") << "8a1b" << "" << 0 << "81" << false;
    QTest::newRow("fifth digit dropped") << "12345" << "" << 2 << "1234" << false;
    QTest::newRow("out of range refused on Return") << "9000" << "" << 0 << "100" << true;
    QTest::newRow("out of range refused on finish") << "8192" << "" << 2 << "100" << true;
    QTest::newRow("paste of letters refused whole") << "" << "12x3" << 2 << "" << false;
    QTest::newRow("paste too long refused whole") << "" << "12345" << 2 << "" << false;
    QTest::newRow("paste that fits") << "" << "4000" << 2 << "4000" << false;
    QTest::newRow("Escape reverts") << "77" << "" << 1 << "100" << false;
  }
  void cellRuleInTheEditor() {
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(int, end);
    QFETCH(QString, stored);
    QFETCH(bool, refused);
    told.clear();
    MakeGrid();
    grid->Columns().GetColumn(1)->SetCellRule(PidRule());
    grid->SetCells(1, 1, "100");
    grid->SetCurrentCell(1, 1);
    grid->ShowEditor();
    TImpGridInplaceEdit* e = grid->InplaceEditor();
    QVERIFY(e);
    // Empties the editor first, so that the typed text does not join the old "100". It is also why
    // a refused paste ends with an empty cell.
    e->selectAll();
    e->del();
    if (!typed.isEmpty()) QTest::keyClicks(e, typed);
    if (!pasted.isEmpty()) {
      QGuiApplication::clipboard()->setText(pasted);
      QTest::keySequence(e, QKeySequence::Paste);
    }
    // Stays true for Return and Escape, which give no result; only FinishEditing reports a refusal
    // by its return value.
    bool finished = true;
    if (end == 0) QTest::keyClick(e, Qt::Key_Return);
    else if (end == 1) QTest::keyClick(e, Qt::Key_Escape);
    else finished = grid->FinishEditing();
    // Polls while events are processed, because the editor may go away only after the key has been
    // handled.
    QTRY_VERIFY(!grid->InplaceEditor());
    QCOMPARE(grid->Cells(1, 1), stored);
    QCOMPARE(finished, !(refused && end == 2));
    // A refusal is told exactly once, though ending an edit can involve both a key and a loss of
    // focus.
    QCOMPARE(told.size(), refused ? 1 : 0);
    if (refused) {
      QCOMPARE(told.first(), QString("PID:Exceed Value Range:0~8191"));
      QVERIFY(grid->MarkedCell());
      QCOMPARE(grid->MarkedCell()->col, 1);
      QCOMPARE(grid->MarkedCell()->row, 1);
      QCOMPARE(grid->MarkedCell()->colour, QColor(255, 0, 0));
    } else {
      QVERIFY(!grid->MarkedCell());
    }
  }

  // Taking hold of a row ends an open cell edit first: an accepted text is
  // committed and moves with its row; a refused one is told and never lands
  // in any row.
  void rowMoveEndsTheOpenEdit_data() {
    // Row 2 is dragged to row 1, and the order joins number and value: "2300|1100" is row 2 with
    // its new 300 above row 1 with 100. In the refused case the row still moves, with its old 200.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("toldCount");
    QTest::newRow("accepted") << "300" << "2300|1100" << 0;
    QTest::newRow("refused") << "9000" << "2200|1100" << 1;
  }
  void rowMoveEndsTheOpenEdit() {
    QFETCH(QString, typed);
    QFETCH(QString, order);
    QFETCH(int, toldCount);
    told.clear();
    MakeGrid();
    grid->SetRowMoving(true);
    grid->Columns().GetColumn(1)->SetCellRule(PidRule());
    grid->SetCells(1, 1, "100");
    grid->SetCells(1, 2, "200");
    TImpGridInplaceEdit* e = OpenEditor(1, 2);
    QVERIFY(e);
    e->selectAll();
    e->del();
    QTest::keyClicks(e, typed);
    QWidget* vp = grid->viewport();
    // The press on the fixed cell is what ends the edit; the text must be stored in row 2 before
    // the rows change places.
    QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(0, 2));
    QTest::mouseMove(vp, CellCentre(0, 1));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, CellCentre(0, 1));
    QTRY_VERIFY(!grid->InplaceEditor());
    QCOMPARE(grid->Cells(0, 1) + grid->Cells(1, 1) + "|" + grid->Cells(0, 2) + grid->Cells(1, 2), order);
    QCOMPARE(told.size(), toldCount);
  }

  // The key that opens the editor from the grid meets the column's rule too.
  void firstKeyOnTheGridMeetsTheRule() {
    // Whether the refused 'x' opens an empty editor or none at all is left open; in both cases the
    // letter must not reach the cell.
    MakeGrid();
    grid->Columns().GetColumn(1)->SetCellRule(PidRule());
    grid->SetCells(1, 1, "100");
    grid->SetCurrentCell(1, 1);
    QTest::keyClick(grid, Qt::Key_X);
    if (TImpGridInplaceEdit* e = grid->InplaceEditor()) QVERIFY(!e->text().contains('x'));
    QVERIFY(grid->FinishEditing());
    QVERIFY(!grid->Cells(1, 1).contains('x'));
    // A permitted key opens the editor and replaces the old text: the result is "7", not "1007".
    QTest::keyClick(grid, Qt::Key_7);
    QVERIFY(grid->InplaceEditor());
    QCOMPARE(grid->InplaceEditor()->text(), QString("7"));
    QVERIFY(grid->FinishEditing());
    QCOMPARE(grid->Cells(1, 1), QString("7"));
  }

  // "Disable" breaks the digits-only rule in its letters and its length, but a line from the
  // column's own pick list is stored all the same and nothing is told.
  void pickListLineIsTakenWhateverTheKeyMode() {
    told.clear();
    MakeGrid();
    TImpColumn* c = grid->Columns().GetColumn(2);
    c->SetCellRule(PidRule());
    c->GetPickList() << "Disable" << "256";
    c->SetButtonStyle(cbsPicklist);
    TImpGridInplaceEdit* e = OpenEditor(2, 1);
    QVERIFY(e);
    e->DropList();
    e->PickListBox()->setCurrentRow(0);
    e->PickListBox()->currentItem()->setSelected(true);
    e->CloseList(true);
    QVERIFY(grid->FinishEditing());
    QCOMPARE(grid->Cells(2, 1), QString("Disable"));
    QVERIFY(told.isEmpty());
  }

  // With no editor open there is nothing to refuse, so FinishEditing reports success. The
  // remaining checks call the rule functions directly, without a grid.
  void hexRangeAndNoEditorFinish() {
    MakeGrid();
    QVERIFY(grid->FinishEditing());  // nothing open
    TImpCellRule r;
    r.keyMode = 3;
    r.maxLength = 4;
    r.hasRange = true;
    r.base = 16;
    r.minValue = 0x20;
    r.maxValue = 0x1FFE;
    // The upper bound itself is accepted, one more is not, and neither is 1f, which is 31 and
    // below the minimum of 32. An empty text passes in spite of the minimum.
    QVERIFY(widgets::CellTextAccepted(r, "1ffe"));
    QVERIFY(widgets::CellTextAccepted(r, ""));
    QVERIFY(!widgets::CellTextAccepted(r, "1fff"));
    QVERIFY(!widgets::CellTextAccepted(r, "1f"));
    QVERIFY(!widgets::CellTextAccepted(r, "12x3"));
    QVERIFY(!widgets::CellTextFits(r, "12345"));
    // Fitting is the weaker test: "1f" is too small as a final value but may still grow into
    // "1ffe" while it is typed.
    QVERIFY(widgets::CellTextFits(r, "1f"));
    // The editor's binary mode.
    QVERIFY(widgets::CellKeyPasses(u'1', 5));
    QVERIFY(!widgets::CellKeyPasses(u'2', 5));
    QVERIFY(widgets::CellKeyPasses(u'x', 6));
  }
};

// Supplies the main function with the application object that the widgets need. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(ImpStringgridTest)
#include "impstringgrid_qtest.moc"
