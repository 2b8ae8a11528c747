// The value history of one key (a register, a static instruction, a data address, a table
// entry): its last distinct values, at most `depth` of them. A value seen again becomes the
// most recent; a new one becomes the most recent and the least recent beyond the depth drops
// out.
//
// Histories are kept small because the models hold millions of them: the most recent value
// lives in the history itself, so that the commonest record, the last value again, is one
// compare; a history of one value has nothing else. From two values on they all live in a
// block of a HistoryArena, grown only as far as the key's distinct values require. Up to
// kPlainValues values the block is a set of slots with recency stamps (RecencySlots.h), where
// a hit writes one stamp, the history's clock giving the stamps. A history that grows beyond
// that lays its block out as an IndexedHistoryBlock, where a record costs a few loads and
// stores at any depth. An all-zero ValueHistory is an empty one, so that tables of them can
// live in zero-filled memory that is only touched where it is used.
#pragma once

#include "sim/models/HistoryArena.h"
#include "sim/models/IndexedHistoryBlock.h"
#include "sim/models/RecencySlots.h"

#include <cstdint>
#include <vector>

namespace sim {

constexpr uint32_t kMaxHistoryDepth = 1024;

struct ValueHistory {
    // The most values a history keeps in slots: a record among 16 costs about a quarter of
    // an indexed one's (bench/ValueHistoryBench.cpp).
    static constexpr uint32_t kPlainValues = recency_slots::kMostSlots;

    uint64_t front = 0;        // the most recent value, when size > 0
    uint64_t* block = nullptr; // from 2 values on, all of them: slots, or indexed (RecordSlow)
    uint32_t size = 0;         // values held
    uint32_t capacity = 0;     // block's words
    struct Indexed {
        uint32_t head;  // the position of the most recent value
        uint32_t slots; // the positions block is laid out for
    };
    union {
        uint64_t clock = 0; // in slots: the most recent value's stamp
        Indexed indexed;    // only when indexed
    };

    // The slots of a block of capacity words: as many values as stamps, at most kPlainValues.
    static constexpr uint32_t SlotsOf(uint32_t capacity) {
        return capacity / 2 < kPlainValues ? capacity / 2 : kPlainValues;
    }
    // The stamp a clock gives last: the next record first numbers the stamps anew from 1.
    static constexpr uint64_t kLastStamp = recency_slots::kUnused - 1;

    // Whether value is among the history's values, and then the history updated with it.
    [[gnu::always_inline]] bool Record(uint64_t value, uint32_t depth, HistoryArena& arena) {
        if (size != 0 && front == value)
            return true;
        if (depth == 1) { // the common case, without a call: the one value is replaced
            front = value;
            size = 1;
            return false;
        }
        return RecordSlow(value, depth, arena);
    }

    // Forgets every value (the storage stays for the next ones).
    void Clear() { size = 0; }

    // The values, most recent first (for tests and traces).
    std::vector<uint64_t> Values() const;

private:
    bool RecordSlow(uint64_t value, uint32_t depth, HistoryArena& arena);
    // A history of 2 to kPlainValues values.
    bool RecordInSlots(uint64_t value, uint32_t depth, HistoryArena& arena);
    // A history of 0 or 1 value.
    bool RecordFew(uint64_t value, HistoryArena& arena);
    bool HoldsInSlots(uint64_t value) const;
    // A stamp above every other of the history's.
    uint64_t NextStamp();
    // The stamps 1 to size in the values' order, and the clock at size.
    void RenumberStamps();
    // The slots in a block of twice as many.
    void GrowSlots(HistoryArena& arena);
    // The history, full of slots, with value as its most recent, in an indexed layout.
    void BecomeIndexed(uint64_t value, HistoryArena& arena);
    bool RecordIndexed(uint64_t value, uint32_t depth, HistoryArena& arena);
    // An indexed layout of twice the positions.
    void GrowIndexed(HistoryArena& arena);
    // The history's size values, most recent first (copied out of the block), laid out anew as
    // an index of slots positions.
    void LayOut(const uint64_t* ordered, uint32_t slots, HistoryArena& arena);
    // A block of at least `words` words (the present one if it has them; its words then kept).
    void Reserve(uint32_t words, HistoryArena& arena);
};
static_assert(sizeof(ValueHistory) == 32);
static_assert(IndexedHistoryBlock::SlotsFor(kMaxHistoryDepth) <= IndexedHistoryBlock::kMostSlots);
static_assert(IndexedHistoryBlock::Words(IndexedHistoryBlock::SlotsFor(kMaxHistoryDepth)) <=
              HistoryArena::kMostWords);

} // namespace sim
