// The values of a history of 2 to 16 (ValueHistory.h) as a set of slots, each with the stamp
// of its value's last record: the most recent value has the highest stamp, the least recent
// the lowest, so the order of the values is that of their stamps and nothing moves when a
// value is seen again. A record compares the value with every held slot at once; a hit writes
// one stamp and leaves the values alone, so that the next record of the same history does not
// wait for a store of the values; only a miss writes a value, into the next free slot or over
// the least recent one (the lowest stamp). Each host runs the widest kernel it has, chosen once
// at startup; all give the same slots.
#pragma once

#include <cstdint>

namespace sim::recency_slots {

// The most slots a block has: its values, then as many stamps.
constexpr uint32_t kMostSlots = 16;
// The stamp of a slot that holds no value: above every stamp a record gives, so that the least
// recent value is the lowest stamp of all the block's slots, held or not.
constexpr uint64_t kUnused = ~uint64_t{0};

// On a block of `slots` values (a power of two, 2 to kMostSlots, lying on a multiple of its
// size up to 64 bytes) followed by their `slots` stamps, of which the first count hold
// distinct values, the others kUnused: if value is held, its stamp becomes stamp and the
// result is true; else the value takes, with stamp, the slot of the lowest stamp when full, or
// slot count (count < slots) when not, and the result is false. stamp is above every stamp of
// the block but kUnused. No word past the block is touched.
using Record = bool (*)(uint64_t* block, uint32_t slots, uint32_t count, bool full, uint64_t value,
                        uint64_t stamp);

bool RecordPortable(uint64_t* block, uint32_t slots, uint32_t count, bool full, uint64_t value,
                    uint64_t stamp);
// Only on a host with AVX2 (HostHasAvx2).
bool RecordAvx2(uint64_t* block, uint32_t slots, uint32_t count, bool full, uint64_t value,
                uint64_t stamp);
// Only on a host with AVX-512 (HostHasAvx512).
bool RecordAvx512(uint64_t* block, uint32_t slots, uint32_t count, bool full, uint64_t value,
                  uint64_t stamp);

bool HostHasAvx2();
bool HostHasAvx512();

// The kernel this host runs.
extern const Record kRecord;

} // namespace sim::recency_slots
