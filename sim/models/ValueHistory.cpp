#include "sim/models/ValueHistory.h"

#include <algorithm>
#include <bit>

namespace sim {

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

// Three layouts, told apart by size: up to kPlainValues values, block holds the older ones in
// plain order (RecordGrowing), or, once a history of that depth or less is full, as a ring
// (RecordFull); beyond that it is an IndexedHistoryBlock that holds them all (RecordIndexed).
bool ValueHistory::RecordSlow(uint64_t value, uint32_t depth, HistoryArena& arena) {
    if (size == 0) {
        front = value;
        size = 1;
        return false;
    }
    if (size > kPlainValues)
        return RecordIndexed(value, depth, arena);
    return size < depth ? RecordGrowing(value, depth, arena) : RecordFull(value, depth);
}

// Not full yet: block holds size - 1 values in order, most recent first.
bool ValueHistory::RecordGrowing(uint64_t value, uint32_t depth, HistoryArena& arena) {
    const uint32_t olderCount = size - 1;
    uint64_t* const end = block + olderCount;
    if (Contains(block, olderCount, value)) {
        // Seen before: to the front, the values more recent than it move back one place.
        uint64_t* const found = std::find(block, end, value);
        std::copy_backward(block, found, found + 1);
        block[0] = front;
        front = value;
        return true;
    }
    if (size == kPlainValues) {
        BecomeIndexed(value, arena);
        return false;
    }
    // New: in front, the others move back one place.
    const uint32_t keep = olderCount + 1;
    if (keep > capacity)
        Reserve(std::min(depth - 1, std::max(keep, 2 * capacity)), olderCount, arena);
    std::copy_backward(block, block + olderCount, block + keep);
    block[0] = front;
    front = value;
    size = keep + 1;
    head = 0; // in order, which is a ring that starts at 0 once the history is full
    return false;
}

// Full: block is a ring of depth - 1 values, block[head] the most recent of them.
bool ValueHistory::RecordFull(uint64_t value, uint32_t depth) {
    const uint32_t ring = depth - 1;
    if (!Contains(block, ring, value)) {
        // The oldest drops out: its slot, just before head, takes the front's value.
        head = head == 0 ? ring - 1 : head - 1;
        block[head] = front;
        front = value;
        return false;
    }
    const uint32_t found = static_cast<uint32_t>(std::find(block, block + ring, value) - block);
    // The values more recent than it (from head on, around the ring) move back one place,
    // into its slot; the front's value takes head.
    if (head <= found) {
        std::copy_backward(block + head, block + found, block + found + 1);
    } else {
        std::copy_backward(block, block + found, block + found + 1);
        block[0] = block[ring - 1];
        std::copy_backward(block + head, block + ring - 1, block + ring);
    }
    block[head] = front;
    front = value;
    return true;
}

// Indexed: every value has a slot, the front's at head.
bool ValueHistory::RecordIndexed(uint64_t value, uint32_t depth, HistoryArena& arena) {
    IndexedHistoryBlock indexed(block, slots);
    const uint32_t found = indexed.Find(value);
    if (found != IndexedHistoryBlock::kNoSlot) {
        indexed.MoveToFront(found, head);
    } else if (size == depth) {
        indexed.ReplaceLeastRecent(value, head);
    } else {
        if (size == slots) {
            GrowIndexed(arena);
            indexed = IndexedHistoryBlock(block, slots);
        }
        indexed.Add(size++, value, head);
    }
    front = value;
    return found != IndexedHistoryBlock::kNoSlot;
}

void ValueHistory::BecomeIndexed(uint64_t value, HistoryArena& arena) {
    const uint32_t olderCount = size - 1, count = size + 1;
    slots = std::bit_ceil(count);
    Reserve(IndexedHistoryBlock::Words(slots), olderCount, arena);
    IndexedHistoryBlock(block, slots).TakePlain(value, front, olderCount);
    front = value;
    head = 0;
    size = count;
}

void ValueHistory::GrowIndexed(HistoryArena& arena) {
    const IndexedHistoryBlock half(block, slots);
    const uint32_t grown = 2 * slots, words = IndexedHistoryBlock::Words(grown);
    uint64_t* const old = block;
    const uint32_t oldCapacity = capacity;
    if (capacity < words) // else a block kept from before a Clear is big enough
        block = arena.Allocate(words, capacity);
    IndexedHistoryBlock(block, grown).TakeFromHalf(half, slots);
    if (block != old)
        arena.Free(old, oldCapacity);
    slots = grown;
}

void ValueHistory::Reserve(uint32_t words, uint32_t kept, HistoryArena& arena) {
    if (capacity >= words)
        return;
    uint32_t grown = 0;
    uint64_t* const bigger = arena.Allocate(words, grown);
    std::copy(block, block + kept, bigger);
    arena.Free(block, capacity);
    block = bigger;
    capacity = grown;
}

std::vector<uint64_t> ValueHistory::Values() const {
    if (size > kPlainValues)
        return IndexedHistoryBlock(block, slots).Values(head, size);
    std::vector<uint64_t> values;
    if (size == 0)
        return values;
    values.push_back(front);
    const uint32_t n = size - 1;
    for (uint32_t k = 0; k < n; ++k)
        values.push_back(block[(head + k) % n]);
    return values;
}

} // namespace sim
