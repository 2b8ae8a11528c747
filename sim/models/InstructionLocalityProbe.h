// What sim-narup's model does inline in translated code: at depth 1 a static instruction's
// history is one value at an address fixed for the run (InstructionHistories keeps it there),
// so ValueHistory::Record's depth-1 case for a computation, and for a load keyed by
// instruction, is a compare and two stores. Translated code counts in the model's register,
// in fields of kFieldBits that a slice cannot overflow: value-local computations (the lowest,
// the most frequent, needs no shift), computations, and value-local loads.
#pragma once

#include "sim/jit/ModelProbe.h"

namespace sim {

class InstructionLocalityModel;
struct ValueHistory;

class InstructionLocalityProbe final : public ModelProbe {
public:
    static constexpr int kFieldBits = 21;
    static constexpr int kLocalAluField = 0, kAluField = kFieldBits,
                         kLocalLoadField = 2 * kFieldBits;
    static_assert(kSliceInstructions < (uint64_t{1} << kFieldBits));

    explicit InstructionLocalityProbe(InstructionLocalityModel& model) : model_(model) {}

    bool EmitLoad(ProbeSite& site) const override;
    bool EmitAlu(ProbeSite& site) const override;
    uint64_t* RegisterHome() const override;
    void AfterSlice() const override;

private:
    // The history check of the value at site, counted by adding the outcome shifted by
    // localShift, and amount, to the model's register.
    void EmitHistoryCheck(ProbeSite& site, uint8_t localShift, int32_t amount) const;

    InstructionLocalityModel& model_;
};

} // namespace sim
