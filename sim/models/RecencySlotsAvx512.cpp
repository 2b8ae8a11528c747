// The AVX-512 kernel: the values, and on a miss of a full history the stamps, loaded under a
// mask of the held slots, so that one form serves every block size. Translated code records
// in its own copy of this work (RecencyCode.h); this one takes the records that code leaves to
// the model's C++.
#include "sim/models/RecencySlots.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define ZEMLO_AVX512_KERNEL gnu::target("avx512f,avx512vl,avx512bw,avx512dq,bmi")

namespace sim::recency_slots {

namespace {

// (The intrinsics take the zero-masking forms with every lane set: GCC 12 takes the plain
// forms' undefined fill for an uninitialised variable.)
constexpr __mmask8 kAll = 0xFF;

// Every lane: the lowest of the lanes of a, unsigned.
[[ZEMLO_AVX512_KERNEL, gnu::always_inline]] inline __m512i Lowest(__m512i a) {
    a = _mm512_maskz_min_epu64(kAll, a, _mm512_maskz_alignr_epi64(kAll, a, a, 4));
    a = _mm512_maskz_min_epu64(kAll, a, _mm512_maskz_alignr_epi64(kAll, a, a, 2));
    return _mm512_maskz_min_epu64(kAll, a, _mm512_maskz_alignr_epi64(kAll, a, a, 1));
}

// Bit i: whether held slot i holds value.
[[ZEMLO_AVX512_KERNEL, gnu::always_inline]] inline uint32_t Matches(const uint64_t* block,
                                                                    __mmask16 held, uint64_t value) {
    const __m512i key = _mm512_set1_epi64(static_cast<long long>(value));
    const __mmask8 low = static_cast<__mmask8>(held), high = static_cast<__mmask8>(held >> 8);
    const __mmask8 lowMatches =
        _mm512_mask_cmpeq_epi64_mask(low, _mm512_maskz_loadu_epi64(low, block), key);
    const __mmask8 highMatches =
        _mm512_mask_cmpeq_epi64_mask(high, _mm512_maskz_loadu_epi64(high, block + 8), key);
    return uint32_t{lowMatches} | uint32_t{highMatches} << 8;
}

// The held slot of the lowest stamp (the slots not held read as kUnused).
[[ZEMLO_AVX512_KERNEL, gnu::always_inline]] inline uint32_t Oldest(const uint64_t* stamps,
                                                                   __mmask16 held) {
    const __m512i unused = _mm512_set1_epi64(static_cast<long long>(kUnused));
    const __m512i low = _mm512_mask_loadu_epi64(unused, static_cast<__mmask8>(held), stamps);
    const __m512i high = _mm512_mask_loadu_epi64(unused, static_cast<__mmask8>(held >> 8), stamps + 8);
    const __m512i lowest = Lowest(_mm512_maskz_min_epu64(kAll, low, high));
    const uint32_t at = uint32_t{_mm512_cmpeq_epi64_mask(low, lowest)} |
                        uint32_t{_mm512_cmpeq_epi64_mask(high, lowest)} << 8;
    return _tzcnt_u32(at);
}

} // namespace

[[ZEMLO_AVX512_KERNEL]] bool RecordAvx512(uint64_t* block, uint32_t slots, uint32_t count,
                                          bool full, uint64_t value, uint64_t stamp) {
    uint64_t* const stamps = block + slots;
    const __mmask16 held = static_cast<__mmask16>((1u << count) - 1);
    const uint32_t matches = Matches(block, held, value);
    if (matches != 0) {
        stamps[_tzcnt_u32(matches)] = stamp;
        return true;
    }
    const uint32_t slot = full ? Oldest(stamps, held) : count;
    block[slot] = value;
    stamps[slot] = stamp;
    return false;
}

} // namespace sim::recency_slots

#endif
