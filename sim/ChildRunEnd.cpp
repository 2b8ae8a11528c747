/*
 * Turns a guest child's run result into the way its simulator process ends: the program's exit
 * status, the signal that ended it raised again, status 0 at the instruction limit, or an error
 * line and kExitSimulationError.
 */
#include "sim/ChildRunEnd.h"

#include "sim/Simulator.h"
#include "sim/linux/ForkedChild.h"
#include "sim/linux/SignalTermination.h"

#include <cstdio>

namespace sim {

int EndChildRun(const RunResult& run, const std::string& simulatorName) {
    switch (run.stop) {
    case RunResult::Stop::Exited:
        // A signal the program sent itself ends it with StatusOfSignal and words about it.
        if (!run.message.empty() && run.exitStatus > StatusOfSignal(0))
            forkedchild::DieBySignal(run.exitStatus - StatusOfSignal(0));
        return run.exitStatus;
    case RunResult::Stop::InstructionLimit:
        return 0;
    case RunResult::Stop::Interrupted:
        forkedchild::DieBySignal(run.signal);
    case RunResult::Stop::Fault:
        if (run.fault.signal)
            forkedchild::DieBySignal(run.fault.signal);
        break;
    }
    // A fault with no signal ends here, reporting the run's message.
    std::fprintf(stderr, "%s: error: %s\n", simulatorName.c_str(), run.message.c_str());
    return kExitSimulationError;
}

} // namespace sim
