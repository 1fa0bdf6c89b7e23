#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>

// Parse and check rules of the four-field address edit, free of any widget.
namespace widgets {

using IPOctets = std::array<std::uint8_t, 4>;

// Splits a dotted text into four octets. A part that is not a decimal number
// or lies outside 0..255 becomes 255. A missing "." after the first, second or
// third part gives nullopt (the edit then keeps its fields). Text after the
// fourth part is ignored.
[[nodiscard]] std::optional<IPOctets> ParseIPString(QStringView text);

// The four octets in decimal joined by ".".
QString FormatIPString(const IPOctets& octets);

// Outcome of checking a field's text.
enum class OctetCheck { Empty, Valid, Invalid };
struct OctetResult {
  OctetCheck check = OctetCheck::Empty;
  int value = 0;  // the number when Valid
};
OctetResult CheckOctetText(const QString& text, int minValue = 0, int maxValue = 255);

// Geometry of the four fields inside a control of the given size, for a font of
// pointSize points and pixelHeight pixels (both taken as absolute values).
struct IPFieldLayout {
  int fieldWidth = 0;  // W
  int gap = 0;         // G
  int left = 0;        // L: left edge of field 0
  int top = 0;         // T
  int fieldHeight = 0;
  int FieldLeft(int i) const { return left + i * (fieldWidth + gap); }
};
IPFieldLayout LayoutIPFields(int width, int height, int pointSize, int pixelHeight);

}  // namespace widgets
