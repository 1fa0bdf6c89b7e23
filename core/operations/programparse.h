// Program parsing: the device analyses its inputs again. Multiplexing devices
// first get the window's output program block and changed output tables, then
// one parse request per chosen input; the scramblers parse in one call.
#pragma once

#include "core/operations/operationtexts.h"
#include "core/operations/sendsequences.h"

// "ParseMux", "ParseNewMux", "ParseMuxScr", "ParseIPEncMux", "ParseOldSCR", "ParseIPSCR".
[[nodiscard]] bool IsProgramParse(const QString &operation);

// The question for a failed parse of input k (counted from 0).
QString ParseInputQuestion(int input);

// The plan of a multiplexing parse. Arguments: Data2 the change mask cell,
// Data3 the chosen inputs (one byte per input number), Data4 output SDT,
// Data5 output CAT, Table1 the output program block, Table2 output PMT
// ("ParseNewMux": lists per output port).
SendPlan PlanMuxParse(const OperationArgs &args);

[[nodiscard]] bool ParseMuxPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop);
[[nodiscard]] bool ParseNewMuxPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop);
[[nodiscard]] bool ParseMuxScrPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop);
[[nodiscard]] bool ParseIPEncMuxPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop);
// Scramblers: Data2 the program table, Table1 the program-count cell, the
// size cell the sub-type. The parsed table comes back in result.data[2] and
// the device's record count in result.table[1].
[[nodiscard]] bool ParseOldScrPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop);
[[nodiscard]] bool ParseIPScrPrograms(const OperationArgs &args, OperationResult &result, const StopFlag &stop);

// Operation work for the six parse names; result.failed is set when it did not complete.
[[nodiscard]] bool RunParse(const OperationArgs &args, OperationResult &result, const StopFlag &stop);
