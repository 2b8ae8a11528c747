// Where things live in the guest's memory, as riscv64 Linux lays out a process under Sv39:
// the program's segments low, the brk heap above them, the stack at the top with a guard gap
// below it, and mmap regions handed out top-down below the gap. Keeps the bookkeeping behind
// brk and the mmap family, and maps and unmaps the pages in GuestMemory as they come and go.
#pragma once

#include "sim/linux/GuestMemory.h"

#include <cstdint>
#include <map>

namespace sim {

class AddressSpace {
public:
    static constexpr uint64_t kStackTop = GuestMemory::kSize - GuestMemory::kPageSize;
    static constexpr uint64_t kDefaultStackSize = uint64_t{8} << 20;
    // The stack of a program run by a simulator whose own stack is unlimited: as much as a
    // program that meant to recurse deeply plausibly uses, and little enough that a runaway
    // recursion ends in seconds without taking the host's memory.
    static constexpr uint64_t kUnlimitedStackSize = uint64_t{4} << 30;
    // A larger limit is cut to a quarter of the address space, which leaves the rest to mmap.
    static constexpr uint64_t kLargestStackSize = GuestMemory::kSize / 4;
    static constexpr uint64_t kSmallestStackSize = uint64_t{128} << 10;
    // Linux's stack_guard_gap: no mapping is placed within 1 MiB below the stack.
    static constexpr uint64_t kStackGuardGap = uint64_t{1} << 20;
    // Linux keeps at least this much between the stack's top and the mmap area.
    static constexpr uint64_t kSmallestStackGap = uint64_t{128} << 20;
    // The program's segments end below this; mmap uses the space above first.
    static constexpr uint64_t kProgramLimit = GuestMemory::kSize / 4;

    // The guest's stack for the simulator's own RLIMIT_STACK soft limit (RLIM_INFINITY:
    // unlimited), and for the limit the simulator runs with.
    static uint64_t StackSizeFor(uint64_t limit);
    static uint64_t StackSizeOfHost();

    // Maps the stack, stackSize bytes (rounded to pages) ending at kStackTop.
    explicit AddressSpace(GuestMemory& memory, uint64_t stackSize = kDefaultStackSize);

    uint64_t StackSize() const { return stackSize_; }
    uint64_t StackBottom() const { return kStackTop - stackSize_; }
    uint64_t MmapTop() const { return mmapTop_; }
    // Whether a fault at address is the stack running past its limit: it lies in the guard
    // gap below the stack, where no mapping is.
    bool IsStackOverflow(uint64_t address) const;

    void SetBrkStart(uint64_t address);
    // Linux brk: moves the break when it can, always answers the current break.
    uint64_t Brk(uint64_t requested);

    // Maps length bytes (rounded to pages) of fresh zeroed memory anywhere free, giving the
    // pages access (GuestMemory::Access); 0 when nothing fits or the host refuses the memory.
    uint64_t Map(uint64_t length, uint8_t access, bool charged = true);
    // Maps [address, address+length) whatever was there (MAP_FIXED); false when it cannot.
    bool MapFixed(uint64_t address, uint64_t length, uint8_t access, bool charged = true);
    // Unmaps the range; false if it is not a page-aligned range of guest memory.
    bool Unmap(uint64_t address, uint64_t length);
    // Unmaps the whole guest memory and forgets the break, for a new program image (execve),
    // which gets a fresh stack.
    void UnmapAll();
    // Grows or shrinks a mapping, moving it when it cannot grow in place; 0 on failure.
    uint64_t Remap(uint64_t address, uint64_t oldLength, uint64_t newLength, bool mayMove);

    static uint64_t PageRound(uint64_t length) { return GuestMemory::PageCeil(length); }

private:
    uint64_t FindFree(uint64_t length) const;
    void Release(uint64_t address, uint64_t length);
    void Take(uint64_t address, uint64_t length);
    bool IsFree(uint64_t address, uint64_t length) const;

    GuestMemory& memory_;
    uint64_t stackSize_;
    uint64_t mmapTop_;
    uint64_t lowest_ = kProgramLimit; // the lowest address handed out
    uint64_t brkStart_ = 0;
    uint64_t brk_ = 0;
    std::map<uint64_t, uint64_t> free_; // start -> length, disjoint, coalesced
};

} // namespace sim
