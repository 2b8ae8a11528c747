/*
 * Routes host SIGSEGVs raised by recorded guest access instructions to their fault exits and hands
 * every other one to the earlier handler. The constructor installs the process-wide handler once.
 * Armed points a thread-local at one trap for its lifetime and then restores the one before, so
 * arming can nest. The handler asks the armed trap's ExitFor and rewrites rip. Add must come in
 * increasing address order because ExitFor binary-searches the sites.
 */
#include "sim/jit/AccessFaultTrap.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ucontext.h>

namespace sim {

namespace {

// Translated code runs on one thread at a time, and the fault arrives synchronously on the
// thread that runs it.
thread_local const AccessFaultTrap* armedTrap = nullptr;
// The action this handler replaced; PassOn sends faults that are not guest accesses there.
struct sigaction previousAction;
bool installed = false;

void PassOn(int signal, siginfo_t* info, void* context) {
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // The default action: returning runs the faulting instruction again, which now ends the
    // process as the fault would have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void OnHostFault(int signal, siginfo_t* info, void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    if (const AccessFaultTrap* trap = armedTrap) {
        // Only x86-64 is redirected; other hosts always pass the fault on.
        greg_t& rip = uc->uc_mcontext.gregs[REG_RIP];
        if (const uint8_t* exit = trap->ExitFor(reinterpret_cast<uintptr_t>(info->si_addr),
                                                static_cast<uintptr_t>(rip))) {
            // Returning from the handler resumes the thread at the rewritten rip, the access's
            // exit.
            rip = static_cast<greg_t>(reinterpret_cast<uintptr_t>(exit));
            return;
        }
    }
#else
    (void)uc;
#endif
    PassOn(signal, info, context);
}

void InstallOnce() {
    if (installed)
        return;
    struct sigaction action {};
    action.sa_sigaction = OnHostFault;
    // SA_ONSTACK runs the handler on the thread's alternate signal stack when it has one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // On failure installed stays false, so the next constructed trap tries again.
    if (sigaction(SIGSEGV, &action, &previousAction) == 0)
        installed = true;
}

} // namespace

AccessFaultTrap::AccessFaultTrap(const uint8_t* guest, uint64_t guestBytes)
    : guest_(reinterpret_cast<uintptr_t>(guest)), guestBytes_(guestBytes) {
    InstallOnce();
}

void AccessFaultTrap::Add(const uint8_t* access, const uint8_t* exit) {
    sites_.push_back({reinterpret_cast<uintptr_t>(access), exit});
}

const uint8_t* AccessFaultTrap::ExitFor(uintptr_t faultAddress, uintptr_t rip) const {
    // Unsigned wraparound makes one compare check both bounds: with guest_ 0x1000, a fault at
    // 0xFFF yields a huge difference and null.
    if (faultAddress - guest_ >= guestBytes_)
        return nullptr;
    const auto site = std::lower_bound(sites_.begin(), sites_.end(), rip,
                                       [](const Site& s, uintptr_t at) { return s.access < at; });
    // Only an exact match of rip to a recorded access counts.
    return site != sites_.end() && site->access == rip ? site->exit : nullptr;
}

AccessFaultTrap::Armed::Armed(const AccessFaultTrap& trap) : previous_(armedTrap) {
    armedTrap = &trap;
}

AccessFaultTrap::Armed::~Armed() {
    armedTrap = previous_;
}

} // namespace sim
