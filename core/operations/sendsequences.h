// Send sequences: what an operation writes to a device, planned as a list of
// steps (progress words and device calls) and then run through CallDevice.
// The plan is data, so it can be compared with what the device received.
#pragma once

#include "core/messages/sharedtexts.h"
#include "core/network/devicecall.h"
#include "core/operations/operationargs.h"

#include <QList>
#include <functional>
#include <optional>

namespace SendTexts {
// Progress words.
inline const QString SettingBackupParameters = QStringLiteral("Setting Backup Parameters");
inline const QString SettingPIDTable = QStringLiteral("Setting PIDTable");
inline const QString SettingPIDTableShort = QStringLiteral("SettingPIDTable");
inline const QString SettingACData = QStringLiteral("SettingACData");
inline const QString SettingMuxProg = QStringLiteral("SettingMuxProg");
inline const QString SettingProgram = QStringLiteral("SettingProgram");
inline const QString SettingPSISITable = QStringLiteral("SettingPSISITable");
inline const QString SaveData = QStringLiteral("Save Data");
inline const QString SettingAllEncoderParameters = QStringLiteral("Setting All Encoder Parameters");
inline const QString SettingQAMParameters = QStringLiteral("Setting QAM Parameters");
inline const QString SettingMuxParam = QStringLiteral("SettingMuxParam");
inline const QString SettingMuxScrQamParam = QStringLiteral("Setting MuxScr QamParam");
inline const QString SettingQAMModParam = QStringLiteral("Setting QAMMod Param");
inline const QString SettingEncMuxAllEncoder = QStringLiteral("Setting EncMux All Encoder Parameters");
inline const QString SettingIPEncMuxAllEncoder = QStringLiteral("Setting IPEncMux All Encoder Parameters");
inline const QString SettingMuxScrOneEncParam = QStringLiteral("Setting MuxScr One EncParam");
inline const QString SettingIPEncMuxOneEncParam = QStringLiteral("Setting IPEncMux One EncParam");
inline const QString SettingHDEncAllEncoder = QStringLiteral("Setting HDEnc All Encoder Parameters");
inline const QString SettingHDEncIP = QStringLiteral("Setting HDEnc IP Parameters");
inline const QString SettingHDEncOutput = QStringLiteral("Setting HDEnc Output Parameters");
inline const QString SettingHDEncEncoder = QStringLiteral("Setting HDEnc Encoder Parameters");
inline const QString SettingHDEncAllIP = QStringLiteral("Setting HDEnc All IP Parameters");
inline const QString SettingParameters = QStringLiteral("Setting Parameters");
inline const QString SettingSCRParam = QStringLiteral("SettingSCRParam");
// The modulator operation's own words.
inline const QString SettingLut = QStringLiteral("SettingLut");
inline const QString SettingSection = QStringLiteral("SettingSection");
inline const QString SettingQAMModParamStep = QStringLiteral("SettingQAMModParam");
// Retry questions.
inline const QString CanNotSetPIDTable = QStringLiteral("Can Not Set PIDTable!");
inline const QString CanNotSetACData = QStringLiteral("Can Not Set ACData!");
inline const QString CanNotSetParamNoSpace = QStringLiteral("Can Not SetParam!");
inline const QString CanNotSetParam = QStringLiteral("Can Not Set Param!");
inline const QString CanNotSetProgram = QStringLiteral("Can Not Set Program!");
inline const QString CanNotSetPSISITable = QStringLiteral("Can Not Set PSISITable!");
inline const QString CanNotSaveFlashData = QStringLiteral("Can Not Save FlashData!");
inline const QString NoSetParam = QStringLiteral("NoSetParam");
inline const QString CanNotSetPMT = QStringLiteral("Can Not SetPMT!");
inline const QString CanNotSetCAT = QStringLiteral("Can Not SetCAT!");
inline const QString CanNotSetIPParameters = QStringLiteral("Can Not Set IPParameters!");
inline const QString NoSetSection = QStringLiteral("NoSetSection");
}  // namespace SendTexts

enum class StepKind {
    Progress,          // ReportProgress(status, display name, fraction)
    Call,              // one device call
    RestartListening,  // start discovery listening again
    Abort,             // arguments that cannot be sent: end with "UnFinish"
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

    bool operator==(const SendStep &) const = default;
};

// Steps without a device call.
SendStep ProgressStep(const QString &status, double fraction);
SendStep ListenStep();
SendStep AbortStep();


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
