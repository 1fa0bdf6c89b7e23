#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TImpStringgrid;
class TImpGridColumns;
class TImpColumn;

enum TImpColumnButtonStyle { cbsPicklist = 0, cbsEllipsis = 1, cbsNone = 2 };
enum TImpAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// What a column's cells take, checked by the grid's cell editor while typing,
// on paste and on commit (windows do not check again):
// - keyMode: typed characters pass the key filter of that mode (0 Backspace
//   only, 1 decimal digits, 2 digits and ".", 3 hexadecimal digits, 4 letters
//   and digits, 5 the binary digits 0 and 1; any other mode every key);
// - maxLength: at most that many characters (0: no limit);
// - mask: a pattern the whole text must match (empty: none); while typing a
//   text that could still grow into a match is allowed;
// - range: on commit a non-empty text must read as a number (base 10 or 16)
//   between minValue and maxValue.
// A text refused on commit is told with `title` and `message` ("%1" in it
// stands for the cell's row), the cell is framed in `frame` and keeps its
// old value.
struct TImpCellRule {
  static constexpr int kEveryKey = -1;
  int keyMode = kEveryKey;
  int maxLength = 0;
  QString mask;
  bool hasRange = false;
  int base = 10;
  qint64 minValue = 0;
  qint64 maxValue = 0;
  QString title;
  QString message;
  QColor frame{255, 0, 0};
  // Shows a refusal; when unset the grid shows a local information box.
  std::function<void(const QString& title, const QString& text)> show;

  // Whether the rule asks anything at all.
  bool Active() const { return keyMode != kEveryKey || maxLength > 0 || !mask.isEmpty() || hasRange; }
};

// Caption, colour, font and alignment of a column's title cell. Values never
// set follow the grid (colour) and the column (font).
class TImpColumnTitle {
 public:
  explicit TImpColumnTitle(TImpColumn* column) : m_column(column) {}

  TImpColumn* Column() const { return m_column; }
  QString GetCaption() const;
  void SetCaption(const QString& caption);
  TImpAlignment Alignment() const;
  void SetAlignment(TImpAlignment alignment);
  QColor Color() const;
  void SetColor(const QColor& color);
  QFont Font() const;
  void SetFont(const QFont& font);

  void Assign(const TImpColumnTitle& source);
  void ClearAssignedProps();

 private:
  friend class TImpColumn;
  TImpColumn* m_column;
  QString m_caption;
  QFont m_font;
  QColor m_color;
  TImpAlignment m_alignment = taLeftJustify;
};

// One typed column of the grid. Every property that is not assigned reads its
// default, which follows the grid.
class TImpColumn {
 public:
  enum AssignedProp : std::uint16_t {
    apColor = 1 << 0, apWidth = 1 << 1, apFont = 1 << 2, apAlignment = 1 << 3,
    apReadOnly = 1 << 4, apTitleColor = 1 << 5, apTitleCaption = 1 << 6,
    apTitleAlignment = 1 << 7, apTitleFont = 1 << 8, apImeMode = 1 << 9, apImeName = 1 << 10,
  };
  static constexpr int kDefaultDropDownRows = 7;
  static constexpr int kImeDontCare = 3;

  explicit TImpColumn(TImpGridColumns* owner);

  TImpStringgrid* Grid() const;
  TImpColumnTitle* Title() { return &m_title; }
  const TImpColumnTitle* Title() const { return &m_title; }
  std::uint16_t AssignedProps() const { return m_assigned; }

  QColor Color() const;
  void SetColor(const QColor& color);
  int Width() const;  // stored only: the grid's own column widths lay it out
  void SetWidth(int width);
  QFont Font() const;
  void SetFont(const QFont& font);
  TImpAlignment Alignment() const;
  void SetAlignment(TImpAlignment alignment);
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  int ImeMode() const;
  void SetImeMode(int mode);
  QString ImeName() const;
  void SetImeName(const QString& name);

  // Created empty on first read; the windows clear it and add lines.
  QStringList& GetPickList();
  bool HasPickList() const { return m_pickList != nullptr; }
  QStringList PickLines() const { return m_pickList ? *m_pickList : QStringList(); }
  void SetPickList(const QStringList* lines);  // nullptr frees the list

  int DropDownRows() const { return m_dropDownRows; }
  void SetDropDownRows(int rows) { m_dropDownRows = rows; }
  TImpColumnButtonStyle ButtonStyle() const { return m_buttonStyle; }
  void SetButtonStyle(TImpColumnButtonStyle style);

  // What the column's cells take (see TImpCellRule).
  const TImpCellRule& CellRule() const { return m_rule; }
  void SetCellRule(const TImpCellRule& rule) { m_rule = rule; }

  void Assign(const TImpColumn& source);
  void ClearAssignedProps();

 private:
  friend class TImpColumnTitle;
  bool Has(AssignedProp p) const { return (m_assigned & p) != 0; }
  void Mark(AssignedProp p) { m_assigned |= p; }

  TImpGridColumns* m_owner;
  TImpColumnTitle m_title;
  QColor m_color;
  int m_width = 0;
  QFont m_font;
  int m_imeMode = kImeDontCare;
  QString m_imeName;
  std::unique_ptr<QStringList> m_pickList;
  int m_dropDownRows = kDefaultDropDownRows;
  TImpColumnButtonStyle m_buttonStyle = cbsNone;
  TImpAlignment m_alignment = taLeftJustify;
  bool m_readOnly = false;
  std::uint16_t m_assigned = 0;
  TImpCellRule m_rule;
};

namespace widgets {

// Whether a typed character passes a cell key mode (see TImpCellRule; mode 5
// is the editor's binary mode):
// Backspace and Ctrl+C, Ctrl+V, Ctrl+X (3, 22, 24) always pass; in modes 0
// to 4 every other character outside the mode's set is refused, Enter, Tab
// and Escape included.
bool CellKeyPasses(char16_t key, int mode);
// Whether a text may stand in the cell editor while it is typed or pasted:
// every character passes the key mode, the length fits and the mask can
// still be matched.
bool CellTextFits(const TImpCellRule& rule, const QString& text);
// Whether a text may be committed to a cell: it fits, matches the whole
// mask and, when not empty, reads as a number within the range.
bool CellTextAccepted(const TImpCellRule& rule, const QString& text);

}  // namespace widgets

// The grid's columns, one per grid column, owned by the grid.
class TImpGridColumns {
 public:
  explicit TImpGridColumns(TImpStringgrid* grid) : m_grid(grid) {}

  TImpStringgrid* Grid() const { return m_grid; }
  int Count() const { return int(m_items.size()); }
  // Throws std::out_of_range for an index outside the collection.
  TImpColumn* GetColumn(int index) const;
  TImpColumn* operator[](int index) const { return GetColumn(index); }
  TImpColumn* Add();
  void Resize(int count);  // adds default columns or frees trailing ones

 private:
  TImpStringgrid* m_grid;
  std::vector<std::unique_ptr<TImpColumn>> m_items;
};
