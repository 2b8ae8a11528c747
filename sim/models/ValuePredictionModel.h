// sim-zemlo's model for the predictors after the 1996 table (-predictor stride, 2delta, fcm,
// dfcm, vtage; lvp stays LoadValuePredictionModel, with its inline code): a PredictionTable
// of -lvpt entries, each with its 2-bit classification counter and, with the predictor, its
// predictor state. Each load reads its class from its entry's counter, asks the predictor
// for its value and moves the counter up or down by whether that value was right, as the
// 1996 table does; so its statistics mean what they mean there.
//
// Translated code finds a load's entry inline where it can and calls the predictor for it
// directly, or, in an associative table keyed by instruction, goes through code shared by
// every load that also takes entries over and predicts stride and 2delta, and fcm and dfcm
// of order up to 16, inline (ValuePredictionProbe); vtage's branch history is shifted inline
// at every conditional branch.
#pragma once

#include "sim/interp/CodeCache.h"
#include "sim/isa/DecodedInstruction.h"
#include "sim/jit/ModelProbe.h"
#include "sim/models/EngineModel.h"
#include "sim/models/PredictionOutcomes.h"
#include "sim/models/ValuePredictionProbe.h"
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
    const uint64_t* LoadOutcomes() const { return outcomes_.Sums(); }

    ModelEvents Watches() const { return {true, false, false, branchHistory_ != nullptr}; }
    const ModelProbe& Probe() const { return probe_; }

    // The interpreter's hooks.
    void OnLoad(DecodedInstruction* d, uint64_t pc, uint64_t address, unsigned, uint64_t value,
                uint64_t) {
        bool taken = false;
        const uint32_t entry = table_.EntryOf(d, pc, address, taken);
        if (taken)
            predictor_->Forget(entry);
        predictAt_(this, entry, value, pc);
    }
    [[gnu::always_inline]] void OnAlu(DecodedInstruction*, uint64_t, unsigned, uint64_t) {}
    [[gnu::always_inline]] void OnWrite(unsigned, uint64_t) {}
    // The interpreter tells every model of every branch.
    void OnBranch(bool taken) {
        if (branchHistory_)
            *branchHistory_ = (*branchHistory_ << 1) | (taken ? 1 : 0);
    }

    // predictAt(model, entry, value, pc): the prediction for the load at pc through its entry,
    // known to hold the load's key, of value; the counter moves on and the outcome is counted.
    // The predictor's own, so that the call to it is direct. touchAndPredictAt: the same, the
    // associative entry made the most recent first, as the hook's search makes it.
    // forgetAndPredictAt: the same for an entry just taken over by the load's key, whose
    // predictor state is forgotten first.
    using PredictAt = void (*)(void*, uint64_t, uint64_t, uint64_t);

private:
    friend class ValuePredictionProbe;
    template <class Predictor> struct Calls;

    // A load keyed by instruction whose code cache word (at word) names no entry of its key,
    // as the shared code of an associative table finds it (ValuePredictionProbe): the hook's
    // search or allocation, from the word.
    static void PredictMissedInstruction(void* model, uint64_t word, uint64_t value, uint64_t pc);
    // The same for a load keyed by data address that the key map lacks, in a table not yet
    // full: the hook's allocation.
    static void PredictMissedAddress(void* model, uint64_t address, uint64_t value, uint64_t pc);

    template <class Predictor>
    [[gnu::always_inline]] void Predict(uint32_t entry, uint64_t pc, uint64_t value) {
        uint8_t& counter = table_.Counter(entry);
        auto& predictor = static_cast<Predictor&>(*predictor_);
        const unsigned c = counter;
        const bool correct = predictor.PredictAndLearn(entry, pc, value);
        outcomes_.Count(entry, c * 2u + correct);
        counter = NextClassCounter(c * 2u + correct);
    }

    // Makes the predictor settings name, with its calls.
    void MakePredictor(const ModelSettings& settings);

    const std::string name_;
    PredictionTable table_;
    std::unique_ptr<ValuePredictor> predictor_;
    PredictAt predictAt_ = nullptr, touchAndPredictAt_ = nullptr, forgetAndPredictAt_ = nullptr;
    uint64_t* branchHistory_ = nullptr;
    OutcomeCounts outcomes_; // loads by counter * 2 + correct
    ValuePredictionProbe probe_{*this};
};

} // namespace sim
