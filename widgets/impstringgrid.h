#pragma once

#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <optional>
#include <vector>

#include "widgets/impcolumns.h"
#include "widgets/impinplaceedit.h"

class TImpGridModel;
class TImpGridDelegate;

// Editable string grid with typed columns. Cells are addressed (column, row)
// as in the windows: row 0 is the title row (shown by the header, its cell
// texts never visible) and the first FixedCols columns are fixed (not
// editable, drawn in the title look), by default the entry-number column 0.
// Tab on the last cell of the last row appends an empty row.
class TImpStringgrid : public QTableView {
  Q_OBJECT
 public:
  static constexpr int kDefaultColCount = 5;
  static constexpr int kDefaultRowCount = 5;
  static constexpr int kDefaultRowHeight = 24;
  static constexpr int kDefaultColWidth = 64;

  explicit TImpStringgrid(QWidget* parent = nullptr);
  ~TImpStringgrid() override;

  TImpGridColumns& Columns() { return m_columns; }
  const TImpGridColumns& Columns() const { return m_columns; }
  int GetColCount() const;
  void SetColCount(int count);
  int ColCount() const { return GetColCount(); }
  int RowCount() const;  // title row included
  void SetRowCount(int count);  // at least the title row and one entry row
  int FixedCols() const { return m_fixedCols; }
  void SetFixedCols(int count);
  int FixedRows() const { return 1; }

  QString Cells(int col, int row) const;  // empty outside the grid
  void SetCells(int col, int row, const QString& text);  // ignored outside the grid

  int Col() const;  // current column, -1 when none
  int Row() const;  // current row (>= 1), -1 when none
  void SetCurrentCell(int col, int row);

  int DefaultRowHeight() const { return m_defaultRowHeight; }
  void SetDefaultRowHeight(int height);
  int GridLineWidth() const { return showGrid() ? 1 : 0; }
  int DefaultColWidth() const { return m_defaultColWidth; }
  void SetDefaultColWidth(int width);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);

  QColor Color() const { return m_color; }          // background of data cells
  void SetColor(const QColor& color);
  QColor FixedColor() const { return m_fixedColor; }  // background of title and fixed cells
  void SetFixedColor(const QColor& color);

  bool TooMuchRowsShown() const { return m_tooMuchRowsShown; }

  // Whether Tab on the last cell of the last row appends an empty row (on
  // by default). Off, Tab there moves on as from any other cell: for a grid
  // whose rows stand for records of their own, which a row from nowhere
  // would not be.
  bool AppendsRowOnTab() const { return m_appendsRowOnTab; }
  void SetAppendsRowOnTab(bool on) { m_appendsRowOnTab = on; }

  // Row moving, off by default: with it on, an entry row is dragged by a
  // fixed cell to another place. The title row never moves.
  bool RowMoving() const { return m_rowMoving; }
  void SetRowMoving(bool on);
  // Moves entry row `from` to place `to` (rows count the title row as 0): all
  // the row's cells go with it, fixed ones included, and the rows between
  // close up; the current cell stays with its row. Ignored unless both are
  // entry rows and differ.
  void MoveRow(int from, int to);
  // The place a row being dragged would go to, or -1 when no drag is on.
  int RowMoveTarget() const { return m_moveFrom > 0 ? m_moveTo : -1; }

  // The open cell editor, or null.
  TImpGridInplaceEdit* InplaceEditor() const;
  // Opens the editor on the current cell.
  void ShowEditor();
  TImpColumn* CurrentColumn() const;

  // Ends an open cell edit: commits the editor's text when its column's rule
  // takes it, or refuses it (the message shown, the cell framed and left as
  // it was) and returns false. True when no editor is open.
  [[nodiscard]] bool FinishEditing();

  // A refused cell's frame, drawn until the next change of the cells, the
  // current cell or the scroll position. `row` counts the title row as 0.
  struct CellMark {
    int col = 0;
    int row = 0;
    QColor colour;
  };
  void MarkCell(int col, int row, const QColor& colour);
  void ClearMark();
  const std::optional<CellMark>& MarkedCell() const { return m_mark; }

  // Used by the cell editor.
  QStringList PickListLines(TImpGridInplaceEdit* editor);
  void RaiseEllipsisClicked();
  void CommitEditor(TImpGridInplaceEdit* editor);
  // Tells a refused commit; "%1" in the rule's message stands for the row.
  void ShowRefusal(const TImpCellRule& rule, int row);

 signals:
  void OnTooMuchrows();
  void OnNewRow();
  void OnElippsisclicked(int col, int row);
  // The pick list of the current cell is about to open; handlers may rewrite it.
  void OnPicklistDropdown(QWidget* editor, int col, int row, QStringList& picklist);
  // A row was moved from `from` to `to` (by MoveRow or a drag).
  void OnRowMoved(int from, int to);

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class TImpGridDelegate;
  QModelIndex AppendRowByTab();
  QModelIndex NextCell(const QModelIndex& from) const;
  QModelIndex PrevCell(const QModelIndex& from) const;
  void ApplySectionSizes();
  int RowMovePlaceAt(int y);

  TImpGridColumns m_columns;
  TImpGridModel* m_model;
  TImpGridDelegate* m_delegate;
  int m_fixedCols = 1;
  int m_defaultRowHeight = kDefaultRowHeight;
  int m_defaultColWidth = kDefaultColWidth;
  QColor m_color;
  QColor m_fixedColor;
  bool m_tooMuchRowsShown = false;
  bool m_appendsRowOnTab = true;
  bool m_rowMoving = false;
  int m_moveFrom = 0;  // the row being dragged, 0 when none
  int m_moveTo = 0;
  std::optional<CellMark> m_mark;
};
