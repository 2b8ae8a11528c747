// Runs guest code translated to host code a basic block at a time (BlockTranslator), with
// the interpreter for what translated code leaves to it: system calls, CSR accesses, fence.i,
// faults (which it reports), and the last instructions of a budget that does not hold a whole
// block. Translated blocks jump straight to each other once both exist (chaining), and
// indirect jumps find their target through a small table, so that the dispatcher here sees a
// block only the first times it is reached.
//
// The engine gives exactly the interpreter's results: the same instructions, loads, stores,
// faults and messages, and the same stop after -max:inst instructions.
#pragma once

#include "sim/interp/Interpreter.h"
#include "sim/jit/AccessFaultTrap.h"
#include "sim/jit/BlockTranslator.h"
#include "sim/jit/EngineAbi.h"
#include "sim/jit/ModelProbe.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

class TranslatingEngine {
public:
    // hooks: the model's hooks and the interpreter's step and loop for it; probe: what the
    // model does inline (see RunOnEngine in models/ModelBinding.h, which makes both).
    TranslatingEngine(Interpreter& interpreter, const ModelHooks& hooks, const ModelProbe& probe);
    ~TranslatingEngine();
    TranslatingEngine(const TranslatingEngine&) = delete;
    TranslatingEngine& operator=(const TranslatingEngine&) = delete;

    // False where host code cannot be made (not x86-64, or no executable memory): the
    // interpreter runs the program then.
    bool Available() const { return buffer_ != nullptr; }

    // As Interpreter::Run with the model of the hooks.
    RunResult Run(uint64_t maxInstructions);

    // Blocks translated since the start (a test's view of the engine at work).
    uint64_t Translations() const { return translations_; }

private:
    const uint8_t* Find(uint64_t pc);
    void Link(uint8_t* patchAt, uint64_t pc);
    void Forget();
    void TakeModelRegister();

    // Block entries by guest pc, open addressing; kUntranslatable marks a pc the interpreter
    // runs.
    struct Slot {
        uint64_t pc;
        const uint8_t* code;
    };
    const uint8_t** Lookup(uint64_t pc);
    void Insert(uint64_t pc, const uint8_t* code);

    Interpreter& interpreter_;
    const ModelHooks hooks_;
    const ModelProbe& probe_;
    BlockTranslator translator_;
    uint8_t* buffer_ = nullptr;
    uint8_t* bufferEnd_ = nullptr;
    uint8_t* blocksBegin_ = nullptr; // after the trampolines
    uint8_t* free_ = nullptr;
    Trampolines trampolines_;
    std::vector<Slot> slots_;
    size_t used_ = 0;
    std::unique_ptr<LookupEntry[]> lookup_;
    TranslatedState state_;
    AccessFaultTrap trap_;
    uint64_t cacheGeneration_ = 0;
    uint64_t epoch_ = 0; // counts Forget: a jump of an older epoch is gone
    uint64_t translations_ = 0;
};

// True when the environment variable ZEMLO_SIM_INTERPRET is 1: the interpreter runs every
// instruction, so that the two engines can be checked against each other.
bool InterpreterOnly();

} // namespace sim
