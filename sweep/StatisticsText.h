// The statistics a simulator wrote: every "name value # description" line of its statistics
// file, in the file's order. The "#" lines after them (the simulator's version, its command
// line and options) are provenance, not statistics, and are left out.
#pragma once

#include "sweep/RecordFile.h"

#include <string>

Record ReadStatisticsFile(const std::string& path);
