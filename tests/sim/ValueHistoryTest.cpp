// Value histories against the rule itself, kept here as a plain list: the last N distinct
// values, most recent first; a value seen again moves to the front, a new one goes in front
// and the oldest beyond N drops out.
#include "sim/models/ValueHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>

namespace sim {
namespace {

bool RecordByTheRule(std::deque<uint64_t>& list, uint64_t value, uint32_t depth) {
    const auto it = std::find(list.begin(), list.end(), value);
    const bool found = it != list.end();
    if (found)
        list.erase(it);
    list.push_front(value);
    if (list.size() > depth)
        list.pop_back();
    return found;
}

// Depths on both sides of the growth steps of the storage, and alphabets smaller and larger
// than the depth, so that histories both fill and keep hitting at every position.
TEST(ValueHistory, FollowsTheRuleThroughGrowthAndWrapAround) {
    HistoryArena arena;
    for (uint32_t depth : {1u, 2u, 3u, 4u, 5u, 16u, 17u, 1024u}) {
        for (uint64_t alphabet : {2ull, 5ull, 20ull, 3000ull}) {
            std::mt19937_64 random(depth * 7919 + alphabet);
            ValueHistory history;
            std::deque<uint64_t> list;
            for (int i = 0; i < 20000; ++i) {
                const uint64_t value = random() % alphabet;
                ASSERT_EQ(history.Record(value, depth, arena), RecordByTheRule(list, value, depth))
                    << "depth " << depth << ", alphabet " << alphabet << ", step " << i;
                if (i % 97 == 0)
                    ASSERT_EQ(history.Values(), std::vector<uint64_t>(list.begin(), list.end()));
            }
            history.Clear();
            EXPECT_TRUE(history.Values().empty());
            EXPECT_FALSE(history.Record(1, depth, arena)) << "a cleared history holds nothing";
        }
    }
}

// An all-zero history is an empty one: the tables of them live in zero-filled memory.
TEST(ValueHistory, ZeroBytesAreAnEmptyHistory) {
    HistoryArena arena;
    ValueHistory history;
    std::memset(static_cast<void*>(&history), 0, sizeof history);
    EXPECT_FALSE(history.Record(0, 4, arena));
    EXPECT_TRUE(history.Record(0, 4, arena));
}

} // namespace
} // namespace sim
