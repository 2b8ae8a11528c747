/*
 * Emits enter, which loads the registers translated code keeps from a TranslatedState and jumps
 * into a block, and epilogue, through which blocks leave to write the changing ones back and
 * return; EmitCall brackets each call out of translated code with the model register's home.
 */
#include "sim/jit/EngineAbi.h"

#include <iterator>

namespace sim {

using namespace x86;

Trampolines WriteTrampolines(Emitter& out) {
    constexpr Reg kSaved[] = {RBP, RBX, R12, R13, R14, R15};
    Trampolines t;
    t.enter = reinterpret_cast<EnterFunction>(out.Here());
    // At entry rsp is 8 below a 16-byte boundary; six pushes of 8 bytes keep it there, so the
    // subtraction of 8 that follows aligns it.
    for (Reg r : kSaved)
        out.Push(r);
    out.AluRegImm(kSub, RSP, 8); // calls from translated code find rsp 16-byte aligned
    out.MovRegReg(abi::kState, RDI);
    out.MovRegMem(abi::kRegisterFile, abi::kState, StateField(offsetof(TranslatedState, registers)));
    out.AluRegImm(kAdd, abi::kRegisterFile, 8 * abi::kRegisterBias);
    out.MovRegMem(abi::kMemoryBase, abi::kState, StateField(offsetof(TranslatedState, memory)));
    out.MovRegMem(abi::kBudget, abi::kState, StateField(offsetof(TranslatedState, remaining)));
    out.MovRegMem(abi::kLoads, abi::kState, StateField(offsetof(TranslatedState, loads)));
    out.MovRegMem(abi::kModelRegister, abi::kState,
                  StateField(offsetof(TranslatedState, modelRegister)));
    // rsi is enter's second argument, the block's code; control does not come back to this point.
    out.JmpReg(RSI);

    t.epilogue = out.Here();
    // Only remaining, loads and modelRegister go back; the pointers loaded at entry are not
    // stored.
    out.MovMemReg(abi::kState, StateField(offsetof(TranslatedState, remaining)), abi::kBudget);
    out.MovMemReg(abi::kState, StateField(offsetof(TranslatedState, loads)), abi::kLoads);
    out.MovMemReg(abi::kState, StateField(offsetof(TranslatedState, modelRegister)),
                  abi::kModelRegister);
    out.AluRegImm(kAdd, RSP, 8);
    for (int i = static_cast<int>(std::size(kSaved)) - 1; i >= 0; --i)
        out.Pop(kSaved[i]);
    out.Ret();
    return t;
}

void EmitCall(Emitter& out, const void* function, uint64_t* registerHome) {
    if (registerHome) {
        out.MovImm(RAX, reinterpret_cast<uint64_t>(registerHome));
        out.MovMemReg(RAX, 0, abi::kModelRegister);
    }
    out.MovImm(RAX, reinterpret_cast<uint64_t>(function));
    out.CallReg(RAX);
    if (registerHome) {
        // rax may hold what function returned, such as a step's result, so the home's address goes
        // through r11 instead.
        out.MovImm(R11, reinterpret_cast<uint64_t>(registerHome));
        out.MovRegMem(abi::kModelRegister, R11, 0);
    }
}

} // namespace sim
