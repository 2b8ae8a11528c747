// The program's signals as Linux keeps them for a process of one thread: what it does with
// each signal (rt_sigaction), which ones it blocks, which ones wait for it, its alternate
// stack; and their delivery, between two instructions: at a system call's return (so that a
// program that signals itself gets its handler before the call returns to it), where the engine
// looks for signals that came from outside, and at a fault of an instruction. A handler runs on
// the frame the kernel builds (SignalFrame.h) and returns through a trampoline in guest memory.
//
// Stopping and continuing are not simulated: the stop signals' default is to ignore them when
// the program sends them itself. Real-time signals do not queue: one of each waits at most.
#pragma once

#include "sim/linux/GuestMemory.h"
#include "sim/linux/SignalFrame.h"
#include "sim/linux/SystemCallHandler.h"

#include <cstdint>
#include <ctime>
#include <functional>

namespace sim {

class GuestSignals {
public:
    static constexpr int kLast = 64;

    // Answers a guest address with room for the sigreturn trampoline's 8 bytes, which the
    // program can execute; 0 when there is none. Asked once, at the first handler installed.
    using TrampolinePlace = std::function<uint64_t()>;

    GuestSignals(GuestMemory& memory, TrampolinePlace place);

    // Makes the host's handling of every signal follow the program's (see HostSignals.h);
    // signals the host ignores now, the program starts ignoring, as across exec.
    void FollowOnHost();

    // A new program image (execve): handlers go back to the default action, ignored signals
    // stay ignored, the mask and waiting signals stay, the alternate stack and the trampoline
    // (whose page went with the old image) are forgotten, as Linux does.
    void ResetForNewImage();

    // The system calls, with their arguments as the program passed them and Linux's result.
    int64_t Sigaction(uint64_t signal, uint64_t action, uint64_t oldAction, uint64_t setSize);
    int64_t Sigprocmask(uint64_t how, uint64_t set, uint64_t oldSet, uint64_t setSize);
    int64_t Sigpending(uint64_t set, uint64_t setSize);
    int64_t Sigaltstack(uint64_t stack, uint64_t oldStack, uint64_t sp);
    int64_t Kill(int64_t pid, uint64_t signal);
    int64_t Tgkill(int64_t tgid, int64_t tid, uint64_t signal);
    int64_t Sigsuspend(uint64_t mask, uint64_t setSize);
    // For the calls that wait with a mask of their own (rt_sigsuspend, ppoll): blocks the set
    // at mask until the call's return has delivered a signal. 0, or Linux's error.
    int64_t MaskWhileWaiting(uint64_t mask, uint64_t setSize);
    // Waits until a signal the program acts on comes (-EINTR) or timeout passes (0).
    int64_t WaitForSignal(const timespec* timeout);
    int64_t Sigtimedwait(uint64_t set, uint64_t info, uint64_t timeout, uint64_t setSize);
    int64_t Setitimer(uint64_t which, uint64_t value, uint64_t oldValue);
    int64_t Getitimer(uint64_t which, uint64_t value);

    // rt_sigreturn: loads the state the frame at sp saved (Jump), or ends the program with
    // SIGSEGV when the frame is unreadable, as Linux does.
    SyscallOutcome Return(Hart& hart);

    // After a system call numbered number whose first argument was firstArgument and whose
    // result is in a0, at the ecall's pc: runs the handler of a signal waiting for the program
    // (Jump), ends the program by one (Exit), or lets the program go on (Continue). A call a
    // signal interrupted (EINTR) starts again when the handler asked for it (SA_RESTART) or no
    // handler ran, as Linux restarts it.
    SyscallOutcome AfterCall(Hart& hart, uint64_t number, uint64_t firstArgument);

    // The same between two instructions, at hart.pc, for signals that came from outside.
    SyscallOutcome Deliver(Hart& hart);

    // A synchronous fault of the instruction at hart.pc: its handler runs (true), or the fault
    // ends the program (false: no handler, or the signal is blocked).
    bool TakeFault(Hart& hart, const GuestFault& fault);

    // Tests' view.
    uint64_t Blocked() const { return blocked_; }
    uint64_t Pending() const { return pending_; }

private:
    struct Action {
        uint64_t handler = 0; // SIG_DFL (0), SIG_IGN (1) or the handler's address
        uint64_t flags = 0;
        uint64_t mask = 0;
    };
    enum class Effect { Ignore, Terminate, Handle };

    Effect EffectOf(int signal) const;
    void Raise(int signal, const SignalInfo& info);
    void CollectArrivals();
    // Removes and answers the next signal to act on (0: none), dropping ignored ones.
    int TakeNext(SignalInfo& info);
    bool AnyToActOn();
    SyscallOutcome Act(Hart& hart, int signal, const SignalInfo& info);
    bool EnterHandler(Hart& hart, int signal, const SignalInfo& info);
    SyscallOutcome Terminate(int signal) const;
    void FollowOnHost(int signal);
    uint64_t Trampoline();
    bool ReadSet(uint64_t address, uint64_t setSize, uint64_t& set) const;

    GuestMemory& memory_;
    TrampolinePlace place_;
    uint64_t trampoline_ = 0;
    Action actions_[kLast + 1];
    uint64_t blocked_ = 0;
    uint64_t pending_ = 0;
    SignalInfo infos_[kLast + 1];
    AltStack altStack_;
    // rt_sigsuspend's caller's mask, which the handler's frame saves and which comes back
    // after it; valid while suspended_.
    bool suspended_ = false;
    uint64_t suspendedMask_ = 0;
};

} // namespace sim
