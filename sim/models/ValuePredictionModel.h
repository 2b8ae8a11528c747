// sim-zemlo's model for the predictors after the 1996 table (-predictor stride, 2delta, fcm,
// dfcm, vtage; lvp stays LoadValuePredictionModel, with its inline code): a PredictionTable
// of -lvpt entries, each with its 2-bit classification counter and, with the predictor, its
// predictor state. Each load reads its class from its entry's counter, asks the predictor
// for its value and moves the counter up or down by whether that value was right, as the
// 1996 table does; so its statistics mean what they mean there.
//
// Every load goes through the model's hook (the probe has no inline code); vtage also hears
// the conditional branches.
#pragma once

#include "sim/interp/CodeCache.h"
#include "sim/isa/DecodedInstruction.h"
#include "sim/jit/ModelProbe.h"
#include "sim/models/EngineModel.h"
#include "sim/models/PredictionOutcomes.h"
#include "sim/models/predictors/PredictionTable.h"
#include "sim/models/predictors/ValuePredictor.h"

#include <memory>
#include <string>

namespace sim {

class ValuePredictionModel;
extern template class EngineModel<ValuePredictionModel>;

class ValuePredictionModel final : public EngineModel<ValuePredictionModel> {
public:
    // settings.predictor names one of stride, 2delta, fcm, dfcm, vtage.
    explicit ValuePredictionModel(const ModelSettings& settings);

    void ReportStatistics(StatisticsSink& statistics) const override;
    void ResetCounts() override;

    // What a per-load report reads (TallyingModel.h): the loads by outcome.
    static constexpr unsigned kLoadOutcomes = 8, kComputationOutcomes = 0;
    const uint64_t* LoadOutcomes() const { return outcomes_; }

    ModelEvents Watches() const { return {true, false, false, predictor_->WatchesBranches()}; }
    const ModelProbe& Probe() const { return probe_; }

    // The interpreter's hooks.
    void OnLoad(DecodedInstruction*, uint64_t pc, uint64_t address, unsigned, uint64_t value,
                uint64_t) {
        bool taken = false;
        const uint32_t entry = table_.EntryOf(pc, address, taken);
        if (taken)
            predictor_->Forget(entry);
        uint8_t& counter = table_.Counter(entry);
        const unsigned outcome = counter * 2u + predictor_->PredictAndLearn(entry, pc, value);
        ++outcomes_[outcome];
        counter = kNextClassCounter[outcome];
    }
    [[gnu::always_inline]] void OnAlu(DecodedInstruction*, uint64_t, unsigned, uint64_t) {}
    [[gnu::always_inline]] void OnWrite(unsigned, uint64_t) {}
    void OnBranch(bool taken) {
        if (watchesBranches_)
            predictor_->OnBranch(taken);
    }

private:
    const std::string name_;
    PredictionTable table_;
    std::unique_ptr<ValuePredictor> predictor_;
    const bool watchesBranches_;
    uint64_t outcomes_[8] = {}; // loads by counter * 2 + correct
    HooksOnlyProbe probe_;
};

} // namespace sim
