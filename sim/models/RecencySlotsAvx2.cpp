// The AVX2 kernel, for hosts without AVX-512: the values compared four at a time (a 2-slot
// block two at a time), the matches gathered as bits. The least recent value is looked for a
// slot at a time: AVX2 has no unsigned compare of 64-bit lanes, and a miss of a full history
// is the rarer record.
#include "sim/models/RecencySlots.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define ZEMLO_AVX2_KERNEL gnu::target("avx2,bmi")

namespace sim::recency_slots {

namespace {

// Bit i: whether slot i of the block holds value (held or not).
[[ZEMLO_AVX2_KERNEL, gnu::always_inline]] inline uint32_t Matches(const uint64_t* block,
                                                                  uint32_t slots, uint64_t value) {
    if (slots == 2) {
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i key = _mm_set1_epi64x(static_cast<long long>(value));
        return static_cast<uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(_mm_cmpeq_epi64(values, key))));
    }
    const __m256i key = _mm256_set1_epi64x(static_cast<long long>(value));
    uint32_t matches = 0;
    for (uint32_t v = 0; v < slots / 4; ++v) {
        const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 4 * v));
        matches |= static_cast<uint32_t>(_mm256_movemask_pd(
                       _mm256_castsi256_pd(_mm256_cmpeq_epi64(values, key))))
                   << 4 * v;
    }
    return matches;
}

} // namespace

[[ZEMLO_AVX2_KERNEL]] bool RecordAvx2(uint64_t* block, uint32_t slots, uint32_t count, bool full,
                                      uint64_t value, uint64_t stamp) {
    uint64_t* const stamps = block + slots;
    const uint32_t matches = Matches(block, slots, value) & ((1u << count) - 1);
    if (matches != 0) {
        stamps[_tzcnt_u32(matches)] = stamp;
        return true;
    }
    uint32_t slot = count;
    if (full) {
        slot = 0;
        for (uint32_t i = 1; i < count; ++i)
            slot = stamps[i] < stamps[slot] ? i : slot;
    }
    block[slot] = value;
    stamps[slot] = stamp;
    return false;
}

} // namespace sim::recency_slots

#endif
