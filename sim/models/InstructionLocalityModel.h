// sim-narup's model, value locality on instructions (after Lipasti, Wilkerson and Shen, "Value
// Locality and Load Value Prediction", 1996): every static load and every static ALU
// instruction has its own value history, and is value-local when its result is in it. With
// -memaddr 1 loads are keyed by their data address instead; ALU instructions keep theirs.
#pragma once

#include "sim/models/AddressHistoryTable.h"
#include "sim/isa/DecodedInstruction.h"
#include "sim/models/InstructionHistories.h"
#include "sim/models/SimulationModel.h"
#include "sim/jit/TranslationPlan.h"

#include <memory>

namespace sim {

class InstructionLocalityModel final : public SimulationModel {
public:
    explicit InstructionLocalityModel(const SimOptions& options);

    RunResult Run(Interpreter& interpreter, uint64_t maxInstructions) override;
    void ReportStatistics(StatisticsWriter& statistics) const override;

    // At depth 1 translated code keeps an instruction's history inline, at this address, and
    // hands over what it counted.
    ValueHistory* InlineHistory(DecodedInstruction* d, uint64_t pc) {
        return &instructions_.Of(d, pc);
    }
    void AddInlineCounts(uint64_t alus, uint64_t localAlus, uint64_t localLoads) {
        alus_[0] += alus - localAlus;
        alus_[1] += localAlus;
        localLoads_ += localLoads;
    }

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

private:
    TranslationPlan Plan() const;

    const uint32_t depth_;
    HistoryArena arena_;
    InstructionHistories instructions_;
    std::unique_ptr<AddressHistoryTable> addresses_; // -memaddr 1
    uint64_t loads_ = 0;
    uint64_t localLoads_ = 0;
    uint64_t alus_[2] = {}; // ALU instructions not value-local, and value-local
};

} // namespace sim
