/*
 * Holds the interpreter's out-of-line work: the run without a model, fault messages, handing
 * faults and outside signals to the system-call handler, and CSR access. The loop in
 * InterpreterLoop.h calls CallSystem on ecall and AccessCsr on CSR instructions. On a fault it
 * calls DescribeIllegal or DescribeMemoryFault, then TakeFault, which lets the program's handler
 * run. Results pass back through RunResult's stop, exitStatus, message and fault.
 */
#include "sim/interp/InterpreterLoop.h"

#include <csignal>
#include <cstdio>

namespace sim {

Interpreter::Interpreter(Hart& hart, GuestMemory& memory, CodeCache& cache,
                         SystemCallHandler& system)
    : hart_(hart), memory_(memory), cache_(cache), system_(system) {}

// The program without a model: the loop's hooks are empty, and it runs as if it had none.
RunResult Interpreter::Run(uint64_t maxInstructions) {
    NoModel none;
    return Run(none, maxInstructions);
}

// Longer text is cut at 159 characters by snprintf.
std::string Interpreter::Describe(const char* what, uint64_t pc, uint64_t address) const {
    char text[160];
    std::snprintf(text, sizeof text, "%s 0x%llx at pc 0x%llx", what,
                  static_cast<unsigned long long>(address), static_cast<unsigned long long>(pc));
    return text;
}

std::string Interpreter::DescribeIllegal(uint64_t pc) const {
    uint32_t word = 0;
    // Low bits 11 mark a 32-bit encoding, so the upper halfword is read only then, and only if
    // readable; it prints as 8 hex digits, else 4.
    const uint16_t low = memory_.Load<uint16_t>(pc);
    word = low;
    if ((low & 3) == 3 && memory_.Allows(pc + 2, 2, GuestMemory::kReadable))
        word |= static_cast<uint32_t>(memory_.Load<uint16_t>(pc + 2)) << 16;
    char text[120];
    std::snprintf(text, sizeof text, "illegal instruction 0x%0*x at pc 0x%llx",
                  (low & 3) == 3 ? 8 : 4, word, static_cast<unsigned long long>(pc));
    return text;
}

void Interpreter::DescribeMemoryFault(uint64_t pc, uint64_t address, uint8_t access,
                                      RunResult& result) const {
    // An access that starts on a page it may use faults on the next one: name what failed.
    const uint8_t first = memory_.AccessOf(address);
    // If the first page allows the access, the failure lies on the next page, so that page's
    // mapped bit decides between SEGV_ACCERR and SEGV_MAPERR.
    const bool mapped =
        (first & access) ? (memory_.AccessOf(GuestMemory::PageCeil(address)) & GuestMemory::kMapped)
                         : (first & GuestMemory::kMapped);
    const char* what = access == GuestMemory::kWritable ? "store to" : "load from";
    const std::string kind =
        mapped ? (access == GuestMemory::kWritable ? "read-only" : "protected") : "unmapped";
    result.message = Describe((std::string(what) + " " + kind + " address").c_str(), pc, address);
    result.fault = {SIGSEGV, mapped ? SEGV_ACCERR : SEGV_MAPERR, address};
}

bool Interpreter::TakeFault(const RunResult& result) {
    // A result with no signal is never offered to the handler.
    return result.fault.signal != 0 && system_.TakeFault(hart_, result.fault);
}

bool Interpreter::TakeSignals(RunResult& result) {
    const SyscallOutcome outcome = system_.TakeSignals(hart_);
    // Any outcome but Exit lets the run go on.
    if (outcome.kind != SyscallOutcome::Kind::Exit)
        return true;
    result.stop = RunResult::Stop::Exited;
    result.exitStatus = outcome.status;
    result.message = outcome.message;
    return false;
}

// Status and message are copied whatever the kind; the loop acts on the returned kind.
SyscallOutcome::Kind Interpreter::CallSystem(RunResult& result) {
    const SyscallOutcome outcome = system_.Call(hart_);
    result.exitStatus = outcome.status;
    result.message = outcome.message;
    return outcome.kind;
}

Interpreter::CsrStatus Interpreter::AccessCsr(const DecodedInstruction& d) {
    enum : uint32_t {
        kFflags = 0x001,
        kFrm = 0x002,
        kFcsr = 0x003,
        kCycle = 0xC00,
        kTime = 0xC01,
        kInstret = 0xC02
    };
    const uint32_t csr = static_cast<uint32_t>(d.imm);
    const bool immediate = d.op == Op::CSRRWI || d.op == Op::CSRRSI || d.op == Op::CSRRCI;
    const uint64_t operand = immediate ? d.rs1 : hart_.x[d.rs1];
    const bool isWrite = d.op == Op::CSRRW || d.op == Op::CSRRWI;
    // Set and clear forms write only when the rs1 field is nonzero, so reading a counter with x0
    // as rs1 stays legal.
    const bool writes = isWrite || d.rs1 != 0;

    uint64_t old = 0;
    switch (csr) {
    case kFflags:
    case kFrm:
    case kFcsr:
        // Host FP flags raised since the last clear are folded in first, so a read sees them.
        hart_.fflags |= fp::TakeHostFlags();
        old = csr == kFflags ? hart_.fflags
              : csr == kFrm  ? hart_.frm
                             : (hart_.frm << 5 | hart_.fflags);
        break;
    case kCycle:
    case kInstret:
        // The loop sets instret to the count before this instruction.
        old = hart_.instret;
        break;
    case kTime: {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Time counts in 100 ns units: 1 s and 500 ns give 10000005.
        old = static_cast<uint64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
        break;
    }
    default:
        return CsrStatus::Illegal;
    }
    if (writes) {
        // This returns before rd is written, so a rejected write leaves rd unchanged.
        if (csr >= kCycle)
            return CsrStatus::Illegal; // the counters are read-only
        // For example, a clear with old 0x1F and operand 0x3 gives 0x1C.
        uint64_t value = isWrite                                     ? operand
                         : (d.op == Op::CSRRS || d.op == Op::CSRRSI) ? old | operand
                                                                     : old & ~operand;
        if (csr == kFflags)
            hart_.fflags = value & 0x1F;
        else if (csr == kFrm)
            hart_.frm = value & 7;
        else {
            hart_.fflags = value & 0x1F;
            hart_.frm = (value >> 5) & 7;
        }
    }
    hart_.x[d.rd] = old;
    // rd may be x0, so x0 is zeroed again after the write.
    hart_.x[0] = 0;
    return CsrStatus::Ok;
}

} // namespace sim
