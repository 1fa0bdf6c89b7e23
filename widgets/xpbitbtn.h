#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <QRgb>

namespace widgets {

// Colours of the flat button face.
namespace xpcolors {
inline constexpr QRgb kOuter = 0xFFD6D3D3;        // RGB(214, 211, 211)
inline constexpr QRgb kFrame = 0xFF003C74;        // RGB(0, 60, 116)
inline constexpr QRgb kFaceTop = 0xFFFDFDFD;      // RGB(253, 253, 253)
inline constexpr QRgb kFaceBottom = 0xFFCDCCDF;   // RGB(205, 204, 223)
inline constexpr QRgb kTopLine = 0xFFCEE7FF;      // RGB(206, 231, 255)
inline constexpr QRgb kBottomLine = 0xFF6982EE;   // RGB(105, 130, 238)
inline constexpr QRgb kInnerRect = 0xFFBCD4F6;    // RGB(188, 212, 246)
inline constexpr QRgb kHotFrame = 0xFFF8B330;     // RGB(248, 179, 48)
inline constexpr QRgb kDisabledFace = 0xFFF1F1ED; // RGB(241, 241, 237)
inline constexpr QRgb kDisabledFrame = 0xFFC4C3BF;// RGB(196, 195, 191)
inline constexpr QRgb kDisabledText = 0xFFA1A192; // RGB(161, 161, 146)
inline constexpr QRgb kSilver = 0xFFC0C0C0;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kNavy = 0xFF000080;
}  // namespace xpcolors

// Style and band count of the gradient face for a client height: light at the
// top normally, reversed with more bands while the button is held under the mouse.
struct FaceGradient {
  int style = 0;
  int steps = 0;
  bool operator==(const FaceGradient&) const = default;
};
FaceGradient XpFaceGradient(int clientHeight, bool pressed, bool mouseInside);

// Top-left corners of glyph and caption: glyph, a 6-pixel gap and caption are
// centred as one block; everything moves one pixel right and down while pressed.
struct XpContentLayout {
  QPoint glyph;
  QPoint caption;
};
XpContentLayout XpLayout(int width, int height, int textWidth, int textHeight, int glyphWidth,
                         int glyphHeight, bool pressed);

// Caption without its first "&", and the 1-based position of that "&" (0 when none).
QString StripAccelerator(const QString& caption, int* ampPos = nullptr);

}  // namespace widgets

// Owner-drawn push button with a gradient face. It clicks as any push button
// does: a left press released over it, or Enter or Space pressed and
// released while it has the focus; a press released outside clicks nothing.
// Default button, Esc for Cancel and the mnemonic letter click it too.
//
// With a latched press, the button keeps no hold on the mouse: a press
// released outside leaves it pressed until the next release over it, and
// while it is pressed any key released with the focus on it clicks. Losing
// the focus does not let go of the press.
class TxpBitBtn : public QPushButton {
  Q_OBJECT
 public:
  explicit TxpBitBtn(QWidget* parent = nullptr);

  QString Caption() const { return text(); }
  void SetCaption(const QString& caption);

  bool Gradient() const { return m_gradient; }
  void SetGradient(bool on);

  const QPixmap& Glyph() const { return m_glyph; }
  void SetGlyph(const QPixmap& glyph);  // drops the image list
  const QPixmap& DisabledGlyph() const { return m_disabledGlyph; }

  // Alternative glyph source, not owned.
  const QList<QPixmap>* ImageList() const { return m_imageList; }
  void SetImageList(const QList<QPixmap>* list);  // empties the glyph
  int ImageIndex() const { return m_imageIndex; }
  void SetImageIndex(int index);

  // Value given to the owning dialog (QDialog::done) on a click; 0 = none.
  int ModalResult() const { return m_modalResult; }
  void SetModalResult(int result) { m_modalResult = result; }

  // Enter clicks the button in its dialog (Qt's default-button handling).
  bool Default() const { return isDefault(); }
  void SetDefault(bool on) { setDefault(on); }
  // Esc clicks the button wherever the focus is in its window.
  bool Cancel() const { return m_cancel; }
  void SetCancel(bool on);

  bool MouseInside() const { return m_mouseInside; }

  // Wide enough for the caption where the face draws it, pressed included.
  QSize sizeHint() const override;

  // Off for a new button.
  bool LatchedPress() const { return m_latchedPress; }
  void SetLatchedPress(bool on) { m_latchedPress = on; }

  // Runs OnClick, then hands ModalResult to the owning dialog when still enabled.
  void Click();

 signals:
  void OnClick();

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QImage Render() const;
  QPixmap CurrentGlyph() const;

  bool m_gradient = true;
  bool m_mouseInside = false;
  bool m_cancel = false;
  bool m_latchedPress = false;
  int m_pressKey = 0;  // the key that holds the button down, 0 = none
  int m_modalResult = 0;
  QPixmap m_glyph;
  QPixmap m_disabledGlyph;
  const QList<QPixmap>* m_imageList = nullptr;
  int m_imageIndex = -1;
  class QShortcut* m_cancelShortcut = nullptr;
};
