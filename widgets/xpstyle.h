#pragma once

#include <QProxyStyle>

#include "widgets/xpmenuskin.h"

// The flat look of menus, edits, combo boxes, buttons, check boxes, radio
// buttons, group boxes, panels, lists and progress bars. It is set on the
// widgets that the skin hooks (see xpskinmanager.h); every widget that uses it
// is drawn flat.
class XpStyle : public QProxyStyle {
  Q_OBJECT
 public:
  explicit XpStyle(const widgets::XpMenuSettings& settings, QStyle* base = nullptr);

  const widgets::XpMenuSettings& Settings() const { return m_settings; }
  void SetSettings(const widgets::XpMenuSettings& settings);  // colours go stale
  // The platform colours the settings refer to; taken from the application
  // palette at creation.
  void SetSystemColors(const widgets::SystemColors& colors);
  const widgets::SystemColors& SystemColorValues() const { return m_system; }
  // The derived colours, recomputed first when a setting changed.
  const widgets::XpDerivedColors& Colors() const;

  // Width of the scroll-bar thumb the control boxes and buttons are sized by.
  static constexpr int kThumbWidth = 16;
  // Room the platform adds to a measured pop-up menu item (a check mark's width).
  static constexpr int kMenuItemSlack = 12;

  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

  void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                     const QWidget* w = nullptr) const override;
  void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                   const QWidget* w = nullptr) const override;
  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                          const QWidget* w = nullptr) const override;
  QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size,
                         const QWidget* w = nullptr) const override;
  int pixelMetric(PixelMetric pm, const QStyleOption* opt = nullptr,
                  const QWidget* w = nullptr) const override;
  QRect subElementRect(SubElement se, const QStyleOption* opt,
                       const QWidget* w = nullptr) const override;
  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                       const QWidget* w = nullptr) const override;

  // Marks the items a menu holds when it is hooked as drawn by the skin;
  // items inserted later are drawn by it only when it detects insertions.
  static void MarkMenuItems(const QWidget* menu);

  // Rectangles of the drawn boxes for a control's client rectangle.
  static QRect CheckBoxRect(const QRect& client, bool boxAtRight);
  static QRect RadioBoxRect(const QRect& client, bool boxAtRight);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void CheckStateChanged();

 private:
  void DrawMenuItemControl(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
  void DrawMenuFrame(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
  void DrawEditFrame(const QStyleOption* opt, QPainter* p, const QWidget* w, int lineWidth) const;
  void DrawListBorder(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
  void DrawCheckBox(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
  void DrawRadio(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
  void DrawCombo(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
  void DrawPushButton(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
  void DrawBitmapButton(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
  void DrawSpeedButton(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
  void DrawGroupBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
  void DrawPanel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
  void UpdateMenuMask(QWidget* menu) const;

  widgets::XpMenuSettings m_settings;
  widgets::SystemColors m_system;
  mutable widgets::XpDerivedColors m_colors;
  mutable bool m_colorsChanged = true;
};
