// The local engine: the plan's points run on this machine, at most N at once, in plan order.
// One thread waits on every running interpreter's pidfd and on the interruption signals in one
// poll; there is no thread per run and nothing spins.
#pragma once

#include "sweep/ProgressLine.h"
#include "sweep/SweepEngine.h"
#include "sweep/SweepPlan.h"

#include <cstddef>
#include <vector>

class LocalEngine : public SweepEngine {
public:
    LocalEngine(const SweepPlan& plan, size_t parallelRuns, ProgressLine& progress);

    // Queues the points; nothing else runs them, so they start when the sweep waits.
    bool Submit(const std::vector<size_t>& todo) override;
    // Runs the queued points. A point's result is saved the moment its run ends. On SIGINT,
    // SIGTERM or SIGHUP every running run is killed, its folder left without a result, and the
    // wait ends with the results it has.
    EngineOutcome Wait() override;
    // Every run's result is saved as it ends; there is nothing left to gather.
    void Collect() override {}

private:
    const SweepPlan& plan_;
    size_t parallelRuns_;
    ProgressLine& progress_;
    std::vector<size_t> queued_;
};
