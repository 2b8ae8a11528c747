// A planned point and a point's result as records (sweep.plan, a Slurm submission's points,
// each run's result file). Each has one list of its fields, in the order written, and the same
// list writes the record and reads it back, so the two directions cannot drift apart. The
// types know nothing of their records, and the files that hold the records (sweep/PlanFile.h,
// sweep/ResultFile.h) are built on this: each layer includes only the ones below it.
#pragma once

#include "sweep/PointResult.h"
#include "sweep/RecordFile.h"
#include "sweep/SweepPlan.h"

Record PlannedPointRecord(const PlannedPoint& point);
PlannedPoint PlannedPointFromRecord(const Record& record);

// Its values are also the results table's cells, formatted as the table shows them.
Record ResultRecord(const PointResult& result);
PointResult ResultFromRecord(const Record& record);

// The record keys of a point's options and of a result's statistics: the name after a prefix.
inline constexpr const char* kOptionKeyPrefix = "option.";
inline constexpr const char* kStatisticKeyPrefix = "stat.";
