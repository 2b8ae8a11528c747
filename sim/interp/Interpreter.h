// Runs guest code: fetches decoded instructions from the code cache and executes them with
// threaded dispatch (each instruction's handler jumps straight to the next one's).
#pragma once

#include "sim/interp/CodeCache.h"
#include "sim/isa/Hart.h"
#include "sim/linux/GuestMemory.h"
#include "sim/linux/SystemCallHandler.h"

#include <cstdint>
#include <string>

namespace sim {

struct RunResult {
    // Interrupted: a signal asked the run to end (Interruption.h), in signal.
    enum class Stop { Exited, InstructionLimit, Fault, Interrupted } stop = Stop::Exited;
    int exitStatus = 0;
    int signal = 0;
    std::string message; // Fault: what went wrong, with the pc
    GuestFault fault;    // Fault: the signal it raises (none for a fatal system call)
    uint64_t instructions = 0;
    uint64_t loads = 0;
    uint64_t stores = 0;
};

class Interpreter {
public:
    Interpreter(Hart& hart, GuestMemory& memory, CodeCache& cache, SystemCallHandler& system);

    // Runs from hart.pc until the program exits, faults or has run maxInstructions (0: no
    // limit).
    RunResult Run(uint64_t maxInstructions);

    // The same with a model watching the run (see InterpreterLoop.h, which defines it: each
    // model instantiates it in a file of its own).
    template <class Model> RunResult Run(Model& model, uint64_t maxInstructions);

    // Runs from hart.pc for at most count instructions, counting by blocks until the count no
    // longer holds a whole block, then one by one; retiredBefore as for RunCounted.
    template <class Model> RunResult RunSlice(Model& model, uint64_t count, uint64_t retiredBefore);

    // Runs exactly count instructions one by one (fewer if the program ends or faults);
    // retiredBefore is what the run retired before them, for the instret counter.
    template <class Model>
    RunResult RunCounted(Model& model, uint64_t count, uint64_t retiredBefore);

    // Executes the one instruction d at pc, which must not be a jump, a branch or an
    // instruction that ends a block, adding its memory accesses to loads and stores; see
    // InterpreterLoop.h.
    enum class StepStatus { Done, Failed };
    template <class Model>
    StepStatus Step(Model& model, DecodedInstruction* d, uint64_t pc, uint64_t& loads,
                    uint64_t& stores);

    // Acts on the signals that came from outside (see SystemCallHandler::TakeSignals), at
    // hart.pc: false when one ended the program, which result then says.
    bool TakeSignals(RunResult& result);

    Hart& State() { return hart_; }
    GuestMemory& Memory() { return memory_; }
    CodeCache& Cache() { return cache_; }

private:
    // Blocks: instructions are counted a basic block at a time (handover set when the budget
    // cannot hold the next block); else one by one.
    template <class Model, bool Blocks>
    RunResult Loop(Model& model, uint64_t limit, bool& handover);
    enum class CsrStatus { Ok, Illegal };
    CsrStatus AccessCsr(const DecodedInstruction& d);
    SyscallOutcome::Kind CallSystem(RunResult& result);
    // Offers result.fault to the program's handler; true when it runs next, at hart_.pc.
    bool TakeFault(const RunResult& result);
    std::string Describe(const char* what, uint64_t pc, uint64_t address) const;
    std::string DescribeIllegal(uint64_t pc) const;
    // The SIGSEGV of an access (needing access, GuestMemory::Access) at address that its
    // page does not allow: si_code, address and the words of the note.
    void DescribeMemoryFault(uint64_t pc, uint64_t address, uint8_t access,
                             RunResult& result) const;

    Hart& hart_;
    GuestMemory& memory_;
    CodeCache& cache_;
    SystemCallHandler& system_;
    uint64_t retiredBefore_ = 0; // instructions of this run retired by an earlier loop
};

} // namespace sim
