// The results table: one row per run, in plan order, as CSV (results.csv) and as JSON lines
// (results.jsonl). The columns are fixed (the point, its options, the run's outcome and the
// digests of what it ran) followed by every statistic any run wrote, in the order first seen;
// a run that did not write a statistic has that cell empty (null in JSON).
#pragma once

#include "sweep/PointResult.h"

#include <string>
#include <vector>

std::vector<std::string> TableColumns(const std::vector<PointResult>& results);
std::string FormatCsv(const std::vector<PointResult>& results);
std::string FormatJsonLines(const std::vector<PointResult>& results);
