// A resumed sweep must not mix results of two builds in one table. Each finished point's result
// records the digests of the simulator, the workload program and its inputs it was made with;
// if any of them differs from the file the sweep would now run, the sweep is refused.
#pragma once

#include "sweep/PointResult.h"
#include "sweep/SweepPlan.h"

#include <optional>
#include <string>
#include <vector>

// One message per changed file, naming it and how many finished points were made with the
// earlier version. Failed results do not count: those points run again anyway.
std::vector<std::string>
ChangedSinceFinished(const SweepPlan& plan, const std::vector<std::optional<PointResult>>& results);
