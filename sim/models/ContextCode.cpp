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

// rdi = the entry's ring in windows (its item, then the item's copy).
void EmitRingOfR9(Emitter& out, ContextWindow& windows) {
    EmitElementOfR9(out, RDI, windows.Items(), 4);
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

} // namespace

void EmitPredictAndLearn(Emitter& out, FcmPredictor& predictor) {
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
    using Last = DfcmPredictor::Last;
    EmitElementOfR9(out, R10, predictor.Lasts(), 4);
    out.MovzxByteMem(R11, R10, Field(offsetof(Last, used)));
    out.TestReg32(R11, R11);
    uint8_t* firstLoad = out.Jcc(E);
    EmitRingOfR9(out, predictor.Windows());
    EmitSlotOfItemAtRdi(out, predictor.Windows(), predictor.SecondLevel());
    out.MovRegMem(R8, R10, Field(offsetof(Last, value))); // L
    EmitCorrect(out, R8);
    out.AluRegReg(kSub, R8, RDX);
    out.Neg(R8); // the stride, value - L
    EmitSlotWrite(out, R8);
    EmitRingWrite(out, R8); // the stride joins the window
    out.MovMemReg(R10, Field(offsetof(Last, value)), RDX);
    uint8_t* done = out.Jmp();
    Emitter::Patch(firstLoad, out.Here());
    EmitDfcmFirstLoad(out);
    out.AluRegReg(kXor, RCX, RCX, false);
    Emitter::Patch(done, out.Here());
}

void EmitFirstLoad(Emitter& out, FcmPredictor& predictor) {
    EmitElementOfR9(out, R10, predictor.Used(), 0);
    EmitFcmFirstLoad(out, predictor, R10);
}

void EmitFirstLoad(Emitter& out, DfcmPredictor& predictor) {
    EmitRingOfR9(out, predictor.Windows());
    out.MovMemImm32(RDI, 0, 0); // an empty window
    out.MovMemImm32(RDI, 8, 0);
    EmitElementOfR9(out, R10, predictor.Lasts(), 4);
    EmitDfcmFirstLoad(out);
}

} // namespace sim::context_code
