// A model seen through a tally: the interpreter's loop and the engine's hooks run this wrapper,
// which hands every event to the model and adds what came of it to the event's instruction in
// InstructionTallies. What came of it is read from the model's own counters before and after
// the event, so the model does no work of its own for a report, and a run without one pays
// nothing for it. The model's inline code is left out of a tallied run (every event goes
// through the hooks), which gives the same totals.
//
// A model offers its counters as arrays: LoadOutcomes() of kLoadOutcomes counts, and
// ComputationOutcomes() of kComputationOutcomes (0, or 2: not value-local, value-local).
//
// Included only by the files that instantiate RunWithTallies for a model.
#pragma once

#include "sim/models/InstructionTallies.h"
#include "sim/models/ModelBinding.h"

#include <algorithm>

namespace sim {

template <class Model> class TallyingModel {
public:
    static_assert(Model::kLoadOutcomes <= InstructionTally::kMaxOutcomes);

    TallyingModel(Model& model, InstructionTallies& tallies) : model_(model), tallies_(tallies) {}

    [[gnu::always_inline]] void OnLoad(DecodedInstruction* d, uint64_t pc, uint64_t address,
                                       unsigned reg, uint64_t value, uint64_t old) {
        uint64_t before[Model::kLoadOutcomes];
        std::copy_n(model_.LoadOutcomes(), Model::kLoadOutcomes, before);
        model_.OnLoad(d, pc, address, reg, value, old);
        InstructionTally& tally = tallies_.Loads()[pc];
        ++tally.executions;
        for (unsigned i = 0; i < Model::kLoadOutcomes; ++i)
            tally.outcomes[i] += model_.LoadOutcomes()[i] - before[i];
    }

    // A computation the model does not count (one writing x0, say) is not tallied either.
    [[gnu::always_inline]] void OnAlu(DecodedInstruction* d, uint64_t pc, unsigned reg,
                                      uint64_t value) {
        if constexpr (Model::kComputationOutcomes == 0) {
            model_.OnAlu(d, pc, reg, value);
        } else {
            static_assert(Model::kComputationOutcomes == 2);
            const uint64_t* counts = model_.ComputationOutcomes();
            const uint64_t other = counts[0], local = counts[1];
            model_.OnAlu(d, pc, reg, value);
            const uint64_t newLocal = counts[1] - local, total = counts[0] - other + newLocal;
            if (total == 0)
                return;
            InstructionTally& tally = tallies_.Computations()[pc];
            tally.executions += total;
            tally.outcomes[0] += newLocal;
        }
    }

    [[gnu::always_inline]] void OnWrite(unsigned reg, uint64_t value) {
        model_.OnWrite(reg, value);
    }
    [[gnu::always_inline]] void OnBranch(bool taken) { model_.OnBranch(taken); }

private:
    Model& model_;
    InstructionTallies& tallies_;
};

template <class Model>
RunResult RunWithTallies(Model& model, Interpreter& interpreter, uint64_t maxInstructions,
                         InstructionTallies& tallies) {
    TallyingModel<Model> tallying(model, tallies);
    const HooksOnlyProbe hooksOnly;
    return RunOnEngine(tallying, model.Watches(), hooksOnly, interpreter, maxInstructions);
}

} // namespace sim
