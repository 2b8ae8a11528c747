#include "sim/models/ValueHistory.h"

#include <algorithm>
#include <numeric>

namespace sim {

namespace {

// The held slots' positions, most recent (highest stamp) first.
std::vector<uint32_t> ByRecency(const uint64_t* stamps, uint32_t count) {
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [stamps](uint32_t a, uint32_t b) { return stamps[a] > stamps[b]; });
    return order;
}

} // namespace

// Three layouts, told apart by size: one value, the front alone; up to kPlainValues values,
// slots (RecencySlots.h); beyond that an IndexedHistoryBlock that holds them all.
bool ValueHistory::RecordSlow(uint64_t value, uint32_t depth, HistoryArena& arena) {
    if (size - 2 < kPlainValues - 1)
        return RecordInSlots(value, depth, arena);
    if (size > kPlainValues)
        return RecordIndexed(value, depth, arena);
    return RecordFew(value, arena);
}

// A history whose slots are all held and that may grow takes a new value only in a bigger
// block, or past kPlainValues values in an indexed one.
bool ValueHistory::RecordInSlots(uint64_t value, uint32_t depth, HistoryArena& arena) {
    const bool full = size == depth;
    if (!full && size == SlotsOf(capacity) && !HoldsInSlots(value)) {
        if (size == kPlainValues) {
            BecomeIndexed(value, arena);
            return false;
        }
        GrowSlots(arena);
    }
    const uint64_t stamp = NextStamp();
    const bool found = recency_slots::kRecord(block, SlotsOf(capacity), size, full, value, stamp);
    front = value;
    size += !(found || full);
    return found;
}

// The second value starts the slots: the front, then the value, the slots past them unused.
bool ValueHistory::RecordFew(uint64_t value, HistoryArena& arena) {
    if (size == 1) {
        Reserve(4, arena); // a block kept from before a Clear may do
        const uint32_t slots = SlotsOf(capacity);
        uint64_t* const stamps = block + slots;
        std::fill(stamps, stamps + slots, recency_slots::kUnused);
        block[0] = front;
        stamps[0] = 1;
        block[1] = value;
        stamps[1] = clock = 2;
    }
    front = value;
    ++size;
    return false;
}

bool ValueHistory::HoldsInSlots(uint64_t value) const {
    return std::find(block, block + size, value) != block + size;
}

uint64_t ValueHistory::NextStamp() {
    if (clock >= kLastStamp)
        RenumberStamps();
    return ++clock;
}

void ValueHistory::RenumberStamps() {
    uint64_t* const stamps = block + SlotsOf(capacity);
    const std::vector<uint32_t> order = ByRecency(stamps, size);
    for (uint32_t rank = 0; rank < size; ++rank)
        stamps[order[rank]] = size - rank;
    clock = size;
}

void ValueHistory::GrowSlots(HistoryArena& arena) {
    const uint32_t slots = SlotsOf(capacity), grown = 2 * slots;
    uint32_t words = 0;
    uint64_t* const bigger = arena.Allocate(2 * grown, words);
    std::copy(block, block + slots, bigger);
    std::copy(block + slots, block + 2 * slots, bigger + grown);
    std::fill(bigger + grown + slots, bigger + 2 * grown, recency_slots::kUnused);
    arena.Free(block, capacity);
    block = bigger;
    capacity = words;
}

void ValueHistory::BecomeIndexed(uint64_t value, HistoryArena& arena) {
    const std::vector<uint64_t> held = Values();
    uint64_t ordered[kPlainValues + 1];
    ordered[0] = value;
    std::copy(held.begin(), held.end(), ordered + 1);
    front = value;
    ++size;
    LayOut(ordered, IndexedHistoryBlock::SlotsFor(size), arena);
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

void ValueHistory::GrowIndexed(HistoryArena& arena) {
    const std::vector<uint64_t> ordered = Values();
    LayOut(ordered.data(), 2 * indexed.slots, arena);
}

void ValueHistory::LayOut(const uint64_t* ordered, uint32_t slots, HistoryArena& arena) {
    Reserve(IndexedHistoryBlock::Words(slots), arena);
    indexed = {IndexedHistoryBlock(block, slots).Build(ordered, size), slots};
}

void ValueHistory::Reserve(uint32_t words, HistoryArena& arena) {
    if (capacity >= words)
        return;
    arena.Free(block, capacity);
    block = arena.Allocate(words, capacity);
}

std::vector<uint64_t> ValueHistory::Values() const {
    if (size > kPlainValues)
        return IndexedHistoryBlock(block, indexed.slots).Values(indexed.head, size);
    if (size <= 1)
        return size == 0 ? std::vector<uint64_t>{} : std::vector<uint64_t>{front};
    std::vector<uint64_t> values;
    for (uint32_t slot : ByRecency(block + SlotsOf(capacity), size))
        values.push_back(block[slot]);
    return values;
}

} // namespace sim
