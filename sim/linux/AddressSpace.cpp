#include "sim/linux/AddressSpace.h"

#include <algorithm>
#include <iterator>
#include <sys/resource.h>

namespace sim {

namespace {
constexpr uint8_t kReadWrite = GuestMemory::kReadable | GuestMemory::kWritable;
} // namespace

uint64_t AddressSpace::StackSizeFor(uint64_t limit) {
    if (limit == RLIM_INFINITY)
        return kUnlimitedStackSize;
    return std::clamp(PageRound(limit), kSmallestStackSize, kLargestStackSize);
}

uint64_t AddressSpace::StackSizeOfHost() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0)
        return kDefaultStackSize;
    return StackSizeFor(limit.rlim_cur);
}

AddressSpace::AddressSpace(GuestMemory& memory, uint64_t stackSize)
    : memory_(memory), stackSize_(StackSizeFor(stackSize)) {
    // As Linux's mmap_base: the stack's limit and its guard gap, at least 128 MiB, below the
    // top.
    const uint64_t gap = std::max(stackSize_ + kStackGuardGap, kSmallestStackGap);
    mmapTop_ = GuestMemory::PageFloor(kStackTop - gap);
    free_[lowest_] = mmapTop_ - lowest_;
    // Linux grows the stack's mapping as the program reaches down to its limit; mapping it
    // whole is the same to the program, and its pages cost nothing until touched.
    if (!memory_.Map(StackBottom(), stackSize_, kReadWrite, false))
        throw std::bad_alloc();
}

bool AddressSpace::IsStackOverflow(uint64_t address) const {
    return address < StackBottom() && address >= StackBottom() - kStackGuardGap &&
           !memory_.IsMapped(address, 1);
}

void AddressSpace::SetBrkStart(uint64_t address) {
    brkStart_ = brk_ = PageRound(address);
    if (brkStart_ < lowest_) { // the space between the program and the mmap area is free
        const uint64_t oldLowest = lowest_;
        lowest_ = brkStart_;
        Release(brkStart_, oldLowest - brkStart_);
    }
}

uint64_t AddressSpace::Brk(uint64_t requested) {
    if (requested < brkStart_ || requested > mmapTop_)
        return brk_;
    const uint64_t end = PageRound(brk_), newEnd = PageRound(requested);
    if (newEnd > end) {
        // The heap grows only into free space, and only with memory the host gives.
        if (!IsFree(end, newEnd - end) || !memory_.Map(end, newEnd - end, kReadWrite, true))
            return brk_;
        Take(end, newEnd - end);
    } else if (newEnd < end) {
        memory_.Unmap(newEnd, end - newEnd);
        Release(newEnd, end - newEnd);
    }
    brk_ = requested;
    return brk_;
}

uint64_t AddressSpace::FindFree(uint64_t length) const {
    // Top-down: the highest free range that fits, its top part.
    for (auto it = free_.rbegin(); it != free_.rend(); ++it)
        if (it->second >= length)
            return it->first + it->second - length;
    return 0;
}

uint64_t AddressSpace::Map(uint64_t length, uint8_t access, bool charged) {
    length = PageRound(length);
    if (length == 0)
        return 0;
    const uint64_t address = FindFree(length);
    if (address == 0 || !memory_.Map(address, length, access, charged))
        return 0;
    Take(address, length);
    return address;
}

bool AddressSpace::MapFixed(uint64_t address, uint64_t length, uint8_t access, bool charged) {
    length = PageRound(length);
    if (address % GuestMemory::kPageSize || !GuestMemory::Contains(address, length))
        return false;
    if (!memory_.Map(address, length, access, charged)) {
        Release(address, length); // what was there is gone, as after a failed MAP_FIXED
        return false;
    }
    Take(address, length);
    return true;
}

bool AddressSpace::Unmap(uint64_t address, uint64_t length) {
    length = PageRound(length);
    if (address % GuestMemory::kPageSize || length == 0 || !GuestMemory::Contains(address, length))
        return false;
    memory_.Unmap(address, length);
    Release(address, length);
    return true;
}

void AddressSpace::UnmapAll() {
    memory_.Unmap(GuestMemory::kLowest, GuestMemory::kSize - GuestMemory::kLowest);
    // As a new address space: free from the program limit to the mmap area, no break, and a
    // fresh stack of the same limit.
    lowest_ = kProgramLimit;
    brkStart_ = brk_ = 0;
    free_.clear();
    free_[lowest_] = mmapTop_ - lowest_;
    if (!memory_.Map(StackBottom(), stackSize_, kReadWrite, false))
        throw std::bad_alloc();
}

uint64_t AddressSpace::Remap(uint64_t address, uint64_t oldLength, uint64_t newLength,
                             bool mayMove) {
    oldLength = PageRound(oldLength);
    newLength = PageRound(newLength);
    if (address % GuestMemory::kPageSize || newLength == 0 || oldLength == 0 ||
        !GuestMemory::Contains(address, oldLength) || !memory_.IsMapped(address, oldLength))
        return 0;
    if (newLength <= oldLength) {
        Unmap(address + newLength, oldLength - newLength);
        return address;
    }
    // The new pages allow what the mapping's last page allows.
    const uint8_t access = memory_.AccessOf(address + oldLength - 1);
    const uint64_t growth = newLength - oldLength;
    if (IsFree(address + oldLength, growth)) {
        if (!memory_.Map(address + oldLength, growth, access, true))
            return 0;
        Take(address + oldLength, growth);
        return address;
    }
    if (!mayMove)
        return 0;
    const uint64_t moved = FindFree(newLength);
    if (moved == 0 || !memory_.Map(moved + oldLength, growth, access, true))
        return 0;
    if (!memory_.Move(address, moved, oldLength)) {
        memory_.Unmap(moved + oldLength, growth);
        return 0;
    }
    Take(moved, newLength);
    Release(address, oldLength);
    return moved;
}

void AddressSpace::Take(uint64_t address, uint64_t length) {
    const uint64_t end = address + length;
    auto it = free_.upper_bound(address);
    if (it != free_.begin())
        --it;
    while (it != free_.end() && it->first < end) {
        const uint64_t start = it->first;
        const uint64_t stop = start + it->second;
        if (stop <= address) {
            ++it;
            continue;
        }
        it = free_.erase(it);
        if (start < address)
            free_[start] = address - start;
        if (stop > end)
            free_[end] = stop - end;
    }
}

void AddressSpace::Release(uint64_t address, uint64_t length) {
    // Only the area between the program and the stack's gap is ever handed out again.
    uint64_t begin = std::max(address, lowest_);
    uint64_t end = std::min(address + length, mmapTop_);
    if (begin >= end)
        return;
    Take(begin, end - begin); // drop any overlap so the map stays disjoint
    auto next = free_.lower_bound(begin);
    if (next != free_.end() && next->first == end) {
        end += next->second;
        free_.erase(next);
    }
    auto prev = free_.lower_bound(begin);
    if (prev != free_.begin()) {
        --prev;
        if (prev->first + prev->second == begin) {
            begin = prev->first;
            free_.erase(prev);
        }
    }
    free_[begin] = end - begin;
}

bool AddressSpace::IsFree(uint64_t address, uint64_t length) const {
    auto it = free_.upper_bound(address);
    if (it == free_.begin())
        return false;
    --it;
    return it->first <= address && it->first + it->second >= address + length;
}

} // namespace sim
