// sim-tolva's model, value locality on registers (after Tullsen and Seng, "Storageless Value
// Prediction Using Prior Register Values", 1999): every write to a register updates that
// register's history, and a load is value-local when the value it loads is in its destination
// register's history. With -memaddr 1 loads are keyed by their data address instead.
#pragma once

#include "sim/isa/DecodedInstruction.h"
#include "sim/models/AddressHistoryTable.h"
#include "sim/models/EngineModel.h"
#include "sim/models/RegisterLocalityProbe.h"
#include "sim/models/ValueHistory.h"

#include <memory>

namespace sim {

class RegisterLocalityModel;
extern template class EngineModel<RegisterLocalityModel>;

class RegisterLocalityModel final : public EngineModel<RegisterLocalityModel> {
public:
    explicit RegisterLocalityModel(const ModelSettings& settings);

    void Start(const Hart& hart) override;
    void ReportStatistics(StatisticsSink& statistics) const override;
    void ResetCounts() override;

    // The counters a tallied run reads (TallyingModel.h): value-local loads.
    static constexpr unsigned kLoadOutcomes = 1, kComputationOutcomes = 0;
    const uint64_t* LoadOutcomes() const { return &localLoads_; }
    const uint64_t* ComputationOutcomes() const { return nullptr; }

    // What translated code tells the model, and what it does inline (RegisterLocalityProbe).
    ModelEvents Watches() const;
    const ModelProbe& Probe() const { return probe_; }

    // The interpreter's hooks.
    [[gnu::always_inline]] void OnLoad(DecodedInstruction*, uint64_t, uint64_t address,
                                       unsigned reg, uint64_t value, uint64_t old) {
        bool local;
        if (addresses_)
            local = addresses_->HistoryOf(address).Record(value, depth_, arena_);
        else if (reg == kDiscardRegister)
            local = value == 0; // x0's history is {0}, and a load does not change it
        else if (depth_ == 1)
            local = value == old; // the register's one remembered value is its content
        else
            local = registers_[reg].Record(value, depth_, arena_);
        localLoads_ += local;
    }
    [[gnu::always_inline]] void OnAlu(DecodedInstruction*, uint64_t, unsigned reg, uint64_t value) {
        OnWrite(reg, value);
    }
    [[gnu::always_inline]] void OnWrite(unsigned reg, uint64_t value) {
        if (tracksWrites_ && reg != kDiscardRegister)
            registers_[reg].Record(value, depth_, arena_);
    }

    // What translated code calls when its inline check does not settle a record
    // (RegisterLocalityProbe): the history is a register's, or the address a load's.
    static void RecordWrite(void* model, uint64_t history, uint64_t value) {
        auto& m = *static_cast<RegisterLocalityModel*>(model);
        reinterpret_cast<ValueHistory*>(history)->Record(value, m.depth_, m.arena_);
    }
    static void RecordLoad(void* model, uint64_t history, uint64_t value) {
        auto& m = *static_cast<RegisterLocalityModel*>(model);
        m.localLoads_ +=
            reinterpret_cast<ValueHistory*>(history)->Record(value, m.depth_, m.arena_);
    }
    static void RecordLoadByAddress(void* model, uint64_t address, uint64_t value) {
        auto& m = *static_cast<RegisterLocalityModel*>(model);
        m.localLoads_ += m.addresses_->HistoryOf(address).Record(value, m.depth_, m.arena_);
    }

private:
    friend class RegisterLocalityProbe;

    const uint32_t depth_;
    // With a depth of 1 a register's history is its content, which the load hook is handed:
    // only deeper histories are kept, and only when loads are keyed by register.
    const bool tracksWrites_;
    HistoryArena arena_;
    ValueHistory registers_[65] = {};                // numbered as the loop numbers registers
    std::unique_ptr<AddressHistoryTable> addresses_; // -memaddr 1
    uint64_t localLoads_ = 0;
    uint64_t inlineLocalLoads_ = 0; // counted by translated code (RegisterLocalityProbe)
    RegisterLocalityProbe probe_{*this};
};

} // namespace sim
