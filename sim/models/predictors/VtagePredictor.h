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

    bool PredictAndLearn(uint32_t entry, uint64_t pc, uint64_t value) override;
    void Forget(uint32_t entry) override { base_[entry] = {}; }
    uint64_t* BranchHistory() override { return &history_; }

    // The number of entries of each tagged component for a table of tableEntries.
    static uint64_t ComponentEntries(uint64_t tableEntries);

private:
    struct BaseEntry {
        uint64_t last;
        bool used;
    };
    struct TaggedEntry {
        uint64_t value;
        uint32_t tag;
        uint8_t confidence;
        bool useful;
        bool valid;
    };
    struct Lookup {
        uint64_t index[kComponents];
        uint32_t tag[kComponents];
    };

    Lookup Locate(uint64_t pc);
    // The history's part of every index and tag, for history_.
    void HashHistory();
    void Allocate(const Lookup& at, int above, uint64_t value);
    void ConfidenceUp(TaggedEntry& e);
    void ClearUseful();
    uint64_t Random();

    const uint64_t componentEntries_;
    const unsigned indexBits_;
    ZeroedArray<BaseEntry> base_;
    ZeroedArray<TaggedEntry> components_[kComponents];
    uint64_t history_ = 0;
    // The history that historyIndex_ and historyTag_ were worked out for.
    uint64_t hashedHistory_ = 0;
    uint64_t historyIndex_[kComponents] = {};
    uint32_t historyTag_[kComponents] = {};
    uint64_t loads_ = 0;
    uint64_t random_ = 0x9E3779B97F4A7C15ull; // xorshift64's state, fixed
};

} // namespace sim
