// The emitted record of a history of 2 to 16 values (RecencyCode.h) against
// ValueHistory::Record, the C++ it stands for: two histories take the same stream, one through
// the emitted code (with the front check and the C++ fallback around it as translated code has
// them), one through Record; every answer and the values must agree, at every depth the code
// serves, each of which has its own masks, through every block size a history grows through,
// full or not, and where a history stays at the size of its block (alphabets of 2, 4, 8). A
// history the code declines (fewer than 2 values, a block that must grow for a new value) is
// left exactly as it was, and only those are declined.
#include "sim/models/RecencyCode.h"
#include "sim/models/ValueHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <sys/mman.h>

namespace sim {
namespace {

// The code's registers are SysV's first two arguments: rdi the value, rsi the history.
using FullRecord = int (*)(uint64_t value, ValueHistory* history);

class EmittedRecord {
public:
    explicit EmittedRecord(uint32_t depth) {
        void* code = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE | PROT_EXEC,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(code, MAP_FAILED);
        begin_ = static_cast<uint8_t*>(code);
        x86::Emitter out(begin_, begin_ + kBytes);
        record_ = reinterpret_cast<FullRecord>(recency_code::EmitPlainRecord(out, depth));
        EXPECT_TRUE(out.Ok());
    }
    ~EmittedRecord() { munmap(begin_, kBytes); }
    int operator()(uint64_t value, ValueHistory& history) const { return record_(value, &history); }

private:
    static constexpr size_t kBytes = 4096;
    uint8_t* begin_ = nullptr;
    FullRecord record_ = nullptr;
};

TEST(RecencyCode, FullRecordIsTheModelsRecord) {
    if (!recency_code::Available(ValueHistory::kPlainValues))
        GTEST_SKIP() << "the host's history kernel is not the AVX-512 one";
    for (uint32_t depth = 2; depth <= ValueHistory::kPlainValues; ++depth) {
        EmittedRecord emitted(depth);
        for (uint64_t alphabet : {uint64_t{2}, uint64_t{4}, uint64_t{8}, uint64_t{depth},
                                  uint64_t{depth} + 3, uint64_t{4} * depth}) {
            const std::string label =
                "depth " + std::to_string(depth) + ", alphabet " + std::to_string(alphabet);
            HistoryArena arena;
            ValueHistory code{}, model{};
            std::mt19937_64 random(depth * 131 + alphabet);
            int recorded = 0, declined = 0;
            for (int i = 0; i < 4000; ++i) {
                const uint64_t value = (random() % alphabet) * 0x9E3779B97F4A7C15ull + 1;
                const bool expected = model.Record(value, depth, arena);
                bool found;
                if (code.size != 0 && code.front == value) {
                    found = true; // translated code settles it before the call
                } else {
                    const std::vector<uint64_t> before = code.Values();
                    const int answer = emitted(value, code);
                    ASSERT_LE(answer, recency_code::kNotRecorded) << label << ", record " << i;
                    if (answer == recency_code::kNotRecorded) {
                        ++declined;
                        const bool mustGrow = code.size < depth &&
                                              code.size == std::min(code.capacity, 16u) &&
                                              !expected;
                        ASSERT_TRUE(code.size < 2 || mustGrow)
                            << label << ", declined a history of " << code.size << " values";
                        ASSERT_EQ(code.Values(), before) << label << ", declined but changed";
                        found = code.Record(value, depth, arena);
                    } else {
                        ++recorded;
                        found = answer == 1;
                    }
                }
                ASSERT_EQ(found, expected) << label << ", record " << i << " of " << value;
                ASSERT_EQ(code.Values(), model.Values()) << label << ", after record " << i;
            }
            EXPECT_GT(recorded, 1000) << label;
            EXPECT_GE(declined, 2) << label; // the empty history and the one of one value
        }
    }
}

// A depth outside 2 to 16 is never the code's: 1 is a compare inline, above 16 the indexed
// layout's C++.
TEST(RecencyCode, OnlyThePlainDepths) {
    EXPECT_FALSE(recency_code::Available(1));
    EXPECT_FALSE(recency_code::Available(ValueHistory::kPlainValues + 1));
    EXPECT_FALSE(recency_code::Available(kMaxHistoryDepth));
    EXPECT_EQ(recency_code::Available(2), recency_list::kPromote == &recency_list::PromoteAvx512);
}

} // namespace
} // namespace sim
