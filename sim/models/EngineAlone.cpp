#include "sim/models/EngineAlone.h"

#include "sim/models/ModelBinding.h"

namespace sim {

RunResult RunWithoutModel(Interpreter& interpreter, uint64_t maxInstructions) {
    NoModel none;
    const HooksOnlyProbe noProbe; // it watches nothing, so translated code makes no call
    return RunOnEngine(none, ModelEvents{}, noProbe, interpreter, maxInstructions);
}

} // namespace sim
