// The local engine: the plan's points run on this machine, at most N at once, in plan order.
// One thread waits on every running interpreter's pidfd and on the interruption signals in one
// poll; there is no thread per run and nothing spins.
#pragma once

#include "sweep/ProgressLine.h"
#include "sweep/SweepPlan.h"

#include <cstddef>
#include <vector>

struct LocalOutcome {
    size_t ran = 0; // runs that ended with a result, failed ones included
    size_t failed = 0;
    int interruption = 0; // the signal that stopped the sweep, or 0
};

// Runs the points given (indices into the plan). A point's result is saved the moment its run
// ends. On SIGINT, SIGTERM or SIGHUP every running run is killed, its folder left without a
// result, and the sweep returns with the results it has.
LocalOutcome RunLocally(const SweepPlan& plan, const std::vector<size_t>& todo, size_t parallelRuns,
                        ProgressLine& progress);
