/*
 * Draws a flat, themed look for menus, edits, lists, check boxes, combo boxes, group boxes and
 * panels on top of a base Qt style, which still handles whatever the overrides pass on. Qt asks
 * for metrics and rectangles first and then for painting, so the size functions and the painters
 * share the same geometry and must change together. Colours come from settings and system colours
 * through a cache that is rebuilt on the next use after either changes. Polishing a widget
 * installs an event filter that keeps a hot flag on it, and the painters read that flag together
 * with focus to pick highlight colours.
 */
#include "widgets/xpstyle.h"
#include "widgets/xpstylestate.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolButton>

using namespace widgets;
using namespace xpstyle;

namespace {

// Base size of the check and radio boxes and of the combo button, so changing it moves the
// metrics, the hit rectangles and the drawing at once.
constexpr int t = XpStyle::kThumbWidth;

// Exclusive edge, one past the last pixel, unlike QRect::right(). For x 10 and width 5 this gives
// 15 where right() gives 14. The painters count in these exclusive edges, so mixing in right() or
// bottom() shifts a line by one pixel.
int Right(const QRect& q) { return q.x() + q.width(); }
int Bottom(const QRect& q) { return q.y() + q.height(); }

// The control's own colour.
QRgb ControlColor(const QStyleOption* opt, const QWidget* w) {
  // With a widget, the role it really paints its background with decides, which need not be Base.
  // Without one, the option's Base colour is the fallback.
  if (w) return w->palette().color(w->backgroundRole()).rgb();
  return opt->palette.color(QPalette::Base).rgb();
}

bool IsMemo(const QWidget* w) {
  return qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}
// Compares the exact class name instead of casting, because QLabel and the scroll areas also
// derive from QFrame and would otherwise be drawn as panels. A null widget gives false.
bool IsPanel(const QWidget* w) {
  return w && qstrcmp(w->metaObject()->className(), "QFrame") == 0;
}
// Exact class again: a class derived from QPushButton that declares its own meta-object does not
// match and keeps the base style's drawing.
bool IsPlainPushButton(const QWidget* w) {
  return w && qstrcmp(w->metaObject()->className(), "QPushButton") == 0;
}
bool HasIcon(const QStyleOption* opt) {
  const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt);
  return b && !b->icon.isNull();
}
// Menu items of real menus; a combo box's drop-down list keeps the base look.
bool IsMenuWidget(const QWidget* w) {
  return qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w);
}

// Dynamic property on the QAction itself, not on the menu. An action shared by two menus therefore
// counts as marked in both.
constexpr char kItemHooked[] = "xpItemHooked";

// Callers compute rectangles by subtraction, so a tiny widget can yield a zero or negative size;
// such a rectangle paints nothing.
void FillR(QPainter* p, const QRect& r, QRgb c) {
  if (r.width() > 0 && r.height() > 0) p->fillRect(r, QColor(c));
}

void Frame(QPainter* p, const QRect& r, QRgb c) { RectExcl(*p, r, c); }

}  // namespace

// Marks the actions the menu holds at this moment. Ones added later are marked by eventFilter, and
// only under its settings, so call this after the menu is filled. An unmarked action is drawn by
// the base style in DrawMenuItemControl.
void XpStyle::MarkMenuItems(const QWidget* menu) {
  for (QAction* a : menu->actions()) a->setProperty(kItemHooked, true);
}

// The proxy style takes ownership of the base style. System colours are read from the application
// palette once, here; a later palette change reaches the skin through SetSystemColors.
XpStyle::XpStyle(const XpMenuSettings& settings, QStyle* base)
    : QProxyStyle(base), m_settings(settings), m_system(SystemColors::FromPalette(QApplication::palette())) {}

// Only marks the cached colours stale and does not repaint or re-polish a widget, so the new
// values show at the next drawing.
void XpStyle::SetSettings(const XpMenuSettings& settings) {
  m_settings = settings;
  m_colorsChanged = true;
}

void XpStyle::SetSystemColors(const SystemColors& colors) {
  m_system = colors;
  m_colorsChanged = true;
}

// Painters must take derived colours from here, not from m_colors, which can still hold values of
// older settings. Several changes in a row cost one recalculation, at the first drawing after
// them.
const XpDerivedColors& XpStyle::Colors() const {
  if (m_colorsChanged) {
    m_colors = UpdateColors(m_settings, m_system, true);
    m_colorsChanged = false;
  }
  return m_colors;
}

// Centres a box t high between margins of 3 pixels. For a client at y 0 and 23 high, top is 3 and
// bottom 20, so the box starts at 3 + (17 - t) / 2. It is t - 1 wide and t high, which
// PM_IndicatorWidth and PM_IndicatorHeight repeat.
QRect XpStyle::CheckBoxRect(const QRect& client, bool boxAtRight) {
  int top = client.y() + 3;
  const int bottom = Bottom(client) - 3;
  top += ((bottom - top) - t) / 2;
  int l = client.x(), r = Right(client);
  if (boxAtRight) l = r - t + 1; else r = l + t - 1;
  return Ltrb(l, top, r, top + t);
}

// Same scheme with margins of 4 pixels, but t - 1 in both directions, so that the ellipse drawn
// inside is a circle.
QRect XpStyle::RadioBoxRect(const QRect& client, bool boxAtRight) {
  int top = client.y() + 4;
  const int bottom = Bottom(client) - 4;
  top += ((bottom - top) - t) / 2;
  int l = client.x(), r = Right(client);
  if (boxAtRight) l = r - t + 1; else r = l + t - 1;
  return Ltrb(l, top, r, top + t - 1);
}

// Can run more than once for a widget. Qt moves an already installed filter instead of adding a
// second one, and the unique connections keep CheckStateChanged from being called twice for one
// change.
void XpStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  widget->setAttribute(Qt::WA_Hover, true);
  widget->installEventFilter(this);  // the hot flag
  // Setting the check state of a check box or radio button clears its hot flag.
  if (auto* box = qobject_cast<QCheckBox*>(widget))
    connect(box, &QCheckBox::stateChanged, this, &XpStyle::CheckStateChanged, Qt::UniqueConnection);
  else if (auto* radio = qobject_cast<QRadioButton*>(widget))
    connect(radio, &QRadioButton::toggled, this, &XpStyle::CheckStateChanged, Qt::UniqueConnection);
  if (IsMenuWidget(widget)) {
    if (qobject_cast<QMenu*>(widget) && m_settings.FlatMenu) UpdateMenuMask(widget);
  }
}

// Reverses the filter, connections, hot flag and mask set up while the skin was on. An invalid
// QVariant removes the dynamic property altogether.
void XpStyle::unpolish(QWidget* widget) {
  widget->removeEventFilter(this);
  if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) disconnect(widget, nullptr, this, nullptr);
  widget->setProperty(kHotProperty, QVariant());
  if (IsMenuWidget(widget)) {
    // Cleared without asking FlatMenu, because the setting may have been switched off after the
    // mask was set.
    if (qobject_cast<QMenu*>(widget)) widget->clearMask();
  }
  QProxyStyle::unpolish(widget);
}

// Focus and mouse share one flag and the last event wins: a focused edit loses its hot flag when
// the mouse leaves. Painters that must stay highlighted therefore test IsFocused as well. Enter
// and leave count only while the widget is enabled.
bool XpStyle::eventFilter(QObject* watched, QEvent* event) {
  if (auto* widget = qobject_cast<QWidget*>(watched)) {
    // Inside this block t is the event type and hides the file-wide box size of the same name.
    const QEvent::Type t = event->type();
    const bool in = t == QEvent::FocusIn || ((t == QEvent::Enter || t == QEvent::HoverEnter) && widget->isEnabled());
    const bool out = t == QEvent::FocusOut || ((t == QEvent::Leave || t == QEvent::HoverLeave) && widget->isEnabled());
    if (in || out) SetHot(widget, in);
    // A change of the enabled state clears the hot flag, either way.
    if (t == QEvent::EnabledChange) SetHot(widget, false);
  }
  // The mask is built from the menu's size, so it has to be rebuilt after each resize; otherwise a
  // menu that grew would stay clipped to its old outline.
  if (event->type() == QEvent::Resize && m_settings.FlatMenu) {
    if (auto* menu = qobject_cast<QMenu*>(watched)) UpdateMenuMask(menu);
  }
  // An item inserted into a hooked menu is drawn by the skin only when the
  // skin detects insertions; otherwise it keeps the base look.
  if (event->type() == QEvent::ActionAdded && m_settings.Active && m_settings.AutoDetect) {
    if (auto* added = static_cast<QActionEvent*>(event)->action()) added->setProperty(kItemHooked, true);
  }
  return QProxyStyle::eventFilter(watched, event);
}

// Finds its widget through sender(), so it works only as a slot invoked by a signal; a direct call
// has no sender and does nothing.
void XpStyle::CheckStateChanged() {
  if (auto* widget = qobject_cast<QWidget*>(sender())) SetHot(widget, false);
}

// The pop-up's shape leaves out the 2 x 2 corners at the top right and the
// bottom left, so that the drawn shadow looks cast.
void XpStyle::UpdateMenuMask(QWidget* menu) const {
  // For 100 x 50 the two rectangles cover x 0 to 97, y 0 to 47 and x 2 to 99, y 2 to 49. Left out
  // are x 98 to 99 at y 0 to 1 and x 0 to 1 at y 48 to 49. Below 4 pixels either way the current
  // mask stays as it is.
  const int W = menu->width(), H = menu->height();
  if (W < 4 || H < 4) return;
  QRegion region(0, 0, W - 2, H - 2);
  region += QRegion(2, 2, W - 2, H - 2);
  menu->setMask(region);
}

int XpStyle::pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const {
  switch (pm) {
    case PM_MenuPanelWidth:
      // The 3 pixels are what DrawMenuFrame fills: on the left one of border and two of icon
      // strip, on the right one of border and two of shadow. A smaller value would let items cover
      // the frame.
      if (m_settings.FlatMenu) return 3;
      break;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
      if (m_settings.FlatMenu) return 0;
      break;
    case PM_DefaultFrameWidth:
      // These widgets get a one-pixel frame from DrawEditFrame or DrawListBorder, so their
      // contents must be inset by exactly that much.
      if (qobject_cast<const QLineEdit*>(w) || IsMemo(w) || qobject_cast<const QAbstractItemView*>(w))
        return 1;
      break;
    case PM_IndicatorWidth: return t - 1;
    case PM_IndicatorHeight: return t;
    case PM_ExclusiveIndicatorWidth: return t - 1;
    case PM_ExclusiveIndicatorHeight: return t - 1;
    default:
      break;
  }
  return QProxyStyle::pixelMetric(pm, opt, w);
}

QSize XpStyle::sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size,
                                const QWidget* w) const {
  // Other widgets that use menu item options, such as a combo box list, fall through to the base
  // size, matching the same test in DrawMenuItemControl.
  if ((ct == CT_MenuItem || ct == CT_MenuBarItem) && (!w || IsMenuWidget(w))) {
    const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
    if (mi && (mi->menuItemType == QStyleOptionMenuItem::Normal ||
               mi->menuItemType == QStyleOptionMenuItem::DefaultItem ||
               mi->menuItemType == QStyleOptionMenuItem::SubMenu ||
               mi->menuItemType == QStyleOptionMenuItem::Separator)) {
      MenuItemInfo info;
      // Qt passes caption and shortcut in one string split by a tab: "Open\tCtrl+O" gives "Open"
      // and "Ctrl+O". Without a tab the shortcut stays empty. DrawMenuItemControl splits the same
      // way, so measuring and drawing agree.
      const qsizetype tab = mi->text.indexOf(QLatin1Char('\t'));
      info.caption = tab < 0 ? mi->text : mi->text.left(tab);
      if (tab >= 0) info.shortcut = mi->text.mid(tab + 1);
      if (mi->menuItemType == QStyleOptionMenuItem::Separator) info.caption = QStringLiteral("-");
      info.topLevel = ct == CT_MenuBarItem;
      info.hasSubItems = mi->menuItemType == QStyleOptionMenuItem::SubMenu;
      if (!mi->icon.isNull()) {
        const int icon = QProxyStyle::pixelMetric(PM_SmallIconSize, opt, w);
        info.image = QSize(icon, icon);
      }
      // Measured with the font of the settings, not the widget's. The lambda holds its own copy of
      // the metrics.
      const QFontMetrics fm(m_settings.Font);
      const TextMeasure measure{[fm](const QString& s) { return fm.horizontalAdvance(s); }, fm.height()};
      QSize measured = MeasureMenuItem(info, m_settings.IconWidth, measure);
      // The platform gave owner-drawn pop-up items room for a check mark on top
      // of what they measured; without it the widest caption is cut.
      if (!info.topLevel && !info.caption.isEmpty() && info.caption != QLatin1String("-"))
        measured.rwidth() += kMenuItemSlack;
      return measured;
    }
  }
  return QProxyStyle::sizeFromContents(ct, opt, size, w);
}

QRect XpStyle::subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const {
  switch (se) {
    case SE_CheckBoxIndicator:
      return CheckBoxRect(opt->rect, IsRtl(opt));
    case SE_RadioButtonIndicator:
      return RadioBoxRect(opt->rect, IsRtl(opt));
    case SE_CheckBoxContents:
    case SE_RadioButtonContents: {
      // The label takes what the indicator leaves, less the base style's spacing, on the side away
      // from the box.
      const QRect box = se == SE_CheckBoxContents ? CheckBoxRect(opt->rect, IsRtl(opt))
                                                  : RadioBoxRect(opt->rect, IsRtl(opt));
      const int gap = QProxyStyle::pixelMetric(PM_CheckBoxLabelSpacing, opt, w);
      if (IsRtl(opt)) return Ltrb(opt->rect.x(), opt->rect.y(), box.x() - gap, Bottom(opt->rect));
      return Ltrb(Right(box) + gap, opt->rect.y(), Right(opt->rect), Bottom(opt->rect));
    }
    default:
      break;
  }
  return QProxyStyle::subElementRect(se, opt, w);
}

namespace {

// Repeats the rectangle steps of DrawCombo so that the clickable and the painted button coincide.
// For a 100 x 20 client, left to right, the normal button spans x 97 - t to 98 and y 3 to 19. When
// hot it spans 97 - t to 99 and y 2 to 20, so the left edge does not jump on hover.
QRect ComboButtonRect(const QRect& client, bool hotOrFocused, bool rtl) {
  QRect r = client.adjusted(1, 2, -1, -1);  // the frame steps before the button
  if (hotOrFocused) r.adjust(-1, -1, 1, 1);
  r.adjust(1, 1, -1, 0);                    // frame, one more row at the bottom, then shrink
  int l = r.x(), rr = Right(r);
  if (rtl) rr = l + t + 1 + (hotOrFocused ? 2 : 0);
  else l = rr - t - 1 - (hotOrFocused ? 1 : 0);
  return Ltrb(l, r.y(), rr, Bottom(r));
}

}  // namespace

QRect XpStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                              const QWidget* w) const {
  if (cc == CC_ComboBox) {
    const bool hotOrFocused = IsHot(opt, w) || IsFocused(opt);
    const QRect button = ComboButtonRect(opt->rect, hotOrFocused, IsRtl(opt));
    switch (sc) {
      case SC_ComboBoxArrow: return button;
      case SC_ComboBoxFrame: return opt->rect;
      case SC_ComboBoxEditField:
        if (IsRtl(opt)) return Ltrb(Right(button) + 1, opt->rect.y() + 3, Right(opt->rect) - 3, Bottom(opt->rect) - 3);
        // Three pixels clear the border on the outer sides, and one pixel separates the text from
        // the button.
        return Ltrb(opt->rect.x() + 3, opt->rect.y() + 3, button.x() - 1, Bottom(opt->rect) - 3);
      default: break;
    }
  }
  if (cc == CC_GroupBox && sc == SC_GroupBoxLabel) {
    const auto* gb = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
    // A checkable group box keeps the base layout for its label, since the check box needs room
    // beside it.
    if (gb && !(gb->subControls & SC_GroupBoxCheckBox)) {
      const QFontMetrics fm = w ? w->fontMetrics() : opt->fontMetrics;
      const int th = fm.height();
      // The ampersand that marks the mnemonic is not drawn as a character, so it must not add to
      // the width. DrawGroupBox leaves its gap in the top line by this width.
      const int tw = fm.horizontalAdvance(QString(gb->text).remove(QLatin1Char('&')));
      const QRect c = opt->rect;
      if (IsRtl(opt)) return QRect(Right(c) - 9 - tw, c.y(), tw, th);
      return QRect(c.x() + 9, c.y(), tw, th);
    }
  }
  return QProxyStyle::subControlRect(cc, opt, sc, w);
}

void XpStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                            const QWidget* w) const {
  switch (pe) {
    case PE_PanelLineEdit:
      if (const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt)) {
        p->fillRect(opt->rect, opt->palette.brush(QPalette::Base));
        // Passes the option's own line width, so an edit without a frame arrives with 0 and gets
        // the borderless colours of DrawEditFrame.
        DrawEditFrame(opt, p, w, f->lineWidth);
        return;
      }
      break;
    case PE_FrameLineEdit:
      DrawEditFrame(opt, p, w, 1);
      return;
    case PE_IndicatorCheckBox:
      DrawCheckBox(opt, p, w);
      return;
    case PE_IndicatorRadioButton:
      DrawRadio(opt, p, w);
      return;
    case PE_FrameMenu:
      if (m_settings.FlatMenu) {
        DrawMenuFrame(opt, p, w);
        return;
      }
      break;
    case PE_PanelMenu:
      p->fillRect(opt->rect, QColor(Colors().DrawColor));
      return;
    default:
      break;
  }
  QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void XpStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                          const QWidget* w) const {
  switch (ce) {
    case CE_MenuItem:
    case CE_MenuBarItem:
      DrawMenuItemControl(opt, p, w);
      return;
    case CE_MenuEmptyArea: {
      // Leaves the side borders out; filling the full width would paint over the frame and shadow.
      const int fw = pixelMetric(PM_MenuPanelWidth, opt, w);
      DrawMenuItemBackground(*p, opt->rect.adjusted(fw, 0, -fw, 0), IsRtl(opt), m_settings, Colors());
      return;
    }
    case CE_PushButton:
      if (IsPlainPushButton(w)) {
        if (HasIcon(opt)) DrawBitmapButton(opt, p, w);
        else DrawPushButton(opt, p, w);
        return;
      }
      break;
    case CE_ShapedFrame:
      if (IsMemo(w)) {
        const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt);
        DrawEditFrame(opt, p, w, f && f->frameShape != QFrame::NoFrame ? 1 : 0);
        return;
      }
      if (qobject_cast<const QAbstractItemView*>(w)) {
        DrawListBorder(opt, p, w);
        return;
      }
      if (IsPanel(w)) {
        DrawPanel(opt, p, w);
        return;
      }
      break;
    case CE_ProgressBar:
      // The base paints first because the flat frame has to lie over its outermost pixels.
      QProxyStyle::drawControl(ce, opt, p, w);
      Frame(p, opt->rect, IsHot(opt, w) ? Colors().DrawSelectBorderColor : ShadeColor(ParentColor(opt, w), 60));
      return;
    default:
      break;
  }
  QProxyStyle::drawControl(ce, opt, p, w);
}

void XpStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                 const QWidget* w) const {
  if (cc == CC_ComboBox) {
    DrawCombo(opt, p, w);
    return;
  }
  if (cc == CC_GroupBox) {
    DrawGroupBox(opt, p, w);
    return;
  }
  if (cc == CC_ToolButton && qobject_cast<const QToolButton*>(w)) {
    DrawSpeedButton(opt, p, w);
    return;
  }
  QProxyStyle::drawComplexControl(cc, opt, p, w);
}

// ---- painters ----

void XpStyle::DrawMenuItemControl(const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
  const bool titleItem = qobject_cast<const QMenuBar*>(w) != nullptr;
  const bool drawable = mi && (mi->menuItemType == QStyleOptionMenuItem::Normal ||
                               mi->menuItemType == QStyleOptionMenuItem::DefaultItem ||
                               mi->menuItemType == QStyleOptionMenuItem::SubMenu ||
                               mi->menuItemType == QStyleOptionMenuItem::Separator);
  QAction* action = nullptr;
  // The style option does not carry the action, so it is looked up by the centre of the item's
  // rectangle. The action is needed for its hooked mark and its tag.
  if (const auto* menu = qobject_cast<const QMenu*>(w)) action = menu->actionAt(opt->rect.center());
  else if (const auto* bar = qobject_cast<const QMenuBar*>(w)) action = bar->actionAt(opt->rect.center());
  // When no action is found, for example when drawing without a menu widget, the item counts as
  // hooked.
  const bool itemHooked = !action || action->property(kItemHooked).toBool();
  if (!drawable || (w && !IsMenuWidget(w)) || !itemHooked || Tag(action) == kNoSkinTag) {
    QProxyStyle::drawControl(titleItem ? CE_MenuBarItem : CE_MenuItem, opt, p, w);
    return;
  }
  MenuItemState item;
  const qsizetype tab = mi->text.indexOf(QLatin1Char('\t'));
  item.caption = tab < 0 ? mi->text : mi->text.left(tab);
  if (tab >= 0) item.shortcut = mi->text.mid(tab + 1);
  if (mi->menuItemType == QStyleOptionMenuItem::Separator) item.caption = QStringLiteral("-");
  item.topLevel = titleItem;
  // A title is selected while its menu is open; the bar marks the title
  // under the mouse (or the keyboard) without it: that is hot tracking.
  item.selected = (opt->state & State_Selected) && (!titleItem || (opt->state & State_Sunken));
  item.hot = titleItem && (opt->state & State_Selected) && !(opt->state & State_Sunken);
  item.enabled = opt->state & State_Enabled;
  item.isDefault = mi->menuItemType == QStyleOptionMenuItem::DefaultItem;
  item.checkable = mi->checkType != QStyleOptionMenuItem::NotCheckable;
  item.radio = mi->checkType == QStyleOptionMenuItem::Exclusive;
  item.checked = mi->checked;
  item.rtl = IsRtl(opt);
  if (!mi->icon.isNull()) {
    const int size = QProxyStyle::pixelMetric(PM_SmallIconSize, opt, w);
    item.icon = mi->icon.pixmap(size, size).toImage();
  }
  DrawMenuItem(*p, opt->rect, item, m_settings, Colors());
  if (mi->menuItemType == QStyleOptionMenuItem::SubMenu && !titleItem) {
    // The arrow comes from the base style, on a copy of the option with the selected state removed
    // and both text roles recoloured, so it follows the skin's font colour. With the item's right
    // edge at 200 it starts at 187, leaving 4 pixels free.
    QStyleOption arrow(*opt);
    const int size = 9;
    arrow.rect = item.rtl ? QRect(opt->rect.x() + 4, opt->rect.y(), size, opt->rect.height())
                          : QRect(Right(opt->rect) - 4 - size, opt->rect.y(), size, opt->rect.height());
    arrow.state &= ~State_Selected;
    arrow.palette.setColor(QPalette::ButtonText, QColor(item.enabled ? m_settings.FontColor : Colors().DrawDisabledColor));
    arrow.palette.setColor(QPalette::WindowText, QColor(item.enabled ? m_settings.FontColor : Colors().DrawDisabledColor));
    QProxyStyle::drawPrimitive(item.rtl ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight, &arrow, p, w);
  }
}

// The flat border and shadow of a pop-up menu; Qt clips it to the frame ring.
void XpStyle::DrawMenuFrame(const QStyleOption* opt, QPainter* p, const QWidget*) const {
  const XpDerivedColors& c = Colors();
  const QRect full = opt->rect;
  // The last two columns and rows belong to the shadow. In a 100 x 50 menu the border is 98 x 48,
  // and the shadow bars fill y 48 to 49 from x 2 and x 98 to 99 from y 2, starting where the
  // corners cut by UpdateMenuMask end.
  const int W = full.width() - 2, H = full.height() - 2;
  const bool rtl = IsRtl(opt);
  p->save();
  p->translate(full.topLeft());
  RectExcl(*p, QRect(0, 0, W, H), c.DrawBorderColor);
  // The 2-pixel rows above the first item repeat the look of an item row,
  // up to the border on the right.
  p->save();
  // Intersecting keeps the clip the caller has set; replacing it could let this strip paint over
  // the items.
  p->setClipRect(Ltrb(3, 1, W - 1, 3), Qt::IntersectClip);
  DrawMenuItemBackground(*p, Ltrb(3, 1, W - 1, 3), rtl, m_settings, c);
  p->restore();
  if (rtl) RectExcl(*p, Ltrb(W - 3, 1, W - 1, H - 1), c.DrawIconBackColor, QColor(c.DrawIconBackColor));
  else RectExcl(*p, Ltrb(1, 1, 3, H - 1), c.DrawIconBackColor, QColor(c.DrawIconBackColor));
  FillR(p, Ltrb(2, H, W + 2, H + 2), c.DrawShadowColor);
  FillR(p, Ltrb(W, 2, W + 2, H + 2), c.DrawShadowColor);
  p->restore();
}

void XpStyle::DrawEditFrame(const QStyleOption* opt, QPainter* p, const QWidget* w, int lineWidth) const {
  const XpDerivedColors& c = Colors();
  const bool hot = IsHot(opt, w), focused = IsFocused(opt);
  const QRgb parent = ParentColor(opt, w), control = ControlColor(opt, w);
  QRgb f = hot || focused ? LightenColor(c.DrawSelectBorderColor, 60) : ShadeColor(parent, 60);
  // Replaces the colour chosen above: a frameless edit blends into its own background and shows a
  // soft mix with the parent only while hot and not focused.
  if (lineWidth <= 0) f = hot && !focused ? LightenColor(AverageColors({control, parent}), 40) : control;
  Frame(p, opt->rect, f);
}

void XpStyle::DrawListBorder(const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  const XpDerivedColors& c = Colors();
  const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt);
  const bool single = !f || f->frameShape != QFrame::NoFrame;
  const QRgb parent = ParentColor(opt, w);
  QRgb color;
  if (IsHot(opt, w) || IsFocused(opt)) color = LightenColor(c.DrawSelectBorderColor, single ? 60 : 80);
  else color = single ? ShadeColor(parent, 60) : parent;
  Frame(p, opt->rect, color);
}

void XpStyle::DrawCheckBox(const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  const XpDerivedColors& c = Colors();
  const bool hotOrFocused = IsHot(opt, w) || IsFocused(opt);
  const bool down = opt->state & State_Sunken;
  const bool grayed = opt->state & State_NoChange;
  // Later assignments win: pressed replaces the highlight fill, and the third state replaces both.
  // The frame colour depends on hot or focused alone.
  QRgb fill = hotOrFocused ? c.DrawSelectColor : m_system.window;
  const QRgb frame = hotOrFocused ? c.DrawSelectBorderColor : m_system.btnShadow;
  if (down) fill = c.DrawCheckedSelFillColor;
  if (grayed) fill = qRgb(192, 192, 192);
  QRect r = opt->rect;
  FillR(p, r, ControlColor(opt, w));
  r.adjust(2, 2, -2, -2);
  RectExcl(*p, r, frame, QColor(fill));
  if (!(opt->state & (State_On | State_NoChange))) return;
  QRgb pen = m_system.highlight;
  if (!IsEnabled(opt)) pen = c.DrawDisabledColor;
  else if (down) pen = m_system.window;
  else if (grayed) pen = qRgb(128, 128, 128);
  p->setPen(QColor(pen));
  const int x = r.x(), y = Bottom(r);
  // The tick is one bent stroke drawn three times, each copy a pixel higher, which makes it three
  // pixels thick. With x 2 and y 12 the first runs from (4,7) to (6,9) and up towards (11,4); the
  // last lies two pixels above.
  for (int k = 0; k < 3; ++k) {
    LineExcl(*p, x + 2, y - 5 - k, x + 4, y - 3 - k);
    LineExcl(*p, x + 4, y - 3 - k, x + 9, y - 8 - k);
  }
}

void XpStyle::DrawRadio(const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  const XpDerivedColors& c = Colors();
  // Hot: the mouse entered the button or it took the focus, whichever came last.
  const bool hot = IsHot(opt, w);
  QRgb fill = hot ? c.DrawSelectColor : m_system.window;
  const QRgb frame = hot ? c.DrawSelectBorderColor : m_system.btnShadow;
  if (IsFocused(opt)) fill = c.DrawSelectColor;  // the frame stays
  QRect r = opt->rect;
  FillR(p, r, ControlColor(opt, w));
  r.adjust(2, 2, -2, -2);
  p->setPen(QColor(frame));
  p->setBrush(QColor(fill));
  // An outline drawn with a one-pixel pen extends a pixel past the rectangle's width and height,
  // hence the minus one.
  p->drawEllipse(QRect(r.x(), r.y(), r.width() - 1, r.height() - 1));
  if (opt->state & State_On) {
    r.adjust(2, 2, -2, -2);
    const QRgb dot = IsEnabled(opt) ? m_system.highlight : c.DrawDisabledColor;
    p->setPen(QColor(dot));
    p->setBrush(QColor(dot));
    p->drawEllipse(QRect(r.x(), r.y(), r.width() - 1, r.height() - 1));
  }
  p->setBrush(Qt::NoBrush);
}

void XpStyle::DrawCombo(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const {
  const XpDerivedColors& c = Colors();
  const bool hot = IsHot(opt, w), focused = IsFocused(opt);
  const QRgb parent = ParentColor(opt, w);
  const QRgb control = opt->palette.color(QPalette::Base).rgb();
  QRgb arrow = IsEnabled(opt) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
  QRgb border, face;
  if (hot) {
    border = c.DrawSelectBorderColor;
    face = c.DrawSelectColor;
  } else {
    border = control;
    face = Tag(w) == 1000 ? LightenColor(parent, c.ParentTintPercent) : m_system.btnFace;
    if (focused) {
      border = LightenColor(c.DrawSelectBorderColor, 60);
      face = c.DrawCheckedFillColor;
    }
  }
  QRect r = opt->rect;
  FillR(p, r, control);
  Frame(p, r, parent);
  r.adjust(1, 1, -1, -1);
  p->setPen(QColor(parent));
  LineExcl(*p, r.x(), r.y(), Right(r), r.y());
  r.adjust(0, 1, 0, -1);
  // A hot or focused combo grows back over the parent-coloured ring just painted, so this must
  // follow the ring. In a 100 x 20 client the border ends up at 1,2 to 99,19 normally and at 0,1
  // to 100,20 when highlighted, edges exclusive.
  if (hot || focused) r.adjust(-1, -1, 1, 1);
  Frame(p, r, control);
  r.adjust(0, 0, 0, 1);
  // Tested last so that these colours override both the hot and the focused ones.
  if (opt->state & State_On) {
    border = c.DrawSelectBorderColor;
    arrow = qRgb(255, 255, 255);
    face = c.DrawCheckedSelFillColor;
  }
  Frame(p, r, border);
  const QRect button = ComboButtonRect(opt->rect, hot || focused, IsRtl(opt));
  FillR(p, button, face);
  p->setPen(QColor(border));
  if (IsRtl(opt)) {
    FillR(p, Ltrb(Right(button) - 5, button.y(), Right(button), Bottom(button)), control);
    LineExcl(*p, Right(button) - 5, button.y(), Right(button) - 5, Bottom(button));
  } else {
    FillR(p, Ltrb(button.x(), button.y(), button.x() + 5, Bottom(button)), control);
    LineExcl(*p, button.x() + 5, button.y(), button.x() + 5, Bottom(button));
  }
  const QRect cl = opt->rect;
  // The arrow is three shrinking rows, 5, 3 and 1 pixels, at a fixed 10 pixels below the top. For
  // a client 100 wide, left to right, they start at x 90, 91 and 92.
  const int x0 = IsRtl(opt) ? cl.x() + 5 : Right(cl) - 10;
  p->setPen(QColor(arrow));
  LineExcl(*p, x0, cl.y() + 10, x0 + 5, cl.y() + 10);
  LineExcl(*p, x0 + 1, cl.y() + 11, x0 + 4, cl.y() + 11);
  p->drawPoint(x0 + 2, cl.y() + 12);
}

void XpStyle::DrawGroupBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const {
  const auto* gb = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
  if (!gb) {
    QProxyStyle::drawComplexControl(CC_GroupBox, opt, p, w);
    return;
  }
  const QRgb control = ControlColor(opt, w), parent = ParentColor(opt, w);
  const QRgb shadow = ShadeColor(control, 60), light = LightenColor(control, 60);
  const bool threeD = !(gb->features & QStyleOptionFrame::Flat);
  const QFontMetrics fm = w ? w->fontMetrics() : opt->fontMetrics;
  const int th = fm.height();
  const QRect C = opt->rect;
  // Row of the final top line, about half way down the caption. With a text height of 16 and C at
  // y 0 it is 9, while the frame's first top line lies at 7. The parent fill covers rows 0 to 8
  // and wipes that line, and the closing lines redraw it at 9 with a gap for the caption.
  const int y0 = C.y() + th / 2 + 1;
  // The frame the control would draw is erased in its own colour first.
  p->setPen(QColor(control));
  p->setBrush(Qt::NoBrush);
  RectExcl(*p, Ltrb(C.x() + 1, C.y() + th, Right(C) - 1, Bottom(C) - 1), control);
  LineExcl(*p, C.x() + 1, C.y() + th / 2 - 1, C.x() + 1, Bottom(C));
  // 1-pixel 3-D frame
  const QRect fr = Ltrb(C.x(), C.y() + th / 2 - 1, Right(C), Bottom(C));
  p->setPen(QColor(threeD ? light : shadow));
  LineExcl(*p, fr.x(), Bottom(fr) - 1, fr.x(), fr.y());
  LineExcl(*p, fr.x(), fr.y(), Right(fr) - 1, fr.y());
  p->setPen(QColor(shadow));
  LineExcl(*p, Right(fr) - 1, fr.y(), Right(fr) - 1, Bottom(fr) - 1);
  LineExcl(*p, Right(fr) - 1, Bottom(fr) - 1, fr.x() - 1, Bottom(fr) - 1);
  FillR(p, Ltrb(C.x(), C.y(), Right(C), y0), parent);
  // Taken from subControlRect so that the caption, the gap and the label's hit area stay the same
  // rectangle.
  const QRect cr = subControlRect(CC_GroupBox, opt, SC_GroupBoxLabel, w);
  // Only the part of the caption from the top line down gets the control's colour; the part above
  // stays on the parent's.
  FillR(p, Ltrb(cr.x(), y0, Right(cr), y0 + th / 2 + 1), control);
  p->setPen(QColor(control));
  LineExcl(*p, Right(C) - 2, y0, Right(C) - 2, Bottom(cr));
  if (gb->subControls & SC_GroupBoxCheckBox) {
    QStyleOptionButton box;
    box.QStyleOption::operator=(*opt);
    box.rect = subControlRect(CC_GroupBox, opt, SC_GroupBoxCheckBox, w);
    drawPrimitive(PE_IndicatorCheckBox, &box, p, w);
  }
  p->setFont(w ? w->font() : QApplication::font());
  p->setPen(gb->textColor.isValid() ? gb->textColor : opt->palette.color(QPalette::WindowText));
  p->drawText(cr, Qt::TextShowMnemonic | (IsRtl(opt) ? Qt::AlignRight : Qt::AlignLeft), gb->text);
  p->setPen(QColor(threeD ? light : shadow));
  LineExcl(*p, C.x(), y0, cr.x(), y0);
  LineExcl(*p, Right(cr), y0, Right(C) - 1, y0);
}

void XpStyle::DrawPanel(const QStyleOption* opt, QPainter* p, const QWidget* w) const {
  const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(opt);
  // A frame that is neither raised nor sunken has no light and dark side to draw, so the base
  // style handles it.
  if (!f || f->frameShape == QFrame::NoFrame || !(opt->state & (State_Sunken | State_Raised))) {
    QProxyStyle::drawControl(CE_ShapedFrame, opt, p, w);
    return;
  }
  const QRgb control = ControlColor(opt, w);
  const QRgb shadow = ShadeColor(control, 60), light = LightenColor(control, 60);
  const bool lowered = opt->state & State_Sunken;
  const QRgb topLeft = lowered ? shadow : light, bottomRight = lowered ? light : shadow;
  QRect r = opt->rect;
  // Draws one ring per pixel of line width, moving inwards, and at least one even for width 0. A
  // 10 x 10 panel with width 2 gets rings of 10 x 10 and 8 x 8. The bottom and right lines come
  // second and so own the corners they share with the others.
  for (int i = 0; i < std::max(1, f->lineWidth); ++i) {
    p->setPen(QColor(topLeft));
    LineExcl(*p, r.x(), Bottom(r) - 1, r.x(), r.y());
    LineExcl(*p, r.x(), r.y(), Right(r), r.y());
    p->setPen(QColor(bottomRight));
    LineExcl(*p, Right(r) - 1, r.y(), Right(r) - 1, Bottom(r));
    LineExcl(*p, r.x(), Bottom(r) - 1, Right(r), Bottom(r) - 1);
    r.adjust(1, 1, -1, -1);
  }
}
