// The values of a history that holds more than a few, laid out in its block so that a record
// costs the same however deep the history is. Each value has a slot; the slots lie on a
// circular list, linked both ways, from the most recent value to the least recent (the one just
// before the most recent); and a hash index leads from a value to its slot: as many buckets as
// slots, each the first of a chain of the slots whose values hash to it. A value seen again
// unlinks its slot and links it in front; a new value in a full history takes over the least
// recent slot, which then only has to be named the most recent, since the circle already puts
// it in front. Chains, unlike an open-addressed index, let a value leave the index without
// moving others, which a full history does at every new value.
//
// A block laid out for S slots (a power of two, at most kMostSlots, so that a slot's number
// fits in 16 bits) is 2S words, 16 bytes a value:
//   bytes [0, 8S)      the values, slot by slot
//   bytes [8S, 12S)    each slot's links on the list: the previous and the next slot
//   bytes [12S, 14S)   each slot's successor on its bucket's chain, or kNoSlot
//   bytes [14S, 16S)   each bucket's first slot, or kNoSlot
// The values come first so that the values a history kept in plain order at the start of its
// block are where their slots will be; the links lie apart from the values, sixteen to a cache
// line, since a move to the front touches four slots' links and one value.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace sim {

class IndexedHistoryBlock {
public:
    static constexpr uint32_t kMostSlots = 1024;
    static constexpr uint32_t kNoSlot = 0xFFFF;

    static constexpr uint32_t Words(uint32_t slots) { return 2 * slots; }

    // The bucket of value in an index of 2^bits buckets: the top bits of the two halves of a
    // 128-bit product, folded together, which every bit of the value reaches (small integers,
    // addresses and doubles that differ only in their exponent all spread over the index).
    static uint32_t Bucket(uint64_t value, int bits) {
        const unsigned __int128 product =
            static_cast<unsigned __int128>(value) * 0x9E3779B97F4A7C15ull;
        const uint64_t mixed =
            static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
        return static_cast<uint32_t>(mixed >> (64 - bits));
    }

    IndexedHistoryBlock(uint64_t* block, uint32_t slots)
        : values_(block), links_(reinterpret_cast<Link*>(block + slots)),
          chains_(reinterpret_cast<SlotNumber*>(block + slots + slots / 2)),
          buckets_(chains_ + slots), bits_(std::countr_zero(slots)), slots_(slots) {}

    // The slot that holds value, or kNoSlot.
    uint32_t Find(uint64_t value) const {
        uint32_t slot = buckets_[Bucket(value, bits_)];
        while (slot != kNoSlot && values_[slot] != value)
            slot = chains_[slot];
        return slot;
    }

    // Makes slot's value, not the most recent, the most recent.
    void MoveToFront(uint32_t slot, uint32_t& mostRecent) {
        const uint32_t prev = links_[slot].prev, next = links_[slot].next;
        links_[prev].next = static_cast<SlotNumber>(next);
        links_[next].prev = static_cast<SlotNumber>(prev);
        // (The least recent slot is linked back where it was: the circle has it in front.)
        LinkBetween(slot, links_[mostRecent].prev, mostRecent);
        mostRecent = slot;
    }

    // Puts value, which the block does not hold, into slot, unused so far, as the most recent.
    void Add(uint32_t slot, uint64_t value, uint32_t& mostRecent) {
        values_[slot] = value;
        Insert(slot);
        LinkBetween(slot, links_[mostRecent].prev, mostRecent);
        mostRecent = slot;
    }

    // Puts value, which the block does not hold, in place of the least recent value.
    void ReplaceLeastRecent(uint64_t value, uint32_t& mostRecent) {
        const uint32_t slot = links_[mostRecent].prev;
        Erase(slot);
        values_[slot] = value;
        Insert(slot);
        mostRecent = slot;
    }

    // Lays out the block's first `older` words, values in plain order (most recent first),
    // behind newest and front: the slots in order of recency, slot 0 the most recent.
    void TakePlain(uint64_t newest, uint64_t front, uint32_t older);
    // Takes over the `used` slots of a layout half this size, in this block or in another.
    void TakeFromHalf(const IndexedHistoryBlock& half, uint32_t used);

    // The count values from the most recent on.
    std::vector<uint64_t> Values(uint32_t mostRecent, uint32_t count) const;

private:
    // Slot numbers share the block's words with the values: as a block changes hands or
    // layouts, the same word is read and written as both.
    typedef uint16_t SlotNumber __attribute__((may_alias));
    struct [[gnu::may_alias]] Link {
        SlotNumber prev, next;
    };

    // Links slot in between prev and next, which are neighbours.
    void LinkBetween(uint32_t slot, uint32_t prev, uint32_t next) {
        links_[slot].prev = static_cast<SlotNumber>(prev);
        links_[slot].next = static_cast<SlotNumber>(next);
        links_[prev].next = static_cast<SlotNumber>(slot);
        links_[next].prev = static_cast<SlotNumber>(slot);
    }

    // Indexes slot's value, which the index does not hold: first on its bucket's chain.
    void Insert(uint32_t slot) {
        SlotNumber& first = buckets_[Bucket(values_[slot], bits_)];
        chains_[slot] = first;
        first = static_cast<SlotNumber>(slot);
    }
    // Takes slot's value out of the index.
    void Erase(uint32_t slot) {
        SlotNumber* to = &buckets_[Bucket(values_[slot], bits_)];
        while (*to != slot)
            to = &chains_[*to];
        *to = chains_[slot];
    }
    // Indexes the values of slots [0, used), and nothing else.
    void Reindex(uint32_t used);

    uint64_t* values_;
    Link* links_;
    SlotNumber* chains_;
    SlotNumber* buckets_;
    int bits_; // slots_ = 2^bits_ buckets
    uint32_t slots_;
};

} // namespace sim
