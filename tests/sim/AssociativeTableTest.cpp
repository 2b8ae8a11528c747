// sim-zemlo's associative tables (lvp's, and the one the other predictors share) against a
// plain least-recently-used list of entries, on loads keyed by instruction, across code cache
// flushes. A flush forgets every load's word while the
// table keeps its keys: the next run of each load must find its entry through the key map,
// which the takeovers since the last search have changed (a few of them, or more than the
// table has entries).
#include "sim/interp/CodeCache.h"
#include "sim/linux/GuestMemory.h"
#include "sim/models/LoadValuePredictionModel.h"
#include "sim/models/predictors/PredictionTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <random>

namespace sim {
namespace {

constexpr uint64_t kLoadsAt = 0x10000;
constexpr int kLoads = 12;

// The 1996 table at depth 1, as its definition reads: a list in recency order.
class ReferenceTable {
public:
    explicit ReferenceTable(size_t entries) : size_(entries) {}

    // Whether the load missed (its key took an entry).
    bool Load(uint64_t pc, uint64_t value) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.key == pc; });
        const bool missed = it == entries_.end();
        if (missed) {
            if (entries_.size() == size_) {
                entries_.pop_back();
                ++replacements;
            }
            entries_.push_front({pc});
        } else {
            entries_.splice(entries_.begin(), entries_, it);
        }
        Entry& e = entries_.front();
        const bool correct = e.held && e.value == value;
        const auto outcome = static_cast<unsigned>(e.counter * 2 + correct);
        ++outcomes[outcome];
        e.counter = correct ? std::min(e.counter + 1, 3) : std::max(e.counter - 1, 0);
        e.value = value;
        e.held = true;
        return missed;
    }

    uint64_t outcomes[8] = {};
    uint64_t replacements = 0;

private:
    struct Entry {
        uint64_t key;
        uint64_t value = 0;
        bool held = false;
        int counter = 0;
    };
    size_t size_;
    std::list<Entry> entries_;
};

class Replacements final : public StatisticsSink {
public:
    void Add(const std::string& name, uint64_t value, const std::string&) override {
        if (name == "lvpt_replacements")
            count = value;
    }
    void Add(const std::string&, const std::string&, const std::string&) override {}
    void AddPercent(const std::string&, uint64_t, uint64_t, const std::string&) override {}
    uint64_t count = UINT64_MAX;
};

// kLoads loads (ld a0, 8(a1)) from kLoadsAt on, in a code cache of their own.
struct Loads {
    Loads() {
        memory.Map(kLoadsAt, GuestMemory::kPageSize,
                   GuestMemory::kReadable | GuestMemory::kWritable | GuestMemory::kExecutable,
                   false);
        for (int i = 0; i < kLoads; ++i) {
            const uint32_t ld = 0x0085B503u;
            std::memcpy(memory.Host(kLoadsAt + 4 * i), &ld, 4);
        }
    }
    GuestMemory memory;
    CodeCache cache{memory};
};

// A stream of loads skewed toward four, with code cache flushes now often, now after long runs
// of takeovers: calls load(d, pc, value) for each.
template <class Load> void RunStream(uint64_t seed, CodeCache& cache, Load load) {
    std::mt19937_64 random(seed);
    for (int i = 0; i < 40000; ++i) {
        if (random() % (i % 3000 < 1500 ? 4 : 400) == 0)
            cache.Flush();
        const uint64_t pc = kLoadsAt + 4 * (random() % 4 != 0 ? random() % 4 : random() % kLoads);
        load(cache.Lookup(pc), pc, random() % 3);
    }
}

TEST(AssociativeTable, KeepsItsLeastRecentlyUsedOrderAcrossCodeCacheFlushes) {
    for (uint64_t entries : {3u, 5u, 11u}) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        Loads loads;
        ModelSettings settings;
        settings.history = 1;
        settings.associative = true;
        settings.tableEntries = entries;
        LoadValuePredictionModel model(settings);
        ReferenceTable reference(entries);

        RunStream(entries, loads.cache, [&](DecodedInstruction* d, uint64_t pc, uint64_t value) {
            model.OnLoad(d, pc, 0x20000, 10, value, 0);
            reference.Load(pc, value);
        });
        Replacements replacements;
        model.ReportStatistics(replacements);
        EXPECT_EQ(reference.replacements, replacements.count);
        for (unsigned outcome = 0; outcome < 8; ++outcome)
            EXPECT_EQ(reference.outcomes[outcome], model.LoadOutcomes()[outcome])
                << "outcome " << outcome;
    }
}

// The other predictors' table: each load's entry holds its key, and it is new (taken) exactly
// when the plain list misses.
TEST(AssociativeTable, PredictorsTableTakesTheSameEntriesOverAcrossCodeCacheFlushes) {
    for (uint64_t entries : {3u, 5u, 11u}) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        Loads loads;
        ModelSettings settings;
        settings.associative = true;
        settings.tableEntries = entries;
        PredictionTable table(settings);
        ReferenceTable reference(entries);
        RunStream(entries, loads.cache, [&](DecodedInstruction* d, uint64_t pc, uint64_t value) {
            bool taken = false;
            const uint32_t entry = table.EntryOf(d, pc, 0x20000, taken);
            ASSERT_EQ(pc, table.Keys()[entry]);
            ASSERT_EQ(reference.Load(pc, value), taken) << "pc " << pc;
        });
        EXPECT_EQ(reference.replacements, table.Replacements());
    }
}

} // namespace
} // namespace sim
