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

#include "sim/jit/BlockTranslator.h"
#include "sim/interp/Interpreter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

class TranslatingEngine {
public:
    // calls: the model's hooks and the interpreter's step and loop for it (see RunTranslated
    // in ModelBinding.h, which makes them).
    TranslatingEngine(Interpreter& interpreter, const ModelCalls& calls);
    ~TranslatingEngine();
    TranslatingEngine(const TranslatingEngine&) = delete;
    TranslatingEngine& operator=(const TranslatingEngine&) = delete;

    // False where host code cannot be made (not x86-64, or no executable memory): the
    // interpreter runs the program then.
    bool Available() const { return buffer_ != nullptr; }

    // As Interpreter::Run with the model of the calls.
    RunResult Run(uint64_t maxInstructions);

    // Blocks translated since the start (a test's view of the engine at work).
    uint64_t Translations() const { return translations_; }

private:
    using EnterFunction = Exit (*)(TranslatedState*, const uint8_t*);

    const uint8_t* Find(uint64_t pc);
    void Link(uint8_t* patchAt, uint64_t pc);
    void Forget();
    void WriteTrampolines();
    void TakeInlineCounts();

    // Block entries by guest pc, open addressing; kUntranslatable marks a pc the interpreter
    // runs.
    struct Slot {
        uint64_t pc;
        const uint8_t* code;
    };
    const uint8_t** Lookup(uint64_t pc);
    void Insert(uint64_t pc, const uint8_t* code);

    Interpreter& interpreter_;
    const ModelCalls calls_;
    BlockTranslator translator_;
    uint8_t* buffer_ = nullptr;
    uint8_t* bufferEnd_ = nullptr;
    uint8_t* blocksBegin_ = nullptr; // after the trampolines
    uint8_t* free_ = nullptr;
    EnterFunction enter_ = nullptr;
    const uint8_t* epilogue_ = nullptr;
    std::vector<Slot> slots_;
    size_t used_ = 0;
    std::unique_ptr<LookupEntry[]> lookup_;
    TranslatedState state_;
    uint64_t cacheGeneration_ = 0;
    uint64_t epoch_ = 0; // counts Forget: a jump of an older epoch is gone
    uint64_t translations_ = 0;
};

// True when the environment variable ZEMLO_SIM_INTERPRET is 1: the interpreter runs every
// instruction, so that the two engines can be checked against each other.
bool InterpreterOnly();

// The program without a model, on the translating engine where there is one.
RunResult RunWithoutModel(Interpreter& interpreter, uint64_t maxInstructions);

} // namespace sim
