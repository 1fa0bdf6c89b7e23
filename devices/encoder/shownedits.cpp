/*
 * Keeps a user's unfinished edits when a window is shown again with new data. ReshowWithEdits
 * takes the control values as typed, shows the held data and takes them again; where the two
 * differ, the user made an edit, which is written back after the new data is shown.
 */
#include "devices/encoder/shownedits.h"

#include "core/messages/mainmessages.h"
#include "core/network/devicecall.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace encedits {

namespace {

QVariant ValueOf(const QWidget *w)
{
    if (const auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentIndex();
    if (const auto *b = qobject_cast<const QCheckBox *>(w))
        return b->isChecked();
    // The line edit inside an editable combo box is passed over, because the box is already
    // recorded by its index.
    if (const auto *e = qobject_cast<const QLineEdit *>(w); e && !qobject_cast<const QComboBox *>(e->parentWidget()))
        return e->text();
    // An invalid value makes Of leave the widget out.
    return {};
}

void SetValue(QWidget *w, const QVariant &value)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        c->setCurrentIndex(value.toInt());
    else if (auto *b = qobject_cast<QCheckBox *>(w))
        b->setChecked(value.toBool());
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(value.toString());
}

}  // namespace

ShownValues ShownValues::Of(const QWidget *root)
{
    ShownValues out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (QVariant v = ValueOf(w); v.isValid())
            out.m_values.emplace_back(w, std::move(v));
    return out;
}

void ShownValues::PutBackEdits(const ShownValues &typed, const ShownValues &shown)
{
    // Both were taken of the same controls, in the same order.
    for (std::size_t i = 0; i < typed.m_values.size() && i < shown.m_values.size(); ++i) {
        // With 10 held and 12 typed, a new 15 gives way to 12; an untouched 10 becomes 15.
        const auto &[w, value] = typed.m_values[i];
        if (w && w == shown.m_values[i].first && value != shown.m_values[i].second)
            SetValue(w, value);
    }
}

void ReshowWithEdits(QWidget *window, const std::function<void()> &showHeld, const std::function<void()> &showNew)
{
    const auto silent = MakeStopFlag();
    silent->store(true);
    const WorkerStopBinding quiet(silent);
    // Must come before showHeld, which overwrites what was typed.
    const ShownValues typed = ShownValues::Of(window);
    showHeld();
    const ShownValues shown = ShownValues::Of(window);
    showNew();
    ShownValues::PutBackEdits(typed, shown);
}

}  // namespace encedits
