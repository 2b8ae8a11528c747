// sim-narup's model, value locality on instructions (after Lipasti, Wilkerson and Shen, "Value
// Locality and Load Value Prediction", 1996): every static load and every static ALU
// instruction has its own value history, and is value-local when its result is in it. With
// -memaddr 1 loads are keyed by their data address instead; ALU instructions keep theirs.
#pragma once

#include "sim/isa/DecodedInstruction.h"
#include "sim/models/AddressHistoryTable.h"
#include "sim/models/EngineModel.h"
#include "sim/models/InstructionHistories.h"
#include "sim/models/InstructionLocalityProbe.h"

#include <memory>

namespace sim {

class InstructionLocalityModel;
extern template class EngineModel<InstructionLocalityModel>;

class InstructionLocalityModel final : public EngineModel<InstructionLocalityModel> {
public:
    explicit InstructionLocalityModel(const ModelSettings& settings);

    void ReportStatistics(StatisticsSink& statistics) const override;
    void ResetCounts() override;

    // The counters a tallied run reads (TallyingModel.h): value-local loads; computations not
    // value-local and value-local.
    static constexpr unsigned kLoadOutcomes = 1, kComputationOutcomes = 2;
    const uint64_t* LoadOutcomes() const { return &localLoads_; }
    const uint64_t* ComputationOutcomes() const { return alus_; }

    // What translated code tells the model, and what it does inline (InstructionLocalityProbe).
    ModelEvents Watches() const { return {true, true, false}; }
    const ModelProbe& Probe() const { return probe_; }

    // The interpreter's hooks.
    [[gnu::always_inline]] void OnLoad(DecodedInstruction* d, uint64_t pc, uint64_t address,
                                       unsigned, uint64_t value, uint64_t) {
        ValueHistory& history =
            addresses_ ? addresses_->HistoryOf(address) : instructions_.Of(d, pc);
        localLoads_ += history.Record(value, depth_, arena_);
    }
    [[gnu::always_inline]] void OnAlu(DecodedInstruction* d, uint64_t pc, unsigned reg,
                                      uint64_t value) {
        if (reg == kDiscardRegister)
            return; // a nop or a hint computes nothing that is kept
        ++alus_[instructions_.Of(d, pc).Record(value, depth_, arena_)];
    }
    [[gnu::always_inline]] void OnWrite(unsigned, uint64_t) {}

    // What translated code calls when its inline check does not settle a record
    // (InstructionLocalityProbe): the history is an instruction's, or the address a load's.
    static void RecordLoad(void* model, uint64_t history, uint64_t value) {
        auto& m = *static_cast<InstructionLocalityModel*>(model);
        m.localLoads_ +=
            reinterpret_cast<ValueHistory*>(history)->Record(value, m.depth_, m.arena_);
    }
    static void RecordAlu(void* model, uint64_t history, uint64_t value) {
        auto& m = *static_cast<InstructionLocalityModel*>(model);
        ++m.alus_[reinterpret_cast<ValueHistory*>(history)->Record(value, m.depth_, m.arena_)];
    }
    static void RecordLoadByAddress(void* model, uint64_t address, uint64_t value) {
        auto& m = *static_cast<InstructionLocalityModel*>(model);
        m.localLoads_ += m.addresses_->HistoryOf(address).Record(value, m.depth_, m.arena_);
    }

private:
    friend class InstructionLocalityProbe;

    const uint32_t depth_;
    HistoryArena arena_;
    InstructionHistories instructions_;
    std::unique_ptr<AddressHistoryTable> addresses_; // -memaddr 1
    uint64_t localLoads_ = 0;
    uint64_t alus_[2] = {};     // ALU instructions not value-local, and value-local
    uint64_t inlineCounts_ = 0; // counted by translated code (InstructionLocalityProbe)
    InstructionLocalityProbe probe_{*this};
};

} // namespace sim
