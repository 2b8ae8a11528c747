// The entries that an associative table keyed by instruction gave new keys since its key map
// last took them in. Such a table searches its map only for a load whose code cache word names
// no entry yet (the first time the load runs after its code was decoded), so a takeover only
// notes its entry here, and the map takes the notes in before a search: a program whose loads
// take entries over all the time pays for no map updates between searches.
#pragma once

#include "sim/models/KeyIndexMap.h"
#include "sim/models/ZeroedArray.h"

#include <cstdint>

namespace sim {

class KeyNotes {
public:
    // For a table of entries entries.
    void Allocate(uint64_t entries) {
        log_.Allocate(entries);
        room_ = entries;
    }

    void Note(uint32_t index) {
        if (count_ < room_)
            log_[count_] = index;
        ++count_; // beyond the room: the map is built afresh
    }

    // Brings map up to date with the table's first used entries, whose keys keyOf(index) gives.
    // The entries noted go out of the map with the keys they had, then in with the keys they
    // have; each key of the table is in one entry, so none is mapped twice. After as many notes
    // as the table has entries, building the map afresh costs no more.
    template <class KeyOf> void TakeInto(KeyIndexMap& map, uint32_t used, KeyOf keyOf) {
        if (count_ == 0)
            return;
        if (count_ > room_) {
            map.Clear();
            for (uint32_t i = 0; i < used; ++i)
                map.Insert(keyOf(i), i);
        } else {
            for (uint64_t n = 0; n < count_; ++n)
                if (map.HoldsIndex(log_[n]))
                    map.EraseIndex(log_[n]);
            for (uint64_t n = 0; n < count_; ++n)
                if (!map.HoldsIndex(log_[n]))
                    map.Insert(keyOf(log_[n]), log_[n]);
        }
        count_ = 0;
    }

    // Where translated code notes an entry as Note does.
    uint64_t* CountHome() { return &count_; }
    uint32_t* Log() { return log_.data(); }
    uint64_t Room() const { return room_; }

private:
    ZeroedArray<uint32_t> log_;
    uint64_t room_ = 0;
    uint64_t count_ = 0;
};

} // namespace sim
