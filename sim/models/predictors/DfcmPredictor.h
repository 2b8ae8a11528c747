// dfcm (differential finite context method, after Goeman, Vandierendonck and De Bosschere
// 2001), of order k = -history: the entry keeps its last value L and its last k strides; the
// shared second-level table of -vpt2 entries holds at the hash of those strides
// (ContextWindow.h) the stride that followed them last time, and the prediction is L plus
// it. Then, with d = v - L, that slot takes d, d joins the window and L = v (modulo 2^64).
// After an entry's first load, L = v and its strides are all 0.
#pragma once

#include "sim/models/ZeroedArray.h"
#include "sim/models/predictors/ContextWindow.h"
#include "sim/models/predictors/ValuePredictor.h"

namespace sim {

class DfcmPredictor final : public ValuePredictor {
public:
    DfcmPredictor(uint64_t entries, uint32_t order, uint64_t secondLevelEntries)
        : windows_(entries, order, secondLevelEntries), entries_(entries),
          secondLevel_(secondLevelEntries) {}

    bool PredictAndLearn(uint32_t entry, uint64_t, uint64_t value) override {
        Last& last = entries_[entry];
        if (!last.used) {
            last = {value, true};
            return false;
        }
        SecondLevelSlot& slot = secondLevel_[windows_.SecondLevelIndex(entry)];
        const bool correct = slot.written & (last.value + slot.item == value);
        const uint64_t stride = value - last.value;
        slot = {stride, true};
        windows_.Push(entry, stride);
        last.value = value;
        return correct;
    }
    void Forget(uint32_t entry) override {
        windows_.Clear(entry);
        entries_[entry] = {};
    }

    struct Last {
        uint64_t value; // L
        bool used;
    };
    // Where the shared code of an associative table predicts inline (ContextCode.h).
    ContextWindow& Windows() { return windows_; }
    Last* Lasts() { return entries_.data(); }
    SecondLevelSlot* SecondLevel() { return secondLevel_.data(); }

private:
    ContextWindow windows_;
    ZeroedArray<Last> entries_;
    ZeroedArray<SecondLevelSlot> secondLevel_;
};

} // namespace sim
