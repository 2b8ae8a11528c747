// A run in SimpleScalar's phases: -fastfwd instructions on the engine with no model, then
// -warmup instructions that teach the model without being counted, then the measured run,
// which -max:inst limits. A phase that ends the program (an exit, a fault, an interruption)
// ends the run there; the program's output is complete all the same.
#pragma once

#include "sim/interp/Interpreter.h"
#include "sim/models/SimulationModel.h"

#include <cstdint>

namespace sim {

struct PhaseLimits {
    uint64_t fastForward = 0; // 0: none
    uint64_t warmUp = 0;      // 0: none
    uint64_t measured = 0;    // 0: no limit
};

struct PhasedRun {
    enum class Phase { FastForward, WarmUp, Measured };
    Phase endedIn = Phase::Measured;
    uint64_t fastForwarded = 0; // instructions run in each phase
    uint64_t warmedUp = 0;
    double measuredSeconds = 0;
    // How the run ended; its counts are the measured phase's (0 when the program ended
    // before it).
    RunResult result;
};

// Runs the program with model (null: the engine alone) as limits say. The model starts (Start)
// with the registers as the fast-forward left them; after the warm-up its counts are reset.
// tallies, when not null, tallies the measured phase by instruction (a model is needed).
PhasedRun RunInPhases(SimulationModel* model, Interpreter& interpreter, const PhaseLimits& limits,
                      InstructionTallies* tallies);

} // namespace sim
