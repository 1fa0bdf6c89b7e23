/*
 * Turns an operation name into a list of steps and runs them against one device. PlanSendSteps
 * lets the operation's planner fill a SendPlan, RunPlan walks the list, and RunCall makes each
 * device call and stores what came back in the OperationResult. RunSendSequence then sends a
 * following start command through StartDevice, while PlanSendSequence appends it to the plan as
 * further steps. A plan that fails leaves through GiveUp, which reports the final status and
 * restarts discovery listening where the plan asks for it.
 */
#include "core/operations/sendsequences.h"

#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/devicecommands.h"
#include "core/operations/filesend.h"
#include "core/operations/programparse.h"
#include "core/operations/sendplanners.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <bit>

using namespace SendTexts;

static SendStep StepOfKind(StepKind kind)
{
    SendStep s;
    s.kind = kind;
    return s;
}

SendStep ProgressStep(const QString &status, double fraction)
{
    SendStep s = StepOfKind(StepKind::Progress);
    s.status = status;
    s.fraction = fraction;
    return s;
}

SendStep ListenStep() { return StepOfKind(StepKind::RestartListening); }

SendStep AbortStep(const QString &message)
{
    SendStep s = StepOfKind(StepKind::Abort);
    // An abort step makes no call, so retryText is free to carry the operator's message.
    s.retryText = message;
    return s;
}

namespace {

constexpr double MaxRunningFraction = 0.99;

// Guards the function object held in listenHook().
QMutex listenMutex;
std::function<void()> &listenHook()
{
    static std::function<void()> hook;
    return hook;
}

void WriteBack(CellOut out, qint32 value, OperationResult &result)
{
    switch (out) {
    case CellOut::None:
        break;
    case CellOut::SizeCell:
        result.sizeCell = value;
        break;
    case CellOut::Table1:
        result.table[1] = value;
        break;
    case CellOut::Data3:
        result.data[3] = value;
        break;
    }
}

// Every step given up ends the display with "UnFinish", those after which
// the device would leave it standing (a program block, a table, the save
// command) included: a sequence that stopped never reads as finished.
void GiveUp(const SendPlan &plan, const TDevicenode &node, OperationResult &result)
{
    result.givenUp = true;
    ReportProgress(StatusText::UnFinish, node.Name, 1.0);
    if (plan.listenOnGiveUp)
        RestartListening();
}

// One call; true when it succeeded, false when given up. `retryAt` is set
// when a direct call's question was answered Yes.
bool RunCall(const SendStep &s, const TDevicenode &node, OperationResult &result,
             const StopFlag &stop, bool &retry)
{
    // Work on copies, because the library may write through the pointers taken below. The plan
    // stays as planned, so a step that RunPlan repeats sends its original buffer, size and index.
    std::optional<QByteArray> buffer = s.buffer;
    std::optional<qint32> size = s.size;
    std::optional<qint32> index = s.index;
    void *data = buffer ? static_cast<void *>(buffer->data()) : nullptr;
    qint32 *sizePtr = size ? &*size : nullptr;
    qint32 *indexPtr = index ? &*index : nullptr;
    retry = false;
    if (!s.direct) {
        // CallDevice is given retryText and does its own asking, so a nonzero result is final and
        // retry stays false.
        if (CallDevice(stop, s.op, s.block, node.IP, data, sizePtr, indexPtr, node, s.retryText) != 0)
            return false;
    } else {
        if (IsStopped(stop))
            return false;
        if (!NetBridge::ParamOperation(s.op, s.block, node.IP, data, sizePtr, indexPtr)) {
            // A Yes still counts as a failed call; it only tells RunPlan to go back.
            retry = AskDevice(stop, node.Name.left(255), s.retryText, s.textFlag, 1, 1) == ResultYes;
            return false;
        }
    }
    // Lists the planned index, not the cell the library may have changed. A Set repeated after a
    // Yes is listed again.
    if (s.op == QLatin1String("Set"))
        result.taken.append({QString::fromLatin1(s.block), s.index});
    if (size)
        WriteBack(s.sizeOut, *size, result);
    if (index)
        WriteBack(s.indexOut, *index, result);
    return true;
}

}  // namespace

// Step 5 of 5 computes 1.0 and comes out as 0.99; a negative fraction comes out as 0.
double RunningFraction(double fraction) { return std::clamp(fraction, 0.0, MaxRunningFraction); }

void SetRestartListening(std::function<void()> hook)
{
    QMutexLocker lock(&listenMutex);
    listenHook() = std::move(hook);
}

void RestartListening()
{
    std::function<void()> hook;
    {
        // Copy under the lock, call after releasing it: this mutex is not recursive, so a hook
        // that called SetRestartListening would otherwise block itself.
        QMutexLocker lock(&listenMutex);
        hook = listenHook();
    }
    if (hook)
        hook();
}

SendPlan PlanSendSteps(const OperationArgs &args)
{
    SendPlan plan;
    const PlannerEntry *planner = FindPlanner(args.operation);
    if (!planner)
        return plan;
    plan.listenOnGiveUp = planner->listenOnGiveUp;
    planner->plan(plan, args);
    return plan;
}

SendPlan PlanSendSequence(const OperationArgs &args)
{
    SendPlan plan = PlanSendSteps(args);
    // RunSendSequence works from PlanSendSteps and calls StartDevice itself, so these extra steps
    // do not send the command twice.
    const QString start = StartCommandAfter(args.operation);
    if (!start.isEmpty())
        PlanStartCommand(plan, start);
    return plan;
}

QString StartCommandAfter(const QString &operation)
{
    static const QHash<QString, QString> starts = {
        {QStringLiteral("SetMuxScr"), CommandTexts::StartMuxScr},
        {QStringLiteral("SetMuxScrBackupParam"), CommandTexts::StartMuxScr},
        {QStringLiteral("SetIPEnc"), CommandTexts::StartIPEnc},
        {QStringLiteral("SetIPEncBackupParam"), CommandTexts::StartIPEnc},
        {QStringLiteral("SetIPEncMux"), CommandTexts::StartIPEncMux},
        {QStringLiteral("SetIPEncMuxBackupParam"), CommandTexts::StartIPEncMux},
        {QStringLiteral("SetNewMux"), CommandTexts::StartNewMux},
    };
    return starts.value(operation);
}

bool RunPlan(const SendPlan &plan, const TDevicenode &node, OperationResult &result,
             const StopFlag &stop)
{
    bool skipped = false;
    // True before the first call, so an afterSuccessOnly step ahead of it is taken; later it holds
    // the outcome of the latest call only.
    bool lastCallOk = true;
    for (int i = 0; i < plan.steps.size(); ++i) {
        const SendStep &s = plan.steps.at(i);
        switch (s.kind) {
        case StepKind::Progress:
            if (s.afterSuccessOnly) {
                if (lastCallOk)
                    ReportProgress(s.status, node.Name, s.fraction);
                break;
            }
            // Only Free at 1.0 counts as the close. Once a call was skipped, steps behind the
            // close are not run.
            if (skipped && s.status == StatusText::Free && s.fraction >= 1.0) {
                GiveUp(plan, node, result);
                return false;
            }
            ReportProgress(s.status, node.Name, s.fraction);
            break;
        case StepKind::RestartListening:
            if (!s.afterSuccessOnly || lastCallOk)
                RestartListening();
            break;
        case StepKind::Abort:
            // A stopped operation shows no message but still ends as given up.
            if (!s.retryText.isEmpty() && !IsStopped(stop))
                ShowMainMessage(node.Name.left(255), s.retryText, 0, 2, 2);
            GiveUp(plan, node, result);
            return false;
        case StepKind::Call: {
            bool retry = false;
            lastCallOk = RunCall(s, node, result, stop, retry);
            if (lastCallOk)
                break;
            if (retry) {
                // The loop's ++i comes next, hence the minus one: retryFrom 3 sets i to 2 and the
                // next pass runs step 3.
                i = s.retryFrom - 1;
                break;
            }
            // A stop ends even a plan of independent steps, so its remaining calls are not tried.
            if (plan.stepsIndependent && !IsStopped(stop)) {
                skipped = true;
                break;
            }
            GiveUp(plan, node, result);
            return false;
        }
        }
    }
    // Reached when no closing Free followed the skipped call; otherwise the loop has already
    // returned, so GiveUp runs once.
    if (skipped)
        GiveUp(plan, node, result);
    return !skipped;
}

bool RunSendSequence(const OperationArgs &args, OperationResult &result, const StopFlag &stop)
{
    result.operation = args.operation;
    const SendPlan plan = PlanSendSteps(args);
    const bool completed = RunPlan(plan, args.node, result, stop);
    const QString start = StartCommandAfter(args.operation);
    if (start.isEmpty())
        return completed;
    // The device goes back to multiplexing even after a given-up sequence;
    // then its success is not reported as the operation's.
    const bool started = StartDevice(args.node, start, stop, completed, &result);
    return completed && started;
}

bool OperationRestartsListening(const QString &operation)
{
    if (operation == QLatin1String("Recall") || operation == QLatin1String("LoadDefault") ||
        operation == QLatin1String("SaveDefault"))
        return true;
    const PlannerEntry *planner = FindPlanner(operation);
    return planner && planner->listenOnGiveUp;
}

OperationWork SendSequenceFor(const QString &operation)
{
    return FindPlanner(operation) ? &RunSendSequence : nullptr;
}

OperationWork WorkFor(const QString &operation)
{
    // The first match wins, so a name taken by a file send, device command or parse does not reach
    // the planner lookup.
    if (operation == QLatin1String("Update") || operation == QLatin1String("SendPSI"))
        return &RunFileSend;
    if (operation == QLatin1String("Recall") || operation == QLatin1String("LoadDefault") ||
        operation == QLatin1String("SaveDefault"))
        return &RunDeviceCommand;
    if (IsProgramParse(operation))
        return &RunParse;
    return SendSequenceFor(operation);
}
