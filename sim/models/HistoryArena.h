// Storage for the values of many value histories: blocks of power-of-two sizes, reused when a
// history outgrows its block, and all given back at once when the arena goes. Histories take
// blocks only as far as their distinct values require, so a model's memory follows what the
// program computes, not the depth asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

class HistoryArena {
public:
    static constexpr uint32_t kMostWords = 4096; // the largest block, in 64-bit words

    HistoryArena() = default;
    HistoryArena(const HistoryArena&) = delete;
    HistoryArena& operator=(const HistoryArena&) = delete;

    // A block of at least `words` words (at most kMostWords); its size in capacity.
    uint64_t* Allocate(uint32_t words, uint32_t& capacity);
    void Free(uint64_t* block, uint32_t capacity);

    // Bytes taken from the host so far.
    uint64_t Footprint() const { return footprint_; }

private:
    // Moves the next block of the chunk on to a multiple of words (a power of two).
    void SkipToMultipleOf(uint64_t words);

    static constexpr int kClasses = 13; // 1, 2, 4, ... 4096 words
    static_assert(uint32_t{1} << (kClasses - 1) == kMostWords);

    std::vector<uint64_t*> free_[kClasses];
    std::vector<std::unique_ptr<uint64_t[]>> chunks_;
    uint64_t* chunkNext_ = nullptr;
    uint64_t chunkLeft_ = 0;
    uint64_t footprint_ = 0;
};

} // namespace sim
