#include "sim/models/predictors/VtagePredictor.h"

#include <algorithm>
#include <bit>

namespace sim {

namespace {

uint64_t LowBits(uint64_t x, unsigned n) {
    return n >= 64 ? x : x & ((uint64_t{1} << n) - 1);
}

// The top bits bits (1 to 63) of the low length bits of history times multiplier.
uint64_t Mix(uint64_t history, unsigned length, unsigned bits, uint64_t multiplier) {
    return (LowBits(history, length) * multiplier) >> (64 - bits);
}

} // namespace

uint64_t VtagePredictor::ComponentEntries(uint64_t tableEntries) {
    return std::max<uint64_t>(16, std::bit_floor(tableEntries) / 8);
}

VtagePredictor::VtagePredictor(uint64_t tableEntries)
    : componentEntries_(ComponentEntries(tableEntries)),
      indexBits_(static_cast<unsigned>(std::countr_zero(componentEntries_))),
      indexMask_(componentEntries_ - 1), base_(tableEntries),
      components_(componentEntries_ * kComponents) {
    HashHistory();
}

void VtagePredictor::HashHistory() {
    for (int i = 0; i < kComponents; ++i) {
        const unsigned length = kHistoryLengths[i];
        const unsigned tagBits = kFirstTagBits + static_cast<unsigned>(i);
        historyIndex_[i] = Mix(history_, length, indexBits_, kIndexMultiplier) |
                           static_cast<uint64_t>(i) * componentEntries_;
        historyTag_[i] = Mix(history_, length, tagBits, kTagMultiplier);
    }
    hashedHistory_ = history_;
}

// The shortest component above the provider whose entry's u is clear, or, when all are set,
// their u cleared. The u bits are gathered first, so that the choice is one branch rather than
// one a component.
void VtagePredictor::Allocate(const Lookup& at, int provider, uint64_t value) {
    unsigned free = 0;
    for (int i = 0; i < kComponents; ++i)
        free |= static_cast<unsigned>(!at.slot[i]->useful) << i;
    const unsigned above = ((1u << kComponents) - 1) & (~0u << (provider + 1));
    free &= above;
    if (free != 0) {
        const int i = std::countr_zero(free);
        *at.slot[i] = {value, at.key[i], 0, false};
        return;
    }
    for (int i = provider + 1; i < kComponents; ++i)
        at.slot[i]->useful = false;
}

// Forward probabilistic counting: a confidence of 7 takes about 1 + 4 * 16 + 2 * 32 correct
// predictions in a row, as the paper's 3-bit counters do, without wider counters. (The caller
// leaves a confidence of 7 as it is.)
void VtagePredictor::ConfidenceUp(TaggedEntry& e) {
    if (e.confidence == 0 || (Random() >> (e.confidence <= 4 ? 60 : 59)) == 0)
        ++e.confidence;
}

void VtagePredictor::ClearUseful() {
    for (uint64_t i = 0; i < components_.size(); ++i)
        components_[i].useful = false;
}

uint64_t VtagePredictor::Random() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 7;
    random_ ^= random_ << 17;
    return random_;
}

} // namespace sim
