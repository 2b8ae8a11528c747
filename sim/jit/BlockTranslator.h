// Translates a basic block of guest code into x86-64 host code, for the translating engine
// (TranslatingEngine.h). The block's instructions come from the code cache, already decoded;
// each is lowered as its row of the lowering table says (Lowering.h), with the host registers
// of the engine's ABI (EngineAbi.h), and tells the model what it watches through the model's
// probe (ModelProbe.h).
//
// The translator's work is split by concern: blocks, exits, chaining and calls
// (BlockTranslator.cpp), integer computations (TranslateInteger.cpp), loads and stores
// (TranslateMemory.cpp), and floating point (TranslateFloat.cpp).
#pragma once

#include "sim/interp/CodeCache.h"
#include "sim/jit/EngineAbi.h"
#include "sim/jit/Lowering.h"
#include "sim/jit/ModelProbe.h"
#include "sim/jit/X86Emitter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class Interpreter;

class BlockTranslator {
public:
    BlockTranslator(CodeCache& cache, Interpreter& interpreter, const ModelHooks& hooks,
                    const ModelProbe& probe);

    // Translates the block at pc into [begin, end). Returns the end of what was written, or
    // null if the buffer is too small (nothing usable was written) or the first instruction
    // is one the interpreter must run (*untranslatable is set then).
    uint8_t* Translate(uint64_t pc, uint8_t* begin, uint8_t* end, const uint8_t* epilogue,
                       bool& untranslatable);

    // Whether a translation since the last Forget put FP arithmetic with the dynamic rounding
    // mode inline, as round-to-nearest-even: only done while frm says so, and stale once the
    // guest changes frm.
    bool AssumesNearestEven() const { return assumesNearestEven_; }

    // The guest loads and stores of the last block translated: each host access instruction
    // and the fault exit that stands for it when the access faults (AccessFaultTrap).
    struct AccessSite {
        const uint8_t* access;
        const uint8_t* exit;
    };
    const std::vector<AccessSite>& AccessSites() const { return sites_; }
    void Forget() { assumesNearestEven_ = false; }

private:
    struct Instruction {
        uint64_t pc;
        DecodedInstruction* d;
        const Lowering* lowering;
        bool native; // translated inline; else the interpreter's step runs it
    };
    // A jump to cold code at the block's end that leaves translated code.
    struct ColdExit {
        uint8_t* patch; // rel32 of the jump to the exit
        enum Kind { Chain, Fault, Budget, Lookup } kind;
        uint64_t pc;
        uint32_t uncount; // Fault: instructions of the block that did not run
        uint32_t unloads, unstores;
        const uint8_t* access = nullptr; // Fault: the guest access it also stands for
    };

    // Blocks, exits, chaining and calls.
    bool Collect(uint64_t pc);
    bool IsNative(const DecodedInstruction& d, const Lowering& lowering);
    void EmitInstruction(size_t index);
    void EmitBranch(const Instruction& in);
    void EmitBranchHook(bool taken);
    void EmitJump(const Instruction& in);
    void EmitIndirectJump(const Instruction& in);
    void EmitLink(const Instruction& in);
    void EmitStep(const Instruction& in, size_t index);
    void EmitHookCall(const Instruction& in, const void* function);
    void EmitCall(const void* function);
    void EmitCounts(x86::AluOp op, const ColdExit& counts);
    void EmitColdExits(const uint8_t* epilogue);
    ColdExit FaultExit(size_t index, uint8_t* patch) const;
    void ChainTo(uint8_t* patch, uint64_t target);
    void LoadGuest(x86::Reg dst, unsigned r, bool wide = true);
    void EmitResult(const Instruction& in, unsigned reg, x86::Reg value);

    // Integer computations.
    void EmitInteger(const Instruction& in);

    // Loads and stores.
    void EmitLoad(const Instruction& in, size_t index);
    void EmitStore(const Instruction& in, size_t index);
    void EmitAddressCheck(const Instruction& in, size_t index, int size);

    // Floating point.
    bool IsNativeDouble(const DecodedInstruction& d, const Lowering& lowering);
    void EmitDouble(const Instruction& in);

    CodeCache& cache_;
    Interpreter& interpreter_;
    const ModelHooks hooks_;
    const ModelProbe& probe_;
    uint64_t* callHome_; // where calls keep the model's register (ModelProbe::HooksUseRegister)
    std::vector<Instruction> block_;
    std::vector<ColdExit> exits_;
    std::vector<AccessSite> sites_;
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
