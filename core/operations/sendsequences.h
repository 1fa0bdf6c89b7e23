// Send sequences: what an operation writes to a device, planned as a list of
// steps (progress words and device calls) and then run through CallDevice.
// The plan is data, so it can be compared with what the device received.
#pragma once

#include "core/messages/sharedtexts.h"
#include "core/network/devicecall.h"
#include "core/operations/operationargs.h"
#include "core/operations/operationtexts.h"

#include <QList>
#include <functional>
#include <optional>

enum class StepKind {
    Progress,          // ReportProgress(status, display name, fraction)
    Call,              // one device call
    RestartListening,  // start discovery listening again
    Abort,             // arguments that cannot be sent: end with "UnFinish"
                       // (retryText, when set, is first told to the operator)
};

// Where a cell that the library wrote goes back to the window.
enum class CellOut { None, SizeCell, Table1, Data3 };

struct SendStep {
    StepKind kind = StepKind::Call;
    QString status;
    double fraction = 0;
    QString op;
    QByteArray block;
    std::optional<QByteArray> buffer;  // none: no buffer
    std::optional<qint32> size;        // none: no size cell
    std::optional<qint32> index;       // none: no index cell
    QString retryText;
    // A direct call asks its own question (text flag below) on failure; Yes
    // runs the plan again from retryFrom. Other calls retry the one call.
    bool direct = false;
    int retryFrom = 0;
    quint8 textFlag = 0;
    CellOut sizeOut = CellOut::None;
    CellOut indexOut = CellOut::None;
    // A progress or listening step taken only when the call before it succeeded.
    bool afterSuccessOnly = false;

    bool operator==(const SendStep &) const = default;
};

// Steps without a device call.
SendStep ProgressStep(const QString &status, double fraction);
SendStep ListenStep();
SendStep AbortStep(const QString &message = QString());


struct SendPlan {
    QList<SendStep> steps;
    // The window stopped listening before this operation: every way out of
    // the plan, given up included, starts listening again.
    bool listenOnGiveUp = false;
    // Each call stands alone: a given-up call does not stop the ones after
    // it, and the plan's closing "Free" becomes "UnFinish".
    bool stepsIndependent = false;
};

// The plan of one send-sequence operation (empty for a name without one).
SendPlan PlanSendSequence(const OperationArgs &args);
// The planned steps of the sequence proper, without the start command that
// follows some of them.
SendPlan PlanSendSteps(const OperationArgs &args);

// The modulator's "Section" block: the sections go with the output port's
// cell; a failure asks "NoSetSection" and Yes sends again from "SettingSection".
void PlanSetSection(SendPlan &plan, const std::optional<QByteArray> &sections, std::optional<qint32> portCell);

// Runs the steps. A given-up or refused step reports "UnFinish", sets
// result.givenUp and ends the plan (false); in a plan of independent steps
// the later steps still run and the plan ends with "UnFinish" instead of "Free".
[[nodiscard]] bool RunPlan(const SendPlan &plan, const TDevicenode &node, OperationResult &result,
             const StopFlag &stop);

// Fractions computed from step counts stay below 1 until the end report.
double RunningFraction(double fraction);

// The work of one operation, run on the operation's worker thread.
// True when it completed; result carries what goes back to the window.
using OperationWork = bool (*)(const OperationArgs &, OperationResult &, const StopFlag &);

// The send sequences and start commands ("SetMuxScr", "StartMux", ...):
// the sequence, then the type's start command where one follows.
[[nodiscard]] bool RunSendSequence(const OperationArgs &args, OperationResult &result, const StopFlag &stop);
// The work for a send-sequence operation name, or null.
OperationWork SendSequenceFor(const QString &operation);
// The work for any operation name this module and its neighbours carry out
// (send sequences, start and configuration commands, parses, file sends);
// null for the backup writers and for unknown names.
OperationWork WorkFor(const QString &operation);

// The start command that follows a sequence, by operation name; empty for none.
QString StartCommandAfter(const QString &operation);

// Whether the caller stopped discovery listening before this operation, so
// that every end of it, one without a free operation slot included, starts
// listening again.
[[nodiscard]] bool OperationRestartsListening(const QString &operation);

// Discovery listening (listen mode on the settings' listen address). The
// application wires it; it is called from worker threads.
void SetRestartListening(std::function<void()> hook);
void RestartListening();
