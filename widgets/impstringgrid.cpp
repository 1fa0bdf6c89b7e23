/*
 * Implements an editable table on top of QTableView in which grid row 0 is the title row. The
 * model stores that row too, but view rows start at grid row 1, so code crossing between the two
 * adds or subtracts one. Header and delegate paint from the grid's column list, and the delegate
 * also makes the cell editor and holds its text to the column's rule on commit. A refused text
 * leaves the cell as it was, frames it and shows a message; the next change, cursor move or scroll
 * drops the frame. Row dragging and Tab are handled by the grid itself and end in model calls.
 */
#include "widgets/impstringgrid.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "widgets/grid_rules.h"

using namespace widgets;

namespace {

Qt::Alignment HorizontalAlignment(TImpAlignment a) {
  switch (a) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// Fills rect with the background and draws text dx, dy inside it, clipped to
// the rect: left-aligned at left + dx, right-aligned ending 3 pixels short of
// the right edge, or centred.
void DrawCellText(QPainter& p, const QRect& rect, int dx, int dy, const QString& text,
                  TImpAlignment alignment, const QFont& font, const QColor& background,
                  const QColor& textColor) {
  // Clip, font and pen set here must not leak into the next cell drawn with the same painter,
  // hence the save and restore around them.
  p.save();
  p.fillRect(rect, background);
  p.setClipRect(rect);
  p.setFont(font);
  p.setPen(textColor);
  const QFontMetrics fm(font);
  const int tw = fm.horizontalAdvance(text);
  // One past the last pixel, unlike QRect::right(). With left 10, width 50 and a text 20 wide,
  // right is 60 and x becomes 60 - 20 - 3 = 37. dx counts for left-aligned text alone.
  const int right = rect.left() + rect.width();
  int x = rect.left() + dx;
  if (alignment == taRightJustify) x = right - tw - 3;
  else if (alignment == taCenter) x = rect.left() + rect.width() / 2 - tw / 2;
  // drawText places the baseline, so the ascent is added to make dy the gap above the text.
  p.drawText(x, rect.top() + dy + fm.ascent(), text);
  p.restore();
}

// Title-look cell: 1-pixel inset background and text, then a raised inner edge.
void DrawFixedCell(QPainter& p, const QRect& cell, const QString& text, TImpAlignment alignment,
                   const QFont& font, const QColor& background, const QPalette& pal) {
  // The inset leaves the outermost pixel for the edge lines. Together with dx 1 the text starts 2
  // pixels from the cell's left, level with the ordinary cells drawn with dx 2.
  DrawCellText(p, cell.adjusted(1, 1, -1, -1), 1, 1, text, alignment, font, background,
               pal.color(QPalette::ButtonText));
  p.save();
  const QRect r = cell;
  p.setPen(pal.color(QPalette::Mid));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.setPen(pal.color(QPalette::Light));
  // The light lines stop a pixel early so that the top-right and bottom-left corners stay in the
  // darker colour.
  p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
  p.restore();
}

}  // namespace

// Cell texts, row 0 (the title row) included; the view sees rows 1.. only.
class TImpGridModel : public QAbstractTableModel {
 public:
  explicit TImpGridModel(TImpStringgrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    // The title row is held in m_rows but not counted here. A valid parent has no rows, since a
    // table's cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size()) - 1;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : m_cols;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return Cell(index.column(), index.row() + 1);
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || role != Qt::EditRole) return false;
    SetCell(index.column(), index.row() + 1, value.toString());
    return true;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Fixed columns are neither selectable nor editable; ShowEditor relies on the missing editable
    // flag to leave them alone.
    if (index.column() < m_grid->FixedCols()) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    // The grid resizes its column list before the model, so while columns are being removed a
    // section can have no column behind it; it then gets an empty value.
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section >= m_grid->Columns().Count())
      return {};
    return m_grid->Columns().GetColumn(section)->Title()->GetCaption();
  }

  // Takes grid rows, title row included. A position outside the table reads as an empty string, so
  // callers need no range check.
  QString Cell(int col, int row) const {
    if (row < 0 || row >= int(m_rows.size()) || col < 0 || col >= m_cols) return {};
    return m_rows[size_t(row)][col];
  }
  // A write outside the table is dropped silently. Row 0 is stored without a signal because the
  // title row has no model index; a write to grid row 3 is reported as model row 2.
  void SetCell(int col, int row, const QString& text) {
    if (row < 0 || row >= int(m_rows.size()) || col < 0 || col >= m_cols) return;
    m_rows[size_t(row)][col] = text;
    if (row > 0) emit dataChanged(index(row - 1, col), index(row - 1, col));
  }
  void SetRowCount(int rows) {
    const int old = int(m_rows.size());
    if (rows > old) {
      // The range is in view rows. Growing from 5 to 7 grid rows means the view goes from 4 to 6,
      // so rows 4 to 5 are announced: old - 1 and rows - 2. Shrinking back announces the same
      // pair.
      beginInsertRows({}, old - 1, rows - 2);
      while (int(m_rows.size()) < rows) m_rows.emplace_back(EmptyRow());
      endInsertRows();
    } else if (rows < old) {
      beginRemoveRows({}, rows - 1, old - 2);
      m_rows.resize(size_t(rows));
      endRemoveRows();
    }
  }
  void SetColCount(int cols) {
    if (cols > m_cols) {
      beginInsertColumns({}, m_cols, cols - 1);
      // The new count is set between the begin and end calls, as Qt requires, and each stored row,
      // the title row too, is brought to the same length so that Cell can index it by any column
      // below m_cols.
      m_cols = cols;
      for (QStringList& r : m_rows) r.resize(cols);
      endInsertColumns();
    } else if (cols < m_cols) {
      beginRemoveColumns({}, cols, m_cols - 1);
      m_cols = cols;
      for (QStringList& r : m_rows) r.resize(cols);
      endRemoveColumns();
    }
  }
  // Sends no signals, so it has to run before the model is attached to the view, and after
  // SetColCount, whose count gives the new rows their length.
  void InitRows(int rows) { m_rows.assign(size_t(rows), EmptyRow()); }
  // Rows count the title row as 0; both are entry rows and differ.
  void MoveRow(int from, int to) {
    // Qt names the row before which the moved one is inserted, counted before the move. Grid row 2
    // to 4 is view row 1 inserted before view row 4, which equals to; grid row 4 to 2 is view row
    // 3 inserted before view row 1, which is to - 1.
    beginMoveRows({}, from - 1, from - 1, {}, to > from ? to : to - 1);
    const auto first = m_rows.begin();
    // Rotating shifts the rows between the two places by one and keeps their order. With rows T A
    // B C, moving 1 to 3 gives T B C A, and moving 3 to 1 gives T C A B.
    if (from < to) std::rotate(first + from, first + from + 1, first + to + 1);
    else std::rotate(first + to, first + from, first + from + 1);
    endMoveRows();
  }

 private:
  QStringList EmptyRow() const {
    QStringList r;
    r.resize(m_cols);
    return r;
  }
  TImpStringgrid* m_grid;
  // Starts with the title row alone, so rowCount() is 0 and not -1 before InitRows.
  std::vector<QStringList> m_rows{QStringList()};
  int m_cols = 0;
};

// The title row: each column's caption in its title font, colour and alignment.
class TImpGridHeader : public QHeaderView {
 public:
  explicit TImpGridHeader(TImpStringgrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {}

 protected:
  void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid() || logicalIndex >= m_grid->Columns().Count()) return;
    const TImpColumnTitle* t = m_grid->Columns().GetColumn(logicalIndex)->Title();
    DrawFixedCell(*p, rect, t->GetCaption(), t->Alignment(), t->Font(), t->Color(), palette());
  }

 private:
  TImpStringgrid* m_grid;
};

// Draws the cells from their column's look and makes the in-place editors.
class TImpGridDelegate : public QStyledItemDelegate {
 public:
  explicit TImpGridDelegate(TImpStringgrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int col = index.column();
    if (col >= m_grid->Columns().Count()) return;
    const TImpColumn* c = m_grid->Columns().GetColumn(col);
    const QString text = index.data(Qt::DisplayRole).toString();
    // Fixed columns take font and colour from the column's title but keep the column's own
    // alignment.
    if (col < m_grid->FixedCols()) {
      DrawFixedCell(*p, option.rect, text, c->Alignment(), c->Title()->Font(), c->Title()->Color(),
                    m_grid->palette());
    } else {
      // selected cells look like the others; only the focus frame marks the current one
      DrawCellText(*p, option.rect, 2, 2, text, c->Alignment(), c->Font(), c->Color(),
                   m_grid->palette().color(QPalette::Text));
    }
    // The refusal frame wins over the focus frame when both fall on one cell. The mark holds a
    // grid row, hence the + 1.
    if (const auto mark = m_grid->MarkedCell();
        mark && mark->col == col && mark->row == index.row() + 1) {
      p->save();
      p->setPen(QPen(mark->colour, 1));
      // A one-pixel outline from drawRect reaches one pixel beyond the given width and height, so
      // the rect is shrunk to keep the frame inside the cell.
      p->drawRect(option.rect.adjusted(0, 0, -1, -1));
      p->restore();
    } else if (option.state & QStyle::State_HasFocus) {
      p->save();
      p->setPen(QPen(m_grid->palette().color(QPalette::Text), 1, Qt::DotLine));
      p->drawRect(option.rect.adjusted(0, 0, -1, -1));
      p->restore();
    }
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    // With no editor returned, the view opens no edit for fixed columns or for an index without a
    // column.
    if (index.column() < m_grid->FixedCols() || index.column() >= m_grid->Columns().Count())
      return nullptr;
    const TImpColumn* c = m_grid->Columns().GetColumn(index.column());
    auto* e = new TImpGridInplaceEdit(m_grid, parent);
    e->setFont(c->Font());
    e->setAlignment(HorizontalAlignment(c->Alignment()) | Qt::AlignVCenter);
    const TImpEditStyle style = c->ButtonStyle() == cbsPicklist   ? iesPicklist
                                : c->ButtonStyle() == cbsEllipsis ? iesEllipsis
                                                                  : iesNone;
    e->SetEditStyle(style, c->ReadOnly());
    e->SetCellRule(c->CellRule());
    // Remembered for InplaceEditor, since the view hands out no typed pointer to the editor.
    m_editor = e;
    return e;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
  }
  // Commits the editor's text when its column's rule takes it; otherwise the
  // cell keeps its old text, is framed and the refusal is told.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* e = static_cast<TImpGridInplaceEdit*>(editor);
    const QString text = e->text();
    const QString old = index.data(Qt::EditRole).toString();
    // An untouched text is never checked, so leaving a cell whose old content breaks the rule
    // raises no message.
    if (text == old) return;
    const TImpCellRule& rule = e->CellRule();
    // A picked line skips the rule only while the text still equals it; once the user types
    // something else, the rule applies again.
    const bool picked = !e->PickedText().isEmpty() && text == e->PickedText();
    if (picked || widgets::CellTextAccepted(rule, text)) {
      model->setData(index, text, Qt::EditRole);
      return;
    }
    // The editor gets the old text back first, so a commit that runs again
    // while the message is open finds nothing to commit.
    e->setText(old);
    // Set before the message is shown, and read by FinishEditing after the commit returns.
    m_refused = true;
    m_grid->MarkCell(index.column(), index.row() + 1, rule.frame);
    m_grid->ShowRefusal(rule, index.row() + 1);
  }
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex&) const override {
    editor->setGeometry(option.rect);
  }

  // Becomes null by itself when Qt deletes the editor; mutable because createEditor is const.
  mutable QPointer<TImpGridInplaceEdit> m_editor;
  // Outcome of the latest commit as FinishEditing sees it. setModelData only ever sets it, so it
  // must be cleared before the commit whose result is wanted.
  mutable bool m_refused = false;

 protected:
  // The view installs its delegate as event filter on the editor, so keys arrive here first. While
  // the pick list is open they go to the list and stop there; otherwise the base class would take
  // Tab, Enter or Escape as the end of editing.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* e = qobject_cast<TImpGridInplaceEdit*>(object);
    if (e && event->type() == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(event);
      if (e->ListVisible() && e->PickListBox()) {
        QCoreApplication::sendEvent(e->PickListBox(), ke);
        return true;
      }
      const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
      // Dropping the keypad flag lets Ctrl with the numeric pad's Enter count too. The comparison
      // is exact, so Ctrl+Shift+Enter goes on to the base class.
      const auto mods = ke->modifiers() & ~Qt::KeypadModifier;
      if (enter && mods == Qt::ControlModifier && e->EditStyle() == iesEllipsis) {
        m_grid->RaiseEllipsisClicked();
        return true;  // no character and no end of editing
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  TImpStringgrid* m_grid;
};

// Order matters here: the custom header goes in before it is configured, columns and rows are
// filled before setModel, and the selection model is connected after setModel, which creates a new
// one. Model and delegate are children of the grid, so Qt deletes them.
TImpStringgrid::TImpStringgrid(QWidget* parent)
    : QTableView(parent), m_columns(this), m_model(new TImpGridModel(this)),
      m_delegate(new TImpGridDelegate(this)) {
  m_color = palette().color(QPalette::Base);
  m_fixedColor = palette().color(QPalette::Button);
  setHorizontalHeader(new TImpGridHeader(this));
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setHighlightSections(false);
  m_columns.Resize(kDefaultColCount);
  m_model->SetColCount(kDefaultColCount);
  m_model->InitRows(kDefaultRowCount);
  setModel(m_model);
  setItemDelegate(m_delegate);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  setTabKeyNavigation(true);
  setWordWrap(false);
  ApplySectionSizes();
  // A frame goes with the next change of the cells, the current cell or the
  // scroll position.
  connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { ClearMark(); });
  connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { ClearMark(); });
  connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { ClearMark(); });
  connect(m_model, &QAbstractItemModel::rowsMoved, this, [this] { ClearMark(); });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ClearMark(); });
}

TImpStringgrid::~TImpStringgrid() = default;

void TImpStringgrid::ApplySectionSizes() {
  // A section includes the grid line, so the line's width is added to the cell size; the title row
  // gets the same height as the entry rows.
  const int pitch = m_defaultRowHeight + GridLineWidth();
  verticalHeader()->setDefaultSectionSize(pitch);
  horizontalHeader()->setFixedHeight(pitch);
  horizontalHeader()->setDefaultSectionSize(m_defaultColWidth + GridLineWidth());
}

int TImpStringgrid::GetColCount() const { return m_model->columnCount(); }

void TImpStringgrid::SetColCount(int count) {
  count = std::max(1, count);
  m_columns.Resize(count);
  m_model->SetColCount(count);
}

int TImpStringgrid::RowCount() const { return m_model->rowCount() + 1; }

// Keeps at least the title row and one entry row.
void TImpStringgrid::SetRowCount(int count) { m_model->SetRowCount(std::max(2, count)); }

void TImpStringgrid::SetFixedCols(int count) {
  // There is no upper limit: a count that reaches the column count makes all columns fixed, and
  // NextCell and PrevCell then stay where they are.
  m_fixedCols = std::max(0, count);
  viewport()->update();
}

QString TImpStringgrid::Cells(int col, int row) const { return m_model->Cell(col, row); }

void TImpStringgrid::SetCells(int col, int row, const QString& text) { m_model->SetCell(col, row, text); }

int TImpStringgrid::Col() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.column() : -1;
}

int TImpStringgrid::Row() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() + 1 : -1;
}

void TImpStringgrid::SetCurrentCell(int col, int row) {
  // Row 0 turns into model row -1, whose index is invalid, so the title row and positions outside
  // the table are ignored.
  const QModelIndex i = m_model->index(row - 1, col);
  if (i.isValid()) setCurrentIndex(i);
}

void TImpStringgrid::SetDefaultRowHeight(int height) {
  m_defaultRowHeight = std::max(1, height);
  ApplySectionSizes();
}

void TImpStringgrid::SetDefaultColWidth(int width) {
  m_defaultColWidth = std::max(1, width);
  ApplySectionSizes();
}

int TImpStringgrid::ColWidths(int col) const { return columnWidth(col) - GridLineWidth(); }

void TImpStringgrid::SetColWidths(int col, int width) { setColumnWidth(col, width + GridLineWidth()); }

void TImpStringgrid::SetColor(const QColor& color) {
  m_color = color;
  viewport()->update();
}

void TImpStringgrid::SetFixedColor(const QColor& color) {
  m_fixedColor = color;
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

TImpGridInplaceEdit* TImpStringgrid::InplaceEditor() const {
  // The state is checked as well because a closed editor is deleted later, and the pointer can
  // outlive the edit for a moment.
  return state() == EditingState ? m_delegate->m_editor.data() : nullptr;
}

void TImpStringgrid::ShowEditor() {
  const QModelIndex i = currentIndex();
  if (i.isValid() && (i.flags() & Qt::ItemIsEditable)) edit(i);
}

TImpColumn* TImpStringgrid::CurrentColumn() const {
  const int c = Col();
  return (c >= 0 && c < m_columns.Count()) ? m_columns.GetColumn(c) : nullptr;
}

QStringList TImpStringgrid::PickListLines(TImpGridInplaceEdit* editor) {
  const TImpColumn* c = CurrentColumn();
  QStringList lines = c ? c->PickLines() : QStringList();
  // Sent before the lines are returned, so directly connected slots have run by the time the
  // caller gets them.
  emit OnPicklistDropdown(editor, Col(), Row(), lines);
  return lines;
}

void TImpStringgrid::RaiseEllipsisClicked() { emit OnElippsisclicked(Col(), Row()); }

void TImpStringgrid::CommitEditor(TImpGridInplaceEdit* editor) { emit m_delegate->commitData(editor); }

// Commits and closes any open edit, and returns false if the text was refused. The commitData
// signal reaches setModelData through the view before emit returns, so m_refused can be read right
// after it. The edit is closed in either case; with no edit open the answer is true.
bool TImpStringgrid::FinishEditing() {
  TImpGridInplaceEdit* e = InplaceEditor();
  if (!e) return true;
  m_delegate->m_refused = false;
  emit m_delegate->commitData(e);
  const bool accepted = !m_delegate->m_refused;
  // The editor may have gone while a refusal was shown.
  if (TImpGridInplaceEdit* still = InplaceEditor())
    emit m_delegate->closeEditor(still, QAbstractItemDelegate::NoHint);
  return accepted;
}

void TImpStringgrid::MarkCell(int col, int row, const QColor& colour) {
  // Set after any change the commit made, so the frame outlives it.
  m_mark = CellMark{col, row, colour};
  viewport()->update();
}

void TImpStringgrid::ClearMark() {
  // This runs on every scroll and data change, so the repaint is spared when no frame is set.
  if (!m_mark) return;
  m_mark.reset();
  viewport()->update();
}

void TImpStringgrid::ShowRefusal(const TImpCellRule& rule, int row) {
  QString message = rule.message;
  // Each %1 becomes the grid row, so "Row %1 is wrong" reads "Row 4 is wrong" for row 4; a message
  // without the mark stays as it is.
  message.replace(QLatin1String("%1"), QString::number(row));
  if (rule.show) {
    rule.show(rule.title, message);
    return;
  }
  const QString text = rule.title.isEmpty() ? message : rule.title + QLatin1Char(':') + message;
  // The box runs its own event loop until closed, so the editor may be gone when this returns;
  // callers must fetch it again.
  QMessageBox::information(window(), QString(), text);
}

void TImpStringgrid::SetRowMoving(bool on) {
  m_rowMoving = on;
  // 0 stands for no drag, which is free to use because the title row cannot be moved. Switching
  // the mode either way drops a drag in progress.
  m_moveFrom = 0;
}

void TImpStringgrid::MoveRow(int from, int to) {
  const int rows = RowCount();
  // Covers the title row, places outside the table and a drop on the starting row; none of these
  // sends OnRowMoved.
  if (from < 1 || to < 1 || from >= rows || to >= rows || from == to) return;
  m_model->MoveRow(from, to);
  emit OnRowMoved(from, to);
}

// The entry row under viewport height `y`; above or below the rows, the
// nearest one, scrolling a step when the pointer has left the viewport.
int TImpStringgrid::RowMovePlaceAt(int y) {
  QScrollBar* bar = verticalScrollBar();
  // Scrolls one step per call, so a pointer held still outside the viewport does not keep
  // scrolling.
  if (y < 0) bar->setValue(bar->value() - bar->singleStep());
  else if (y >= viewport()->height()) bar->setValue(bar->value() + bar->singleStep());
  const int last = RowCount() - 1;
  // With a viewport 200 high, y 230 becomes 199. The inner max keeps the bounds in order when the
  // height is 0.
  const int clampedY = std::clamp(y, 0, std::max(0, viewport()->height() - 1));
  const int row = rowAt(clampedY);
  // rowAt gives a view row, so 3 means entry row 4; -1 means the space below the rows and counts
  // as the last one.
  return row < 0 ? last : std::clamp(row + 1, 1, last);
}

void TImpStringgrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  // Only a left press on a fixed column starts a drag; other presses keep Qt's selection and
  // editing behaviour.
  if (!m_rowMoving || event->button() != Qt::LeftButton || !at.isValid() ||
      at.column() >= m_fixedCols) {
    QTableView::mousePressEvent(event);
    return;
  }
  event->accept();
  // An edit still open is ended first; a refused one stops the move.
  if (!FinishEditing()) return;
  m_moveFrom = at.row() + 1;
  // Starting with both places equal makes a click without movement a move onto itself, which
  // MoveRow ignores.
  m_moveTo = m_moveFrom;
  viewport()->update();
}

void TImpStringgrid::mouseMoveEvent(QMouseEvent* event) {
  if (m_moveFrom == 0) {
    QTableView::mouseMoveEvent(event);
    return;
  }
  event->accept();
  // The button went up unseen (say while a message was open): no drag is on.
  if (!(event->buttons() & Qt::LeftButton)) {
    m_moveFrom = 0;
    viewport()->update();
    return;
  }
  const int to = RowMovePlaceAt(event->position().toPoint().y());
  if (to != m_moveTo) {
    m_moveTo = to;
    viewport()->update();
  }
}

void TImpStringgrid::mouseReleaseEvent(QMouseEvent* event) {
  if (m_moveFrom == 0) {
    QTableView::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  const int from = m_moveFrom;
  // Cleared before MoveRow, so slots of OnRowMoved and the repaint find no drag in progress.
  m_moveFrom = 0;
  viewport()->update();
  MoveRow(from, m_moveTo);
}

// While a row is dragged, a bar marks where it would go: above the place row
// when moving up, below it when moving down.
void TImpStringgrid::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (m_moveFrom == 0 || m_moveTo == m_moveFrom) return;
  const int top = rowViewportPosition(m_moveTo - 1);
  // Moving down, the bar takes the last two pixels of the place row: top 60 and height 20 give y
  // 78.
  const int y = m_moveTo > m_moveFrom ? top + rowHeight(m_moveTo - 1) - 2 : top;
  QPainter p(viewport());
  p.fillRect(QRect(0, y, viewport()->width(), 2), palette().color(QPalette::Text));
}

void TImpStringgrid::scrollContentsBy(int dx, int dy) {
  ClearMark();
  QTableView::scrollContentsBy(dx, dy);
}

// Steps right past fixed columns, then to the next row, and from the last cell back to the first.
// From column 0 with two fixed columns, max(1, 2) lands on column 2.
QModelIndex TImpStringgrid::NextCell(const QModelIndex& from) const {
  const int cols = GetColCount();
  const int rows = m_model->rowCount();
  if (m_fixedCols >= cols || rows == 0) return from;
  if (!from.isValid()) return m_model->index(0, m_fixedCols);
  if (from.column() + 1 < cols) return m_model->index(from.row(), std::max(from.column() + 1, m_fixedCols));
  if (from.row() + 1 < rows) return m_model->index(from.row() + 1, m_fixedCols);
  return m_model->index(0, m_fixedCols);
}

QModelIndex TImpStringgrid::PrevCell(const QModelIndex& from) const {
  const int cols = GetColCount();
  const int rows = m_model->rowCount();
  if (m_fixedCols >= cols || rows == 0) return from;
  if (!from.isValid()) return m_model->index(0, m_fixedCols);
  // From the first free column, or from a fixed one, the step goes to the end of the row above,
  // and from the top row to the very last cell.
  if (from.column() - 1 >= m_fixedCols) return m_model->index(from.row(), from.column() - 1);
  if (from.row() > 0) return m_model->index(from.row() - 1, cols - 1);
  return m_model->index(rows - 1, cols - 1);
}

QModelIndex TImpStringgrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (action == MoveNext && !(modifiers & (Qt::AltModifier | Qt::ShiftModifier))) {
    const QModelIndex cur = currentIndex();
    // cur.row() is a view row: with RowCount() 5 the last one is 3, and 3 + 2 reaches 5. Tab in an
    // open editor also arrives as MoveNext, so it can append a row as well.
    if (m_appendsRowOnTab && cur.isValid() && cur.column() + 1 >= GetColCount() && cur.row() + 2 >= RowCount())
      return AppendRowByTab();
    return NextCell(cur);
  }
  if (action == MoveNext) return NextCell(currentIndex());
  if (action == MovePrevious) return PrevCell(currentIndex());
  return QTableView::moveCursor(action, modifiers);
}

QModelIndex TImpStringgrid::AppendRowByTab() {
  // The decision uses the row count before the new row is added, and the returned flag is kept for
  // the next append.
  const TabAppendStep step = DecideTabAppend(RowCount(), m_defaultRowHeight, GridLineWidth(),
                                             height(), m_tooMuchRowsShown);
  if (step.fireTooMuchRows) emit OnTooMuchrows();
  m_tooMuchRowsShown = step.tooMuchRowsShown;
  // The old count is the grid index of the new row: with 5 rows the new one is row 5, view row 4.
  const int newRow = RowCount();
  SetRowCount(newRow + 1);
  emit OnNewRow();
  // Blanking comes after OnNewRow, so the row ends up empty even if a slot wrote into it.
  for (int c = 0; c < GetColCount(); ++c) SetCells(c, newRow, QString());
  // The min falls back to the last column when all columns are fixed, so the index stays valid.
  return m_model->index(newRow - 1, std::min(m_fixedCols, GetColCount() - 1));
}
