// The plot of a prediction sweep: loads whose value was predicted correctly.
//   several LVPT sizes: against the size, one line per workload, a direct-mapped panel beside
//     an associative one, the workloads' key shared at the right;
//   one LVPT size: a line would be a lone point, so one group of bars per workload, one bar
//     per organisation.
#pragma once

#include "sweep/PlotFiles.h"
#include "sweep/PointResult.h"

#include <string>
#include <vector>

PlotFiles PredictionPlot(const std::string& base, const std::vector<const PointResult*>& group);
