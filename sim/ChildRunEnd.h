// How a simulator process that a guest's fork made ends: as the guest's child ends, by its
// exit status or by the signal that ended it, with no statistics file and none of the
// simulator's notes; only a run that went wrong in the simulator says why.
#pragma once

#include "sim/interp/Interpreter.h"

#include <string>

namespace sim {

// Answers the exit status, or does not return when the child ends by a signal.
int EndChildRun(const RunResult& run, const std::string& simulatorName);

} // namespace sim
