#include "sim/models/ValuePredictionModel.h"

#include "sim/models/ModelBinding.h"
#include "sim/models/predictors/DfcmPredictor.h"
#include "sim/models/predictors/FcmPredictor.h"
#include "sim/models/predictors/StridePredictor.h"
#include "sim/models/predictors/TwoDeltaPredictor.h"
#include "sim/models/predictors/VtagePredictor.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace sim {

template class EngineModel<ValuePredictionModel>;

namespace {

std::unique_ptr<ValuePredictor> MakePredictor(const ModelSettings& s) {
    const uint64_t n = s.tableEntries;
    if (s.predictor == "stride")
        return std::make_unique<StridePredictor>(n);
    if (s.predictor == "2delta")
        return std::make_unique<TwoDeltaPredictor>(n);
    if (s.predictor == "fcm")
        return std::make_unique<FcmPredictor>(n, s.history, s.secondLevelEntries);
    if (s.predictor == "dfcm")
        return std::make_unique<DfcmPredictor>(n, s.history, s.secondLevelEntries);
    if (s.predictor == "vtage")
        return std::make_unique<VtagePredictor>(n);
    throw std::invalid_argument("no value predictor named '" + s.predictor + "'");
}

} // namespace

ValuePredictionModel::ValuePredictionModel(const ModelSettings& settings)
    : name_(settings.predictor), table_(settings), predictor_(MakePredictor(settings)),
      watchesBranches_(predictor_->WatchesBranches()) {}

// The table, the predictor's state and the counters stay as the warm-up left them.
void ValuePredictionModel::ResetCounts() {
    loads_ = 0;
    table_.ResetReplacements();
    std::fill(std::begin(outcomes_), std::end(outcomes_), 0);
}

void ValuePredictionModel::ReportStatistics(StatisticsSink& statistics) const {
    ReportPredictionOutcomes(statistics, outcomes_, loads_);
    if (table_.Associative())
        statistics.Add("lvpt_replacements", table_.Replacements(),
                       "table entries taken over by another key");
    ReportSpeculation(statistics, name_, outcomes_, loads_);
}

} // namespace sim
