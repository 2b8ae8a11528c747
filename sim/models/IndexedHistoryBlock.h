// The values of a history that holds more than a few, laid out in its block so that a record
// costs the same however deep the history is, and takes as few branches on what it finds as
// it can: a record's outcome follows no pattern a processor learns, and a mispredicted branch
// costs more than the rest of the record.
//
// The values lie in an open-addressed table of groups of 8 positions: a value's home group is
// picked by its hash, and it lives there unless the group was full when it came, then in the
// first group after with room. A search compares the whole group at once (one cache line) and
// goes on to the next group only while the group's overflow count, the values that passed it
// on their way to a later group, is not zero; a value leaving takes its path's counts down, so
// that no search ever goes further than a value went. The table keeps at least twice the
// positions of the values it holds, so that a group is seldom full. The positions of the
// values lie on a circular list, linked both ways, from the most recent value to the least
// recent (the one just before the most recent). A value seen again unlinks its position and
// links it in front; a new value in a full history makes the least recent one leave first.
//
// A block laid out for S positions (a power of two, 64 to kMostSlots, so that a position's
// number fits in 16 bits) is Words(S) words:
//   bytes [0, 8S)             the values, position by position, 8 to a group
//   bytes [8S, 12S)           each position's links on the list: the previous and the next
//   bytes [12S, 12S + S/8)    each group's occupied positions, a bit each
//   then S/4 bytes            each group's overflow count
// The values come first so that the values a history kept in plain order at the start of its
// block can be read out before the table is laid over them.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace sim {

class IndexedHistoryBlock {
public:
    static constexpr uint32_t kGroup = 8;        // positions a search compares at once
    static constexpr uint32_t kFewestSlots = 64; // the table of a history of 17 to 32 values
    static constexpr uint32_t kMostSlots = 2048;
    static constexpr uint32_t kNoSlot = 0xFFFF;

    static constexpr uint32_t Words(uint32_t slots) {
        return slots + slots / 2 + slots / 64 + slots / 32;
    }
    // The positions of a table for count values: twice as many, a power of two.
    static constexpr uint32_t SlotsFor(uint32_t count) {
        return std::bit_ceil(count) * 2 < kFewestSlots ? kFewestSlots : std::bit_ceil(count) * 2;
    }

    // The bucket of value among 2^bits: the top bits of the two halves of a 128-bit product,
    // folded together, which every bit of the value reaches (small integers, addresses and
    // doubles that differ only in their exponent all spread over the table).
    static uint32_t Bucket(uint64_t value, int bits) {
        const unsigned __int128 product =
            static_cast<unsigned __int128>(value) * 0x9E3779B97F4A7C15ull;
        const uint64_t mixed =
            static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
        return static_cast<uint32_t>(mixed >> (64 - bits));
    }

    IndexedHistoryBlock(uint64_t* block, uint32_t slots)
        : values_(block), links_(reinterpret_cast<Link*>(block + slots)),
          occupied_(reinterpret_cast<Mask*>(block + slots + slots / 2)),
          overflow_(reinterpret_cast<Count*>(block + slots + slots / 2 + slots / 64)),
          groupBits_(std::countr_zero(slots / kGroup)), groupMask_(slots / kGroup - 1) {}

    // The position that holds value, or kNoSlot: one group's compare where the value's home
    // group has never overflowed, which is nearly always.
    uint32_t Find(uint64_t value) const {
        const uint32_t group = Bucket(value, groupBits_);
        if (overflow_[group] != 0) [[unlikely]]
            return FindFrom(group, value);
        const uint32_t matches = Matches(group, value);
        const uint32_t slot = group * kGroup + static_cast<uint32_t>(std::countr_zero(matches));
        return matches != 0 ? slot : kNoSlot;
    }

    // The position of the least recent value.
    uint32_t LeastRecent(uint32_t mostRecent) const { return links_[mostRecent].prev; }

    // Makes position's value, not the most recent, the most recent.
    void MoveToFront(uint32_t slot, uint32_t& mostRecent) {
        Unlink(slot);
        LinkBetween(slot, links_[mostRecent].prev, mostRecent);
        mostRecent = slot;
    }

    // Puts value, which the block does not hold, in front; the table must have room for it.
    void Add(uint64_t value, uint32_t& mostRecent) {
        const uint32_t slot = Insert(value);
        LinkBetween(slot, links_[mostRecent].prev, mostRecent);
        mostRecent = slot;
    }

    // Puts value, which the block does not hold, in front in place of the value at slot, which
    // is not the most recent (a full history's least recent value, which leaves).
    void Replace(uint32_t slot, uint64_t value, uint32_t& mostRecent) {
        Unlink(slot);
        Erase(slot);
        Add(value, mostRecent);
    }

    // Lays the table out anew with count distinct values, most recent first, which may lie in
    // this block (they are read before anything is written); the most recent's position.
    uint32_t Build(const uint64_t* values, uint32_t count);

    // The count values from the most recent on.
    std::vector<uint64_t> Values(uint32_t mostRecent, uint32_t count) const;

private:
    // Positions and counts share the block's words with the values: as a block changes hands
    // or layouts, the same word is read and written as both.
    typedef uint16_t SlotNumber __attribute__((may_alias));
    typedef uint8_t Mask __attribute__((may_alias));
    typedef uint16_t Count __attribute__((may_alias));
    struct [[gnu::may_alias]] Link {
        SlotNumber prev, next;
    };

    // The occupied positions of group that hold value, a bit each, computed without a branch:
    // on x86-64 two positions to a compare, each 64-bit position equal where both its halves
    // are (SSE2, which every x86-64 host has).
    uint32_t Matches(uint32_t group, uint64_t value) const {
        const uint64_t* const at = values_ + group * kGroup;
        uint32_t matches = 0;
#if defined(__x86_64__)
        const __m128i key = _mm_set1_epi64x(static_cast<long long>(value));
        for (uint32_t i = 0; i < kGroup; i += 2) {
            const __m128i halves = _mm_cmpeq_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i)), key);
            const __m128i both =
                _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
            matches |= static_cast<uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(both))) << i;
        }
#else
        for (uint32_t i = 0; i < kGroup; ++i)
            matches |= uint32_t{at[i] == value} << i;
#endif
        return matches & occupied_[group];
    }

    // Links slot in between prev and next, which are neighbours.
    void LinkBetween(uint32_t slot, uint32_t prev, uint32_t next) {
        links_[slot].prev = static_cast<SlotNumber>(prev);
        links_[slot].next = static_cast<SlotNumber>(next);
        links_[prev].next = static_cast<SlotNumber>(slot);
        links_[next].prev = static_cast<SlotNumber>(slot);
    }
    void Unlink(uint32_t slot) {
        const uint32_t prev = links_[slot].prev, next = links_[slot].next;
        links_[prev].next = static_cast<SlotNumber>(next);
        links_[next].prev = static_cast<SlotNumber>(prev);
    }

    // Find beyond a home group that has overflowed. (Inline, as every member that a record
    // calls: the block's words are written through types that may alias anything, and a
    // layout whose address escapes would be reloaded from memory after every such store.)
    uint32_t FindFrom(uint32_t group, uint64_t value) const {
        for (;;) {
            const uint32_t matches = Matches(group, value);
            if (matches != 0)
                return group * kGroup + static_cast<uint32_t>(std::countr_zero(matches));
            if (overflow_[group] == 0)
                return kNoSlot;
            group = (group + 1) & groupMask_;
        }
    }

    // Places value, which the table does not hold, in the first group from its home with room;
    // its position.
    uint32_t Insert(uint64_t value) {
        uint32_t group = Bucket(value, groupBits_);
        while (occupied_[group] == 0xFF) { // seldom: the table is at most half full
            ++overflow_[group];
            group = (group + 1) & groupMask_;
        }
        const uint32_t lane = static_cast<uint32_t>(std::countr_one(occupied_[group]));
        occupied_[group] = static_cast<Mask>(occupied_[group] | 1u << lane);
        const uint32_t slot = group * kGroup + lane;
        values_[slot] = value;
        return slot;
    }
    // Frees slot's position, and the counts of the groups its value passed.
    void Erase(uint32_t slot) {
        const uint32_t at = slot / kGroup;
        occupied_[at] = static_cast<Mask>(occupied_[at] & ~(1u << (slot % kGroup)));
        for (uint32_t group = Bucket(values_[slot], groupBits_); group != at;
             group = (group + 1) & groupMask_)
            --overflow_[group];
    }

    uint64_t* values_;
    Link* links_;
    Mask* occupied_;
    Count* overflow_;
    int groupBits_; // 2^groupBits_ groups
    uint32_t groupMask_;
};

} // namespace sim
