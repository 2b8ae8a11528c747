// What sim-zemlo's model does inline in translated code (LoadValuePredictionModel::OnLoad,
// line by line):
//  - a direct-mapped table: a load's entry is fixed for the run when keyed by instruction, and
//    an index away when keyed by data address (a mask, or for a table whose size is not a
//    power of two a multiply by its reciprocal);
//  - an associative table: the code cache's word for the load names its entry (plus one), or,
//    keyed by data address, the key map's home slot for the address names one; when that
//    entry's key is the load's, the same, and the entry becomes the most recent in the queue of
//    uses, whose next position lives in the model's register (so that a hit's use does not
//    wait on the last one's store); otherwise the model's C++, which finds or allocates it.
//    This code is shared by every load of the run (EmitSharedCode): a load's own code is the
//    value's store, its pc and word in two registers and a direct call (about 25 bytes), so
//    that a program with many static loads keeps its translated code in the processor's caches.
// At the entry, at depth 1, the outcome (counter * 2 + correct) is counted, the counter moves
// on and the one-value history takes the value. Deeper, a value that is the history's most
// recent is a correct prediction that leaves the history as it is, counted inline; any other
// goes to the model's prediction for the entry, which for an associative table makes the entry
// the most recent first.
#pragma once

#include "sim/jit/ModelProbe.h"

#include <vector>

namespace sim {

class LoadValuePredictionModel;

class LoadValuePredictionProbe final : public ModelProbe {
public:
    explicit LoadValuePredictionProbe(LoadValuePredictionModel& model) : model_(model) {}

    bool EmitLoad(ProbeSite& site) const override;
    void EmitSharedCode(x86::Emitter& out) const override;
    uint64_t* RegisterHome() const override;
    bool HooksUseRegister() const override { return true; }

private:
    void EmitAssociative(ProbeSite& site) const;
    void EmitEntryOfAddress(ProbeSite& site) const;
    void EmitFoundEntry(x86::Emitter& out, const std::vector<uint8_t*>& toTouch) const;
    void EmitCountsCopyOfRcx(x86::Emitter& out, x86::Reg to) const;
    void EmitTakeover(x86::Emitter& out, std::vector<uint8_t*>& toTouch) const;
    void EmitAddressTakeover(x86::Emitter& out, std::vector<uint8_t*>& toTouch) const;
    void EmitLeastRecentlyUsed(x86::Emitter& out) const;
    uint8_t* EmitVictimOfAFullTable(x86::Emitter& out) const;
    void EmitEntryTakenOver(x86::Emitter& out, x86::Reg key) const;
    void EmitEntryOfSlotAtRax(x86::Emitter& out) const;
    void EmitEntryOfR9(x86::Emitter& out) const;
    // The prediction for the entry whose address is in rdi, of value, counted in the copy of
    // the counts at rsi; the paths it leaves to the model's C++ are added to unsettled.
    void EmitPredictionAtRdi(x86::Emitter& out, x86::Reg value,
                             std::vector<uint8_t*>& unsettled) const;
    void EmitOneValuePredictionAtRdi(x86::Emitter& out, x86::Reg value) const;
    void EmitOutcomeOfRax(x86::Emitter& out) const;

    LoadValuePredictionModel& model_;
    // The shared code of an associative table's loads (EmitSharedCode), by key.
    mutable const uint8_t* byInstructionCode_ = nullptr;
    mutable const uint8_t* byAddressCode_ = nullptr;
    // A direct-mapped table keyed by data address whose size is not a power of two: the
    // reciprocal its loads' code multiplies by (table_code::EmitRemainder), set as they are
    // translated.
    mutable uint64_t reciprocal_ = 0;
};

} // namespace sim
