// What a point is and what its run is made with: the part that a planned point and the result
// of its run share. A result carries it so that the table needs no plan, and so that a resumed
// sweep can tell whether a finished point was made with the files it would run now.
#pragma once

#include "sweep/RecordFile.h"

#include <string>

struct PointDescription {
    std::string id; // the run's folder, relative to the output directory
    std::string workload, simulator, commandLine;
    Record options; // job, memaddr, history, assoc, lvpt, max_inst
    std::string simulatorSha256, programSha256, inputsSha256;
};
