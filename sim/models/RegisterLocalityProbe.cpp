#include "sim/models/RegisterLocalityProbe.h"

#include "sim/models/RegisterLocalityModel.h"

namespace sim {

using namespace x86;

bool RegisterLocalityProbe::Inline() const {
    return model_.depth_ == 1 && !model_.addresses_;
}

uint64_t* RegisterLocalityProbe::RegisterHome() const {
    return Inline() ? &model_.inlineLocalLoads_ : nullptr;
}

void RegisterLocalityProbe::AfterSlice() const {
    model_.localLoads_ += model_.inlineLocalLoads_;
    model_.inlineLocalLoads_ = 0;
}

bool RegisterLocalityProbe::EmitLoad(ProbeSite& site) const {
    if (!Inline())
        return false;
    Emitter& out = site.Out();
    out.AluRegReg(kXor, RCX, RCX, false);
    if (site.Destination() == kDiscardRegister)
        out.AluRegImm(kCmp, site.Value(), 0); // x0's history is {0}
    else
        out.AluRegMem(kCmp, site.Value(), site.RegisterFile(),
                      site.RegisterOffset(site.Destination()));
    out.SetCond(E, RCX);
    site.Count(RCX, 0, 0);
    site.StoreResult();
    return true;
}

} // namespace sim
