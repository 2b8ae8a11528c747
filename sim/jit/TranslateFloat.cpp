// Floating point translated inline: double-precision arithmetic where the host's rounding is
// the guest's, the sign injections of a register with itself (fmv.d, fneg.d, fabs.d), and the
// moves of a double's bits. The interpreter's step runs the rest.
#include "sim/jit/BlockTranslator.h"

#include "sim/interp/Interpreter.h"
#include "sim/isa/FloatingPoint.h"
#include "sim/isa/Hart.h"

namespace sim {

using namespace x86;
using abi::kRegisterFile;
using abi::RegisterOffset;

namespace {

constexpr uint64_t kCanonicalNaN64 = 0x7FF8000000000000ull;

constexpr int32_t F(unsigned r) {
    return RegisterOffset(kFloatRegisterBase + r);
}

} // namespace

bool BlockTranslator::IsNativeDouble(const DecodedInstruction& d, const Lowering& lowering) {
    if (lowering.kind == LoweringKind::DoubleSign)
        return d.rs1 == d.rs2;
    // The host rounds to nearest even.
    if (d.rm == fp::RNE)
        return true;
    if (d.rm != fp::Dynamic || interpreter_.State().frm != fp::RNE)
        return false;
    assumesNearestEven_ = true;
    return true;
}

void BlockTranslator::EmitDouble(const Instruction& in) {
    const DecodedInstruction& d = *in.d;
    const Lowering& lowering = *in.lowering;
    switch (lowering.kind) {
    case LoweringKind::DoubleArith:
        if (lowering.unary) {
            out_.SseArithMem(lowering.sse, 0, kRegisterFile, F(d.rs1));
        } else {
            out_.MovqXmmMem(0, kRegisterFile, F(d.rs1));
            out_.SseArithMem(lowering.sse, 0, kRegisterFile, F(d.rs2));
        }
        {
            // A NaN result is the canonical NaN, not the host's default or a propagated
            // payload.
            out_.UcomisdSelf(0);
            uint8_t* skip = out_.JccShort(NP);
            out_.MovImm(RAX, kCanonicalNaN64);
            out_.MovqXmmReg(0, RAX);
            Emitter::PatchShort(skip, out_.Here());
        }
        if (!hooks_.alu) {
            out_.MovqMemXmm(kRegisterFile, F(d.rd), 0);
            return;
        }
        out_.MovqRegXmm(RAX, 0);
        break;
    case LoweringKind::DoubleSign:
        switch (lowering.sign) {
        case SignAction::SignMove: // fmv.d
            out_.MovRegMem(RAX, kRegisterFile, F(d.rs1));
            break;
        case SignAction::SignNegate: // fneg.d
            out_.MovImm(RAX, 1ull << 63);
            out_.AluRegMem(kXor, RAX, kRegisterFile, F(d.rs1));
            break;
        case SignAction::SignClear: // fabs.d
            out_.MovImm(RAX, ~(1ull << 63));
            out_.AluRegMem(kAnd, RAX, kRegisterFile, F(d.rs1));
            break;
        }
        break;
    case LoweringKind::DoubleBitsToInteger:
        out_.MovRegMem(RAX, kRegisterFile, F(d.rs1));
        EmitResult(in, d.rd, RAX);
        return;
    default: // IntegerBitsToDouble
        out_.MovRegMem(RAX, kRegisterFile, RegisterOffset(d.rs1));
        break;
    }
    EmitResult(in, kFloatRegisterBase + d.rd, RAX);
}

} // namespace sim
