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

// The 1996 table's statistics (valuePrediction, classifiedPred, ...), outcomes[counter * 2 +
// correct] of loads loads.
void ReportPredictionOutcomes(StatisticsSink& statistics, const uint64_t (&outcomes)[8],
                              uint64_t loads);

// The predictor's name and the speculation a modern pipeline would do: a load whose class is
// predictable or constant is speculated on (vp_coverage, vp_accuracy).
void ReportSpeculation(StatisticsSink& statistics, const std::string& predictor,
                       const uint64_t (&outcomes)[8], uint64_t loads);

} // namespace sim
