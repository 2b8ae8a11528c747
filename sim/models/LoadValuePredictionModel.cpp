#include "sim/models/LoadValuePredictionModel.h"

#include "sim/models/ModelBinding.h"
#include "sim/models/PredictionOutcomes.h"

#include <algorithm>

namespace sim {

template class EngineModel<LoadValuePredictionModel>;

LoadValuePredictionModel::LoadValuePredictionModel(const ModelSettings& settings)
    : depth_(settings.history), byAddress_(settings.byDataAddress),
      associative_(settings.associative), size_(settings.tableEntries),
      powerOfTwo_((settings.tableEntries & (settings.tableEntries - 1)) == 0),
      storage_(settings.tableEntries + 1), entries_(storage_.data() + 1),
      predictorNamed_(settings.predictor) {
    if (associative_) {
        keys_ = std::make_unique<KeyIndexMap>(size_, byAddress_);
        if (!byAddress_)
            unmapped_.Allocate(size_);
        uses_.capacity = std::max<uint64_t>(2 * size_ + 1, 1 << 16);
        useStorage_.Allocate(uses_.capacity);
        uses_.data = useStorage_.data();
    }
}

uint32_t LoadValuePredictionModel::FindOrAllocate(uint64_t key) {
    unmapped_.TakeInto(*keys_, used_, [this](uint32_t i) { return entries_[i].key; });
    const uint32_t found = keys_->Find(key);
    if (found != KeyIndexMap::kAbsent) {
        Touch(found);
        return found;
    }
    return Allocate(key);
}

// Most of a program's takeovers come through here when its loads outnumber the entries: the
// counts go to the pc's copy, as translated code's do, since one copy counted every takeover
// in a chain of dependent stores.
void LoadValuePredictionModel::PredictMissedInstruction(void* model, uint64_t word, uint64_t value,
                                                        uint64_t pc) {
    auto& m = *static_cast<LoadValuePredictionModel*>(model);
    uint32_t& named = *reinterpret_cast<uint32_t*>(word);
    const uint32_t index = named != 0 ? m.Allocate(pc) : m.FindOrAllocate(pc);
    named = index + 1;
    m.Predict(m.entries_[index], value, pc >> 1);
}

uint32_t LoadValuePredictionModel::Allocate(uint64_t key) {
    uint32_t index;
    const bool fresh = used_ < size_;
    if (fresh) {
        index = used_++;
    } else {
        index = LeastRecentlyUsed();
        ++replacements_;
    }
    if (!byAddress_)
        unmapped_.Note(index);
    else if (fresh)
        keys_->Insert(key, index);
    else
        keys_->Replace(index, key);
    Entry& entry = entries_[index];
    entry.key = key;
    entry.history.Clear();
    entry.counter = 0;
    Touch(index);
    return index;
}

uint32_t LoadValuePredictionModel::LeastRecentlyUsed() {
    for (;; ++uses_.oldest) {
        const uint32_t index = uses_.data[uses_.oldest - uses_.firstKept];
        if (entries_[index].lastUse == uses_.oldest)
            return index;
    }
}

void LoadValuePredictionModel::CompactUses() {
    // The live uses, one an entry, keep their order at new positions from next on; in place,
    // since a use never moves up the queue.
    const uint64_t first = uses_.next;
    uint64_t kept = 0;
    for (uint64_t p = uses_.oldest; p < uses_.next; ++p) {
        const uint32_t index = uses_.data[p - uses_.firstKept];
        if (entries_[index].lastUse == p) {
            entries_[index].lastUse = first + kept;
            uses_.data[kept++] = index;
        }
    }
    uses_.firstKept = uses_.oldest = first;
    uses_.next = first + kept;
}

// The table, its histories, counters and recency stay as the warm-up left them.
void LoadValuePredictionModel::ResetCounts() {
    loads_ = replacements_ = 0;
    outcomes_.Clear();
}

void LoadValuePredictionModel::ReportStatistics(StatisticsSink& statistics) const {
    ReportPredictionOutcomes(statistics, outcomes_.Sums(), loads_);
    if (associative_)
        statistics.Add("lvpt_replacements", replacements_,
                       "table entries taken over by another key");
    if (!predictorNamed_.empty())
        ReportSpeculation(statistics, predictorNamed_, outcomes_.Sums(), loads_);
}

} // namespace sim
