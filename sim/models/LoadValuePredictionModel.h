// sim-zemlo's model, load value prediction (after Lipasti, Wilkerson and Shen, 1996): a load
// value prediction table (LVPT) of N entries, each a value history and a 2-bit load
// classification counter, keyed by the load's instruction address (or its data address with
// -memaddr 1).
//
//   -assoc 0  direct mapped and untagged: entry (key >> 1) mod N for instruction keys, and
//             (key >> 3) mod N for data keys; loads that share an entry alias
//   -assoc 1  fully associative, tagged with the whole key; the least recently used entry is
//             replaced, emptied and its counter set to 0; a hit or an allocation makes an
//             entry the most recent
//
// Each load reads its class from the counter (0 and 1 unpredictable, 2 predictable, 3
// constant), is predicted correctly when its value is in the entry's history (an empty entry
// predicts wrong), counts the counter up on a correct prediction and down on a wrong one
// (saturating at 0 and 3), and updates the history with its value.
#pragma once

#include "sim/interp/CodeCache.h"
#include "sim/isa/DecodedInstruction.h"
#include "sim/models/EngineModel.h"
#include "sim/models/KeyIndexMap.h"
#include "sim/models/KeyNotes.h"
#include "sim/models/LoadValuePredictionProbe.h"
#include "sim/models/PredictionOutcomes.h"
#include "sim/models/ValueHistory.h"
#include "sim/models/ZeroedArray.h"

#include <memory>
#include <string>

namespace sim {

class LoadValuePredictionModel;
extern template class EngineModel<LoadValuePredictionModel>;

class LoadValuePredictionModel final : public EngineModel<LoadValuePredictionModel> {
public:
    explicit LoadValuePredictionModel(const ModelSettings& settings);

    void ReportStatistics(StatisticsSink& statistics) const override;
    void ResetCounts() override;

    // The counters a tallied run reads (TallyingModel.h): the (class, outcome) pairs.
    static constexpr unsigned kLoadOutcomes = 8, kComputationOutcomes = 0;
    const uint64_t* LoadOutcomes() const { return outcomes_.Sums(); }
    const uint64_t* ComputationOutcomes() const { return nullptr; }

    // What translated code tells the model, and what it does inline (LoadValuePredictionProbe).
    ModelEvents Watches() const { return {true, false, false}; }
    const ModelProbe& Probe() const { return probe_; }

    // The recency of an associative table's entries, as translated code keeps it too: each
    // use of an entry goes at the end of a queue of uses, and the entry remembers the position
    // of its last one. The least recently used entry is then the one whose last use comes
    // first; a use that is no longer its entry's last is stale. A hit costs two stores, not
    // the dependent loads and stores of a linked recency list.
    struct UseQueue {
        uint64_t next = 2;      // the position of the next use (from 2: a never-used entry's
                                // lastUse, 0, is never taken for the most recent)
        uint64_t firstKept = 2; // the position of data[0]
        uint32_t* data = nullptr;
        uint64_t capacity = 0;
        uint64_t oldest = 2; // no entry's last use lies before it
    };
    // Drops the stale uses when the queue is full (it holds twice the table or more, so that
    // this costs little a use).
    void CompactUses();

    // The interpreter's hooks.
    [[gnu::always_inline]] void OnLoad(DecodedInstruction* d, uint64_t pc, uint64_t address,
                                       unsigned, uint64_t value, uint64_t) {
        Predict(entries_[byAddress_ ? EntryOfAddress(address) : EntryOfInstruction(d, pc)], value);
    }
    [[gnu::always_inline]] void OnAlu(DecodedInstruction*, uint64_t, unsigned, uint64_t) {}
    [[gnu::always_inline]] void OnWrite(unsigned, uint64_t) {}

private:
    friend class LoadValuePredictionProbe;

    // A cache line each, so that a load touches one line of the table, and translated code
    // finds entry i at i * 64 with a shift.
    struct alignas(64) Entry {
        uint64_t key; // associative: the tag (0: never allocated, and no load's address)
        ValueHistory history;
        uint64_t lastUse; // associative: the position of its last use (UseQueue)
        uint8_t counter;
    };
    static_assert(sizeof(Entry) == 64);

    // A load of value whose entry is known (translated code calls this for a direct-mapped
    // table, LoadValuePredictionProbe).
    static void PredictAt(void* model, uint64_t entry, uint64_t value) {
        static_cast<LoadValuePredictionModel*>(model)->Predict(*reinterpret_cast<Entry*>(entry),
                                                               value);
    }

    // The same for an associative table's entry, which becomes the most recent first, as a
    // load's hook makes it.
    static void TouchAndPredict(void* model, uint64_t index, uint64_t value) {
        auto& m = *static_cast<LoadValuePredictionModel*>(model);
        m.Touch(static_cast<uint32_t>(index));
        m.Predict(m.entries_[index], value);
    }

    // A load keyed by instruction whose code cache word (at word) names no entry of its key,
    // as translated code finds it: its entry, found (a word of 0) or taken over (the word's
    // entry has another key now), then its prediction (EntryOfInstruction's other paths).
    static void PredictMissedInstruction(void* model, uint64_t word, uint64_t value, uint64_t pc);

    // A load keyed by data address that the key map's home slot did not lead to.
    static void PredictMissedAddress(void* model, uint64_t address, uint64_t value) {
        auto& m = *static_cast<LoadValuePredictionModel*>(model);
        m.Predict(m.entries_[m.FindOrAllocate(address)], value);
    }

    // spread: the copy of the counts (OutcomeCounts), which translated code chooses by pc.
    [[gnu::always_inline]] void Predict(Entry& entry, uint64_t value, uint64_t spread = 0) {
        const unsigned counter = entry.counter;
        const bool correct = entry.history.Record(value, depth_, arena_);
        // One count per (class, outcome) pair; the statistics are sums of them.
        const unsigned outcome = counter * 2 + correct;
        outcomes_.Count(spread, outcome);
        entry.counter = kNextClassCounter[outcome];
    }

    [[gnu::always_inline]] uint32_t DirectIndex(uint64_t key, int shift) const {
        const uint64_t k = key >> shift;
        return static_cast<uint32_t>(powerOfTwo_ ? (k & (size_ - 1)) : (k % size_));
    }

    [[gnu::always_inline]] uint32_t EntryOfInstruction(DecodedInstruction* d, uint64_t pc) {
        // The code cache's word for the load remembers its entry (plus one).
        uint32_t& word = CodeCache::ModelWord(d, pc);
        if (!associative_) {
            if (word == 0) [[unlikely]]
                word = DirectIndex(pc, 1) + 1;
            return word - 1;
        }
        if (word != 0) {
            if (entries_[word - 1].key == pc) {
                Touch(word - 1);
                return word - 1;
            }
            // The word names the entry the load last had: another key took it over, and the
            // load has no entry now (it gets one only through its word), so no search.
            word = Allocate(pc) + 1;
            return word - 1;
        }
        word = FindOrAllocate(pc) + 1;
        return word - 1;
    }

    [[gnu::always_inline]] uint32_t EntryOfAddress(uint64_t address) {
        if (!associative_)
            return DirectIndex(address, 3);
        const uint32_t found = keys_->Find(address);
        if (found != KeyIndexMap::kAbsent) {
            Touch(found);
            return found;
        }
        return FindOrAllocate(address);
    }

    uint32_t FindOrAllocate(uint64_t key);
    // An entry for a key the table does not hold.
    uint32_t Allocate(uint64_t key);

    // Makes the entry the most recent.
    [[gnu::always_inline]] void Touch(uint32_t index) {
        Entry& e = entries_[index];
        if (e.lastUse == uses_.next - 1)
            return;
        e.lastUse = uses_.next;
        uses_.data[uses_.next - uses_.firstKept] = index;
        if (++uses_.next - uses_.firstKept == uses_.capacity) [[unlikely]]
            CompactUses();
    }
    uint32_t LeastRecentlyUsed();

    const uint32_t depth_;
    const bool byAddress_;
    const bool associative_;
    const uint64_t size_;
    const bool powerOfTwo_;
    HistoryArena arena_;
    // The entries, after one that is never used: translated code reads a code cache word of 0
    // (no entry yet) as entry -1, whose key 0 is no load's, so that a single key compare
    // settles both.
    ZeroedArray<Entry> storage_;
    Entry* entries_;
    std::unique_ptr<KeyIndexMap> keys_; // associative only
    KeyNotes unmapped_;                 // keyed by instruction: the entries whose key the map lacks
    uint32_t used_ = 0;                 // associative: entries allocated so far
    UseQueue uses_;
    ZeroedArray<uint32_t> useStorage_;
    uint64_t replacements_ = 0;
    const std::string predictorNamed_; // -predictor lvp: the speculation statistics too

    // Loads by the counter they found (0 to 3) and whether they were predicted correctly.
    OutcomeCounts outcomes_;

    LoadValuePredictionProbe probe_{*this};
};

} // namespace sim
