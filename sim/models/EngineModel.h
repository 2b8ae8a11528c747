// The base of the three models: runs the program on the translating engine (or the interpreter
// alone) with the model's hooks compiled into the interpreter's loop and its probe in
// translated code, and keeps the run's loads, the denominator of every load statistic.
//
// Run is defined in ModelBinding.h, which each model's own source includes and instantiates
// this class in (the loop takes a while to compile: once per model is enough).
#pragma once

#include "sim/models/SimulationModel.h"

namespace sim {

// Defined in TallyingModel.h and instantiated for each model in a file of its own, since it
// instantiates the interpreter's loop once more.
template <class Model>
RunResult RunWithTallies(Model& model, Interpreter& interpreter, uint64_t maxInstructions,
                         InstructionTallies& tallies);

template <class Model> class EngineModel : public SimulationModel {
public:
    RunResult Run(Interpreter& interpreter, uint64_t maxInstructions) final;
    RunResult RunTallied(Interpreter& interpreter, uint64_t maxInstructions,
                         InstructionTallies& tallies) final;
    bool TalliesComputations() const final { return Model::kComputationOutcomes > 0; }

    // A conditional branch: only a model that watches branches (ModelEvents) hides this.
    [[gnu::always_inline]] void OnBranch(bool) {}

protected:
    uint64_t loads_ = 0; // loads the run retired
};

} // namespace sim
