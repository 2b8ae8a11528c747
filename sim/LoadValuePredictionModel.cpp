/*
 * Implements the load value prediction model's table and its statistics. In associative mode, a
 * key-to-index map plus a doubly linked recency list over entries_ give least-recently-used
 * replacement. FindOrAllocate looks a key up, fills free slots first and then takes over the
 * oldest entry, while Touch, Unlink and LinkAsNewest keep newest_ and oldest_ consistent. Run
 * hands a translation plan to the translating engine and keeps the load count, which
 * ReportStatistics combines with the outcome counts.
 */
#include "sim/LoadValuePredictionModel.h"

#include "sim/ModelBinding.h"

namespace sim {

// powerOfTwo_ tests n & (n - 1): 16 & 15 is 0, while 12 & 11 is 8. The key map is built only for
// the associative table.
LoadValuePredictionModel::LoadValuePredictionModel(const SimOptions& options)
    : depth_(static_cast<uint32_t>(options.history)), byAddress_(options.memoryAddress == 1),
      associative_(options.associative == 1), size_(options.lvptEntries),
      powerOfTwo_((options.lvptEntries & (options.lvptEntries - 1)) == 0),
      entries_(options.lvptEntries) {
    if (associative_)
        keys_ = std::make_unique<KeyIndexMap>(size_);
}

uint32_t LoadValuePredictionModel::FindOrAllocate(uint64_t key) {
    const uint32_t found = keys_->Find(key);
    if (found != KeyIndexMap::kAbsent) {
        Touch(found);
        return found;
    }
    uint32_t index;
    // Until every slot has been handed out once, a new key takes the next unused index, so nothing
    // is replaced before the table is full.
    if (used_ < size_) {
        index = used_++;
    } else {
        // The least recently used entry is taken over: its old key leaves the map, and the entry
        // leaves the list before being linked again as newest.
        index = oldest_;
        keys_->Erase(entries_[index].key);
        Unlink(index);
        ++replacements_;
    }
    Entry& entry = entries_[index];
    entry.key = key;
    // A reused slot must not carry the previous key's history or counter.
    entry.history.Clear();
    entry.counter = 0;
    keys_->Insert(key, index);
    LinkAsNewest(index);
    return index;
}

void LoadValuePredictionModel::Touch(uint32_t index) {
    // Unlinking and relinking the newest entry would leave the order unchanged.
    if (index == newest_)
        return;
    Unlink(index);
    LinkAsNewest(index);
}

void LoadValuePredictionModel::Unlink(uint32_t index) {
    Entry& e = entries_[index];
    // A missing neighbour means the entry sits at that end of the list, so the end pointer moves
    // instead.
    if (e.newer != kNone)
        entries_[e.newer].older = e.older;
    else
        newest_ = e.older;
    if (e.older != kNone)
        entries_[e.older].newer = e.newer;
    else
        oldest_ = e.newer;
}

void LoadValuePredictionModel::LinkAsNewest(uint32_t index) {
    Entry& e = entries_[index];
    e.newer = kNone;
    e.older = newest_;
    if (newest_ != kNone)
        entries_[newest_].newer = index;
    newest_ = index;
    if (oldest_ == kNone)
        oldest_ = index;
}

TranslationPlan LoadValuePredictionModel::Plan() {
    TranslationPlan plan;
    plan.watchesLoads = true;
    // Only a direct-mapped table keyed by instruction, with a history of one value, has its
    // prediction done inline.
    plan.inlinePrediction = !associative_ && !byAddress_ && depth_ == 1;
    // Field offsets let translated code reach an entry's history and counter directly.
    plan.entryHistory = offsetof(Entry, history);
    plan.entryCounter = offsetof(Entry, counter);
    plan.outcomes = outcomes_;
    plan.nextCounter = kNextCounter;
    return plan;
}

RunResult LoadValuePredictionModel::Run(Interpreter& interpreter, uint64_t maxInstructions) {
    const RunResult result = RunTranslated(*this, interpreter, maxInstructions, Plan());
    // ReportStatistics divides by this load count.
    loads_ = result.loads;
    return result;
}

void LoadValuePredictionModel::ReportStatistics(StatisticsWriter& statistics) const {
    const uint64_t* o = outcomes_; // o[counter * 2 + correct]
    const uint64_t correct = o[1] + o[3] + o[5] + o[7];
    const uint64_t classifiedPredictable = o[4] + o[5] + o[6] + o[7];
    const uint64_t classifiedConstant = o[6] + o[7];
    const uint64_t correctClassifiedPredictable = o[5] + o[7];
    const uint64_t wrongClassifiedUnpredictable = o[0] + o[2];
    // Loads not counted under counters 2 and 3 are unpredictable: 100 loads with 30 in o[4] to
    // o[7] give 70.
    const uint64_t unpredictable = loads_ - classifiedPredictable;
    const uint64_t wrong = loads_ - correct;
    // The window reads the block of four as it stands: the value of the last follows the
    // second "unpredictable" after classifiedUnpred.
    statistics.AddPercent("valuePrediction", correct, loads_,
                          "% of loads whose value was predicted correctly");
    statistics.AddPercent("classifiedPred", classifiedPredictable, loads_,
                          "% of loads classified predictable or constant");
    statistics.AddPercent("classifiedUnpred", unpredictable, loads_,
                          "% of loads classified unpredictable");
    // Among mispredicted loads, those whose counter was 0 or 1 (o[0] and o[2]) had been classified
    // unpredictable.
    statistics.AddPercent("unpredictable", wrongClassifiedUnpredictable, wrong,
                          "% of mispredicted loads that were classified as such");
    statistics.Add("valuePrediction_count", correct, "loads predicted correctly");
    statistics.Add("classifiedPred_count", classifiedPredictable,
                   "loads classified predictable or constant");
    statistics.Add("classifiedUnpred_count", unpredictable, "loads not classified predictable");
    statistics.Add("unpredictable_count", wrongClassifiedUnpredictable,
                   "mispredicted loads that the counter had foreseen");
    statistics.AddPercent("classifiedConst", classifiedConstant, loads_,
                          "% of loads classified constant");
    statistics.Add("classifiedConst_count", classifiedConstant, "loads classified constant");
    statistics.AddPercent("classifiedPredCorrect", correctClassifiedPredictable,
                          classifiedPredictable,
                          "% of loads classified predictable or constant whose prediction was "
                          "correct");
    statistics.Add("classifiedPredCorrect_count", correctClassifiedPredictable,
                   "correct predictions of loads classified predictable or constant");
    // Only the associative table replaces entries, so only it reports them.
    if (associative_)
        statistics.Add("lvpt_replacements", replacements_,
                       "table entries taken over by another key");
}

} // namespace sim
