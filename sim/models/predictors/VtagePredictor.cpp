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
      indexBits_(static_cast<unsigned>(std::countr_zero(componentEntries_))), base_(tableEntries) {
    for (auto& component : components_)
        component.Allocate(componentEntries_);
    HashHistory();
}

void VtagePredictor::HashHistory() {
    for (int i = 0; i < kComponents; ++i) {
        const unsigned length = kHistoryLengths[i];
        const unsigned tagBits = kFirstTagBits + static_cast<unsigned>(i);
        historyIndex_[i] = Mix(history_, length, indexBits_, kIndexMultiplier);
        historyTag_[i] = static_cast<uint32_t>(Mix(history_, length, tagBits, kTagMultiplier));
    }
    hashedHistory_ = history_;
}

VtagePredictor::Lookup VtagePredictor::Locate(uint64_t pc) {
    if (history_ != hashedHistory_)
        HashHistory();
    Lookup at;
    const uint64_t p = pc >> 1;
    const uint64_t pcIndex = p ^ (pc >> (1 + indexBits_));
    for (int i = 0; i < kComponents; ++i) {
        const unsigned tagBits = kFirstTagBits + static_cast<unsigned>(i);
        at.index[i] = LowBits(pcIndex ^ historyIndex_[i], indexBits_);
        at.tag[i] = static_cast<uint32_t>(LowBits(p ^ historyTag_[i], tagBits));
    }
    return at;
}

bool VtagePredictor::PredictAndLearn(uint32_t entry, uint64_t pc, uint64_t value) {
    const Lookup at = Locate(pc);
    int provider = -1; // the base
    for (int i = kComponents - 1; i >= 0 && provider < 0; --i) {
        const TaggedEntry& e = components_[i][at.index[i]];
        if (e.valid && e.tag == at.tag[i])
            provider = i;
    }
    BaseEntry& base = base_[entry];
    bool correct;
    if (provider >= 0) {
        TaggedEntry& e = components_[provider][at.index[provider]];
        correct = e.value == value;
        if (correct) {
            ConfidenceUp(e);
            e.useful = true;
        } else if (e.confidence == 0) {
            e.value = value;
        } else {
            e.confidence = 0;
        }
    } else {
        correct = base.used && base.last == value;
    }
    if (!correct && provider < kComponents - 1)
        Allocate(at, provider, value);
    base = {value, true};
    if (++loads_ % kUsefulResetPeriod == 0)
        ClearUseful();
    return correct;
}

void VtagePredictor::Allocate(const Lookup& at, int above, uint64_t value) {
    for (int i = above + 1; i < kComponents; ++i) {
        TaggedEntry& e = components_[i][at.index[i]];
        if (!e.useful) {
            e = {value, at.tag[i], 0, false, true};
            return;
        }
    }
    for (int i = above + 1; i < kComponents; ++i)
        components_[i][at.index[i]].useful = false;
}

// Forward probabilistic counting: a confidence of 7 takes about 1 + 4 * 16 + 2 * 32 correct
// predictions in a row, as the paper's 3-bit counters do, without wider counters.
void VtagePredictor::ConfidenceUp(TaggedEntry& e) {
    if (e.confidence >= kConfidenceMax)
        return;
    const unsigned shift = e.confidence == 0 ? 64 : e.confidence <= 4 ? 60 : 59;
    if (shift == 64 || (Random() >> shift) == 0)
        ++e.confidence;
}

void VtagePredictor::ClearUseful() {
    for (auto& component : components_)
        for (uint64_t i = 0; i < componentEntries_; ++i)
            component[i].useful = false;
}

uint64_t VtagePredictor::Random() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 7;
    random_ ^= random_ << 17;
    return random_;
}

} // namespace sim
