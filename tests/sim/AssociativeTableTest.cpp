// sim-zemlo's associative table against a plain least-recently-used list of entries, on loads
// keyed by instruction, across code cache flushes. A flush forgets every load's word while the
// table keeps its keys: the next run of each load must find its entry through the key map,
// which the takeovers since the last search have changed (a few of them, or more than the
// table has entries).
#include "sim/interp/CodeCache.h"
#include "sim/linux/GuestMemory.h"
#include "sim/models/LoadValuePredictionModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <random>

namespace sim {
namespace {

constexpr uint64_t kCode = 0x10000;
constexpr int kLoads = 12;

// The 1996 table at depth 1, as its definition reads: a list in recency order.
class ReferenceTable {
public:
    explicit ReferenceTable(size_t entries) : size_(entries) {}

    void Load(uint64_t pc, uint64_t value) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.key == pc; });
        if (it == entries_.end()) {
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

TEST(AssociativeTable, KeepsItsLeastRecentlyUsedOrderAcrossCodeCacheFlushes) {
    for (uint64_t entries : {3u, 5u, 11u}) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        GuestMemory memory;
        memory.Map(kCode, GuestMemory::kPageSize,
                   GuestMemory::kReadable | GuestMemory::kWritable | GuestMemory::kExecutable,
                   false);
        for (int i = 0; i < kLoads; ++i) {
            const uint32_t ld = 0x0085B503u; // ld a0, 8(a1)
            std::memcpy(memory.Host(kCode + 4 * i), &ld, 4);
        }
        CodeCache cache(memory);
        ModelSettings settings;
        settings.history = 1;
        settings.associative = true;
        settings.tableEntries = entries;
        LoadValuePredictionModel model(settings);
        ReferenceTable reference(entries);

        std::mt19937_64 random(entries);
        for (int i = 0; i < 40000; ++i) {
            // Flushes now often, now after long runs of takeovers.
            if (random() % (i % 3000 < 1500 ? 4 : 400) == 0)
                cache.Flush();
            const uint64_t pc = kCode + 4 * (random() % 4 != 0 ? random() % 4 : random() % kLoads);
            const uint64_t value = random() % 3;
            model.OnLoad(cache.Lookup(pc), pc, 0x20000, 10, value, 0);
            reference.Load(pc, value);
        }
        Replacements replacements;
        model.ReportStatistics(replacements);
        EXPECT_EQ(reference.replacements, replacements.count);
        for (unsigned outcome = 0; outcome < 8; ++outcome)
            EXPECT_EQ(reference.outcomes[outcome], model.LoadOutcomes()[outcome])
                << "outcome " << outcome;
    }
}

} // namespace
} // namespace sim
