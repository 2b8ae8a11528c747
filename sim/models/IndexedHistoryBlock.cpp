/*
 * Builds and reads out the table of an IndexedHistoryBlock. Build hashes values, most recent
 * first, into cleared groups, then links their positions into a circle in that order. Values walks
 * the circle's next links from the most recent position.
 */
#include "sim/models/IndexedHistoryBlock.h"

#include <algorithm>

namespace sim {

uint32_t IndexedHistoryBlock::Build(const uint64_t* values, uint32_t count) {
    const std::vector<uint64_t> ordered(values, values + count); // before the table is cleared
    const uint32_t groups = groupMask_ + 1;
    std::fill(occupied_, occupied_ + groups, Mask{0});
    std::fill(overflow_, overflow_ + groups, Count{0});
    std::vector<uint32_t> slots(count);
    for (uint32_t i = 0; i < count; ++i)
        slots[i] = Insert(ordered[i]);
    for (uint32_t i = 0; i < count; ++i) {
        // Neighbours are taken modulo count, which closes the circle: with count 3, slots[0]'s
        // prev is slots[2], the least recent, and slots[2]'s next is slots[0]. With count 1, the
        // one position links to itself both ways.
        links_[slots[i]].prev = static_cast<SlotNumber>(slots[(i + count - 1) % count]);
        links_[slots[i]].next = static_cast<SlotNumber>(slots[(i + 1) % count]);
    }
    return slots[0];
}

std::vector<uint64_t> IndexedHistoryBlock::Values(uint32_t mostRecent, uint32_t count) const {
    std::vector<uint64_t> values;
    values.reserve(count);
    for (uint32_t slot = mostRecent; values.size() < count; slot = links_[slot].next)
        values.push_back(values_[slot]);
    return values;
}

} // namespace sim
