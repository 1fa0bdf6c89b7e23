/*
 * Paints a push button by itself and decides which mouse and key events count as a click. Render
 * draws the face into an image from the text, the glyph, isDown() and m_mouseInside; the event
 * handlers change that state and ask for a repaint. With m_latchedPress off, left-button events go
 * on to QPushButton; with it on, the handlers here run the press through setDown. Clicks from
 * mouse, keyboard and shortcut meet in the clicked signal, whose handler in the constructor emits
 * OnClick first and then may close the dialog.
 */
#include "widgets/xpbitbtn.h"

#include <algorithm>

#include <QDialog>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include "widgets/gradient.h"
#include "widgets/widget_texts.h"

namespace widgets {

// A press held by a key while the mouse is elsewhere keeps the normal gradient. For a height of 25
// the normal face gets {0, 8}, the face pressed under the mouse {1, 12}.
FaceGradient XpFaceGradient(int clientHeight, bool pressed, bool mouseInside) {
  if (pressed && mouseInside) return {1, clientHeight / 2};
  return {0, clientHeight / 3};
}

XpContentLayout XpLayout(int width, int height, int textWidth, int textHeight, int glyphWidth,
                         int glyphHeight, bool pressed) {
  const int p = pressed ? 1 : 0;
  XpContentLayout out;
  // Face 75 x 25, text 40 x 13, glyph 16 x 16: the glyph lands at (6, 4) and the caption at x = 9
  // + 16 + 3 = 28, which leaves 6 pixels between them.
  out.glyph = QPoint((width - textWidth - glyphWidth - 6) / 2 + p, (height - glyphHeight) / 2 + p);
  out.caption = QPoint((width - textWidth - glyphWidth) / 2 + glyphWidth + 3 + p,
                       (height - textHeight) / 2 + p);
  return out;
}

QString StripAccelerator(const QString& caption, int* ampPos) {
  const int at = caption.indexOf(QLatin1Char('&'));
  // "E&xit" gives "Exit" and 2, so the marked letter is at index ampPos - 1 of the result.
  if (ampPos) *ampPos = at < 0 ? 0 : at + 1;
  if (at < 0) return caption;
  QString out = caption;
  out.remove(at, 1);
  return out;
}

}  // namespace widgets

using namespace widgets;

namespace {

// Lines as the platform draws them: from the first point up to, not including, the second.
void HLine(QPainter& p, int x1, int x2, int y) {
  // QPainter::drawLine paints both end points, so the second is pulled back by one; equal points
  // draw nothing.
  if (x2 > x1) p.drawLine(x1, y, x2 - 1, y);
  else if (x2 < x1) p.drawLine(x2 + 1, y, x1, y);
}
void VLine(QPainter& p, int x, int y1, int y2) {
  if (y2 > y1) p.drawLine(x, y1, x, y2 - 1);
  else if (y2 < y1) p.drawLine(x, y2 + 1, x, y1);
}

// Outline of (l, t, r, b) with the right and bottom edges exclusive.
void RectOutline(QPainter& p, int l, int t, int r, int b) {
  // A one-pixel pen paints one column and one row beyond the QRect's size, hence the extra - 1.
  p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
}

void RoundRect(QPainter& p, int l, int t, int r, int b, int ew, int eh) {
  // ew and eh are corner diameters, while drawRoundedRect takes radii.
  p.drawRoundedRect(QRect(l, t, r - l - 1, b - t - 1), ew / 2.0, eh / 2.0);
}

// The button's rounded border of a w x h face: the outer ring filled with
// `fill`, and the `frame` coloured ring inside it.
void RoundBorder(QPainter& p, int w, int h, QRgb fill, QRgb frame) {
  p.setPen(QPen(QColor(xpcolors::kOuter), 1));
  p.setBrush(QColor(fill));
  RoundRect(p, 0, 0, w, h, 3, 3);
  // Without a brush the inner ring leaves the fill just painted untouched.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(frame), 1));
  RoundRect(p, 1, 1, w - 1, h - 1, 5, 5);
}

// The platform's dotted focus rectangle: every other border pixel inverted.
void InvertFocusRect(QImage& img, const QRect& r) {
  auto invert = [&img](int x, int y) {
    if (!img.rect().contains(x, y)) return;
    const QRgb c = img.pixel(x, y);
    img.setPixel(x, y, qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)));
  };
  const int l = r.left(), t = r.top(), rr = r.right(), bb = r.bottom();
  for (int x = l; x <= rr; x += 2) { invert(x, t); invert(x, bb); }
  // Starting at t + 2 and stopping before bb skips the corners: inverting a pixel twice would
  // restore it.
  for (int y = t + 2; y < bb; y += 2) { invert(l, y); invert(rr, y); }
}

bool IsPressKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

}  // namespace

TxpBitBtn::TxpBitBtn(QWidget* parent) : QPushButton(parent) {
  setText(QString::fromLatin1(texts::kXpBitBtnCaption));
  QFont f = font();
  f.setBold(true);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::ButtonText, QColor(xpcolors::kNavy));
  setPalette(pal);
  resize(75, 25);
  setAttribute(Qt::WA_Hover, true);
  setContextMenuPolicy(Qt::PreventContextMenu);  // a right click opens no menu, not even the parent's
  // Mouse, keyboard, shortcut and Click() all end in this signal, so the order of OnClick and
  // dialog result is kept in one place.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (isEnabled()) emit OnClick();
    // the handler may have disabled the button: that keeps the dialog open
    if (isEnabled() && m_modalResult != 0) {
      if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(m_modalResult);
    }
  });
}

void TxpBitBtn::SetCaption(const QString& caption) {
  if (caption == text()) return;
  setText(caption);
  repaint();
}

QSize TxpBitBtn::sizeHint() const {
  // The caption sits 3 pixels right of centre (one more while pressed) and
  // the hot frame runs 3 pixels inside the edge: the toolkit's own hint
  // leaves a long caption's last letter under the frame.
  const int tw = fontMetrics().horizontalAdvance(StripAccelerator(text()));
  const QPixmap& glyph = CurrentGlyph();
  const int gw = glyph.isNull() ? 0 : glyph.deviceIndependentSize().toSize().width();
  QSize hint = QPushButton::sizeHint();
  // At this width a pressed caption starts at 8 + gw + 4 and ends at w - 4, exactly where the clip
  // rectangle in Render ends.
  hint.setWidth(std::max(hint.width(), tw + gw + 16));
  return hint;
}

void TxpBitBtn::SetGradient(bool on) {
  if (on == m_gradient) return;
  m_gradient = on;
  repaint();
}

void TxpBitBtn::SetGlyph(const QPixmap& glyph) {
  m_glyph = glyph;
  // The grey copy is made once here; glyphs from an image list are converted on demand in
  // CurrentGlyph.
  m_disabledGlyph = glyph.isNull() ? QPixmap()
                                   : QPixmap::fromImage(ConvertToGrayscale(glyph.toImage()));
  if (m_imageList) {
    m_imageList = nullptr;
    m_imageIndex = -1;
  }
  updateGeometry();
  update();
}

void TxpBitBtn::SetImageList(const QList<QPixmap>* list) {
  if (list == m_imageList) return;
  // The list must outlive its use here, as it is read again at each paint. Setting the same
  // pointer again returns early, so changed contents need an update() from the caller.
  m_imageList = list;
  m_glyph = QPixmap();
  m_disabledGlyph = QPixmap();
  updateGeometry();
  update();
}

void TxpBitBtn::SetImageIndex(int index) {
  if (index == m_imageIndex) return;
  // An index outside the list is accepted; CurrentGlyph then returns a null pixmap and the button
  // shows its caption alone.
  m_imageIndex = index;
  updateGeometry();
  update();
}

void TxpBitBtn::SetCancel(bool on) {
  m_cancel = on;
  // The shortcut is created on first use, owned by the button, and afterwards just switched on and
  // off.
  if (on && !m_cancelShortcut) {
    m_cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelShortcut->setContext(Qt::WindowShortcut);
    connect(m_cancelShortcut, &QShortcut::activated, this, [this] { click(); });
  }
  if (m_cancelShortcut) m_cancelShortcut->setEnabled(on);
}

// QAbstractButton::click does nothing on a disabled button; otherwise it emits clicked, which runs
// the constructor's handler.
void TxpBitBtn::Click() { click(); }

void TxpBitBtn::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->accept();  // no other button does anything
    return;
  }
  // The mouse takes over the press: releasing a key that was held before no longer clicks in the
  // unlatched mode.
  m_pressKey = 0;
  if (!m_latchedPress) {
    QPushButton::mousePressEvent(e);
    return;
  }
  // The base handler is bypassed, so setDown alone records a latched press.
  if (!isDown() && isEnabled()) {
    setDown(true);
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    repaint();
  }
  e->accept();
}

void TxpBitBtn::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->accept();
    return;
  }
  if (!m_latchedPress) {
    QPushButton::mouseReleaseEvent(e);
    return;
  }
  // Only a release over the button counts, as if the press had not held the mouse.
  if (isDown() && isEnabled() && rect().contains(e->position().toPoint())) {
    // The button is raised and repainted before the click, so a handler that opens a modal dialog
    // does not leave a pressed face on screen.
    setDown(false);
    repaint();
    Click();
  }
  e->accept();
}

void TxpBitBtn::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!m_latchedPress) {
    QPushButton::mouseDoubleClickEvent(e);  // a second press
    return;
  }
  // The second press of a double click arrives here instead of in mousePressEvent. It clicks at
  // once without setting the button down, so the release that follows finds isDown() false and
  // does nothing.
  if (e->button() == Qt::LeftButton) Click();
  e->accept();
}

void TxpBitBtn::mouseMoveEvent(QMouseEvent* e) {
  if (!m_latchedPress) {
    QPushButton::mouseMoveEvent(e);
    return;
  }
  e->accept();  // the pressed look does not follow the mouse
}

void TxpBitBtn::keyPressEvent(QKeyEvent* e) {
  if (IsPressKey(e->key())) {
    // Unlatched, an auto-repeat cannot start a press, so a key already held when the focus arrives
    // here does not click on release.
    if (!isDown() && (m_latchedPress || !e->isAutoRepeat())) {
      m_pressKey = e->key();
      setDown(true);
      update();
      e->accept();
      return;
    }
    if (!m_latchedPress) {
      // Accepting also keeps a held Enter from travelling on to the dialog, where it would click
      // the default button.
      e->accept();  // a held key repeats no press
      return;
    }
  }
  QPushButton::keyPressEvent(e);
}

void TxpBitBtn::keyReleaseEvent(QKeyEvent* e) {
  // Latched, whatever key is released clicks; otherwise only the key that pressed it.
  if (isDown() && !e->isAutoRepeat() && (m_latchedPress || e->key() == m_pressKey)) {
    m_pressKey = 0;
    setDown(false);
    update();
    Click();
    e->accept();
    return;
  }
  // The base class would click on a Space release whenever the button is down, even if the mouse
  // holds it.
  if (!m_latchedPress && IsPressKey(e->key())) {
    e->accept();
    return;
  }
  QPushButton::keyReleaseEvent(e);
}

void TxpBitBtn::enterEvent(QEnterEvent* e) {
  if (!m_mouseInside && isEnabled()) {
    m_mouseInside = true;
    repaint();
  }
  QPushButton::enterEvent(e);
}

void TxpBitBtn::leaveEvent(QEvent* e) {
  if (m_mouseInside && isEnabled()) {
    m_mouseInside = false;
    repaint();
  }
  QPushButton::leaveEvent(e);
}

void TxpBitBtn::focusOutEvent(QFocusEvent* e) {
  // This must be read before the base call, which clears the down state. Unlatched, the press is
  // then gone and the later key release no longer clicks.
  const bool keep = m_latchedPress && isDown();
  QPushButton::focusOutEvent(e);  // repaints without the focus rectangle, lets go of the press
  if (keep) setDown(true);
}

void TxpBitBtn::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  QPushButton::changeEvent(e);
}

QPixmap TxpBitBtn::CurrentGlyph() const {
  if (m_imageList) {
    // The list, once set, takes precedence over m_glyph, even when the index selects nothing.
    if (m_imageIndex < 0 || m_imageIndex >= m_imageList->size()) return {};
    const QPixmap& img = m_imageList->at(m_imageIndex);
    return isEnabled() ? img : QPixmap::fromImage(ConvertToGrayscale(img.toImage()));
  }
  return isEnabled() ? m_glyph : m_disabledGlyph;
}

void TxpBitBtn::paintEvent(QPaintEvent*) {
  // Built off-screen and copied in one go, so a half-drawn face never shows.
  const QImage face = Render();
  QPainter p(this);
  p.drawImage(0, 0, face);
}

QImage TxpBitBtn::Render() const {
  const int w = width(), h = height();
  QImage img(w, h, QImage::Format_RGB32);
  const QColor btnFace = palette().color(QPalette::Button);
  const QColor dkShadow = palette().color(QPalette::Shadow);
  // This colour stays visible in the corners outside the rounded border; the RGB32 image has no
  // transparency.
  img.fill(btnFace);
  const bool enabled = isEnabled();
  const bool pressed = isDown();
  {
    // The block ends the painter before the code below edits single pixels of the image.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    auto pen = [&p](QRgb c) { p.setPen(QPen(QColor(c), 1)); };
    if (enabled) {
      if (m_gradient) {
        RoundBorder(p, w, h, xpcolors::kOuter, xpcolors::kFrame);
        const FaceGradient g = XpFaceGradient(h, pressed, m_mouseInside);
        DrawGradientRect(p, 4, 4, w - 4, h - 4, xpcolors::kFaceTop, xpcolors::kFaceBottom, g.style,
                         g.steps);
        pen(xpcolors::kTopLine);
        HLine(p, 3, w - 3, 2);
        pen(xpcolors::kBottomLine);
        HLine(p, 3, w - 3, h - 3);
        pen(xpcolors::kInnerRect);
        RectOutline(p, 2, 3, w - 2, h - 3);
        pen(xpcolors::kWhite);
        VLine(p, 3, 4, h - 4);
        VLine(p, w - 4, 4, h - 4);
        HLine(p, 3, w - 3, h - 1);
        VLine(p, w - 1, h - 4, 2);
      } else {
        p.fillRect(0, 0, w, h, btnFace);
        // Raised, the right and bottom edges are dark and the left and top white; pressing swaps
        // the two colours.
        p.setPen(pressed ? QColor(xpcolors::kWhite) : dkShadow);
        HLine(p, 1, w - 1, h - 1);
        VLine(p, w - 1, h - 1, 1);
        p.setPen(pressed ? dkShadow : QColor(xpcolors::kWhite));
        VLine(p, 1, h - 1, 1);
        HLine(p, 1, w - 1, 1);
      }
      if (m_mouseInside) {
        p.setBrush(Qt::NoBrush);
        pen(m_gradient ? xpcolors::kHotFrame : xpcolors::kSilver);
        RoundRect(p, 3, 3, w - 3, h - 3, 2, 2);
      }
    } else {
      RoundBorder(p, w, h, xpcolors::kDisabledFace, xpcolors::kDisabledFrame);
    }

    int ampPos = 0;
    const QString caption = StripAccelerator(text(), &ampPos);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(caption);
    const int th = fm.height();
    const QPixmap glyph = CurrentGlyph();
    const QSize gs = glyph.isNull() ? QSize(0, 0) : glyph.deviceIndependentSize().toSize();
    const XpContentLayout lay = XpLayout(w, h, tw, th, gs.width(), gs.height(), enabled && pressed);
    if (!glyph.isNull()) {
      // top-left pixel colour is transparent, as in the bitmap glyphs of the forms
      QImage gi = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
      // The comparison below ignores alpha, and every pixel of this colour vanishes, wherever it
      // lies in the glyph.
      const QRgb key = gi.pixel(0, 0);
      for (int y = 0; y < gi.height(); ++y)
        for (int x = 0; x < gi.width(); ++x)
          if ((gi.pixel(x, y) & 0xFFFFFF) == (key & 0xFFFFFF)) gi.setPixel(x, y, 0);
      p.drawImage(lay.glyph, gi);
    }
    const QColor textColor =
        enabled ? palette().color(QPalette::ButtonText) : QColor(xpcolors::kDisabledText);
    p.setClipRect(QRect(4, 4, w - 8, h - 8));
    if (enabled) {
      // The silver shadow lies one pixel right and down and goes first, so that the caption covers
      // it. drawText takes the baseline here, hence the added ascent.
      p.setPen(QColor(xpcolors::kSilver));
      p.drawText(lay.caption.x() + 1, lay.caption.y() + 1 + fm.ascent(), caption);
    }
    p.setPen(textColor);
    p.drawText(lay.caption.x(), lay.caption.y() + fm.ascent(), caption);
    p.setClipping(false);
    if (ampPos > 0) {
      // For "E&xit", ampPos is 2: the underline runs from the width of "E" to the width of "Ex",
      // just below the text height.
      const int x1 = lay.caption.x() + fm.horizontalAdvance(caption.left(ampPos - 1));
      const int x2 = lay.caption.x() + fm.horizontalAdvance(caption.left(ampPos));
      HLine(p, x1, x2, lay.caption.y() + th);
    }
  }
  if (enabled) {
    // Inverting comes last, so the dots contrast with whatever gradient or text lies beneath them.
    if (hasFocus()) InvertFocusRect(img, QRect(QPoint(4, 4), QPoint(w - 5, h - 5)));
  } else {
    for (QPoint c : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1)})
      if (img.rect().contains(c)) img.setPixel(c, btnFace.rgb());
  }
  return img;
}
