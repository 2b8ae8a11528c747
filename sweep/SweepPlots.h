// Plots of a sweep's results, drawn by gnuplot as SVG and PNG in the output directory's plots/
// folder, beside the data and the script each is drawn from (so a user can restyle and redraw
// one by hand). One plot for each set of results that differ only in what the plot shows,
// each name ended by the options the window does not offer when given, so that two predictors
// do not share a plot:
//   locality-JOB-memaddrK[-maxN]: sweep/LocalityPlot.h;
//   prediction-memaddrK[-maxN]: sweep/PredictionPlot.h;
// and, where two predictors or more were swept, predictors-...: sweep/PredictorPlot.h.
#pragma once

#include "sweep/PlotFiles.h"
#include "sweep/PointResult.h"

#include <string>
#include <vector>

// The plots the results call for: nothing for a sweep without successful runs.
std::vector<PlotFiles> ComposePlots(const std::vector<PointResult>& results);

// Replaces the plots folder with the plots of these results and runs gnuplot on each script.
// Returns warnings (gnuplot missing or failing); the tables never depend on the plots.
std::vector<std::string> DrawPlots(const std::string& outputDirectory,
                                   const std::vector<PointResult>& results);
