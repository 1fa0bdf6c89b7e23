// The button-style tabs of an editor sheet (the tool buttons of a row of
// tabs, in a widget named "...Tabs"): each must show its caption whole.
#pragma once

#include <QFontMetrics>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

namespace psieditortest {

// The tabs of `sheet` narrower than their caption's text, as their font
// draws it; `tabs` counts the tabs looked at.
inline QStringList CutTabCaptions(QWidget &sheet, int *tabs = nullptr)
{
    QStringList cut;
    int seen = 0;
    for (QToolButton *tab : sheet.findChildren<QToolButton *>()) {
        if (!tab->parentWidget() || !tab->parentWidget()->objectName().endsWith(QLatin1String("Tabs")))
            continue;
        ++seen;
        const int text = tab->fontMetrics().horizontalAdvance(tab->text());
        if (tab->width() < text)
            cut << QStringLiteral("\"%1\": %2 wide, its text %3").arg(tab->text()).arg(tab->width()).arg(text);
    }
    if (tabs)
        *tabs = seen;
    return cut;
}

} // namespace psieditortest
