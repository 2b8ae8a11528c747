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
    uint32_t entry = index_->Find(key);
    taken = entry == KeyIndexMap::kAbsent;
    if (taken) {
        if (used_ < size_) {
            entry = used_++;
        } else {
            entry = oldest_;
            Unlink(entry);
            index_->Erase(keys_[entry]);
            ++replacements_;
        }
        keys_[entry] = key;
        index_->Insert(key, entry);
        counters_[entry] = 0;
    } else if (entry == newest_) {
        return entry;
    } else {
        Unlink(entry);
    }
    MakeMostRecent(entry);
    return entry;
}

void PredictionTable::Unlink(uint32_t entry) {
    const uint32_t newer = newer_[entry], older = older_[entry];
    (newer == kNone ? newest_ : older_[newer]) = older;
    (older == kNone ? oldest_ : newer_[older]) = newer;
}

void PredictionTable::MakeMostRecent(uint32_t entry) {
    newer_[entry] = kNone;
    older_[entry] = newest_;
    if (newest_ != kNone)
        newer_[newest_] = entry;
    newest_ = entry;
    if (oldest_ == kNone)
        oldest_ = entry;
}

} // namespace sim
