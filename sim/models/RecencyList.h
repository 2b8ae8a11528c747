// Up to 15 values kept in recency order, most recent first, searched and reordered as one: the
// older values of a history of 2 to 16 (ValueHistory.h). A record's outcome, found or not,
// follows no pattern a processor can learn when every register write records, so the work is
// the same whatever it is, without a branch: every value is compared at once, and the values
// before the found one, or all of them, move back a place, the history's old front taking the
// first. Each host runs the widest kernel it has, chosen once at startup; all give the same
// lists.
#pragma once

#include <cstdint>

namespace sim::recency_list {

constexpr uint32_t kMostValues = 15;

// On list[0, count), 1 <= count <= kMostValues, distinct values in a block of capacity words
// (a power of two, more than count, lying on a multiple of its size up to 64 bytes), which
// follow front, a value not among them: if value is list[p], list[0, p] becomes front,
// list[0, p - 1], and the result is true; else list[0, count] becomes front, list[0, count - 1],
// which a full list then counts without its last, and the result is false. Then value is the
// front. The block's other words may be read and written back as they were; no word past the
// block is touched. (The front is the kernel's to update, so that a record of a full history
// jumps to it and it returns to the record's caller.)
using Promote = bool (*)(uint64_t* list, uint32_t count, uint32_t capacity, uint64_t& front,
                         uint64_t value);

bool PromotePortable(uint64_t* list, uint32_t count, uint32_t capacity, uint64_t& front,
                     uint64_t value);
// Only on a host with AVX2 (HostHasAvx2).
bool PromoteAvx2(uint64_t* list, uint32_t count, uint32_t capacity, uint64_t& front,
                 uint64_t value);
// Only on a host with AVX-512 (HostHasAvx512).
bool PromoteAvx512(uint64_t* list, uint32_t count, uint32_t capacity, uint64_t& front,
                   uint64_t value);

bool HostHasAvx2();
bool HostHasAvx512();

// The kernel this host runs.
extern const Promote kPromote;

} // namespace sim::recency_list
