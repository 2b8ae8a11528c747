// How the block translator lowers each instruction of the instruction table: translated inline
// (and which x86-64 operation does its work), run by the interpreter's step for that one
// instruction, or left to the interpreter's loop. One row per instruction, in Lowering.cpp; a
// test requires exactly one for every Op of the table.
#pragma once

#include "sim/isa/InstructionSet.h"
#include "sim/jit/X86Emitter.h"

#include <cstdint>
#include <vector>

namespace sim {

enum class LoweringKind : uint8_t {
    Interpreter, // ends a block and needs an exact count or may change the code: the loop runs it
    Step,        // the interpreter's handler for this one instruction, called from translated code
    Nothing,     // fence: one hart has nothing to order
    Load,
    Store,
    Upper,   // lui
    UpperPc, // auipc
    AluImm,
    AluReg,
    ShiftImm,
    ShiftReg,
    SetImm, // slti, sltiu: 1 when the condition holds
    SetReg,
    Multiply,
    MultiplyHigh,
    MultiplyHighSignedUnsigned,
    Branch,
    Jump,
    JumpIndirect,
    DoubleArith,         // SSE double arithmetic, where the host's rounding is the guest's
    DoubleSign,          // fmv.d, fneg.d, fabs.d: the sign injections of a register with itself
    DoubleBitsToInteger, // fmv.x.d
    IntegerBitsToDouble, // fmv.d.x
};

// DoubleSign: what the injection does to the sign bit.
enum class SignAction : uint8_t { SignMove, SignNegate, SignClear };

struct Lowering {
    LoweringKind kind = LoweringKind::Step;
    x86::AluOp alu{};        // AluImm, AluReg
    x86::ShiftOp shift{};    // ShiftImm, ShiftReg
    x86::Cond cond{};        // SetImm, SetReg, Branch: the condition that holds
    uint8_t sse = 0;         // DoubleArith: the opcode of "F2 0F op" (sqrtsd, addsd, ...)
    bool unary = false;      // DoubleArith: one source (sqrt)
    SignAction sign{};       // DoubleSign
    uint8_t size = 0;        // Load, Store: the access's bytes
    bool signExtend = false; // Load; MultiplyHigh: signed
    bool fp = false;         // Load, Store: to or from the FP registers (a single is NaN-boxed)
    bool word = false;       // the result is the low 32 bits, sign-extended (the W instructions)
};

struct LoweringRow {
    Op op;
    Lowering lowering;
};

// The rows, in the instruction table's order.
const std::vector<LoweringRow>& LoweringRows();

// The row of op; Op::NotDecoded, Op::PageEnd and Op::Illegal are left to the interpreter.
const Lowering& LoweringOf(Op op);

} // namespace sim
