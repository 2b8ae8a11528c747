// What sim-zemlo's model for the predictors after the 1996 table (ValuePredictionModel) does
// inline in translated code: it finds a load's entry, and calls the predictor's own C++ for
// that entry directly, without the hook's search.
//  - a direct-mapped table: the entry is fixed for the run when keyed by instruction, and an
//    index away when keyed by data address (for a table of a power-of-two size);
//  - an associative table: the code cache's word for the load, or the key map's home slot for
//    its data address, names a candidate entry (TableCode.h); when its key is the load's, the
//    call makes it the most recent first; otherwise the load's hook finds or allocates it.
// A predictor that watches branches has its history shifted inline at each conditional
// branch.
#pragma once

#include "sim/jit/ModelProbe.h"

namespace sim {

class ValuePredictionModel;

class ValuePredictionProbe final : public ModelProbe {
public:
    explicit ValuePredictionProbe(ValuePredictionModel& model) : model_(model) {}

    bool EmitLoad(ProbeSite& site) const override;
    bool EmitBranch(x86::Emitter& out, bool taken) const override;

private:
    void EmitAssociative(ProbeSite& site) const;

    ValuePredictionModel& model_;
};

} // namespace sim
