/*
 * Works out the colours, sizes and rectangles of skinned menu items and paints the items.
 * UpdateColors turns the settings and the system colours into the final colours that the drawing
 * functions take; MeasureMenuItem gives an item's size, and MenuItemLayout splits its rectangle
 * into icon, check and text parts. DrawMenuItem ties these together: it paints background,
 * selection, check mark, icon and then separator or text into an image, and copies that to the
 * target. Rectangles are handled with exclusive right and bottom edges throughout, which the line
 * and outline helpers respect.
 */
#include "widgets/xpmenuskin.h"

#include <QFontMetrics>
#include <QObject>
#include <QPainter>
#include <QPalette>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

// QRect::right() and bottom() name the last pixel inside; R and B give the edge one beyond it,
// matching the exclusive edges used here.
int R(const QRect& q) { return q.x() + q.width(); }
int B(const QRect& q) { return q.y() + q.height(); }

int Clamp255(int v) { return std::clamp(v, 0, 255); }

void Fill(QPainter& p, const QRect& r, QRgb color) {
  // Strips that come out empty or negative on a very small item are skipped. QColor built from a
  // QRgb drops the alpha, so the fill is opaque.
  if (r.width() > 0 && r.height() > 0) p.fillRect(r, QColor(color));
}

void Polyline(QPainter& p, QRgb color, std::initializer_list<QPoint> points) {
  p.setPen(QColor(color));
  const QPoint* prev = nullptr;
  for (const QPoint& pt : points) {
    // Every segment leaves its end point to the next one, so the very last point stays unpainted;
    // callers extend it by one where that pixel matters.
    if (prev) LineExcl(p, prev->x(), prev->y(), pt.x(), pt.y());
    prev = &pt;
  }
}

}  // namespace

int Tag(const QObject* object) {
  if (!object) return 0;
  const QVariant v = object->property(kTagProperty);
  // A missing property, or a value that does not convert to a number, counts as 0, just like a
  // null object.
  return v.isValid() ? v.toInt() : 0;
}

SystemColors SystemColors::FromPalette(const QPalette& palette) {
  SystemColors s;
  // The Active group is named explicitly, so the colours do not change when the window loses
  // activation. The two caption colours are not taken from the palette.
  s.btnFace = palette.color(QPalette::Active, QPalette::Button).rgb();
  s.highlight = palette.color(QPalette::Active, QPalette::Highlight).rgb();
  s.btnShadow = palette.color(QPalette::Active, QPalette::Dark).rgb();
  s.window = palette.color(QPalette::Active, QPalette::Base).rgb();
  s.menuBar = palette.color(QPalette::Active, QPalette::Window).rgb();
  return s;
}

QRgb SystemColors::Resolve(XpColor c) const {
  switch (c.sys) {
    // Rebuilding the value with qRgb makes the colour opaque whatever alpha it was stored with.
    case SysColor::None: return qRgb(qRed(c.rgb), qGreen(c.rgb), qBlue(c.rgb));
    case SysColor::BtnFace: return btnFace;
    case SysColor::Highlight: return highlight;
    case SysColor::BtnShadow: return btnShadow;
    case SysColor::InactiveCaption: return inactiveCaption;
    case SysColor::Window: return window;
    case SysColor::MenuBar: return menuBar;
    case SysColor::GradientActiveCaption: return gradientActiveCaption;
  }
  return c.rgb;
}

XpMenuSettings MosaicCellSkinSettings() {
  XpMenuSettings s;
  // DrawIcon lightens resting icons by this percentage, while GrayLevel is added to the mean
  // brightness of disabled ones.
  s.DimLevel = 50;
  s.GrayLevel = 100;
  s.Font = QFont(QStringLiteral("Tahoma"));
  // A size in pixels keeps the text height independent of the screen's DPI setting.
  s.Font.setPixelSize(11);
  s.FontColor = qRgb(128, 0, 0);
  s.Color = XpColor::System(SysColor::MenuBar);
  s.DrawMenuBar = false;
  s.IconBackColor = XpColor::Rgb(166, 202, 240);
  s.MenuBarColor = XpColor::System(SysColor::BtnFace);
  s.SelectColor = XpColor::System(SysColor::GradientActiveCaption);
  s.SelectBorderColor = XpColor::Rgb(128, 0, 128);
  s.SelectFontColor = XpColor::Rgb(128, 0, 128);
  s.DisabledColor = XpColor::Rgb(192, 192, 192);
  s.SeparatorColor = XpColor::Rgb(0, 128, 0);
  s.CheckedColor = XpColor::Rgb(0, 128, 128);
  s.IconWidth = 30;
  s.DrawSelect = true;
  // With false, the colours above reach UpdateColors' result; true would replace most of them with
  // shades of the system colours.
  s.UseSystemColors = false;
  s.UseDimColor = true;
  s.OverrideOwnerDraw = false;
  s.Gradient = true;
  s.FlatMenu = true;
  s.AutoDetect = true;
  s.XPControls = SetOf(xcPopupMenu, xcToolbar, xcControlbar, xcCombo, xcListBox, xcEdit,
                       xcMaskEdit, xcMemo, xcCheckBox, xcRadioButton, xcSpeedButton, xcUpDown,
                       xcPanel, xcGroupBox, xcTreeView, xcListView);
  s.XPContainers = kAllXPContainers;
  s.Active = true;
  return s;
}

// In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

QRgb LightenColor(QRgb color, int percent) {
  percent = std::min(percent, 100);
  // Moves the channel towards 255 by the given share: 100 at 50 percent is 100 + 78 = 178, as 77.5
  // rounds to 78. A negative percentage darkens instead.
  auto ch = [percent](int c) { return Clamp255(c + RoundHalfEven((255 - c) * (percent / 100.0))); };
  return qRgb(ch(qRed(color)), ch(qGreen(color)), ch(qBlue(color)));
}

QRgb ShadeColor(QRgb color, int amount) {
  // Green loses 2 less than the other channels: (236, 233, 216) shaded by 90 becomes (146, 145,
  // 126).
  return qRgb(Clamp255(qRed(color) - amount), Clamp255(qGreen(color) - amount + 2),
              Clamp255(qBlue(color) - amount));
}

QRgb AverageColors(const std::vector<QRgb>& colors) {
  // An empty list gives black and keeps the division below away from zero.
  if (colors.empty()) return qRgb(0, 0, 0);
  const int n = int(colors.size());
  int r = 0, g = 0, b = 0;
  for (QRgb c : colors) {
    r += qRed(c) / n;
    g += qGreen(c) / n;
    b += qBlue(c) / n;
  }
  return qRgb(Clamp255(r), Clamp255(g), Clamp255(b));
}

QRgb GrayColor(QRgb color, int level) {
  // The mean of the channels is raised by level and capped at 240: (90, 120, 150) with level 100
  // gives 220, while white gives 240 rather than 255.
  const int v = std::min((qRed(color) + qGreen(color) + qBlue(color)) / 3 + level, 240);
  return qRgb(Clamp255(v), Clamp255(v), Clamp255(v));
}

namespace {

// Maps every pixel's colour, reusing the last result for runs of equal pixels;
// alpha is kept so that transparent parts stay transparent.
template <typename F>
void MapPixels(QImage& image, F f) {
  if (image.isNull()) return;
  // One 32-bit format lets the loop read a scan line as QRgb values, whatever format the image
  // came in.
  image = image.convertToFormat(QImage::Format_ARGB32);
  bool have = false;
  QRgb lastIn = 0, lastOut = 0;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb in = line[x];
      // The whole value including alpha is compared, so pixels of one colour but different alpha
      // are mapped separately.
      if (!have || in != lastIn) {
        const QRgb out = f(in);
        lastIn = in;
        // The mapping functions return opaque colours; the alpha has to be put back from the
        // source pixel.
        lastOut = qRgba(qRed(out), qGreen(out), qBlue(out), qAlpha(in));
        have = true;
      }
      line[x] = lastOut;
    }
  }
}

}  // namespace

void GrayBitmap(QImage& image, int level) {
  MapPixels(image, [level](QRgb c) { return GrayColor(c, level); });
}

void DimBitmap(QImage& image, int percent) {
  percent = std::min(percent, 100);
  MapPixels(image, [percent](QRgb c) { return LightenColor(c, percent); });
}

void DrawSilhouette(const QImage& image, QPainter& p, int x, int y, QRgb color) {
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  // This is asked of the source image, because the converted copy has an alpha channel in any
  // case.
  const bool hasAlpha = image.hasAlphaChannel();
  // Without alpha the bottom-left pixel's colour counts as transparent. A null image gets 0 here
  // and the loops below do not run.
  const QRgb transparent = img.isNull() ? 0 : img.pixel(0, img.height() - 1);
  p.setPen(QColor(color));
  for (int j = 0; j < img.height(); ++j)
    for (int i = 0; i < img.width(); ++i) {
      const QRgb px = img.pixel(i, j);
      const bool clear = hasAlpha ? qAlpha(px) == 0 : px == transparent;
      if (!clear) p.drawPoint(x + i, y + j);
    }
}

QRgb TopMenuFontColor(QRgb color, QRgb fontColor) {
  // A light background keeps the font colour: (200, 180, 120) averages 160 over red and blue. For
  // (0, 0, 128) the average is 64 and green is 0, so the text becomes a very light tint of the
  // background itself.
  if ((qRed(color) + qBlue(color)) / 2 > 150 || qGreen(color) > 200) return fontColor;
  return LightenColor(color, 90);
}

XpDerivedColors UpdateColors(const XpMenuSettings& s, const SystemColors& sys, bool hi) {
  auto res = [&sys](XpColor c) { return sys.Resolve(c); };
  XpDerivedColors d;
  d.IsHighColor = hi;
  d.ParentTintPercent = 16;
  d.HotTintPercent = 40;
  const QRgb select = res(s.SelectColor);
  d.DrawColor = res(s.Color);
  d.DrawIconBackColor = res(s.IconBackColor);
  // The percentages are graded: a checked box is lighter than the selection (80 against 68), and a
  // checked box inside a selection is darker (50), so both stand out from what surrounds them.
  d.DrawSelectColor = hi && s.UseDimColor ? LightenColor(select, 68) : select;
  d.DrawCheckedFillColor = hi ? (s.UseDimColor ? LightenColor(select, 80) : select) : qRgb(255, 255, 255);
  d.DrawCheckedSelFillColor = hi ? (s.UseDimColor ? LightenColor(select, 50) : select) : qRgb(192, 192, 192);
  // Border and shadow come from the system colours in both modes; the block below does not touch
  // them.
  d.DrawBorderColor = hi ? ShadeColor(sys.btnFace, 90) : sys.btnShadow;
  d.DrawShadowColor = hi ? ShadeColor(sys.btnFace, 76) : sys.btnShadow;
  d.DrawSelectBorderColor = res(s.SelectBorderColor);
  d.DrawSelectFontColor = res(s.SelectFontColor);
  d.DrawMenuBarColor = res(s.MenuBarColor);
  // Keeps the bar colour from the settings, since DrawMenuBarColor may be replaced below;
  // DrawMenuItem needs both.
  d.MenuBarColor = d.DrawMenuBarColor;
  d.DrawDisabledColor = res(s.DisabledColor);
  d.DrawCheckedColor = res(s.CheckedColor);
  d.DrawSeparatorColor = res(s.SeparatorColor);
  // From here system colours overwrite the values set above, so this block must stay last. Without
  // high colour it uses plain white or unmixed system colours instead of tints.
  if (s.UseSystemColors) {
    const QRgb white = qRgb(255, 255, 255);
    d.DrawSelectFontColor = qRgb(qRed(s.FontColor), qGreen(s.FontColor), qBlue(s.FontColor));
    d.DrawColor = hi ? LightenColor(sys.btnFace, 86) : white;
    d.DrawIconBackColor = hi ? LightenColor(sys.btnFace, 16) : sys.btnFace;
    d.DrawSelectColor = hi ? LightenColor(sys.highlight, 68) : white;
    d.DrawSelectBorderColor = sys.highlight;
    d.DrawMenuBarColor = sys.btnFace;
    d.DrawDisabledColor = hi ? LightenColor(sys.btnShadow, 10) : sys.btnShadow;
    d.DrawSeparatorColor = hi ? LightenColor(sys.btnShadow, 25) : sys.btnShadow;
    d.DrawCheckedColor = sys.highlight;
    d.DrawCheckedFillColor = hi ? LightenColor(sys.highlight, 80) : white;
    d.DrawCheckedSelFillColor = hi ? LightenColor(sys.highlight, 50) : white;
  }
  return d;
}

// ---- measuring ----

QSize MenuImageSize(const MenuItemInfo& item, int iconWidth) {
  // An invalid size means no image and counts as 0 x 0, so that negative numbers do not enter the
  // sums.
  QSize size = item.image.isValid() ? item.image : QSize(0, 0);
  // Pop-up items reserve the icon column even without an icon, which lines up their captions;
  // titles take just the image's own width.
  if (!item.topLevel) size.setWidth(std::max(size.width(), iconWidth));
  return size;
}

QSize MeasureMenuItem(const MenuItemInfo& item, int iconWidth, const TextMeasure& m,
                      QSize requested) {
  const bool separator = item.caption == QLatin1String("-");
  QString s = separator ? QString() : item.caption;
  const QString shortcut = item.shortcut.trimmed();
  // Caption and shortcut are measured as one string, with the width of "WWW" as the gap between
  // them.
  if (!shortcut.isEmpty()) s += shortcut + QStringLiteral("WWW");
  int w = m.width(s) + 5;
  // The mnemonic marker is not drawn as a character, so its width is taken off again.
  if (s.contains(QLatin1Char('&'))) w -= m.width(QStringLiteral("&"));
  if (!item.topLevel && item.hasSubItems) w += 6;
  const QSize image = MenuImageSize(item, iconWidth);
  w += image.width();
  // The requested size is a lower bound, except that a separator gets its fixed height regardless.
  QSize out = requested;
  if (w > out.width()) out.setWidth(w);
  if (separator) {
    out.setHeight(kSeparatorHeight);
  } else {
    // A text height of 13 gives 13 + 10 = 23. A 16-pixel icon needs 22 and changes nothing; a
    // 24-pixel one raises the item to 30.
    int h = m.height + RoundHalfEven(m.height * 0.75);
    h = std::max(h, image.height() + 6);
    if (h > out.height()) out.setHeight(h);
  }
  return out;
}

// ---- drawing rules ----

MenuItemRects MenuItemLayout(const QRect& rw, int iconWidth, int iw, bool hasIcon, bool topLevel,
                             bool rtl) {
  const int I = iconWidth;
  MenuItemRects out;
  const QRect ic = rtl ? Ltrb(R(rw) - I, rw.y(), R(rw), B(rw)) : Ltrb(rw.x(), rw.y(), rw.x() + I, B(rw));
  out.icon = ic;
  int cl, ct, cr, cb;
  if (hasIcon) {
    // With an icon the check box spans most of the icon column and frames the icon; otherwise it
    // is a 10 x 10 square in the middle. In a column 30 wide and 24 high that square runs from
    // (10, 7) to (20, 17).
    cl = ic.x() + 1; ct = ic.y() + 2; cr = R(ic) - 3; cb = B(ic) - 2;
  } else {
    cl = ic.x() + (ic.width() - 10) / 2;
    ct = ic.y() + (ic.height() - 10) / 2;
    cr = cl + 10;
    cb = ct + 10;
  }
  // An icon wider than the column stretches the box to its width, away from the item's outer edge.
  if (iw > I) {
    if (rtl) cl = cr - iw; else cr = cl + iw;
  }
  if (topLevel) ct -= 1;
  out.check = Ltrb(cl, ct, cr, cb);

  int tl, tr;
  if (!rtl) {
    tl = rw.x() + (topLevel ? 4 : I);
    // With a column of 30, a 16-pixel icon leaves the text at 30, but a 40-pixel one pushes it to
    // 44.
    if (tl < rw.x() + iw) tl = rw.x() + iw + 4;
    tr = R(rw);
  } else {
    tl = rw.x();
    tr = R(rw) - (topLevel ? 4 : I);
    if (tr > R(rw) - iw) tr = R(rw) - iw - 8;
  }
  // Titles overrule the values above: without an icon the text gets the whole width, with one it
  // moves 5 pixels back towards the icon. A 16-pixel icon thus gives 4, then 20, then 15.
  if (topLevel && !hasIcon) {
    tl = rw.x();
    tr = R(rw);
  } else if (topLevel) {
    if (rtl) tr += 5; else tl -= 5;
  }
  out.text = Ltrb(tl, rw.y(), tr, B(rw));
  return out;
}

SeparatorLine SeparatorLineFor(const QRect& text, bool rtl) {
  SeparatorLine s;
  s.y = text.y() + RoundHalfEven(text.height() / 2.0);
  // The line keeps 7 pixels away from the icon column and runs to the outer edge. x2 is exclusive,
  // as LineExcl expects.
  s.x1 = rtl ? text.x() : text.x() + 7;
  s.x2 = rtl ? R(text) - 7 : R(text);
  return s;
}

QRect PopupSelectionBox(const QRect& rw, bool flatMenu) {
  // DrawMenuItem passes a rectangle one pixel taller than the item, so for height H the box covers
  // rows 1 to H - 1.
  return Ltrb(rw.x(), rw.y() + 1, R(rw) - (flatMenu ? 1 : 0), B(rw) - 1);
}

QRect CaptionRect(const QRect& text, int textHeight, bool rtl) {
  int l = text.x(), r = R(text);
  if (rtl) r -= 3; else l += 3;
  // Centres the text: a height of 24 and a text height of 13 start it 5 pixels down.
  const int t = text.y() + (text.height() - textHeight) / 2;
  return Ltrb(l, t, r, B(text));
}

QRect ShortcutRect(const QRect& caption, int shortcutWidth, int textHeight, bool rtl) {
  // The shortcut sits at the end opposite the caption's start, on the same top line, so it goes
  // left in a right-to-left menu.
  if (rtl) {
    const int l = caption.x() + kShortcutInset;
    return QRect(l, caption.y(), shortcutWidth, textHeight);
  }
  const int r = R(caption) - kShortcutInset;
  return QRect(r - shortcutWidth, caption.y(), shortcutWidth, textHeight);
}

std::vector<int> GradientColumnPercents(int left, int right, int iconWidth, bool rtl) {
  std::vector<int> out;
  int p = 0;
  auto step = [&](bool inZone) {
    // The colour lightens by 3 percent per column near the icons and by 1 beyond, up to 96. For
    // left 0 and icon width 30, column 0 gets 1, column 31 gets 94 and column 32 reaches the
    // limit.
    p = std::min(p + (inZone ? 3 : 1), 96);
    out.push_back(p);
  };
  if (!rtl) {
    for (int x = left; x <= right; ++x) step(left < x && x < left + iconWidth + 5);
  } else {
    // Walking from right to left yields the values in the order DrawGradientBackground paints the
    // columns. Both directions produce right - left + 1 entries.
    for (int x = right - 1; x >= left - 1; --x) step(right - iconWidth + 5 < x && x < right);
  }
  return out;
}

void LineExcl(QPainter& p, int x1, int y1, int x2, int y2) {
  const int dx = x2 - x1, dy = y2 - y1;
  // The longer axis gives the number of pixels the line takes without its end point.
  const int n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0) return;
  if (n == 1) {
    p.drawPoint(x1, y1);
    return;
  }
  // The last pixel on the way to (x2, y2) is one step short of it.
  const int ex = x1 + RoundHalfEven(double(dx) * (n - 1) / n);
  // From (0, 0) to (4, 2), n is 4 and the line stops at (3, 2), as 1.5 rounds to 2.
  const int ey = y1 + RoundHalfEven(double(dy) * (n - 1) / n);
  p.drawLine(x1, y1, ex, ey);
}

void RectExcl(QPainter& p, const QRect& r, QRgb pen, const QColor& fill) {
  if (r.width() <= 0 || r.height() <= 0) return;
  // An invalid QColor asks for the outline alone. The fill goes first because it covers the border
  // pixels too.
  if (fill.isValid()) p.fillRect(r, fill);
  p.setPen(QColor(pen));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.x(), r.y(), r.width() - 1, r.height() - 1);
}

namespace {

// Returns the colour of the last column filled.
QRgb DrawGradientBackground(QPainter& p, const QRect& r, int iconWidth, bool rtl, QRgb iconBack) {
  const std::vector<int> percents = GradientColumnPercents(r.x(), R(r), iconWidth, rtl);
  // The list holds one entry more than the rectangle has columns, so painting runs one column past
  // it; DrawMenuItem's image clips the surplus.
  int x = rtl ? R(r) - 1 : r.x();
  QRgb last = iconBack;
  for (int pct : percents) {
    last = LightenColor(iconBack, pct);
    Fill(p, QRect(x, r.y(), 1, r.height()), last);
    x += rtl ? -1 : 1;
  }
  return last;
}

void DrawTitleSelection(QPainter& p, bool rtl, QRgb bar, const QRect& rect,
                        const XpDerivedColors& c) {
  const int L = rect.x(), T = rect.y(), Rr = R(rect), Bb = B(rect);
  Fill(p, rect, c.DrawSelectColor);
  if (!rtl && c.IsHighColor) {
    // The frame has left, top and right sides but no bottom, leaving the title open towards its
    // pop-up. Ending at Bb makes the right side include the last row.
    Polyline(p, c.DrawSelectBorderColor, {{L, Bb - 1}, {L, T}, {Rr - 8, T}, {Rr - 8, Bb}});
    const QRgb s = c.DrawMenuBarColor;
    // The strips overlap: each later one is darker, narrower and starts lower, which grades the
    // shadow. In another order a wider strip would hide the darker ones.
    Fill(p, Ltrb(Rr - 7, T, Rr, Bb), ShadeColor(s, 10));
    Fill(p, Ltrb(Rr - 7, T + 3, Rr - 2, Bb), ShadeColor(s, 30));
    Fill(p, Ltrb(Rr - 7, T + 5, Rr - 3, Bb), ShadeColor(s, 60));
    Fill(p, Ltrb(Rr - 7, T + 6, Rr - 5, Bb), ShadeColor(s, 100));
    // These short lines lighten and blend the stepped upper corner of the shadow, so they must
    // follow the strips.
    Polyline(p, s, {{Rr - 5, T + 1}, {Rr - 1, T + 1}, {Rr - 1, T + 6}});
    Polyline(p, s, {{Rr - 3, T + 2}, {Rr - 2, T + 2}, {Rr - 2, T + 3}, {Rr - 3, T + 3}});
    Polyline(p, ShadeColor(s, 10),
             {{Rr - 6, T + 3}, {Rr - 3, T + 3}, {Rr - 3, T + 6}, {Rr - 4, T + 6}, {Rr - 4, T + 3}});
    Polyline(p, ShadeColor(s, 30), {{Rr - 5, T + 5}, {Rr - 4, T + 5}, {Rr - 4, T + 9}});
    Polyline(p, ShadeColor(s, 40), {{Rr - 6, T + 5}, {Rr - 6, T + 7}});
  } else {
    // The simpler form, for right-to-left menus or without high colour, has a flat shadow two
    // pixels wide; its top two rows take the bar colour so that it starts lower than the frame.
    Polyline(p, c.DrawSelectBorderColor, {{L, Bb - 1}, {L, T}, {Rr - 3, T}, {Rr - 3, Bb}});
    Fill(p, Ltrb(Rr - 2, T + 2, Rr, Bb), ShadeColor(bar, 70));
    Fill(p, Ltrb(Rr - 2, T, Rr, T + 2), bar);
  }
}

void DrawCheckMark(QPainter& p, const MenuItemState& item, const QRect& ck, bool hasIcon,
                   QRgb currentFill, const XpDerivedColors& c) {
  if (!item.checked) return;
  QRgb pen;
  if (!item.enabled) pen = c.DrawDisabledColor;
  else if (item.radio || hasIcon) pen = c.DrawSelectBorderColor;
  else pen = c.DrawCheckedColor;
  QRgb fill = item.selected ? c.DrawCheckedSelFillColor : c.DrawCheckedFillColor;
  // A disabled mark is filled with the colour that the caller says lies beneath it, so mainly its
  // outline shows.
  if (!item.enabled) fill = currentFill;
  const int L = ck.x(), T = ck.y(), Rr = R(ck), Bb = B(ck);
  p.setPen(QColor(pen));
  p.setBrush(QColor(fill));
  if (item.radio) {
    if (hasIcon) {
      p.setRenderHint(QPainter::Antialiasing, false);
      p.drawRoundedRect(QRectF(L, T, ck.width() - 1, ck.height() - 1), 3, 3);
    } else {
      p.drawEllipse(QRect(L, T, ck.width() - 1, ck.height() - 1));
      p.setBrush(QColor(pen));
      // The dot keeps 2 pixels from the circle's edge on each side: a 10-pixel box gets a 6-pixel
      // dot.
      p.drawEllipse(QRect(L + 2, T + 2, ck.width() - 5, ck.height() - 5));
    }
    p.setBrush(Qt::NoBrush);
    return;
  }
  RectExcl(p, ck, pen, QColor(fill));
  // The filled box is the whole mark for an item with an icon; the icon is painted over it
  // afterwards.
  if (hasIcon) return;
  p.setPen(QColor(item.enabled ? qRgb(0, 0, 0) : c.DrawDisabledColor));
  LineExcl(p, L + 1, T + 5, L + 4, Bb - 2);
  LineExcl(p, L + 2, T + 5, L + 4, Bb - 3);
  LineExcl(p, L + 2, T + 4, L + 5, Bb - 3);
  // The long stroke overshoots the box: for a 10 x 10 box at the origin it runs from (4, 7) to
  // (11, 0), two columns past the right edge.
  LineExcl(p, L + 4, Bb - 3, Rr + 2, T - 1);
  LineExcl(p, L + 4, Bb - 2, Rr - 2, T + 3);
}

}  // namespace

void DrawMenuText(QPainter& p, const QImage* canvas, const QString& text, int flags,
                  const QFont& font, QRgb fontColor, bool rtl, bool topLevel, bool isDefault,
                  bool enabled, bool selected, const QRect& rect, const QString& shortcut,
                  const XpMenuSettings& s, const XpDerivedColors& c) {
  flags |= Qt::TextShowMnemonic | Qt::TextExpandTabs;
  if (rtl) flags |= Qt::AlignRight;
  p.setFont(font);
  QRgb color = fontColor;
  // Later tests win: disabled overrules selected, and a selected title under system colours
  // overrules both.
  if (selected) color = c.DrawSelectFontColor;
  if (!enabled) color = c.DrawDisabledColor;
  if (selected && topLevel && s.UseSystemColors) color = TopMenuFontColor(c.DrawIconBackColor, s.FontColor);
  const int L = rect.x(), T = rect.y(), Rr = R(rect), Bb = B(rect);
  if (isDefault && enabled) {
    // A default item gets four offset copies of its text beneath the real one, which gives it a
    // soft shadow and a heavier look.
    const struct { QRect r; int amount; } shadows[] = {
        {Ltrb(L + 1, T, Rr, Bb), 30}, {Ltrb(L + 1, T + 2, Rr + 1, Bb), 30},
        {Ltrb(L, T + 1, Rr, Bb), 40}, {Ltrb(L + 1, T + 1, Rr + 1, Bb), 60}};
    for (const auto& sh : shadows) {
      // The shadow darkens the background found at the copy's top-left corner; white is assumed
      // when there is no canvas or the point lies outside it.
      QRgb under = qRgb(255, 255, 255);
      if (canvas && canvas->rect().contains(sh.r.topLeft())) under = canvas->pixel(sh.r.topLeft());
      p.setPen(QColor(ShadeColor(under, sh.amount)));
      p.drawText(sh.r, flags, text);
    }
  }
  p.setPen(QColor(color));
  p.drawText(rect, flags, text);
  if (!shortcut.isEmpty()) {
    // The trailing space is measured with the shortcut and so keeps it a little off the edge.
    const QString sc = shortcut + QLatin1Char(' ');
    const QFontMetrics fm(font);
    p.drawText(ShortcutRect(rect, fm.horizontalAdvance(sc), fm.height(), rtl), Qt::AlignLeft | Qt::AlignTop, sc);
  }
}

void DrawIcon(QPainter& p, bool menuItem, bool rtl, bool topLevel, bool checked, bool enabled,
              bool noRaise, bool hot, const QRect& r, QImage bitmap, const XpMenuSettings& s,
              const XpDerivedColors& c) {
  if (bitmap.width() <= 0) return;
  const int bw = bitmap.width();
  int x = r.x(), y = r.y() + 1;
  if (menuItem) {
    y = r.y() + 3;
    // A 16-pixel icon in a 30-pixel column starts 6 pixels in; one that fills the column or
    // exceeds it keeps 2 pixels from the outer edge. Titles replace this x below.
    if (bw < s.IconWidth) x = r.x() + (s.IconWidth - bw) / 2 - 1;
    else x = rtl ? R(r) - bw - 2 : r.x() + 2;
  }
  if (topLevel) x = rtl ? R(r) - bw - 5 : r.x() + 1;
  // A hot icon is lifted up and to the left, and the silhouette drawn 2 pixels right and down
  // becomes its shadow.
  if (hot && enabled && !noRaise) {
    if (topLevel) { x -= 1; y -= 2; }
    else if (!checked) { x -= 1; y -= 1; }
  }
  // The bitmap was passed by value, so dimming and greying leave the caller's icon as it was.
  if (!hot && enabled && !checked && c.IsHighColor) DimBitmap(bitmap, s.DimLevel);
  if (!enabled) {
    // Grey first, then lighten: with a level of 100, a mean of 120 becomes 220 and then 220 + 14 =
    // 234. Lightening first would leave the result under the cap of 240.
    GrayBitmap(bitmap, s.GrayLevel);
    DimBitmap(bitmap, 40);
  }
  // A hot, enabled icon has been neither dimmed nor greyed, so DrawSilhouette still sees its
  // source format and can tell whether it has alpha.
  if (hot && enabled && !checked) DrawSilhouette(bitmap, p, x + 2, y + 2, ShadeColor(c.DrawSelectColor, 50));
  p.drawImage(x, y, bitmap);
}

QRgb DrawMenuItemBackground(QPainter& p, const QRect& rw, bool rtl, const XpMenuSettings& s,
                            const XpDerivedColors& c) {
  if (c.IsHighColor && s.Gradient)
    return DrawGradientBackground(p, Ltrb(rw.x(), rw.y(), R(rw) + 2, B(rw)), s.IconWidth, rtl,
                                  c.DrawIconBackColor);
  // The whole item is filled first and the icon column painted over it.
  Fill(p, rw, c.DrawColor);
  const int I = s.IconWidth;
  Fill(p, rtl ? Ltrb(R(rw) - I, rw.y(), R(rw), B(rw)) : Ltrb(rw.x(), rw.y(), rw.x() + I, B(rw)),
       c.DrawIconBackColor);
  // The check mark lies in the icon column, so that column's colour is the one returned.
  return c.DrawIconBackColor;
}

void DrawMenuItem(QPainter& target, const QRect& rect, const MenuItemState& item,
                  const XpMenuSettings& s, const XpDerivedColors& c) {
  const int W = rect.width(), H = rect.height();
  if (W <= 0 || H <= 0) return;
  // Painting into an image clips whatever reaches past the item and lets DrawMenuText read back
  // the background.
  QImage img(W, H, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setFont(s.Font);
  const QFontMetrics fm(s.Font);
  const QString text = QLatin1Char(' ') + item.caption;
  const bool separator = item.caption == QLatin1String("-");
  const bool hasIcon = !item.icon.isNull() && item.icon.width() > 0;
  const int iw = hasIcon ? item.icon.width() : 0;
  // Pop-up items reach one pixel below their own rectangle, as the owner-drawn
  // original did; the image clips that row. The 4 pixels left of a pop-up
  // item are not drawn: on the platform they lie outside the menu's client
  // area and are clipped, here they would cover the pop-up's frame.
  const QRect rw = item.topLevel ? Ltrb(0, 0, W, H) : Ltrb(0, 0, W, H + 1);
  const MenuItemRects rc = MenuItemLayout(rw, s.IconWidth, iw, hasIcon, item.topLevel, item.rtl);
  // currentFill follows the colour painted last, for DrawCheckMark to use on disabled items.
  QRgb currentFill = c.DrawColor;

  // With DrawMenuBar a title takes the MenuBarColor setting as its bar colour,
  // for its fill and for the shadow of its selection.
  XpDerivedColors titleColors = c;
  // The change goes into a copy, as c is shared with the caller and still supplies the unmodified
  // bar colour.
  if (item.topLevel && s.DrawMenuBar) titleColors.DrawMenuBarColor = c.MenuBarColor;
  if (item.topLevel) {
    const QRgb bar = titleColors.DrawMenuBarColor;
    Fill(p, rw, bar);
    currentFill = bar;
  } else {
    currentFill = DrawMenuItemBackground(p, rw, item.rtl, s, c);
  }

  bool highlighted = false;
  if (item.selected && s.DrawSelect) {
    if (item.topLevel) {
      // The shadow's last strip is what the canvas is left filled with.
      DrawTitleSelection(p, item.rtl, c.MenuBarColor, rw, titleColors);
      currentFill = !item.rtl && c.IsHighColor ? ShadeColor(titleColors.DrawMenuBarColor, 100) : c.MenuBarColor;
    } else if (item.enabled) {
      RectExcl(p, PopupSelectionBox(rw, s.FlatMenu), c.DrawSelectBorderColor, QColor(c.DrawSelectColor));
      currentFill = c.DrawSelectColor;
    }
    // A disabled pop-up item is marked too although it gets no box; DrawIcon ignores the flag when
    // the item is disabled.
    highlighted = true;
  } else if (item.topLevel && item.enabled && item.hot) {
    // Hot tracking of the menu bar: the title under the mouse.
    RectExcl(p, HotTitleBox(rw), c.DrawSelectBorderColor, QColor(c.DrawSelectColor));
    currentFill = c.DrawSelectColor;
    highlighted = true;
  }

  // The mark must precede the icon, which would otherwise disappear under the filled box.
  if (item.checkable) DrawCheckMark(p, item, rc.check, hasIcon, currentFill, c);
  if (hasIcon)
    DrawIcon(p, true, item.rtl, item.topLevel, item.checked, item.enabled, false,
             item.selected || highlighted, rc.icon, item.icon, s, c);

  if (separator) {
    const SeparatorLine line = SeparatorLineFor(rc.text, item.rtl);
    p.setPen(QColor(c.DrawSeparatorColor));
    LineExcl(p, line.x1, line.y, line.x2, line.y);
  } else {
    const QRect caption = CaptionRect(rc.text, fm.height(), item.rtl);
    DrawMenuText(p, &img, text, item.rtl ? int(Qt::AlignRight) : 0, s.Font, s.FontColor, item.rtl,
                 item.topLevel, item.isDefault, item.enabled, item.selected, caption,
                 item.shortcut, s, c);
  }
  // Painting on the image has to end before the image is used as the source for the target.
  p.end();
  target.drawImage(rect.topLeft(), img);
}

// Leaving out 7 columns puts the right edge at R(rw) - 8, where DrawTitleSelection draws it in
// high colour, left to right; the frame does not jump when a hot title becomes selected.
QRect HotTitleBox(const QRect& rw) { return Ltrb(rw.x(), rw.y(), R(rw) - 7, B(rw)); }

}  // namespace widgets
