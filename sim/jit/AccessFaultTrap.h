// Lets translated code leave the bounds check alone to find accesses to guest pages the
// program may not use: such pages are inaccessible on the host too (GuestMemory), so the access
// raises a host SIGSEGV. When the faulting host instruction is a guest load or store that the
// translator recorded, the handler resumes at that access's fault exit, which takes back the
// block's counts and hands the instruction to the interpreter; the interpreter then reports the
// fault, exactly as when the bounds check fails. Any other SIGSEGV goes to the handler that was
// installed before (a sanitizer's, or the default action: a real crash).
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class AccessFaultTrap {
public:
    // guest: the host range reserved for guest memory; a fault elsewhere is never the guest's.
    AccessFaultTrap(const uint8_t* guest, uint64_t guestBytes);
    AccessFaultTrap(const AccessFaultTrap&) = delete;
    AccessFaultTrap& operator=(const AccessFaultTrap&) = delete;

    // access: the host address of a guest access instruction; exit: where to resume when it
    // faults. Accesses are added in increasing address order (the code buffer fills upward).
    void Add(const uint8_t* access, const uint8_t* exit);
    // Forgets every access (the code buffer starts afresh).
    void Clear() { sites_.clear(); }

    // While one lives, faults are redirected through this trap: translated code runs inside it.
    class Armed {
    public:
        explicit Armed(const AccessFaultTrap& trap);
        ~Armed();
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;

    private:
        const AccessFaultTrap* previous_;
    };

    // The exit for a fault at host address faultAddress by the instruction at rip; null when
    // the fault is not a recorded guest access.
    const uint8_t* ExitFor(uintptr_t faultAddress, uintptr_t rip) const;

private:
    struct Site {
        uintptr_t access;
        const uint8_t* exit;
    };
    uintptr_t guest_;
    uint64_t guestBytes_;
    std::vector<Site> sites_;
};

} // namespace sim
