#include "sim/models/HistoryArena.h"

#include <algorithm>
#include <bit>

namespace sim {

namespace {
constexpr uint64_t kChunkWords = 1 << 16; // 512 KiB a chunk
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
    if (chunkLeft_ < capacity) {
        chunks_.emplace_back(new uint64_t[kChunkWords]);
        footprint_ += kChunkWords * sizeof(uint64_t);
        chunkNext_ = chunks_.back().get();
        chunkLeft_ = kChunkWords; // the tail of the last chunk is left unused
    }
    uint64_t* block = chunkNext_;
    chunkNext_ += capacity;
    chunkLeft_ -= capacity;
    return block;
}

void HistoryArena::Free(uint64_t* block, uint32_t capacity) {
    if (block)
        free_[std::countr_zero(capacity)].push_back(block);
}

} // namespace sim
