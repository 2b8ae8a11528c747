/*
 * Sums the four copies of a table's outcome counts, and turns eight outcome counts, indexed
 * counter * 2 + correct, into the reported statistics. Each statistic is a sum over a fixed set of
 * indices: odd indices are correct predictions, and indices 4 to 7 are loads whose counter was 2
 * or 3. ReportPredictionOutcomes gives the classification view of these counts, and
 * ReportSpeculation the speculation view.
 */
#include "sim/models/PredictionOutcomes.h"

#include <algorithm>
#include <iterator>

namespace sim {

const OutcomeCounts::ByOutcome& OutcomeCounts::Sums() const {
    // Each call rebuilds sums_ from the copies, so it includes counts added since the last call;
    // the reference it returns points at sums_, which the next call overwrites.
    for (unsigned outcome = 0; outcome < 8; ++outcome) {
        sums_[outcome] = 0;
        for (const auto& copy : copies_)
            sums_[outcome] += copy[outcome];
    }
    return sums_;
}

void OutcomeCounts::Clear() {
    // Only the copies are zeroed; sums_ keeps its old values until Sums recomputes them.
    for (auto& copy : copies_)
        std::fill(std::begin(copy), std::end(copy), 0);
}

void ReportPredictionOutcomes(StatisticsSink& statistics, const uint64_t (&outcomes)[8],
                              uint64_t loads) {
    const uint64_t* o = outcomes; // o[counter * 2 + correct]
    const uint64_t correct = o[1] + o[3] + o[5] + o[7];
    const uint64_t classifiedPredictable = o[4] + o[5] + o[6] + o[7];
    const uint64_t classifiedConstant = o[6] + o[7];
    const uint64_t correctClassifiedPredictable = o[5] + o[7];
    const uint64_t wrongClassifiedUnpredictable = o[0] + o[2];
    // Every load outside o[4..7] counts as unpredictable; for example, loads 10 with o[4..7]
    // summing to 7 gives 3.
    const uint64_t unpredictable = loads - classifiedPredictable;
    // With loads 10 and correct 6, wrong is 4.
    const uint64_t wrong = loads - correct;
    // The window reads the block of four as it stands: the value of the last follows the
    // second "unpredictable" after classifiedUnpred.
    statistics.AddPercent("valuePrediction", correct, loads,
                          "% of loads whose value was predicted correctly");
    statistics.AddPercent("classifiedPred", classifiedPredictable, loads,
                          "% of loads classified predictable or constant");
    statistics.AddPercent("classifiedUnpred", unpredictable, loads,
                          "% of loads classified unpredictable");
    // Divides by wrong rather than by loads: the share of mispredicted loads whose counter was 0
    // or 1.
    statistics.AddPercent("unpredictable", wrongClassifiedUnpredictable, wrong,
                          "% of mispredicted loads that were classified as such");
    statistics.Add("valuePrediction_count", correct, "loads predicted correctly");
    statistics.Add("classifiedPred_count", classifiedPredictable,
                   "loads classified predictable or constant");
    statistics.Add("classifiedUnpred_count", unpredictable, "loads not classified predictable");
    statistics.Add("unpredictable_count", wrongClassifiedUnpredictable,
                   "mispredicted loads that the counter had foreseen");
    statistics.AddPercent("classifiedConst", classifiedConstant, loads,
                          "% of loads classified constant");
    statistics.Add("classifiedConst_count", classifiedConstant, "loads classified constant");
    statistics.AddPercent("classifiedPredCorrect", correctClassifiedPredictable,
                          classifiedPredictable,
                          "% of loads classified predictable or constant whose prediction was "
                          "correct");
    statistics.Add("classifiedPredCorrect_count", correctClassifiedPredictable,
                   "correct predictions of loads classified predictable or constant");
}

void ReportSpeculation(StatisticsSink& statistics, const std::string& predictor,
                       const uint64_t (&outcomes)[8], uint64_t loads) {
    const uint64_t* o = outcomes;
    const uint64_t speculated = o[4] + o[5] + o[6] + o[7];
    // Only counters 2 and 3 speculate, so coverage and accuracy share the numerator o[5] + o[7]
    // and differ only in the denominator.
    const uint64_t correctlySpeculated = o[5] + o[7];
    statistics.Add("predictor", predictor, "the value predictor measured");
    statistics.AddPercent("vp_coverage", correctlySpeculated, loads,
                          "% of loads speculated on with the right value");
    statistics.AddPercent("vp_accuracy", correctlySpeculated, speculated,
                          "% of speculated loads whose value was right");
    statistics.Add("vp_coverage_count", correctlySpeculated, "loads speculated on correctly");
    // The same count as vp_coverage_count, reported under the accuracy name.
    statistics.Add("vp_accuracy_count", correctlySpeculated, "loads speculated on correctly");
}

} // namespace sim
