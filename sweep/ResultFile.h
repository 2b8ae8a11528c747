// A point's result as a file: "result" in its run folder, written the moment its run ends and
// read back by every later sweep of the same output directory, by "collect" and, for a Slurm
// sweep, by the submitting sweep while the tasks run on other nodes.
#pragma once

#include "sweep/PointResult.h"
#include "sweep/SweepPlan.h"

#include <optional>

bool SaveResult(const SweepPlan& plan, const PlannedPoint& point, const PointResult& result);
// Nothing when the point's folder holds no result, or holds another point's.
std::optional<PointResult> LoadResult(const SweepPlan& plan, const PlannedPoint& point);
