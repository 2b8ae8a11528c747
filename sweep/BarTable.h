// The shape every bar plot of a sweep shares: a group of bars per workload, a bar per series
// (history, organisation, predictor). Its data file holds a row per workload and a column per
// series, titled in its header line, "?" where a run gave no value.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct BarTable {
    std::vector<std::string> workloads; // the rows, in the sweep's order
    std::vector<std::string> series;    // the columns' titles, in the order drawn
    std::map<std::pair<std::string, std::string>, std::string> values; // (workload, series)
};

std::string FormatBarTable(const BarTable& table);

// The settings of clustered bars with missing values, for a script's body.
extern const char* const kClusteredBars;

// "plot" with a bar per column of the data file, each in its series' look, the workloads'
// names under the groups.
std::string BarPlotCommand(const std::string& dataFile, size_t seriesCount);
