// The plot of a locality sweep, the shape of the 1996 paper's first figure: one group of bars
// per workload, one bar per history, of the loads whose value was in the history.
#pragma once

#include "sweep/PlotFiles.h"
#include "sweep/PointResult.h"

#include <string>
#include <vector>

PlotFiles LocalityPlot(const std::string& base, const std::vector<const PointResult*>& group);
