// The last k values (fcm) or strides (dfcm) of each table entry, and the index of the shared
// second-level table they select. A window starts as k zeros; a new item pushes out the
// oldest.
//
// The index of a window x1 (oldest) .. xk (newest) in a second level of 2^b entries:
//     h = 0;  for i = 1..k:  h = (h XOR xi) * 0x9E3779B97F4A7C15   (modulo 2^64)
//     index = h >> (64 - b)   (0 when b = 0)
// the top bits of a multiplicative hash, which depend on every bit of every item and on
// their order, and are the same on every host.
//
// An entry's ring of k items is stored twice over, side by side, every item written to both
// copies, so that the window from its oldest item on is k items in a row: the hash is a loop
// of a fixed count, where walking the ring cost a mispredicted wrap for nearly every load (and
// the loads' hashes, whose multiplies form a chain each, could not overlap across it).
#pragma once

#include "sim/models/ZeroedArray.h"

#include <bit>
#include <cstdint>

namespace sim {

class ContextWindow {
public:
    static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

    ContextWindow(uint64_t entries, uint32_t order, uint64_t secondLevelEntries)
        : order_(order), indexBits_(static_cast<unsigned>(std::countr_zero(secondLevelEntries))),
          items_(entries * order * 2), oldest_(entries) {}

    uint64_t SecondLevelIndex(uint32_t entry) const {
        const uint64_t* window = Ring(entry) + oldest_[entry];
        uint64_t h = 0;
        for (uint32_t i = 0; i < order_; ++i)
            h = (h ^ window[i]) * kMultiplier;
        return indexBits_ == 0 ? 0 : h >> (64 - indexBits_);
    }

    void Push(uint32_t entry, uint64_t item) {
        uint32_t& oldest = oldest_[entry];
        uint64_t* ring = Ring(entry);
        ring[oldest] = item;
        ring[oldest + order_] = item;
        oldest = Next(oldest);
    }

    // For the shared code, which works windows inline (ContextCode.h): entry e's ring is
    // Items()[2 * k * e] on, and Oldest()[e] where its window starts in it; at order 1 the only
    // item is Items()[2 * e], and its copy Items()[2 * e + 1], as its oldest stays 0.
    uint32_t Order() const { return order_; }
    unsigned IndexBits() const { return indexBits_; }
    uint64_t* Items() { return items_.data(); }
    uint32_t* Oldest() { return oldest_.data(); }

    void Clear(uint32_t entry) {
        uint64_t* ring = Ring(entry);
        for (uint32_t i = 0; i < 2 * order_; ++i)
            ring[i] = 0;
        oldest_[entry] = 0;
    }

private:
    uint32_t Next(uint32_t at) const { return at + 1 == order_ ? 0 : at + 1; }
    uint64_t* Ring(uint32_t entry) { return &items_[uint64_t{entry} * order_ * 2]; }
    const uint64_t* Ring(uint32_t entry) const { return &items_[uint64_t{entry} * order_ * 2]; }

    const uint32_t order_;
    const unsigned indexBits_;
    ZeroedArray<uint64_t> items_;  // entry e's ring at [2e * order, (2e + 1) * order), then again
    ZeroedArray<uint32_t> oldest_; // where each window's oldest item is
};

// A second-level slot: the value (fcm) or stride (dfcm) that followed its context last time.
struct SecondLevelSlot {
    uint64_t item;
    bool written; // a slot never written predicts wrong
};

} // namespace sim
