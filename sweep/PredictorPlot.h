// The predictors side by side, for a sweep of two or more predictors (--predictor): for one
// table organisation and size, one group of bars per workload and one bar per predictor, in two
// panels one above the other: the loads predicted correctly (valuePrediction) and the loads
// speculated on with the right value (vp_coverage). Each predictor has the same look in both
// panels and one key names them. Groups are workloads because the question the plot answers is
// which predictor does best on each program.
//   predictors-memaddrK[-maxN]-assocA-lvptN[-fastfwdF][-warmupW][-vpt2V]
#pragma once

#include "sweep/PlotFiles.h"
#include "sweep/PointResult.h"

#include <vector>

// One plot for each set of successful prediction results that differ only in the workload and
// the predictor, when it holds two predictors or more; none otherwise.
std::vector<PlotFiles> PredictorPlots(const std::vector<PointResult>& results);
