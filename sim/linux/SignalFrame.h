// The frame the riscv64 Linux kernel puts on the stack to run a signal handler (struct
// rt_sigframe of arch/riscv/kernel/signal.c): the siginfo, then a ucontext whose uc_mcontext
// holds the register file (pc first, then x1..x31) and the FP state. A handler reads and may
// change the interrupted state there; rt_sigreturn loads it back. Programs and their C library
// address these fields by offset, so the offsets are the kernel's to the byte.
#pragma once

#include "sim/isa/Hart.h"
#include "sim/linux/GuestMemory.h"

#include <cstdint>

namespace sim {

namespace sigframe {
// siginfo_t: si_signo, si_errno, si_code, then the union (si_addr, or si_pid and si_uid).
constexpr uint64_t kSiginfoSize = 128;
constexpr uint64_t kSiSigno = 0;
constexpr uint64_t kSiCode = 8;
constexpr uint64_t kSiAddr = 16;
constexpr uint64_t kSiPid = 16;
constexpr uint64_t kSiUid = 20;

// struct ucontext, from the frame's start.
constexpr uint64_t kUcontext = kSiginfoSize;
constexpr uint64_t kUcFlags = kUcontext + 0;
constexpr uint64_t kUcLink = kUcontext + 8;
constexpr uint64_t kUcStack = kUcontext + 16; // stack_t: ss_sp, ss_flags, ss_size
constexpr uint64_t kUcSigmask = kUcontext + 40;
// After 1024 bits of room for the mask, at the 16-byte alignment of the FP state's union.
constexpr uint64_t kUcMcontext = kUcontext + 176;
constexpr uint64_t kGregs = kUcMcontext;           // __gregs[0] is the pc, __gregs[n] is xn
constexpr uint64_t kFpregs = kUcMcontext + 256;    // f0..f31 as 64-bit values
constexpr uint64_t kFcsr = kFpregs + 256;          // frm << 5 | fflags
constexpr uint64_t kExtReserved = kFpregs + 516;   // must read 0 at sigreturn
constexpr uint64_t kExtEnd = kFpregs + 520;        // the extension list's end header (magic, size)
constexpr uint64_t kFpStateSize = 528;             // the Q extension's state, the union's largest
constexpr uint64_t kSize = kFpregs + kFpStateSize; // 1088: a multiple of 16

// stack_t, the alternate stack as sigaltstack and uc_stack hold it.
constexpr uint64_t kStackSp = 0;
constexpr uint64_t kStackFlags = 8;
constexpr uint64_t kStackSize = 16;
constexpr uint64_t kStackTSize = 24;

// The sigreturn trampoline a handler returns to, as the kernel's vDSO has it:
// li a7, 139 (rt_sigreturn); ecall.
constexpr uint32_t kTrampoline[2] = {0x08B00893, 0x00000073};
} // namespace sigframe

// A signal's siginfo as the guest sees it (the same 128 bytes on riscv64 as on the host).
struct SignalInfo {
    uint8_t bytes[sigframe::kSiginfoSize] = {};

    int Signal() const;
    // A fault: si_code and the address accessed (si_addr).
    static SignalInfo Fault(int signal, int code, uint64_t address);
    // kill, tkill, or the kernel's own (timers): si_code and the sender's pid and uid.
    static SignalInfo Sent(int signal, int code, uint32_t pid, uint32_t uid);
};

// The alternate signal stack (sigaltstack).
struct AltStack {
    static constexpr int32_t kOnStack = 1;            // SS_ONSTACK
    static constexpr int32_t kDisable = 2;            // SS_DISABLE
    static constexpr int32_t kAutoDisarm = INT32_MIN; // SS_AUTODISARM, 1 << 31

    uint64_t sp = 0;
    uint64_t size = 0;        // 0: none
    int32_t flags = kDisable; // as the program set them, which uc_stack reports

    // Linux's on_sig_stack: the stack grows down, so its top belongs to it and its base not.
    bool Holds(uint64_t address) const { return size != 0 && address > sp && address - sp <= size; }
    // ss_flags as sigaltstack reports them to a program whose stack pointer is at.
    int32_t FlagsAt(uint64_t at) const {
        if (size == 0)
            return kDisable;
        return (Holds(at) ? kOnStack : 0) | (flags & kAutoDisarm);
    }
};

// What a handler's frame needs besides the interrupted state in hart.
struct FrameRequest {
    int signal = 0;
    SignalInfo info;
    uint64_t handler = 0;
    uint64_t frameTop = 0;  // where the frame goes below: the stack pointer or the altstack's top
    uint64_t savedMask = 0; // the blocked mask sigreturn restores
    AltStack altStack;      // reported in uc_stack
    uint64_t trampoline = 0;
};

// Writes the frame below request.frameTop and sets hart to enter the handler: pc the handler,
// sp the frame, ra the trampoline, a0 the signal, a1 the siginfo, a2 the ucontext. False (hart
// unchanged) when the frame does not fit in the guest's memory.
bool WriteSignalFrame(GuestMemory& memory, Hart& hart, const FrameRequest& request);

// What rt_sigreturn finds in the frame at hart's sp besides the registers it loads.
struct FrameReturn {
    uint64_t mask = 0;
    AltStack altStack; // uc_stack, as the handler may have changed it
};

// Loads the interrupted state back from the frame at hart.x[2]. False (hart unchanged) when
// the frame is not readable guest memory or its reserved word is not zero, as the kernel
// refuses it.
bool ReadSignalFrame(const GuestMemory& memory, Hart& hart, FrameReturn& back);

} // namespace sim
