// Short device commands: start commands, recall and default configuration,
// and the per-block senders the scrambler and modulator operations share.
#pragma once

#include "core/operations/sendsequences.h"

namespace CommandTexts {
inline const QString StartMux = QStringLiteral("StartMux");
inline const QString StartMuxScr = QStringLiteral("StartMuxScr");
inline const QString StartNewMux = QStringLiteral("StartNewMux");
inline const QString StartIPEnc = QStringLiteral("StartIPEnc");
inline const QString StartIPEncMux = QStringLiteral("StartIPEncMux");
inline const QString NoStartMux = QStringLiteral("NoStartMux");
inline const QString CanNotStartMux = QStringLiteral("Can Not StartMux,Retry?");
inline const QString Recall = QStringLiteral("Recall");
inline const QString Recalling = QStringLiteral("Recalling");
inline const QString CanNotRecall = QStringLiteral("Can Not Recall");
inline const QString Load = QStringLiteral("Load");
inline const QString Default = QStringLiteral("Default");
inline const QString NoSetDefault = QStringLiteral("NoSetDefault");
inline const QString SaveDefault = QStringLiteral("SaveDefault");
inline const QString NoSaveDefault = QStringLiteral("NoSaveDefault");
inline const QString SettingSCRProg = QStringLiteral("SettingSCRProg");
inline const QString SettingSCRParam = QStringLiteral("SettingSCRParam");
inline const QString CanNotSetProgram = QStringLiteral("Can Not Set Program!");
inline const QString SettingACIndex = QStringLiteral("SettingACIndex");
inline const QString NoSetACIndex = QStringLiteral("NoSetACIndex");
inline const QString SettingQAMModLut = QStringLiteral("Setting QAMMod Lut");
inline const QString CanNotSetQAMModLut = QStringLiteral("Can Not Set QAMMod Lut");
}  // namespace CommandTexts

// Scrambler program records and access-criteria entries.
constexpr int ScrProgramRecordSize = 436;
constexpr int ScrACEntrySize = 96;
constexpr int QamLutEntrySize = 4;

// Plans (steps appended to `plan`).
void PlanStartCommand(SendPlan &plan, const QString &command, bool reportFree = true);
void PlanRecall(SendPlan &plan);
void PlanLoadDefault(SendPlan &plan);
void PlanSaveDefault(SendPlan &plan);
// Nothing is sent for a node that is not a scrambler.
void PlanSetProgHeadIndex(SendPlan &plan, const TDevicenode &node, const QByteArray &programs,
                          qint32 subType, qint32 programCount);
void PlanSetACIndex(SendPlan &plan, const TDevicenode &node, const OpValue &acList,
                    qint32 subType);
void PlanSetQamLut(SendPlan &plan, const OpValue &lut, std::optional<qint32> indexCell,
                   bool reportFree = true);

// The start command by operation name ("StartMux", ...). Yes to the retry
// question sends the same command again; No reports "UnFinish".
// `reportFree` false: success is not reported (the sequence before it was
// given up, so the operation does not end as a success).
[[nodiscard]] bool StartDevice(const TDevicenode &node, const QString &command, const StopFlag &stop,
                 bool reportFree = true, OperationResult *result = nullptr);
[[nodiscard]] bool StartDeviceMux(const TDevicenode &node, const StopFlag &stop);
[[nodiscard]] bool StartDeviceMuxScr(const TDevicenode &node, const StopFlag &stop);
[[nodiscard]] bool StartDeviceNewMux(const TDevicenode &node, const StopFlag &stop);
[[nodiscard]] bool StartDeviceIPEnc(const TDevicenode &node, const StopFlag &stop);
[[nodiscard]] bool StartDeviceIPEncMux(const TDevicenode &node, const StopFlag &stop);

// Configuration commands; listening restarts after each whatever the outcome.
[[nodiscard]] bool RecallDevice(const TDevicenode &node, const StopFlag &stop);
[[nodiscard]] bool LoadDeviceDefault(const TDevicenode &node, const StopFlag &stop);
[[nodiscard]] bool SaveDeviceDefault(const TDevicenode &node, const StopFlag &stop);

// Per-block senders. The cells the library writes back land in `result`
// (sub-type in sizeCell, program count in table[1]).
[[nodiscard]] bool SetProgHeadIndex(const TDevicenode &node, const QByteArray &programs, qint32 subType,
                      qint32 programCount, const StopFlag &stop, OperationResult &result);
[[nodiscard]] bool SetACIndex(const TDevicenode &node, const OpValue &acList, qint32 subType,
                const StopFlag &stop, OperationResult &result);
[[nodiscard]] bool SetQamLut(const TDevicenode &node, const OpValue &lut, std::optional<qint32> indexCell,
               const StopFlag &stop, OperationResult &result);

// Operation work: "Recall", "LoadDefault", "SaveDefault", "StartMux", "StartMuxScr".
[[nodiscard]] bool RunDeviceCommand(const OperationArgs &args, OperationResult &result, const StopFlag &stop);
