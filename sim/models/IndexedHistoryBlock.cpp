#include "sim/models/IndexedHistoryBlock.h"

#include <algorithm>
#include <cstring>

namespace sim {

void IndexedHistoryBlock::TakePlain(uint64_t newest, uint64_t front, uint32_t older) {
    std::copy_backward(values_, values_ + older, values_ + older + 2);
    values_[0] = newest;
    values_[1] = front;
    const uint32_t count = older + 2;
    for (uint32_t slot = 0; slot < count; ++slot) {
        links_[slot].prev = static_cast<SlotNumber>((slot + count - 1) % count);
        links_[slot].next = static_cast<SlotNumber>((slot + 1) % count);
    }
    Reindex(count);
}

void IndexedHistoryBlock::TakeFromHalf(const IndexedHistoryBlock& half, uint32_t used) {
    if (half.values_ != values_)
        std::copy(half.values_, half.values_ + used, values_);
    // In the same block the links move from words [S/2, 3S/4) to [S, 3S/2): apart.
    std::memmove(static_cast<void*>(links_), half.links_, used * sizeof(Link));
    Reindex(used);
}

void IndexedHistoryBlock::Reindex(uint32_t used) {
    std::fill(buckets_, buckets_ + slots_, static_cast<SlotNumber>(kNoSlot));
    for (uint32_t slot = 0; slot < used; ++slot)
        Insert(slot);
}

std::vector<uint64_t> IndexedHistoryBlock::Values(uint32_t mostRecent, uint32_t count) const {
    std::vector<uint64_t> values;
    values.reserve(count);
    for (uint32_t slot = mostRecent; values.size() < count; slot = links_[slot].next)
        values.push_back(values_[slot]);
    return values;
}

} // namespace sim
