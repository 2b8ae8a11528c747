/*
 * Builds the table that tells the block translator how to lower each Op: a Lowering records the
 * kind of code to emit and the few operands that kind reads, such as an ALU or shift op, a
 * condition, an access size or an SSE opcode. Small constexpr helpers fill those fields, kRows
 * lists the rows, and LoweringOf answers from an array indexed by Op that is built once from them.
 */
#include "sim/jit/Lowering.h"

#include <array>

namespace sim {

using namespace x86;

namespace {

using K = LoweringKind;

// Every helper starts here: Lowering's member initializers leave each field other than kind zero
// or false, so a helper sets only what its kind reads.
constexpr Lowering Of(K kind) {
    Lowering l;
    l.kind = kind;
    return l;
}
constexpr Lowering Interpreter() {
    return Of(K::Interpreter);
}
constexpr Lowering Step() {
    return Of(K::Step);
}
constexpr Lowering Nothing() {
    return Of(K::Nothing);
}
constexpr Lowering Upper() {
    return Of(K::Upper);
}
constexpr Lowering UpperPc() {
    return Of(K::UpperPc);
}
constexpr Lowering Jump() {
    return Of(K::Jump);
}
constexpr Lowering JumpIndirect() {
    return Of(K::JumpIndirect);
}
constexpr Lowering Multiply() {
    return Of(K::Multiply);
}
constexpr Lowering MultiplyHighSignedUnsigned() {
    return Of(K::MultiplyHighSignedUnsigned);
}
constexpr Lowering DoubleBitsToInteger() {
    return Of(K::DoubleBitsToInteger);
}
constexpr Lowering IntegerBitsToDouble() {
    return Of(K::IntegerBitsToDouble);
}
// signExtend serves as the signedness of both operands: true for mulh, false for mulhu; mulhsu,
// with mixed signs, has a kind of its own.
constexpr Lowering MultiplyHigh(bool isSigned) {
    Lowering l = Of(K::MultiplyHigh);
    l.signExtend = isSigned;
    return l;
}
// cond is the host condition under which the branch is taken, for example L for blt and B,
// unsigned below, for bltu.
constexpr Lowering Branch(Cond cond) {
    Lowering l = Of(K::Branch);
    l.cond = cond;
    return l;
}
// signExtend false zero-extends; LD passes false as well, since an 8-byte access has nothing to
// extend.
constexpr Lowering Load(uint8_t size, bool signExtend) {
    Lowering l = Of(K::Load);
    l.size = size;
    l.signExtend = signExtend;
    return l;
}
constexpr Lowering Store(uint8_t size) {
    Lowering l = Of(K::Store);
    l.size = size;
    return l;
}
// Reuses Load's kind and size with signExtend false, and adds fp so the value goes to the FP
// registers.
constexpr Lowering FloatLoad(uint8_t size) {
    Lowering l = Load(size, false);
    l.fp = true;
    return l;
}
constexpr Lowering FloatStore(uint8_t size) {
    Lowering l = Store(size);
    l.fp = true;
    return l;
}
constexpr Lowering AluImm(AluOp op) {
    Lowering l = Of(K::AluImm);
    l.alu = op;
    return l;
}
constexpr Lowering AluReg(AluOp op) {
    Lowering l = Of(K::AluReg);
    l.alu = op;
    return l;
}
constexpr Lowering ShiftImm(ShiftOp op) {
    Lowering l = Of(K::ShiftImm);
    l.shift = op;
    return l;
}
constexpr Lowering ShiftReg(ShiftOp op) {
    Lowering l = Of(K::ShiftReg);
    l.shift = op;
    return l;
}
// SetImm and SetReg give 1 when cond holds, so slti uses L (signed less) and sltiu uses B
// (unsigned below).
constexpr Lowering SetImm(Cond cond) {
    Lowering l = Of(K::SetImm);
    l.cond = cond;
    return l;
}
constexpr Lowering SetReg(Cond cond) {
    Lowering l = Of(K::SetReg);
    l.cond = cond;
    return l;
}
// Takes a finished Lowering by value and sets word, so any kind can be narrowed:
// Word(AluReg(kAdd)) is addw, whose result is the low 32 bits sign-extended.
constexpr Lowering Word(Lowering l) {
    l.word = true;
    return l;
}
// opcode is the last byte of the F2 0F op encoding the translator emits for this double operation.
constexpr Lowering DoubleArith(uint8_t opcode) {
    Lowering l = Of(K::DoubleArith);
    l.sse = opcode;
    return l;
}
// The same encoding with one source; only fsqrt.d uses it.
constexpr Lowering DoubleSqrt(uint8_t opcode) {
    Lowering l = DoubleArith(opcode);
    l.unary = true;
    return l;
}
// With a register injected into itself, SignMove keeps the sign (fmv.d), SignNegate flips it
// (fneg.d) and SignClear clears it (fabs.d), which is why fsgnjx.d maps to SignClear.
constexpr Lowering DoubleSign(SignAction action) {
    Lowering l = Of(K::DoubleSign);
    l.sign = action;
    return l;
}
using enum SignAction;

// Division and most FP instructions run the interpreter's own handler (Step), which holds
// RISC-V's results for a zero divisor and overflow, the rounding modes and the FP flags.
const std::vector<LoweringRow> kRows = {
    {Op::LUI, Upper()},
    {Op::AUIPC, UpperPc()},
    {Op::JAL, Jump()},
    {Op::JALR, JumpIndirect()},
    {Op::BEQ, Branch(E)},
    {Op::BNE, Branch(NE)},
    {Op::BLT, Branch(L)},
    {Op::BGE, Branch(GE)},
    {Op::BLTU, Branch(B)},
    {Op::BGEU, Branch(AE)},
    {Op::LB, Load(1, true)},
    {Op::LH, Load(2, true)},
    {Op::LW, Load(4, true)},
    {Op::LD, Load(8, false)},
    {Op::LBU, Load(1, false)},
    {Op::LHU, Load(2, false)},
    {Op::LWU, Load(4, false)},
    {Op::SB, Store(1)},
    {Op::SH, Store(2)},
    {Op::SW, Store(4)},
    {Op::SD, Store(8)},
    {Op::ADDI, AluImm(kAdd)},
    {Op::SLTI, SetImm(L)},
    {Op::SLTIU, SetImm(B)},
    {Op::XORI, AluImm(kXor)},
    {Op::ORI, AluImm(kOr)},
    {Op::ANDI, AluImm(kAnd)},
    {Op::SLLI, ShiftImm(kShl)},
    {Op::SRLI, ShiftImm(kShr)},
    {Op::SRAI, ShiftImm(kSar)},
    {Op::ADD, AluReg(kAdd)},
    {Op::SUB, AluReg(kSub)},
    {Op::SLL, ShiftReg(kShl)},
    {Op::SLT, SetReg(L)},
    {Op::SLTU, SetReg(B)},
    {Op::XOR, AluReg(kXor)},
    {Op::SRL, ShiftReg(kShr)},
    {Op::SRA, ShiftReg(kSar)},
    {Op::OR, AluReg(kOr)},
    {Op::AND, AluReg(kAnd)},
    {Op::ADDIW, Word(AluImm(kAdd))},
    {Op::SLLIW, Word(ShiftImm(kShl))},
    {Op::SRLIW, Word(ShiftImm(kShr))},
    {Op::SRAIW, Word(ShiftImm(kSar))},
    {Op::ADDW, Word(AluReg(kAdd))},
    {Op::SUBW, Word(AluReg(kSub))},
    {Op::SLLW, Word(ShiftReg(kShl))},
    {Op::SRLW, Word(ShiftReg(kShr))},
    {Op::SRAW, Word(ShiftReg(kSar))},
    {Op::FENCE, Nothing()},
    {Op::FENCE_I, Interpreter()},
    {Op::ECALL, Interpreter()},
    {Op::EBREAK, Interpreter()},
    {Op::CSRRW, Interpreter()},
    {Op::CSRRS, Interpreter()},
    {Op::CSRRC, Interpreter()},
    {Op::CSRRWI, Interpreter()},
    {Op::CSRRSI, Interpreter()},
    {Op::CSRRCI, Interpreter()},
    {Op::MUL, Multiply()},
    {Op::MULH, MultiplyHigh(true)},
    {Op::MULHSU, MultiplyHighSignedUnsigned()},
    {Op::MULHU, MultiplyHigh(false)},
    {Op::DIV, Step()},
    {Op::DIVU, Step()},
    {Op::REM, Step()},
    {Op::REMU, Step()},
    {Op::MULW, Word(Multiply())},
    {Op::DIVW, Step()},
    {Op::DIVUW, Step()},
    {Op::REMW, Step()},
    {Op::REMUW, Step()},
    {Op::LR_W, Step()},
    {Op::SC_W, Step()},
    {Op::AMOSWAP_W, Step()},
    {Op::AMOADD_W, Step()},
    {Op::AMOXOR_W, Step()},
    {Op::AMOAND_W, Step()},
    {Op::AMOOR_W, Step()},
    {Op::AMOMIN_W, Step()},
    {Op::AMOMAX_W, Step()},
    {Op::AMOMINU_W, Step()},
    {Op::AMOMAXU_W, Step()},
    {Op::LR_D, Step()},
    {Op::SC_D, Step()},
    {Op::AMOSWAP_D, Step()},
    {Op::AMOADD_D, Step()},
    {Op::AMOXOR_D, Step()},
    {Op::AMOAND_D, Step()},
    {Op::AMOOR_D, Step()},
    {Op::AMOMIN_D, Step()},
    {Op::AMOMAX_D, Step()},
    {Op::AMOMINU_D, Step()},
    {Op::AMOMAXU_D, Step()},
    {Op::FLW, FloatLoad(4)},
    {Op::FLD, FloatLoad(8)},
    {Op::FSW, FloatStore(4)},
    {Op::FSD, FloatStore(8)},
    {Op::FMADD_S, Step()},
    {Op::FMSUB_S, Step()},
    {Op::FNMSUB_S, Step()},
    {Op::FNMADD_S, Step()},
    {Op::FMADD_D, Step()},
    {Op::FMSUB_D, Step()},
    {Op::FNMSUB_D, Step()},
    {Op::FNMADD_D, Step()},
    {Op::FADD_S, Step()},
    {Op::FSUB_S, Step()},
    {Op::FMUL_S, Step()},
    {Op::FDIV_S, Step()},
    {Op::FSQRT_S, Step()},
    {Op::FADD_D, DoubleArith(0x58)},
    {Op::FSUB_D, DoubleArith(0x5C)},
    {Op::FMUL_D, DoubleArith(0x59)},
    {Op::FDIV_D, DoubleArith(0x5E)},
    {Op::FSQRT_D, DoubleSqrt(0x51)},
    {Op::FSGNJ_S, Step()},
    {Op::FSGNJN_S, Step()},
    {Op::FSGNJX_S, Step()},
    {Op::FSGNJ_D, DoubleSign(SignMove)},
    {Op::FSGNJN_D, DoubleSign(SignNegate)},
    {Op::FSGNJX_D, DoubleSign(SignClear)},
    {Op::FMIN_S, Step()},
    {Op::FMAX_S, Step()},
    {Op::FMIN_D, Step()},
    {Op::FMAX_D, Step()},
    {Op::FCVT_S_D, Step()},
    {Op::FCVT_D_S, Step()},
    {Op::FEQ_S, Step()},
    {Op::FLT_S, Step()},
    {Op::FLE_S, Step()},
    {Op::FEQ_D, Step()},
    {Op::FLT_D, Step()},
    {Op::FLE_D, Step()},
    {Op::FCVT_W_S, Step()},
    {Op::FCVT_WU_S, Step()},
    {Op::FCVT_L_S, Step()},
    {Op::FCVT_LU_S, Step()},
    {Op::FCVT_W_D, Step()},
    {Op::FCVT_WU_D, Step()},
    {Op::FCVT_L_D, Step()},
    {Op::FCVT_LU_D, Step()},
    {Op::FCVT_S_W, Step()},
    {Op::FCVT_S_WU, Step()},
    {Op::FCVT_S_L, Step()},
    {Op::FCVT_S_LU, Step()},
    {Op::FCVT_D_W, Step()},
    {Op::FCVT_D_WU, Step()},
    {Op::FCVT_D_L, Step()},
    {Op::FCVT_D_LU, Step()},
    {Op::FMV_X_W, Step()},
    {Op::FCLASS_S, Step()},
    {Op::FMV_X_D, DoubleBitsToInteger()},
    {Op::FCLASS_D, Step()},
    {Op::FMV_W_X, Step()},
    {Op::FMV_D_X, IntegerBitsToDouble()},
};

// Turns the rows into an array indexed by Op, so that a lookup is one index rather than a search
// of the vector.
std::array<Lowering, kOpCount> IndexByOp() {
    std::array<Lowering, kOpCount> byOp;
    // The default gives every Op without a row, such as NotDecoded, PageEnd and Illegal, to the
    // interpreter's loop; if an Op had two rows, the later one would replace the earlier.
    byOp.fill(Interpreter());
    for (const LoweringRow& row : kRows)
        byOp[static_cast<size_t>(row.op)] = row.lowering;
    return byOp;
}

} // namespace

// The rows as written, for code that walks every Op's lowering, like the test the header mentions.
const std::vector<LoweringRow>& LoweringRows() {
    return kRows;
}

// op must be below kOpCount; the index is not checked here.
const Lowering& LoweringOf(Op op) {
    // A function-local static, so the array is built on the first call, once even with concurrent
    // callers, and later calls only index it.
    static const std::array<Lowering, kOpCount> kByOp = IndexByOp();
    return kByOp[static_cast<size_t>(op)];
}

} // namespace sim
