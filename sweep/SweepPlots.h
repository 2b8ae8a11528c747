// Plots of a sweep's results, drawn by gnuplot as SVG and PNG in the output directory's plots/
// folder, beside the data and the script each is drawn from (so a user can restyle and redraw
// one by hand). One plot for each set of results that differ only in what the plot shows:
//   locality-JOB-memaddrK[-maxN]: per workload, bars of load value locality at each history,
//     the shape of the 1996 paper's first figure;
//   prediction-memaddrK[-maxN]: loads correctly predicted against LVPT size, one line per
//     workload, a direct-mapped panel beside an associative one.
#pragma once

#include "sweep/PointResult.h"

#include <string>
#include <vector>

struct PlotFiles {
    std::string base; // the plot's file name without extension
    std::vector<std::pair<std::string, std::string>> dataFiles; // name, text
    std::string script; // gnuplot commands that write base.svg and base.png
};

// The plots the results call for: nothing for a sweep without successful runs.
std::vector<PlotFiles> ComposePlots(const std::vector<PointResult>& results);

// Replaces the plots folder with the plots of these results and runs gnuplot on each script.
// Returns warnings (gnuplot missing or failing); the tables never depend on the plots.
std::vector<std::string> DrawPlots(const std::string& outputDirectory,
                                   const std::vector<PointResult>& results);
