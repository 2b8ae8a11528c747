// The files of one run's folder. The script and the simulator's two files have the names the
// window's run gives them; the rest are the sweep's.
#pragma once

#include "job/RunFileNames.h"

namespace runfolder {
using runfiles::kProgramOutput;
using runfiles::kScript;
using runfiles::kStatistics;
constexpr const char* kOutput = "stdout"; // the interpreter's and simulator's own output
constexpr const char* kErrors = "stderr"; // their error messages
constexpr const char* kResult = "result"; // written last, under a temporary name first
} // namespace runfolder
