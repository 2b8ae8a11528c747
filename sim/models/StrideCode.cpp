/*
 * Emits x86 code for the stride and 2delta predictors' step on one table entry. The entry's State
 * sits in the predictor's States() array. Each emitter first points r10 at the entry's State by
 * way of r9. It then either compares the prediction last + stride with rdx and learns from rdx, or
 * resets the entry for a new key. Fields are reached through offsetof, so the emitted code follows
 * the State layout.
 */
#include "sim/models/StrideCode.h"

#include <cstddef>

namespace sim::stride_code {

using namespace x86;

namespace {

// r10 = the state of the entry in r9.
template <class State> void EmitStateOfR9(Emitter& out, State* states) {
    // r10 = states + r9 * sizeof(State); for example, entry 3 of 24-byte states lies 72 bytes in.
    out.ImulRegRegImm(R10, R9, static_cast<int32_t>(sizeof(State)));
    out.MovImm(R8, reinterpret_cast<uint64_t>(states));
    out.AluRegReg(kAdd, R10, R8);
}

// ecx = used & (last + stride == value), r11 = used, of the state at r10.
template <class State> void EmitCorrect(Emitter& out) {
    out.MovRegMem(R11, R10, Field(offsetof(State, last)));
    out.AluRegMem(kAdd, R11, R10, Field(offsetof(State, stride)));
    out.AluRegReg(kXor, RCX, RCX, false);
    out.AluRegReg(kCmp, R11, RDX);
    out.SetCond(E, RCX);
    // used (0 or 1) masks the compare, so an unused entry never counts as correct; r11 keeps used
    // for the caller.
    out.MovzxByteMem(R11, R10, Field(offsetof(State, used)));
    out.AluRegReg(kAnd, RCX, R11, false);
}

// last = value, used = true.
template <class State> void EmitLastLoad(Emitter& out) {
    out.MovMemReg(R10, Field(offsetof(State, last)), RDX);
    out.MovImm(R8, 1);
    out.MovMem8Reg(R10, Field(offsetof(State, used)), R8);
}

} // namespace

void EmitPredictAndLearn(Emitter& out, StridePredictor& predictor) {
    using State = StridePredictor::State;
    EmitStateOfR9(out, predictor.States());
    EmitCorrect<State>(out);
    // stride = used ? value - last : 0, as (value - last) & -used
    out.MovRegReg(R8, RDX);
    out.AluRegMem(kSub, R8, R10, Field(offsetof(State, last)));
    // Neg turns used 1 into all ones and used 0 into zero, so the and keeps value - last or clears
    // it without a branch: for last 100 and value 108, stride is 8 when used and 0 when not.
    out.Neg(R11);
    out.AluRegReg(kAnd, R8, R11);
    out.MovMemReg(R10, Field(offsetof(State, stride)), R8);
    EmitLastLoad<State>(out);
}

void EmitPredictAndLearn(Emitter& out, TwoDeltaPredictor& predictor) {
    using State = TwoDeltaPredictor::State;
    EmitStateOfR9(out, predictor.States());
    EmitCorrect<State>(out);
    out.TestReg32(R11, R11);
    // An unused entry goes straight to storing the value and leaves stride and lastDelta as they
    // were.
    uint8_t* unused = out.Jcc(E);
    out.MovRegReg(R8, RDX);
    out.AluRegMem(kSub, R8, R10, Field(offsetof(State, last))); // the delta
    out.AluRegMem(kCmp, R8, R10, Field(offsetof(State, lastDelta)));
    // stride changes only when the delta repeats: with last 10 and value 14, lastDelta 4 sets
    // stride to 4, while lastDelta 3 leaves stride alone; either way lastDelta becomes 4.
    uint8_t* newDelta = out.Jcc(NE);
    out.MovMemReg(R10, Field(offsetof(State, stride)), R8);
    Emitter::Patch(newDelta, out.Here());
    out.MovMemReg(R10, Field(offsetof(State, lastDelta)), R8);
    Emitter::Patch(unused, out.Here());
    EmitLastLoad<State>(out);
}

void EmitFirstLoad(Emitter& out, StridePredictor& predictor) {
    using State = StridePredictor::State;
    EmitStateOfR9(out, predictor.States());
    // With stride 0 and last = value, the entry's next prediction is this same value.
    out.MovMemImm32(R10, Field(offsetof(State, stride)), 0);
    EmitLastLoad<State>(out);
}

void EmitFirstLoad(Emitter& out, TwoDeltaPredictor& predictor) {
    using State = TwoDeltaPredictor::State;
    EmitStateOfR9(out, predictor.States());
    out.MovMemImm32(R10, Field(offsetof(State, stride)), 0);
    // lastDelta is cleared as well, so a new delta has to repeat before it becomes the stride.
    out.MovMemImm32(R10, Field(offsetof(State, lastDelta)), 0);
    EmitLastLoad<State>(out);
}

} // namespace sim::stride_code
