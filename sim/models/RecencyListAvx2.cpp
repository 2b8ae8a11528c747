// The AVX2 kernels, for hosts without AVX-512: the same work as RecencyListAvx512.cpp in
// registers of 4 lanes (a 2-word block in one of 2), without mask registers: the matches go to
// a general register as bits, and the lanes to move come back as a vector compared with each
// lane's bit. As there, the registers cover the block and no more, and nothing branches on
// what the record finds.
#include "sim/models/RecencyList.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define ZEMLO_AVX2_KERNEL gnu::target("avx2")

namespace sim::recency_list {

namespace {

// The lanes [0, p] of a list whose shifted copy holds the value in lane p + 1 (bit p + 1 of
// shiftedMatch), or every lane when it holds it nowhere.
[[ZEMLO_AVX2_KERNEL, gnu::always_inline]] inline uint32_t LanesToMove(uint32_t shiftedMatch) {
    return shiftedMatch - 1;
}

// The lanes of the shifted list that hold the list's values.
[[ZEMLO_AVX2_KERNEL, gnu::always_inline]] inline uint32_t ShiftedList(uint32_t count) {
    return (2u << count) - 2;
}

// Registers of 4 lanes: each shifted up a lane, lane 0 taking the previous register's last
// (the front for the first).
template <int kVectors>
[[ZEMLO_AVX2_KERNEL, gnu::always_inline]] inline bool
PromoteVectors(uint64_t* list, uint32_t count, uint64_t front, uint64_t value) {
    const __m256i key = _mm256_set1_epi64x(static_cast<long long>(value));
    __m256i old[kVectors], shifted[kVectors];
    __m256i previous = _mm256_set1_epi64x(static_cast<long long>(front));
    uint32_t match = 0;
    for (int v = 0; v < kVectors; ++v) {
        old[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + 4 * v));
        // [old3, old0, old1, old2], then lane 0 from the previous register's lane 3
        shifted[v] = _mm256_blend_epi32(_mm256_permute4x64_epi64(old[v], 0x93),
                                        _mm256_permute4x64_epi64(previous, 0x93), 0x03);
        match |= static_cast<uint32_t>(
                     _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(shifted[v], key))))
                 << 4 * v;
        previous = old[v];
    }
    match &= ShiftedList(count);
    const uint32_t moved = LanesToMove(match);
    const __m256i bits = _mm256_setr_epi64x(1, 2, 4, 8);
    for (int v = 0; v < kVectors; ++v) {
        const __m256i lanes =
            _mm256_and_si256(_mm256_set1_epi64x(static_cast<long long>(moved >> 4 * v)), bits);
        const __m256i move = _mm256_cmpeq_epi64(lanes, bits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(list + 4 * v),
                            _mm256_blendv_epi8(old[v], shifted[v], move));
    }
    return match != 0;
}

[[ZEMLO_AVX2_KERNEL, gnu::always_inline]] inline bool Promote2(uint64_t* list, uint32_t count,
                                                               uint64_t front, uint64_t value) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list));
    const __m128i shifted = _mm_unpacklo_epi64(_mm_set1_epi64x(static_cast<long long>(front)), old);
    const uint32_t match = static_cast<uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(_mm_cmpeq_epi64(
                               shifted, _mm_set1_epi64x(static_cast<long long>(value)))))) &
                           ShiftedList(count);
    const uint32_t moved = LanesToMove(match);
    const __m128i bits = _mm_setr_epi32(1, 0, 2, 0);
    const __m128i move =
        _mm_cmpeq_epi64(_mm_and_si128(_mm_set1_epi64x(static_cast<long long>(moved)), bits), bits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list), _mm_blendv_epi8(old, shifted, move));
    return match != 0;
}

} // namespace

[[ZEMLO_AVX2_KERNEL]] bool PromoteAvx2(uint64_t* list, uint32_t count, uint32_t capacity,
                                       uint64_t& front, uint64_t value) {
    const uint64_t older = front;
    front = value;
    if (capacity >= 16)
        return PromoteVectors<4>(list, count, older, value);
    if (capacity == 8)
        return PromoteVectors<2>(list, count, older, value);
    if (capacity == 4)
        return PromoteVectors<1>(list, count, older, value);
    return Promote2(list, count, older, value);
}

} // namespace sim::recency_list

#endif
