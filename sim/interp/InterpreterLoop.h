// The interpreter's loop, as a template over the model that watches the run: the program
// without a model (NoModel, whose hooks are empty and compile away) and each model are
// instantiated from this one text, each in a file of its own. A model is told of these
// things, where they happen, with nothing copied:
//
//   OnLoad(d, pc, address, reg, value, old)  a load (LR and the AMOs included) about to write
//                                            value to register reg, which holds old
//   OnAlu(d, pc, reg, value)                 an integer or FP computation writing reg
//   OnWrite(reg, value)                      any other register write (links, SC, CSRs, the
//                                            result of a system call)
//   OnBranch(taken)                          a conditional branch and its direction (a model
//                                            that does not watch branches leaves it empty)
//
// reg numbers the registers as Hart lays them out from x: 0..31 are x0..x31, kDiscardRegister
// (32) stands for a write to x0, and kFloatRegisterBase + n is fn. d and pc identify the static
// instruction (CodeCache::ModelWord gives it a word of the model's own).
#pragma once

#include <csignal>

#include "sim/interp/CodeCache.h"
#include "sim/interp/Interpreter.h"
#include "sim/interp/Interruption.h"
#include "sim/interp/RunProgress.h"
#include "sim/isa/FloatingPoint.h"
#include "sim/isa/HexText.h"
#include "sim/linux/HostSignals.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace sim {

struct NoModel {
    void OnLoad(DecodedInstruction*, uint64_t, uint64_t, unsigned, uint64_t, uint64_t) {}
    void OnAlu(DecodedInstruction*, uint64_t, unsigned, uint64_t) {}
    void OnWrite(unsigned, uint64_t) {}
    void OnBranch(bool) {}
};

constexpr bool IsAluClass(InstructionClass cls) {
    return cls == InstructionClass::IntegerAlu || cls == InstructionClass::FloatAlu;
}

namespace loop {

template <typename T> T Read(const uint8_t* mem, uint64_t address) {
    T value;
    std::memcpy(&value, mem + address, sizeof(T));
    return value;
}
template <typename T> void Write(uint8_t* mem, uint64_t address, T value) {
    std::memcpy(mem + address, &value, sizeof(T));
}

// What a load and a store need of a page.
constexpr uint8_t kRead = GuestMemory::kReadable;
constexpr uint8_t kWrite = GuestMemory::kWritable;

inline uint64_t SignExtend32(uint64_t v) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
}

// RISC-V division never traps: by zero it gives all ones (quotient) or the dividend
// (remainder), and the one overflowing case, INT_MIN / -1, gives INT_MIN and remainder 0.
inline uint64_t Div64(int64_t a, int64_t b) {
    if (b == 0)
        return ~0ull;
    if (a == INT64_MIN && b == -1)
        return static_cast<uint64_t>(a);
    return static_cast<uint64_t>(a / b);
}
inline uint64_t Rem64(int64_t a, int64_t b) {
    if (b == 0)
        return static_cast<uint64_t>(a);
    if (a == INT64_MIN && b == -1)
        return 0;
    return static_cast<uint64_t>(a % b);
}
inline uint64_t Div32(int32_t a, int32_t b) {
    if (b == 0)
        return ~0ull;
    if (a == INT32_MIN && b == -1)
        return SignExtend32(static_cast<uint32_t>(a));
    return SignExtend32(static_cast<uint32_t>(a / b));
}
inline uint64_t Rem32(int32_t a, int32_t b) {
    if (b == 0)
        return SignExtend32(static_cast<uint32_t>(a));
    if (a == INT32_MIN && b == -1)
        return 0;
    return SignExtend32(static_cast<uint32_t>(a % b));
}

inline uint64_t MulHigh(int64_t a, int64_t b) {
    return static_cast<uint64_t>((static_cast<__int128>(a) * b) >> 64);
}
inline uint64_t MulHighUnsigned(uint64_t a, uint64_t b) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
}
inline uint64_t MulHighSignedUnsigned(int64_t a, uint64_t b) {
    return static_cast<uint64_t>((static_cast<__int128>(a) * static_cast<__int128>(b)) >> 64);
}

enum class AmoKind { Swap, Add, Xor, And, Or, Min, Max, MinU, MaxU };

template <typename T> T AmoCompute(AmoKind kind, T old, T operand) {
    using S = std::make_signed_t<T>;
    switch (kind) {
    case AmoKind::Swap:
        return operand;
    case AmoKind::Add:
        return old + operand;
    case AmoKind::Xor:
        return old ^ operand;
    case AmoKind::And:
        return old & operand;
    case AmoKind::Or:
        return old | operand;
    case AmoKind::Min:
        return static_cast<S>(old) < static_cast<S>(operand) ? old : operand;
    case AmoKind::Max:
        return static_cast<S>(old) > static_cast<S>(operand) ? old : operand;
    case AmoKind::MinU:
        return old < operand ? old : operand;
    default:
        return old > operand ? old : operand;
    }
}

} // namespace loop

// Slices of the budget, so that a request to end the run, and a signal for the program (its
// timer's, another process's), is seen within a slice even where the program makes no system
// call. A million instructions, as the translating engine's: a few milliseconds here, where
// sixteen million held a timer's signal back for a tenth of a second (seconds in a build with
// the sanitizers).
constexpr uint64_t kInterpreterSlice = uint64_t{1} << 20;

template <class Model> RunResult Interpreter::Run(Model& model, uint64_t maxInstructions) {
    RunResult total;
    total.stop = RunResult::Stop::InstructionLimit;
    uint64_t left = maxInstructions ? maxInstructions : ~0ull;
    // A run that goes on from an earlier one (after a fast-forward) keeps the instret counter.
    const uint64_t retiredBefore = hart_.instret;
    while (left > 0) {
        if (const int signal = interruption::Pending()) {
            total.stop = RunResult::Stop::Interrupted;
            total.signal = signal;
            break;
        }
        if (runprogress::Due(retiredBefore + total.instructions))
            runprogress::Look(retiredBefore + total.instructions);
        if (hostsignals::AnyArrived() && !TakeSignals(total))
            break;
        RunResult slice =
            RunSlice(model, std::min(left, kInterpreterSlice), retiredBefore + total.instructions);
        total.instructions += slice.instructions;
        total.loads += slice.loads;
        total.stores += slice.stores;
        left -= slice.instructions;
        if (slice.stop != RunResult::Stop::InstructionLimit) {
            slice.instructions = total.instructions;
            slice.loads = total.loads;
            slice.stores = total.stores;
            return slice;
        }
    }
    return total;
}

template <class Model>
RunResult Interpreter::RunSlice(Model& model, uint64_t count, uint64_t retiredBefore) {
    fp::ClearHostFlags();
    bool handover = false;
    retiredBefore_ = retiredBefore;
    // Counting by blocks until the budget no longer holds a whole block, then one by one, so
    // that a limit stops the program after exactly that many instructions.
    RunResult blocks = Loop<Model, true>(model, count, handover);
    if (!handover)
        return blocks;
    retiredBefore_ = retiredBefore + blocks.instructions;
    RunResult rest = Loop<Model, false>(model, count - blocks.instructions, handover);
    rest.instructions += blocks.instructions;
    rest.loads += blocks.loads;
    rest.stores += blocks.stores;
    return rest;
}

// The loop is one function so that pc, the decoded-instruction pointer and the counters stay
// in host registers; each handler ends by jumping to the next instruction's handler.
//
//   NEXT        go on with the following instruction
//   NEXT_BLOCK  the same where a new basic block begins
//   JUMP(t)     go on at t (same page: pointer arithmetic; else a cache lookup)
//   FAULT_EXIT(e, a)  leave through the exit e (memoryFault, misalignedAtomic, illegalInstruction),
//               which takes back the instruction's count; a memory fault names address a
//   CHECK(a, n, k) leave with a memory fault unless [a, a+n) is guest memory that allows k
//   SET_X(v)    write v to rd (SET_F: to the FP register rd), telling the model
//   LOAD_X(a, v) the same for a load from address a (LOAD_F: an FP load)
//   STORE(T, a, v) write v to address a as a T, counting the store
//
// Interpreter::Step defines its own NEXT, NEXT_BLOCK, JUMP, LABEL and FAULT_EXIT.
//
// Instructions are counted as they are dispatched: remaining reaching zero stops the run.
#define ENTER()                                                                                    \
    do {                                                                                           \
        if constexpr (Blocks) {                                                                    \
            if (remaining < d->run)                                                                \
                goto limitReached;                                                                 \
            remaining -= d->run;                                                                   \
        } else if (__builtin_sub_overflow(remaining, 1, &remaining)) {                             \
            goto limitReached;                                                                     \
        }                                                                                          \
        goto* kLabels[d->handler];                                                                 \
    } while (0)
#define STEP()                                                                                     \
    do {                                                                                           \
        if constexpr (Blocks)                                                                      \
            goto* kLabels[d->handler];                                                             \
        ENTER();                                                                                   \
    } while (0)
// The handlers are written once, in InterpreterHandlers.inc, and included twice in the loop: for
// the full-size form (HANDLER_LENGTH 4, labels op_NAME) and for the compressed one (2, op_NAME_c).
// Each steps to the next instruction by its constant length, so that the step does not wait
// for a load.
#define NEXT                                                                                       \
    do {                                                                                           \
        pc += HANDLER_LENGTH;                                                                      \
        d += HANDLER_LENGTH / 2;                                                                   \
        STEP();                                                                                    \
    } while (0)
#define NEXT_BLOCK                                                                                 \
    do {                                                                                           \
        pc += HANDLER_LENGTH;                                                                      \
        d += HANDLER_LENGTH / 2;                                                                   \
        ENTER();                                                                                   \
    } while (0)
#define ZEMLO_PASTE_(a, b) a##b
#define ZEMLO_PASTE(a, b) ZEMLO_PASTE_(a, b)
#define LABEL(name) ZEMLO_PASTE(op_##name, HANDLER_SUFFIX) :
// kOp, the handler's operation as a constant, lets SET_X pick the model's hook at compile time.
#define HANDLER(name) LABEL(name) if constexpr ([[maybe_unused]] constexpr Op kOp = Op::name; true)
#define JUMP(target)                                                                               \
    do {                                                                                           \
        const uint64_t to_ = (target);                                                             \
        if (((to_ ^ pc) >> 12) == 0) {                                                             \
            d += static_cast<int64_t>(to_ - pc) >> 1;                                              \
            pc = to_;                                                                              \
        } else {                                                                                   \
            pc = to_;                                                                              \
            d = cache_.Lookup(pc);                                                                 \
            if (!d)                                                                                \
                goto fetchFault;                                                                   \
        }                                                                                          \
        ENTER();                                                                                   \
    } while (0)
// Takes back the count of the instruction d that did not complete (and, counting by blocks,
// of the rest of its block).
#define UNCOUNT()                                                                                  \
    do {                                                                                           \
        if constexpr (Blocks)                                                                      \
            remaining += d->run;                                                                   \
        else                                                                                       \
            ++remaining;                                                                           \
    } while (0)
#define FAULT_EXIT(exit, address)                                                                  \
    do {                                                                                           \
        faultAddress = (address);                                                                  \
        goto exit;                                                                                 \
    } while (0)
// The bounds, then what the pages of the access's first and last bytes allow (access: kRead or
// kWrite); a failure records which, for the fault's message.
#define CHECK(address, size, access)                                                               \
    do {                                                                                           \
        const uint64_t c_ = (address);                                                             \
        if (!GuestMemory::Contains(c_, (size)) ||                                                  \
            !(pageAccess[c_ >> GuestMemory::kPageShift] &                                          \
              pageAccess[(c_ + (size)-1) >> GuestMemory::kPageShift] & (access))) {                \
            faultAccess = (access);                                                                \
            FAULT_EXIT(memoryFault, c_);                                                           \
        }                                                                                          \
    } while (0)
#define CHECK_ATOMIC(address, size, access)                                                        \
    do {                                                                                           \
        CHECK(address, size, access);                                                              \
        if ((address) & ((size)-1))                                                                \
            FAULT_EXIT(misalignedAtomic, address);                                                 \
    } while (0)
// Loads report through LOAD_X/LOAD_F; every other write through SET_REG, as a computation or
// as a plain write by the class of the handler's operation.
#define SET_REG(index, value)                                                                      \
    do {                                                                                           \
        static_assert(ClassOf(kOp) != InstructionClass::Load, "a load writes with LOAD_X");        \
        const unsigned r_ = (index);                                                               \
        const uint64_t v_ = (value);                                                               \
        if constexpr (IsAluClass(ClassOf(kOp)))                                                    \
            model.OnAlu(d, pc, r_, v_);                                                            \
        else                                                                                       \
            model.OnWrite(r_, v_);                                                                 \
        x[r_] = v_;                                                                                \
    } while (0)
// A conditional branch: the model hears its direction before it is taken.
#define BRANCH(condition)                                                                          \
    do {                                                                                           \
        const bool taken_ = (condition);                                                           \
        model.OnBranch(taken_);                                                                    \
        if (taken_)                                                                                \
            JUMP(pc + IMM);                                                                        \
    } while (0)
#define SET_X(value) SET_REG(d->rd, value)
#define SET_F(value) SET_REG(kFloatRegisterBase + d->rd, value)
#define LOAD_REG(index, address, value)                                                            \
    do {                                                                                           \
        const unsigned r_ = (index);                                                               \
        const uint64_t v_ = (value);                                                               \
        model.OnLoad(d, pc, (address), r_, v_, x[r_]);                                             \
        x[r_] = v_;                                                                                \
        ++loads;                                                                                   \
    } while (0)
#define LOAD_X(address, value) LOAD_REG(d->rd, address, value)
#define LOAD_F(address, value) LOAD_REG(kFloatRegisterBase + d->rd, address, value)
#define RS1 x[d->rs1]
#define RS2 x[d->rs2]
// The FP source registers, raw (singles NaN-boxed). Hart keeps f right after x, so they are
// addressed from x: the loop needs no second base register for them.
#define FRS1 x[kFloatRegisterBase + d->rs1]
#define FRS2 x[kFloatRegisterBase + d->rs2]
#define FRS3 x[kFloatRegisterBase + d->rs3]
#define IMM static_cast<uint64_t>(d->imm)
#define LOAD_OP(T)                                                                                 \
    do {                                                                                           \
        const uint64_t a_ = RS1 + IMM;                                                             \
        CHECK(a_, sizeof(T), kRead);                                                               \
        LOAD_X(a_, static_cast<uint64_t>(static_cast<int64_t>(loop::Read<T>(mem, a_))));           \
    } while (0)
#define STORE(T, address, value)                                                                   \
    do {                                                                                           \
        loop::Write<T>(mem, (address), (value));                                                   \
        ++stores;                                                                                  \
    } while (0)
#define STORE_OP(T)                                                                                \
    do {                                                                                           \
        const uint64_t a_ = RS1 + IMM;                                                             \
        CHECK(a_, sizeof(T), kWrite);                                                              \
        STORE(T, a_, static_cast<T>(RS2));                                                         \
    } while (0)
#define AMO_OP(T, kind)                                                                            \
    do {                                                                                           \
        const uint64_t a_ = RS1;                                                                   \
        CHECK_ATOMIC(a_, sizeof(T), kWrite);                                                       \
        const T old_ = loop::Read<T>(mem, a_);                                                     \
        STORE(T, a_, loop::AmoCompute<T>(kind, old_, static_cast<T>(RS2)));                        \
        LOAD_X(a_, static_cast<uint64_t>(                                                          \
                       static_cast<int64_t>(static_cast<std::make_signed_t<T>>(old_))));           \
    } while (0)
// The instruction's rounding mode: its own, or frm for the dynamic mode; 5 to 7 are illegal.
#define ROUNDING_MODE(name)                                                                        \
    const int name = modes[d->rm];                                                                 \
    if (name > fp::RMM)                                                                            \
    FAULT_EXIT(illegalInstruction, pc)
#define FS1 fp::AsFloat(fp::UnboxS(FRS1))
#define FS2 fp::AsFloat(fp::UnboxS(FRS2))
#define FS3 fp::AsFloat(fp::UnboxS(FRS3))
#define FD1 fp::AsDouble(FRS1)
#define FD2 fp::AsDouble(FRS2)
#define FD3 fp::AsDouble(FRS3)
#define ARITH_S(arith, expr)                                                                       \
    do {                                                                                           \
        ROUNDING_MODE(mode_);                                                                      \
        SET_F(fp::BoxS(mode_ == fp::RNE                                                            \
                           ? fp::BitsOf(expr)                                                      \
                           : fp::ArithmeticS(arith, fp::UnboxS(FRS1), fp::UnboxS(FRS2), mode_,     \
                                             hart_.fflags)));                                      \
    } while (0)
#define ARITH_D(arith, expr)                                                                       \
    do {                                                                                           \
        ROUNDING_MODE(mode_);                                                                      \
        SET_F(mode_ == fp::RNE ? fp::BitsOf(expr)                                                  \
                               : fp::ArithmeticD(arith, FRS1, FRS2, mode_, hart_.fflags));         \
    } while (0)
#define FUSED_S(kind)                                                                              \
    do {                                                                                           \
        ROUNDING_MODE(mode_);                                                                      \
        SET_F(fp::BoxS(fp::FusedS(kind, fp::UnboxS(FRS1), fp::UnboxS(FRS2), fp::UnboxS(FRS3),      \
                                  mode_, hart_.fflags)));                                          \
    } while (0)
#define FUSED_D(kind)                                                                              \
    do {                                                                                           \
        ROUNDING_MODE(mode_);                                                                      \
        SET_F(fp::FusedD(kind, FRS1, FRS2, FRS3, mode_, hart_.fflags));                            \
    } while (0)
#define TO_INT(value, kind)                                                                        \
    do {                                                                                           \
        ROUNDING_MODE(mode_);                                                                      \
        SET_X(fp::ToInteger(value, kind, mode_, hart_.fflags));                                    \
    } while (0)
#define FROM_INT_S(kind)                                                                           \
    do {                                                                                           \
        ROUNDING_MODE(mode_);                                                                      \
        SET_F(fp::BoxS(fp::IntegerToS(RS1, kind, mode_, hart_.fflags)));                           \
    } while (0)
#define FROM_INT_D(kind)                                                                           \
    do {                                                                                           \
        ROUNDING_MODE(mode_);                                                                      \
        SET_F(fp::IntegerToD(RS1, kind, mode_, hart_.fflags));                                     \
    } while (0)

template <class Model, bool Blocks>
RunResult Interpreter::Loop(Model& model, uint64_t limit, bool& handover) {
    using namespace loop;
    static void* const kLabels[2 * kOpCount] = {&&op_NotDecoded,
                                                &&op_NotDecoded_c,
                                                &&op_PageEnd,
                                                &&op_PageEnd_c,
                                                &&op_Illegal,
                                                &&op_Illegal_c,
#define ZEMLO_RV_LABEL(name, match, mask, format, cls, dest) &&op_##name, &&op_##name##_c,
                                                ZEMLO_RV_INSTRUCTIONS(ZEMLO_RV_LABEL)
#undef ZEMLO_RV_LABEL
    };
    uint64_t* const x = hart_.x; // and the FP registers after them (FRS1, SET_F)
    // The effective rounding mode of each rm field: itself, or frm for the dynamic mode; the
    // reserved ones map to an invalid mode. Kept here, refreshed on CSR writes.
    uint8_t modes[8] = {fp::RNE, fp::RTZ, fp::RDN, fp::RUP,
                        fp::RMM, 5,       6,       static_cast<uint8_t>(hart_.frm)};
    uint8_t* const mem = memory_.Base();
    const uint8_t* const pageAccess = memory_.AccessTable();
    uint64_t pc = hart_.pc;
    uint64_t remaining = limit;
    uint64_t loads = 0, stores = 0, faultAddress = 0;
    uint8_t faultAccess = 0;
    RunResult result;
    DecodedInstruction* d = cache_.Lookup(pc);
    if (!d)
        goto fetchFault;
    ENTER();

// A slot not decoded yet, or past the page's end, is no instruction: it dispatches again
// without counting.
#define REDISPATCH()                                                                               \
    do {                                                                                           \
        if constexpr (Blocks)                                                                      \
            ENTER();               /* nothing was counted for it: count its block now */           \
        goto* kLabels[d->handler]; /* the count taken stands for the instruction */                \
    } while (0)
op_NotDecoded:
op_NotDecoded_c:
    if (!cache_.DecodeRun(d, pc)) {
        if constexpr (!Blocks)
            ++remaining; // no instruction ran
        faultAddress = pc + 2;
        goto fetchFault;
    }
    REDISPATCH();
op_PageEnd:
op_PageEnd_c:
    d = cache_.Lookup(pc);
    if (!d) {
        if constexpr (!Blocks)
            ++remaining; // no instruction ran
        goto fetchFault;
    }
    REDISPATCH();
op_Illegal:
op_Illegal_c:
illegalInstruction:
    UNCOUNT();
    result.message = DescribeIllegal(pc);
    result.fault = {SIGILL, ILL_ILLOPC, pc};
    goto fault;

    // Handlers that do not step by their length serve both forms.
op_JAL:
op_JAL_c : {
    constexpr Op kOp = Op::JAL;
    SET_X(pc + d->length);
    JUMP(pc + IMM);
}
op_JALR:
op_JALR_c : {
    constexpr Op kOp = Op::JALR;
    const uint64_t target = (RS1 + IMM) & ~1ull;
    SET_X(pc + d->length);
    JUMP(target);
}
op_FENCE_I:
op_FENCE_I_c: // Code written since the last fence.i is executed as written from here on.
    pc += d->length;
    cache_.Flush();
    d = cache_.Lookup(pc);
    if (!d)
        goto fetchFault;
    ENTER();
op_ECALL:
op_ECALL_c : {
    hart_.pc = pc;
    hart_.instret = retiredBefore_ + limit - remaining;
    hart_.fflags |= fp::TakeHostFlags(); // the host's own work in the call is not the guest's
    // The call itself is out of line: nothing with a destructor may live in this scope,
    // which every handler jumps across.
    const SyscallOutcome::Kind kind = CallSystem(result);
    fp::ClearHostFlags();
    x[0] = 0;
    if (kind == SyscallOutcome::Kind::Exit) {
        result.stop = RunResult::Stop::Exited;
        goto finished;
    }
    if (kind == SyscallOutcome::Kind::Fatal) {
        result.stop = RunResult::Stop::Fault;
        goto finished;
    }
    if (kind == SyscallOutcome::Kind::Jump) {
        // The call chose where the program goes on; registers it set are not the program's
        // writes, so no model hears of them.
        pc = hart_.pc;
        modes[fp::Dynamic] = static_cast<uint8_t>(hart_.frm);
    } else {
        model.OnWrite(10, x[10]); // the call's result in a0
        pc += 4;                  // ecall has no compressed form
    }
    if (const int signal = interruption::Pending()) {
        // Asked to end while the program waited in the call, maybe: the call has retired.
        result.stop = RunResult::Stop::Interrupted;
        result.signal = signal;
        goto finished;
    }
    // The call may have unmapped or remapped code, freeing d's slot: find the next
    // instruction afresh.
    d = cache_.Lookup(pc);
    if (!d)
        goto fetchFault;
    ENTER();
}
op_EBREAK:
op_EBREAK_c:
    UNCOUNT();
    result.message = Describe("breakpoint (ebreak) reached: address", pc, pc);
    result.fault = {SIGTRAP, TRAP_BRKPT, pc};
    goto fault;
    // The CSR instructions are the loop's, not InterpreterHandlers.inc's: cycle and instret read
    // the count of the instructions before this one, which only the loop knows. They have no
    // compressed form, so they are 4 bytes long.
op_CSRRW:
op_CSRRW_c:
op_CSRRS:
op_CSRRS_c:
op_CSRRC:
op_CSRRC_c:
op_CSRRWI:
op_CSRRWI_c:
op_CSRRSI:
op_CSRRSI_c:
op_CSRRCI:
op_CSRRCI_c:
    hart_.instret = retiredBefore_ + limit - remaining - 1;
    if (AccessCsr(*d) != CsrStatus::Ok)
        goto illegalInstruction;
    model.OnWrite(d->rd, x[d->rd]);
    modes[fp::Dynamic] = static_cast<uint8_t>(hart_.frm);
    pc += 4;
    d += 2;
    ENTER();

#define HANDLER_LENGTH 4
#define HANDLER_SUFFIX
#include "sim/interp/InterpreterHandlers.inc"
#undef HANDLER_LENGTH
#undef HANDLER_SUFFIX
#define HANDLER_LENGTH 2
#define HANDLER_SUFFIX _c
#include "sim/interp/InterpreterHandlers.inc"
#undef HANDLER_LENGTH
#undef HANDLER_SUFFIX

limitReached:
    if constexpr (Blocks) {
        // The next block does not fit in the budget: the caller goes on instruction by
        // instruction from here.
        handover = true;
    } else {
        remaining = 0;
    }
    result.stop = RunResult::Stop::InstructionLimit;
    goto finished;
fetchFault:
    // The instruction that jumped here has retired; nothing else ran.
    result.message =
        "jump to unmapped or non-executable address " + HexText(faultAddress ? faultAddress : pc);
    result.fault = {SIGSEGV, SEGV_MAPERR, faultAddress ? faultAddress : pc};
    goto fault;
memoryFault:
    UNCOUNT();
    DescribeMemoryFault(pc, faultAddress, faultAccess, result);
    goto fault;
misalignedAtomic:
    UNCOUNT();
    result.message = Describe("misaligned atomic memory operation: address", pc, faultAddress);
    result.fault = {SIGBUS, BUS_ADRALN, faultAddress};
    goto fault;
fault:
    // The faulting instruction did not retire; the program's handler for the signal, if it
    // has one, runs next, as Linux runs it.
    hart_.pc = pc;
    hart_.instret = retiredBefore_ + limit - remaining;
    if (TakeFault(result)) {
        result.message.clear();
        result.fault = {};
        pc = hart_.pc;
        modes[fp::Dynamic] = static_cast<uint8_t>(hart_.frm);
        d = cache_.Lookup(pc);
        if (!d)
            goto fetchFault;
        ENTER();
    }
    result.stop = RunResult::Stop::Fault;
    goto finished;
finished:
    // The counters lived in host registers during the run (nothing may take their address).
    result.instructions = limit - remaining;
    result.loads = loads;
    result.stores = stores;
    hart_.pc = pc;
    hart_.instret = retiredBefore_ + result.instructions;
    hart_.fflags |= fp::TakeHostFlags();
    return result;
#undef REDISPATCH
}

// One instruction on its own, for translated code that leaves the instructions it does not
// translate itself (most FP ones, the atomics) to the interpreter's handlers: the same text as
// the loop's, so both agree to the bit. The caller counts the instruction; the step adds its
// memory accesses to loads and stores. A failure (a fault, an illegal rounding mode) changed
// nothing, and the caller runs the instruction again through the loop, which reports it. The
// instructions that end a block other than by a branch (system calls, CSRs, fence.i) are the
// loop's own, not the step's.
template <class Model>
Interpreter::StepStatus Interpreter::Step(Model& model, DecodedInstruction* d, uint64_t pc,
                                          uint64_t& loads, uint64_t& stores) {
    using namespace loop;
    uint64_t* const x = hart_.x;
    uint8_t modes[8] = {fp::RNE, fp::RTZ, fp::RDN, fp::RUP,
                        fp::RMM, 5,       6,       static_cast<uint8_t>(hart_.frm)};
    uint8_t* const mem = memory_.Base();
    const uint8_t* const pageAccess = memory_.AccessTable();
    [[maybe_unused]] uint8_t faultAccess = 0;
#undef NEXT
#undef NEXT_BLOCK
#undef JUMP
#undef LABEL
#undef FAULT_EXIT
#define NEXT return StepStatus::Done
#define NEXT_BLOCK return StepStatus::Done
#define JUMP(target) return StepStatus::Failed
#define LABEL(name) case Op::name:
#define FAULT_EXIT(exit, address) return StepStatus::Failed
    switch (d->op) {
#include "sim/interp/InterpreterHandlers.inc"
    default:
        break;
    }
    return StepStatus::Failed;
}

template <class Model>
RunResult Interpreter::RunCounted(Model& model, uint64_t count, uint64_t retiredBefore) {
    bool handover = false;
    retiredBefore_ = retiredBefore;
    return Loop<Model, false>(model, count, handover);
}

#undef ENTER
#undef STEP
#undef NEXT
#undef NEXT_BLOCK
#undef ZEMLO_PASTE_
#undef ZEMLO_PASTE
#undef LABEL
#undef HANDLER
#undef JUMP
#undef UNCOUNT
#undef FAULT_EXIT
#undef CHECK
#undef CHECK_ATOMIC
#undef SET_REG
#undef BRANCH
#undef SET_X
#undef SET_F
#undef LOAD_REG
#undef LOAD_X
#undef LOAD_F
#undef STORE
#undef RS1
#undef RS2
#undef FRS1
#undef FRS2
#undef FRS3
#undef IMM
#undef LOAD_OP
#undef STORE_OP
#undef AMO_OP
#undef ROUNDING_MODE
#undef FS1
#undef FS2
#undef FS3
#undef FD1
#undef FD2
#undef FD3
#undef ARITH_S
#undef ARITH_D
#undef FUSED_S
#undef FUSED_D
#undef TO_INT
#undef FROM_INT_S
#undef FROM_INT_D

} // namespace sim
