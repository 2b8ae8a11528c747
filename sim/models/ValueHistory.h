// The value history of one key (a register, a static instruction, a data address, a table
// entry): its last distinct values, most recent first, at most `depth` of them. A value seen
// again moves to the front; a new one goes in front and the oldest beyond the depth drops out.
//
// Histories are kept small because the models hold millions of them: the most recent value
// lives in the history itself, the older ones in blocks of a HistoryArena, grown only as far as
// the key's distinct values require. An all-zero ValueHistory is an empty one, so that tables of
// them can live in zero-filled memory that is only touched where it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

constexpr uint32_t kMaxHistoryDepth = 1024;

// Storage for the older values of many histories: blocks of power-of-two sizes, reused when a
// history outgrows its block, and all given back at once when the arena goes.
class HistoryArena {
public:
    HistoryArena() = default;
    HistoryArena(const HistoryArena&) = delete;
    HistoryArena& operator=(const HistoryArena&) = delete;

    // A block of at least `values` values (at most kMaxHistoryDepth); its size in capacity.
    uint64_t* Allocate(uint32_t values, uint32_t& capacity);
    void Free(uint64_t* block, uint32_t capacity);

    // Bytes taken from the host so far.
    uint64_t Footprint() const { return footprint_; }

private:
    static constexpr int kClasses = 11; // 1, 2, 4, ... 1024 values
    std::vector<uint64_t*> free_[kClasses];
    std::vector<std::unique_ptr<uint64_t[]>> chunks_;
    uint64_t* chunkNext_ = nullptr;
    uint64_t chunkLeft_ = 0;
    uint64_t footprint_ = 0;
};

struct ValueHistory {
    uint64_t front = 0;        // the most recent value, when size > 0
    uint64_t* older = nullptr; // the older values (see RecordSlow); capacity of them
    uint32_t size = 0;         // values held, front included
    uint32_t capacity = 0;
    // Once the history is full, older is a ring of depth - 1 values whose most recent is at
    // head: a new value then costs one store, not a shift of the whole history.
    uint32_t head = 0;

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
    void Clear() {
        size = 0;
        head = 0;
    }

    // The values, most recent first (for tests and traces).
    std::vector<uint64_t> Values() const;

private:
    bool RecordSlow(uint64_t value, uint32_t depth, HistoryArena& arena);
    bool RecordGrowing(uint64_t value, uint32_t depth, HistoryArena& arena);
    bool RecordFull(uint64_t value, uint32_t depth);
};
static_assert(sizeof(ValueHistory) == 32);

} // namespace sim
