// What runs a sweep's points: this machine (LocalEngine) or a Slurm job array (SlurmEngine).
// Either is used the same way, as an executor: the points are submitted, the sweep waits for
// them (or, when told not to, leaves them running), and what has ended is collected, so that
// every point that ended has its result in its run folder for the report.
#pragma once

#include <cstddef>
#include <vector>

struct EngineOutcome {
    enum class End {
        AllEnded,    // every point submitted has ended
        Interrupted, // a signal stopped the runs; the finished ones keep their results
        LeftRunning, // the points run on without this process: not waited for, or the wait for
                     // them was interrupted; "zemlo-sweep collect" gathers them later
        Unwatched,   // the points' job could not be watched
    };
    End end = End::AllEnded;
    int interruption = 0; // the signal that stopped the runs or the wait, or 0
    size_t ran = 0;       // runs that ended on this machine, failed ones included
    size_t failed = 0;    // of those, the failed ones
};

class SweepEngine {
public:
    virtual ~SweepEngine() = default;
    // Hands the points over (indices into the plan). False, having said why on standard error,
    // when they could not be.
    virtual bool Submit(const std::vector<size_t>& todo) = 0;
    // Waits for the submitted points, showing the progress line, unless told not to wait.
    virtual EngineOutcome Wait() = 0;
    // After a wait that saw the points end or stopped them: gives each point that ended without
    // a result one that says how it ended.
    virtual void Collect() = 0;
};
