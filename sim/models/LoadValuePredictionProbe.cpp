#include "sim/models/LoadValuePredictionProbe.h"

#include "sim/models/HistoryCode.h"
#include "sim/models/LoadValuePredictionModel.h"
#include "sim/models/TableCode.h"

#include <cstddef>
#include <vector>

namespace sim {

using namespace x86;

namespace {

constexpr int32_t Field(size_t offset) {
    return static_cast<int32_t>(offset);
}

void CompactUses(void* model) {
    static_cast<LoadValuePredictionModel*>(model)->CompactUses();
}

} // namespace

// Direct-mapped tables of any size keyed by instruction, and of a power-of-two size keyed by
// data address, find a load's entry inline; associative ones keyed by instruction find it
// through the code cache's word. An associative table keyed by data address needs its map.
bool LoadValuePredictionProbe::Inline() const {
    return !model_.byAddress_ || model_.associative_ || model_.powerOfTwo_;
}

// Only an associative table keeps anything in the model's register: the queue's next position.
uint64_t* LoadValuePredictionProbe::RegisterHome() const {
    return model_.associative_ && Inline() ? &model_.uses_.next : nullptr;
}

bool LoadValuePredictionProbe::EmitLoad(ProbeSite& site) const {
    if (!Inline())
        return false;
    if (model_.associative_) {
        EmitAssociative(site);
        return true;
    }
    if (model_.byAddress_) {
        EmitEntryOfAddress(site);
    } else {
        auto* entry = &model_.entries_[model_.DirectIndex(site.Pc(), 1)];
        site.Out().MovImm(RDI, reinterpret_cast<uint64_t>(entry));
    }
    // What the inline code leaves goes straight to the entry's prediction, which it knows.
    std::vector<uint8_t*> toModel;
    EmitPredictionAtRdi(site, toModel);
    site.StoreResult();
    if (toModel.empty())
        return true;
    uint8_t* done = site.Out().Jmp();
    for (uint8_t* jump : toModel)
        Emitter::Patch(jump, site.Out().Here());
    site.StoreResult();
    site.CallOut(&LoadValuePredictionModel::PredictAt, &model_, RDI, site.Value());
    Emitter::Patch(done, site.Out().Here());
    return true;
}

// rdi = the entry (address >> 3) mod N, N a power of two, as DirectIndex(address, 3).
void LoadValuePredictionProbe::EmitEntryOfAddress(ProbeSite& site) const {
    using Entry = LoadValuePredictionModel::Entry;
    Emitter& out = site.Out();
    site.MoveAddress(R11); // kept for the hook
    history_code::EmitDataAddressEntry(out, site.Address(), static_cast<uint32_t>(model_.size_ - 1),
                                       sizeof(Entry), model_.entries_.data());
}

// At depth 1 the whole prediction; deeper, only a value that is the history's most recent,
// which leaves the history as it is: the others jump away, to unsettled, with the entry in rdi.
void LoadValuePredictionProbe::EmitPredictionAtRdi(ProbeSite& site,
                                                   std::vector<uint8_t*>& unsettled) const {
    if (model_.depth_ == 1) {
        EmitOneValuePredictionAtRdi(site);
        return;
    }
    using Entry = LoadValuePredictionModel::Entry;
    Emitter& out = site.Out();
    for (uint8_t* miss : history_code::EmitFrontCheck(out, RDI, Field(offsetof(Entry, history)),
                                                      site.Value(), true))
        unsettled.push_back(miss);
    out.MovzxByteMem(RAX, RDI, Field(offsetof(Entry, counter)));
    out.AluRegReg(kAdd, RAX, RAX, false);
    out.AluRegImm(kAdd, RAX, 1, false); // the outcome: correct
    EmitOutcomeOfRax(site);
}

// Uses rax, rcx and rsi.
void LoadValuePredictionProbe::EmitOneValuePredictionAtRdi(ProbeSite& site) const {
    using Entry = LoadValuePredictionModel::Entry;
    Emitter& out = site.Out();
    const Reg value = site.Value();
    const int32_t front = Field(offsetof(Entry, history) + offsetof(ValueHistory, front));
    const int32_t size = Field(offsetof(Entry, history) + offsetof(ValueHistory, size));
    out.MovzxByteMem(RAX, RDI, Field(offsetof(Entry, counter)));
    out.AluRegReg(kXor, RCX, RCX, false);
    out.AluRegMem(kCmp, value, RDI, front);
    out.SetCond(E, RCX);
    out.AluRegMem(kAnd, RCX, RDI, size, false); // an empty history holds nothing
    out.AluRegReg(kAdd, RAX, RAX, false);
    out.AluRegReg(kAdd, RAX, RCX, false); // the outcome
    EmitOutcomeOfRax(site);
    out.MovMemReg(RDI, front, value);
    out.MovMem32Imm(RDI, size, 1);
}

// Counts the outcome in rax (counter * 2 + correct) and moves the entry's counter on. Uses
// rax, rcx and rsi.
void LoadValuePredictionProbe::EmitOutcomeOfRax(ProbeSite& site) const {
    using Entry = LoadValuePredictionModel::Entry;
    Emitter& out = site.Out();
    out.MovRegReg(RCX, RAX);
    out.ShiftImm(kShl, RCX, 3);
    out.MovImm(RSI, reinterpret_cast<uint64_t>(model_.outcomes_.Copy(site.Pc() >> 1)));
    out.AluRegReg(kAdd, RCX, RSI);
    out.AluMemImm(kAdd, RCX, 0, 1);
    out.MovImm(RSI, reinterpret_cast<uint64_t>(kNextClassCounter));
    out.LoadIndexed(RAX, RSI, RAX, 1, false);
    out.MovMem8Reg(RDI, Field(offsetof(Entry, counter)), RAX);
}

void LoadValuePredictionProbe::EmitAssociative(ProbeSite& site) const {
    using Entry = LoadValuePredictionModel::Entry;
    using UseQueue = LoadValuePredictionModel::UseQueue;
    Emitter& out = site.Out();
    const Reg next = site.ModelRegister(); // the queue's next position
    site.MoveAddress(R11);                 // for the hook
    std::vector<uint8_t*> toHook;
    if (model_.byAddress_)
        table_code::EmitIndexOfAddress(site, *model_.keys_);
    else
        table_code::EmitIndexOfInstruction(site, toHook);
    table_code::EmitKeyCheck(site, model_.byAddress_, model_.entries_.data(), sizeof(Entry),
                             Field(offsetof(Entry, key)), toHook);
    std::vector<uint8_t*> toModel;
    EmitPredictionAtRdi(site, toModel);
    site.StoreResult();
    // The entry becomes the most recent (LoadValuePredictionModel::Touch), unless it is already.
    out.MovImm(R8, reinterpret_cast<uint64_t>(&model_.uses_));
    out.Lea(R10, next, -1);
    out.AluRegMem(kCmp, R10, RDI, Field(offsetof(Entry, lastUse)));
    uint8_t* mostRecent = out.Jcc(E);
    out.MovMemReg(RDI, Field(offsetof(Entry, lastUse)), next);
    out.MovRegReg(RCX, next);
    out.AluRegMem(kSub, RCX, R8, Field(offsetof(UseQueue, firstKept)));
    out.ShiftImm(kShl, RCX, 2);
    out.AluRegMem(kAdd, RCX, R8, Field(offsetof(UseQueue, data)));
    out.MovMem32Reg(RCX, 0, R9);
    out.AluRegImm(kAdd, next, 1);
    out.MovRegReg(RCX, next);
    out.AluRegMem(kSub, RCX, R8, Field(offsetof(UseQueue, firstKept)));
    out.AluRegMem(kCmp, RCX, R8, Field(offsetof(UseQueue, capacity)));
    uint8_t* roomLeft = out.Jcc(NE);
    site.CallOut(&CompactUses, &model_);
    std::vector<uint8_t*> done{out.Jmp()};

    // A value the inline code does not settle: the entry (its index in r9) is known.
    if (!toModel.empty()) {
        for (uint8_t* jump : toModel)
            Emitter::Patch(jump, out.Here());
        site.StoreResult();
        site.CallOut(&LoadValuePredictionModel::TouchAndPredict, &model_, R9, site.Value());
        done.push_back(out.Jmp());
    }
    for (uint8_t* jump : toHook)
        Emitter::Patch(jump, out.Here());
    site.CallHook();
    for (uint8_t* to : {mostRecent, roomLeft})
        Emitter::Patch(to, out.Here());
    for (uint8_t* to : done)
        Emitter::Patch(to, out.Here());
}

} // namespace sim
