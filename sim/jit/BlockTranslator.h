// Translates a basic block of guest code into x86-64 host code, for the translating engine
// (TranslatingEngine.h). The block's instructions come from the code cache, already decoded.
//
// Translated code runs with these host registers:
//   rbp  the guest's integer registers (Hart::x), biased by kRegisterBias so that every integer
//        register lies within a one-byte displacement; the FP registers follow them
//   r15  the guest memory's base          r14  instructions left in the budget
//   r13  the TranslatedState              r12  loads (counted a block at a time)
//   rbx  what depth-1 models counted inline (ModelCalls)
// Guest registers stay in memory: an instruction reads its sources from the register file
// and writes its result back, so that the state is exact at every exit.
#pragma once

#include "sim/interp/CodeCache.h"
#include "sim/jit/TranslationPlan.h"
#include "sim/models/ValueHistory.h"
#include "sim/jit/X86Emitter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class Interpreter;
struct RunResult;

// What translated code shares with the engine's dispatcher.
struct TranslatedState {
    uint64_t remaining = 0; // the instruction budget, while translated code is not running
    uint64_t loads = 0;     // counted by translated code
    uint64_t stores = 0;
    uint64_t modelCounts = 0; // rbx: see ModelCalls
    uint64_t stepLoads = 0;   // counted by the interpreter's steps that translated code calls
    uint64_t stepStores = 0;
    uint64_t exitPc = 0;        // where the guest goes on (see Exit)
    uint8_t* patchAt = nullptr; // Exit::Chain: the jump that may now go straight to exitPc
    uint64_t* registers = nullptr;
    uint8_t* memory = nullptr;
    const void* lookup = nullptr; // the indirect-jump table (LookupEntry)
    // The highest address - GuestMemory::kLowest that an access of 1, 2, 4, 8 bytes may use.
    uint64_t accessLimit[4] = {};
};

// Why translated code returned to the dispatcher.
enum class Exit : uint32_t {
    Chain = 1,     // a direct jump to exitPc not yet linked to its block
    Lookup = 2,    // an indirect jump to exitPc whose block the table did not hold
    Budget = 3,    // the block at exitPc does not fit in the instruction budget
    Interpret = 4, // the interpreter must run the instruction at exitPc (it faults)
};

// The indirect-jump table: a direct-mapped cache of block entries by guest pc.
struct LookupEntry {
    uint64_t pc;
    const uint8_t* code;
};
constexpr uint64_t kLookupEntries = 1 << 16;
constexpr uint64_t LookupIndex(uint64_t pc) {
    return (pc >> 1) & (kLookupEntries - 1);
}

// How translated code tells a model what it watches (see InterpreterLoop.h for the hooks), and
// runs what it does not translate: functions with the C calling convention, each handed
// context first. A hook that is null is not called: the model does not watch that event.
// Made by BindModel (ModelBinding.h).
struct ModelCalls {
    void* context = nullptr;
    // load(context, d, pc, address, value, reg): a load of value from address to reg by the
    // instruction d at pc; writes value to reg after the model has seen its old content.
    void (*load)(void*, DecodedInstruction*, uint64_t, uint64_t, uint64_t, uint64_t) = nullptr;
    // alu(context, d, pc, reg, value): a computation writing value to reg; writes it.
    void (*alu)(void*, DecodedInstruction*, uint64_t, uint64_t, uint64_t) = nullptr;
    // write(context, reg, value): any other register write (a link); writes it.
    void (*write)(void*, uint64_t, uint64_t) = nullptr;
    // step(context, d, pc, &loads, &stores): the interpreter's step, 0 when it succeeded.
    uint32_t (*step)(void*, DecodedInstruction*, uint64_t, uint64_t*, uint64_t*) = nullptr;
    // interpret(context, count, retiredBefore): the interpreter's loop for count instructions.
    RunResult (*interpret)(void*, uint64_t, uint64_t) = nullptr;

    // Depth-1 models, whose hooks are a compare and a store or two, are taken inline instead,
    // as plan says (TranslationPlan.h):
    //  - plan.loadsByRegister: a load is value-local when its value is its destination's
    //    content (x0: zero);
    //  - historyOf(context, d, pc): the one-value history of a static instruction, at an
    //    address fixed for the run, for loads (plan.inlineLoadHistory) and computations
    //    (plan.inlineAluHistory);
    //  - entryOf(context, d, pc): a load's entry in a direct-mapped prediction table, fixed for
    //    the run, laid out as the plan says, with its outcome counters and the counter's next
    //    state by outcome;
    //  - plan.inlineAssociative (an associative table keyed by instruction): the code cache's
    //    word for a load names its entry (plus one); when that entry's key is the load's pc,
    //    translated code predicts as for a direct-mapped entry and makes the entry the most
    //    recent in the queue of uses (LoadValuePredictionModel::UseQueue), calling
    //    compactUses(context) when the queue is full; else it calls load.
    // Translated code counts what it did inline in one host register, three fields of
    // kCountBits (see BlockTranslator.cpp), handed to addCounts(context, computations,
    // local computations, local loads) whenever it returns. With an associative table that
    // register holds the queue's next position (*useNextHome) instead, so that a hit's use
    // does not wait on the last one's store: the engine loads it as translated code starts and
    // stores it back as it returns, and translated code does the same around every call.
    TranslationPlan plan;
    ValueHistory* (*historyOf)(void*, DecodedInstruction*, uint64_t) = nullptr;
    void* (*entryOf)(void*, DecodedInstruction*, uint64_t) = nullptr;
    void (*addCounts)(void*, uint64_t, uint64_t, uint64_t) = nullptr;
    void (*compactUses)(void*) = nullptr;
    uint64_t* useNextHome = nullptr;
};

// The inline counts share one 64-bit register, so translated code runs at most
// kSliceInstructions instructions before it returns and they are taken out.
constexpr int kCountBits = 21;
constexpr uint64_t kSliceInstructions = uint64_t{1} << (kCountBits - 1);

class BlockTranslator {
public:
    BlockTranslator(CodeCache& cache, Interpreter& interpreter, const ModelCalls& calls);

    // Translates the block at pc into [begin, end). Returns the end of what was written, or
    // null if the buffer is too small (nothing usable was written) or the first instruction
    // is one the interpreter must run (*untranslatable is set then).
    uint8_t* Translate(uint64_t pc, uint8_t* begin, uint8_t* end, const uint8_t* epilogue,
                       bool& untranslatable);

    // Whether a translation since the last Forget put FP arithmetic with the dynamic rounding
    // mode inline, as round-to-nearest-even: only done while frm says so, and stale once the
    // guest changes frm.
    bool AssumesNearestEven() const { return assumesNearestEven_; }
    void Forget() { assumesNearestEven_ = false; }

private:
    struct Instruction {
        uint64_t pc;
        DecodedInstruction* d;
        bool native; // translated inline; else the interpreter's step runs it
    };
    // A jump to cold code at the block's end that leaves translated code.
    struct ColdExit {
        uint8_t* patch; // rel32 of the jump to the exit
        enum Kind { Chain, Fault, Budget, Lookup } kind;
        uint64_t pc;
        uint32_t uncount; // Fault: instructions of the block that did not run
        uint32_t unloads, unstores, unalus;
    };

    bool Collect(uint64_t pc);
    bool IsNative(const DecodedInstruction& d);
    void EmitInstruction(size_t index);
    void EmitLoad(const Instruction& in, size_t index);
    void EmitStore(const Instruction& in, size_t index);
    void EmitAddressCheck(const Instruction& in, size_t index, int size);
    void LoadGuest(x86::Reg dst, unsigned r, bool wide = true);
    void EmitAlu(const Instruction& in);
    bool EmitDouble(const Instruction& in);
    void EmitBranch(const Instruction& in);
    void EmitIndirectJump(const Instruction& in);
    void EmitStep(const Instruction& in, size_t index);
    void EmitCall(const void* function);
    void EmitHookCall(const Instruction& in, const void* function);
    void EmitLoadHook(const Instruction& in, unsigned reg, x86::Reg address);
    void EmitCount(int field);
    void EmitCounts(x86::AluOp op, const ColdExit& counts);
    void EmitColdExits(const uint8_t* epilogue);
    ColdExit FaultExit(size_t index, uint8_t* patch) const;
    void ChainTo(uint8_t* patch, uint64_t target);

    void EmitAluResult(const Instruction& in, unsigned reg, x86::Reg value);
    bool CountsInlineAlu(const Instruction& in) const;
    void EmitLocalByRegister(unsigned reg);
    x86::Reg EmitHistoryCheck(const Instruction& in, x86::Reg value, int field);
    void EmitPrediction(const Instruction& in);
    void EmitPredictionAtRdi();
    void EmitAssociativePrediction(const Instruction& in, unsigned reg);
    void EmitLink(const Instruction& in);

    CodeCache& cache_;
    Interpreter& interpreter_;
    const ModelCalls calls_;
    std::vector<Instruction> block_;
    std::vector<ColdExit> exits_;
    x86::Emitter out_{nullptr, nullptr};
    bool assumesNearestEven_ = false;
    // A guest register the last instruction wrote and the host register still holding it
    // (reg 0: none); what EmitInstruction's current instruction may use of it.
    struct Remembered {
        unsigned reg = 0;
        x86::Reg host = x86::RAX;
    };
    Remembered remembered_, available_;
};

} // namespace sim
