// fcm (finite context method, after Sazeides and Smith 1997), of order k = -history: the
// entry keeps its last k values; a second-level table of -vpt2 entries, shared by all loads,
// holds at the hash of those k values (ContextWindow.h) the value that followed them last
// time, which is the prediction. Then that slot takes the load's value and the value joins
// the window. The first load of an entry only joins its window (the entry has no context
// yet, and predicts wrong).
#pragma once

#include "sim/models/ZeroedArray.h"
#include "sim/models/predictors/ContextWindow.h"
#include "sim/models/predictors/ValuePredictor.h"

namespace sim {

class FcmPredictor final : public ValuePredictor {
public:
    FcmPredictor(uint64_t entries, uint32_t order, uint64_t secondLevelEntries)
        : windows_(entries, order, secondLevelEntries), used_(entries),
          secondLevel_(secondLevelEntries) {}

    bool PredictAndLearn(uint32_t entry, uint64_t, uint64_t value) override {
        if (!used_[entry]) {
            used_[entry] = true;
            windows_.Push(entry, value);
            return false;
        }
        SecondLevelSlot& slot = secondLevel_[windows_.SecondLevelIndex(entry)];
        const bool correct = slot.written & (slot.item == value);
        slot = {value, true};
        windows_.Push(entry, value);
        return correct;
    }
    void Forget(uint32_t entry) override {
        windows_.Clear(entry);
        used_[entry] = false;
    }

    // Where the shared code of an associative table predicts inline (ContextCode.h).
    ContextWindow& Windows() { return windows_; }
    bool* Used() { return used_.data(); }
    SecondLevelSlot* SecondLevel() { return secondLevel_.data(); }

private:
    ContextWindow windows_;
    ZeroedArray<bool> used_;
    ZeroedArray<SecondLevelSlot> secondLevel_;
};

} // namespace sim
