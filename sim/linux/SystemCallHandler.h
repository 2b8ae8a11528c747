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

class SystemCallHandler {
public:
    virtual ~SystemCallHandler() = default;
    // a7 holds the number, a0..a5 the arguments; the result goes to a0.
    virtual SyscallOutcome Call(Hart& hart) = 0;
};

} // namespace sim
