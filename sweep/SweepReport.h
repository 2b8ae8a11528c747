// What a sweep leaves and says at its end, whichever engine ran it: the results table in both
// forms, the plots, the failed points with their messages, and a count of what is missing.
#pragma once

#include "sweep/PointResult.h"
#include "sweep/SweepPlan.h"

#include <optional>
#include <vector>

// Each point's result, or nothing where it has none.
std::vector<std::optional<PointResult>> LoadResults(const SweepPlan& plan);

// Writes results.csv, results.jsonl and the plots from the results there are, and reports.
// Returns 0 when every point has a successful result, 1 otherwise.
int ReportSweep(const SweepPlan& plan);
