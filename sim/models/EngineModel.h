// The base of the three models: runs the program on the translating engine (or the interpreter
// alone) with the model's hooks compiled into the interpreter's loop and its probe in
// translated code, and keeps the run's loads, the denominator of every load statistic.
//
// Run is defined in ModelBinding.h, which each model's own source includes and instantiates
// this class in (the loop takes a while to compile: once per model is enough).
#pragma once

#include "sim/models/SimulationModel.h"

namespace sim {

template <class Model> class EngineModel : public SimulationModel {
public:
    RunResult Run(Interpreter& interpreter, uint64_t maxInstructions) final;

    // A conditional branch: only a model that watches branches (ModelEvents) hides this.
    [[gnu::always_inline]] void OnBranch(bool) {}

protected:
    uint64_t loads_ = 0; // loads the run retired
};

} // namespace sim
