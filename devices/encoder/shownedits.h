// The pages of an encoder window brought to blocks it has just learnt from
// the device, with what the operator typed into them kept on top.
#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace encedits {

// What the controls under a widget show: each edit's text, each list's
// item, each box's tick.
class ShownValues {
public:
    static ShownValues Of(const QWidget *root);
    // Every control whose value in `typed` differs from `shown` (an
    // operator's edit over what the pages showed) gets that value back.
    static void PutBackEdits(const ShownValues &typed, const ShownValues &shown);

private:
    std::vector<std::pair<QPointer<QWidget>, QVariant>> m_values;
};

// The pages of `window` re-shown by `showNew`, silently (no progress, no
// question), with the operator's edits on top: a value that differs from
// what `showHeld` puts into the pages (the blocks the window held) is an
// edit and stays for the next Apply; every other value is the device's.
void ReshowWithEdits(QWidget *window, const std::function<void()> &showHeld, const std::function<void()> &showNew);

}  // namespace encedits
