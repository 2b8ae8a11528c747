/*
 * Finds or takes over associative table entries for keys, keeping the recency list and key index
 * in step.
 */
#include "sim/models/predictors/PredictionTable.h"

namespace sim {

PredictionTable::PredictionTable(const ModelSettings& settings)
    : byAddress_(settings.byDataAddress), associative_(settings.associative),
      size_(settings.tableEntries), counters_(settings.tableEntries) {
    if (!associative_)
        return;
    index_ = std::make_unique<KeyIndexMap>(size_, byAddress_);
    if (!byAddress_)
        unmapped_.Allocate(size_);
    // keys_ starts one slot in, so keys_[-1] is the never-used key 0.
    keyStorage_.Allocate(size_ + 1);
    keys_ = keyStorage_.data() + 1;
    newer_.Allocate(size_);
    older_.Allocate(size_);
}

uint32_t PredictionTable::FindOrAllocate(uint64_t key, bool& taken) {
    unmapped_.TakeInto(*index_, used_, [this](uint32_t i) { return keys_[i]; });
    const uint32_t entry = index_->Find(key);
    taken = entry == KeyIndexMap::kAbsent;
    if (taken)
        return Allocate(key);
    Touch(entry);
    return entry;
}

uint32_t PredictionTable::Allocate(uint64_t key) {
    uint32_t entry;
    // Entries are given out in order until all are used; then the least recent (oldest_) is
    // unlinked and taken over.
    const bool fresh = used_ < size_;
    if (fresh) {
        entry = used_++;
    } else {
        entry = oldest_;
        Unlink(entry);
        ++replacements_;
    }
    // Instruction keys are only noted, for index_ to take in at the next FindOrAllocate.
    if (!byAddress_)
        unmapped_.Note(entry);
    else if (fresh)
        index_->Insert(key, entry);
    else
        index_->Replace(entry, key);
    keys_[entry] = key;
    counters_[entry] = 0;
    MakeMostRecent(entry);
    return entry;
}

} // namespace sim
