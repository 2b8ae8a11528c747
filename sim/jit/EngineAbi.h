// The translating engine's ABI: the host registers translated code keeps for the whole run,
// named once here, and what translated code shares with the engine's dispatcher.
//
//   rbp  the guest's integer registers (Hart::x), biased by kRegisterBias so that every integer
//        register lies within a one-byte displacement; the FP registers follow them
//   r15  the guest memory's base          r14  instructions left in the budget
//   r13  the TranslatedState              r12  loads (counted a block at a time)
//   rbx  the model's register: its inline code keeps what it likes there (ModelProbe.h)
// Every other register is scratch between guest instructions. Guest registers stay in memory:
// an instruction reads its sources from the register file and writes its result back, so that
// the state is exact at every exit.
#pragma once

#include "sim/jit/X86Emitter.h"

#include <cstddef>
#include <cstdint>

namespace sim {

namespace abi {
constexpr x86::Reg kRegisterFile = x86::RBP;
constexpr x86::Reg kMemoryBase = x86::R15;
constexpr x86::Reg kBudget = x86::R14;
constexpr x86::Reg kState = x86::R13;
constexpr x86::Reg kLoads = x86::R12;
constexpr x86::Reg kModelRegister = x86::RBX;

constexpr int kRegisterBias = 16; // rbp points at x[16]: x0..x31 are all one byte away

// Where register r (numbered as Hart lays them out from x) lies from kRegisterFile.
constexpr int32_t RegisterOffset(unsigned r) {
    return 8 * (static_cast<int32_t>(r) - kRegisterBias);
}
} // namespace abi

// What translated code shares with the engine's dispatcher, at kState.
struct TranslatedState {
    uint64_t remaining = 0; // the instruction budget, while translated code is not running
    uint64_t loads = 0;     // counted by translated code
    uint64_t stores = 0;
    uint64_t modelRegister = 0; // kModelRegister, while translated code is not running
    uint64_t stepLoads = 0;     // counted by the interpreter's steps that translated code calls
    uint64_t stepStores = 0;
    uint64_t exitPc = 0;        // where the guest goes on (see Exit)
    uint8_t* patchAt = nullptr; // Exit::Chain: the jump that may now go straight to exitPc
    uint64_t* registers = nullptr;
    uint8_t* memory = nullptr;
    const void* lookup = nullptr; // the indirect-jump table (LookupEntry)
    // The highest address - GuestMemory::kLowest that an access of 1, 2, 4, 8 bytes may use.
    uint64_t accessLimit[4] = {};
};

constexpr int32_t StateField(size_t offset) {
    return static_cast<int32_t>(offset);
}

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

// Translated code runs at most this many instructions before it returns to the dispatcher,
// so that what a model counts inline in its register between two returns fits in 20 bits.
constexpr uint64_t kSliceInstructions = uint64_t{1} << 20;

// enter(state, code): saves the callee-saved registers, loads the ones translated code keeps
// and jumps to code. Every exit comes back through the epilogue, which stores them back and
// returns the reason (Exit) in eax.
using EnterFunction = Exit (*)(TranslatedState*, const uint8_t*);
struct Trampolines {
    EnterFunction enter = nullptr;
    const uint8_t* epilogue = nullptr;
};
Trampolines WriteTrampolines(x86::Emitter& out);

// Calls function from translated code (its arguments already in place). When the model's hooks
// read the model's register, it is stored to registerHome before the call and loaded after.
void EmitCall(x86::Emitter& out, const void* function, uint64_t* registerHome);

} // namespace sim
