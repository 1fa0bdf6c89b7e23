#pragma once

// "Clear Program" of both multiplexer windows. The window checks that the
// device is idle and asks first; the device is then told to drop its output
// programs on the operation thread ("ClearMuxProg" for the old multiplexer,
// "ClearNewMuxProg" for the new one), so a slow device never freezes the
// window. A refusal asks "Can Not Clear Program!" as a retry question;
// success reloads the device and reopens its window, a given-up retry ends
// with "UnFinish" and no reload.

#include "core/operations/operationthread.h"
#include "devices/mux/muxcommontexts.h"

#include <QString>

class DeviceWindow;

namespace mux {

// The worker's part: one device call with its retry question.
[[nodiscard]] bool RunClearProgram(const OperationArgs &args, OperationResult &result, const StopFlag &stop);

// The menu item: idle check, question, library check, then the operation
// `operation` on `window`'s device. True when the operation started.
[[nodiscard]] bool StartClearProgram(DeviceWindow &window, const QString &operation);

} // namespace mux
