/*
 * Turns progress reports into display state without touching a widget. A fraction of 0 starts a
 * run, 1 ends it, and any other value moves the bar through ProgressBarPosition, which also
 * absorbs values outside 0 to 1.
 */
#include "core/windows/progressdisplay.h"
#include "core/messages/sharedtexts.h"

#include <cmath>

int ProgressBarPosition(double fraction)
{
    // For example, 0.125 gives 37.5 and becomes 38, while 0.375 gives 112.5 and becomes 112.
    const double scaled = fraction * ProgressDisplayState::BarMaximum;
    if (!(scaled > 0))  // also NaN
        return 0;
    if (scaled >= ProgressDisplayState::BarMaximum)
        return ProgressDisplayState::BarMaximum;
    return int(std::nearbyint(scaled));  // default rounding: half to even
}

namespace {

void ShowBar(ProgressDisplayState &state)
{
    if (!state.barExists) {
        state.barExists = true;
        state.barPosition = 0;
    }
    state.panel0OwnerDrawn = true;
}

}  // namespace

void ApplyProgress(ProgressDisplayState &state, const TProgressReport &report)
{
    QString name = report.DeviceName;
    // The cut comes after the colon is added, so a name of 255 or more characters loses the colon;
    // the status text is not cut.
    if (!name.isEmpty())
        name = (name + QLatin1Char(':')).left(255);
    const QString text = name + report.Status;

    if (report.Fraction == 0) {
        state.busyCursor = true;
        ShowBar(state);
        state.panel1Text = text;
        return;
    }
    if (report.Fraction == 1) {
        if (report.Status == StatusText::Free || report.Status == StatusText::UnFinish) {
            state.barExists = false;
            state.barPosition = 0;
        }
        state.panel0OwnerDrawn = false;
        state.panel0Text = text;
        state.busyCursor = false;
        return;
    }
    state.busyCursor = true;
    if (!state.barExists)
        ShowBar(state);
    state.barPosition = ProgressBarPosition(report.Fraction);
    state.panel1Text = text;
}
