/*
 * Asks the operator, then has the device clear its programs on a worker. StartClearProgram runs
 * the checks and the question and starts the operation; RunClearProgram is the work registered
 * under both operation names and makes the device call. The name in the arguments is also passed
 * to that call, so one worker serves both multiplexers.
 */
#include "devices/mux/clearprogram.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/opslots.h"
#include "core/windows/devicewindow.h"
#include "devices/mux/muxwindowparts.h"

#include <mutex>

namespace mux {

namespace T = MuxProgramTexts;

namespace {

const QString ClearMuxProg = QStringLiteral("ClearMuxProg");
const QString ClearNewMuxProg = QStringLiteral("ClearNewMuxProg");

void RegisterClearProgramWork()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterOperationWork(ClearMuxProg, &RunClearProgram);
        RegisterOperationWork(ClearNewMuxProg, &RunClearProgram);
    });
}

} // namespace

bool RunClearProgram(const OperationArgs &args, OperationResult &result, const StopFlag &stop)
{
    if (CallDevice(stop, args.operation, QByteArray(), args.node.IP, nullptr, nullptr, nullptr, args.node,
                   T::CanNotClearProgram, 1)
        == 0)
        return true;
    // Set for a stopped operation too; only the progress report is left out then.
    result.givenUp = true;
    // A stopped operation was ended by whoever stopped it.
    if (!IsStopped(stop))
        ReportProgress(StatusText::UnFinish, args.node.Name, 1.0);
    return false;
}

bool StartClearProgram(DeviceWindow &window, const QString &operation)
{
    TDevicenode *node = window.deviceNode();
    if (!node || !CheckDeviceIdle(node->IP))
        return false;
    if (ShowMainMessage(QString(), T::ConfirmClearProgram, 0, 1, 1) != ResultYes)
        return false;
    if (!ParamOperationReady())
        return false;
    // Both names need their work registered before an operation starts under one of them.
    RegisterClearProgramWork();
    OperationArgs args;
    args.operation = operation;
    args.window = &window;
    return window.startOperation(std::move(args)) != nullptr;
}

} // namespace mux
