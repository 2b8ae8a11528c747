// What sim-tolva's model does inline in translated code: at depth 1 with loads keyed by
// register, a load is value-local when its destination register already holds the value
// loaded (RegisterLocalityModel::OnLoad's depth-1 case), which is a compare; translated code
// counts those loads in the model's register and the model takes them in after every slice.
#pragma once

#include "sim/jit/ModelProbe.h"

namespace sim {

class RegisterLocalityModel;

class RegisterLocalityProbe final : public ModelProbe {
public:
    explicit RegisterLocalityProbe(RegisterLocalityModel& model) : model_(model) {}

    bool EmitLoad(ProbeSite& site) const override;
    uint64_t* RegisterHome() const override;
    void AfterSlice() const override;

private:
    bool Inline() const;

    RegisterLocalityModel& model_;
};

} // namespace sim
