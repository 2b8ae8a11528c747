/*
 * Keeps each ValueHistory's latest value in front and its older distinct values, most recent
 * first, in a block from HistoryArena. The arena carves power-of-two blocks out of 64K-value
 * chunks and hands freed blocks back out by size class. RecordSlow moves a repeated value to the
 * front, or inserts a new one, growing the block until it holds depth - 1 older values.
 */
#include "sim/ValueHistory.h"

#include <algorithm>
#include <bit>

namespace sim {

namespace {
constexpr uint64_t kChunkValues = 1 << 16; // 512 KiB a chunk
} // namespace

uint64_t* HistoryArena::Allocate(uint32_t values, uint32_t& capacity) {
    // Rounding up makes countr_zero the size class: 5 values give capacity 8, class 3; 0 values
    // give 1.
    capacity = std::bit_ceil(std::max<uint32_t>(values, 1));
    const int sizeClass = std::countr_zero(capacity);
    std::vector<uint64_t*>& reuse = free_[sizeClass];
    if (!reuse.empty()) {
        uint64_t* block = reuse.back();
        reuse.pop_back();
        return block;
    }
    if (chunkLeft_ < capacity) {
        chunks_.emplace_back(new uint64_t[kChunkValues]);
        footprint_ += kChunkValues * sizeof(uint64_t);
        chunkNext_ = chunks_.back().get();
        chunkLeft_ = kChunkValues; // the tail of the last chunk is left unused
    }
    uint64_t* block = chunkNext_;
    chunkNext_ += capacity;
    chunkLeft_ -= capacity;
    return block;
}

void HistoryArena::Free(uint64_t* block, uint32_t capacity) {
    if (block)
        free_[std::countr_zero(capacity)].push_back(block);
}

bool ValueHistory::RecordSlow(uint64_t value, uint32_t depth, HistoryArena& arena) {
    if (size == 0) {
        front = value;
        size = 1;
        return false;
    }
    const uint32_t olderCount = size - 1;
    uint64_t* const end = older + olderCount;
    uint64_t* const found = std::find(older, end, value);
    // A hit is the only case that answers true.
    if (found != end) {
        // Seen before: to the front, the values more recent than it move back one place.
        std::copy_backward(older, found, found + 1);
        older[0] = front;
        front = value;
        return true;
    }
    // Depth 1 keeps no older values: the new value just replaces front.
    if (depth == 1) {
        front = value;
        return false;
    }
    // New: in front; the oldest drops out once the history is full.
    const uint32_t keep = std::min(olderCount + 1, depth - 1);
    if (keep > capacity) {
        uint32_t grown = 0;
        // Growth doubles but stops at depth - 1: capacity 2, keep 3, depth 6 gives min(5, max(3,
        // 4)) = 4.
        uint64_t* block = arena.Allocate(std::min(depth - 1, std::max(keep, 2 * capacity)), grown);
        std::copy(older, end, block);
        arena.Free(older, capacity);
        older = block;
        capacity = grown;
    }
    std::copy_backward(older, older + keep - 1, older + keep);
    older[0] = front;
    front = value;
    size = keep + 1;
    return false;
}

std::vector<uint64_t> ValueHistory::Values() const {
    std::vector<uint64_t> values;
    if (size == 0)
        return values;
    values.push_back(front);
    values.insert(values.end(), older, older + size - 1);
    return values;
}

} // namespace sim
