// The status line's progress display as plain state: the main window applies
// each progress report here and then shows the result.
#pragma once

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/windows/windowtexts.h"

#include <QString>

struct ProgressDisplayState {
    static constexpr int BarMaximum = 300;

    bool barExists = false;
    int barPosition = 0;
    bool panel0OwnerDrawn = true;  // false: panel 0 shows panel0Text
    QString panel0Text;
    QString panel1Text;
    bool busyCursor = false;
};

// Bar position for a fraction: fraction x 300 rounded half to even, kept
// within the bar's range (NaN gives 0).
int ProgressBarPosition(double fraction);

void ApplyProgress(ProgressDisplayState &state, const TProgressReport &report);
