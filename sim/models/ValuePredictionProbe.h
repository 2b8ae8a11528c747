// What sim-zemlo's model for the predictors after the 1996 table (ValuePredictionModel) does
// in translated code: it finds a load's entry and predicts there, inline for stride and 2delta
// (StrideCode.h) and for fcm and dfcm with a context of up to 16 items (ContextCode.h),
// through the predictor's own C++ for the others, without the hook's search.
//  - a direct-mapped table: the entry is fixed for the run when keyed by instruction, and an
//    index away when keyed by data address (a mask, or for a table whose size is not a power
//    of two a multiply by its reciprocal); a load's
//    code calls code shared by every load with the entry, which predicts as below;
//  - an associative table keyed by data address: shared code, which a load's code calls with
//    its address: the key map's home slot for the address or the chain from it names the
//    entry; a full table's least recently used entry is taken over by an address the map
//    lacks, its key replaced in the map (KeyMapCode.h); then the prediction as below. A table
//    not yet full leaves such a load to the model's C++; a table of one entry has its key
//    checked inline, and calls the model's C++;
//  - an associative table keyed by instruction: code shared by every load of the run
//    (EmitSharedCode), which a load's code calls with its pc and code cache word (about 25
//    bytes a load, so that a program with many static loads keeps its translated code in the
//    processor's caches). The word names the entry; when its key is the load's, the entry
//    becomes the most recent; when it names another key's in a full table, the least recently
//    used entry is taken over, as PredictionTable::Allocate takes it; then the prediction. A
//    load whose word names no entry yet goes to the model's C++, which searches the key map.
// A predictor that watches branches has its history shifted inline at each conditional
// branch.
#pragma once

#include "sim/jit/ModelProbe.h"

namespace sim {

class ValuePredictionModel;

class ValuePredictionProbe final : public ModelProbe {
public:
    explicit ValuePredictionProbe(ValuePredictionModel& model) : model_(model) {}

    bool EmitLoad(ProbeSite& site) const override;
    bool EmitBranch(x86::Emitter& out, bool taken) const override;
    void EmitSharedCode(x86::Emitter& out) const override;

private:
    void EmitByAddress(ProbeSite& site) const;
    void EmitByAddressSharedCode(x86::Emitter& out) const;
    // The shared code's parts; each reads the entry's index in r9, the value in rdx, the pc in
    // rcx and the word's address (keyed by instruction) or the data address (keyed by data
    // address) in rsi.
    void EmitTouchAndPredictionAtR9(x86::Emitter& out) const;
    void EmitTakeover(x86::Emitter& out) const;
    uint8_t* EmitVictimOfAFullTable(x86::Emitter& out) const;
    void EmitEntryTakenOver(x86::Emitter& out, x86::Reg key) const;
    void EmitUnlinkOfR9(x86::Emitter& out) const;
    void EmitMakeMostRecentOfR9(x86::Emitter& out) const;
    void EmitPredictionAtR9(x86::Emitter& out, bool firstLoad) const;
    void EmitCountOfRax(x86::Emitter& out) const;

    ValuePredictionModel& model_;
    mutable const uint8_t* sharedCode_ = nullptr;    // keyed by instruction, associative
    mutable const uint8_t* byAddressCode_ = nullptr; // keyed by data address, associative
    mutable const uint8_t* directCode_ = nullptr;    // direct-mapped
    // A direct-mapped table keyed by data address whose size is not a power of two: the
    // reciprocal its loads' code multiplies by (table_code::EmitRemainder), set as they are
    // translated.
    mutable uint64_t reciprocal_ = 0;
};

} // namespace sim
