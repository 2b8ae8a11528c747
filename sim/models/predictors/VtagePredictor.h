// vtage (after Perais and Seznec 2014): a last-value base table, which is the prediction
// table's own entries (each keeps the load's last value L), and six tagged components
// indexed by the load's instruction address hashed with the global branch history, the
// directions of the last conditional branches (1 taken; the newest in bit 0).
//
//   component i = 1..6    history length 2, 4, 8, 16, 32, 64 branches (geometric, ratio 2)
//                         tag width 11 + i bits (12 to 17)
//                         T = max(16, the largest power of two <= -lvpt, / 8) entries each
//   an entry              value, tag, a 3-bit confidence counter c, a useful bit u
//
//   mix(h, n, b, K)  the top b bits of (h mod 2^n) * K (modulo 2^64): every one of the n
//                    history bits moves every bit of the result
//   index_i = ((pc >> 1) XOR (pc >> (1 + log2 T)) XOR mix(h, n_i, log2 T, K1)) mod T
//   tag_i   = ((pc >> 1) XOR mix(h, n_i, w_i, K2)) mod 2^w_i
//   K1 = 0x9E3779B97F4A7C15, K2 = 0xC2B2AE3D27D4EB4F
// (A multiply, where the paper folds the history into b-bit pieces: the twelve hashes of a
// history are a few instructions, worked out once for all the loads that see that history.)
//
// Prediction: the value of the component with the longest history whose entry at index_i
// holds tag_i (the provider); with none, the base's last value (a base entry never loaded
// predicts wrong).
// Update, with v the load's value:
//   - a tagged provider that was right counts c up with the probability of the paper's
//     forward probabilistic counters, 1, 1/16, 1/16, 1/16, 1/16, 1/32, 1/32 from c = 0 to 6
//     (drawn from xorshift64 with a fixed seed, so that every run is the same), and sets u;
//     one that was wrong takes v when c is 0, else falls back to c = 0;
//   - when the prediction was wrong, an entry of a component with a longer history than the
//     provider's is taken for the load: the shortest one whose u is clear, which gets tag_i,
//     v, c = 0 and u = 0; when all have u set, their u are cleared instead;
//   - the base entry takes L = v;
//   - every 2^18 loads every u is cleared, so that entries that no longer help can be taken.
#pragma once

#include "sim/models/ZeroedArray.h"
#include "sim/models/predictors/ValuePredictor.h"

#include <array>
#include <bit>
#include <cstdint>

namespace sim {

class VtagePredictor final : public ValuePredictor {
public:
    static constexpr int kComponents = 6;
    static constexpr std::array<unsigned, kComponents> kHistoryLengths = {2, 4, 8, 16, 32, 64};
    static constexpr unsigned kFirstTagBits = 12;
    static constexpr unsigned kConfidenceMax = 7;
    static constexpr uint64_t kUsefulResetPeriod = uint64_t{1} << 18;
    static constexpr uint64_t kIndexMultiplier = 0x9E3779B97F4A7C15ull;
    static constexpr uint64_t kTagMultiplier = 0xC2B2AE3D27D4EB4Full;

    explicit VtagePredictor(uint64_t tableEntries);

    // Every load of a run comes here, from translated code's call as from the hook. The tags
    // are compared all at once, and the provider is the highest component that holds the
    // load's: the search has no branch on what the entries hold, which is as unpredictable as
    // the program's values.
    [[gnu::always_inline]] bool PredictAndLearn(uint32_t entry, uint64_t pc,
                                                uint64_t value) override {
        if (history_ != hashedHistory_)
            HashHistory();
        const Lookup at = Locate(pc);
        const int provider = std::bit_width(at.hits) - 1; // -1: the base
        BaseEntry& base = base_[entry];
        bool correct;
        if (provider >= 0) {
            TaggedEntry& e = *at.slot[provider];
            correct = e.value == value;
            if (correct) {
                if (e.confidence < kConfidenceMax)
                    ConfidenceUp(e);
                e.useful = true;
            } else if (e.confidence == 0) {
                e.value = value;
            } else {
                e.confidence = 0;
            }
        } else {
            correct = base.used & (base.last == value);
        }
        if (!correct && provider < kComponents - 1)
            Allocate(at, provider, value);
        base = {value, true};
        if ((++loads_ & (kUsefulResetPeriod - 1)) == 0)
            ClearUseful();
        return correct;
    }
    void Forget(uint32_t entry) override { base_[entry] = {}; }
    uint64_t* BranchHistory() override { return &history_; }

    // The number of entries of each tagged component for a table of tableEntries.
    static uint64_t ComponentEntries(uint64_t tableEntries);

private:
    struct BaseEntry {
        uint64_t last;
        bool used;
    };
    // An entry holds its tag with kValid set, so that one compare says both that it was ever
    // taken and that the tag is the load's (tags are at most 17 bits).
    static constexpr uint32_t kValid = uint32_t{1} << 31;
    struct TaggedEntry {
        uint64_t value;
        uint32_t key; // the tag | kValid; 0 in an entry never taken
        uint8_t confidence;
        bool useful;
    };
    // A load's entry in each component and its key there; the components whose entry holds
    // the key (a bit each).
    struct Lookup {
        TaggedEntry* slot[kComponents];
        uint32_t key[kComponents];
        unsigned hits;
    };

    static constexpr uint64_t TagMask(int component) {
        return (uint64_t{1} << (kFirstTagBits + static_cast<unsigned>(component))) - 1;
    }
    [[gnu::always_inline]] Lookup Locate(uint64_t pc) {
        const uint64_t p = pc >> 1;
        const uint64_t pcIndex = (p ^ (pc >> (1 + indexBits_))) & indexMask_;
        Lookup at;
        at.hits = 0;
        for (int i = 0; i < kComponents; ++i) {
            TaggedEntry* slot = &components_[pcIndex ^ historyIndex_[i]];
            const uint32_t key = static_cast<uint32_t>((p ^ historyTag_[i]) & TagMask(i)) | kValid;
            at.slot[i] = slot;
            at.key[i] = key;
            at.hits |= static_cast<unsigned>(slot->key == key) << i;
        }
        return at;
    }
    // The history's part of every index and tag, for history_.
    void HashHistory();
    // A wrong prediction takes an entry of a component above the provider's (-1: the base).
    void Allocate(const Lookup& at, int provider, uint64_t value);
    void ConfidenceUp(TaggedEntry& e);
    void ClearUseful();
    uint64_t Random();

    const uint64_t componentEntries_;
    const unsigned indexBits_;
    const uint64_t indexMask_;
    ZeroedArray<BaseEntry> base_;
    // The components one after another, component i's entries from i * componentEntries_ on.
    ZeroedArray<TaggedEntry> components_;
    uint64_t history_ = 0;
    // The history that historyIndex_ and historyTag_ were worked out for. historyIndex_[i]
    // carries component i's first entry in its bits above the index's, where the pc's part of
    // the index (below them) leaves them as they are.
    uint64_t hashedHistory_ = 0;
    uint64_t historyIndex_[kComponents] = {};
    uint64_t historyTag_[kComponents] = {};
    uint64_t loads_ = 0;
    uint64_t random_ = 0x9E3779B97F4A7C15ull; // xorshift64's state, fixed
};

} // namespace sim
