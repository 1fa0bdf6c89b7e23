// Which progress displays are open, as the progress reports left them.
#pragma once

#include <QString>

// Whether a progress display reported for `deviceName` (fraction below 1)
// has not been ended since by "Free" or "UnFinish" (fraction 1) for that
// name or for no name. A step refused before it started ends only such a
// display.
[[nodiscard]] bool ProgressDisplayOpen(const QString &deviceName);
