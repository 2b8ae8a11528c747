/*
 * Keeps the guest's signal state: each signal's action, a pending set with one saved siginfo per
 * signal, the blocked mask, the alternate stack and a return trampoline that is placed lazily.
 * Host signals land in hostsignals and CollectArrivals moves them into pending_. The system calls
 * here read and change that state. AfterCall, after each system call, and Deliver pick the next
 * unblocked signal, faults first, and Act either ends the run or writes a frame and jumps to the
 * handler, which Return later reads back. FollowOnHost keeps each host disposition in step with
 * the guest's. While a sigsuspend-style wait is on, suspended_ holds the caller's mask in
 * suspendedMask_ until a frame saves it or AfterCall restores it.
 */
#include "sim/linux/GuestSignals.h"

#include "sim/isa/FloatingPoint.h"
#include "sim/linux/HostSignals.h"
#include "sim/linux/SignalTermination.h"
#include "sim/linux/SystemCallTable.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr uint64_t kSigDfl = 0;
constexpr uint64_t kSigIgn = 1;
// Every call taking a set size requires exactly this value, except Sigpending, which accepts
// anything up to it.
constexpr uint64_t kSetSize = 8;            // the kernel's sigset_t: 64 signals
constexpr uint64_t kMinAltStackSize = 2048; // riscv64's MINSIGSTKSZ

// Signal n is bit n-1, so SIGHUP (1) is bit 0 and signal 64 is bit 63; signal 0 has no bit, so
// callers check for it first.
constexpr uint64_t Bit(int signal) {
    return uint64_t{1} << (signal - 1);
}
constexpr uint64_t kUnblockable = Bit(SIGKILL) | Bit(SIGSTOP);
// Linux takes the signals of faults first, then the lowest number.
constexpr uint64_t kSynchronous =
    Bit(SIGSEGV) | Bit(SIGBUS) | Bit(SIGILL) | Bit(SIGTRAP) | Bit(SIGFPE) | Bit(SIGSYS);

// Negative numbers arrive as huge unsigned values and fail the upper bound.
bool Valid(uint64_t signal) {
    return signal >= 1 && signal <= static_cast<uint64_t>(GuestSignals::kLast);
}

// The default action is to ignore them (stopping and continuing are not simulated).
bool IgnoredByDefault(int signal) {
    switch (signal) {
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
        return true;
    default:
        return false;
    }
}

// The inverse of Bit, so the lowest-numbered signal wins: a set of 0b1010 has ctz 1 and gives
// signal 2; an empty set gives 0.
int LowestOf(uint64_t set) {
    return set ? __builtin_ctzll(set) + 1 : 0;
}

// Turns the host's -1 and errno into the kernel's negative errno.
int64_t HostResult(int result) {
    return result < 0 ? -errno : result;
}

// Carries at most one second, so span.tv_nsec must lie in [0, 1e9): 0.7e9 plus 0.5e9 gives 1.2e9,
// one second more and 0.2e9 nanoseconds.
timespec DeadlineAfter(const timespec& span) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long nanoseconds = now.tv_nsec + span.tv_nsec;
    return {now.tv_sec + span.tv_sec + nanoseconds / 1000000000, nanoseconds % 1000000000};
}

// False once deadline has passed.
bool TimeUntil(const timespec& deadline, timespec& left) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // left is only meaningful when this returns true; past the deadline it holds a negative span.
    const int64_t nanoseconds =
        (deadline.tv_sec - now.tv_sec) * 1000000000 + (deadline.tv_nsec - now.tv_nsec);
    left = {static_cast<time_t>(nanoseconds / 1000000000),
            static_cast<long>(nanoseconds % 1000000000)};
    return nanoseconds > 0;
}

// The calls that answer EINTR whenever a handler ran, whatever SA_RESTART says (a call no
// handler interrupted starts again).
bool NeverRestarted(uint64_t number) {
    for (SystemCall call :
         {SystemCall::nanosleep, SystemCall::clock_nanosleep, SystemCall::rt_sigsuspend,
          SystemCall::rt_sigtimedwait, SystemCall::ppoll, SystemCall::pselect6})
        if (number == NumberOf(call))
            return true;
    return false;
}

} // namespace

// place_ is not called here; Trampoline calls it the first time a handler needs it.
GuestSignals::GuestSignals(GuestMemory& memory, TrampolinePlace place)
    : memory_(memory), place_(std::move(place)) {}

void GuestSignals::FollowOnHost() {
    for (int signal = 1; signal <= kLast; ++signal) {
        // A disposition the simulator inherited as ignored becomes the guest's too, as ignored
        // signals survive exec.
        if (hostsignals::HostIgnores(signal))
            actions_[signal].handler = kSigIgn;
        FollowOnHost(signal);
    }
}

// As execve does, handlers go back to the default while ignored signals stay ignored; the blocked
// and pending sets are kept. The trampoline is forgotten, to be placed again for the new image.
void GuestSignals::ResetForNewImage() {
    for (int signal = 1; signal <= kLast; ++signal) {
        if (actions_[signal].handler != kSigIgn)
            actions_[signal] = Action{};
        FollowOnHost(signal);
    }
    altStack_ = AltStack{};
    trampoline_ = 0;
}

// Catching every signal whose arrival the program must see: those it handles, and those that
// end it, so that the run ends with its statistics written.
void GuestSignals::FollowOnHost(int signal) {
    using hostsignals::HostAction;
    const uint64_t handler = actions_[signal].handler;
    // SIGINT, SIGTERM and SIGHUP left at their default end the run on the host side; other signals
    // that terminate by default are still caught, so the simulator ends the run itself.
    const bool endsRun = signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
    hostsignals::SetEndsRun(signal, endsRun && handler == kSigDfl);
    if (handler == kSigIgn)
        hostsignals::Follow(signal, HostAction::Ignore);
    else if (handler == kSigDfl && IgnoredByDefault(signal))
        hostsignals::Follow(signal, HostAction::Default);
    else
        hostsignals::Follow(signal, HostAction::Catch);
}

// SIGKILL always terminates. For the rest: SIGCHLD at its default gives Ignore, SIGUSR1 at its
// default gives Terminate, and any handler address gives Handle.
GuestSignals::Effect GuestSignals::EffectOf(int signal) const {
    const uint64_t handler = actions_[signal].handler;
    if (signal == SIGKILL)
        return Effect::Terminate;
    if (handler == kSigIgn || (handler == kSigDfl && IgnoredByDefault(signal)))
        return Effect::Ignore;
    return handler == kSigDfl ? Effect::Terminate : Effect::Handle;
}

uint64_t GuestSignals::Trampoline() {
    // Placed once; 0 remains when there is no place_ or it gave 0, and Sigaction turns that into
    // ENOMEM.
    if (trampoline_ == 0 && place_)
        trampoline_ = place_();
    return trampoline_;
}

bool GuestSignals::ReadSet(uint64_t address, uint64_t setSize, uint64_t& set) const {
    return setSize == kSetSize && memory_.Read(address, &set, sizeof set);
}

int64_t GuestSignals::Sigaction(uint64_t signal, uint64_t action, uint64_t oldAction,
                                uint64_t setSize) {
    if (setSize != kSetSize || !Valid(signal) ||
        (action && (signal == SIGKILL || signal == SIGSTOP)))
        return -EINVAL;
    const int n = static_cast<int>(signal);
    Action incoming;
    // struct sigaction on riscv64: sa_handler, sa_flags, sa_mask (no sa_restorer).
    if (action && !memory_.Read(action, &incoming, sizeof incoming))
        return -EFAULT;
    if (oldAction && !memory_.Write(oldAction, &actions_[n], sizeof(Action)))
        return -EFAULT;
    if (!action)
        return 0;
    // A handler's mask can never block SIGKILL or SIGSTOP.
    incoming.mask &= ~kUnblockable;
    // Values above SIG_IGN are handler addresses, and a handler can only return through the
    // trampoline.
    if (incoming.handler > kSigIgn && Trampoline() == 0)
        return -ENOMEM;
    actions_[n] = incoming;
    if (EffectOf(n) == Effect::Ignore)
        pending_ &= ~Bit(n); // as Linux discards them
    FollowOnHost(n);
    return 0;
}

int64_t GuestSignals::Sigprocmask(uint64_t how, uint64_t set, uint64_t oldSet, uint64_t setSize) {
    if (setSize != kSetSize)
        return -EINVAL;
    uint64_t incoming = 0;
    if (set && !memory_.Read(set, &incoming, sizeof incoming))
        return -EFAULT;
    // how is checked only when a set is given, so a query with any how succeeds.
    if (set && how > SIG_SETMASK)
        return -EINVAL;
    if (oldSet && !memory_.Write(oldSet, &blocked_, sizeof blocked_))
        return -EFAULT;
    if (!set)
        return 0;
    if (how == SIG_BLOCK)
        blocked_ |= incoming;
    else if (how == SIG_UNBLOCK)
        blocked_ &= ~incoming;
    else
        blocked_ = incoming;
    // Whatever the program asks, SIGKILL and SIGSTOP stay unblocked.
    blocked_ &= ~kUnblockable;
    return 0;
}

int64_t GuestSignals::Sigpending(uint64_t set, uint64_t setSize) {
    if (setSize > kSetSize)
        return -EINVAL;
    CollectArrivals();
    // Only blocked pending signals are reported; unblocked ones are about to be delivered. Only
    // the first setSize bytes of the set are written.
    const uint64_t waiting = pending_ & blocked_;
    return memory_.Write(set, &waiting, setSize) ? 0 : -EFAULT;
}

int64_t GuestSignals::Sigaltstack(uint64_t stack, uint64_t oldStack, uint64_t sp) {
    using namespace sigframe;
    if (oldStack) {
        uint8_t old[kStackTSize] = {};
        // The reported flags depend on the current stack pointer, reporting on-stack while sp lies
        // inside the alternate stack.
        const int32_t flags = altStack_.FlagsAt(sp);
        std::memcpy(old + kStackSp, &altStack_.sp, 8);
        std::memcpy(old + kStackFlags, &flags, 4);
        std::memcpy(old + kStackSize, &altStack_.size, 8);
        if (!memory_.Write(oldStack, old, sizeof old))
            return -EFAULT;
    }
    if (!stack)
        return 0;
    uint8_t incoming[kStackTSize];
    if (!memory_.Read(stack, incoming, sizeof incoming))
        return -EFAULT;
    AltStack next;
    std::memcpy(&next.sp, incoming + kStackSp, 8);
    std::memcpy(&next.flags, incoming + kStackFlags, 4);
    std::memcpy(&next.size, incoming + kStackSize, 8);
    // Checked after the read, so a bad pointer gives EFAULT before EPERM.
    if (altStack_.Holds(sp))
        return -EPERM;
    // The auto-disarm bit may be combined with any mode, so it is masked off before the mode is
    // checked.
    const int32_t mode = next.flags & ~AltStack::kAutoDisarm;
    if (mode != 0 && mode != AltStack::kDisable && mode != AltStack::kOnStack)
        return -EINVAL;
    // Disabling clears the range, so that no later stack pointer falls within it.
    if (mode == AltStack::kDisable) {
        next.sp = next.size = 0;
    } else if (next.size < kMinAltStackSize) {
        return -ENOMEM;
    }
    altStack_ = next;
    return 0;
}

int64_t GuestSignals::Kill(int64_t pid, uint64_t signal) {
    if (signal > static_cast<uint64_t>(kLast))
        return -EINVAL;
    const int64_t self = getpid();
    // Its own group is the program alone as far as the simulator knows, and "every process
    // but the caller" (-1) is nobody.
    if (pid == -1)
        return -ESRCH;
    // Guest pids are host pids, so any other target goes to the host's kill. The program's own
    // pid, 0, and its own group as a negative pid are raised here instead.
    if (pid != self && pid != 0 && pid != -static_cast<int64_t>(getpgrp()))
        return HostResult(kill(static_cast<pid_t>(pid), static_cast<int>(signal)));
    // Signal 0 only asks whether the process exists; for the program itself that is always yes.
    if (signal != 0)
        Raise(static_cast<int>(signal), SignalInfo::Sent(static_cast<int>(signal), SI_USER,
                                                         static_cast<uint32_t>(self), getuid()));
    return 0;
}

int64_t GuestSignals::Tgkill(int64_t tgid, int64_t tid, uint64_t signal) {
    // tgid -1 skips the thread-group check; only tid equal to the program's pid names a thread.
    if (tid <= 0 || tgid == 0 || tgid < -1 || signal > static_cast<uint64_t>(kLast))
        return -EINVAL;
    const int64_t self = getpid(); // the program's one thread has the process's id
    if (tid != self || (tgid != -1 && tgid != self))
        return -ESRCH;
    if (signal != 0)
        Raise(static_cast<int>(signal), SignalInfo::Sent(static_cast<int>(signal), SI_TKILL,
                                                         static_cast<uint32_t>(self), getuid()));
    return 0;
}

int64_t GuestSignals::Sigsuspend(uint64_t mask, uint64_t setSize) {
    const int64_t masked = MaskWhileWaiting(mask, setSize);
    // The result is -EINTR once a signal is due; AfterCall then delivers it under the temporary
    // mask.
    return masked != 0 ? masked : WaitForSignal(nullptr);
}

int64_t GuestSignals::MaskWhileWaiting(uint64_t mask, uint64_t setSize) {
    uint64_t during = 0;
    if (setSize != kSetSize)
        return -EINVAL;
    if (!ReadSet(mask, setSize, during))
        return -EFAULT;
    // suspended_ makes EnterHandler save the caller's mask in the frame, so the handler's return
    // restores it rather than the temporary one.
    suspended_ = true;
    suspendedMask_ = blocked_;
    blocked_ = during & ~kUnblockable;
    return 0;
}

int64_t GuestSignals::WaitForSignal(const timespec* timeout) {
    timespec deadline = {};
    if (timeout)
        deadline = DeadlineAfter(*timeout);
    // An end request also stops the wait, so the run can end while the guest sleeps here.
    while (!AnyToActOn() && hostsignals::EndRequested() == 0) {
        if (!timeout) {
            hostsignals::WaitForArrival(nullptr);
            continue;
        }
        timespec left;
        if (!TimeUntil(deadline, left))
            return 0;
        hostsignals::WaitForArrival(&left);
    }
    return -EINTR; // AfterCall delivers, then gives the mask back
}

int64_t GuestSignals::Sigtimedwait(uint64_t set, uint64_t info, uint64_t timeout,
                                   uint64_t setSize) {
    uint64_t wanted = 0;
    if (setSize != kSetSize)
        return -EINVAL;
    if (!ReadSet(set, setSize, wanted))
        return -EFAULT;
    // Wanted signals are taken straight from pending without a handler, blocked or not, lowest
    // number first.
    wanted &= ~kUnblockable;
    timespec limit = {};
    if (timeout) {
        if (!memory_.Read(timeout, &limit, sizeof limit))
            return -EFAULT;
        if (limit.tv_nsec < 0 || limit.tv_nsec >= 1000000000 || limit.tv_sec < 0)
            return -EINVAL;
    }
    // Without a timeout the deadline is computed but never used. A zero timeout checks once and
    // then answers EAGAIN.
    const timespec deadline = DeadlineAfter(limit);
    for (;;) {
        CollectArrivals();
        if (const int signal = LowestOf(pending_ & wanted)) {
            pending_ &= ~Bit(signal);
            if (info && !memory_.Write(info, infos_[signal].bytes, sigframe::kSiginfoSize))
                return -EFAULT;
            return signal;
        }
        // A signal outside the wanted set that would be acted on interrupts the wait.
        if (AnyToActOn() || hostsignals::EndRequested() != 0)
            return -EINTR;
        timespec left;
        if (timeout && !TimeUntil(deadline, left))
            return -EAGAIN;
        hostsignals::WaitForArrival(timeout ? &left : nullptr);
    }
}

// The timers are the host's: their signals arrive at the simulator, which passes them on.
// struct itimerval has the same layout on both 64-bit architectures.
int64_t GuestSignals::Setitimer(uint64_t which, uint64_t value, uint64_t oldValue) {
    itimerval next = {}, old = {};
    if (which > ITIMER_PROF)
        return -EINVAL;
    // With no new value, the zeroed next is installed, which disarms the timer.
    if (value && !memory_.Read(value, &next, sizeof next))
        return -EFAULT;
    const int result = setitimer(static_cast<int>(which), &next, &old);
    if (result < 0)
        return -errno;
    if (oldValue && !memory_.Write(oldValue, &old, sizeof old))
        return -EFAULT;
    return 0;
}

int64_t GuestSignals::Getitimer(uint64_t which, uint64_t value) {
    itimerval now = {};
    if (which > ITIMER_PROF)
        return -EINVAL;
    if (getitimer(static_cast<int>(which), &now) < 0)
        return -errno;
    return memory_.Write(value, &now, sizeof now) ? 0 : -EFAULT;
}

void GuestSignals::Raise(int signal, const SignalInfo& info) {
    // Standard signals do not queue: a second raise while one is pending keeps the first one's
    // siginfo.
    if ((pending_ & Bit(signal)) == 0) // a standard signal waits once
        infos_[signal] = info;
    pending_ |= Bit(signal);
}

void GuestSignals::CollectArrivals() {
    // The host handler records arrivals as bits with a siginfo for each; they are raised lowest
    // number first.
    uint64_t arrived = hostsignals::TakeArrived();
    while (const int signal = LowestOf(arrived)) {
        arrived &= ~Bit(signal);
        SignalInfo info;
        std::memcpy(info.bytes, &hostsignals::InfoOf(signal), sizeof info.bytes);
        Raise(signal, info);
    }
}

int GuestSignals::TakeNext(SignalInfo& info) {
    for (;;) {
        const uint64_t ready = pending_ & ~blocked_;
        // Fault signals go first: with SIGINT (2) and SIGSEGV (11) both ready, SIGSEGV is taken.
        const int signal = LowestOf((ready & kSynchronous) ? ready & kSynchronous : ready);
        if (signal == 0)
            return 0;
        pending_ &= ~Bit(signal);
        // Ignored signals are dropped here and the search goes on.
        if (EffectOf(signal) != Effect::Ignore) {
            info = infos_[signal];
            return signal;
        }
    }
}

bool GuestSignals::AnyToActOn() {
    CollectArrivals();
    // Ignored ready signals are discarded as the scan passes them, so they cannot wake a wait
    // again.
    for (uint64_t ready = pending_ & ~blocked_; ready != 0;) {
        const int signal = LowestOf(ready);
        ready &= ~Bit(signal);
        if (EffectOf(signal) != Effect::Ignore)
            return true;
        pending_ &= ~Bit(signal);
    }
    return false;
}

SyscallOutcome GuestSignals::Terminate(int signal) const {
    SyscallOutcome outcome;
    outcome.kind = SyscallOutcome::Kind::Exit;
    outcome.status = StatusOfSignal(signal);
    outcome.message = TerminatedBySignal(signal);
    return outcome;
}

SyscallOutcome GuestSignals::Act(Hart& hart, int signal, const SignalInfo& info) {
    if (EffectOf(signal) == Effect::Terminate)
        return Terminate(signal);
    if (!EnterHandler(hart, signal, info))
        return Terminate(SIGSEGV); // no room for the frame: Linux forces SIGSEGV
    SyscallOutcome outcome;
    outcome.kind = SyscallOutcome::Kind::Jump;
    return outcome;
}

bool GuestSignals::EnterHandler(Hart& hart, int signal, const SignalInfo& info) {
    Action& action = actions_[signal];
    const uint64_t sp = hart.x[2];
    // Running on the alternate stack with less than one frame's room left below sp is the overflow
    // that forces SIGSEGV.
    if (altStack_.Holds(sp) && !altStack_.Holds(sp - sigframe::kSize))
        return false; // the alternate stack would overflow
    FrameRequest request;
    request.signal = signal;
    request.info = info;
    request.handler = action.handler;
    request.frameTop = sp;
    // The frame goes to the top of the alternate stack, growing down from sp + size, only when the
    // action asks for it and the current sp is not already on it.
    if ((action.flags & SA_ONSTACK) && altStack_.FlagsAt(sp) == 0)
        request.frameTop = altStack_.sp + altStack_.size;
    // The saved mask is what Return restores; during a sigsuspend it is the caller's own mask.
    request.savedMask = suspended_ ? suspendedMask_ : blocked_;
    request.altStack = altStack_;
    request.trampoline = Trampoline();
    if (!WriteSignalFrame(memory_, hart, request))
        return false;
    // The frame has saved the old alternate stack, so Return can restore it after auto-disarm
    // clears it.
    if (request.frameTop != sp && (altStack_.flags & AltStack::kAutoDisarm))
        altStack_ = AltStack();
    // While the handler runs, the action's mask is blocked, and the signal itself too unless
    // SA_NODEFER is set.
    blocked_ |= action.mask | ((action.flags & SA_NODEFER) ? 0 : Bit(signal));
    blocked_ &= ~kUnblockable;
    suspended_ = false;
    // SA_RESETHAND affects only this delivery: later ones get the default.
    if (action.flags & SA_RESETHAND) {
        action = Action();
        FollowOnHost(signal);
    }
    return true;
}

SyscallOutcome GuestSignals::Return(Hart& hart) {
    FrameReturn back;
    if (!ReadSignalFrame(memory_, hart, back))
        return Terminate(SIGSEGV);
    // The mask comes from the frame, which the handler may have changed.
    blocked_ = back.mask & ~kUnblockable;
    // As the kernel's restore_altstack: refused while the restored stack pointer is on the
    // alternate stack, and a size too small is refused too.
    if (!altStack_.Holds(hart.x[2])) {
        const int32_t mode = back.altStack.flags & ~AltStack::kAutoDisarm;
        if (mode == AltStack::kDisable)
            altStack_ = AltStack();
        else if (back.altStack.size >= kMinAltStackSize)
            altStack_ = back.altStack;
    }
    SyscallOutcome outcome;
    outcome.kind = SyscallOutcome::Kind::Jump;
    return outcome;
}

SyscallOutcome GuestSignals::AfterCall(Hart& hart, uint64_t number, uint64_t firstArgument) {
    // a0 holds the call's result; -EINTR means a host signal cut the call short.
    const bool interrupted = static_cast<int64_t>(hart.x[10]) == -EINTR;
    SyscallOutcome outcome;
    CollectArrivals();
    SignalInfo info;
    const int signal = TakeNext(info);
    if (signal == 0) {
        if (suspended_) {
            blocked_ = suspendedMask_;
            suspended_ = false;
        }
        // Interrupted by a signal the program does not see (blocked, ignored): Linux goes on
        // with the call. A request to end the run is the interpreter's to see.
        if (interrupted && hostsignals::EndRequested() == 0) {
            // The result overwrote a0, so the first argument is put back; with pc still on the
            // ecall, Jump runs the call again.
            hart.x[10] = firstArgument;
            outcome.kind = SyscallOutcome::Kind::Jump;
        }
        return outcome;
    }
    // The frame saves the pc after the ecall, so the handler returns past the call. Under
    // SA_RESTART pc steps back, so the return runs the call again.
    hart.pc += 4;
    if (interrupted && EffectOf(signal) == Effect::Handle &&
        (actions_[signal].flags & SA_RESTART) && !NeverRestarted(number)) {
        hart.pc -= 4;
        hart.x[10] = firstArgument;
    }
    const uint64_t mask = suspendedMask_;
    const bool wasSuspended = suspended_;
    outcome = Act(hart, signal, info);
    // EnterHandler clears suspended_ once a frame holds the mask; if Act terminated instead, the
    // mask is restored here.
    if (wasSuspended && suspended_) { // no handler ran: the caller's mask comes back
        blocked_ = mask;
        suspended_ = false;
    }
    return outcome;
}

// Used between instructions rather than after a call; the default outcome means nothing was due.
SyscallOutcome GuestSignals::Deliver(Hart& hart) {
    CollectArrivals();
    SignalInfo info;
    const int signal = TakeNext(info);
    if (signal == 0)
        return SyscallOutcome();
    return Act(hart, signal, info);
}

bool GuestSignals::TakeFault(Hart& hart, const GuestFault& fault) {
    const int signal = fault.signal;
    // False, for a fault at its default, ignored or blocked, leaves the fault with the caller.
    if (!Valid(static_cast<uint64_t>(signal)) || EffectOf(signal) != Effect::Handle ||
        (blocked_ & Bit(signal)))
        return false;
    // Floating-point flags the host gathered are merged into fflags before the frame is written.
    hart.fflags |= fp::TakeHostFlags(); // the frame saves fcsr as the program left it
    return EnterHandler(hart, signal, SignalInfo::Fault(signal, fault.code, fault.address));
}

} // namespace sim
