// What a model asks of the translating engine (ModelBinding.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// What a model asks of translated code: which of its hooks do anything (translated code
// writes the other registers without a call), and which depth-1 fast paths it offers (see
// ModelCalls; each needs the model's InlineHistory, InlineEntry or AddInlineCounts).
struct TranslationPlan {
    bool watchesLoads = false, watchesAlu = false, watchesWrites = false;
    bool loadsByRegister = false, inlineLoadHistory = false, inlineAluHistory = false;
    bool inlinePrediction = false;
    size_t entryHistory = 0, entryCounter = 0;
    uint64_t* outcomes = nullptr;
    const uint8_t* nextCounter = nullptr;
    // An associative table keyed by instruction (see ModelCalls): its entries, their size,
    // key and last use; the queue of uses and the offsets of its fields.
    bool inlineAssociative = false;
    uint8_t* entries = nullptr;
    size_t entrySize = 0, entryKey = 0, entryLastUse = 0;
    void* uses = nullptr;
    size_t useNext = 0, useFirstKept = 0, useData = 0, useCapacity = 0;
};

} // namespace sim
