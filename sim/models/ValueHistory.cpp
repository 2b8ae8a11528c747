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

// Indexed: every value has a position in the table, the front's at indexed.head.
bool ValueHistory::RecordIndexed(uint64_t value, uint32_t depth, HistoryArena& arena) {
    IndexedHistoryBlock layout(block, indexed.slots);
    const uint32_t found = layout.Find(value);
    front = value;
    if (found != IndexedHistoryBlock::kNoSlot) {
        layout.MoveToFront(found, indexed.head);
        return true;
    }
    if (size == depth) {
        layout.Replace(layout.LeastRecent(indexed.head), value, indexed.head);
        return false;
    }
    if (2 * size == indexed.slots) { // the table stays at most half full
        GrowIndexed(arena);
        layout = IndexedHistoryBlock(block, indexed.slots);
    }
    layout.Add(value, indexed.head);
    ++size;
    return false;
}

// The index takes the front and the older values in recency order, as they are.
void ValueHistory::BecomeIndexed(HistoryArena& arena) {
    uint64_t ordered[kPlainValues + 1];
    ordered[0] = front;
    std::copy(block, block + (size - 1), ordered + 1);
    LayOut(ordered, IndexedHistoryBlock::SlotsFor(size), arena);
}

void ValueHistory::GrowIndexed(HistoryArena& arena) {
    const std::vector<uint64_t> ordered = Values();
    LayOut(ordered.data(), 2 * indexed.slots, arena);
}

void ValueHistory::LayOut(const uint64_t* ordered, uint32_t slots, HistoryArena& arena) {
    Reserve(IndexedHistoryBlock::Words(slots), 0, arena); // a block kept from before a Clear may do
    indexed = {IndexedHistoryBlock(block, slots).Build(ordered, size), slots};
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
