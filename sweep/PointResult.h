// The outcome of one point's run, kept in its run folder as "result" (sweep/ResultFile.h) and
// read back by every later sweep of the same output directory: a point with a successful result
// is never run again; a failed one is run again by the next sweep.
#pragma once

#include "sweep/PointDescription.h"
#include "sweep/RecordFile.h"
#include "sweep/SweepPlan.h"

#include <string>

struct PointResult : PointDescription {
    bool succeeded = false;
    int exitStatus = -1; // the interpreter's, or 128 + the signal that ended it; -1: none
    std::string message; // why it failed: the end of its error output
    double wallSeconds = 0;
    Record statistics; // as the simulator wrote them, in its order
};

// The result of a run that ended with the wait status given: its statistics file read, its
// error output's last lines taken as the message when it failed. A run succeeded when the
// interpreter exited with 0 and the simulator wrote its instruction count.
PointResult FinishedResult(const SweepPlan& plan, const PlannedPoint& point, int waitStatus,
                           double wallSeconds);
// A run that could not even start, with the reason.
PointResult UnstartedResult(const PlannedPoint& point, const std::string& message);

// The last lines of a text file, at most maxLines and 2000 bytes, without trailing line ends.
std::string TailOfFile(const std::string& path, int maxLines);
