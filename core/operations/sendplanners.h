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

// The planner of an operation; null for a name without a send sequence.
const PlannerEntry *FindPlanner(const QString &operation);
