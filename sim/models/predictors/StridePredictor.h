// stride: the entry keeps the last value L and a stride S; it predicts L + S, then learns
// S = v - L and L = v (all modulo 2^64). After an entry's first load, L = v and S = 0.
#pragma once

#include "sim/models/ZeroedArray.h"
#include "sim/models/predictors/ValuePredictor.h"

namespace sim {

class StridePredictor final : public ValuePredictor {
public:
    explicit StridePredictor(uint64_t entries) : entries_(entries) {}

    bool PredictAndLearn(uint32_t entry, uint64_t, uint64_t value) override {
        State& s = entries_[entry];
        const bool correct = s.used & (s.last + s.stride == value);
        s.stride = s.used ? value - s.last : 0;
        s.last = value;
        s.used = true;
        return correct;
    }
    void Forget(uint32_t entry) override { entries_[entry] = {}; }

    struct State {
        uint64_t last;
        uint64_t stride;
        bool used; // false: never loaded since allocated, predicts wrong
    };
    // The states by entry, where the shared code of an associative table predicts inline
    // (StrideCode.h).
    State* States() { return entries_.data(); }

private:
    ZeroedArray<State> entries_;
};

} // namespace sim
