// Which of a few values equal a given one, as a bit mask: the search of a short history. Two
// values are compared at a time, and the search has no branch per value, since most searches
// of a full history find nothing and a branch per value would be mispredicted on the rest.
#pragma once

#include <cstdint>
#include <emmintrin.h>

namespace sim {

namespace value_match {
// values[k], values[k + 1] == value, as bits k and k + 1.
inline uint32_t Pair(const uint64_t* values, uint32_t k, __m128i key) {
    const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
    __m128i equal = _mm_cmpeq_epi32(pair, key);
    // Both halves of a value equal: each 32-bit lane and its neighbour.
    equal = _mm_and_si128(equal, _mm_shuffle_epi32(equal, 0xB1));
    return static_cast<uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(equal))) << k;
}
} // namespace value_match

// Bit k set when values[k] == value, for k < count (at most 32).
inline uint32_t MatchingValues(const uint64_t* values, uint32_t count, uint64_t value) {
    const __m128i key = _mm_set1_epi64x(static_cast<long long>(value));
    uint32_t mask = 0, k = 0;
    for (; k + 2 <= count; k += 2)
        mask |= value_match::Pair(values, k, key);
    if (k < count)
        mask |= static_cast<uint32_t>(values[k] == value) << k;
    return mask;
}

// The same for count < 16 values in a block of at least 16 words: all 16 are compared, with
// no loop to leave, and the bits past count cleared.
inline uint32_t MatchingValuesOf16(const uint64_t* values, uint32_t count, uint64_t value) {
    const __m128i key = _mm_set1_epi64x(static_cast<long long>(value));
    uint32_t mask = 0;
    for (uint32_t k = 0; k < 16; k += 2)
        mask |= value_match::Pair(values, k, key);
    return mask & ((uint32_t{1} << count) - 1);
}

} // namespace sim
