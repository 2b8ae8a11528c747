// What sim-narup's model does inline in translated code. A static instruction's history lies
// at an address fixed for the run (InstructionHistories keeps it there). At depth 1,
// ValueHistory::Record for a computation, and for a load keyed by instruction, is a compare
// and two stores; deeper, a value that is the history's most recent costs a compare, a history
// of 2 to 16 values records the others in code emitted once (RecencyCode.h), and only the rest
// call the model. Loads keyed by data address find their history in the table inline, and call
// the model when it is not there, or as an instruction's history does.
// Translated code counts in the model's register, in fields of kFieldBits that a slice cannot
// overflow: value-local computations (the lowest, the most frequent, needs no shift),
// computations, and value-local loads.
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
    void EmitSharedCode(x86::Emitter& out) const override;
    uint64_t* RegisterHome() const override;
    void AfterSlice() const override;

private:
    // The depth-1 history check of the value at site, counted by adding the outcome shifted by
    // localShift, and amount, to the model's register.
    void EmitHistoryCheck(ProbeSite& site, uint8_t localShift, int32_t amount) const;
    ValueHistory* HistoryOf(ProbeSite& site) const;

    InstructionLocalityModel& model_;
    // The record of an instruction's history of 2 to 16 values (RecencyCode.h), or null where the
    // C++ records.
    mutable const uint8_t* plainRecord_ = nullptr;
};

} // namespace sim
