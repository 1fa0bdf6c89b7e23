// The style's push, bitmap and speed buttons.
#include "widgets/xpstyle.h"
#include "widgets/xpstylestate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

using namespace widgets;
using namespace xpstyle;

namespace {

// Push-button face: the parent colour around a rounded face, then the 3-D
// edge lines (dark top-left while pressed) unless `edges` is off.
void DrawButtonFace(QPainter& p, int W, int H, QRgb face, QRgb frame, QRgb border, bool enabled,
                    bool pressed, bool edges) {
  p.setPen(QColor(frame));
  p.setBrush(QColor(face));
  p.drawRoundedRect(QRect(0, 0, W - 1, H - 1), 2, 2);
  p.setBrush(Qt::NoBrush);
  if (!enabled || !edges) return;
  p.setPen(QColor(ShadeColor(border, 50)));
  const int L = 0, T = 0, R = W, B = H;
  if (pressed) {
    LineExcl(p, L, B - 2, L, T + 1); LineExcl(p, L, T + 1, L + 1, T); LineExcl(p, L + 1, T, R - 1, T);
  } else {
    LineExcl(p, R - 1, T + 1, R - 1, B - 2); LineExcl(p, R - 1, B - 2, R - 2, B - 1); LineExcl(p, R - 2, B - 1, L, B - 1);
  }
}

QSize CaptionSize(const QFont& font, const QString& text) {
  if (text.isEmpty()) return QSize(0, 0);
  return QFontMetrics(font).boundingRect(QRect(), Qt::TextShowMnemonic, text).size();
}

// Glyph and caption rectangles, centred as one block.
struct GlyphLayout {
  QRect glyph, text;
};
enum class GlyphPlace { Left, Right, Top };
// `glyphLeftTopShift` moves a left glyph up (a speed button's is one pixel higher).
GlyphLayout LayoutGlyph(GlyphPlace place, int W, int H, QSize glyph, QSize text, int spacing,
                        int glyphLeftTopShift) {
  const int GW = glyph.width(), GH = glyph.height(), tw = text.width(), th = text.height();
  GlyphLayout out;
  switch (place) {
    case GlyphPlace::Left: {
      const int gx = (W - (spacing + GW + tw)) / 2;
      out.glyph = QRect(gx, (H - GH) / 2 + glyphLeftTopShift, GW, GH);
      out.text = QRect(gx + GW + spacing, (H - th) / 2, tw, th);
      break;
    }
    case GlyphPlace::Right: {
      const int gr = (spacing + GW + tw + W) / 2;
      out.glyph = QRect(gr - GW, (H - GH) / 2, GW, GH);
      out.text = QRect(out.glyph.x() - spacing - tw, (H - th) / 2, tw, th);
      break;
    }
    case GlyphPlace::Top: {
      const int gy = (H - (spacing + GH + th)) / 2;
      out.glyph = QRect((W - GW) / 2, gy, GW, GH);
      out.text = QRect((W - tw) / 2, gy + GH + spacing, tw, th);
      break;
    }
  }
  return out;
}

// The button's spacing between glyph and caption; none without a caption.
constexpr int kGlyphSpacing = 4;

}  // namespace

void XpStyle::DrawPushButton(const QStyleOption* opt, QPainter* target, const QWidget* w) const {
  const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
  if (!b) return;
  const XpDerivedColors& c = Colors();
  // Hot: the mouse entered the button or it took the focus, whichever came
  // last; a button that takes the focus shows the hot face.
  const bool hot = IsHot(opt, w), focused = IsFocused(opt);
  const QRgb parent = ParentColor(opt, w);
  const bool tinted = Tag(w) == 1000;
  const QRgb face = hot ? LightenColor(tinted ? parent : m_system.btnFace, c.HotTintPercent)
                              : (tinted ? LightenColor(parent, c.ParentTintPercent) : c.DrawIconBackColor);
  const QRgb border = hot || focused ? LightenColor(c.DrawSelectBorderColor, 60) : m_system.btnShadow;
  const int W = opt->rect.width(), H = opt->rect.height();
  if (W <= 0 || H <= 0) return;
  QImage img(W, H, QImage::Format_ARGB32);
  img.fill(QColor(parent));
  QPainter p(&img);
  DrawButtonFace(p, W, H, face, LightenColor(border, 30), border, IsEnabled(opt), opt->state & State_Sunken, true);
  const QFont font = w ? w->font() : QApplication::font();
  const QSize ts = CaptionSize(font, b->text);
  const QRect tr((W - ts.width()) / 2, (H - ts.height()) / 2, ts.width(), ts.height());
  DrawMenuText(p, &img, b->text, Qt::AlignCenter, font, opt->palette.color(QPalette::ButtonText).rgb(),
               IsRtl(opt), false, b->features & QStyleOptionButton::DefaultButton, IsEnabled(opt),
               false, tr, QString(), m_settings, c);
  p.end();
  target->drawImage(opt->rect.topLeft(), img);
}

// A push button with a glyph: the push button's face, with the Tag bits of
// 1000 (tint from the parent), 1001 (no frame colour or edges of its own)
// and 1002 (caption left-aligned).
void XpStyle::DrawBitmapButton(const QStyleOption* opt, QPainter* target, const QWidget* w) const {
  const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
  if (!b) return;
  const XpDerivedColors& c = Colors();
  const bool focused = IsFocused(opt), pressed = opt->state & State_Sunken;
  // Hot (see IsHot) or held down: the hot face.
  const bool hot = IsHot(opt, w) || pressed;
  const QRgb parent = ParentColor(opt, w);
  const bool tinted = TagBits(w, 1000), plain = TagBits(w, 1001), leftAligned = TagBits(w, 1002);
  const QRgb face = hot ? LightenColor(tinted ? parent : m_system.btnFace, c.HotTintPercent)
                              : (tinted ? LightenColor(parent, c.ParentTintPercent) : c.DrawIconBackColor);
  const QRgb border = plain ? face : (hot || focused ? LightenColor(c.DrawSelectBorderColor, 60) : m_system.btnShadow);
  const int W = opt->rect.width(), H = opt->rect.height();
  if (W <= 0 || H <= 0) return;
  QImage img(W, H, QImage::Format_ARGB32);
  img.fill(QColor(parent));
  QPainter p(&img);
  DrawButtonFace(p, W, H, face, plain ? face : LightenColor(border, 30), border, IsEnabled(opt), pressed, !plain);
  const QFont font = w ? w->font() : QApplication::font();
  const QString caption = b->text.trimmed();
  const QSize ts = CaptionSize(font, b->text);
  // Always the glyph's first picture: a disabled one is greyed by DrawIcon.
  const QImage glyph = b->icon.pixmap(b->iconSize, QIcon::Normal).toImage();
  const GlyphLayout layout =
      LayoutGlyph(GlyphPlace::Left, W, H, glyph.size(), ts, caption.isEmpty() ? 0 : kGlyphSpacing, 0);
  DrawIcon(p, false, IsRtl(opt), false, false, IsEnabled(opt), focused, hot, layout.glyph, glyph, m_settings, c);
  const QRect tr = leftAligned ? QRect(4, 2, W - 8, H - 4) : layout.text;
  const int flags = leftAligned ? int(Qt::AlignVCenter | (IsRtl(opt) ? Qt::AlignRight : Qt::AlignLeft))
                                : int(Qt::AlignCenter);
  DrawMenuText(p, &img, b->text, flags, font, opt->palette.color(QPalette::ButtonText).rgb(), IsRtl(opt), false,
               b->features & QStyleOptionButton::DefaultButton, IsEnabled(opt), false, tr, QString(),
               m_settings, c);
  p.end();
  target->drawImage(opt->rect.topLeft(), img);
}

// A tool button is drawn whole: face, frame, glyph and caption. Tool buttons
// paint a face of their own in this toolkit, so they are drawn as opaque
// buttons (no see-through tint of what lies under them).
void XpStyle::DrawSpeedButton(const QStyleOptionComplex* opt, QPainter* target, const QWidget* w) const {
  const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(opt);
  if (!tb) return;
  const XpDerivedColors& c = Colors();
  const bool flat = tb->state & State_AutoRaise;
  const bool mouseDown = tb->state & State_Sunken, down = tb->state & State_On;
  const bool hot = (tb->state & State_MouseOver) && IsEnabled(opt);
  const bool enabled = IsEnabled(opt);
  // A speed button has no window of its own, so it never counts as focused
  // (its glyph is raised when hot), even where the toolkit lets it take the focus.
  const bool focused = false;
  const QRgb parent = ParentColor(opt, w);
  const bool tinted = Tag(w) == 1000;
  QRgb face, border;
  if (hot) {
    face = flat ? c.DrawSelectColor : LightenColor(tinted ? parent : m_system.btnFace, c.HotTintPercent);
    border = LightenColor(c.DrawSelectBorderColor, 60);
  } else {
    face = flat ? parent : (tinted ? LightenColor(parent, c.ParentTintPercent) : c.DrawIconBackColor);
    border = m_system.btnShadow;
  }
  if (down) {
    face = hot ? c.DrawCheckedSelFillColor : c.DrawCheckedFillColor;
    border = c.DrawSelectBorderColor;
  }
  if (!enabled) border = m_system.btnShadow;
  const int W = opt->rect.width(), H = opt->rect.height();
  if (W <= 0 || H <= 0) return;
  QImage img(W, H, QImage::Format_ARGB32);
  img.fill(QColor(face));
  QPainter p(&img);
  const int L = 0, T = 0, R = W, B = H;
  const QRgb frame = flat && !down && !hot ? face : LightenColor(border, 30);
  RectExcl(p, QRect(0, 0, W, H), frame);
  if (enabled) {
    const QRgb dark = ShadeColor(border, 50);
    const auto darkTopLeft = [&] {
      p.setPen(QColor(dark));
      LineExcl(p, L, B - 1, L, T);
      LineExcl(p, L, T, R, T);
    };
    if (flat && (mouseDown || down)) {
      RectExcl(p, QRect(0, 0, W, H), border);
      darkTopLeft();
    } else if (flat && hot) {
      RectExcl(p, QRect(0, 0, W, H), c.DrawSelectBorderColor);
    } else if (!flat && (mouseDown || down)) {
      darkTopLeft();
    } else if (!flat) {
      p.setPen(QColor(dark));
      LineExcl(p, R - 1, T, R - 1, B - 1);
      LineExcl(p, R - 1, B - 1, L, B - 1);
    }
  }
  const QFont font = w ? w->font() : QApplication::font();
  const bool textShown = tb->toolButtonStyle != Qt::ToolButtonIconOnly || tb->icon.isNull();
  const QString text = textShown ? tb->text : QString();
  const QSize ts = CaptionSize(font, text);
  // The glyph's own picture for the state, when it has one (the later rule
  // wins); otherwise the first picture, which DrawIcon greys when disabled.
  const auto has = [&](QIcon::Mode m) { return !tb->icon.availableSizes(m).isEmpty(); };
  QIcon::Mode mode = QIcon::Normal;
  if (!enabled && has(QIcon::Disabled)) mode = QIcon::Disabled;
  if (mouseDown && has(QIcon::Active)) mode = QIcon::Active;
  const QImage glyph = tb->toolButtonStyle == Qt::ToolButtonTextOnly
                           ? QImage()
                           : tb->icon.pixmap(tb->iconSize, mode, down ? QIcon::On : QIcon::Off).toImage();
  // Text under the icon puts the glyph on top; a glyph beside the text sits
  // left of it, right of it when the button reads right to left.
  const GlyphPlace place = tb->toolButtonStyle == Qt::ToolButtonTextUnderIcon ? GlyphPlace::Top
                           : IsRtl(opt)                                       ? GlyphPlace::Right
                                                                              : GlyphPlace::Left;
  const GlyphLayout layout = LayoutGlyph(place, W, H, glyph.size(), ts, text.isEmpty() ? 0 : kGlyphSpacing, -1);
  if (!glyph.isNull())
    DrawIcon(p, false, IsRtl(opt), false, down || mouseDown, enabled, focused, hot, layout.glyph, glyph, m_settings, c);
  if (!text.isEmpty())
    DrawMenuText(p, &img, text, Qt::AlignCenter, font, opt->palette.color(QPalette::ButtonText).rgb(), IsRtl(opt),
                 false, false, enabled, false, layout.text, QString(), m_settings, c);
  p.end();
  target->drawImage(opt->rect.topLeft(), img);
}
