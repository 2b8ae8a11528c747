/*
 * Emits sim-narup's inline record code and folds its counts back into the model. EmitSharedCode
 * sets plainRecord_ only when RecencyCode can handle the depth. While it stays null, records that
 * miss the history's front call the model. Each site counts into inlineCounts_, and AfterSlice
 * splits that register into the model's counters and zeroes it.
 */
#include "sim/models/InstructionLocalityProbe.h"

#include "sim/models/HistoryCode.h"
#include "sim/models/InstructionLocalityModel.h"
#include "sim/models/RecencyCode.h"

#include <cstddef>

namespace sim {

using namespace x86;

uint64_t* InstructionLocalityProbe::RegisterHome() const {
    return &model_.inlineCounts_;
}

void InstructionLocalityProbe::EmitSharedCode(Emitter& out) const {
    if (recency_code::Available(model_.depth_))
        plainRecord_ = recency_code::EmitPlainRecord(out, model_.depth_);
}

void InstructionLocalityProbe::AfterSlice() const {
    const uint64_t counts = model_.inlineCounts_, mask = (uint64_t{1} << kFieldBits) - 1;
    // The computation field counts every computation, value-local or not. For 5 computations of
    // which 3 were local, it holds 5 and the local field holds 3, so alus_[0] gains 2 and alus_[1]
    // gains 3.
    const uint64_t alus = (counts >> kAluField) & mask, localAlus = counts & mask;
    model_.alus_[0] += alus - localAlus;
    model_.alus_[1] += localAlus;
    // The local-load field is the top one, so the shift alone isolates it and no mask is needed.
    model_.localLoads_ += counts >> kLocalLoadField;
    // Zeroing the register keeps each slice's counts below 2^kFieldBits, so no field carries into
    // the next.
    model_.inlineCounts_ = 0;
}

bool InstructionLocalityProbe::EmitLoad(ProbeSite& site) const {
    constexpr uint64_t kLocalLoad = uint64_t{1} << kLocalLoadField;
    if (model_.addresses_) {
        history_code::EmitAddressRecord(site, *model_.addresses_, {kLocalLoad, 0},
                                        &InstructionLocalityModel::RecordLoadByAddress, &model_,
                                        plainRecord_);
    } else if (model_.depth_ == 1) {
        EmitHistoryCheck(site, kLocalLoadField, 0);
        site.StoreResult();
    } else {
        history_code::EmitRecord(site, HistoryOf(site), true, {kLocalLoad, 0},
                                 &InstructionLocalityModel::RecordLoad, &model_, plainRecord_);
    }
    return true;
}

bool InstructionLocalityProbe::EmitAlu(ProbeSite& site) const {
    if (site.Destination() == kDiscardRegister) { // a nop or a hint computes nothing that is kept
        site.StoreResult();
    } else if (model_.depth_ == 1) {
        // The amount counts the computation whether or not it was local; the outcome lands
        // unshifted in the lowest field.
        EmitHistoryCheck(site, kLocalAluField, int32_t{1} << kAluField);
        site.StoreResult();
    } else { // a value-local computation counts as one, and as a value-local one
        constexpr uint64_t kAlu = uint64_t{1} << kAluField;
        // A local record adds kAlu + 1, counting the computation and its locality. A miss adds
        // kAlu only, so local - other is 1.
        history_code::EmitRecord(site, HistoryOf(site), true, {kAlu + 1, kAlu},
                                 &InstructionLocalityModel::RecordAlu, &model_, plainRecord_);
    }
    return true;
}

ValueHistory* InstructionLocalityProbe::HistoryOf(ProbeSite& site) const {
    return &model_.instructions_.Of(site.Instruction(), site.Pc());
}

// Local when the history holds the value (an empty one holds nothing); then it does.
void InstructionLocalityProbe::EmitHistoryCheck(ProbeSite& site, uint8_t localShift,
                                                int32_t amount) const {
    Emitter& out = site.Out();
    ValueHistory* history = HistoryOf(site);
    const int32_t front = offsetof(ValueHistory, front), size = offsetof(ValueHistory, size);
    out.MovImm(RDI, reinterpret_cast<uint64_t>(history));
    // rcx is cleared before the compare because xor overwrites the flags, and SetCond writes only
    // rcx's low byte.
    out.AluRegReg(kXor, RCX, RCX, false);
    out.AluRegMem(kCmp, site.Value(), RDI, front);
    out.SetCond(E, RCX);
    // At depth 1 size is 0 or 1, so the AND turns a match against an empty history's leftover
    // front into 0.
    out.AluRegMem(kAnd, RCX, RDI, size, false);
    site.Count(RCX, localShift, amount);
    out.MovMemReg(RDI, front, site.Value());
    out.MovMem32Imm(RDI, size, 1);
}

} // namespace sim
