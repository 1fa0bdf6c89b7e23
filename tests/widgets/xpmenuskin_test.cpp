/*
 * Checks the arithmetic behind a skinned menu: item sizes, derived colours, item rectangles and
 * gradient steps, each against numbers worked out by hand. No widget is shown. A fake font and
 * default-constructed system colours stand in for the desktop's, so the results don't depend on
 * the machine. Most tests run a table of named rows through one loop, and the tests share no
 * mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "widgets/xpmenuskin.h"

using namespace widgets;

namespace {

// Stand-in font: "W" 11 pixels, "&" 6, every other character 7; 13 pixels high.
TextMeasure FakeFont() {
  return {[](const QString& s) {
            int w = 0;
            for (QChar ch : s) w += ch == QLatin1Char('W') ? 11 : ch == QLatin1Char('&') ? 6 : 7;
            return w;
          },
          13};
}

// QColor::name() gives "#rrggbb" without alpha, so comparisons made through this ignore alpha, and
// a failure prints a readable colour.
std::string Hex(QRgb c) { return QColor(c).name().toStdString(); }

TEST(XpMenuMeasureTest, ItemSizes) {
  struct Case {
    const char* name;
    MenuItemInfo item;
    QSize requested;
    QSize expected;
  };
  // The icon column passed below is 30 wide, so a pop-up item is text + 5 + 30. "A&b&c" is 21 + 12
  // = 33, less 6 for one ampersand, giving 27 + 35 = 62. A sub-menu adds 6 for its arrow. A title
  // adds only its real icon width: 28 + 5 + 16 = 49. A 20-pixel icon raises the height to 20 + 6 =
  // 26, and a request acts as a minimum except for the separator's height.
  const Case cases[] = {
      // 4 x 7 + 5 + IconWidth; 13 + Round(9.75) = 23
      {"plain pop-up item", {"Open", "", false, false, {}}, {0, 0}, {63, 23}},
      // "OpenCtrl+OWWW": 10 x 7 + 3 x 11
      {"shortcut adds WWW", {"Open", "Ctrl+O", false, false, {}}, {0, 0}, {138, 23}},
      {"blank shortcut adds nothing", {"Open", "  ", false, false, {}}, {0, 0}, {63, 23}},
      // two "&" subtract the width of one
      {"two ampersands", {"A&b&c", "", false, false, {}}, {0, 0}, {62, 23}},
      {"sub-menu item", {"More", "", false, true, {}}, {0, 0}, {69, 23}},
      {"title has no icon minimum", {"File", "", true, false, {}}, {0, 0}, {33, 23}},
      {"title with sub-items gets no arrow room", {"File", "", true, true, {}}, {0, 0}, {33, 23}},
      {"20-pixel icon", {"Open", "", false, false, {20, 20}}, {0, 0}, {63, 26}},
      {"icon wider than the column", {"Open", "", false, false, {40, 16}}, {0, 0}, {73, 23}},
      {"title icon", {"File", "", true, false, {16, 16}}, {0, 0}, {49, 23}},
      {"separator is 4 high whatever was asked", {"-", "", false, false, {}}, {100, 20}, {100, 4}},
      {"separator width is the icon column", {"-", "", false, false, {}}, {0, 0}, {35, 4}},
      {"larger request is kept", {"Open", "", false, false, {}}, {200, 30}, {200, 30}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MeasureMenuItem(c.item, 30, FakeFont(), c.requested), c.expected) << c.name;
}

TEST(XpMenuColorTest, Routines) {
  struct Case { const char* name; QRgb got, expected; };
  // Lightening moves each channel towards 255 by the percentage: 0 + 0.68 x 255 = 173.4, so 173.
  // Shading subtracts the amount but takes 2 less from green, so 100 becomes 92, and an amount of
  // 0 would lift green 255 to 257 without the clamp. Averaging divides each channel before adding:
  // 255 / 2 + 1 / 2 is 127 + 0, not 128. Gray is the plain mean plus the level: 60 + 10 = 70.
  const Case cases[] = {
      {"lighten red by 68", LightenColor(qRgb(255, 0, 0), 68), qRgb(255, 173, 173)},
      {"lighten rounds halves to even", LightenColor(qRgb(0, 1, 3), 50), qRgb(128, 128, 129)},
      {"lighten caps the percent", LightenColor(qRgb(0, 0, 0), 150), qRgb(255, 255, 255)},
      {"shade keeps green lighter", ShadeColor(qRgb(5, 100, 250), 10), qRgb(0, 92, 240)},
      {"shade clamps", ShadeColor(qRgb(0, 255, 0), 0), qRgb(0, 255, 0)},
      {"average divides first", AverageColors({qRgb(255, 255, 255), qRgb(1, 1, 1)}), qRgb(127, 127, 127)},
      {"gray adds the level", GrayColor(qRgb(30, 60, 90), 10), qRgb(70, 70, 70)},
      {"gray is capped at 240", GrayColor(qRgb(200, 200, 200), 100), qRgb(240, 240, 240)},
      {"top font colour: light", TopMenuFontColor(qRgb(200, 0, 200), qRgb(1, 2, 3)), qRgb(1, 2, 3)},
      {"top font colour: dark", TopMenuFontColor(qRgb(10, 10, 10), qRgb(1, 2, 3)), LightenColor(qRgb(10, 10, 10), 90)},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.got), Hex(c.expected)) << c.name;
}

TEST(XpMenuColorTest, BitmapsKeepTransparency) {
  // ARGB32 stores unpremultiplied channels, so the values set here read back exactly. Two equal
  // opaque pixels and a fully transparent one show that equal colours convert alike and that
  // transparency survives.
  QImage img(3, 1, QImage::Format_ARGB32);
  img.setPixel(0, 0, qRgba(30, 60, 90, 255));
  img.setPixel(1, 0, qRgba(30, 60, 90, 255));
  img.setPixel(2, 0, qRgba(0, 0, 0, 0));
  // QImage copies share their data until one is written, so graying this copy leaves img intact
  // for the dimming check.
  QImage gray = img;
  GrayBitmap(gray, 10);
  EXPECT_EQ(gray.pixel(0, 0), qRgba(70, 70, 70, 255));
  EXPECT_EQ(gray.pixel(1, 0), qRgba(70, 70, 70, 255));
  // Only alpha is compared, as the colour of a fully transparent pixel is not visible.
  EXPECT_EQ(qAlpha(gray.pixel(2, 0)), 0);
  QImage dim = img;
  DimBitmap(dim, 200);  // capped at 100
  EXPECT_EQ(dim.pixel(0, 0), qRgba(255, 255, 255, 255));
}

SystemColors FixedSystem() { return SystemColors{}; }  // the classic defaults

TEST(XpMenuColorTest, DerivedColoursOfTheMosaicSkin) {
  const XpDerivedColors d = UpdateColors(MosaicCellSkinSettings(), FixedSystem(), true);
  // The icon column and the selection start from the same colour, (166, 202, 240). Its red
  // lightened by 68 is 166 + 0.68 x 89 = 226.52, so 227; by 80 it is 166 + 71.2, so 237.
  const struct { const char* name; QRgb got, expected; } cases[] = {
      {"item colour is the menu bar colour", d.DrawColor, SystemColors{}.menuBar},
      {"icon column", d.DrawIconBackColor, qRgb(166, 202, 240)},
      {"selection lightened by 68", d.DrawSelectColor, qRgb(227, 238, 250)},
      {"checked fill lightened by 80", d.DrawCheckedFillColor, qRgb(237, 244, 252)},
      {"checked selected fill by 50", d.DrawCheckedSelFillColor, LightenColor(qRgb(166, 202, 240), 50)},
      {"border shaded from the button face", d.DrawBorderColor, qRgb(146, 145, 126)},
      {"shadow", d.DrawShadowColor, ShadeColor(SystemColors{}.btnFace, 76)},
      {"selection frame", d.DrawSelectBorderColor, qRgb(128, 0, 128)},
      {"selected font", d.DrawSelectFontColor, qRgb(128, 0, 128)},
      {"separator", d.DrawSeparatorColor, qRgb(0, 128, 0)},
      {"checked", d.DrawCheckedColor, qRgb(0, 128, 128)},
      {"disabled", d.DrawDisabledColor, qRgb(192, 192, 192)},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.got), Hex(c.expected)) << c.name;
}

TEST(XpMenuColorTest, DerivedColoursFromSystemAndLowColour) {
  XpMenuSettings s;  // a new component: system colours
  s.FontColor = qRgb(1, 2, 3);
  const SystemColors sys;
  const XpDerivedColors d = UpdateColors(s, sys, true);
  EXPECT_EQ(d.DrawColor, LightenColor(sys.btnFace, 86));
  EXPECT_EQ(d.DrawSelectColor, LightenColor(sys.highlight, 68));
  // With system colours in use, the selected font is simply the configured FontColor.
  EXPECT_EQ(d.DrawSelectFontColor, qRgb(1, 2, 3));
  EXPECT_EQ(d.DrawSeparatorColor, LightenColor(sys.btnShadow, 25));

  s.UseSystemColors = false;
  // With this set, the configured selection colour is lightened by 68 as the system one was, so
  // pure red becomes (255, 173, 173).
  s.UseDimColor = true;
  s.SelectColor = XpColor::Rgb(255, 0, 0);
  EXPECT_EQ(Hex(UpdateColors(s, sys, true).DrawSelectColor), Hex(qRgb(255, 173, 173)));
  // Passing false selects the low-colour path, which overrides UseDimColor: the selection stays
  // pure red, the checked fills become fixed white and gray, and the border is the unshaded button
  // shadow.
  const XpDerivedColors low = UpdateColors(s, sys, false);
  EXPECT_EQ(low.DrawSelectColor, qRgb(255, 0, 0));
  EXPECT_EQ(low.DrawCheckedFillColor, qRgb(255, 255, 255));
  EXPECT_EQ(low.DrawCheckedSelFillColor, qRgb(192, 192, 192));
  EXPECT_EQ(low.DrawBorderColor, sys.btnShadow);
}

// QRect's two-point constructor includes the bottom-right corner. Subtracting 1 makes r and b
// exclusive, so L(0, 0, 30, 24) is 30 wide and 24 high.
QRect L(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

TEST(XpMenuLayoutTest, ItemRectangles) {
  struct Case {
    const char* name;
    int iw;
    bool hasIcon, topLevel, rtl;
    QRect icon, check, text;
  };
  const QRect rw = L(0, 0, 200, 24);
  // The 10 x 10 box is centred at (30 - 10) / 2 = 10 and (24 - 10) / 2 = 7. A 40-pixel icon pushes
  // the box's right edge to 41 and the text to 44, while the icon rectangle stays 30 wide. Right
  // to left mirrors the column to 170..200, leaving the text 0..170.
  const Case cases[] = {
      {"no icon: centred 10 x 10 box", 0, false, false, false, L(0, 0, 30, 24), L(10, 7, 20, 17), L(30, 0, 200, 24)},
      {"icon: box frames the column", 16, true, false, false, L(0, 0, 30, 24), L(1, 2, 27, 22), L(30, 0, 200, 24)},
      {"wide icon widens box and text", 40, true, false, false, L(0, 0, 30, 24), L(1, 2, 41, 22), L(44, 0, 200, 24)},
      {"right to left", 0, false, false, true, L(170, 0, 200, 24), L(180, 7, 190, 17), L(0, 0, 170, 24)},
      {"title without icon uses the whole item", 0, false, true, false, L(0, 0, 30, 24), L(10, 6, 20, 17), rw},
      {"title with icon", 16, true, true, false, L(0, 0, 30, 24), L(1, 1, 27, 22), L(15, 0, 200, 24)},
  };
  for (const Case& c : cases) {
    const MenuItemRects r = MenuItemLayout(rw, 30, c.iw, c.hasIcon, c.topLevel, c.rtl);
    EXPECT_EQ(r.icon, c.icon) << c.name;
    EXPECT_EQ(r.check, c.check) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
  }
}

TEST(XpMenuLayoutTest, SeparatorSelectionAndShortcut) {
  // A 4-pixel separator draws in a 5-pixel work rectangle: Round(2.5) = 2.
  const SeparatorLine s = SeparatorLineFor(L(30, 0, 200, 5), false);
  // The line starts 7 pixels into the text area on the icon side: 30 + 7 = 37, or 170 - 7 = 163 as
  // the right end when mirrored.
  EXPECT_EQ(s.y, 2);
  EXPECT_EQ(s.x1, 37);
  EXPECT_EQ(s.x2, 200);
  const SeparatorLine r = SeparatorLineFor(L(0, 0, 170, 5), true);
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.x2, 163);
  EXPECT_EQ(SeparatorLineFor(L(30, 0, 200, 24), false).y, 12);

  // The box leaves out the first and last rows. The flag also takes one column off the right edge.
  EXPECT_EQ(PopupSelectionBox(L(0, 0, 200, 24), true), L(0, 1, 199, 23));
  EXPECT_EQ(PopupSelectionBox(L(0, 0, 200, 24), false), L(0, 1, 200, 23));

  // The caption moves 3 pixels in from the icon column and down by (24 - 13) / 2, cut to 5; its
  // right and bottom edges stay put.
  const QRect caption = CaptionRect(L(30, 0, 200, 24), 13, false);
  EXPECT_EQ(caption, L(33, 5, 200, 24));
  // The 40-pixel shortcut ends 10 pixels before the caption's right edge: 200 - 10 - 40 = 150.
  // Right to left, the same margin is kept on the left.
  EXPECT_EQ(ShortcutRect(caption, 40, 13, false), QRect(150, 5, 40, 13));
  EXPECT_EQ(ShortcutRect(CaptionRect(L(0, 0, 170, 24), 13, true), 40, 13, true), QRect(10, 5, 40, 13));
}

TEST(XpMenuLayoutTest, GradientColumns) {
  // One percentage per column, including one past the right edge, hence 11 values for 0..10. The
  // percentage climbs by 3 per column near the icon and by 1 after it: 1 + 6 x 3 = 19, then 20.
  const std::vector<int> small = GradientColumnPercents(0, 10, 2, false);
  EXPECT_EQ(small, (std::vector<int>{1, 4, 7, 10, 13, 16, 19, 20, 21, 22, 23}));
  const std::vector<int> rtl = GradientColumnPercents(0, 40, 30, true);
  // An assertion that stops the test here, since the lines below index into the vector.
  ASSERT_EQ(rtl.size(), 41u);  // from 39 down to -1; the zone is 15 < x < 40
  EXPECT_EQ(rtl[0], 3);
  // Right to left the first column already holds 3, so index 23 holds 24 x 3 = 72; the next column
  // lies outside the zone and adds only 1.
  EXPECT_EQ(rtl[23], 72);  // x = 16
  EXPECT_EQ(rtl[24], 73);  // x = 15
  // Wide enough to reach the ceiling: the percentage stops at 96, so the far columns never turn
  // fully white.
  const std::vector<int> wide = GradientColumnPercents(0, 200, 30, false);
  EXPECT_EQ(wide.back(), 96);
  EXPECT_EQ(*std::max_element(wide.begin(), wide.end()), 96);
}

TEST(XpMenuColorTest, RoundHalfEven) {
  // Exact halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The separator's y of 2
  // in a 5-pixel rectangle relies on this.
  const struct { double v; int r; } cases[] = {{9.75, 10}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {127.5, 128}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.v), c.r) << c.v;
}

}  // namespace
