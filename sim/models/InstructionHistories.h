// One value history per static instruction, keyed by its address. The code cache's word for
// the instruction holds the history's number, so that the hot path finds it without a search;
// the map by address rebinds an instruction whose page was flushed (fence.i, code unmapped).
#pragma once

#include "sim/interp/CodeCache.h"
#include "sim/models/ValueHistory.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

namespace sim {

class InstructionHistories {
public:
    [[gnu::always_inline]] ValueHistory& Of(DecodedInstruction* d, uint64_t pc) {
        uint32_t& word = CodeCache::ModelWord(d, pc);
        if (word == 0) [[unlikely]]
            word = Bind(pc);
        return histories_[word - 1];
    }

    // The histories that recorded a value: those of the instructions that ran. Translated code
    // binds a block's histories when it translates the block, and a fault or the instruction
    // limit may end the run before the block's tail runs; counting what was recorded keeps the
    // figure the same under both engines.
    size_t Used() const {
        size_t used = 0;
        for (const ValueHistory& history : histories_)
            used += history.size != 0;
        return used;
    }

private:
    // The history's number plus one (0 is the unbound word).
    uint32_t Bind(uint64_t pc) {
        const auto [it, added] = numbers_.try_emplace(pc, static_cast<uint32_t>(histories_.size()));
        if (added)
            histories_.emplace_back();
        return it->second + 1;
    }

    std::deque<ValueHistory> histories_; // a history stays where it is (translated code holds it)
    std::unordered_map<uint64_t, uint32_t> numbers_;
};

} // namespace sim
