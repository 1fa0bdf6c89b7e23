#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include "widgets/grid_rules.h"
#include "widgets/impcolumns.h"

class TImpStringgrid;
class TImpGridInplaceEdit;

enum TImpEditStyle { iesNone = 0, iesEllipsis = 1, iesPicklist = 2 };

// Height of one line of the drop-down pick list, in pixels.
inline constexpr int kPickListItemHeight = 11;

// Floating list of the cell editor: a pop-up that takes the keys while open,
// with type-ahead search.
class TPopupListbox : public QListWidget {
  Q_OBJECT
 public:
  explicit TPopupListbox(TImpGridInplaceEdit* editor);

  const widgets::IncrementalSearch& Search() const { return m_search; }
  // Time source of the type-ahead search, in ms; tests replace it.
  void SetClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void FollowMouse(const QMouseEvent& e);
  void EndMouse(const QMouseEvent& e);

  TImpGridInplaceEdit* m_editor;
  widgets::IncrementalSearch m_search;
  std::function<std::int64_t()> m_clock;
  QElapsedTimer m_timer;
  bool m_armed = false;  // a press or drag reached the list since it opened
};

// In-place cell editor: a line edit with an optional drop-down or ellipsis
// button at its right edge.
class TImpGridInplaceEdit : public QLineEdit {
  Q_OBJECT
 public:
  TImpGridInplaceEdit(TImpStringgrid* grid, QWidget* parent);

  TImpEditStyle EditStyle() const { return m_style; }
  void SetEditStyle(TImpEditStyle style, bool readOnly);
  int EditButtonWidth() const { return m_buttonWidth; }
  QRect ButtonRect() const;
  bool ListVisible() const { return m_listVisible; }
  TPopupListbox* PickListBox() const { return m_pickList; }  // null until first needed
  bool Pressed() const { return m_pressed; }

  void DropList();
  void CloseList(bool accept);

  // The rule of the cell being edited: typed keys and pasted text are held
  // to it at once.
  void SetCellRule(const TImpCellRule& rule);
  const TImpCellRule& CellRule() const { return m_rule; }
  // The line last taken from the pick list (a pick-list line is always taken).
  const QString& PickedText() const { return m_picked; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  friend class TPopupListbox;
  void FollowButtonPress(const QPoint& pos);
  void EndButtonPress();
  void ListHidden();
  TPopupListbox* EnsureList();

  TImpStringgrid* m_grid;
  TImpEditStyle m_style = iesEllipsis;
  int m_buttonWidth;
  TPopupListbox* m_pickList = nullptr;
  bool m_listVisible = false;
  bool m_pressed = false;
  bool m_tracking = false;
  TImpCellRule m_rule;
  QString m_picked;
};
