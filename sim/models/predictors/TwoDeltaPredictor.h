// 2delta: the entry keeps the last value L, the stride S1 it predicts with and the last delta
// S2. It predicts L + S1; then, with d = v - L, S1 takes d only when d = S2 (the same delta
// twice in a row), S2 = d and L = v (all modulo 2^64). A single odd delta in a run of equal
// ones thus costs one misprediction, not two. After an entry's first load, L = v and
// S1 = S2 = 0.
#pragma once

#include "sim/models/ZeroedArray.h"
#include "sim/models/predictors/ValuePredictor.h"

namespace sim {

class TwoDeltaPredictor final : public ValuePredictor {
public:
    explicit TwoDeltaPredictor(uint64_t entries) : entries_(entries) {}

    bool PredictAndLearn(uint32_t entry, uint64_t, uint64_t value) override {
        State& s = entries_[entry];
        const bool correct = s.used & (s.last + s.stride == value);
        if (s.used) {
            const uint64_t delta = value - s.last;
            if (delta == s.lastDelta)
                s.stride = delta;
            s.lastDelta = delta;
        }
        s.last = value;
        s.used = true;
        return correct;
    }
    void Forget(uint32_t entry) override { entries_[entry] = {}; }

    struct State {
        uint64_t last;      // L
        uint64_t stride;    // S1
        uint64_t lastDelta; // S2
        bool used;
    };
    // The states by entry, where the shared code of an associative table predicts inline
    // (StrideCode.h).
    State* States() { return entries_.data(); }

private:
    ZeroedArray<State> entries_;
};

} // namespace sim
