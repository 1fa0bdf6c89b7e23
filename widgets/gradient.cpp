/*
 * Splits a length into solid colour bands and paints them as rectangles, stepping the colours in
 * whole-number arithmetic. GradientBands computes, FillGradientRect paints, and DrawGradientRect
 * picks the style, filling twice for the mirrored styles 4 and 5 and handing style 6 to the bevel.
 * The bevel reads back pixels that its earlier steps drew, so the order of those steps matters.
 * The grayscale conversion stands apart and works on a copy.
 */
#include "widgets/gradient.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace widgets {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // Widened before multiplying, so the product of two ints cannot overflow.
  const std::int64_t product = std::int64_t(a) * b;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t num = std::llabs(product);
  const std::int64_t den = std::llabs(std::int64_t(c));
  // Half the divisor is added to the magnitude and the sign put back afterwards: -5 * 1 / 2 gives
  // (5 + 1) / 2 = 3, hence -3.
  const std::int64_t q = (num + den / 2) / den;
  return int(negative ? -q : q);
}

QRgb DarkenColor(QRgb color, int amount) {
  auto channel = [amount](int v) { return std::clamp(v - amount, 0, 255); };
  return qRgb(channel(qRed(color)), channel(qGreen(color)), channel(qBlue(color)));
}

int RectWidth(const QRect& r) { return r.width(); }
int RectHeight(const QRect& r) { return r.height(); }

std::vector<GradientBand> GradientBands(int length, QRgb a, QRgb b, int style, int steps) {
  std::vector<GradientBand> bands;
  if (length <= 0) return bands;
  // Too few steps for a transition: one band in a, whatever the style.
  if (steps < 2) {
    bands.push_back({0, length, qRgb(qRed(a), qGreen(a), qBlue(a))});
    return bands;
  }
  const bool reversed = style == 1 || style == 3;
  const QRgb start = reversed ? b : a;
  const QRgb end = reversed ? a : b;
  const int dr = qRed(end) - qRed(start);
  const int dg = qGreen(end) - qGreen(start);
  const int db = qBlue(end) - qBlue(start);
  // No more bands than pixels, but at least 2, because the colour step divides by n - 1. For
  // length 1 this makes z 0, and only the remainder band is laid.
  const int n = std::max(2, std::min(steps, length));
  const int z = length / n;
  if (z > 0) {
    for (int i = 0; i < n; ++i) {
      // The first band is exactly start and the last exactly end: from 0 to 255 in 4 bands a
      // channel runs 0, 85, 170, 255.
      bands.push_back({i * z, z,
                       qRgb(qRed(start) + MulDiv(i, dr, n - 1), qGreen(start) + MulDiv(i, dg, n - 1),
                            qBlue(start) + MulDiv(i, db, n - 1))});
    }
  }
  // Length 10 in 4 steps gives 2-pixel bands at 0, 2, 4 and 6, then a remainder of 2 at 8.
  const int rest = length % n;
  if (rest > 0) bands.push_back({length - rest, rest, qRgb(qRed(end), qGreen(end), qBlue(end))});
  return bands;
}

void FillGradientRect(QPainter& p, int left, int top, int right, int bottom, QRgb a, QRgb b,
                      int style, int steps) {
  if (right <= left || bottom <= top) return;
  const bool horizontalBands = style == 0 || style == 1;
  const int length = horizontalBands ? bottom - top : right - left;
  for (const GradientBand& band : GradientBands(length, a, b, style, steps)) {
    const QRect r = horizontalBands ? QRect(left, top + band.offset, right - left, band.size)
                                    : QRect(left + band.offset, top, band.size, bottom - top);
    p.fillRect(r, QColor(band.color));
  }
}

void DrawGradientRect(QPainter& p, int left, int top, int right, int bottom, QRgb a, QRgb b,
                      int style, int steps) {
  switch (style) {
    case 0: case 1: case 2: case 3:
      FillGradientRect(p, left, top, right, bottom, a, b, style, steps);
      break;
    case 4: {
      // An odd height gives the lower half the extra pixel: 0 to 5 splits at 2.
      const int mid = top + (bottom - top) / 2;
      FillGradientRect(p, left, top, right, mid, a, b, 0, steps);
      FillGradientRect(p, left, mid, right, bottom, a, b, 1, steps);
      break;
    }
    case 5: {
      const int mid = left + (right - left) / 2;
      FillGradientRect(p, left, top, mid, bottom, a, b, 2, steps);
      FillGradientRect(p, mid, top, right, bottom, a, b, 3, steps);
      break;
    }
    case 6:
      DrawBevelGradientRect(p, left, top, right, bottom, a, b, steps);
      break;
    default:
      break;
  }
}

namespace {

constexpr int kBevelWidth = 6;
constexpr int kLightAmount = 30;

// Fills one row of the bevel's left edge from the colour now left of it to
// the colour now right of the bevel. Rows outside the image are left alone.
void BlendBevelRow(QImage& img, QPainter& p, int y) {
  // The row reads columns 0 and 7, so the image must be at least 8 wide.
  if (y < 0 || y >= img.height() || img.width() < kBevelWidth + 2) return;
  // Columns 1 to 5 are painted, so the 8 steps are capped to 5 bands of one pixel.
  FillGradientRect(p, 1, y, kBevelWidth, y + 1, img.pixel(0, y), img.pixel(kBevelWidth + 1, y), 2, 8);
}

}  // namespace

void DrawBevelGradientRect(QPainter& p, int left, int top, int right, int bottom, QRgb a, QRgb b,
                           int steps) {
  const int w = right - left;
  const int h = bottom - top;
  if (w <= 0 || h <= 0) return;
  // Later steps blend from colours already drawn, so the bevel is built in
  // an image of its own (rectangle-local coordinates) and then copied.
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(b));
  {
    // The inner scope ends this painter before the finished image is drawn.
    QPainter ip(&img);
    const int bw = kBevelWidth;
    const QRgb light = DarkenColor(a, -kLightAmount);
    // The frame in b is the fill above; the inner fills cover most of it.
    FillGradientRect(ip, bw, bw, w, h - bw, b, a, 0, steps);
    FillGradientRect(ip, bw, h - bw, w, h, a, b, 0, steps);
    for (int y = bw; y < h; ++y) BlendBevelRow(img, ip, y);
    FillGradientRect(ip, bw, 0, w, 1, light, a, 0, 8);
    FillGradientRect(ip, bw, 1, w, bw, a, b, 0, 8);
    FillGradientRect(ip, 0, bw, 1, h, light, a, 2, 8);
    // Column 0 has just been repainted and each row blends from it, so the rows are laid again.
    for (int y = bw; y < h; ++y) BlendBevelRow(img, ip, y);
    // The corner: each column i takes the colour just below the bevel.
    for (int i = 0; i <= bw && i < w; ++i) {
      // The colour comes from row 7, so an image under 8 rows high gets no corner.
      if (bw + 1 >= h) break;
      ip.setPen(QColor(img.pixel(i, bw + 1)));
      // Down column i, then along row i, which mitres the corner on its diagonal: i = 2 sets (2,
      // 6) up to (2, 3), then (2, 2) to (5, 2).
      for (int y = std::min(bw, h - 1); y > i; --y) ip.drawPoint(i, y);
      if (i < h)
        for (int x = i; x < bw && x < w; ++x) ip.drawPoint(x, i);
    }
  }
  p.drawImage(left, top, img);
}

QImage ConvertToGrayscale(const QImage& image) {
  // In this format each line is an array of QRgb, which the cast below relies on, and the channels
  // are not premultiplied by alpha.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const int g = (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3;
      line[x] = qRgba(g, g, g, qAlpha(line[x]));
    }
  }
  return out;
}

}  // namespace widgets
