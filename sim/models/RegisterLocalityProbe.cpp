/*
 * Emits RegisterLocalityModel's inline code for each load and register write. Loads keyed by data
 * address go to history_code's address record. A load into the discard register, or any load at
 * depth 1, becomes a single compare whose outcome the site counts. Other loads, and ALU writes to
 * real registers, record into the destination register's history. The records take the
 * plainRecord_ that EmitSharedCode sets. AfterSlice moves the count that translated code keeps in
 * RegisterHome into localLoads_.
 */
#include "sim/models/RegisterLocalityProbe.h"

#include "sim/models/HistoryCode.h"
#include "sim/models/RecencyCode.h"
#include "sim/models/RegisterLocalityModel.h"

namespace sim {

using namespace x86;

uint64_t* RegisterLocalityProbe::RegisterHome() const {
    return &model_.inlineLocalLoads_;
}

void RegisterLocalityProbe::EmitSharedCode(Emitter& out) const {
    // The plain record is emitted only when the model tracks writes or keys loads by address, and
    // only at a depth recency_code handles; otherwise plainRecord_ stays null and the model
    // records.
    if ((model_.tracksWrites_ || model_.addresses_) && recency_code::Available(model_.depth_))
        plainRecord_ = recency_code::EmitPlainRecord(out, model_.depth_);
}

void RegisterLocalityProbe::AfterSlice() const {
    model_.localLoads_ += model_.inlineLocalLoads_;
    // Zeroed so that the next slice's inline counts are not added a second time.
    model_.inlineLocalLoads_ = 0;
}

bool RegisterLocalityProbe::EmitLoad(ProbeSite& site) const {
    if (model_.addresses_) {
        EmitLoadByAddress(site);
        return true;
    }
    Emitter& out = site.Out();
    if (site.Destination() == kDiscardRegister || model_.depth_ == 1) {
        // rcx is cleared before the compare because xor would clobber its flags; SetCond then
        // writes only the low byte, leaving exactly 0 or 1.
        out.AluRegReg(kXor, RCX, RCX, false);
        if (site.Destination() == kDiscardRegister)
            out.AluRegImm(kCmp, site.Value(), 0); // x0's history is {0}
        else // the register's one remembered value is its content
            out.AluRegMem(kCmp, site.Value(), site.RegisterFile(),
                          site.RegisterOffset(site.Destination()));
        out.SetCond(E, RCX);
        site.Count(RCX, 0, 0);
        // The compare has to come first, since it reads the destination's content before the
        // result is stored.
        site.StoreResult();
        return true;
    }
    EmitRegisterRecord(site, true);
    return true;
}

bool RegisterLocalityProbe::EmitAlu(ProbeSite& site) const {
    // Writes to the discard register keep no history, so only the result is stored.
    if (site.Destination() == kDiscardRegister)
        site.StoreResult();
    else
        EmitRegisterRecord(site, false);
    return true;
}

void RegisterLocalityProbe::EmitRegisterRecord(ProbeSite& site, bool load) const {
    // The load flag chooses both the outcome counted inline and the model's fallback, RecordLoad
    // or RecordWrite.
    history_code::EmitRecord(
        site, &model_.registers_[site.Destination()], true, {load ? 1u : 0u, 0},
        load ? &RegisterLocalityModel::RecordLoad : &RegisterLocalityModel::RecordWrite, &model_,
        plainRecord_);
}

void RegisterLocalityProbe::EmitLoadByAddress(ProbeSite& site) const {
    history_code::EmitAddressRecord(site, *model_.addresses_, {1, 0},
                                    &RegisterLocalityModel::RecordLoadByAddress, &model_,
                                    plainRecord_);
}

} // namespace sim
