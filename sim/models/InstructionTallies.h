// What a tallied run (SimulationModel::RunTallied) counts for each static load and each static
// computation: how often it ran, and how often each of the model's outcomes came of it. The
// outcomes are the model's own: a value-local one for the locality models (outcomes[0]), and
// the (class, correct) pairs of the prediction model (outcomes[counter * 2 + correct]).
#pragma once

#include <cstdint>
#include <unordered_map>

namespace sim {

struct InstructionTally {
    static constexpr unsigned kMaxOutcomes = 8;
    uint64_t executions = 0;
    uint64_t outcomes[kMaxOutcomes] = {};
};

class InstructionTallies {
public:
    using Table = std::unordered_map<uint64_t, InstructionTally>; // by pc

    Table& Loads() { return loads_; }
    Table& Computations() { return computations_; }
    const Table& Loads() const { return loads_; }
    const Table& Computations() const { return computations_; }

private:
    Table loads_, computations_;
};

} // namespace sim
