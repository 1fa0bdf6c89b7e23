/*
 * Shows an IPv4 address as four line edits inside one frame. A key press is filtered by the field,
 * the text change then runs Validate, and that updates the stored octet or reports an error
 * through the owner's signals and may ask the owner to move the focus. The m_programmatic flag
 * marks text set from code, which must not move the focus. Field positions come from
 * LayoutIPFields, and the painted dots follow the positions the fields really got.
 */
#include "widgets/ipedit.h"

#include <algorithm>

#include <QStyle>
#include <QStyleOptionFrame>

#include <QKeyEvent>
#include <QPainter>
#include <stdexcept>

#include "widgets/ipv4_rules.h"
#include "widgets/widget_texts.h"

using namespace widgets;

// The first text is set before textChanged is connected, so Validate does not run and the owner
// gets no signal from a half-built control. The stored value stays 0 until a text is validated or
// SetValue is called.
TIPFieldEdit::TIPFieldEdit(TIPEdit* owner, int index)
    : QLineEdit(owner), m_owner(owner), m_index(index) {
  setFrame(false);
  setAlignment(Qt::AlignCenter);
  setMaxLength(3);
  setAutoFillBackground(false);
  m_programmatic = true;
  setText(QString::fromLatin1(texts::kIPFieldInitial));
  m_programmatic = false;
  connect(this, &QLineEdit::textChanged, this, [this] { Validate(); });
}

void TIPFieldEdit::SetValue(std::uint8_t octet) {
  m_value = octet;
  const bool was = m_programmatic;
  m_programmatic = true;
  setText(QString::number(octet));
  m_programmatic = was;
}

// Runs inside each text change. Typing 300 stores 3, then 30, with OnChange for each new value;
// the third digit makes the text invalid, so OnError goes out and the text is replaced.
void TIPFieldEdit::Validate() {
  const OctetResult r = CheckOctetText(text(), m_min, m_max);
  if (r.check == OctetCheck::Invalid) {
    m_error = true;
    // Emitted while m_error is still set, so a handler that reads GetIPString gets the error
    // result. The setText below runs Validate again, and a replacement within range clears the
    // flag and may emit OnChange.
    emit m_owner->OnError(m_index);
    const bool was = m_programmatic;
    m_programmatic = true;  // the replacement is validated again, without moving on
    setText(QString::fromLatin1(texts::kIPBadOctet));
    m_programmatic = was;
    setCursorPosition(0);  // the caret stays in this field
    return;
  }
  // An empty text takes neither branch: the last octet stays stored and GetIPString still reports
  // it.
  if (r.check == OctetCheck::Valid) {
    m_error = false;
    if (r.value != m_value) {
      m_value = std::uint8_t(r.value);
      emit m_owner->OnChange();
    }
  }
  // Moves on only when the caret stands behind the third digit; a digit inserted in the middle
  // leaves the focus here.
  if (!m_programmatic && !m_error && text().size() == 3 && cursorPosition() >= 3)
    m_owner->SelectNextField(true);
}

void TIPFieldEdit::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  // The caret decides, whether or not the text is selected (it is after
  // three digits or a dot moved the caret here).
  if (key == Qt::Key_Right && cursorPosition() >= text().size()) {
    deselect();
    m_owner->SelectNextField(false);
    return;
  }
  if (key == Qt::Key_Left && cursorPosition() == 0) {
    deselect();
    m_owner->SelectPrevField(false);
    return;
  }
  if (key == Qt::Key_Backspace) {
    // Noted before the base class acts, because deleting the first digit also leaves the caret at
    // 0 and must not jump to the previous field.
    const bool atStart = cursorPosition() == 0 && !hasSelectedText();
    QLineEdit::keyPressEvent(e);
    if (atStart) m_owner->SelectPrevField(false);
    return;
  }
  const QString t = e->text();
  const bool control = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  // Ctrl and Meta combinations skip this filter, so pasted text is checked by Validate alone.
  if (!control && t.size() == 1 && t[0].unicode() >= 32) {
    const QChar c = t[0];
    // isDigit also accepts digits of other scripts; the limit keeps ASCII ones.
    if (c.isDigit() && c.unicode() < 128) {
      QLineEdit::keyPressEvent(e);
    } else if (c == QLatin1Char('.')) {
      // After "192" the focus has already moved and the next text is selected, so a dot typed then
      // is swallowed instead of skipping a field. After "10" the same dot moves on.
      if (!hasSelectedText() && !text().isEmpty()) m_owner->SelectNextField(true);
    }
    return;  // every other character is dropped
  }
  QLineEdit::keyPressEvent(e);
}

TIPEdit::TIPEdit(QWidget* parent) : QFrame(parent) {
  QFont f = font();
  f.setPointSize(9);
  f.setBold(true);
  setFont(f);
  setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  for (int i = 0; i < 4; ++i) {
    m_fields[i] = new TIPFieldEdit(this, i);
    m_fields[i]->setCursor(Qt::IBeamCursor);
  }
  // Focus given to the frame goes to the first octet.
  setFocusProxy(m_fields[0]);
  SetBorderStyle(bsSingle);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  resize(125, 21);
  // A hidden widget gets its resize event only when shown, so the fields are placed directly.
  ArrangeFields();
}

QSize TIPEdit::sizeHint() const {
  // The height a line edit of this font asks for.
  QStyleOptionFrame option;
  option.initFrom(this);
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
  const int textHeight = std::max(fontMetrics().height(), 14) + 2;
  const QSize lineEdit = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(0, textHeight), this);
  // Field width and gap do not depend on the control's size, hence the zeros. At 9 points they are
  // 27 and 4, so the fields need 4 * 27 + 3 * 4 + 4 = 124 pixels plus the frame.
  const IPFieldLayout l = LayoutIPFields(0, 0, qRound(font().pointSizeF()), FontPixelHeight());
  const int fieldsWidth = 4 * l.fieldWidth + 3 * l.gap + 4 + 2 * frameWidth();
  return QSize(std::max(125, fieldsWidth), std::max(21, lineEdit.height()));
}

QSize TIPEdit::minimumSizeHint() const { return sizeHint(); }

void TIPEdit::SetIPString(const QString& text) {
  const auto octets = ParseIPString(text);
  // A text that cannot be split leaves all four fields as they were.
  if (!octets) return;
  for (int i = 0; i < 4; ++i) m_fields[i]->SetValue((*octets)[i]);
}

QString TIPEdit::GetIPString() const {
  if (GetError()) return QString::fromLatin1(texts::kIPErrorResult);
  IPOctets o{};
  for (int i = 0; i < 4; ++i) o[i] = m_fields[i]->Value();
  return FormatIPString(o);
}

TIPFieldEdit* TIPEdit::GetField(int index) const {
  if (index < 0 || index > 3) throw std::out_of_range("TIPEdit::GetField");
  return m_fields[index];
}

bool TIPEdit::GetError() const {
  for (auto* f : m_fields)
    if (f->Error()) return true;
  return false;
}

bool TIPEdit::ReadOnly() const { return m_fields[0]->isReadOnly(); }

void TIPEdit::SetReadOnly(bool on) {
  if (on == m_fields[0]->isReadOnly()) return;
  for (auto* f : m_fields) f->setReadOnly(on);
}

void TIPEdit::SetTabStop(bool on) {
  if (on == TabStop()) return;
  // Qt passes the policy on to the focus proxy, field 0, so the loop must come afterwards to give
  // that field its own policy.
  setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
  for (auto* f : m_fields) f->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void TIPEdit::SetCursor(const QCursor& cursor) {
  setCursor(cursor);
  for (auto* f : m_fields) f->setCursor(cursor);
}

void TIPEdit::SetBorderStyle(TBorderStyle style) {
  m_borderStyle = style;
  setFrameStyle(style == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
  // The style changes the frame width without a resize event.
  ArrangeFields();
  update();
}

int TIPEdit::FocusedField() const {
  for (int i = 0; i < 4; ++i)
    if (m_fields[i]->hasFocus()) return i;
  return -1;
}

// Works from the focused field; without one, or on the last, nothing happens.
void TIPEdit::SelectNextField(bool selectAll) {
  const int i = FocusedField();
  if (i < 0 || i >= 3) return;
  TIPFieldEdit* next = m_fields[i + 1];
  if (selectAll) next->selectAll();
  else next->setCursorPosition(0);
  next->setFocus(Qt::OtherFocusReason);
  if (selectAll) next->selectAll();  // focus-in may move the caret on some styles
}

void TIPEdit::SelectPrevField(bool selectAll) {
  const int i = FocusedField();
  if (i <= 0) return;
  TIPFieldEdit* prev = m_fields[i - 1];
  prev->setFocus(Qt::OtherFocusReason);
  if (selectAll) prev->selectAll();
  else prev->setCursorPosition(std::min<int>(3, prev->text().size()));
}

int TIPEdit::FontPixelHeight() const {
  const QFont f = font();
  if (f.pixelSize() > 0) return f.pixelSize();
  // 9 points at 96 dpi give 12 pixels.
  return qRound(f.pointSizeF() * logicalDpiY() / 72.0);
}

void TIPEdit::ArrangeFields() {
  // The font and frame calls can arrive before the fields exist.
  if (!m_fields[0]) return;
  const QRect c = contentsRect();
  const IPFieldLayout l =
      LayoutIPFields(width(), height(), qRound(font().pointSizeF()), FontPixelHeight());
  // The layout is counted from the outer edge; the fields live inside the frame.
  const int fw = frameWidth();
  for (int i = 0; i < 4; ++i) {
    const int x = std::max(c.left(), l.FieldLeft(i) + fw);
    const int y = std::max(c.top(), l.top);
    // Cuts the field off at the frame's inner edge. With height 21, a 1-pixel frame and a 12-pixel
    // font, top is 2 and the height drops from 19 to 18.
    const int h = std::min(l.fieldHeight, c.bottom() + 1 - y);
    m_fields[i]->setGeometry(x, y, l.fieldWidth, std::max(0, h));
  }
}

void TIPEdit::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  ArrangeFields();
}

void TIPEdit::changeEvent(QEvent* e) {
  QFrame::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    for (auto* f : m_fields)
      if (f) f->setFont(font());
    ArrangeFields();
  }
}

// A gap of 4 or less gives 2, a wider one 3.
int TIPEdit::DotSide(int gap) { return std::clamp(gap - 2, 2, 3); }

void TIPEdit::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  QPainter p(this);
  const IPFieldLayout l =
      LayoutIPFields(width(), height(), qRound(font().pointSizeF()), FontPixelHeight());
  // The separator is the ink of a bold 18-point "." (a small square) standing
  // on the digits' baseline in the middle of each gap. It is drawn as that
  // square rather than as a glyph placed by the 18-point font's metrics: the
  // toolkit's fonts have other ascents and wider dots, which put the glyph
  // below the digits and over them in the narrow gaps.
  const int side = DotSide(l.gap);
  const QRect field = m_fields[0]->geometry();
  const QFontMetrics digits(m_fields[0]->font());
  // Assumes the line edit centres its text vertically.
  const int baseline = field.top() + (field.height() - digits.height() + 1) / 2 + digits.ascent();
  const QColor ink = palette().color(isEnabled() ? QPalette::Text : QPalette::PlaceholderText);
  for (int k = 0; k < 3; ++k) {
    const int gapLeft = m_fields[k]->geometry().right() + 1;
    const int gapWidth = m_fields[k + 1]->geometry().left() - gapLeft;
    p.fillRect(gapLeft + (gapWidth - side) / 2, baseline - side, side, side, ink);
  }
}

void TIPEdit::mousePressEvent(QMouseEvent* e) {
  // A click on a dot or the border keeps a field that already has the focus.
  if (e->button() == Qt::LeftButton && FocusedField() < 0) m_fields[0]->setFocus(Qt::MouseFocusReason);
  QFrame::mousePressEvent(e);
}
