// What sim-tolva's model does inline in translated code. At depth 1 with loads keyed by
// register, a load is value-local when its destination register already holds the value
// loaded (RegisterLocalityModel::OnLoad's depth-1 case), which is a compare. Deeper, every
// register's history lies at an address fixed for the run, so a write whose value is its
// register's most recent costs a compare; a history of 2 to 16 values records the others in
// code emitted once (RecencyCode.h), and only the rest call the model. Loads keyed by data
// address find their history in the table inline, and call the model when it is not there, or
// as a register's history does. Translated code counts value-local loads in the
// model's register; the model takes them in after every slice.
#pragma once

#include "sim/jit/ModelProbe.h"

namespace sim {

class RegisterLocalityModel;

class RegisterLocalityProbe final : public ModelProbe {
public:
    explicit RegisterLocalityProbe(RegisterLocalityModel& model) : model_(model) {}

    bool EmitLoad(ProbeSite& site) const override;
    bool EmitAlu(ProbeSite& site) const override;
    void EmitSharedCode(x86::Emitter& out) const override;
    uint64_t* RegisterHome() const override;
    void AfterSlice() const override;

private:
    void EmitLoadByAddress(ProbeSite& site) const;
    // A write of Value() to the destination's history, which counts a value-local load when
    // load is true.
    void EmitRegisterRecord(ProbeSite& site, bool load) const;

    RegisterLocalityModel& model_;
    // The record of a register's history of 2 to 16 values (RecencyCode.h), or null where the C++
    // records.
    mutable const uint8_t* plainRecord_ = nullptr;
};

} // namespace sim
