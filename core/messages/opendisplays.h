// Which progress displays are open, as the progress reports left them, and
// which step opened each. A step is the GUI thread's own step, or the
// worker of an operation or load (its stop flag).
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <memory>

// Whether the calling step opened a progress display for `deviceName` that
// is still open: reported (fraction below 1) by this step, and not ended
// since by one of its own ends ("Free" or "UnFinish" at fraction 1, for any
// name) or by its stop.
[[nodiscard]] bool ProgressDisplayOpen(const QString &deviceName);
// Whether a progress display that another step opened is open (an
// operation running, on this device or another) while the calling step
// holds none: the calling step then has no display to end and leaves that
// one alone.
[[nodiscard]] bool ProgressDisplayOfAnother();
// The end of a refused step: "UnFinish" for `deviceName` when the step
// opened a display that is still open. With `unFinishWithoutDisplay` (a
// refusal that ends "UnFinish" although it reported no progress first) also
// when no display is open at all; never while another step's display is
// open and this step holds none.
void EndRefusedStep(const QString &deviceName, bool unFinishWithoutDisplay = false);
// The end of a step that went its way (an Add, a page read): "UnFinish"
// when `unfinished`, else "Free"; nothing while another step's display is
// open and this step holds none, as that display stays that step's to end.
void EndStep(const QString &deviceName, bool unfinished);
// The display the calling step opened for `deviceName` becomes the display
// of the operation whose stop flag is `operation` (an operation that has
// just started on the step's behalf; null: the GUI thread's step).
void HandProgressDisplayTo(const QString &deviceName, const std::shared_ptr<std::atomic<bool>> &operation);
// The displays the operation whose stop flag is `operation` still holds
// become the calling step's: its worker has ended and that step reports
// its end.
void TakeProgressDisplaysOf(const std::shared_ptr<std::atomic<bool>> &operation);
// The end of a stop: the displays the stopped operations (their stop flags)
// held end, every display with `everyDisplay`, and "UnFinish" for no name
// reaches the status line when one did or when none is open at all; a stop
// of operations that held none leaves another step's display alone.
void EndStoppedSteps(const QList<std::shared_ptr<std::atomic<bool>>> &stopped, bool everyDisplay);
