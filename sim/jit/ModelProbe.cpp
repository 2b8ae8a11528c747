/*
 * Emits the inline pieces a ProbeSite offers a model: counting into its register, storing the
 * result, and calls to its hook, to C functions or to its shared code. Every call sets clobbered_,
 * which LeavesValue reports.
 */
#include "sim/jit/ModelProbe.h"

namespace sim {

using namespace x86;

uint64_t* ProbeSite::CallHome() const {
    return probe_.HooksUseRegister() ? probe_.RegisterHome() : nullptr;
}

// With flag 1, shift 3 and amount 2, flag becomes 8 and the model's register grows by 10; when
// amount is 0, a plain add does it.
void ProbeSite::Count(Reg flag, uint8_t shift, int32_t amount) {
    if (shift)
        out_.ShiftImm(kShl, flag, shift);
    if (amount)
        out_.LeaIndexed(abi::kModelRegister, abi::kModelRegister, flag, amount);
    else
        out_.AluRegReg(kAdd, abi::kModelRegister, flag);
}

void ProbeSite::StoreResult() {
    out_.MovMemReg(abi::kRegisterFile, abi::RegisterOffset(destination_), value_);
}

void ProbeSite::CallHook() {
    clobbered_ = true;
    // The arguments after (context, d, pc), placed before pc takes rdx, where a load's value is.
    const bool load = ClassOf(d_->op) == InstructionClass::Load;
    out_.MovRegReg(R8, value_);
    if (load) {
        out_.MovRegReg(RCX, address_);
        out_.MovImm(R9, destination_);
    } else {
        out_.MovImm(RCX, destination_);
    }
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(hooks_.context));
    out_.MovImm(RSI, reinterpret_cast<uint64_t>(d_));
    out_.MovImm(RDX, pc_);
    EmitCall(out_,
             load ? reinterpret_cast<const void*>(hooks_.load)
                  : reinterpret_cast<const void*>(hooks_.alu),
             CallHome());
}

void ProbeSite::CallOut(void (*function)(void*), void* argument) {
    clobbered_ = true;
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(argument));
    EmitCall(out_, reinterpret_cast<const void*>(function), CallHome());
}

void ProbeSite::PlaceArguments(Reg second, Reg third) {
    // When second is rdx and third is rsi, each move would overwrite the other's source, so second
    // is parked first: r11=rdx, rdx=rsi, rsi=r11.
    if (second == RDX && third == RSI) {
        out_.MovRegReg(R11, second);
        second = R11;
    }
    if (third == RSI) {
        out_.MovRegReg(RDX, third);
        third = RDX;
    }
    if (second != RSI)
        out_.MovRegReg(RSI, second);
    if (third != RDX)
        out_.MovRegReg(RDX, third);
}

void ProbeSite::CallOut(void (*function)(void*, uint64_t, uint64_t), void* argument, Reg second,
                        Reg third) {
    clobbered_ = true;
    PlaceArguments(second, third);
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(argument));
    EmitCall(out_, reinterpret_cast<const void*>(function), CallHome());
}

void ProbeSite::CallOut(void (*function)(void*, uint64_t, uint64_t, uint64_t), void* argument,
                        Reg second, Reg third, uint64_t fourth) {
    clobbered_ = true;
    PlaceArguments(second, third);
    // rcx and rdi are written only after second and third have been read, since either may be one
    // of them.
    out_.MovImm(RCX, fourth);
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(argument));
    EmitCall(out_, reinterpret_cast<const void*>(function), CallHome());
}

void ProbeSite::CallShared(const uint8_t* code) {
    clobbered_ = true;
    out_.Call(code);
}

void ProbeSite::CountConstant(uint64_t amount) {
    // add with a 32-bit immediate sign-extends it, so amounts of 2^31 and above go through rcx.
    if (amount <= INT32_MAX) {
        out_.AluRegImm(kAdd, abi::kModelRegister, static_cast<int32_t>(amount));
        return;
    }
    out_.MovImm(RCX, amount);
    out_.AluRegReg(kAdd, abi::kModelRegister, RCX);
}

} // namespace sim
