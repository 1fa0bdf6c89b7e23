#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QPalette;

// Flat menu look: settings, derived colours, colour and bitmap routines, and
// the measuring and drawing rules of menu items. Plain functions, so the
// numbers can be checked without a window.
namespace widgets {

// (left, top, right, bottom) with right and bottom exclusive, as the drawing rules count.
inline QRect Ltrb(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

// Value of the "Tag" property that keeps a menu, item, control or form unskinned.
inline constexpr int kNoSkinTag = 999;
inline constexpr char kTagProperty[] = "Tag";
int Tag(const class QObject* object);  // 0 when the property is not set

// Platform colours a setting may refer to instead of a plain RGB value.
enum class SysColor : std::uint8_t {
  None, BtnFace, Highlight, BtnShadow, InactiveCaption, Window, MenuBar, GradientActiveCaption
};

struct XpColor {
  SysColor sys = SysColor::None;
  QRgb rgb = 0xFF000000;
  static XpColor Rgb(int r, int g, int b) { return {SysColor::None, qRgb(r, g, b)}; }
  static XpColor System(SysColor s) { return {s, 0xFF000000}; }
  bool operator==(const XpColor&) const = default;
};

// Current values of the platform colours.
struct SystemColors {
  QRgb btnFace = qRgb(236, 233, 216);
  QRgb highlight = qRgb(49, 106, 197);
  QRgb btnShadow = qRgb(172, 168, 153);
  QRgb inactiveCaption = qRgb(122, 150, 223);
  QRgb window = qRgb(255, 255, 255);
  QRgb menuBar = qRgb(236, 233, 216);
  QRgb gradientActiveCaption = qRgb(166, 202, 240);
  // Button, Highlight, Dark, Base and Window of the palette; the two caption
  // colours have no palette role and keep their defaults.
  static SystemColors FromPalette(const QPalette& palette);
  QRgb Resolve(XpColor c) const;
};

enum TXPContainer : int {
  xccForm, xccFrame, xccToolbar, xccCoolbar, xccControlbar, xccPanel, xccScrollBox, xccGroupBox,
  xccTabSheet, xccPageScroller
};
enum TXPControl : int {
  xcMainMenu, xcPopupMenu, xcToolbar, xcControlbar, xcCombo, xcListBox, xcEdit, xcMaskEdit,
  xcMemo, xcRichEdit, xcMiscEdit, xcCheckBox, xcRadioButton, xcButton, xcBitBtn, xcSpeedButton,
  xcUpDown, xcPanel, xcGroupBox, xcTreeView, xcListView, xcProgressBar, xcHotKey
};
constexpr std::uint16_t kAllXPContainers = 0x03FF;
constexpr std::uint32_t kAllXPControls = 0x7FFFFF;
constexpr bool Has(std::uint32_t set, int member) { return (set >> member) & 1u; }
template <typename... M>
constexpr std::uint32_t SetOf(M... members) { return ((1u << int(members)) | ... | 0u); }

// Published settings of the skin; the initial values are those of a new component.
struct XpMenuSettings {
  bool Active = false;
  QFont Font;                  // the menu font
  QRgb FontColor = qRgb(0, 0, 0);
  XpColor Color = XpColor::System(SysColor::BtnFace);
  XpColor IconBackColor = XpColor::System(SysColor::BtnFace);
  XpColor MenuBarColor = XpColor::System(SysColor::BtnFace);
  XpColor SelectColor = XpColor::System(SysColor::Highlight);
  XpColor SelectBorderColor = XpColor::System(SysColor::Highlight);
  XpColor SelectFontColor = XpColor::Rgb(0, 0, 0);  // the font colour at creation
  XpColor DisabledColor = XpColor::System(SysColor::InactiveCaption);
  XpColor SeparatorColor = XpColor::System(SysColor::BtnFace);
  XpColor CheckedColor = XpColor::System(SysColor::Highlight);
  bool UseSystemColors = true;
  int IconWidth = 24;
  std::uint8_t GrayLevel = 10;
  std::uint8_t DimLevel = 30;
  bool DrawSelect = true;
  bool UseDimColor = false;
  bool Gradient = false;
  bool FlatMenu = false;
  bool DrawMenuBar = false;
  bool AutoDetect = false;
  bool OverrideOwnerDraw = false;
  std::uint16_t XPContainers = kAllXPContainers;
  std::uint32_t XPControls = kAllXPControls;
  bool DisableSubclassing = false;
};

// The stored settings of the skin on the mosaic cell dialog, the only one in the console.
XpMenuSettings MosaicCellSkinSettings();

// Colours derived from the settings before menu items and controls are drawn.
struct XpDerivedColors {
  QRgb DrawColor = 0, DrawIconBackColor = 0, DrawSelectColor = 0, DrawSelectBorderColor = 0,
       DrawSelectFontColor = 0, DrawCheckedFillColor = 0, DrawCheckedSelFillColor = 0,
       DrawCheckedColor = 0, DrawMenuBarColor = 0, DrawDisabledColor = 0, DrawSeparatorColor = 0,
       DrawBorderColor = 0, DrawShadowColor = 0;
  QRgb MenuBarColor = 0;  // the MenuBarColor setting resolved, for the title shadow
  bool IsHighColor = true;
  int ParentTintPercent = 16;
  int HotTintPercent = 40;
};
XpDerivedColors UpdateColors(const XpMenuSettings& s, const SystemColors& sys, bool isHighColor);

// Colour routines. Every result channel stays within 0..255.
QRgb LightenColor(QRgb color, int percent);
QRgb ShadeColor(QRgb color, int amount);
QRgb AverageColors(const std::vector<QRgb>& colors);
QRgb GrayColor(QRgb color, int level);
void GrayBitmap(QImage& image, int level);
void DimBitmap(QImage& image, int percent);
// Pixels that are not transparent are set in `color` at (x + column, y + row).
void DrawSilhouette(const QImage& image, QPainter& p, int x, int y, QRgb color);
QRgb TopMenuFontColor(QRgb color, QRgb fontColor);

// Pascal-style Round: halves go to the even neighbour.
int RoundHalfEven(double v);

// ---- measuring ----

struct TextMeasure {
  std::function<int(const QString&)> width;
  int height = 0;
};

struct MenuItemInfo {
  QString caption;        // "-" for a separator
  QString shortcut;       // the shortcut's text, may be empty
  bool topLevel = false;  // a title of the menu bar
  bool hasSubItems = false;
  QSize image;            // size of the item's icon; empty when it has none
};

// The item's size; `requested` is what the menu asked for before measuring.
QSize MeasureMenuItem(const MenuItemInfo& item, int iconWidth, const TextMeasure& m,
                      QSize requested = QSize(0, 0));
QSize MenuImageSize(const MenuItemInfo& item, int iconWidth);
inline constexpr int kSeparatorHeight = 4;

// ---- drawing rules ----

// Rectangles of one item, in the coordinates of the work rectangle Rw (right
// and bottom exclusive).
struct MenuItemRects {
  QRect icon;   // IC
  QRect check;  // CK
  QRect text;   // TX
};
MenuItemRects MenuItemLayout(const QRect& rw, int iconWidth, int imageWidth, bool hasIcon,
                             bool topLevel, bool rtl);

struct SeparatorLine {
  int y = 0, x1 = 0, x2 = 0;  // x2 exclusive
};
SeparatorLine SeparatorLineFor(const QRect& text, bool rtl);

// The selection box of a pop-up item (outline and fill), right/bottom exclusive.
QRect PopupSelectionBox(const QRect& rw, bool flatMenu);

// Caption rectangle after the text-side inset and the vertical centring on "W".
QRect CaptionRect(const QRect& text, int textHeight, bool rtl);
// Where the shortcut text (with its trailing space) goes: right edge 10 pixels
// in, or left edge 10 pixels in when reading right to left.
QRect ShortcutRect(const QRect& caption, int shortcutWidth, int textHeight, bool rtl);
inline constexpr int kShortcutInset = 10;

// Lighten percentages of the gradient background columns, from L to R
// inclusive (right to left: from R - 1 down to L - 1), in drawing order.
std::vector<int> GradientColumnPercents(int left, int right, int iconWidth, bool rtl);

// Every piece of state an item needs to be drawn.
struct MenuItemState {
  QString caption;
  QString shortcut;
  bool topLevel = false;
  bool selected = false;
  bool hot = false;        // a menu-bar title under the mouse, its menu not open
  bool enabled = true;
  bool isDefault = false;
  bool checkable = false;
  bool radio = false;
  bool checked = false;
  bool rtl = false;
  bool ownDrawing = false;  // Tag 999: drawn by the base look
  QImage icon;              // empty when none
};

// The box of a menu-bar title under the mouse (hot tracking): the title's
// rectangle less 7 pixels on the right.
QRect HotTitleBox(const QRect& rw);

// The background of a pop-up item row: a gradient from the icon colour, or the
// item colour with the icon column. Returns the colour filled last (what a
// disabled check mark is filled with).
QRgb DrawMenuItemBackground(QPainter& p, const QRect& rw, bool rtl, const XpMenuSettings& s,
                            const XpDerivedColors& c);

// Draws a pop-up item (or menu-bar title) into an off-screen image of the item's
// size and copies it to `p` at `rect`.
void DrawMenuItem(QPainter& p, const QRect& rect, const MenuItemState& item,
                  const XpMenuSettings& s, const XpDerivedColors& c);

// The flat-look caption: shadow for a default item, the text, the shortcut.
// `canvas` is sampled for the shadow colours; it is the image `p` paints on.
void DrawMenuText(QPainter& p, const QImage* canvas, const QString& text, int flags,
                  const QFont& font, QRgb fontColor, bool rtl, bool topLevel, bool isDefault,
                  bool enabled, bool selected, const QRect& rect, const QString& shortcut,
                  const XpMenuSettings& s, const XpDerivedColors& c);

// The flat icon: dimmed when idle, greyed when disabled, raised with a shadow when hot.
void DrawIcon(QPainter& p, bool menuItem, bool rtl, bool topLevel, bool checked, bool enabled,
              bool noRaise, bool hot, const QRect& r, QImage bitmap, const XpMenuSettings& s,
              const XpDerivedColors& c);

// Lines as the platform draws them: the end point is left out.
void LineExcl(QPainter& p, int x1, int y1, int x2, int y2);
// Outline of (l, t, r, b) with r and b exclusive; fill when `fill` is valid.
void RectExcl(QPainter& p, const QRect& r, QRgb pen, const QColor& fill = QColor());

}  // namespace widgets
