// What the style's painters read from a control and its style option.
#pragma once

#include <QStyle>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

#include "widgets/xpmenuskin.h"

namespace xpstyle {

// A skinned control's hot flag: set when the mouse enters it (while it is
// enabled) or it takes the focus, cleared when the mouse leaves it or it
// loses the focus, whichever came last. Without a control, the mouse over it
// or the focus in it.
inline constexpr const char* kHotProperty = "_xp_hot";
inline void SetHot(QWidget* widget, bool hot) {
  if (widget->property(kHotProperty) == QVariant(hot)) return;
  widget->setProperty(kHotProperty, hot);
  widget->update();
}
inline bool IsHot(const QStyleOption* opt, const QWidget* w) {
  if (w) {
    const QVariant hot = w->property(kHotProperty);
    if (hot.isValid()) return hot.toBool();
  }
  return opt->state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
}
inline bool IsFocused(const QStyleOption* opt) { return opt->state & QStyle::State_HasFocus; }
inline bool IsEnabled(const QStyleOption* opt) { return opt->state & QStyle::State_Enabled; }
inline bool IsRtl(const QStyleOption* opt) { return opt->direction == Qt::RightToLeft; }

// The colour the control's parent paints its background with.
inline QRgb ParentColor(const QStyleOption* opt, const QWidget* w) {
  if (w && w->parentWidget()) {
    const QWidget* pw = w->parentWidget();
    return pw->palette().color(pw->backgroundRole()).rgb();
  }
  return opt->palette.color(QPalette::Window).rgb();
}

inline bool TagBits(const QWidget* w, int bits) { return (widgets::Tag(w) & bits) == bits; }

}  // namespace xpstyle
