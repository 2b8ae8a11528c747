// A load value predictor that lives in a PredictionTable: for each load it offers a value
// from the state of the load's entry (and whatever it shares between entries), is told the
// value the load really wrote to its register, and learns from it. Its state for an entry
// starts empty, as when a new key takes the entry over (Forget): an empty entry predicts
// wrong.
#pragma once

#include <cstdint>

namespace sim {

class ValuePredictor {
public:
    virtual ~ValuePredictor() = default;

    // Whether the prediction for the load at pc through entry was value; then learns value.
    virtual bool PredictAndLearn(uint32_t entry, uint64_t pc, uint64_t value) = 0;
    // A new key takes entry over.
    virtual void Forget(uint32_t entry) = 0;
    // Where a predictor that watches the conditional branches (only vtage) keeps their
    // directions, newest in bit 0: each branch shifts the word left by one and sets bit 0 when
    // taken (the model's hook and translated code alike). Null: it does not watch them.
    virtual uint64_t* BranchHistory() { return nullptr; }
};

} // namespace sim
