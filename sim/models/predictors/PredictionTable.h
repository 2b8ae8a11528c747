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

#include "sim/models/KeyIndexMap.h"
#include "sim/models/SimulationModel.h"
#include "sim/models/ZeroedArray.h"

#include <cstdint>
#include <memory>

namespace sim {

class PredictionTable {
public:
    explicit PredictionTable(const ModelSettings& settings);

    // The entry of a load: taken is set when its key has just taken the entry over (its
    // counter is 0 again then, and its predictor state must be forgotten).
    uint32_t EntryOf(uint64_t pc, uint64_t address, bool& taken) {
        const uint64_t key = byAddress_ ? address : pc;
        if (!associative_) {
            taken = false;
            const uint64_t k = key >> (byAddress_ ? 3 : 1);
            return static_cast<uint32_t>(k % size_);
        }
        return FindOrAllocate(key, taken);
    }

    uint8_t& Counter(uint32_t entry) { return counters_[entry]; }
    uint64_t Size() const { return size_; }
    bool Associative() const { return associative_; }
    uint64_t Replacements() const { return replacements_; }
    // For a warm-up: the entries stay, the count starts again.
    void ResetReplacements() { replacements_ = 0; }

private:
    uint32_t FindOrAllocate(uint64_t key, bool& taken);
    void MakeMostRecent(uint32_t entry);
    void Unlink(uint32_t entry);

    static constexpr uint32_t kNone = UINT32_MAX;

    const bool byAddress_;
    const bool associative_;
    const uint64_t size_;
    ZeroedArray<uint8_t> counters_;
    // Associative only: the keys, and the entries in order of use, a doubly linked list from
    // the most recent (newest_) to the least (oldest_).
    std::unique_ptr<KeyIndexMap> index_;
    ZeroedArray<uint64_t> keys_;
    ZeroedArray<uint32_t> newer_, older_;
    uint32_t newest_ = kNone, oldest_ = kNone;
    uint32_t used_ = 0;
    uint64_t replacements_ = 0;
};

} // namespace sim
