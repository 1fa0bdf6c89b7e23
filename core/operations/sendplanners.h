// The planners of the send sequences: for each operation name, the function
// that turns the window's arguments into the steps sent to the device.
#pragma once

#include "core/operations/sendsequences.h"

#include <functional>

using Planner = std::function<void(SendPlan &, const OperationArgs &)>;

enum ListenOnGiveUp : bool { KeepsListening = false, RestartsListening = true };

struct PlannerEntry {
    Planner plan;
    ListenOnGiveUp listenOnGiveUp;
};

// Why the HD chassis refuses to send its block at `index` (0 the main slot,
// 1-5 the slots) for the node's card type there; empty when it may go. Its
// one-block and its whole-chassis sends both keep to it.
[[nodiscard]] QString VekCardRefusal(const TDevicenode &node, qint32 index);

// The planner of an operation; null for a name without a send sequence.
const PlannerEntry *FindPlanner(const QString &operation);
