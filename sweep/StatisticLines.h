// Every statistic a simulator wrote: each "name value # description" line of its statistics
// file, in the file's order, for the results table. The "#" lines after them (the simulator's
// version, its command line and options) are provenance, not statistics, and are left out.
// (The window's reader, results/StatisticsFile.h, looks up only the job's few statistics and
// fills the result fields with them.)
#pragma once

#include "sweep/RecordFile.h"

#include <string>

Record ReadStatisticLines(const std::string& path);
