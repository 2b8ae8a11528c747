#include "sim/models/ContextCode.h"

#include "sim/models/TableCode.h"

#include <cstddef>

namespace sim::context_code {

using namespace x86;

namespace {

static_assert(sizeof(SecondLevelSlot) == 16 && sizeof(DfcmPredictor::Last) == 16);
constexpr int32_t kItem = Field(offsetof(SecondLevelSlot, item));
constexpr int32_t kWritten = Field(offsetof(SecondLevelSlot, written));

// to = base + (r9 << shift), through r8.
void EmitElementOfR9(Emitter& out, Reg to, const void* base, uint8_t shift) {
    table_code::EmitElement(out, to, R9, base, shift, R8);
}

// rax = the second-level slot of the one-item window whose item is at rdi
// (ContextWindow::SecondLevelIndex: the top bits of item * multiplier). Uses r8.
void EmitSlotOfItemAtRdi(Emitter& out, ContextWindow& windows, SecondLevelSlot* slots) {
    const unsigned bits = windows.IndexBits();
    if (bits == 0) {
        out.MovImm(RAX, reinterpret_cast<uint64_t>(slots));
        return;
    }
    out.MovRegMem(RAX, RDI, 0);
    out.MovImm(R8, reinterpret_cast<uint64_t>(&ContextWindow::kMultiplier));
    out.ImulRegMem(RAX, R8, 0);
    out.ShiftImm(kShr, RAX, static_cast<uint8_t>(64 - bits));
    out.ShiftImm(kShl, RAX, 4);
    out.MovImm(R8, reinterpret_cast<uint64_t>(slots));
    out.AluRegReg(kAdd, RAX, R8);
}

// ecx = written & (predicted == value) of the slot at rax, whose item plus base (a register,
// or nothing when base is rcx) is the prediction. Uses r11.
void EmitCorrect(Emitter& out, Reg base) {
    out.MovRegMem(R11, RAX, kItem);
    if (base != RCX)
        out.AluRegReg(kAdd, R11, base);
    out.AluRegReg(kXor, RCX, RCX, false);
    out.AluRegReg(kCmp, R11, RDX);
    out.SetCond(E, RCX);
    out.MovzxByteMem(R11, RAX, kWritten);
    out.AluRegReg(kAnd, RCX, R11, false);
}

// The slot at rax takes item, written. Uses r11.
void EmitSlotWrite(Emitter& out, Reg item) {
    out.MovMemReg(RAX, kItem, item);
    out.MovImm(R11, 1);
    out.MovMem8Reg(RAX, kWritten, R11);
}

// rdi = the entry's ring in windows (its k items, then their copies). Uses r8.
void EmitRingOfR9(Emitter& out, ContextWindow& windows) {
    if (windows.Order() == 1) {
        EmitElementOfR9(out, RDI, windows.Items(), 4);
        return;
    }
    out.ImulRegRegImm(RDI, R9, static_cast<int32_t>(2 * sizeof(uint64_t) * windows.Order()));
    out.MovImm(R8, reinterpret_cast<uint64_t>(windows.Items()));
    out.AluRegReg(kAdd, RDI, R8);
}

// The ring at rdi holds item, in both copies.
void EmitRingWrite(Emitter& out, Reg item) {
    out.MovMemReg(RDI, 0, item);
    out.MovMemReg(RDI, 8, item);
}

// fcm's first load of an entry: used, its window's item the value.
void EmitFcmFirstLoad(Emitter& out, FcmPredictor& predictor, Reg used) {
    out.MovImm(R11, 1);
    out.MovMem8Reg(used, 0, R11);
    EmitRingOfR9(out, predictor.Windows());
    EmitRingWrite(out, RDX);
}

// dfcm's first load of an entry whose Last is at r10: L = value, used.
void EmitDfcmFirstLoad(Emitter& out) {
    out.MovMemReg(R10, Field(offsetof(DfcmPredictor::Last, value)), RDX);
    out.MovImm(R11, 1);
    out.MovMem8Reg(R10, Field(offsetof(DfcmPredictor::Last, used)), R11);
}

// Contexts of two items or more: the ring's window starts at its oldest item, which moves on
// with every item pushed.

// rdi = the entry's ring, rsi = where its window starts in it (ContextWindow::Oldest). Uses r8
// and r11.
void EmitWindowOfR9(Emitter& out, ContextWindow& windows) {
    EmitRingOfR9(out, windows);
    EmitElementOfR9(out, R11, windows.Oldest(), 2);
    out.MovReg32Mem(RSI, R11, 0);
}

// rax = the second-level slot of the window at rdi from rsi (ContextWindow::SecondLevelIndex).
// Uses r8 and r11.
void EmitSlotOfWindow(Emitter& out, ContextWindow& windows, SecondLevelSlot* slots) {
    const unsigned bits = windows.IndexBits();
    if (bits == 0) {
        out.MovImm(RAX, reinterpret_cast<uint64_t>(slots));
        return;
    }
    out.MovRegReg(R11, RSI);
    out.ShiftImm(kShl, R11, 3);
    out.AluRegReg(kAdd, R11, RDI);
    out.AluRegReg(kXor, RAX, RAX, false);
    out.MovImm(R8, reinterpret_cast<uint64_t>(&ContextWindow::kMultiplier));
    for (uint32_t i = 0; i < windows.Order(); ++i) {
        out.AluRegMem(kXor, RAX, R11, static_cast<int32_t>(8 * i));
        out.ImulRegMem(RAX, R8, 0);
    }
    out.ShiftImm(kShr, RAX, static_cast<uint8_t>(64 - bits));
    out.ShiftImm(kShl, RAX, 4);
    out.MovImm(R8, reinterpret_cast<uint64_t>(slots));
    out.AluRegReg(kAdd, RAX, R8);
}

// ContextWindow::Push of item into the window at rdi from rsi: both copies, and the oldest
// moved on, wrapping without a branch (the wrap comes every k-th load). Uses rax, r8 and r11;
// item may be r8.
void EmitWindowPush(Emitter& out, ContextWindow& windows, Reg item) {
    const auto order = static_cast<int32_t>(windows.Order());
    out.MovRegReg(R11, RSI);
    out.ShiftImm(kShl, R11, 3);
    out.AluRegReg(kAdd, R11, RDI);
    out.MovMemReg(R11, 0, item);
    out.MovMemReg(R11, 8 * order, item);
    out.Lea(RAX, RSI, 1);
    out.MovRegReg(R11, RAX);
    out.AluRegImm(kSub, R11, order);
    out.ShiftImm(kSar, R11, 63); // all ones unless the oldest reached the ring's end
    out.AluRegReg(kAnd, RAX, R11);
    EmitElementOfR9(out, R11, windows.Oldest(), 2);
    out.MovMem32Reg(R11, 0, RAX);
}

// ContextWindow::Clear: the entry's ring all zeros, its window from 0; rdi = the ring, rsi = 0.
// Uses r8 and r11.
void EmitWindowClear(Emitter& out, ContextWindow& windows) {
    EmitRingOfR9(out, windows);
    for (uint32_t i = 0; i < 2 * windows.Order(); ++i)
        out.MovMemImm32(RDI, static_cast<int32_t>(8 * i), 0);
    EmitElementOfR9(out, R11, windows.Oldest(), 2);
    out.MovMem32Imm(R11, 0, 0);
    out.AluRegReg(kXor, RSI, RSI, false);
}

// With r10 at the load's Last and rax at its second-level slot: ecx = whether L plus the slot's
// stride was the value, and the slot takes the stride the load made, value - L, which r8 keeps
// for the window. Uses r11.
void EmitDfcmStrideLearned(Emitter& out) {
    out.MovRegMem(R8, R10, Field(offsetof(DfcmPredictor::Last, value))); // L
    EmitCorrect(out, R8);
    out.AluRegReg(kSub, R8, RDX);
    out.Neg(R8); // the stride, value - L
    EmitSlotWrite(out, R8);
}

void EmitDeepPredictAndLearn(Emitter& out, FcmPredictor& predictor) {
    ContextWindow& windows = predictor.Windows();
    EmitElementOfR9(out, R10, predictor.Used(), 0);
    EmitWindowOfR9(out, windows);
    out.MovzxByteMem(R11, R10, 0);
    out.TestReg32(R11, R11);
    uint8_t* firstLoad = out.Jcc(E);
    EmitSlotOfWindow(out, windows, predictor.SecondLevel());
    EmitCorrect(out, RCX);
    EmitSlotWrite(out, RDX);
    uint8_t* push = out.Jmp();
    Emitter::Patch(firstLoad, out.Here());
    out.MovImm(R11, 1);
    out.MovMem8Reg(R10, 0, R11);
    out.AluRegReg(kXor, RCX, RCX, false);
    Emitter::Patch(push, out.Here());
    EmitWindowPush(out, windows, RDX); // the value joins the window
}

// dfcm's prediction and learning at any order: findSlot puts rax at the second-level slot of
// the load's window, and pushStride adds the stride in r8 to the window; the rest is the same.
template <typename FindSlot, typename PushStride>
void EmitDfcmPredictAndLearn(Emitter& out, DfcmPredictor& predictor, FindSlot findSlot,
                             PushStride pushStride) {
    using Last = DfcmPredictor::Last;
    EmitElementOfR9(out, R10, predictor.Lasts(), 4);
    out.MovzxByteMem(R11, R10, Field(offsetof(Last, used)));
    out.TestReg32(R11, R11);
    uint8_t* firstLoad = out.Jcc(E);
    findSlot();
    EmitDfcmStrideLearned(out);
    pushStride();
    out.MovMemReg(R10, Field(offsetof(Last, value)), RDX);
    uint8_t* done = out.Jmp();
    Emitter::Patch(firstLoad, out.Here());
    EmitDfcmFirstLoad(out);
    out.AluRegReg(kXor, RCX, RCX, false);
    Emitter::Patch(done, out.Here());
}

} // namespace

void EmitPredictAndLearn(Emitter& out, FcmPredictor& predictor) {
    if (predictor.Windows().Order() > 1) {
        EmitDeepPredictAndLearn(out, predictor);
        return;
    }
    EmitElementOfR9(out, R10, predictor.Used(), 0);
    out.MovzxByteMem(R11, R10, 0);
    out.TestReg32(R11, R11);
    uint8_t* firstLoad = out.Jcc(E);
    EmitRingOfR9(out, predictor.Windows());
    EmitSlotOfItemAtRdi(out, predictor.Windows(), predictor.SecondLevel());
    EmitCorrect(out, RCX);
    EmitSlotWrite(out, RDX);
    EmitRingWrite(out, RDX); // the value joins the window
    uint8_t* done = out.Jmp();
    Emitter::Patch(firstLoad, out.Here());
    EmitFcmFirstLoad(out, predictor, R10);
    out.AluRegReg(kXor, RCX, RCX, false);
    Emitter::Patch(done, out.Here());
}

void EmitPredictAndLearn(Emitter& out, DfcmPredictor& predictor) {
    ContextWindow& windows = predictor.Windows();
    if (windows.Order() > 1) {
        EmitDfcmPredictAndLearn(
            out, predictor,
            [&] {
                EmitWindowOfR9(out, windows);
                EmitSlotOfWindow(out, windows, predictor.SecondLevel());
            },
            [&] { EmitWindowPush(out, windows, R8); });
        return;
    }
    EmitDfcmPredictAndLearn(
        out, predictor,
        [&] {
            EmitRingOfR9(out, windows);
            EmitSlotOfItemAtRdi(out, windows, predictor.SecondLevel());
        },
        [&] { EmitRingWrite(out, R8); });
}

void EmitFirstLoad(Emitter& out, FcmPredictor& predictor) {
    if (predictor.Windows().Order() > 1) {
        EmitWindowClear(out, predictor.Windows());
        EmitWindowPush(out, predictor.Windows(), RDX);
        EmitElementOfR9(out, R10, predictor.Used(), 0);
        out.MovImm(R11, 1);
        out.MovMem8Reg(R10, 0, R11);
        return;
    }
    EmitElementOfR9(out, R10, predictor.Used(), 0);
    EmitFcmFirstLoad(out, predictor, R10);
}

void EmitFirstLoad(Emitter& out, DfcmPredictor& predictor) {
    if (predictor.Windows().Order() > 1) {
        EmitWindowClear(out, predictor.Windows());
        EmitElementOfR9(out, R10, predictor.Lasts(), 4);
        EmitDfcmFirstLoad(out);
        return;
    }
    EmitRingOfR9(out, predictor.Windows());
    out.MovMemImm32(RDI, 0, 0); // an empty window
    out.MovMemImm32(RDI, 8, 0);
    EmitElementOfR9(out, R10, predictor.Lasts(), 4);
    EmitDfcmFirstLoad(out);
}

} // namespace sim::context_code
