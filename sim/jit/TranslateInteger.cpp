// The integer computations, lowered as their rows of the lowering table say.
#include "sim/jit/BlockTranslator.h"

#include "sim/isa/Hart.h"

#include <cstdlib>

namespace sim {

using namespace x86;
using abi::kRegisterFile;
using abi::RegisterOffset;

// Builds the value in rax, or in rcx or rdx, and EmitResult stores it to rd. A word lowering
// computes in 32 bits and sign-extends at the end.
void BlockTranslator::EmitInteger(const Instruction& in) {
    const DecodedInstruction& d = *in.d;
    const Lowering& lowering = *in.lowering;
    if (d.rd == kDiscardRegister && !hooks_.alu)
        return; // a nop or a hint: nothing to see
    const int32_t rs1 = RegisterOffset(d.rs1), rs2 = RegisterOffset(d.rs2);
    const bool wide = !lowering.word;
    Reg result = RAX;
    switch (lowering.kind) {
    case LoweringKind::Upper:
        // Widening through int64_t makes a negative immediate set the upper 32 bits.
        out_.MovImm(RAX, static_cast<uint64_t>(static_cast<int64_t>(d.imm)));
        break;
    case LoweringKind::UpperPc:
        out_.MovImm(RAX, in.pc + static_cast<uint64_t>(static_cast<int64_t>(d.imm)));
        break;
    case LoweringKind::AluImm:
        // An addi from x0 is just the immediate, so the load of x0 is skipped.
        if (d.rs1 == 0 && wide && lowering.alu.digit == kAdd.digit) { // li
            out_.MovImm(RAX, static_cast<uint64_t>(static_cast<int64_t>(d.imm)));
            break;
        }
        LoadGuest(RAX, d.rs1, wide);
        out_.AluRegImm(lowering.alu, RAX, d.imm, wide);
        break;
    case LoweringKind::AluReg:
        LoadGuest(RAX, d.rs1, wide);
        out_.AluRegMem(lowering.alu, RAX, kRegisterFile, rs2, wide);
        break;
    case LoweringKind::ShiftImm:
        LoadGuest(RAX, d.rs1);
        // A 32-bit shift of the full register reads only eax, and the shift amount keeps 5 or 6
        // bits.
        out_.ShiftImm(lowering.shift, RAX, static_cast<uint8_t>(d.imm & (wide ? 63 : 31)), wide);
        break;
    case LoweringKind::ShiftReg:
        // The count must be in cl. x86 masks it to 5 bits for 32-bit shifts and 6 for 64-bit ones,
        // as the guest does with rs2.
        out_.MovRegMem(RCX, kRegisterFile, rs2);
        out_.MovRegMem(RAX, kRegisterFile, rs1);
        out_.ShiftCl(lowering.shift, RAX, wide);
        break;
    case LoweringKind::SetImm:
    case LoweringKind::SetReg:
        LoadGuest(RAX, d.rs1);
        // Zeroing comes before the compare because xor changes the flags. SetCond writes only cl,
        // so the upper bits must already be zero.
        out_.AluRegReg(kXor, RCX, RCX, false);
        if (lowering.kind == LoweringKind::SetImm)
            out_.AluRegImm(kCmp, RAX, d.imm);
        else
            out_.AluRegMem(kCmp, RAX, kRegisterFile, rs2);
        out_.SetCond(lowering.cond, RCX);
        result = RCX;
        break;
    case LoweringKind::Multiply:
        LoadGuest(RAX, d.rs1, wide);
        out_.ImulRegMem(RAX, kRegisterFile, rs2, wide);
        break;
    case LoweringKind::MultiplyHigh:
        LoadGuest(RAX, d.rs1);
        out_.WideMultiplyMem(lowering.signExtend, kRegisterFile, rs2);
        result = RDX;
        break;
    case LoweringKind::MultiplyHighSignedUnsigned: // the unsigned high half, less rs2 when rs1
                                                   // is negative
        out_.MovRegMem(RCX, kRegisterFile, rs1);
        // For rs1 = -1 and rs2 = 2, the unsigned high half is 1. Since rcx = -1 AND 2 = 2, the
        // result is -1, the high half of -2.
        out_.MovRegReg(RAX, RCX);
        out_.WideMultiplyMem(false, kRegisterFile, rs2);
        out_.ShiftImm(kSar, RCX, 63);
        out_.AluRegMem(kAnd, RCX, kRegisterFile, rs2);
        out_.AluRegReg(kSub, RDX, RCX);
        result = RDX;
        break;
    default: // EmitInstruction sends no other lowering here
        std::abort();
    }
    if (lowering.word)
        out_.Movsxd(RAX, RAX);
    EmitResult(in, d.rd, result);
}

} // namespace sim
