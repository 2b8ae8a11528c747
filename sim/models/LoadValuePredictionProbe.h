// What sim-zemlo's model does inline in translated code, at depth 1 with loads keyed by
// instruction (LoadValuePredictionModel::OnLoad, line by line):
//  - a direct-mapped table: a load's entry is fixed for the run; the outcome (counter * 2 +
//    correct) is counted, the counter moves on, the one-value history takes the value;
//  - an associative table: the code cache's word for the load names its entry (plus one);
//    when that entry's key is still the load's pc, the same, and the entry becomes the most
//    recent in the queue of uses, whose next position lives in the model's register (so that a
//    hit's use does not wait on the last one's store); when the word names no entry or another
//    key took it over, the load's hook, which finds or allocates the entry.
#pragma once

#include "sim/jit/ModelProbe.h"

namespace sim {

class LoadValuePredictionModel;

class LoadValuePredictionProbe final : public ModelProbe {
public:
    explicit LoadValuePredictionProbe(LoadValuePredictionModel& model) : model_(model) {}

    bool EmitLoad(ProbeSite& site) const override;
    uint64_t* RegisterHome() const override;
    bool HooksUseRegister() const override { return true; }

private:
    bool Inline() const;
    void EmitAssociative(ProbeSite& site) const;
    // The prediction for the entry whose address is in rdi, of the value at site.
    void EmitPredictionAtRdi(ProbeSite& site) const;

    LoadValuePredictionModel& model_;
};

} // namespace sim
