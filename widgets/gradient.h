#pragma once

#include <QColor>
#include <QRect>
#include <vector>

class QPainter;
class QImage;

// Banded gradients and colour helpers of the flat button look. The band
// computation is plain so that it can be checked without painting.
namespace widgets {

// Rounding multiply-divide: a * b / c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// Each channel minus amount, clamped to 0..255; a negative amount lightens.
QRgb DarkenColor(QRgb color, int amount);

int RectWidth(const QRect& r);   // right - left, as the platform counts (exclusive right)
int RectHeight(const QRect& r);  // bottom - top (exclusive bottom)

// One solid band of a gradient: `size` pixels starting `offset` pixels from
// the top (styles 0, 1) or left (styles 2, 3) edge of the rectangle.
struct GradientBand {
  int offset = 0;
  int size = 0;
  QRgb color = 0;
  bool operator==(const GradientBand&) const = default;
};

// The bands FillGradientRect lays over a rectangle `length` pixels along its
// band direction. Style 0: top to bottom from a to b; 1: top to bottom from b
// to a; 2: left to right from a to b; 3: left to right from b to a. The last
// entry covers the remainder (length mod N) in the end colour when there is one.
std::vector<GradientBand> GradientBands(int length, QRgb a, QRgb b, int style, int steps);

// Paints the bands of GradientBands inside rect (right and bottom exclusive:
// the rect is given as left, top, right, bottom).
void FillGradientRect(QPainter& p, int left, int top, int right, int bottom, QRgb a, QRgb b,
                      int style, int steps);

// Styles 0-3 as FillGradientRect; 4: top half style 0 and the rest style 1;
// 5: left half style 2 and the rest style 3; 6: DrawBevelGradientRect.
// Other styles draw nothing.
void DrawGradientRect(QPainter& p, int left, int top, int right, int bottom, QRgb a, QRgb b,
                      int style, int steps);

// A gradient from b to a with a 6-pixel lit bevel along the top and left
// edges and a band from a back to b along the bottom. Drawn within the
// rectangle only.
void DrawBevelGradientRect(QPainter& p, int left, int top, int right, int bottom, QRgb a, QRgb b,
                           int steps);

// Every pixel's channels := (r + g + b) / 3, alpha kept.
QImage ConvertToGrayscale(const QImage& image);

}  // namespace widgets
