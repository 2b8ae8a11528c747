#include "sim/models/predictors/PredictionTable.h"

namespace sim {

PredictionTable::PredictionTable(const ModelSettings& settings)
    : byAddress_(settings.byDataAddress), associative_(settings.associative),
      size_(settings.tableEntries), counters_(settings.tableEntries) {
    if (!associative_)
        return;
    index_ = std::make_unique<KeyIndexMap>(size_);
    keys_.Allocate(size_);
    newer_.Allocate(size_);
    older_.Allocate(size_);
}

uint32_t PredictionTable::FindOrAllocate(uint64_t key, bool& taken) {
    const uint32_t entry = index_->Find(key);
    taken = entry == KeyIndexMap::kAbsent;
    if (taken)
        return Allocate(key);
    Touch(entry);
    return entry;
}

uint32_t PredictionTable::Allocate(uint64_t key) {
    uint32_t entry;
    if (used_ < size_) {
        entry = used_++;
        index_->Insert(key, entry);
    } else {
        entry = oldest_;
        Unlink(entry);
        index_->Replace(entry, key);
        ++replacements_;
    }
    keys_[entry] = key;
    counters_[entry] = 0;
    MakeMostRecent(entry);
    return entry;
}

} // namespace sim
