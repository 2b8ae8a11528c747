// The associative table's key map against a plain map: every key that a run of takeovers leaves
// in it is found with its index, every other is absent. Eight keys in sixteen slots, drawn from
// a pool of forty, so that probe chains run into each other and wrap around the end, and a
// takeover's hole is filled by shifting keys back (whose remembered slots must follow them).
// Cleared, it holds nothing.
#include "sim/models/KeyIndexMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace sim {
namespace {

TEST(KeyIndexMap, TakeoversKeepEveryKeyFindable) {
    constexpr uint32_t kIndices = 8;
    std::mt19937_64 random(7);
    std::vector<uint64_t> pool;
    for (int i = 0; i < 40; ++i)
        pool.push_back(0x10000 + 4 * static_cast<uint64_t>(random() % 4096));

    KeyIndexMap map(kIndices);
    std::unordered_map<uint64_t, uint32_t> expected;
    std::vector<uint64_t> keyOf(kIndices, 0);
    auto expectSame = [&](int step) {
        for (uint32_t index = 0; index < kIndices; ++index)
            ASSERT_EQ(index < expected.size(), map.HoldsIndex(index)) << "after step " << step;
        for (uint64_t key : pool) {
            const auto it = expected.find(key);
            ASSERT_EQ(it == expected.end() ? KeyIndexMap::kAbsent : it->second, map.Find(key))
                << "key " << key << " after step " << step;
        }
    };

    for (int step = 0; step < 20000; ++step) {
        const uint64_t key = pool[random() % pool.size()];
        if (expected.count(key))
            continue;
        if (expected.size() < kIndices) {
            const auto index = static_cast<uint32_t>(expected.size());
            map.Insert(key, index);
            keyOf[index] = key;
        } else {
            // A takeover, as Replace or as its two halves.
            const auto index = static_cast<uint32_t>(random() % kIndices);
            if (step % 2 == 0) {
                map.Replace(index, key);
            } else {
                map.EraseIndex(index);
                ASSERT_FALSE(map.HoldsIndex(index));
                map.Insert(key, index);
            }
            expected.erase(keyOf[index]);
            keyOf[index] = key;
        }
        expected[key] =
            static_cast<uint32_t>(std::find(keyOf.begin(), keyOf.end(), key) - keyOf.begin());
        expectSame(step);
        if (HasFatalFailure())
            return;
    }
    map.Clear();
    expected.clear();
    expectSame(-1);
}

} // namespace
} // namespace sim
