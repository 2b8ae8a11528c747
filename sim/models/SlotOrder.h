// The recency order of up to 15 slots in one 64-bit word: the slot numbers, 4 bits each, most
// recent first in the lowest bits; the bits past the last slot in use are zero. Moving a slot
// to the front or taking the least recent one are a few shifts and masks, where a list kept
// in recency order would move up to 15 values.
#pragma once

#include <bit>
#include <cstdint>

namespace sim::slot_order {

constexpr uint32_t kMostSlots = 15;

// The slot at position (0 the most recent).
inline uint32_t At(uint64_t order, uint32_t position) {
    return static_cast<uint32_t>(order >> (4 * position)) & 0xF;
}

// The position of slot, which must be among the first count positions.
inline uint32_t PositionOf(uint64_t order, uint32_t slot) {
    constexpr uint64_t kOnes = 0x1111111111111111ull, kHighs = 0x8888888888888888ull;
    // The nibbles equal to slot become zero; the lowest zero nibble is found exactly (the
    // borrow of a subtraction only disturbs nibbles above a zero one).
    const uint64_t x = order ^ (slot * kOnes);
    const uint64_t zero = (x - kOnes) & ~x & kHighs;
    return static_cast<uint32_t>(std::countr_zero(zero)) / 4;
}

// The slot at position moved to the front, the ones before it moved back one place.
inline uint64_t MoveToFront(uint64_t order, uint32_t position) {
    const uint32_t shift = 4 * position; // at most 56: position < kMostSlots
    const uint64_t below = order & ((uint64_t{1} << shift) - 1);
    const uint64_t above = order & ~((uint64_t{1} << (shift + 4)) - 1);
    return above | (below << 4) | ((order >> shift) & 0xF);
}

// slot put in front of the first count slots; those past count drop out.
inline uint64_t PushFront(uint64_t order, uint32_t slot, uint32_t count) {
    const uint64_t kept = count >= 16 ? ~uint64_t{0} : (uint64_t{1} << (4 * count)) - 1;
    return ((order << 4) | slot) & kept;
}

} // namespace sim::slot_order
