#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QString>
#include <array>
#include <cstdint>

class TIPEdit;

// One octet of the address edit: digits only, checked against MinValue..MaxValue
// on every text change; a bad text is replaced by "255".
class TIPFieldEdit : public QLineEdit {
  Q_OBJECT
 public:
  TIPFieldEdit(TIPEdit* owner, int index);

  std::uint8_t Value() const { return m_value; }
  void SetValue(std::uint8_t octet);  // stores the value before the text: no change signal
  bool Error() const { return m_error; }
  std::uint8_t MinValue() const { return m_min; }
  std::uint8_t MaxValue() const { return m_max; }
  int Index() const { return m_index; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Validate();

  TIPEdit* m_owner;
  int m_index;
  bool m_error = false;
  std::uint8_t m_min = 0;
  std::uint8_t m_max = 255;
  std::uint8_t m_value = 0;
  bool m_programmatic = false;  // text set by the control, not typed
};

// IPv4 address edit: one bordered box with four octet fields and painted dots.
class TIPEdit : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString IPString READ GetIPString WRITE SetIPString)
 public:
  // Side in pixels of the separator dot drawn in a gap `gap` pixels wide.
  static int DotSide(int gap);
  enum TBorderStyle { bsNone, bsSingle };

  explicit TIPEdit(QWidget* parent = nullptr);

  void SetIPString(const QString& text);
  QString GetIPString() const;  // "255" alone while a field is in error
  TIPFieldEdit* GetField(int index) const;  // throws std::out_of_range outside 0..3
  TIPFieldEdit* Field(int index) const { return GetField(index); }
  bool GetError() const;
  bool Error() const { return GetError(); }

  bool ReadOnly() const;
  void SetReadOnly(bool on);
  void SetTabStop(bool on);
  bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
  void SetCursor(const QCursor& cursor);

  TBorderStyle BorderStyle() const { return m_borderStyle; }
  void SetBorderStyle(TBorderStyle style);

  // As wide as the four fields need and as high as a line edit; it keeps
  // that size in any layout.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Index of the field holding the focus, or -1.
  int FocusedField() const;
  void SelectNextField(bool selectAll);
  void SelectPrevField(bool selectAll);

 signals:
  void OnChange();
  void OnError(int field);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  friend class TIPFieldEdit;
  void ArrangeFields();
  int FontPixelHeight() const;

  std::array<TIPFieldEdit*, 4> m_fields{};
  TBorderStyle m_borderStyle = bsSingle;
};
