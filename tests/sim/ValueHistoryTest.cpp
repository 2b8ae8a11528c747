// Value histories against the rule itself, kept here as a plain list: the last N distinct
// values, most recent first; a value seen again moves to the front, a new one goes in front
// and the oldest beyond N drops out. Every answer of Record and the values a history ends with
// must be the list's, across the history's layouts: values in recency order up to
// ValueHistory::kPlainValues values (RecencyList.h, whose kernels are also checked on their
// own), indexed above, which grows by doubling its slots.
#include "sim/models/ValueHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <random>
#include <string>

namespace sim {
namespace {

constexpr uint32_t kPlain = ValueHistory::kPlainValues;

class RuleHistory {
public:
    bool Record(uint64_t value, uint32_t depth) {
        const auto it = std::find(list_.begin(), list_.end(), value);
        const bool found = it != list_.end();
        if (found)
            list_.erase(it);
        list_.push_front(value);
        if (list_.size() > depth)
            list_.pop_back();
        return found;
    }
    std::vector<uint64_t> Values() const { return {list_.begin(), list_.end()}; }

private:
    std::deque<uint64_t> list_;
};

// A history and the rule side by side, over one arena.
struct Pair {
    ValueHistory history;
    RuleHistory rule;

    // Records each value in both; the answers must agree, and the values now and then.
    void RecordAll(const std::vector<uint64_t>& values, uint32_t depth, HistoryArena& arena,
                   const std::string& label) {
        for (size_t i = 0; i < values.size(); ++i) {
            ASSERT_EQ(history.Record(values[i], depth, arena), rule.Record(values[i], depth))
                << label << ", record " << i << " of " << values[i];
            if (i < 300 || i % 97 == 0) { // every one while the history grows
                ASSERT_EQ(history.Values(), rule.Values()) << label << ", after record " << i;
            }
        }
        ASSERT_EQ(history.Values(), rule.Values()) << label << ", at the end";
    }
};

// count values from an alphabet of `alphabet`: uniform, or skewed toward the first values
// (each picked from a prefix of random length, so value k comes about 1/k as often), spread
// over 64 bits as real values are.
std::vector<uint64_t> Stream(size_t count, uint64_t alphabet, bool skewed, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint64_t> values(count);
    for (uint64_t& v : values) {
        const uint64_t range = skewed ? 1 + random() % alphabet : alphabet;
        v = (random() % range) * 0x5851F42D4C957F2Dull + 7;
    }
    return values;
}

const uint32_t kDepths[] = {1, 2, 4, kPlain - 1, kPlain, kPlain + 1, 64, 1024};

// Alphabets below, at and far above each depth, so that histories fill, keep hitting at every
// position and keep dropping values; then the same history cleared and used again, over the
// storage it kept.
TEST(ValueHistory, AgreesWithTheRuleOnRandomStreams) {
    for (uint32_t depth : kDepths) {
        for (uint64_t alphabet : {2ull, 5ull, 20ull, 40ull, 3000ull}) {
            for (bool skewed : {false, true}) {
                const std::string label = "depth " + std::to_string(depth) + ", alphabet " +
                                          std::to_string(alphabet) + (skewed ? ", skewed" : "");
                HistoryArena arena;
                Pair pair;
                pair.RecordAll(Stream(20000, alphabet, skewed, depth * 7919 + alphabet), depth,
                               arena, label);
                pair.history.Clear();
                pair.rule = {};
                EXPECT_TRUE(pair.history.Values().empty()) << label;
                pair.RecordAll(Stream(5000, alphabet + 50, skewed, depth + alphabet), depth, arena,
                               label + ", cleared");
            }
        }
    }
}

// With N values more recent than it, a value has left a history of depth N; with N - 1 it has
// not. Both from an empty history and from one that is full and has been dropping values.
TEST(ValueHistory, AValueLeavesExactlyAtTheDepth) {
    for (uint32_t depth : {1u, 4u, kPlain, kPlain + 1, 64u, 1024u}) {
        for (bool full : {false, true}) {
            for (uint32_t others : {depth - 1, depth}) {
                const std::string label = "depth " + std::to_string(depth) + ", " +
                                          std::to_string(others) + " others" +
                                          (full ? ", full before" : "");
                HistoryArena arena;
                Pair pair;
                std::vector<uint64_t> values;
                if (full) // 3N distinct values, going round the history three times
                    for (uint64_t v = 0; v < 3 * depth; ++v)
                        values.push_back(1000000 + v);
                values.push_back(42);
                for (uint64_t v = 1; v <= others; ++v)
                    values.push_back(42 + v);
                pair.RecordAll(values, depth, arena, label);
                const bool held = pair.history.Record(42, depth, arena);
                EXPECT_EQ(held, others < depth) << label;
                EXPECT_EQ(pair.rule.Record(42, depth), held) << label;
                EXPECT_EQ(pair.history.Values(), pair.rule.Values()) << label;
            }
        }
    }
}

// A value recorded again, at any position, keeps one place: the history holds N distinct
// values, and the value after them drops exactly the least recent.
TEST(ValueHistory, RepeatedValuesTakeOnePlace) {
    for (uint32_t depth : {2u, 4u, kPlain, kPlain + 1, 64u, 1024u}) {
        const std::string label = "depth " + std::to_string(depth);
        HistoryArena arena;
        Pair pair;
        std::vector<uint64_t> values;
        for (uint64_t v = 1; v <= depth; ++v) {
            values.push_back(v);
            values.push_back(v);         // the front again
            values.push_back(1 + v / 2); // one further back
            values.push_back(v);         // and the front again
        }
        pair.RecordAll(values, depth, arena, label);
        std::vector<uint64_t> held = pair.history.Values();
        ASSERT_EQ(held.size(), depth) << label;
        std::sort(held.begin(), held.end());
        EXPECT_EQ(std::adjacent_find(held.begin(), held.end()), held.end()) << label;
        const uint64_t leastRecent = pair.rule.Values().back();
        pair.RecordAll({depth + 1}, depth, arena, label + ", one more");
        EXPECT_FALSE(pair.history.Record(leastRecent, depth, arena)) << label;
    }
}

// Growing one distinct value at a time, with a value from somewhere in the history recorded
// again after each, so that every step of growth (the plain block doubling, the plain values
// becoming indexed, the slots doubling) and the step from not full to full happen with values
// at every position, checked after every record.
TEST(ValueHistory, GrowsThroughItsLayoutsValueByValue) {
    for (uint32_t depth : {2u, 3u, 5u, 9u, kPlain, kPlain + 1, 64u, 1024u}) {
        HistoryArena arena;
        Pair pair;
        for (uint64_t v = 1; v <= depth + 40; ++v) {
            const std::vector<uint64_t> held = pair.rule.Values();
            const uint64_t again = held.empty() ? v : held[(v * 7) % held.size()];
            pair.RecordAll({v * 1000003, again}, depth, arena, "depth " + std::to_string(depth));
        }
    }
}

// Values that all have one home group in the index (whatever its size, up to 2^10 groups: the
// group is the top bits of the mix, and these have them all zero), alone and among others: the
// values overflow from group to group, the overflow counts of a long run of groups lead a
// search on, and values leave the run from its middle, its start and its end, so that a count
// left too low loses a value the history holds.
TEST(ValueHistory, ValuesThatShareABucket) {
    std::vector<uint64_t> colliding;
    for (uint64_t v = 1; colliding.size() < 1100; ++v)
        if (IndexedHistoryBlock::Bucket(v, 10) == 0)
            colliding.push_back(v);
    for (uint32_t depth : {kPlain + 1, 64u, 1024u}) {
        for (uint64_t others : {0ull, 8ull}) {
            const std::string label =
                "depth " + std::to_string(depth) + ", " + std::to_string(others) + " others";
            std::mt19937_64 random(depth + others);
            std::vector<uint64_t> values(30000);
            const uint64_t alphabet = std::min<uint64_t>(colliding.size(), depth + depth / 4);
            for (uint64_t& v : values)
                v = random() % 5 == 0 && others != 0 ? random() % others
                                                     : colliding[random() % alphabet];
            HistoryArena arena;
            Pair pair;
            pair.RecordAll(values, depth, arena, label);
        }
    }
}

// Each kernel against the rule, on every count and every block size it may be given, with the
// value at every place and absent, in blocks whose unused words hold values of the list and
// the value itself (as blocks that held other values do): the list must be the rule's, with
// the least recent value one place further when the value was absent, and no word outside the
// block may change.
TEST(RecencyList, KernelsAgreeWithTheRule) {
    std::vector<std::pair<std::string, recency_list::Promote>> kernels = {
        {"portable", recency_list::PromotePortable}};
    if (recency_list::HostHasAvx2())
        kernels.emplace_back("avx2", recency_list::PromoteAvx2);
    if (recency_list::HostHasAvx512())
        kernels.emplace_back("avx512", recency_list::PromoteAvx512);
    constexpr uint64_t kGuard = 0x6A09E667F3BCC908ull;
    for (const auto& [name, promote] : kernels) {
        for (uint32_t count = 1; count <= recency_list::kMostValues; ++count) {
            for (uint32_t capacity = std::bit_ceil(count + 1); capacity <= 32; capacity *= 2) {
                for (uint32_t at = 0; at <= count; ++at) { // count: absent
                    const std::string label = name + ", count " + std::to_string(count) +
                                              ", capacity " + std::to_string(capacity) +
                                              ", value at " + std::to_string(at);
                    alignas(64) uint64_t words[64];
                    std::fill(std::begin(words), std::end(words), kGuard);
                    uint64_t* const list = words + 16;
                    std::vector<uint64_t> rule;
                    for (uint32_t i = 0; i < count; ++i)
                        rule.push_back(list[i] = 1000 + i * 0x9E3779B97F4A7C15ull);
                    const uint64_t value = at < count ? list[at] : 7;
                    for (uint32_t i = count; i < capacity; ++i) // stale words of the block
                        list[i] = i % 2 == 0 ? value : list[i % count];
                    uint64_t front = 5;
                    const bool found = promote(list, count, capacity, front, value);
                    EXPECT_EQ(found, at < count) << label;
                    EXPECT_EQ(front, value) << label;
                    if (found)
                        rule.erase(rule.begin() + at);
                    rule.insert(rule.begin(), 5);
                    const uint32_t kept = found ? count : count + 1;
                    EXPECT_EQ(std::vector<uint64_t>(list, list + kept), rule) << label;
                    for (uint64_t* w = words; w < list; ++w)
                        EXPECT_EQ(*w, kGuard) << label << ", word " << (w - list);
                    for (uint64_t* w = list + capacity; w < std::end(words); ++w)
                        EXPECT_EQ(*w, kGuard) << label << ", word " << (w - list);
                }
            }
        }
    }
}

// The arena's blocks lie on a multiple of their size up to a cache line, whatever sizes were
// asked for before, and blocks given back are handed out again.
TEST(HistoryArena, BlocksLieOnTheirSize) {
    HistoryArena arena;
    std::mt19937_64 random(3);
    std::vector<std::pair<uint64_t*, uint32_t>> held;
    for (int i = 0; i < 20000; ++i) {
        uint32_t capacity = 0;
        const uint32_t words = 1 + static_cast<uint32_t>(random() % (1 + random() % 40));
        uint64_t* block = arena.Allocate(words, capacity);
        ASSERT_GE(capacity, words);
        ASSERT_EQ(capacity, std::bit_ceil(words));
        const uintptr_t line = std::min<uintptr_t>(capacity, 8) * sizeof(uint64_t);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % line, 0u) << "a block of " << capacity;
        std::fill(block, block + capacity, uint64_t(i)); // ASan: the whole block is the arena's
        held.emplace_back(block, capacity);
        if (random() % 3 == 0) {
            const size_t k = random() % held.size();
            arena.Free(held[k].first, held[k].second);
            held.erase(held.begin() + static_cast<long>(k));
        }
    }
}

// Many histories over one arena, as a model keeps them: blocks given up as histories grow are
// taken by others, with their old contents, and must mean nothing there.
TEST(ValueHistory, HistoriesShareAnArena) {
    for (uint32_t depth : {3u, 4u, kPlain, kPlain + 1, 64u, 1024u}) {
        HistoryArena arena;
        std::vector<Pair> pairs(48);
        std::mt19937_64 random(depth);
        for (int i = 0; i < 60000; ++i) {
            Pair& pair = pairs[random() % pairs.size()];
            const uint64_t value = random() % (1 + random() % (2 * depth));
            ASSERT_EQ(pair.history.Record(value, depth, arena), pair.rule.Record(value, depth))
                << "depth " << depth << ", record " << i;
            if (i % 5000 == 4999) { // now and then one starts again, keeping its storage
                pair.history.Clear();
                pair.rule = {};
            }
        }
        for (const Pair& pair : pairs)
            EXPECT_EQ(pair.history.Values(), pair.rule.Values()) << "depth " << depth;
    }
}

// An all-zero history is an empty one: the tables of them live in zero-filled memory.
TEST(ValueHistory, ZeroBytesAreAnEmptyHistory) {
    for (uint32_t depth : {1u, 4u, 1024u}) {
        HistoryArena arena;
        ValueHistory history;
        std::memset(static_cast<void*>(&history), 0, sizeof history);
        EXPECT_TRUE(history.Values().empty());
        EXPECT_FALSE(history.Record(0, depth, arena));
        EXPECT_TRUE(history.Record(0, depth, arena));
    }
}

} // namespace
} // namespace sim
