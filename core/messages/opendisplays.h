// Which progress displays are open, as the progress reports left them, and
// which step opened each.
#pragma once

#include <QString>
#include <atomic>
#include <memory>

// Whether a progress display for `deviceName` is open that the calling step
// opened: reported (fraction below 1) by this thread's step (the GUI
// thread's, or an operation's worker) and not ended since by "Free" or
// "UnFinish" (fraction 1) for that name or for no name. A step refused
// before it started ends only such a display, never the one of an
// operation still running on the device.
[[nodiscard]] bool ProgressDisplayOpen(const QString &deviceName);
// Whether a progress display for `deviceName` is open that another step
// opened (an operation running on the device): the calling step leaves its
// end to that step.
[[nodiscard]] bool ProgressDisplayOfAnother(const QString &deviceName);
// The display the calling step opened for `deviceName` becomes the display
// of the operation whose stop flag is `operation` (an operation that has
// just started on the step's behalf).
void HandProgressDisplayTo(const QString &deviceName, const std::shared_ptr<std::atomic<bool>> &operation);
