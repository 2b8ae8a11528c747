// The value history of one key (a register, a static instruction, a data address, a table
// entry): its last distinct values, most recent first, at most `depth` of them. A value seen
// again moves to the front; a new one goes in front and the oldest beyond the depth drops out.
//
// Histories are kept small because the models hold millions of them: the most recent value
// lives in the history itself, so that the commonest record, the last value again, is one
// compare; the others live in a block of a HistoryArena, grown only as far as the key's
// distinct values require. Up to kPlainValues values the block holds the older ones in recency
// order (RecencyList.h), searched and moved all at once, with no branch on what a record finds.
// A history that grows beyond that lays its block out as an IndexedHistoryBlock, where a
// record costs a few loads and stores at any depth. An all-zero ValueHistory is an empty one,
// so that tables of them can live in zero-filled memory that is only touched where it is used.
#pragma once

#include "sim/models/HistoryArena.h"
#include "sim/models/IndexedHistoryBlock.h"
#include "sim/models/RecencyList.h"

#include <cstdint>
#include <vector>

namespace sim {

constexpr uint32_t kMaxHistoryDepth = 1024;

struct ValueHistory {
    // The most values a history keeps in plain order: the older ones, and the word a growing
    // history shifts into, fill two AVX-512 registers (RecencyList.h), and a record into them
    // costs about a quarter of an indexed one's (bench/ValueHistoryBench.cpp).
    static constexpr uint32_t kPlainValues = recency_list::kMostValues + 1;

    uint64_t front = 0;        // the most recent value, when size > 0
    uint64_t* block = nullptr; // the older values (plain) or all of them (indexed); see RecordSlow
    uint32_t size = 0;         // values held, front included
    uint32_t capacity = 0;     // block's words
    struct {
        uint32_t head = 0;  // the position of the most recent value
        uint32_t slots = 0; // the positions block is laid out for
    } indexed;              // only when indexed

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
    // The records of plain histories that are not full, or empty.
    [[gnu::noinline]] bool RecordOther(uint64_t value, HistoryArena& arena);
    // A plain history with room for one more value.
    bool RecordGrowingPlain(uint64_t value, HistoryArena& arena);
    // After a plain history grew: a bigger block, or past kPlainValues values an indexed one.
    void GrowPlain(HistoryArena& arena);
    bool RecordIndexed(uint64_t value, uint32_t depth, HistoryArena& arena);
    // The plain values, the front and kPlainValues older ones, in an indexed layout.
    void BecomeIndexed(HistoryArena& arena);
    // An indexed layout of twice the positions.
    void GrowIndexed(HistoryArena& arena);
    // The history's size values, most recent first (copied out of the block), laid out anew as
    // an index of slots positions.
    void LayOut(const uint64_t* ordered, uint32_t slots, HistoryArena& arena);
    // A block of at least `words` words that starts with the first `kept` of the present one.
    void Reserve(uint32_t words, uint32_t kept, HistoryArena& arena);
};
static_assert(sizeof(ValueHistory) == 32);
static_assert(IndexedHistoryBlock::SlotsFor(kMaxHistoryDepth) <= IndexedHistoryBlock::kMostSlots);
static_assert(IndexedHistoryBlock::Words(IndexedHistoryBlock::SlotsFor(kMaxHistoryDepth)) <=
              HistoryArena::kMostWords);

} // namespace sim
