#include "sim/models/ValueHistory.h"

#include <algorithm>
#include <bit>

namespace sim {

namespace {
constexpr uint64_t kChunkValues = 1 << 16; // 512 KiB a chunk
} // namespace

uint64_t* HistoryArena::Allocate(uint32_t values, uint32_t& capacity) {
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

namespace {

// Whether value is among the n values at block: four compared at a time, with one branch for
// the four, since most searches of a full history find nothing.
bool Contains(const uint64_t* block, uint32_t n, uint64_t value) {
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        if ((block[i] == value) | (block[i + 1] == value) | (block[i + 2] == value) |
            (block[i + 3] == value))
            return true;
    for (; i < n; ++i)
        if (block[i] == value)
            return true;
    return false;
}

} // namespace

bool ValueHistory::RecordSlow(uint64_t value, uint32_t depth, HistoryArena& arena) {
    if (size == 0) {
        front = value;
        size = 1;
        return false;
    }
    return size < depth ? RecordGrowing(value, depth, arena) : RecordFull(value, depth);
}

// Not full yet: older holds size - 1 values in order, most recent first.
bool ValueHistory::RecordGrowing(uint64_t value, uint32_t depth, HistoryArena& arena) {
    const uint32_t olderCount = size - 1;
    uint64_t* const end = older + olderCount;
    if (Contains(older, olderCount, value)) {
        // Seen before: to the front, the values more recent than it move back one place.
        uint64_t* const found = std::find(older, end, value);
        std::copy_backward(older, found, found + 1);
        older[0] = front;
        front = value;
        return true;
    }
    // New: in front, the others move back one place.
    const uint32_t keep = olderCount + 1;
    if (keep > capacity) {
        uint32_t grown = 0;
        uint64_t* block = arena.Allocate(std::min(depth - 1, std::max(keep, 2 * capacity)), grown);
        std::copy(older, end, block);
        arena.Free(older, capacity);
        older = block;
        capacity = grown;
    }
    std::copy_backward(older, older + olderCount, older + keep);
    older[0] = front;
    front = value;
    size = keep + 1;
    head = 0; // in order, which is a ring that starts at 0 once the history is full
    return false;
}

// Full: older is a ring of depth - 1 values, older[head] the most recent of them.
bool ValueHistory::RecordFull(uint64_t value, uint32_t depth) {
    const uint32_t ring = depth - 1;
    if (!Contains(older, ring, value)) {
        // The oldest drops out: its slot, just before head, takes the front's value.
        head = head == 0 ? ring - 1 : head - 1;
        older[head] = front;
        front = value;
        return false;
    }
    const uint32_t found = static_cast<uint32_t>(std::find(older, older + ring, value) - older);
    // The values more recent than it (from head on, around the ring) move back one place,
    // into its slot; the front's value takes head.
    if (head <= found) {
        std::copy_backward(older + head, older + found, older + found + 1);
    } else {
        std::copy_backward(older, older + found, older + found + 1);
        older[0] = older[ring - 1];
        std::copy_backward(older + head, older + ring - 1, older + ring);
    }
    older[head] = front;
    front = value;
    return true;
}

std::vector<uint64_t> ValueHistory::Values() const {
    std::vector<uint64_t> values;
    if (size == 0)
        return values;
    values.push_back(front);
    const uint32_t n = size - 1;
    for (uint32_t k = 0; k < n; ++k)
        values.push_back(older[(head + k) % n]);
    return values;
}

} // namespace sim
