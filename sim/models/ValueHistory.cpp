#include "sim/models/ValueHistory.h"

#include <algorithm>
#include <bit>

namespace sim {

// Two layouts, told apart by size: up to kPlainValues values, block holds the older ones in
// recency order (RecencyList.h); beyond that it is an IndexedHistoryBlock that holds them all
// (RecordIndexed). Most records are of full plain histories: they jump to the kernel, which
// returns to the record's caller; the others jump to RecordIndexed or RecordOther, so that
// this function saves no registers.
bool ValueHistory::RecordSlow(uint64_t value, uint32_t depth, HistoryArena& arena) {
    if (size == depth && size - 2 < kPlainValues - 1)
        return recency_list::kPromote(block, size - 1, capacity, front, value);
    if (size > kPlainValues)
        return RecordIndexed(value, depth, arena);
    return RecordOther(value, arena);
}

bool ValueHistory::RecordOther(uint64_t value, HistoryArena& arena) {
    if (size >= 2) // not full
        return RecordGrowingPlain(value, arena);
    if (size == 1) {
        Reserve(2, 0, arena);
        block[0] = front;
        front = value;
        size = 2;
        return false;
    }
    front = value; // empty
    size = 1;
    return false;
}

// As a full history's, and then the history grows when the value was not held.
bool ValueHistory::RecordGrowingPlain(uint64_t value, HistoryArena& arena) {
    if (recency_list::kPromote(block, size - 1, capacity, front, value))
        return true;
    ++size;
    if (size > std::min(capacity, kPlainValues))
        GrowPlain(arena);
    return false;
}

// The block keeps a word more than the older values, which the vector kernels shift into
// (RecencyList.h), and grows by doubling, so that it follows the distinct values.
void ValueHistory::GrowPlain(HistoryArena& arena) {
    if (size > kPlainValues)
        BecomeIndexed(arena);
    else
        Reserve(size, size - 1, arena);
}

// Indexed: every value has a slot, the front's at indexed.head.
bool ValueHistory::RecordIndexed(uint64_t value, uint32_t depth, HistoryArena& arena) {
    IndexedHistoryBlock layout(block, indexed.slots);
    const uint32_t found = layout.Find(value);
    if (found != IndexedHistoryBlock::kNoSlot) {
        layout.MoveToFront(found, indexed.head);
    } else if (size == depth) {
        layout.ReplaceLeastRecent(value, indexed.head);
    } else {
        if (size == indexed.slots) {
            GrowIndexed(arena);
            layout = IndexedHistoryBlock(block, indexed.slots);
        }
        layout.Add(size++, value, indexed.head);
    }
    front = value;
    return found != IndexedHistoryBlock::kNoSlot;
}

// The index takes the older values in recency order, as they are, after the front.
void ValueHistory::BecomeIndexed(HistoryArena& arena) {
    const uint32_t older = size - 1;
    const uint32_t slots = std::bit_ceil(size);
    Reserve(IndexedHistoryBlock::Words(slots), older, arena);
    const uint64_t second = block[0];
    std::copy(block + 1, block + older, block);
    IndexedHistoryBlock(block, slots).TakePlain(front, second, older - 1);
    indexed = {0, slots};
}

void ValueHistory::GrowIndexed(HistoryArena& arena) {
    const uint32_t slots = indexed.slots;
    const IndexedHistoryBlock half(block, slots);
    const uint32_t grown = 2 * slots, words = IndexedHistoryBlock::Words(grown);
    uint64_t* const old = block;
    const uint32_t oldCapacity = capacity;
    if (capacity < words) // else a block kept from before a Clear is big enough
        block = arena.Allocate(words, capacity);
    IndexedHistoryBlock(block, grown).TakeFromHalf(half, slots);
    if (block != old)
        arena.Free(old, oldCapacity);
    indexed.slots = grown;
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
        return IndexedHistoryBlock(block, indexed.slots).Values(indexed.head, size);
    std::vector<uint64_t> values;
    if (size == 0)
        return values;
    values.push_back(front);
    values.insert(values.end(), block, block + (size - 1));
    return values;
}

} // namespace sim
