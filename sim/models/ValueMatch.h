// Finding a value among a few slots without comparing it with each: every slot has a tag, a
// byte of a hash of its value, and the tags are compared all at once (16 a time, SSE2); only
// the slots whose tag matches, almost always none or the one that holds the value, have their
// value compared. A search that finds nothing, the commonest in a full history, is a dozen
// instructions with one branch, whose outcome the processor learns from the program.
#pragma once

#include <bit>
#include <cstdint>
#include <emmintrin.h>

namespace sim {

constexpr uint32_t kMostTaggedSlots = 16;

// The tag of value: the top byte of a multiplicative hash of the value folded onto itself, so
// that every bit of the value reaches it (small integers, addresses and doubles that differ
// only in their exponent spread over the 256 tags).
inline uint8_t ValueTag(uint64_t value) {
    return static_cast<uint8_t>(((value ^ (value >> 29)) * 0x9E3779B97F4A7C15ull) >> 56);
}

// The slot among the first count (at most kMostTaggedSlots) whose value is value, or -1.
// tags holds kMostTaggedSlots bytes, those past count of any content.
inline int FindTagged(const uint8_t* tags, const uint64_t* values, uint32_t count, uint64_t value) {
    const __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags));
    const __m128i key = _mm_set1_epi8(static_cast<char>(ValueTag(value)));
    uint32_t candidates = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(all, key))) &
                          ((uint32_t{1} << count) - 1);
    for (; candidates != 0; candidates &= candidates - 1) {
        const int slot = std::countr_zero(candidates);
        if (values[slot] == value)
            return slot;
    }
    return -1;
}

} // namespace sim
