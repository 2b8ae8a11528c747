// The stride and 2delta predictors' work for a load, as translated code does it in the shared
// code of an associative table (ValuePredictionProbe): the C++ of their PredictAndLearn, and of
// Forget followed by it, line by line. Both read the entry's index in r9 and the value in rdx,
// and keep both; they use rcx, r8, r10 and r11.
#pragma once

#include "sim/jit/X86Emitter.h"
#include "sim/models/predictors/StridePredictor.h"
#include "sim/models/predictors/TwoDeltaPredictor.h"

namespace sim::stride_code {

// ecx = whether the entry's prediction was the value (0 or 1); then the entry learns it.
void EmitPredictAndLearn(x86::Emitter& out, StridePredictor& predictor);
void EmitPredictAndLearn(x86::Emitter& out, TwoDeltaPredictor& predictor);

// The entry, just taken over by a new key, as its first load leaves it (which predicted wrong).
void EmitFirstLoad(x86::Emitter& out, StridePredictor& predictor);
void EmitFirstLoad(x86::Emitter& out, TwoDeltaPredictor& predictor);

} // namespace sim::stride_code
