/*
 * Keeps the host's side of signals in process-wide state that the handler writes and the simulator
 * reads. Record either notes the first arrival marked as ending the run, or copies its siginfo and
 * sets its bit in arrived, then calls the hook. TakeArrived takes the bits out, and WaitForArrival
 * sleeps without missing an arrival that comes just before the wait.
 */
#include "sim/linux/HostSignals.h"

#include <atomic>
#include <cstring>
#include <poll.h>

namespace sim::hostsignals {

namespace {

std::atomic<uint64_t> arrived{0};
volatile std::sig_atomic_t endRequest = 0;
volatile std::sig_atomic_t endsRun[kLastSignal + 1] = {};
siginfo_t infos[kLastSignal + 1];
std::atomic<ArrivalHook> arrivalHook{nullptr};

// Signal n maps to bit n-1: SIGINT (2) to bit 1, signal 64 to bit 63.
uint64_t Bit(int signal) {
    return uint64_t{1} << (signal - 1);
}

void Record(int signal, siginfo_t* info, void* context) {
    if (endsRun[signal]) {
        if (endRequest == 0) // the first one is the one the run reports
            endRequest = signal;
    } else {
        // The siginfo is written before the bit is set, so a reader that sees the bit finds its
        // info; a second arrival before TakeArrived overwrites it.
        std::memcpy(&infos[signal], info, sizeof *info);
        arrived.fetch_or(Bit(signal));
    }
    if (const ArrivalHook hook = arrivalHook.load(std::memory_order_relaxed))
        hook(context);
}

} // namespace

bool MayFollowGuest(int signal) {
    switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGTRAP:
    case SIGABRT:
    case SIGSYS:
        return false;
    default:
        // Otherwise only 1 to 31 and SIGRTMIN to 64 pass; the numbers from 32 up to SIGRTMIN are
        // refused.
        return signal >= 1 && signal <= kLastSignal && (signal < 32 || signal >= SIGRTMIN);
    }
}

void Follow(int signal, HostAction action) {
    if (!MayFollowGuest(signal))
        return;
    struct sigaction host = {};
    sigemptyset(&host.sa_mask);
    switch (action) {
    case HostAction::Default:
        host.sa_handler = SIG_DFL;
        break;
    case HostAction::Ignore:
        host.sa_handler = SIG_IGN;
        break;
    case HostAction::Catch:
        host.sa_sigaction = &Record;
        host.sa_flags = SA_SIGINFO;
        break;
    }
    sigaction(signal, &host, nullptr);
}

bool HostIgnores(int signal) {
    struct sigaction old = {};
    return MayFollowGuest(signal) && sigaction(signal, nullptr, &old) == 0 &&
           !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
}

void SetEndsRun(int signal, bool ends) {
    if (signal >= 1 && signal <= kLastSignal)
        endsRun[signal] = ends ? 1 : 0;
}

int EndRequested() {
    return endRequest;
}

bool AnyArrived() {
    return arrived.load(std::memory_order_relaxed) != 0;
}

uint64_t TakeArrived() {
    // The exchange takes and clears every bit in one step, so an arrival just after it stays for
    // the next call.
    return arrived.exchange(0);
}

const siginfo_t& InfoOf(int signal) {
    return infos[signal];
}

void WaitForArrival(const timespec* timeout) {
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    // Every signal is blocked while the flags are checked, so one that arrives after the check
    // stays pending until ppoll restores the caller's mask and interrupts the wait.
    if (!AnyArrived() && endRequest == 0)
        ppoll(nullptr, 0, timeout, &before); // unblocks and waits in one step
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void SetArrivalHook(ArrivalHook hook) {
    arrivalHook.store(hook);
}

} // namespace sim::hostsignals
