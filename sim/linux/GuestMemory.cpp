/*
 * Backs guest memory with a single host reservation of kSize plus one guard page. The reservation
 * starts with no access and no reserved commit, and one access byte per page is kept alongside it.
 * Map places fresh anonymous pages over a range with MAP_FIXED. Unmap and Move hand vacated pages
 * back through Seal, so a hole inside the guest's range is never left for the host to reuse. Read,
 * Write and ReadString check the access bytes through Allows before copying. The executable bit
 * exists only in access_, never in the host protection.
 */
#include "sim/linux/GuestMemory.h"

#include <stdexcept>
#include <sys/mman.h>

namespace sim {

namespace {
// Room past the end so that an 8-byte access that starts in bounds never leaves the mapping.
constexpr uint64_t kGuard = GuestMemory::kPageSize;
constexpr int kReservation = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

int HostProtection(uint8_t access) {
    return (access & GuestMemory::kReadable ? PROT_READ : 0) |
           (access & GuestMemory::kWritable ? PROT_WRITE : 0);
}
} // namespace

// Write or execute implies read. For example, PROT_WRITE alone gives kMapped, kWritable and
// kReadable, and kMapped is set even for PROT_NONE.
uint8_t GuestMemory::AccessOfProtection(int prot) {
    uint8_t access = kMapped;
    if (prot & PROT_WRITE)
        access |= kWritable | kReadable;
    if (prot & PROT_EXEC)
        access |= kExecutable | kReadable;
    if (prot & PROT_READ)
        access |= kReadable;
    return access;
}

// All access bytes start at zero, meaning unmapped.
GuestMemory::GuestMemory() : access_(kPageCount) {
    void* p = mmap(nullptr, kSize + kGuard, PROT_NONE, kReservation, -1, 0);
    if (p == MAP_FAILED)
        throw std::runtime_error("cannot reserve the guest's address space");
    base_ = static_cast<uint8_t*>(p);
}

GuestMemory::~GuestMemory() {
    munmap(base_, kSize + kGuard);
}

uint64_t GuestMemory::ReservedBytes() const {
    return kSize + kGuard;
}

bool GuestMemory::Map(uint64_t address, uint64_t size, uint8_t access, bool charged) {
    if (size == 0 || address % kPageSize || size % kPageSize || !Contains(address, size))
        return false;
    // An uncharged mapping uses MAP_NORESERVE, so the host does not count its pages against its
    // commit limit until they are touched.
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | (charged ? 0 : MAP_NORESERVE);
    if (mmap(base_ + address, size, HostProtection(access), flags, -1, 0) == MAP_FAILED) {
        // A failed MAP_FIXED may have unmapped the range already: the hole must not be left
        // for the host to hand to something else.
        Seal(address, size);
        SetAccess(address, size, 0);
        return false;
    }
    // kMapped is added so that a no-access mapping still has a nonzero byte recording it as
    // mapped.
    SetAccess(address, size, access | kMapped);
    return true;
}

void GuestMemory::Unmap(uint64_t address, uint64_t size) {
    // Unlike Map, Unmap rounds the size up to whole pages instead of rejecting it.
    if (size == 0 || address % kPageSize || !Contains(address, PageCeil(size)))
        return;
    Seal(address, PageCeil(size));
    SetAccess(address, PageCeil(size), 0);
}

bool GuestMemory::Protect(uint64_t address, uint64_t size, uint8_t access) {
    size = PageCeil(size);
    if (address % kPageSize || !Contains(address, size) || !IsMapped(address, size))
        return false;
    // A zero size skips mprotect and still succeeds.
    if (size && mprotect(base_ + address, size, HostProtection(access)) != 0)
        return false;
    SetAccess(address, size, access | kMapped);
    return true;
}

bool GuestMemory::Move(uint64_t from, uint64_t to, uint64_t size) {
    if (size == 0 || !IsMapped(from, size) || !Contains(to, size))
        return false;
    // mremap carries the pages and their contents to base_ + to, replacing whatever was there, and
    // leaves the source range unmapped on the host, so Seal must reserve it again.
    if (mremap(base_ + from, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, base_ + to) == MAP_FAILED)
        return false;
    Seal(from, size);
    for (uint64_t offset = 0; offset < size; offset += kPageSize) {
        access_[(to + offset) >> kPageShift] = access_[(from + offset) >> kPageShift];
        access_[(from + offset) >> kPageShift] = 0;
    }
    return true;
}

void GuestMemory::Seal(uint64_t address, uint64_t size) {
    // Failing to re-reserve would leave a hole in the reservation that cannot be recovered from,
    // so it throws.
    if (mmap(base_ + address, size, PROT_NONE, kReservation | MAP_FIXED, -1, 0) == MAP_FAILED)
        throw std::runtime_error("cannot return guest memory to the host");
}

void GuestMemory::SetAccess(uint64_t address, uint64_t size, uint8_t access) {
    const uint64_t first = address >> kPageShift;
    // Rounding up and clamping to kPageCount keep the memset inside access_.
    const uint64_t end = std::min(PageCeil(address + size) >> kPageShift, kPageCount);
    std::memset(&access_[first], access, end - first);
}

bool GuestMemory::Allows(uint64_t address, uint64_t size, uint8_t what) const {
    if (size == 0)
        return true;
    if (!Contains(address, size))
        return false;
    // The last page comes from the last byte. For example, address 0x1ffc with size 4 checks only
    // page 1, not page 2.
    const uint64_t last = (address + size - 1) >> kPageShift;
    for (uint64_t page = address >> kPageShift; page <= last; ++page)
        if ((access_[page] & what) != what)
            return false;
    return true;
}

bool GuestMemory::Read(uint64_t address, void* out, uint64_t size) const {
    if (!Allows(address, size, kReadable))
        return false;
    if (size)
        std::memcpy(out, base_ + address, size);
    return true;
}

bool GuestMemory::Write(uint64_t address, const void* in, uint64_t size) {
    if (!Allows(address, size, kWritable))
        return false;
    if (size)
        std::memcpy(base_ + address, in, size);
    return true;
}

bool GuestMemory::ReadString(uint64_t address, std::string& out, uint64_t maxLength) const {
    out.clear();
    // The loop allows maxLength characters plus the NUL. Each byte is checked on its own, so a
    // string that runs into an unreadable page fails there.
    for (uint64_t i = 0; i <= maxLength; ++i) {
        if (!Allows(address + i, 1, kReadable))
            return false;
        const char c = static_cast<char>(base_[address + i]);
        if (c == '\0')
            return true;
        out.push_back(c);
    }
    return false;
}

void GuestMemory::SetExecutable(uint64_t address, uint64_t size, bool executable) {
    if (size == 0 || !Contains(address, size))
        return;
    const uint64_t last = (address + size - 1) >> kPageShift;
    for (uint64_t page = address >> kPageShift; page <= last; ++page) {
        // Unmapped pages are skipped so that marking a range executable never makes a hole look
        // mapped.
        if (!(access_[page] & kMapped))
            continue;
        if (executable)
            access_[page] |= kExecutable;
        else
            access_[page] &= static_cast<uint8_t>(~kExecutable);
    }
}

} // namespace sim
