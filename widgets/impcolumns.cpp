/*
 * Keeps each column's settings together with a bit mask of those set explicitly. Setters store a
 * value and mark its bit; while the bit is clear, colours, width and fonts are looked up in the
 * grid at each read, or in application defaults when there is no grid, so such columns follow
 * later changes of the grid. A title has no mask of its own and uses its column's. The cell rules
 * at the end come in two strengths: CellTextFits for text still being typed and CellTextAccepted,
 * which builds on it, for the commit.
 */
#include "widgets/impcolumns.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <stdexcept>

#include "widgets/impstringgrid.h"

namespace {
constexpr int kDefaultWidthWithoutGrid = 64;
}

// ---- title ----

QString TImpColumnTitle::GetCaption() const { return m_caption; }

void TImpColumnTitle::SetCaption(const QString& caption) {
  // An equal value is skipped only once the bit is set. Setting an empty caption for the first
  // time must still mark it, or Assign would not carry it over.
  if (m_column->Has(TImpColumn::apTitleCaption) && caption == m_caption) return;
  m_caption = caption;
  m_column->Mark(TImpColumn::apTitleCaption);
}

TImpAlignment TImpColumnTitle::Alignment() const {
  return m_column->Has(TImpColumn::apTitleAlignment) ? m_alignment : taLeftJustify;
}

void TImpColumnTitle::SetAlignment(TImpAlignment alignment) {
  if (m_column->Has(TImpColumn::apTitleAlignment) && alignment == m_alignment) return;
  m_alignment = alignment;
  m_column->Mark(TImpColumn::apTitleAlignment);
}

QColor TImpColumnTitle::Color() const {
  if (m_column->Has(TImpColumn::apTitleColor)) return m_color;
  if (TImpStringgrid* g = m_column->Grid()) return g->FixedColor();
  return QGuiApplication::palette().color(QPalette::Button);
}

void TImpColumnTitle::SetColor(const QColor& color) {
  if (m_column->Has(TImpColumn::apTitleColor) && color == m_color) return;
  m_color = color;
  m_column->Mark(TImpColumn::apTitleColor);
}

QFont TImpColumnTitle::Font() const {
  // The fallback chains: an unset title font takes the column's font, which in turn may come from
  // the grid.
  return m_column->Has(TImpColumn::apTitleFont) ? m_font : m_column->Font();
}

void TImpColumnTitle::SetFont(const QFont& font) {
  m_font = font;
  m_column->Mark(TImpColumn::apTitleFont);
}

// Copies only what the source has set; other properties of this title stay as they are.
// TImpColumn::Assign clears the title first, so there they return to their defaults.
void TImpColumnTitle::Assign(const TImpColumnTitle& source) {
  const TImpColumn& src = *source.m_column;
  if (src.Has(TImpColumn::apTitleAlignment)) SetAlignment(source.m_alignment);
  if (src.Has(TImpColumn::apTitleColor)) SetColor(source.m_color);
  if (src.Has(TImpColumn::apTitleCaption)) SetCaption(source.m_caption);
  if (src.Has(TImpColumn::apTitleFont)) SetFont(source.m_font);
}

void TImpColumnTitle::ClearAssignedProps() {
  // Only the title's bits go, the column's own stay. Colour, alignment and font keep their stored
  // values, which are not read while the bit is clear; the caption is emptied because GetCaption
  // does not look at its bit.
  m_column->m_assigned &= ~std::uint16_t(TImpColumn::apTitleColor | TImpColumn::apTitleCaption |
                                         TImpColumn::apTitleAlignment | TImpColumn::apTitleFont);
  m_caption.clear();
}

// ---- column ----

TImpColumn::TImpColumn(TImpGridColumns* owner) : m_owner(owner), m_title(this) {}

TImpStringgrid* TImpColumn::Grid() const { return m_owner ? m_owner->Grid() : nullptr; }

QColor TImpColumn::Color() const {
  if (Has(apColor)) return m_color;
  if (TImpStringgrid* g = Grid()) return g->Color();
  return QGuiApplication::palette().color(QPalette::Base);
}

void TImpColumn::SetColor(const QColor& color) {
  if (Has(apColor) && color == m_color) return;
  m_color = color;
  Mark(apColor);
}

int TImpColumn::Width() const {
  if (Has(apWidth)) return m_width;
  if (TImpStringgrid* g = Grid()) return g->DefaultColWidth();
  return kDefaultWidthWithoutGrid;
}

void TImpColumn::SetWidth(int width) {
  // A width equal to the current default is not stored, so the column goes on following the grid:
  // with a default of 64, SetWidth(64) on an unset column changes nothing.
  if (Has(apWidth) || width != Width()) {
    m_width = width;
    Mark(apWidth);
  }
}

QFont TImpColumn::Font() const {
  if (Has(apFont)) return m_font;
  if (TImpStringgrid* g = Grid()) return g->font();
  return QGuiApplication::font();
}

void TImpColumn::SetFont(const QFont& font) {
  m_font = font;
  Mark(apFont);
}

TImpAlignment TImpColumn::Alignment() const { return Has(apAlignment) ? m_alignment : taLeftJustify; }

void TImpColumn::SetAlignment(TImpAlignment alignment) {
  if (Has(apAlignment) && alignment == m_alignment) return;
  m_alignment = alignment;
  Mark(apAlignment);
}

// With the bit clear this is false, whatever m_readOnly still holds from before.
bool TImpColumn::ReadOnly() const { return Has(apReadOnly) && m_readOnly; }

void TImpColumn::SetReadOnly(bool readOnly) {
  if (Has(apReadOnly) && readOnly == m_readOnly) return;
  m_readOnly = readOnly;
  Mark(apReadOnly);
}

int TImpColumn::ImeMode() const { return m_imeMode; }

void TImpColumn::SetImeMode(int mode) {
  // As with the width, a value equal to the one in force leaves an unset property unmarked.
  if (Has(apImeMode) || mode != m_imeMode) {
    m_imeMode = mode;
    Mark(apImeMode);
  }
}

QString TImpColumn::ImeName() const { return m_imeName; }

void TImpColumn::SetImeName(const QString& name) {
  if (Has(apImeName) || name != m_imeName) {
    m_imeName = name;
    Mark(apImeName);
  }
}

QStringList& TImpColumn::GetPickList() {
  if (!m_pickList) m_pickList = std::make_unique<QStringList>();
  return *m_pickList;
}

void TImpColumn::SetPickList(const QStringList* lines) {
  if (!lines) {
    m_pickList.reset();
    return;
  }
  // The lines are copied into the list already there, so a reference from GetPickList stays valid;
  // passing nullptr frees the list and ends such references.
  GetPickList() = *lines;
}

void TImpColumn::SetButtonStyle(TImpColumnButtonStyle style) {
  if (style != m_buttonStyle) m_buttonStyle = style;
}

void TImpColumn::Assign(const TImpColumn& src) {
  // Cleared first, so that colours, width and fonts the source never set follow the grid again
  // here.
  ClearAssignedProps();
  if (src.Has(apColor)) SetColor(src.m_color);
  if (src.Has(apWidth)) SetWidth(src.m_width);
  if (src.Has(apFont)) SetFont(src.m_font);
  if (src.Has(apAlignment)) SetAlignment(src.m_alignment);
  if (src.Has(apReadOnly)) SetReadOnly(src.m_readOnly);
  if (src.Has(apImeMode)) SetImeMode(src.m_imeMode);
  if (src.Has(apImeName)) SetImeName(src.m_imeName);
  m_title.Assign(src.m_title);
  // The drop-down settings and the cell rule have no bit in the mask, so they are copied
  // unconditionally.
  m_dropDownRows = src.m_dropDownRows;
  m_buttonStyle = src.m_buttonStyle;
  SetPickList(src.m_pickList.get());
  m_rule = src.m_rule;
}

// The drop-down row count and the cell rule are left as they are.
void TImpColumn::ClearAssignedProps() {
  m_title.ClearAssignedProps();
  m_assigned = 0;
  m_pickList.reset();
  m_buttonStyle = cbsNone;
}

// ---- collection ----

TImpColumn* TImpGridColumns::GetColumn(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("TImpGridColumns::GetColumn");
  return m_items[size_t(index)].get();
}

TImpColumn* TImpGridColumns::Add() {
  // Each column is its own allocation, so pointers to it, the title's included, survive growth of
  // the vector.
  m_items.push_back(std::make_unique<TImpColumn>(this));
  return m_items.back().get();
}

// A negative count empties the collection. Pointers to the removed trailing columns become
// invalid, those to the kept ones stay good.
void TImpGridColumns::Resize(int count) {
  count = std::max(0, count);
  while (Count() < count) Add();
  while (Count() > count) m_items.pop_back();
}

// ---- cell rules ----

namespace widgets {

namespace {
constexpr char16_t kBackspace = 8, kCtrlC = 3, kCtrlV = 22, kCtrlX = 24;
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexLetter(char16_t c) { return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

QRegularExpression WholeMask(const QString& mask) {
  return QRegularExpression(QRegularExpression::anchoredPattern(mask));
}
}  // namespace

bool CellKeyPasses(char16_t key, int mode) {
  // Tested before the mode, so these four pass even in mode 0.
  if (key == kCtrlC || key == kCtrlV || key == kCtrlX || key == kBackspace) return true;
  switch (mode) {
    case 0: return false;
    case 1: return IsDigit(key);
    case 2: return IsDigit(key) || key == u'.';
    case 3: return IsDigit(key) || IsHexLetter(key);
    case 4: return IsDigit(key) || IsLetter(key);
    case 5: return key == u'0' || key == u'1';
    default: return true;
  }
}

bool CellTextFits(const TImpCellRule& rule, const QString& text) {
  if (rule.maxLength > 0 && text.size() > rule.maxLength) return false;
  // The key filter lets Backspace and the clipboard codes through as keys; as text, anything below
  // the space is refused in every mode.
  for (QChar c : text)
    if (!CellKeyPasses(c.unicode(), rule.keyMode) || c.unicode() < u' ') return false;
  if (rule.mask.isEmpty()) return true;
  // A partial match means the text ended while the pattern could still go on: under the mask
  // [0-9]{4}, 12 fits and 12a does not.
  const QRegularExpressionMatch m =
      WholeMask(rule.mask).match(text, 0, QRegularExpression::PartialPreferCompleteMatch);
  return m.hasMatch() || m.hasPartialMatch();
}

bool CellTextAccepted(const TImpCellRule& rule, const QString& text) {
  if (!CellTextFits(rule, text)) return false;
  // A partial match no longer counts: 12 is refused under [0-9]{4}.
  if (!rule.mask.isEmpty() && !WholeMask(rule.mask).match(text).hasMatch()) return false;
  // An empty text skips the range, but has already had to match the mask.
  if (!rule.hasRange || text.isEmpty()) return true;
  bool ok = false;
  const qint64 value = text.toLongLong(&ok, rule.base);
  // A text that is no number, or too large for 64 bits, leaves ok false, so the 0 returned for it
  // cannot count as in range. In base 16 with limits 0 and 255, ff passes and 100, which is 256,
  // does not.
  return ok && value >= rule.minValue && value <= rule.maxValue;
}

}  // namespace widgets
