#include "widgets/impinplaceedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QValidator>

#include "widgets/impstringgrid.h"

using namespace widgets;

// ---- list ----

TPopupListbox::TPopupListbox(TImpGridInplaceEdit* editor)
    : QListWidget(editor), m_editor(editor) {
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_NoMouseReplay);  // a press outside only closes the list
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);  // the editor keeps the focus; the pop-up gets the keys
  m_timer.start();
  m_clock = [this] { return m_timer.elapsed(); };
}

void TPopupListbox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Escape) {
    m_search.Clear();
    return;
  }
  const QString t = e->text();
  if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() <= 255 &&
      !(e->modifiers() & Qt::ControlModifier)) {
    QStringList lines;
    for (int i = 0; i < count(); ++i) lines << item(i)->text();
    const int found = FindPrefix(lines, m_search.Feed(t[0], m_clock()));
    if (found >= 0) setCurrentRow(found);
    return;
  }
  QListWidget::keyPressEvent(e);
}

void TPopupListbox::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) m_armed = true;
  QListWidget::mousePressEvent(e);
}

// While the list is open it receives every mouse event, also the moves and the
// release of the press on the editor button that opened it. Events over the
// lines reach the handlers below through the viewport; all others arrive at
// the list itself, which a scroll area would otherwise ignore.
bool TPopupListbox::event(QEvent* e) {
  if (e->type() == QEvent::MouseMove) {
    FollowMouse(*static_cast<QMouseEvent*>(e));
    return true;
  }
  if (e->type() == QEvent::MouseButtonRelease) {
    EndMouse(*static_cast<QMouseEvent*>(e));
    return true;
  }
  return QListWidget::event(e);
}

void TPopupListbox::mouseMoveEvent(QMouseEvent* e) {
  FollowMouse(*e);
  QListWidget::mouseMoveEvent(e);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent* e) {
  QListWidget::mouseReleaseEvent(e);
  EndMouse(*e);
}

void TPopupListbox::FollowMouse(const QMouseEvent& e) {
  if (!(e.buttons() & Qt::LeftButton)) return;
  const QPoint global = e.globalPosition().toPoint();
  const QPoint inViewport = viewport()->mapFromGlobal(global);
  if (viewport()->rect().contains(inViewport)) {
    // a press on the editor button dragged into the list selects there
    m_armed = true;
    m_editor->EndButtonPress();
    if (QListWidgetItem* it = itemAt(inViewport)) setCurrentItem(it);
  } else if (m_editor->m_tracking) {
    m_editor->FollowButtonPress(m_editor->mapFromGlobal(global));
  }
}

void TPopupListbox::EndMouse(const QMouseEvent& e) {
  if (e.button() != Qt::LeftButton) return;
  if (!m_armed) {  // the release of the opening click: the list stays open
    m_editor->EndButtonPress();
    return;
  }
  const QPoint inViewport = viewport()->mapFromGlobal(e.globalPosition().toPoint());
  m_editor->CloseList(viewport()->rect().contains(inViewport));
}

void TPopupListbox::showEvent(QShowEvent* e) {
  m_armed = false;
  QListWidget::showEvent(e);
}

void TPopupListbox::hideEvent(QHideEvent* e) {
  QListWidget::hideEvent(e);
  m_editor->ListHidden();  // closed from outside (a click elsewhere): nothing accepted
}

// ---- editor ----

namespace {
// Holds the editor's text to its cell rule, for typed and pasted text alike:
// a paste that would not fit is refused whole. Whatever fits counts as
// acceptable, so that Return always reaches the commit, which checks the
// whole rule and tells a refusal.
class CellRuleValidator : public QValidator {
 public:
  CellRuleValidator(const TImpCellRule& rule, QObject* parent) : QValidator(parent), m_rule(rule) {}
  State validate(QString& input, int&) const override {
    return CellTextFits(m_rule, input) ? Acceptable : Invalid;
  }

 private:
  const TImpCellRule& m_rule;
};
}  // namespace

TImpGridInplaceEdit::TImpGridInplaceEdit(TImpStringgrid* grid, QWidget* parent)
    : QLineEdit(parent), m_grid(grid) {
  setFrame(false);
  setMouseTracking(true);  // for the arrow pointer over the button
  m_buttonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // A new editor has the ellipsis style: its button needs the room too.
  setTextMargins(0, 0, m_buttonWidth, 0);
}

void TImpGridInplaceEdit::SetEditStyle(TImpEditStyle style, bool readOnly) {
  // The read-only flag follows the cell every time, whether or not the style changed.
  setReadOnly(readOnly);
  if (style == m_style) return;
  m_style = style;
  if (m_style == iesPicklist) EnsureList();
  setTextMargins(0, 0, m_style == iesNone ? 0 : m_buttonWidth, 0);
  update();
}

QRect TImpGridInplaceEdit::ButtonRect() const {
  if (m_style == iesNone) return {};
  return QRect(width() - m_buttonWidth, 0, m_buttonWidth, height());
}

TPopupListbox* TImpGridInplaceEdit::EnsureList() {
  if (!m_pickList) m_pickList = new TPopupListbox(this);
  return m_pickList;
}

void TImpGridInplaceEdit::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  if (m_style == iesNone) return;
  QPainter p(this);
  const QRect b = ButtonRect();
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.rect = b;
  opt.state |= m_pressed ? QStyle::State_Sunken : QStyle::State_Raised;
  if (m_style == iesPicklist) {
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    QStyleOption arrow = opt;
    arrow.rect = b.adjusted(3, 3, -3, -3).translated(m_pressed ? 1 : 0, m_pressed ? 1 : 0);
    if (!m_pickList) arrow.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
  } else {
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    const int x = b.left() + b.width() / 2 + (m_pressed ? 1 : 0);
    const int y = b.top() + 10;
    p.setPen(Qt::black);
    for (int dx : {-3, 0, 3}) p.drawPoint(x + dx, y);
  }
}

void TImpGridInplaceEdit::FollowButtonPress(const QPoint& pos) {
  const bool inside = ButtonRect().contains(pos);
  if (inside != m_pressed) {
    m_pressed = inside;
    update(ButtonRect());
  }
}

void TImpGridInplaceEdit::EndButtonPress() {
  m_tracking = false;
  if (m_pressed) {
    m_pressed = false;
    update(ButtonRect());
  }
}

void TImpGridInplaceEdit::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::LeftButton && ButtonRect().contains(pos)) {
    if (m_listVisible) {
      CloseList(false);
    } else {
      m_tracking = true;
      FollowButtonPress(pos);
      if (m_style == iesPicklist) DropList();
    }
    return;
  }
  QLineEdit::mousePressEvent(e);
}

void TImpGridInplaceEdit::mouseMoveEvent(QMouseEvent* e) {
  const bool overButton = ButtonRect().contains(e->position().toPoint());
  if (overButton != (cursor().shape() == Qt::ArrowCursor))
    setCursor(overButton ? Qt::ArrowCursor : Qt::IBeamCursor);
  if (m_tracking) {
    FollowButtonPress(e->position().toPoint());
    return;
  }
  QLineEdit::mouseMoveEvent(e);
}

void TImpGridInplaceEdit::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && m_tracking) {
    const bool wasPressed = m_pressed;
    EndButtonPress();
    if (m_style == iesEllipsis && wasPressed) m_grid->RaiseEllipsisClicked();
    return;
  }
  QLineEdit::mouseReleaseEvent(e);
}

void TImpGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  if (ButtonRect().contains(e->position().toPoint())) return;
  QLineEdit::mouseDoubleClickEvent(e);
}

void TImpGridInplaceEdit::SetCellRule(const TImpCellRule& rule) {
  m_rule = rule;
  delete validator();
  setValidator(m_rule.Active() ? new CellRuleValidator(m_rule, this) : nullptr);
}

void TImpGridInplaceEdit::keyPressEvent(QKeyEvent* e) {
  if (m_listVisible && m_pickList && e->key() != 0) {
    QCoreApplication::sendEvent(m_pickList, e);
    return;
  }
  // A typed character outside the column's key mode is dropped. Keys that
  // type no character, Return and Escape (which end the edit in the grid),
  // and copy, paste and cut are left alone; pasted text meets the validator.
  const QString t = e->text();
  const bool clipboard = e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Paste) ||
                         e->matches(QKeySequence::Cut);
  if (!clipboard && t.size() == 1 && t[0].unicode() >= u' ' &&
      !CellKeyPasses(t[0].unicode(), m_rule.keyMode)) {
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TImpGridInplaceEdit::focusOutEvent(QFocusEvent* e) {
  const bool toList = m_pickList && QApplication::focusWidget() == m_pickList;
  if (e->reason() != Qt::PopupFocusReason && !toList) CloseList(false);
  QLineEdit::focusOutEvent(e);
}

void TImpGridInplaceEdit::DropList() {
  if (m_listVisible || m_style != iesPicklist) return;
  TPopupListbox* list = EnsureList();
  list->setFont(font());
  list->setPalette(palette());
  QStringList lines = m_grid->PickListLines(this);
  list->clear();
  list->addItems(lines);
  for (int i = 0; i < list->count(); ++i) list->item(i)->setSizeHint(QSize(0, kPickListItemHeight));
  const int itemHeight = kPickListItemHeight;
  const int dropDownRows = m_grid->CurrentColumn() ? m_grid->CurrentColumn()->DropDownRows()
                                                   : TImpColumn::kDefaultDropDownRows;
  const int h = PickListHeight(int(lines.size()), dropDownRows, itemHeight);
  int w = width();
  const QFontMetrics fm(list->font());
  for (const QString& line : lines) w = std::max(w, fm.horizontalAdvance(line) + 10);
  list->setCurrentRow(-1);
  list->clearSelection();
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
  const int screenBottom = scr ? scr->geometry().bottom() + 1 : topLeft.y() + height() + h;
  list->setGeometry(QRect(PickListPosition(topLeft, height(), h, screenBottom), QSize(w, h)));
  m_listVisible = true;
  list->show();
  update();
}

void TImpGridInplaceEdit::CloseList(bool accept) {
  if (!m_listVisible) return;
  QString chosen;
  bool haveChoice = false;
  if (m_pickList && m_pickList->currentItem() && m_pickList->currentItem()->isSelected()) {
    chosen = m_pickList->currentItem()->text();
    haveChoice = true;
  }
  m_listVisible = false;
  if (m_pickList) m_pickList->hide();
  EndButtonPress();
  update();
  if (accept && haveChoice && !isReadOnly()) {
    m_picked = chosen;
    setText(chosen);
    m_grid->CommitEditor(this);
  }
}

void TImpGridInplaceEdit::ListHidden() {
  if (!m_listVisible) return;
  m_listVisible = false;
  EndButtonPress();
  update();
}
