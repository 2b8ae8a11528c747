// A map from a nonzero 64-bit key (an instruction or data address) to a 32-bit index, for the
// fully associative prediction table: open addressing with linear probing in zero-filled
// memory, deletion by shifting the probe chain back (no tombstones), sized at twice the most
// keys it will hold (or more, sparse) so that probes stay short. The indices are below the
// most keys, and the map remembers the slot of each index's key, so that a key taken over
// (Replace) needs no search.
#pragma once

#include "sim/models/ZeroedArray.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace sim {

class KeyIndexMap {
public:
    static constexpr uint32_t kAbsent = UINT32_MAX;
    static constexpr uint64_t kSparseSlots = uint64_t{1} << 15; // 512 KiB

    // sparse: a map that most loads search, or take a key over in (a table keyed by data
    // address), has eight times as many slots as keys, up to kSparseSlots, not twice: its
    // chains are then mostly a slot long, and a search or takeover mispredicts fewer of its
    // loops' exits (a fifth of such a table's time at 512 entries).
    explicit KeyIndexMap(uint64_t maxKeys, bool sparse = false) {
        const uint64_t wanted = sparse ? std::min(8 * maxKeys, kSparseSlots) : 0;
        const uint64_t slots = std::bit_ceil(std::max<uint64_t>({2 * maxKeys, wanted, 16}));
        mask_ = slots - 1;
        shift_ = 64 - std::countr_zero(slots);
        slots_.Allocate(slots);
        positions_.Allocate(maxKeys);
    }

    uint32_t Find(uint64_t key) const {
        for (uint64_t i = Home(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.key == key)
                return s.index;
            if (s.key == 0)
                return kAbsent;
        }
    }

    // key must not be present, nor another key with index.
    void Insert(uint64_t key, uint32_t index) {
        uint64_t i = Home(key);
        while (slots_[i].key != 0)
            i = (i + 1) & mask_;
        Place(i, {key, index});
    }

    // The key with index (present) gives way to key (absent), with the same index.
    void Replace(uint32_t index, uint64_t key) {
        EraseAt(positions_[index]);
        Insert(key, index);
    }

    // Whether a key with index is present.
    bool HoldsIndex(uint32_t index) const {
        const Slot& at = slots_[positions_[index]];
        return at.key != 0 && at.index == index;
    }
    // The key with index, present, goes.
    void EraseIndex(uint32_t index) { EraseAt(positions_[index]); }
    // Every key goes.
    void Clear() {
        for (uint64_t i = 0; i <= mask_; ++i)
            slots_[i] = {0, 0};
    }

    // How translated code finds a key (LoadValuePredictionProbe): from the slot
    // (key * kMultiplier) >> HomeShift() of Slots() on, as Find does.
    static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    struct Slot {
        uint64_t key; // 0: free
        uint32_t index;
    };
    const Slot* Slots() const { return slots_.data(); }
    int HomeShift() const { return shift_; }
    // And how it takes a key over in place of another, as Replace does: the slots' index mask,
    // and the slot of each index's key.
    uint64_t Mask() const { return mask_; }
    const uint32_t* Positions() const { return positions_.data(); }

private:
    uint64_t Home(uint64_t key) const { return (key * kMultiplier) >> shift_; }

    void Place(uint64_t position, Slot slot) {
        slots_[position] = slot;
        positions_[slot.index] = static_cast<uint32_t>(position);
    }

    void EraseAt(uint64_t hole) {
        // Move back every later key of the chain whose home does not lie between the hole and
        // its own place, so that no search stops early at the hole.
        for (uint64_t i = (hole + 1) & mask_; slots_[i].key != 0; i = (i + 1) & mask_) {
            const uint64_t home = Home(slots_[i].key);
            const bool homeInGap = ((i - home) & mask_) < ((i - hole) & mask_);
            if (!homeInGap) {
                Place(hole, slots_[i]);
                hole = i;
            }
        }
        slots_[hole] = {0, 0};
    }

    ZeroedArray<Slot> slots_;
    ZeroedArray<uint32_t> positions_; // by index: the slot that holds its key
    uint64_t mask_ = 0;
    int shift_ = 0;
};

} // namespace sim
