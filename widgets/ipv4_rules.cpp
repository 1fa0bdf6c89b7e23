/*
 * Converts between address text and octets, checks one field's text and computes the field
 * geometry, all without stored state.
 */
#include "widgets/ipv4_rules.h"

#include <cstdlib>

namespace widgets {

namespace {

// A part as the field would hold it: a decimal number in 0..255, else 255.
std::uint8_t OctetOf(QStringView part) {
  bool ok = false;
  const int v = part.toInt(&ok, 10);
  return (ok && v >= 0 && v <= 255) ? std::uint8_t(v) : std::uint8_t(255);
}

}  // namespace

std::optional<IPOctets> ParseIPString(QStringView text) {
  IPOctets out{};
  QStringView rest = text;
  for (int i = 0; i < 4; ++i) {
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    const QStringView part = dot < 0 ? rest : rest.left(dot);
    // An empty part counts as no number, so "1..2.3" gives 1, 255, 2, 3.
    out[i] = OctetOf(part);
    rest = rest.mid(part.size());
    if (i < 3) {
      if (!rest.startsWith(QLatin1Char('.'))) return std::nullopt;
      rest = rest.mid(1);
    }
  }
  return out;
}

QString FormatIPString(const IPOctets& o) {
  return QStringLiteral("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]);
}

OctetResult CheckOctetText(const QString& text, int minValue, int maxValue) {
  // Kept apart from Invalid so that a field can be cleared while typing without an error.
  if (text.isEmpty()) return {OctetCheck::Empty, 0};
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  if (!ok || v < minValue || v > maxValue) return {OctetCheck::Invalid, 0};
  return {OctetCheck::Valid, v};
}

// For 125 x 21, 9 points and 12 pixels: width 27, gap 4, left (125 - 108 - 12 - 4) / 2 = 0, top
// (21 - 14 - 4) / 2 + 1 = 2.
IPFieldLayout LayoutIPFields(int width, int height, int pointSize, int pixelHeight) {
  const int f = std::abs(pointSize);
  const int px = std::abs(pixelHeight);
  IPFieldLayout l;
  l.fieldWidth = 3 * f;
  l.gap = l.fieldWidth / 9 + 1;
  l.left = (width - 4 * l.fieldWidth - 3 * l.gap - 4) / 2;
  l.top = (height - (px + 2) - 4) / 2 + 1;
  l.fieldHeight = height - 2;
  return l;
}

}  // namespace widgets
