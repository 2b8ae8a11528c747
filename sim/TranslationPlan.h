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
};

} // namespace sim
