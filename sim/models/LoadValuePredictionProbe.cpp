#include "sim/models/LoadValuePredictionProbe.h"

#include "sim/models/HistoryCode.h"
#include "sim/models/KeyMapCode.h"
#include "sim/models/LoadValuePredictionModel.h"
#include "sim/models/TableCode.h"

#include <cstddef>
#include <vector>

namespace sim {

using namespace x86;

namespace {

void CompactUses(void* model) {
    static_cast<LoadValuePredictionModel*>(model)->CompactUses();
}

} // namespace

// Only an associative table keeps anything in the model's register: the queue's next position.
uint64_t* LoadValuePredictionProbe::RegisterHome() const {
    return model_.associative_ ? &model_.uses_.next : nullptr;
}

// Every table finds a load's entry inline: a direct-mapped one at a fixed index (keyed by
// instruction) or an index away (keyed by data address), an associative one through the code
// cache's word (keyed by instruction) or the key map's home slot (keyed by data address).
bool LoadValuePredictionProbe::EmitLoad(ProbeSite& site) const {
    if (model_.associative_) {
        EmitAssociative(site);
        return true;
    }
    Emitter& out = site.Out();
    if (model_.byAddress_) {
        EmitEntryOfAddress(site);
    } else {
        auto* entry = &model_.entries_[model_.DirectIndex(site.Pc(), 1)];
        out.MovImm(RDI, reinterpret_cast<uint64_t>(entry));
    }
    // What the inline code leaves goes straight to the entry's prediction, which it knows.
    out.MovImm(RSI, reinterpret_cast<uint64_t>(model_.outcomes_.Copy(site.Pc() >> 1)));
    std::vector<uint8_t*> toModel;
    EmitPredictionAtRdi(out, site.Value(), toModel);
    site.StoreResult();
    if (toModel.empty())
        return true;
    uint8_t* done = out.Jmp();
    for (uint8_t* jump : toModel)
        Emitter::Patch(jump, out.Here());
    site.StoreResult();
    site.CallOut(&LoadValuePredictionModel::PredictAt, &model_, RDI, site.Value());
    Emitter::Patch(done, out.Here());
    return true;
}

// rdi = the entry (address >> 3) mod N, as DirectIndex(address, 3): a mask for N a power of
// two, else a multiply by N's reciprocal.
void LoadValuePredictionProbe::EmitEntryOfAddress(ProbeSite& site) const {
    using Entry = LoadValuePredictionModel::Entry;
    static_assert(sizeof(Entry) == 64);
    Emitter& out = site.Out();
    site.MoveAddress(R11); // kept for the hook
    if (model_.powerOfTwo_) {
        history_code::EmitDataAddressEntry(out, site.Address(),
                                           static_cast<uint32_t>(model_.size_ - 1), sizeof(Entry),
                                           model_.entries_);
        return;
    }
    reciprocal_ = table_code::Reciprocal(model_.size_);
    table_code::EmitRemainder(out, RDI, site.Address(), 3, static_cast<uint32_t>(model_.size_),
                              &reciprocal_);
    table_code::EmitElement(out, RDI, RDI, model_.entries_, 6, RCX);
}

// At depth 1 the whole prediction; deeper, only a value that is the history's most recent,
// which leaves the history as it is: the others jump away, to unsettled, with the entry in rdi.
// rsi holds the copy of the counts to add to.
void LoadValuePredictionProbe::EmitPredictionAtRdi(Emitter& out, Reg value,
                                                   std::vector<uint8_t*>& unsettled) const {
    if (model_.depth_ == 1) {
        EmitOneValuePredictionAtRdi(out, value);
        return;
    }
    using Entry = LoadValuePredictionModel::Entry;
    for (uint8_t* miss :
         history_code::EmitFrontCheck(out, RDI, Field(offsetof(Entry, history)), value, true))
        unsettled.push_back(miss);
    out.MovzxByteMem(RAX, RDI, Field(offsetof(Entry, counter)));
    out.AluRegReg(kAdd, RAX, RAX, false);
    out.AluRegImm(kAdd, RAX, 1, false); // the outcome: correct
    EmitOutcomeOfRax(out);
}

// Uses rax, rcx and rsi.
void LoadValuePredictionProbe::EmitOneValuePredictionAtRdi(Emitter& out, Reg value) const {
    using Entry = LoadValuePredictionModel::Entry;
    const int32_t front = Field(offsetof(Entry, history) + offsetof(ValueHistory, front));
    const int32_t size = Field(offsetof(Entry, history) + offsetof(ValueHistory, size));
    out.MovzxByteMem(RAX, RDI, Field(offsetof(Entry, counter)));
    out.AluRegReg(kXor, RCX, RCX, false);
    out.AluRegMem(kCmp, value, RDI, front);
    out.SetCond(E, RCX);
    out.AluRegMem(kAnd, RCX, RDI, size, false); // an empty history holds nothing
    out.AluRegReg(kAdd, RAX, RAX, false);
    out.AluRegReg(kAdd, RAX, RCX, false); // the outcome
    EmitOutcomeOfRax(out);
    out.MovMemReg(RDI, front, value);
    out.MovMem32Imm(RDI, size, 1);
}

// Counts the outcome in rax (counter * 2 + correct) in the copy of the counts at rsi and moves
// the entry's counter on. Uses rax, rcx and rsi.
void LoadValuePredictionProbe::EmitOutcomeOfRax(Emitter& out) const {
    using Entry = LoadValuePredictionModel::Entry;
    out.MovRegReg(RCX, RAX);
    out.ShiftImm(kShl, RCX, 3);
    out.AluRegReg(kAdd, RCX, RSI);
    out.AluMemImm(kAdd, RCX, 0, 1);
    out.MovImm(RSI, reinterpret_cast<uint64_t>(kNextClassCounter));
    out.LoadIndexed(RAX, RSI, RAX, 1, false);
    out.MovMem8Reg(RDI, Field(offsetof(Entry, counter)), RAX);
}

// An associative table's load is a call to the shared code with what identifies it: its pc,
// and its code cache word (keyed by instruction) or its data address, already in rax (keyed
// by data address). The value is in its register before the call, as the hook would leave it.
void LoadValuePredictionProbe::EmitAssociative(ProbeSite& site) const {
    Emitter& out = site.Out();
    site.StoreResult();
    if (!model_.byAddress_)
        out.MovImm(
            RSI, reinterpret_cast<uint64_t>(&CodeCache::ModelWord(site.Instruction(), site.Pc())));
    out.MovImm(RCX, site.Pc());
    site.CallShared(model_.byAddress_ ? byAddressCode_ : byInstructionCode_);
}

// The shared code of an associative table (EmitAssociative calls it), the C++ of
// LoadValuePredictionModel::OnLoad line by line: the entry that the code cache's word names
// (keyed by instruction) or that the key map's home slot for the address names (keyed by data
// address) is the load's when its key is; a load that finds no entry of its own there goes to
// the model's C++, which finds or allocates it. With rdx the value and rcx the pc; rsi the
// word, or rax the data address.
void LoadValuePredictionProbe::EmitSharedCode(Emitter& out) const {
    if (!model_.associative_)
        return;
    using Entry = LoadValuePredictionModel::Entry;
    using Slot = KeyIndexMap::Slot;
    static_assert(sizeof(Slot) == 16);
    uint64_t* home = RegisterHome();
    const auto entries = reinterpret_cast<uint64_t>(model_.entries_);
    const int32_t key = Field(offsetof(Entry, key));
    std::vector<uint8_t*> toFound, toTouch;

    // Keyed by instruction: eax = the word (entry + 1; 0, no entry, names entry -1).
    byInstructionCode_ = out.Here();
    out.MovReg32Mem(RAX, RSI, 0);
    out.MovRegReg(R9, RAX);
    out.ShiftImm(kShl, RAX, 6);
    out.MovImm(RDI, entries - sizeof(Entry));
    out.AluRegReg(kAdd, RDI, RAX);
    out.AluRegMem(kCmp, RCX, RDI, key);
    uint8_t* instructionHit = out.Jcc(E);
    if (model_.depth_ == 1)
        EmitTakeover(out, toTouch);
    table_code::EmitSharedCallOut(
        out, reinterpret_cast<const void*>(&LoadValuePredictionModel::PredictMissedInstruction),
        &model_, home);
    out.Ret();
    Emitter::Patch(instructionHit, out.Here());
    out.AluRegImm(kAdd, R9, -1);
    toFound.push_back(out.Jmp());

    // Keyed by data address: the home slot's index, a free slot's 0 or another key's, leads to
    // an entry whose key is not the address's, so the slot's own key need not be compared.
    // Otherwise the address's chain, then a takeover. The address stays in rsi.
    if (model_.byAddress_) {
        byAddressCode_ = out.Here();
        const KeyIndexMap& keys = *model_.keys_;
        out.MovRegReg(RSI, RAX);
        key_map_code::EmitHome(out, keys, R10, RSI, R8);
        out.MovImm(R8, reinterpret_cast<uint64_t>(keys.Slots()));
        key_map_code::EmitSlot(out, RAX, R10, R8);
        EmitEntryOfSlotAtRax(out);
        out.AluRegMem(kCmp, RSI, RDI, key);
        toFound.push_back(out.Jcc(E));
        std::vector<uint8_t*> absent;
        key_map_code::EmitChainSearch(out, keys, RSI, R10, R8, RAX, absent);
        EmitEntryOfSlotAtRax(out);
        toFound.push_back(out.Jmp());
        for (uint8_t* jump : absent)
            Emitter::Patch(jump, out.Here());
        if (model_.depth_ == 1)
            EmitAddressTakeover(out, toTouch);
        table_code::EmitSharedCallOut(
            out, reinterpret_cast<const void*>(&LoadValuePredictionModel::PredictMissedAddress),
            &model_, home);
        out.Ret();
    }

    // The entry at rdi (index r9) is the load's.
    for (uint8_t* jump : toFound)
        Emitter::Patch(jump, out.Here());
    EmitFoundEntry(out, toTouch);
}

// A load keyed by instruction whose word names an entry of another key, in a full table, at
// depth 1: the commonest path of a program whose loads outnumber the entries, and the C++ of
// LoadValuePredictionModel::PredictMissedInstruction for it line by line. The least recently
// used entry is taken over (the key noted for the map), and predicts wrong at counter 0, which
// stays 0; the value becomes its history, the word names it, and toTouch makes it the most
// recent. Any other load falls through. With r9 the word, rsi its address, rdx the value and
// rcx the pc.
void LoadValuePredictionProbe::EmitTakeover(Emitter& out, std::vector<uint8_t*>& toTouch) const {
    out.TestReg32(R9, R9);
    uint8_t* noWord = out.Jcc(E);
    uint8_t* notFull = EmitVictimOfAFullTable(out);
    table_code::EmitKeyNote(out, model_.unmapped_, R9);

    EmitEntryTakenOver(out, RCX);
    // The word names the entry (plus one).
    out.Lea(RAX, R9, 1);
    out.MovMem32Reg(RSI, 0, RAX);
    toTouch.push_back(out.Jmp());

    Emitter::Patch(noWord, out.Here());
    Emitter::Patch(notFull, out.Here());
}

// A load keyed by data address that its map does not hold, in a full table, at depth 1: the
// commonest path of a program whose hot addresses outnumber the entries, and the C++ of
// LoadValuePredictionModel::Allocate for it line by line. The least recently used entry is
// taken over, its key replaced in the map, and predicts wrong at counter 0, which stays 0; the
// value becomes its history, and toTouch makes it the most recent. Any other load falls
// through. With rsi the address, rdx the value and rcx the pc.
void LoadValuePredictionProbe::EmitAddressTakeover(Emitter& out,
                                                   std::vector<uint8_t*>& toTouch) const {
    uint8_t* notFull = EmitVictimOfAFullTable(out);
    out.Push(RCX);
    out.Push(RDX);
    key_map_code::EmitReplace(out, *model_.keys_);
    out.Pop(RDX);
    out.Pop(RCX);
    EmitEntryOfR9(out);
    EmitEntryTakenOver(out, RSI);
    toTouch.push_back(out.Jmp());
    Emitter::Patch(notFull, out.Here());
}

// LeastRecentlyUsed: the first use from the oldest on that is still its entry's last; r9 = its
// entry's index and rdi the entry. Uses rax, r8, r10 and r11.
void LoadValuePredictionProbe::EmitLeastRecentlyUsed(Emitter& out) const {
    using Entry = LoadValuePredictionModel::Entry;
    using UseQueue = LoadValuePredictionModel::UseQueue;
    // r10 = the position, r11 = the queue's data less firstKept positions, r9 = the entries.
    out.MovImm(R8, reinterpret_cast<uint64_t>(&model_.uses_));
    out.MovRegMem(R10, R8, Field(offsetof(UseQueue, oldest)));
    out.MovRegMem(R11, R8, Field(offsetof(UseQueue, firstKept)));
    out.ShiftImm(kShl, R11, 2);
    out.Neg(R11);
    out.AluRegMem(kAdd, R11, R8, Field(offsetof(UseQueue, data)));
    out.MovImm(R9, reinterpret_cast<uint64_t>(model_.entries_));
    uint8_t* scan = out.Here();
    out.MovRegReg(RAX, R10);
    out.ShiftImm(kShl, RAX, 2);
    out.AluRegReg(kAdd, RAX, R11);
    out.MovReg32Mem(RAX, RAX, 0); // the use's entry
    out.MovRegReg(RDI, RAX);
    out.ShiftImm(kShl, RDI, 6);
    out.LeaIndexed(RDI, R9, RDI, 0);
    out.AluRegMem(kCmp, R10, RDI, Field(offsetof(Entry, lastUse)));
    uint8_t* found = out.Jcc(E);
    out.AluRegImm(kAdd, R10, 1);
    Emitter::Patch(out.Jmp(), scan);
    Emitter::Patch(found, out.Here());
    out.MovMemReg(R8, Field(offsetof(UseQueue, oldest)), R10);
    out.MovRegReg(R9, RAX); // the victim's index, from here on
}

// In a full table, the entry a new key takes over: the least recently used one (r9 its index,
// rdi the entry), its replacement counted. Returns the jump taken when the table is not full,
// where nothing was done. Uses rax, r8, r10 and r11.
uint8_t* LoadValuePredictionProbe::EmitVictimOfAFullTable(Emitter& out) const {
    const auto tableSize = static_cast<int32_t>(model_.size_); // -lvpt is at most 2^24
    out.MovImm(R8, reinterpret_cast<uint64_t>(&model_.used_));
    out.MovReg32Mem(R10, R8, 0);
    out.AluRegImm(kCmp, R10, tableSize, false);
    uint8_t* notFull = out.Jcc(NE);
    EmitLeastRecentlyUsed(out);
    out.MovImm(R10, reinterpret_cast<uint64_t>(&model_.replacements_));
    out.AluMemImm(kAdd, R10, 0, 1);
    return notFull;
}

// The entry at rdi, taken over by key: emptied and given the key, then the value (a history of
// depth 1 is its front and size), at counter 0, the outcome counted. Uses rax and r8.
void LoadValuePredictionProbe::EmitEntryTakenOver(Emitter& out, Reg key) const {
    using Entry = LoadValuePredictionModel::Entry;
    const int32_t front = Field(offsetof(Entry, history) + offsetof(ValueHistory, front));
    const int32_t size = Field(offsetof(Entry, history) + offsetof(ValueHistory, size));
    out.MovMemReg(RDI, Field(offsetof(Entry, key)), key);
    out.MovMemReg(RDI, front, RDX);
    out.MovMem32Imm(RDI, size, 1);
    out.AluRegReg(kXor, RAX, RAX, false);
    out.MovMem8Reg(RDI, Field(offsetof(Entry, counter)), RAX);
    // Outcome 0 (counter 0, wrong) in the pc's copy of the counts.
    EmitCountsCopyOfRcx(out, RAX);
    out.AluMemImm(kAdd, RAX, 0, 1);
}

// r9 = the index in the slot at rax, rdi = its entry. Uses r11.
void LoadValuePredictionProbe::EmitEntryOfSlotAtRax(Emitter& out) const {
    out.MovReg32Mem(R9, RAX, Field(offsetof(KeyIndexMap::Slot, index)));
    EmitEntryOfR9(out);
}

// rdi = the entry whose index is in r9. Uses r11.
void LoadValuePredictionProbe::EmitEntryOfR9(Emitter& out) const {
    static_assert(sizeof(LoadValuePredictionModel::Entry) == 64);
    out.MovRegReg(RDI, R9);
    out.ShiftImm(kShl, RDI, 6);
    out.MovImm(R11, reinterpret_cast<uint64_t>(model_.entries_));
    out.AluRegReg(kAdd, RDI, R11);
}

// to = the copy of the counts for the pc in rcx, as Copy(pc >> 1) is (r8 is clobbered).
void LoadValuePredictionProbe::EmitCountsCopyOfRcx(Emitter& out, Reg to) const {
    static_assert(sizeof(OutcomeCounts::ByOutcome) == 64 &&
                  (OutcomeCounts::kCopies & (OutcomeCounts::kCopies - 1)) == 0);
    out.MovRegReg(to, RCX);
    out.ShiftImm(kShr, to, 1);
    out.AluRegImm(kAnd, to, OutcomeCounts::kCopies - 1);
    out.ShiftImm(kShl, to, 6);
    out.MovImm(R8, reinterpret_cast<uint64_t>(model_.outcomes_.Copy(0)));
    out.AluRegReg(kAdd, to, R8);
}

// The prediction at the entry in rdi, index r9, of the value in rdx, for the load at pc rcx,
// and the entry made the most recent (where toTouch leads, with the same rdi and r9); then a
// return.
void LoadValuePredictionProbe::EmitFoundEntry(Emitter& out,
                                              const std::vector<uint8_t*>& toTouch) const {
    using Entry = LoadValuePredictionModel::Entry;
    using UseQueue = LoadValuePredictionModel::UseQueue;
    uint64_t* home = RegisterHome();
    const Reg next = ProbeSite::ModelRegister(); // the queue's next position
    EmitCountsCopyOfRcx(out, RSI);
    std::vector<uint8_t*> toModel;
    EmitPredictionAtRdi(out, RDX, toModel);
    // The entry becomes the most recent (LoadValuePredictionModel::Touch), unless it is already.
    for (uint8_t* jump : toTouch)
        Emitter::Patch(jump, out.Here());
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
    table_code::EmitSharedCallOut(out, reinterpret_cast<const void*>(&CompactUses), &model_, home);
    Emitter::Patch(mostRecent, out.Here());
    Emitter::Patch(roomLeft, out.Here());
    out.Ret();

    // A value the inline code does not settle: the entry (its index in r9) is known.
    if (!toModel.empty()) {
        for (uint8_t* jump : toModel)
            Emitter::Patch(jump, out.Here());
        out.MovRegReg(RSI, R9);
        table_code::EmitSharedCallOut(
            out, reinterpret_cast<const void*>(&LoadValuePredictionModel::TouchAndPredict), &model_,
            home);
        out.Ret();
    }
}

} // namespace sim
