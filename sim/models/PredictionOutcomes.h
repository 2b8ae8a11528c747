// What every load value predictor of sim-zemlo reports: its loads counted by the 2-bit
// classification counter they found (0 and 1 unpredictable, 2 predictable, 3 constant) and
// whether the predictor's value was right, as outcome = counter * 2 + correct. The counter
// then counts up on a correct value and down on a wrong one, saturating at 0 and 3.
#pragma once

#include "sim/models/SimulationModel.h"

#include <cstdint>
#include <string>

namespace sim {

// The counter after a load, by its outcome.
inline constexpr uint8_t kNextClassCounter[8] = {0, 1, 0, 2, 1, 3, 2, 3};

// The same from a constant in a register: neither a load that waits on the outcome nor a
// branch on it, which mispredicts as often as the predictor does.
[[gnu::always_inline]] inline unsigned NextClassCounter(unsigned outcome) {
    constexpr unsigned kPacked = [] {
        unsigned packed = 0;
        for (unsigned i = 0; i < 8; ++i)
            packed |= unsigned{kNextClassCounter[i]} << (2 * i);
        return packed;
    }();
    return (kPacked >> (2 * outcome)) & 3;
}

// The loads of a table counted by outcome, in four copies: loads in a row that add to
// different copies need not wait for each other's stores (a chain through memory that cost
// more than the prediction itself). Which copy a load adds to matters not, as long as loads
// of different static instructions tend to differ: the copies are summed when read.
class OutcomeCounts {
public:
    [[gnu::always_inline]] void Count(uint64_t spread, unsigned outcome) {
        ++copies_[spread & (kCopies - 1)][outcome];
    }
    // Copy (spread mod 4), for translated code to add to.
    uint64_t* Copy(uint64_t spread) { return copies_[spread & (kCopies - 1)]; }

    using ByOutcome = uint64_t[8];
    // The sums, by outcome.
    const ByOutcome& Sums() const;
    void Clear();

    // The copies lie one after another (shared code finds copy i at Copy(0) + i * 64).
    static constexpr unsigned kCopies = 4;

private:
    ByOutcome copies_[kCopies] = {};
    mutable uint64_t sums_[8] = {};
};

// The 1996 table's statistics (valuePrediction, classifiedPred, ...), outcomes[counter * 2 +
// correct] of loads loads.
void ReportPredictionOutcomes(StatisticsSink& statistics, const uint64_t (&outcomes)[8],
                              uint64_t loads);

// The predictor's name and the speculation a modern pipeline would do: a load whose class is
// predictable or constant is speculated on (vp_coverage, vp_accuracy).
void ReportSpeculation(StatisticsSink& statistics, const std::string& predictor,
                       const uint64_t (&outcomes)[8], uint64_t loads);

} // namespace sim
