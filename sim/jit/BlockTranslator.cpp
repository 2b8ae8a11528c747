#include "sim/jit/BlockTranslator.h"

#include "sim/interp/Interpreter.h"
#include "sim/isa/Hart.h"

namespace sim {

using namespace x86;
using abi::RegisterOffset;

namespace {

constexpr size_t kMaxBlockInstructions = 128;
// More than the longest block can take (about 110 bytes an instruction with its exits), so
// that a translation that starts with this much room always fits.
constexpr ptrdiff_t kRoomForBlock = 64 * 1024;

} // namespace

BlockTranslator::BlockTranslator(CodeCache& cache, Interpreter& interpreter,
                                 const ModelHooks& hooks, const ModelProbe& probe)
    : cache_(cache), interpreter_(interpreter), hooks_(hooks), probe_(probe),
      callHome_(probe.HooksUseRegister() ? probe.RegisterHome() : nullptr) {}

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
        const Lowering& lowering = LoweringOf(d->op);
        if (lowering.kind == LoweringKind::Interpreter)
            break;
        block_.push_back({pc, d, &lowering, IsNative(*d, lowering)});
        if (EndsBlock(d->op))
            break;
        pc += d->length;
        d += d->length / 2;
    }
    return !block_.empty();
}

bool BlockTranslator::IsNative(const DecodedInstruction& d, const Lowering& lowering) {
    switch (lowering.kind) {
    case LoweringKind::Step:
        return false;
    case LoweringKind::DoubleArith:
    case LoweringKind::DoubleSign:
        return IsNativeDouble(d, lowering);
    default:
        return true;
    }
}

uint8_t* BlockTranslator::Translate(uint64_t pc, uint8_t* begin, uint8_t* end,
                                    const uint8_t* epilogue, bool& untranslatable) {
    untranslatable = !Collect(pc);
    if (untranslatable || end - begin < kRoomForBlock)
        return nullptr;
    out_ = Emitter(begin, end);
    exits_.clear();
    sites_.clear();
    remembered_ = available_ = {};

    // Count the block as it is entered, as the interpreter does; the fault exits take back
    // what did not run.
    const int32_t count = static_cast<int32_t>(block_.size());
    out_.AluRegImm(kCmp, abi::kBudget, count);
    exits_.push_back({out_.Jcc(B), ColdExit::Budget, pc, 0, 0, 0});
    out_.AluRegImm(kSub, abi::kBudget, count);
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
    if (!in.native) {
        EmitStep(in, index);
        return;
    }
    switch (in.lowering->kind) {
    case LoweringKind::Load:
        EmitLoad(in, index);
        break;
    case LoweringKind::Store:
        EmitStore(in, index);
        break;
    case LoweringKind::Branch:
        EmitBranch(in);
        break;
    case LoweringKind::Jump:
        EmitJump(in);
        break;
    case LoweringKind::JumpIndirect:
        EmitIndirectJump(in);
        break;
    case LoweringKind::Nothing:
        break;
    case LoweringKind::DoubleArith:
    case LoweringKind::DoubleSign:
    case LoweringKind::DoubleBitsToInteger:
    case LoweringKind::IntegerBitsToDouble:
        EmitDouble(in);
        break;
    default:
        EmitInteger(in);
        break;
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
        out_.MovRegMem(dst, abi::kRegisterFile, RegisterOffset(r));
    else
        out_.MovReg32Mem(dst, abi::kRegisterFile, RegisterOffset(r));
}

// The result of a computation, in value, goes to reg (numbered as Hart lays registers out),
// through the model's probe when it watches computations.
void BlockTranslator::EmitResult(const Instruction& in, unsigned reg, Reg value) {
    if (!hooks_.alu) {
        out_.MovMemReg(abi::kRegisterFile, RegisterOffset(reg), value);
        remembered_ = {reg, value};
        return;
    }
    if (value != RAX && value != RDX) { // where the probe's emitter finds a result
        out_.MovRegReg(RAX, value);
        value = RAX;
    }
    ProbeSite site(out_, hooks_, probe_, in.d, in.pc, reg, value);
    if (!probe_.EmitAlu(site))
        site.CallHook();
    if (site.LeavesValue())
        remembered_ = {reg, value};
}

void BlockTranslator::EmitBranch(const Instruction& in) {
    const DecodedInstruction& d = *in.d;
    const uint64_t target = in.pc + static_cast<uint64_t>(static_cast<int64_t>(d.imm));
    LoadGuest(RAX, d.rs1);
    out_.AluRegMem(kCmp, RAX, abi::kRegisterFile, RegisterOffset(d.rs2));
    if (!hooks_.branch) {
        ChainTo(out_.Jcc(in.lowering->cond), target);
        ChainTo(out_.Jmp(), in.pc + d.length);
        return;
    }
    // A model that watches branches hears the direction on each path, which then chains on.
    uint8_t* taken = out_.Jcc(in.lowering->cond);
    EmitBranchHook(false);
    ChainTo(out_.Jmp(), in.pc + d.length);
    Emitter::Patch(taken, out_.Here());
    EmitBranchHook(true);
    ChainTo(out_.Jmp(), target);
}

void BlockTranslator::EmitBranchHook(bool taken) {
    if (probe_.EmitBranch(out_, taken))
        return;
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(hooks_.context));
    out_.MovImm(RSI, taken ? 1 : 0);
    EmitCall(reinterpret_cast<const void*>(hooks_.branch));
}

void BlockTranslator::EmitJump(const Instruction& in) {
    EmitLink(in);
    ChainTo(out_.Jmp(), in.pc + static_cast<uint64_t>(static_cast<int64_t>(in.d->imm)));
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
    out_.MovMemReg(abi::kState, exitPc, RAX);
    EmitLink(in);
    if (hooks_.write)
        out_.MovRegMem(RAX, abi::kState, exitPc);
    // The table entry of the target: 16 bytes at ((target >> 1) mod entries).
    out_.MovRegReg(RCX, RAX);
    out_.AluRegImm(kAnd, RCX, static_cast<int32_t>((kLookupEntries - 1) << 1), false);
    out_.ShiftImm(kShl, RCX, 3);
    out_.AluRegMem(kAdd, RCX, abi::kState, StateField(offsetof(TranslatedState, lookup)));
    out_.AluRegMem(kCmp, RAX, RCX, 0);
    exits_.push_back({out_.Jcc(NE), ColdExit::Lookup, 0, 0, 0, 0});
    out_.JmpMem(RCX, 8);
}

// A jump's link, pc + length, to rd: a plain write, through the model's hook when it watches
// those.
void BlockTranslator::EmitLink(const Instruction& in) {
    const uint64_t link = in.pc + in.d->length;
    if (!hooks_.write) {
        if (in.d->rd != kDiscardRegister) {
            out_.MovImm(RCX, link);
            out_.MovMemReg(abi::kRegisterFile, RegisterOffset(in.d->rd), RCX);
        }
        return;
    }
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(hooks_.context));
    out_.MovImm(RSI, in.d->rd);
    out_.MovImm(RDX, link);
    EmitCall(reinterpret_cast<const void*>(hooks_.write));
}

void BlockTranslator::EmitStep(const Instruction& in, size_t index) {
    out_.Lea(RCX, abi::kState, StateField(offsetof(TranslatedState, stepLoads)));
    out_.Lea(R8, abi::kState, StateField(offsetof(TranslatedState, stepStores)));
    EmitHookCall(in, reinterpret_cast<const void*>(hooks_.step));
    out_.TestReg32(RAX, RAX);
    exits_.push_back(FaultExit(index, out_.Jcc(NE)));
}

// Calls function(context, d, pc, ...) for the instruction, the rest of its arguments in rcx,
// r8 and r9 already.
void BlockTranslator::EmitHookCall(const Instruction& in, const void* function) {
    out_.MovImm(RDI, reinterpret_cast<uint64_t>(hooks_.context));
    out_.MovImm(RSI, reinterpret_cast<uint64_t>(in.d));
    out_.MovImm(RDX, in.pc);
    EmitCall(function);
}

void BlockTranslator::EmitCall(const void* function) {
    sim::EmitCall(out_, function, callHome_);
}

BlockTranslator::ColdExit BlockTranslator::FaultExit(size_t index, uint8_t* patch) const {
    ColdExit exit{patch, ColdExit::Fault, block_[index].pc, 0, 0, 0};
    for (size_t i = index; i < block_.size(); ++i) {
        ++exit.uncount;
        if (!block_[i].native)
            continue;
        exit.unloads += block_[i].lowering->kind == LoweringKind::Load;
        exit.unstores += block_[i].lowering->kind == LoweringKind::Store;
    }
    return exit;
}

// Adds (as the block is entered) or takes back (as a fault leaves it) the loads and stores of
// the instructions from a fault exit's on.
void BlockTranslator::EmitCounts(AluOp op, const ColdExit& counts) {
    if (counts.unloads)
        out_.AluRegImm(op, abi::kLoads, static_cast<int32_t>(counts.unloads));
    if (counts.unstores)
        out_.AluMemImm(op, abi::kState, StateField(offsetof(TranslatedState, stores)),
                       static_cast<int32_t>(counts.unstores));
}

void BlockTranslator::ChainTo(uint8_t* patch, uint64_t target) {
    exits_.push_back({patch, ColdExit::Chain, target, 0, 0, 0});
}

void BlockTranslator::EmitColdExits(const uint8_t* epilogue) {
    const int32_t exitPc = StateField(offsetof(TranslatedState, exitPc));
    for (const ColdExit& exit : exits_) {
        Emitter::Patch(exit.patch, out_.Here());
        if (exit.access)
            sites_.push_back({exit.access, out_.Here()});
        Exit why = Exit::Chain;
        switch (exit.kind) {
        case ColdExit::Chain:
            out_.MovImm(RAX, reinterpret_cast<uint64_t>(exit.patch));
            out_.MovMemReg(abi::kState, StateField(offsetof(TranslatedState, patchAt)), RAX);
            break;
        case ColdExit::Budget:
            why = Exit::Budget;
            break;
        case ColdExit::Lookup:
            why = Exit::Lookup;
            break;
        case ColdExit::Fault:
            why = Exit::Interpret;
            out_.AluRegImm(kAdd, abi::kBudget, static_cast<int32_t>(exit.uncount));
            EmitCounts(kSub, exit);
            break;
        }
        if (exit.kind != ColdExit::Lookup) { // a lookup miss has stored its target already
            out_.MovImm(RAX, exit.pc);
            out_.MovMemReg(abi::kState, exitPc, RAX);
        }
        out_.MovImm(RAX, static_cast<uint32_t>(why));
        Emitter::Patch(out_.Jmp(), epilogue);
    }
}

} // namespace sim
