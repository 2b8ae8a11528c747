#include "sim/models/HistoryArena.h"

#include <algorithm>
#include <bit>

namespace sim {

namespace {
constexpr uint64_t kChunkWords = 1 << 16; // 512 KiB a chunk
// Blocks lie on a multiple of their size up to a cache line, so that no block of a line or
// less crosses one, and a vector load or store of a whole block, or of a line of it, is one
// access: a store that crosses a line is not forwarded to the load of the next record of the
// same history, which then waits for it to reach the cache.
constexpr uint64_t kLineWords = 8;
} // namespace

uint64_t* HistoryArena::Allocate(uint32_t words, uint32_t& capacity) {
    capacity = std::bit_ceil(std::max<uint32_t>(words, 1));
    const int sizeClass = std::countr_zero(capacity);
    std::vector<uint64_t*>& reuse = free_[sizeClass];
    if (!reuse.empty()) {
        uint64_t* block = reuse.back();
        reuse.pop_back();
        return block;
    }
    SkipToMultipleOf(std::min<uint64_t>(capacity, kLineWords));
    if (chunkLeft_ < capacity) {
        chunks_.emplace_back(new uint64_t[kChunkWords + kLineWords]);
        footprint_ += (kChunkWords + kLineWords) * sizeof(uint64_t);
        const uint64_t start = reinterpret_cast<uintptr_t>(chunks_.back().get()) / sizeof(uint64_t);
        chunkNext_ = chunks_.back().get() + (-start & (kLineWords - 1));
        chunkLeft_ = kChunkWords; // the tail of the last chunk is left unused
    }
    uint64_t* block = chunkNext_;
    chunkNext_ += capacity;
    chunkLeft_ -= capacity;
    return block;
}

// The words skipped go to the free lists as the largest blocks that lie on their own size.
void HistoryArena::SkipToMultipleOf(uint64_t words) {
    while (chunkLeft_ != 0) {
        const uint64_t offset = reinterpret_cast<uintptr_t>(chunkNext_) / sizeof(uint64_t);
        if ((offset & (words - 1)) == 0)
            return;
        const uint64_t piece = offset & -offset; // the size chunkNext_ lies on, below words
        free_[std::countr_zero(piece)].push_back(chunkNext_);
        chunkNext_ += piece;
        chunkLeft_ -= piece;
    }
}

void HistoryArena::Free(uint64_t* block, uint32_t capacity) {
    if (block)
        free_[std::countr_zero(capacity)].push_back(block);
}

} // namespace sim
