#include <gtest/gtest.h>

#include "widgets/gradient.h"

#include <QImage>
#include <QPainter>
#include "widgets/xpbitbtn.h"

using namespace widgets;

namespace {

constexpr QRgb A = xpcolors::kFaceTop;     // RGB(253, 253, 253)
constexpr QRgb B = xpcolors::kFaceBottom;  // RGB(205, 204, 223)

TEST(MulDivTest, RoundsHalfAwayFromZero) {
  struct Case { int a, b, c, expected; };
  const Case cases[] = {
      {1, -48, 7, -7}, {1, -30, 7, -4}, {3, 10, 4, 8}, {-3, 10, 4, -8},
      {6, -49, 7, -42}, {0, 5, 3, 0}, {1, 1, 0, -1}, {7, 100000, 7, 100000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DarkenColorTest, ClampsEachChannel) {
  EXPECT_EQ(DarkenColor(qRgb(10, 20, 250), 30), qRgb(0, 0, 220));
  EXPECT_EQ(DarkenColor(qRgb(10, 20, 250), -30), qRgb(40, 50, 255));
}

// The face of a 25-pixel button is 17 pixels high with 25 div 3 = 8 steps:
// 8 bands of 2 pixels and one remainder pixel in the end colour.
TEST(GradientBandsTest, FaceOfA25PixelButton) {
  const auto bands = GradientBands(17, A, B, 0, 25 / 3);
  ASSERT_EQ(bands.size(), 9u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(bands[i].offset, 2 * i);
    EXPECT_EQ(bands[i].size, 2);
  }
  EXPECT_EQ(bands[0].color, A);
  EXPECT_EQ(bands[1].color, qRgb(246, 246, 249));  // 253 + MulDiv(1, -48, 7), ...
  EXPECT_EQ(bands[7].color, B);
  EXPECT_EQ(bands[8], (GradientBand{16, 1, B}));
}

TEST(GradientBandsTest, ReversedStylesStartAtTheSecondColour) {
  for (int style : {1, 3}) {
    const auto bands = GradientBands(17, A, B, style, 12);
    ASSERT_EQ(bands.size(), 13u);  // 12 one-pixel bands and 5 remainder pixels
    EXPECT_EQ(bands.front().color, B);
    EXPECT_EQ(bands[11].color, A);
    EXPECT_EQ(bands.back(), (GradientBand{12, 5, A}));
  }
}

TEST(GradientBandsTest, DegenerateSizesAndSteps) {
  struct Case { int length, style, steps; std::vector<GradientBand> expected; };
  const std::vector<Case> cases = {
      {17, 0, 0, {{0, 17, A}}},  // fewer than 2 steps: colour A throughout
      {17, 1, 1, {{0, 17, A}}},
      {1, 0, 8, {{0, 1, B}}},    // one pixel: no bands, end colour
      {1, 1, 8, {{0, 1, A}}},
      {0, 0, 8, {}},
      {4, 2, 100, {{0, 1, A}, {1, 1, qRgb(237, 237, 243)}, {2, 1, qRgb(221, 220, 233)}, {3, 1, B}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GradientBands(c.length, A, B, c.style, c.steps), c.expected)
        << "length " << c.length << " style " << c.style << " steps " << c.steps;
}

// Style 6 is the bevelled gradient: top edge and left bevel, the body
// from B to A, a band back to B at the bottom, nothing outside the rectangle.
TEST(DrawGradientRectTest, StyleSixDrawsTheBevel) {
  const QRgb white = qRgb(255, 255, 255);
  QImage img(60, 50, QImage::Format_RGB32);
  img.fill(white);
  {
    QPainter p(&img);
    DrawGradientRect(p, 5, 5, 45, 45, A, B, 6, 8);  // 40 x 40 at (5, 5)
  }
  const auto at = [&](int x, int y) { return img.pixel(5 + x, 5 + y) | 0xFF000000u; };
  // The one-pixel top edge runs from the lightened A to A, so it shows A.
  EXPECT_EQ(at(6, 0), A | 0xFF000000u);
  EXPECT_EQ(at(39, 6), GradientBands(28, B, A, 0, 8).front().color);        // body starts at B
  EXPECT_EQ(at(39, 33), GradientBands(28, B, A, 0, 8).back().color);        // and ends at A
  EXPECT_EQ(at(39, 39), GradientBands(6, A, B, 0, 8).back().color);         // bottom band back to B
  EXPECT_EQ(at(0, 20), A | 0xFF000000u);                                     // left edge of the bevel
  for (int x = 0; x < 60; ++x)
    for (int y : {0, 4, 45, 49}) EXPECT_EQ(img.pixel(x, y) | 0xFF000000u, white) << x << "," << y;
  for (int y = 0; y < 50; ++y)
    for (int x : {4, 45}) EXPECT_EQ(img.pixel(x, y) | 0xFF000000u, white) << x << "," << y;
}

TEST(XpFaceGradientTest, ReversedOnlyWhilePressedUnderTheMouse) {
  struct Case { bool pressed, inside; FaceGradient expected; };
  const Case cases[] = {
      {false, false, {0, 8}}, {true, false, {0, 8}}, {false, true, {0, 8}}, {true, true, {1, 12}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(XpFaceGradient(25, c.pressed, c.inside), c.expected) << c.pressed << c.inside;
}

TEST(XpLayoutTest, CaptionSitsThreePixelsRightOfCentreWithoutGlyph) {
  const XpContentLayout up = XpLayout(75, 25, 40, 13, 0, 0, false);
  EXPECT_EQ(up.caption, QPoint((75 - 40) / 2 + 3, (25 - 13) / 2));
  const XpContentLayout down = XpLayout(75, 25, 40, 13, 0, 0, true);
  EXPECT_EQ(down.caption, up.caption + QPoint(1, 1));
  const XpContentLayout withGlyph = XpLayout(75, 25, 40, 13, 16, 16, false);
  EXPECT_EQ(withGlyph.glyph, QPoint((75 - 40 - 16 - 6) / 2, (25 - 16) / 2));
  EXPECT_EQ(withGlyph.caption.x() - withGlyph.glyph.x(), 16 + 6);  // glyph, 6-pixel gap, caption
}

TEST(StripAcceleratorTest, RemovesFirstAmpersand) {
  int pos = -1;
  EXPECT_EQ(StripAccelerator("&OK", &pos), "OK");
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(StripAccelerator("Can&cel", &pos), "Cancel");
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(StripAccelerator("Plain", &pos), "Plain");
  EXPECT_EQ(pos, 0);
}

}  // namespace
