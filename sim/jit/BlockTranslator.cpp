#include "sim/jit/BlockTranslator.h"

#include "sim/interp/Interpreter.h"
#include "sim/isa/FloatingPoint.h"
#include "sim/isa/Hart.h"

#include <bit>
#include <cstdlib>

namespace sim {

using namespace x86;

namespace {

constexpr int kRegisterBias = 16; // rbp points at x[16]: x0..x31 are all one byte away
constexpr size_t kMaxBlockInstructions = 128;
// More than the longest block can take (about 110 bytes an instruction with its exits), so
// that a translation that starts with this much room always fits.
constexpr ptrdiff_t kRoomForBlock = 64 * 1024;
constexpr uint64_t kCanonicalNaN64 = 0x7FF8000000000000ull;
// The fields of the inline counts (ModelCalls): value-local computations (the lowest: the
// most frequent count needs no shift), computations taken inline, and value-local loads.
constexpr int kLocalAluField = 0, kAluField = kCountBits, kLocalLoadField = 2 * kCountBits;
static_assert((kMaxBlockInstructions << kAluField) <= INT32_MAX);

constexpr int32_t X(unsigned r) {
    return 8 * (static_cast<int32_t>(r) - kRegisterBias);
}
constexpr int32_t F(unsigned r) {
    return X(kFloatRegisterBase + r);
}
constexpr int32_t StateField(size_t offset) {
    return static_cast<int32_t>(offset);
}

// Instructions the interpreter must run itself: they end a block and need an exact count
// (system calls, CSRs, fence.i) or are no instruction at all.
bool Translatable(Op op) {
    if (op == Op::NotDecoded || op == Op::PageEnd)
        return false;
    // Of the instructions that end a block, translated code takes the jumps and branches.
    return !EndsBlock(op) || ClassOf(op) == InstructionClass::Branch;
}

struct MemoryAccess {
    int size;
    bool signExtend;
    bool fp;
};
// Loads and stores translated inline; size 0 for the rest.
MemoryAccess AccessOf(Op op) {
    switch (op) {
    case Op::LB:
    case Op::SB:
        return {1, true, false};
    case Op::LH:
    case Op::SH:
        return {2, true, false};
    case Op::LW:
    case Op::SW:
        return {4, true, false};
    case Op::LD:
    case Op::SD:
        return {8, false, false};
    case Op::LBU:
        return {1, false, false};
    case Op::LHU:
        return {2, false, false};
    case Op::LWU:
        return {4, false, false};
    case Op::FLW:
    case Op::FSW:
        return {4, false, true};
    case Op::FLD:
    case Op::FSD:
        return {8, false, true};
    default:
        return {0, false, false};
    }
}

int AccessLimitIndex(int size) {
    return std::countr_zero(static_cast<unsigned>(size));
}

// Division: the interpreter's handlers, which translated code calls, hold RISC-V's results
// for a zero divisor and for overflow.
bool IsDivision(Op op) {
    switch (op) {
    case Op::DIV:
    case Op::DIVU:
    case Op::REM:
    case Op::REMU:
    case Op::DIVW:
    case Op::DIVUW:
    case Op::REMW:
    case Op::REMUW:
        return true;
    default:
        return false;
    }
}

// The SSE opcode (F2 0F xx) of the double-precision arithmetic translated inline.
uint8_t DoubleOpcode(Op op) {
    switch (op) {
    case Op::FADD_D:
        return 0x58;
    case Op::FMUL_D:
        return 0x59;
    case Op::FSUB_D:
        return 0x5C;
    case Op::FDIV_D:
        return 0x5E;
    case Op::FSQRT_D:
        return 0x51;
    default:
        return 0;
    }
}

} // namespace

BlockTranslator::BlockTranslator(CodeCache& cache, Interpreter& interpreter,
                                 const ModelCalls& calls)
    : cache_(cache), interpreter_(interpreter), calls_(calls) {}

bool BlockTranslator::Collect(uint64_t pc) {
    block_.clear();
    DecodedInstruction* d = cache_.Lookup(pc);
    while (d && block_.size() < kMaxBlockInstructions) {
        if (d->op == Op::PageEnd) { // the block goes on at the next page's first slots
            d = cache_.Lookup(pc);
            continue;
        }
        if (d->op == Op::NotDecoded) {
            if (!cache_.DecodeRun(d, pc))
                break;
            continue;
        }
        if (!Translatable(d->op))
            break;
        block_.push_back({pc, d, IsNative(*d)});
        if (EndsBlock(d->op))
            break;
        pc += d->length;
        d += d->length / 2;
    }
    return !block_.empty();
}

bool BlockTranslator::IsNative(const DecodedInstruction& d) {
    if (AccessOf(d.op).size)
        return true;
    if (DoubleOpcode(d.op)) { // the host rounds to nearest even
        if (d.rm == fp::RNE)
            return true;
        if (d.rm != fp::Dynamic || interpreter_.State().frm != fp::RNE)
            return false;
        assumesNearestEven_ = true;
        return true;
    }
    switch (d.op) {
    case Op::FSGNJ_D:
    case Op::FSGNJN_D:
    case Op::FSGNJX_D:
        return d.rs1 == d.rs2; // fmv.d, fneg.d, fabs.d
    case Op::FMV_X_D:
    case Op::FMV_D_X:
        return true;
    default:
        break;
    }
    const InstructionClass cls = ClassOf(d.op);
    return (cls == InstructionClass::IntegerAlu && !IsDivision(d.op)) ||
           cls == InstructionClass::Branch || d.op == Op::FENCE;
}

uint8_t* BlockTranslator::Translate(uint64_t pc, uint8_t* begin, uint8_t* end,
                                    const uint8_t* epilogue, bool& untranslatable) {
    untranslatable = !Collect(pc);
    if (untranslatable || end - begin < kRoomForBlock)
        return nullptr;
    out_ = Emitter(begin, end);
    exits_.clear();
    remembered_ = available_ = {};

    // Count the block as it is entered, as the interpreter does; the fault exits take back
    // what did not run.
    const int32_t count = static_cast<int32_t>(block_.size());
    out_.AluRegImm(kCmp, R14, count);
    exits_.push_back({out_.Jcc(B), ColdExit::Budget, pc, 0, 0, 0, 0});
    out_.AluRegImm(kSub, R14, count);
    EmitCounts(kAdd, FaultExit(0, nullptr));

    for (size_t i = 0; i < block_.size(); ++i)
        EmitInstruction(i);
    const Instruction& last = block_.back();
    if (!EndsBlock(last.d->op)) // cut short: go on with the next instruction
        ChainTo(out_.Jmp(), last.pc + last.d->length);
    EmitColdExits(epilogue);
    return out_.Ok() ? out_.Here() : nullptr;
}

void BlockTranslator::EmitInstruction(size_t index) {
    available_ = remembered_;
    remembered_ = {};
    const Instruction& in = block_[index];
    const DecodedInstruction& d = *in.d;
    if (!in.native) {
        EmitStep(in, index);
        return;
    }
    const InstructionClass cls = ClassOf(d.op);
    if (cls == InstructionClass::Load) {
        EmitLoad(in, index);
    } else if (cls == InstructionClass::Store) {
        EmitStore(in, index);
    } else if (d.op == Op::JALR) {
        EmitIndirectJump(in);
    } else if (cls == InstructionClass::Branch) {
        EmitBranch(in);
    } else if (d.op == Op::FENCE) {
        // one hart: nothing to order
    } else if (!EmitDouble(in)) {
        EmitAlu(in);
    }
}

// Reads the guest's integer register r into dst (all 64 bits, or the low 32 zero-extended):
// from the host register that still holds it when the instruction before wrote it there
// (which saves waiting on the store just made), else from the register file.
void BlockTranslator::LoadGuest(Reg dst, unsigned r, bool wide) {
    const Remembered held = available_;
    available_ = {};
    if (r != 0 && held.reg == r) {
        if (held.host != dst || !wide)
            out_.MovRegReg(dst, held.host, wide);
        return;
    }
    if (wide)
        out_.MovRegMem(dst, RBP, X(r));
    else
        out_.MovReg32Mem(dst, RBP, X(r));
}

void BlockTranslator::EmitAddressCheck(const Instruction& in, size_t index, int size) {
    LoadGuest(RAX, in.d->rs1);
    if (in.d->imm)
        out_.AluRegImm(kAdd, RAX, in.d->imm);
    out_.Lea(RCX, RAX, -static_cast<int32_t>(GuestMemory::kLowest));
    out_.AluRegMem(kCmp, RCX, R13,
                   StateField(offsetof(TranslatedState, accessLimit) + 8 * AccessLimitIndex(size)));
    exits_.push_back(FaultExit(index, out_.Jcc(A)));
}

void BlockTranslator::EmitLoad(const Instruction& in, size_t index) {
    const MemoryAccess access = AccessOf(in.d->op);
    EmitAddressCheck(in, index, access.size);
    out_.LoadIndexed(RDX, R15, RAX, access.size, access.signExtend);
    if (in.d->op == Op::FLW) { // NaN-boxed
        out_.MovImm(RCX, 0xFFFFFFFF00000000ull);
        out_.AluRegReg(kOr, RDX, RCX);
    }
    const unsigned reg = access.fp ? kFloatRegisterBase + in.d->rd : in.d->rd;
    const bool inlineHistory = calls_.historyOf && calls_.plan.inlineLoadHistory;
    if (calls_.plan.inlineAssociative) {
        EmitAssociativePrediction(in, reg);
        return;
    }
    if (calls_.plan.loadsByRegister)
        EmitLocalByRegister(reg);
    else if (inlineHistory)
        EmitHistoryCheck(in, RDX, kLocalLoadField);
    else if (calls_.entryOf)
        EmitPrediction(in);
    if (!calls_.load || calls_.plan.loadsByRegister || inlineHistory || calls_.entryOf) {
        out_.MovMemReg(RBP, X(reg), RDX);
        remembered_ = {reg, RDX};
        return;
    }
    EmitLoadHook(in, reg, RAX);
}

// The load hook for the value in rdx, loaded from the address in address to reg.
void BlockTranslator::EmitLoadHook(const Instruction& in, unsigned reg, Reg address) {
    out_.MovRegReg(R8, RDX);
    out_.MovRegReg(RCX, address);
    out_.MovImm(R9, reg);
    EmitHookCall(in, reinterpret_cast<const void*>(calls_.load));
}

// Calls function(context, d, pc, ...) for the instruction, the rest of its arguments in rcx,
// r8 and r9 already.
void BlockTranslator::EmitHookCall(const Instruction& in, const void* function) {
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(calls_.context));
    out_.MovImm(RSI, reinterpret_cast<uint64_t>(in.d));
    out_.MovImm(RDX, in.pc);
    EmitCall(function);
}

// The result of a computation, in value, goes to reg (numbered as Hart lays registers out),
// through the model's hook when it watches computations.
void BlockTranslator::EmitAluResult(const Instruction& in, unsigned reg, Reg value) {
    const bool inlineHistory = calls_.historyOf && calls_.plan.inlineAluHistory;
    if (inlineHistory && reg != kDiscardRegister)
        value = EmitHistoryCheck(in, value, kLocalAluField);
    if (!calls_.alu || inlineHistory) {
        out_.MovMemReg(RBP, X(reg), value);
        remembered_ = {reg, value};
        return;
    }
    out_.MovRegReg(R8, value);
    out_.MovImm(RCX, reg);
    EmitHookCall(in, reinterpret_cast<const void*>(calls_.alu));
}

// Whether the instruction is a computation whose history translated code keeps inline: it is
// counted as its block is entered.
bool BlockTranslator::CountsInlineAlu(const Instruction& in) const {
    if (!in.native || !calls_.historyOf || !calls_.plan.inlineAluHistory ||
        (ClassOf(in.d->op) != InstructionClass::IntegerAlu &&
         ClassOf(in.d->op) != InstructionClass::FloatAlu))
        return false;
    return InfoOf(in.d->op).destination == Destination::Float || in.d->rd != kDiscardRegister;
}

// Adds rcx (0 or 1) to a field of the inline counts.
void BlockTranslator::EmitCount(int field) {
    if (field)
        out_.ShiftImm(kShl, RCX, static_cast<uint8_t>(field));
    out_.AluRegReg(kAdd, RBX, RCX);
}

// A load of the value in rdx to reg is value-local when reg holds that value already.
void BlockTranslator::EmitLocalByRegister(unsigned reg) {
    out_.AluRegReg(kXor, RCX, RCX, false);
    if (reg == kDiscardRegister)
        out_.AluRegImm(kCmp, RDX, 0); // x0's history is {0}
    else
        out_.AluRegMem(kCmp, RDX, RBP, X(reg));
    out_.SetCond(E, RCX);
    EmitCount(kLocalLoadField);
}

// The one-value history of the static instruction: local when it holds value; then it does.
// Returns where value is now (it leaves rcx and rdi, which the check uses).
Reg BlockTranslator::EmitHistoryCheck(const Instruction& in, Reg value, int field) {
    if (value == RCX || value == RDI) {
        out_.MovRegReg(RAX, value);
        value = RAX;
    }
    ValueHistory* history = calls_.historyOf(calls_.context, in.d, in.pc);
    const int32_t front = offsetof(ValueHistory, front), size = offsetof(ValueHistory, size);
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(history));
    out_.AluRegReg(kXor, RCX, RCX, false);
    out_.AluRegMem(kCmp, value, RDI, front);
    out_.SetCond(E, RCX);
    out_.AluRegMem(kAnd, RCX, RDI, size, false); // an empty history holds nothing
    EmitCount(field);
    out_.MovMemReg(RDI, front, value);
    out_.MovMem32Imm(RDI, size, 1);
    return value;
}

// A direct-mapped prediction table's entry for the load of the value in rdx: the outcome
// (counter * 2 + correct) is counted, the counter moves on, the history takes the value.
void BlockTranslator::EmitPrediction(const Instruction& in) {
    uint8_t* entry = static_cast<uint8_t*>(calls_.entryOf(calls_.context, in.d, in.pc));
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(entry));
    EmitPredictionAtRdi();
}

// The same for the entry whose address is in rdi; uses rax, rcx and rsi.
void BlockTranslator::EmitPredictionAtRdi() {
    const int32_t counter = static_cast<int32_t>(calls_.plan.entryCounter);
    const int32_t front =
        static_cast<int32_t>(calls_.plan.entryHistory + offsetof(ValueHistory, front));
    const int32_t size =
        static_cast<int32_t>(calls_.plan.entryHistory + offsetof(ValueHistory, size));
    out_.MovzxByteMem(RAX, RDI, counter);
    out_.AluRegReg(kXor, RCX, RCX, false);
    out_.AluRegMem(kCmp, RDX, RDI, front);
    out_.SetCond(E, RCX);
    out_.AluRegMem(kAnd, RCX, RDI, size, false);
    out_.AluRegReg(kAdd, RAX, RAX, false);
    out_.AluRegReg(kAdd, RAX, RCX, false); // the outcome
    out_.MovRegReg(RCX, RAX);
    out_.ShiftImm(kShl, RCX, 3);
    out_.MovImm(RSI, reinterpret_cast<uint64_t>(calls_.plan.outcomes));
    out_.AluRegReg(kAdd, RCX, RSI);
    out_.AluMemImm(kAdd, RCX, 0, 1);
    out_.MovImm(RSI, reinterpret_cast<uint64_t>(calls_.plan.nextCounter));
    out_.LoadIndexed(RAX, RSI, RAX, 1, false);
    out_.MovMem8Reg(RDI, counter, RAX);
    out_.MovMemReg(RDI, front, RDX);
    out_.MovMem32Imm(RDI, size, 1);
}

// An associative table's entry for the load of the value in rdx from the address in rax, to
// reg: found through the code cache's word for the load; the load's hook when the word names
// no entry or an entry another key has taken over since.
void BlockTranslator::EmitAssociativePrediction(const Instruction& in, unsigned reg) {
    auto field = [](size_t offset) { return static_cast<int32_t>(offset); };
    out_.MovRegReg(R11, RAX); // the address, for the hook
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(&CodeCache::ModelWord(in.d, in.pc)));
    out_.MovReg32Mem(RAX, RDI, 0);
    out_.TestReg32(RAX, RAX);
    uint8_t* unbound = out_.Jcc(E);
    out_.AluRegImm(kAdd, RAX, -1, false); // the entry's index
    out_.MovRegReg(R9, RAX);
    out_.ImulRegRegImm(RDI, RAX, static_cast<int32_t>(calls_.plan.entrySize));
    out_.MovImm(RCX, reinterpret_cast<uint64_t>(calls_.plan.entries));
    out_.AluRegReg(kAdd, RDI, RCX);
    out_.MovImm(RCX, in.pc);
    out_.AluRegMem(kCmp, RCX, RDI, field(calls_.plan.entryKey));
    uint8_t* takenOver = out_.Jcc(NE);
    EmitPredictionAtRdi();
    out_.MovMemReg(RBP, X(reg), RDX);
    // The entry becomes the most recent, unless it is already; rbx is the next position.
    out_.MovImm(R8, reinterpret_cast<uint64_t>(calls_.plan.uses));
    out_.Lea(R10, RBX, -1);
    out_.AluRegMem(kCmp, R10, RDI, field(calls_.plan.entryLastUse));
    uint8_t* mostRecent = out_.Jcc(E);
    out_.MovMemReg(RDI, field(calls_.plan.entryLastUse), RBX);
    out_.MovRegReg(RCX, RBX);
    out_.AluRegMem(kSub, RCX, R8, field(calls_.plan.useFirstKept));
    out_.ShiftImm(kShl, RCX, 2);
    out_.AluRegMem(kAdd, RCX, R8, field(calls_.plan.useData));
    out_.MovMem32Reg(RCX, 0, R9);
    out_.AluRegImm(kAdd, RBX, 1);
    out_.MovRegReg(RCX, RBX);
    out_.AluRegMem(kSub, RCX, R8, field(calls_.plan.useFirstKept));
    out_.AluRegMem(kCmp, RCX, R8, field(calls_.plan.useCapacity));
    uint8_t* roomLeft = out_.Jcc(NE);
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(calls_.context));
    EmitCall(reinterpret_cast<const void*>(calls_.compactUses));
    uint8_t* done = out_.Jmp();

    Emitter::Patch(unbound, out_.Here());
    Emitter::Patch(takenOver, out_.Here());
    EmitLoadHook(in, reg, R11);
    for (uint8_t* to : {mostRecent, roomLeft, done})
        Emitter::Patch(to, out_.Here());
}

// A jump's link, pc + length, to rd.
void BlockTranslator::EmitLink(const Instruction& in) {
    const uint64_t link = in.pc + in.d->length;
    if (!calls_.write) {
        if (in.d->rd != kDiscardRegister) {
            out_.MovImm(RCX, link);
            out_.MovMemReg(RBP, X(in.d->rd), RCX);
        }
        return;
    }
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(calls_.context));
    out_.MovImm(RSI, in.d->rd);
    out_.MovImm(RDX, link);
    EmitCall(reinterpret_cast<const void*>(calls_.write));
}

void BlockTranslator::EmitStore(const Instruction& in, size_t index) {
    const MemoryAccess access = AccessOf(in.d->op);
    EmitAddressCheck(in, index, access.size);
    out_.MovRegMem(RDX, RBP, access.fp ? F(in.d->rs2) : X(in.d->rs2));
    out_.StoreIndexed(R15, RAX, RDX, access.size);
}

void BlockTranslator::EmitAlu(const Instruction& in) {
    const DecodedInstruction& d = *in.d;
    if (d.rd == kDiscardRegister && !calls_.alu)
        return; // a nop or a hint: nothing to see
    const int32_t rs1 = X(d.rs1), rs2 = X(d.rs2);
    Reg result = RAX;
    auto compare = [&](Cond cc, bool immediate) {
        LoadGuest(RAX, d.rs1);
        out_.AluRegReg(kXor, RCX, RCX, false);
        if (immediate)
            out_.AluRegImm(kCmp, RAX, d.imm);
        else
            out_.AluRegMem(kCmp, RAX, RBP, rs2);
        out_.SetCond(cc, RCX);
        result = RCX;
    };
    auto withImmediate = [&](AluOp op, bool wide) {
        LoadGuest(RAX, d.rs1, wide);
        out_.AluRegImm(op, RAX, d.imm, wide);
    };
    auto withRegister = [&](AluOp op, bool wide) {
        LoadGuest(RAX, d.rs1, wide);
        out_.AluRegMem(op, RAX, RBP, rs2, wide);
    };
    auto shiftByImmediate = [&](ShiftOp op, bool wide) {
        LoadGuest(RAX, d.rs1);
        out_.ShiftImm(op, RAX, static_cast<uint8_t>(d.imm & (wide ? 63 : 31)), wide);
    };
    auto shiftByRegister = [&](ShiftOp op, bool wide) {
        out_.MovRegMem(RCX, RBP, rs2);
        out_.MovRegMem(RAX, RBP, rs1);
        out_.ShiftCl(op, RAX, wide);
    };
    bool word = false; // a W instruction: sign-extend the low 32 bits
    switch (d.op) {
    case Op::LUI:
        out_.MovImm(RAX, static_cast<uint64_t>(static_cast<int64_t>(d.imm)));
        break;
    case Op::AUIPC:
        out_.MovImm(RAX, in.pc + static_cast<uint64_t>(static_cast<int64_t>(d.imm)));
        break;
    case Op::ADDI:
        if (d.rs1 == 0)
            out_.MovImm(RAX, static_cast<uint64_t>(static_cast<int64_t>(d.imm)));
        else
            withImmediate(kAdd, true);
        break;
    case Op::SLTI:
        compare(L, true);
        break;
    case Op::SLTIU:
        compare(B, true);
        break;
    case Op::XORI:
        withImmediate(kXor, true);
        break;
    case Op::ORI:
        withImmediate(kOr, true);
        break;
    case Op::ANDI:
        withImmediate(kAnd, true);
        break;
    case Op::SLLI:
        shiftByImmediate(kShl, true);
        break;
    case Op::SRLI:
        shiftByImmediate(kShr, true);
        break;
    case Op::SRAI:
        shiftByImmediate(kSar, true);
        break;
    case Op::ADD:
        withRegister(kAdd, true);
        break;
    case Op::SUB:
        withRegister(kSub, true);
        break;
    case Op::AND:
        withRegister(kAnd, true);
        break;
    case Op::OR:
        withRegister(kOr, true);
        break;
    case Op::XOR:
        withRegister(kXor, true);
        break;
    case Op::SLL:
        shiftByRegister(kShl, true);
        break;
    case Op::SRL:
        shiftByRegister(kShr, true);
        break;
    case Op::SRA:
        shiftByRegister(kSar, true);
        break;
    case Op::SLT:
        compare(L, false);
        break;
    case Op::SLTU:
        compare(B, false);
        break;
    case Op::ADDIW:
        withImmediate(kAdd, false);
        word = true;
        break;
    case Op::SLLIW:
        shiftByImmediate(kShl, false);
        word = true;
        break;
    case Op::SRLIW:
        shiftByImmediate(kShr, false);
        word = true;
        break;
    case Op::SRAIW:
        shiftByImmediate(kSar, false);
        word = true;
        break;
    case Op::ADDW:
        withRegister(kAdd, false);
        word = true;
        break;
    case Op::SUBW:
        withRegister(kSub, false);
        word = true;
        break;
    case Op::SLLW:
        shiftByRegister(kShl, false);
        word = true;
        break;
    case Op::SRLW:
        shiftByRegister(kShr, false);
        word = true;
        break;
    case Op::SRAW:
        shiftByRegister(kSar, false);
        word = true;
        break;
    case Op::MUL:
        LoadGuest(RAX, d.rs1);
        out_.ImulRegMem(RAX, RBP, rs2);
        break;
    case Op::MULW:
        LoadGuest(RAX, d.rs1, false);
        out_.ImulRegMem(RAX, RBP, rs2, false);
        word = true;
        break;
    case Op::MULH:
    case Op::MULHU:
        LoadGuest(RAX, d.rs1);
        out_.WideMultiplyMem(d.op == Op::MULH, RBP, rs2);
        result = RDX;
        break;
    case Op::MULHSU: // the unsigned high half, less rs2 when rs1 is negative
        out_.MovRegMem(RCX, RBP, rs1);
        out_.MovRegReg(RAX, RCX);
        out_.WideMultiplyMem(false, RBP, rs2);
        out_.ShiftImm(kSar, RCX, 63);
        out_.AluRegMem(kAnd, RCX, RBP, rs2);
        out_.AluRegReg(kSub, RDX, RCX);
        result = RDX;
        break;
    default: // IsNative sends no other computation here
        std::abort();
    }
    if (word)
        out_.Movsxd(RAX, RAX);
    EmitAluResult(in, d.rd, result);
}

bool BlockTranslator::EmitDouble(const Instruction& in) {
    const DecodedInstruction& d = *in.d;
    if (const uint8_t opcode = DoubleOpcode(d.op)) {
        if (d.op != Op::FSQRT_D) {
            out_.MovqXmmMem(0, RBP, F(d.rs1));
            out_.SseArithMem(opcode, 0, RBP, F(d.rs2));
        } else {
            out_.SseArithMem(opcode, 0, RBP, F(d.rs1));
        }
        // A NaN result is the canonical NaN, not the host's default or a propagated payload.
        out_.UcomisdSelf(0);
        uint8_t* skip = out_.JccShort(NP);
        out_.MovImm(RAX, kCanonicalNaN64);
        out_.MovqXmmReg(0, RAX);
        Emitter::PatchShort(skip, out_.Here());
        if (calls_.alu) {
            out_.MovqRegXmm(RAX, 0);
            EmitAluResult(in, kFloatRegisterBase + d.rd, RAX);
        } else {
            out_.MovqMemXmm(RBP, F(d.rd), 0);
        }
        return true;
    }
    switch (d.op) {
    case Op::FSGNJ_D: // fmv.d
        out_.MovRegMem(RAX, RBP, F(d.rs1));
        break;
    case Op::FSGNJN_D: // fneg.d
        out_.MovImm(RAX, 1ull << 63);
        out_.AluRegMem(kXor, RAX, RBP, F(d.rs1));
        break;
    case Op::FSGNJX_D: // fabs.d
        out_.MovImm(RAX, ~(1ull << 63));
        out_.AluRegMem(kAnd, RAX, RBP, F(d.rs1));
        break;
    case Op::FMV_X_D:
        out_.MovRegMem(RAX, RBP, F(d.rs1));
        EmitAluResult(in, d.rd, RAX);
        return true;
    case Op::FMV_D_X:
        out_.MovRegMem(RAX, RBP, X(d.rs1));
        break;
    default:
        return false;
    }
    EmitAluResult(in, kFloatRegisterBase + d.rd, RAX);
    return true;
}

void BlockTranslator::EmitBranch(const Instruction& in) {
    const DecodedInstruction& d = *in.d;
    const uint64_t next = in.pc + d.length;
    const uint64_t target = in.pc + static_cast<uint64_t>(static_cast<int64_t>(d.imm));
    if (d.op == Op::JAL) {
        EmitLink(in);
        ChainTo(out_.Jmp(), target);
        return;
    }
    Cond cc = E;
    switch (d.op) {
    case Op::BEQ:
        cc = E;
        break;
    case Op::BNE:
        cc = NE;
        break;
    case Op::BLT:
        cc = L;
        break;
    case Op::BGE:
        cc = GE;
        break;
    case Op::BLTU:
        cc = B;
        break;
    default:
        cc = AE;
        break;
    }
    LoadGuest(RAX, d.rs1);
    out_.AluRegMem(kCmp, RAX, RBP, X(d.rs2));
    ChainTo(out_.Jcc(cc), target);
    ChainTo(out_.Jmp(), next);
}

void BlockTranslator::EmitIndirectJump(const Instruction& in) {
    const DecodedInstruction& d = *in.d;
    LoadGuest(RAX, d.rs1);
    if (d.imm)
        out_.AluRegImm(kAdd, RAX, d.imm);
    out_.AluRegImm(kAnd, RAX, -2);
    // The link after reading rs1, which may be rd; a hook's call keeps no register but the
    // target kept in the state.
    const int32_t exitPc = StateField(offsetof(TranslatedState, exitPc));
    out_.MovMemReg(R13, exitPc, RAX);
    EmitLink(in);
    if (calls_.write)
        out_.MovRegMem(RAX, R13, exitPc);
    // The table entry of the target: 16 bytes at ((target >> 1) mod entries).
    out_.MovRegReg(RCX, RAX);
    out_.AluRegImm(kAnd, RCX, static_cast<int32_t>((kLookupEntries - 1) << 1), false);
    out_.ShiftImm(kShl, RCX, 3);
    out_.AluRegMem(kAdd, RCX, R13, StateField(offsetof(TranslatedState, lookup)));
    out_.AluRegMem(kCmp, RAX, RCX, 0);
    exits_.push_back({out_.Jcc(NE), ColdExit::Lookup, 0, 0, 0, 0, 0});
    out_.JmpMem(RCX, 8);
}

void BlockTranslator::EmitStep(const Instruction& in, size_t index) {
    out_.Lea(RCX, R13, StateField(offsetof(TranslatedState, stepLoads)));
    out_.Lea(R8, R13, StateField(offsetof(TranslatedState, stepStores)));
    EmitHookCall(in, reinterpret_cast<const void*>(calls_.step));
    out_.TestReg32(RAX, RAX);
    exits_.push_back(FaultExit(index, out_.Jcc(NE)));
}

void BlockTranslator::EmitCall(const void* function) {
    if (calls_.useNextHome) { // the callee may use the queue (see ModelCalls)
        out_.MovImm(RAX, reinterpret_cast<uint64_t>(calls_.useNextHome));
        out_.MovMemReg(RAX, 0, RBX);
    }
    out_.MovImm(RAX, reinterpret_cast<uint64_t>(function));
    out_.CallReg(RAX);
    if (calls_.useNextHome) {
        out_.MovImm(R11, reinterpret_cast<uint64_t>(calls_.useNextHome));
        out_.MovRegMem(RBX, R11, 0);
    }
}

BlockTranslator::ColdExit BlockTranslator::FaultExit(size_t index, uint8_t* patch) const {
    ColdExit exit{patch, ColdExit::Fault, block_[index].pc, 0, 0, 0, 0};
    for (size_t i = index; i < block_.size(); ++i) {
        ++exit.uncount;
        if (!block_[i].native)
            continue;
        const InstructionClass cls = ClassOf(block_[i].d->op);
        exit.unloads += cls == InstructionClass::Load;
        exit.unstores += cls == InstructionClass::Store;
        exit.unalus += CountsInlineAlu(block_[i]);
    }
    return exit;
}

// Adds (as the block is entered) or takes back (as a fault leaves it) the loads, stores and
// inline-counted computations of the instructions from a fault exit's on.
void BlockTranslator::EmitCounts(AluOp op, const ColdExit& counts) {
    if (counts.unloads)
        out_.AluRegImm(op, R12, static_cast<int32_t>(counts.unloads));
    if (counts.unstores)
        out_.AluMemImm(op, R13, StateField(offsetof(TranslatedState, stores)),
                       static_cast<int32_t>(counts.unstores));
    if (counts.unalus) // at most a block's length, so that the shifted count fits an immediate
        out_.AluRegImm(op, RBX, static_cast<int32_t>(counts.unalus << kAluField));
}

void BlockTranslator::ChainTo(uint8_t* patch, uint64_t target) {
    exits_.push_back({patch, ColdExit::Chain, target, 0, 0, 0, 0});
}

void BlockTranslator::EmitColdExits(const uint8_t* epilogue) {
    const int32_t exitPc = StateField(offsetof(TranslatedState, exitPc));
    for (const ColdExit& exit : exits_) {
        Emitter::Patch(exit.patch, out_.Here());
        Exit why = Exit::Chain;
        switch (exit.kind) {
        case ColdExit::Chain:
            out_.MovImm(RAX, reinterpret_cast<uint64_t>(exit.patch));
            out_.MovMemReg(R13, StateField(offsetof(TranslatedState, patchAt)), RAX);
            break;
        case ColdExit::Budget:
            why = Exit::Budget;
            break;
        case ColdExit::Lookup:
            why = Exit::Lookup;
            break;
        case ColdExit::Fault:
            why = Exit::Interpret;
            out_.AluRegImm(kAdd, R14, static_cast<int32_t>(exit.uncount));
            EmitCounts(kSub, exit);
            break;
        }
        if (exit.kind != ColdExit::Lookup) { // a lookup miss has stored its target already
            out_.MovImm(RAX, exit.pc);
            out_.MovMemReg(R13, exitPc, RAX);
        }
        out_.MovImm(RAX, static_cast<uint32_t>(why));
        Emitter::Patch(out_.Jmp(), epilogue);
    }
}

} // namespace sim
