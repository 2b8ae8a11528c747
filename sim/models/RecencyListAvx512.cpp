// The AVX-512 kernels. The list is loaded whole into registers as wide as its block (2, 4, 8
// or 16 words; the arena's blocks are powers of two) and no wider: a load that reaches into a
// neighbour's block, masked or not, waits for the neighbour's last store to leave the
// processor, and the blocks of a model's hot histories lie side by side. Each register is
// shifted up a lane (valignq), the first taking the front and the second the first's last
// lane; the shifted list is compared with the value, and stored where it moves (the lanes up
// to the value's place) blended with the list where it does not. The block's words past the
// list are of no meaning, so they are compared under a mask and stored back shifted.
//
// A program often writes one register several times in a row, and then each record waits for
// the one before through the list in memory; so from the load to the store the work stays in
// vector and mask registers, with no branch, and only the outcome goes to a general register,
// beside that path.
#include "sim/models/RecencyList.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define ZEMLO_AVX512_KERNEL gnu::target("avx512f,avx512vl,avx512bw,avx512dq")

namespace sim::recency_list {

namespace {

// (The shifts take the zero-masking form with every lane set: GCC 12 takes the plain form's
// undefined fill for an uninitialised variable.)
constexpr __mmask8 kAll = 0xFF;

// With the list shifted up a lane, the front in lane 0, the value's lane there is one past
// its place p in the list, and the lanes below it, [0, p], are those that take the shifted
// list: a subtraction of 1 from the match sets them. With no match it sets every lane, and
// every lane shifts: the least recent value drops out of a full list, and the lanes past the
// list, which the block has (capacity > count), take the values shifted into them: the first
// is the least recent value, which a history that grows keeps.
[[ZEMLO_AVX512_KERNEL, gnu::always_inline]] inline __mmask16 LanesToMove(__mmask16 shiftedMatch) {
    return _kadd_mask16(shiftedMatch, static_cast<__mmask16>(0xFFFF));
}

// The lanes of the shifted list that hold the list's values.
[[ZEMLO_AVX512_KERNEL, gnu::always_inline]] inline __mmask8 ShiftedList(uint32_t count) {
    return static_cast<__mmask8>((1u << (count + 1)) - 2);
}

// Whether the value was found (computed, not branched on: it follows no pattern).
[[ZEMLO_AVX512_KERNEL, gnu::always_inline]] inline bool Found(__mmask16 shiftedMatch) {
    return !_kortestz_mask16_u8(shiftedMatch, shiftedMatch);
}

[[ZEMLO_AVX512_KERNEL, gnu::always_inline]] inline bool Promote16(uint64_t* list, uint32_t count,
                                                                  uint64_t front, uint64_t value) {
    const __m512i low = _mm512_loadu_si512(list), high = _mm512_loadu_si512(list + 8);
    const __m512i key = _mm512_set1_epi64(static_cast<long long>(value));
    const __m512i shiftedLow =
        _mm512_maskz_alignr_epi64(kAll, low, _mm512_set1_epi64(static_cast<long long>(front)), 7);
    const __m512i shiftedHigh = _mm512_maskz_alignr_epi64(kAll, high, low, 7);
    const uint32_t held = (1u << (count + 1)) - 2;
    const __mmask16 match = _mm512_kunpackb(
        _mm512_mask_cmpeq_epi64_mask(static_cast<__mmask8>(held >> 8), shiftedHigh, key),
        _mm512_mask_cmpeq_epi64_mask(static_cast<__mmask8>(held), shiftedLow, key));
    const bool found = Found(match);
    const __mmask16 moved = LanesToMove(match);
    _mm512_storeu_si512(list, _mm512_mask_mov_epi64(low, static_cast<__mmask8>(moved), shiftedLow));
    _mm512_storeu_si512(
        list + 8, _mm512_mask_mov_epi64(high, static_cast<__mmask8>(_kshiftri_mask16(moved, 8)),
                                        shiftedHigh));
    return found;
}

[[ZEMLO_AVX512_KERNEL, gnu::always_inline]] inline bool Promote8(uint64_t* list, uint32_t count,
                                                                 uint64_t front, uint64_t value) {
    const __m512i old = _mm512_loadu_si512(list);
    const __m512i shifted =
        _mm512_maskz_alignr_epi64(kAll, old, _mm512_set1_epi64(static_cast<long long>(front)), 7);
    const __mmask16 match = _mm512_mask_cmpeq_epi64_mask(
        ShiftedList(count), shifted, _mm512_set1_epi64(static_cast<long long>(value)));
    const bool found = Found(match);
    _mm512_storeu_si512(
        list, _mm512_mask_mov_epi64(old, static_cast<__mmask8>(LanesToMove(match)), shifted));
    return found;
}

[[ZEMLO_AVX512_KERNEL, gnu::always_inline]] inline bool Promote4(uint64_t* list, uint32_t count,
                                                                 uint64_t front, uint64_t value) {
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(list));
    const __m256i shifted =
        _mm256_maskz_alignr_epi64(kAll, old, _mm256_set1_epi64x(static_cast<long long>(front)), 3);
    const __mmask16 match = _mm256_mask_cmpeq_epi64_mask(
        ShiftedList(count), shifted, _mm256_set1_epi64x(static_cast<long long>(value)));
    const bool found = Found(match);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(list),
        _mm256_mask_mov_epi64(old, static_cast<__mmask8>(LanesToMove(match)), shifted));
    return found;
}

[[ZEMLO_AVX512_KERNEL, gnu::always_inline]] inline bool Promote2(uint64_t* list, uint32_t count,
                                                                 uint64_t front, uint64_t value) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list));
    const __m128i shifted =
        _mm_maskz_alignr_epi64(kAll, old, _mm_set1_epi64x(static_cast<long long>(front)), 1);
    const __mmask16 match = _mm_mask_cmpeq_epi64_mask(
        ShiftedList(count), shifted, _mm_set1_epi64x(static_cast<long long>(value)));
    const bool found = Found(match);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list),
                     _mm_mask_mov_epi64(old, static_cast<__mmask8>(LanesToMove(match)), shifted));
    return found;
}

} // namespace

[[ZEMLO_AVX512_KERNEL]] bool PromoteAvx512(uint64_t* list, uint32_t count, uint32_t capacity,
                                           uint64_t& front, uint64_t value) {
    const uint64_t older = front;
    front = value;
    if (capacity >= 16)
        return Promote16(list, count, older, value);
    if (capacity == 8)
        return Promote8(list, count, older, value);
    if (capacity == 4)
        return Promote4(list, count, older, value);
    return Promote2(list, count, older, value);
}

} // namespace sim::recency_list

#endif
