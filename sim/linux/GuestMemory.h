// The guest's address space: the user half of a riscv64 Linux process under Sv39 (addresses
// below 2^38), reserved on the host as one range that commits no memory, so that a guest
// address is a host pointer plus an offset and a bounds check. The low 64 KiB are never
// accessible (null pointers fault, as under Linux's mmap_min_addr).
//
// Pages the program has not mapped are PROT_NONE on the host as well: translated code lets the
// host's MMU find its accesses to them (AccessFaultTrap), while the interpreter and the system
// calls ask the page table here, which keeps what each page allows. Mapping gives fresh zeroed
// pages and unmapping returns them to the host, as Linux does.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "sim/models/ZeroedArray.h"

namespace sim {

class GuestMemory {
public:
    static constexpr uint64_t kSize = uint64_t{1} << 38;
    static constexpr uint64_t kLowest = 0x10000;
    static constexpr unsigned kPageShift = 12;
    static constexpr uint64_t kPageSize = uint64_t{1} << kPageShift;
    static constexpr uint64_t kPageCount = kSize / kPageSize;

    // What a page allows, one byte a page. A writable or executable page is also readable, as
    // on the host. Mapped marks a page the program has mapped even when it allows nothing
    // (PROT_NONE), for the fault's si_code (SEGV_ACCERR rather than SEGV_MAPERR).
    enum Access : uint8_t { kReadable = 1, kWritable = 2, kExecutable = 4, kMapped = 8 };
    // The access a PROT_READ/PROT_WRITE/PROT_EXEC combination gives.
    static uint8_t AccessOfProtection(int prot);

    GuestMemory();
    ~GuestMemory();
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    // One unsigned compare: addresses below kLowest wrap to huge values.
    static bool Contains(uint64_t address, uint64_t size) {
        return size <= kSize - kLowest && address - kLowest <= kSize - kLowest - size;
    }
    static uint64_t PageFloor(uint64_t address) { return address & ~(kPageSize - 1); }
    static uint64_t PageCeil(uint64_t address) {
        return (address + kPageSize - 1) & ~(kPageSize - 1);
    }

    uint8_t* Host(uint64_t address) const { return base_ + address; }
    uint8_t* Base() const { return base_; }
    // The host range reserved for the guest, guard included: a host fault in it is the guest's.
    uint64_t ReservedBytes() const;

    // Unchecked: the caller knows the bytes are accessible.
    template <typename T> T Load(uint64_t address) const {
        T value;
        std::memcpy(&value, base_ + address, sizeof(T));
        return value;
    }
    template <typename T> void Store(uint64_t address, T value) {
        std::memcpy(base_ + address, &value, sizeof(T));
    }

    // Fresh zeroed pages over the page-aligned [address, address+size), whatever was there.
    // charged: the host counts them against its commit limit, as Linux counts a private
    // writable mapping, and may refuse (false, nothing mapped: ENOMEM for the program).
    bool Map(uint64_t address, uint64_t size, uint8_t access, bool charged);
    // Gives the pages back to the host; they fault until mapped again.
    void Unmap(uint64_t address, uint64_t size);
    // Changes what mapped pages allow, keeping their content; false if a page is not mapped.
    bool Protect(uint64_t address, uint64_t size, uint8_t access);
    // Moves mapped pages, content and access, to a range that Map could take; the old range
    // is unmapped.
    bool Move(uint64_t from, uint64_t to, uint64_t size);

    uint8_t AccessOf(uint64_t address) const {
        return address < kSize ? access_[address >> kPageShift] : 0;
    }
    // The page table itself, for the interpreter's inline checks (index: address >> 12).
    const uint8_t* AccessTable() const { return access_.data(); }
    // Whether every byte of [address, address+size) lies on a page that allows what.
    bool Allows(uint64_t address, uint64_t size, uint8_t what) const;
    bool IsMapped(uint64_t address, uint64_t size) const { return Allows(address, size, kMapped); }

    // Copies between guest and host; false if any byte may not be read (written).
    bool Read(uint64_t address, void* out, uint64_t size) const;
    bool Write(uint64_t address, const void* in, uint64_t size);
    // A NUL-terminated guest string of at most maxLength bytes; false if it runs into memory
    // that cannot be read, or is longer.
    bool ReadString(uint64_t address, std::string& out, uint64_t maxLength = 4096) const;

    void SetExecutable(uint64_t address, uint64_t size, bool executable);
    bool IsExecutable(uint64_t address) const { return (AccessOf(address) & kExecutable) != 0; }

private:
    void SetAccess(uint64_t address, uint64_t size, uint8_t access);
    // Puts the reservation's PROT_NONE back over a range the host no longer maps.
    void Seal(uint64_t address, uint64_t size);

    uint8_t* base_ = nullptr;
    ZeroedArray<uint8_t> access_;
};

} // namespace sim
