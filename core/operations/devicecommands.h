// Short device commands: start commands, recall and default configuration,
// and the per-block senders the scrambler and modulator operations share.
#pragma once

#include "core/device/blocksizes.h"
#include "core/operations/operationtexts.h"
#include "core/operations/sendsequences.h"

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
// The modulator's lookup table; "Free" follows when the device took it.
void PlanSetQamLut(SendPlan &plan, const OpValue &lut, std::optional<qint32> indexCell);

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
