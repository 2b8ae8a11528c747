// The table every predictor after the 1996 one lives in, laid out as that one's (see
// LoadValuePredictionModel.h): -lvpt entries keyed by the load's instruction address, or its
// data address with -memaddr 1;
//
//   -assoc 0  direct mapped and untagged: entry (key >> 1) mod N for instruction keys, and
//             (key >> 3) mod N for data keys; the keys that alias share the entry's state
//   -assoc 1  fully associative, tagged with the whole key; the least recently used entry is
//             taken over by a new key, and a hit or an allocation makes an entry the most
//             recent
//
// Each entry has the 2-bit classification counter here; its predictor state lives with the
// predictor, by entry index, and is forgotten when a new key takes the entry.
#pragma once

#include <algorithm> // before KeyIndexMap.h, which uses std::max

#include "sim/interp/CodeCache.h"
#include "sim/models/KeyIndexMap.h"
#include "sim/models/KeyNotes.h"
#include "sim/models/SimulationModel.h"
#include "sim/models/ZeroedArray.h"

#include <cstdint>
#include <memory>

namespace sim {

class PredictionTable {
public:
    explicit PredictionTable(const ModelSettings& settings);

    // The entry of the load d at pc from address: taken is set when its key has just taken
    // the entry over (its counter is 0 again then, and its predictor state must be forgotten).
    [[gnu::always_inline]] uint32_t EntryOf(DecodedInstruction* d, uint64_t pc, uint64_t address,
                                            bool& taken) {
        taken = false;
        if (!associative_)
            return DirectIndex(byAddress_ ? address : pc);
        if (byAddress_)
            return FindOrAllocate(address, taken);
        // The code cache's word for the load remembers its entry (plus one), as translated
        // code reads it (TableCode.h).
        return EntryOfWord(CodeCache::ModelWord(d, pc), pc, taken);
    }

    // The same for a load keyed by instruction whose code cache word is word, in an
    // associative table.
    [[gnu::always_inline]] uint32_t EntryOfWord(uint32_t& word, uint64_t pc, bool& taken) {
        if (word != 0) {
            if (keys_[word - 1] == pc) {
                Touch(word - 1);
                return word - 1;
            }
            // The word names the entry the load last had: another key took it over, and the
            // load has no entry now (it gets one only through its word), so no search.
            taken = true;
            word = Allocate(pc) + 1;
            return word - 1;
        }
        word = FindOrAllocate(pc, taken) + 1;
        return word - 1;
    }

    // The entry of a key in a direct-mapped table: (key >> 1) mod N for instruction keys,
    // (key >> 3) mod N for data keys.
    [[gnu::always_inline]] uint32_t DirectIndex(uint64_t key) const {
        return static_cast<uint32_t>((key >> (byAddress_ ? 3 : 1)) % size_);
    }

    // An associative entry becomes the most recent.
    [[gnu::always_inline]] void Touch(uint32_t entry) {
        if (entry == newest_)
            return;
        Unlink(entry);
        MakeMostRecent(entry);
    }

    uint8_t& Counter(uint32_t entry) { return counters_[entry]; }
    uint64_t Size() const { return size_; }
    bool Associative() const { return associative_; }
    bool ByAddress() const { return byAddress_; }
    // For translated code (TableCode.h): the keys by entry, and the key map.
    const uint64_t* Keys() const { return keys_; }
    const KeyIndexMap& Map() const { return *index_; }
    uint64_t Replacements() const { return replacements_; }
    // For a warm-up: the entries stay, the count starts again.
    void ResetReplacements() { replacements_ = 0; }

private:
    friend class ValuePredictionProbe; // its shared code finds, touches and takes over entries

    uint32_t FindOrAllocate(uint64_t key, bool& taken);
    // An entry for a key the table does not hold, which takes it over.
    uint32_t Allocate(uint64_t key);

    [[gnu::always_inline]] void Unlink(uint32_t entry) {
        const uint32_t newer = newer_[entry], older = older_[entry];
        (newer == kNone ? newest_ : older_[newer]) = older;
        (older == kNone ? oldest_ : newer_[older]) = newer;
    }
    [[gnu::always_inline]] void MakeMostRecent(uint32_t entry) {
        newer_[entry] = kNone;
        older_[entry] = newest_;
        if (newest_ != kNone)
            newer_[newest_] = entry;
        newest_ = entry;
        if (oldest_ == kNone)
            oldest_ = entry;
    }

    static constexpr uint32_t kNone = UINT32_MAX;

    const bool byAddress_;
    const bool associative_;
    const uint64_t size_;
    ZeroedArray<uint8_t> counters_;
    // Associative only: the keys, and the entries in order of use, a doubly linked list from
    // the most recent (newest_) to the least (oldest_).
    std::unique_ptr<KeyIndexMap> index_;
    KeyNotes unmapped_; // keyed by instruction: the entries whose key index_ lacks
    // The keys, after one that is never used: translated code reads a code cache word of 0
    // (no entry yet) as entry -1, whose key 0 is no load's, so that one compare settles both.
    ZeroedArray<uint64_t> keyStorage_;
    uint64_t* keys_ = nullptr;
    ZeroedArray<uint32_t> newer_, older_;
    uint32_t newest_ = kNone, oldest_ = kNone;
    uint32_t used_ = 0;
    uint64_t replacements_ = 0;
};

} // namespace sim
