// What the interpreter hands an ecall to.
#pragma once

#include "sim/isa/Hart.h"

#include <string>

namespace sim {

struct SyscallOutcome {
    // Jump: the call itself chose where the program goes on (hart.pc) and may have changed
    // every register: a signal handler entered or returned from, a new program image.
    enum class Kind { Continue, Exit, Fatal, Jump } kind = Kind::Continue;
    int status = 0;      // Exit: the program's exit status
    std::string message; // Fatal: why the program cannot go on
};

// A synchronous fault of the instruction at hart.pc, as the signal Linux would send for it
// (signal numbers and si_code values are the same on riscv64 as on the host).
struct GuestFault {
    int signal = 0;       // SIGSEGV, SIGBUS, SIGILL, SIGTRAP; 0: no signal (a fatal call)
    int code = 0;         // si_code: SEGV_MAPERR, BUS_ADRALN, ILL_ILLOPC, ...
    uint64_t address = 0; // si_addr: the address accessed, or the instruction's
};

class SystemCallHandler {
public:
    virtual ~SystemCallHandler() = default;
    // a7 holds the number, a0..a5 the arguments; the result goes to a0.
    virtual SyscallOutcome Call(Hart& hart) = 0;
    // Runs the program's handler for the fault's signal, if it installed one: true when the
    // program goes on at hart.pc (every register may have changed), false when the fault
    // ends it.
    virtual bool TakeFault(Hart& hart, const GuestFault& fault) {
        (void)hart;
        (void)fault;
        return false;
    }
    // Acts on signals that came from outside while the program ran, between two instructions
    // at hart.pc: runs the program's handler for one (Jump), ends the program (Exit), or
    // nothing (Continue). Called only when one came (hostsignals::AnyArrived()).
    virtual SyscallOutcome TakeSignals(Hart& hart) {
        (void)hart;
        return {};
    }
};

} // namespace sim
