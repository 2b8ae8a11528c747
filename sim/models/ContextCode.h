// The fcm and dfcm predictors' work for a load, as translated code does it in the shared code
// of a table (ValuePredictionProbe), for contexts of up to kMaxInlineOrder items (-history 1,
// the default, to 16): the C++ of their PredictAndLearn, and of Forget followed by it, line by
// line, the context hashed and the second-level slot found and written without a call. Both
// read the entry's index in r9 and the value in rdx, and keep both; they use rax, rcx, rsi,
// rdi, r8, r10 and r11.
#pragma once

#include "sim/jit/X86Emitter.h"
#include "sim/models/predictors/DfcmPredictor.h"
#include "sim/models/predictors/FcmPredictor.h"

namespace sim::context_code {

// The deepest context the code below hashes: one multiply an item, written out, so that the
// hash has no loop; deeper ones go to the predictors' C++.
constexpr uint32_t kMaxInlineOrder = 16;

// Whether the predictor's context is one the code below works.
inline bool Inline(FcmPredictor& predictor) {
    return predictor.Windows().Order() <= kMaxInlineOrder;
}
inline bool Inline(DfcmPredictor& predictor) {
    return predictor.Windows().Order() <= kMaxInlineOrder;
}

// ecx = whether the entry's prediction was the value (0 or 1); then the entry learns it.
void EmitPredictAndLearn(x86::Emitter& out, FcmPredictor& predictor);
void EmitPredictAndLearn(x86::Emitter& out, DfcmPredictor& predictor);

// The entry, just taken over by a new key, as its first load leaves it (which predicted wrong).
void EmitFirstLoad(x86::Emitter& out, FcmPredictor& predictor);
void EmitFirstLoad(x86::Emitter& out, DfcmPredictor& predictor);

} // namespace sim::context_code
