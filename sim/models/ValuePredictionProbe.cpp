#include "sim/models/ValuePredictionProbe.h"

#include "sim/models/ContextCode.h"
#include "sim/models/HistoryCode.h"
#include "sim/models/KeyMapCode.h"
#include "sim/models/StrideCode.h"
#include "sim/models/TableCode.h"
#include "sim/models/ValuePredictionModel.h"

#include <bit>
#include <cstddef>
#include <vector>

namespace sim {

using namespace x86;
using table_code::EmitElement;

namespace {

constexpr int32_t kNone = -1; // PredictionTable's end of the recency list

} // namespace

bool ValuePredictionProbe::EmitLoad(ProbeSite& site) const {
    const PredictionTable& table = model_.table_;
    Emitter& out = site.Out();
    if (table.Associative()) {
        if (table.ByAddress() && table.Size() < 2) {
            EmitByAddress(site);
            return true;
        }
        // A call to the shared code with the load's pc and its code cache word (keyed by
        // instruction) or its data address in rax (keyed by data address).
        if (table.ByAddress() && site.Address() != RAX)
            out.MovRegReg(RAX, site.Address());
        site.StoreResult();
        if (!table.ByAddress())
            out.MovImm(RSI, reinterpret_cast<uint64_t>(
                                &CodeCache::ModelWord(site.Instruction(), site.Pc())));
        out.MovImm(RCX, site.Pc());
        site.CallShared(table.ByAddress() ? byAddressCode_ : sharedCode_);
        return true;
    }
    // A direct-mapped table: a call to the shared code with the entry in r9 and the pc.
    if (!table.ByAddress()) {
        out.MovImm(R9, table.DirectIndex(site.Pc()));
    } else if (std::has_single_bit(table.Size())) {
        // rdi = (address >> 3) mod N, as DirectIndex.
        site.MoveAddress(R11);
        history_code::EmitDataAddressEntry(out, site.Address(),
                                           static_cast<uint32_t>(table.Size() - 1), 1, nullptr);
        out.MovRegReg(R9, RDI);
    } else {
        site.MoveAddress(R11);
        reciprocal_ = table_code::Reciprocal(table.Size());
        table_code::EmitRemainder(out, R9, site.Address(), 3, static_cast<uint32_t>(table.Size()),
                                  &reciprocal_);
    }
    site.StoreResult();
    out.MovImm(RCX, site.Pc());
    site.CallShared(directCode_);
    return true;
}

void ValuePredictionProbe::EmitByAddress(ProbeSite& site) const {
    const PredictionTable& table = model_.table_;
    Emitter& out = site.Out();
    site.MoveAddress(R11); // for the hook
    std::vector<uint8_t*> toHook;
    table_code::EmitIndexOfAddress(site, table.Map());
    table_code::EmitKeyCheck(site, true, table.Keys(), sizeof(uint64_t), 0, toHook);
    site.StoreResult();
    site.CallOut(model_.touchAndPredictAt_, &model_, R9, site.Value(), site.Pc());
    uint8_t* done = out.Jmp();
    for (uint8_t* jump : toHook)
        Emitter::Patch(jump, out.Here());
    site.CallHook();
    Emitter::Patch(done, out.Here());
}

// The shared code (EmitLoad calls it), the C++ of PredictionTable::EntryOf and
// ValuePredictionModel::OnLoad line by line, with rcx the pc and rdx the value; r9 the entry
// (direct-mapped), rsi the code cache word's address (associative, keyed by instruction) or
// rax the data address (associative, keyed by data address).
void ValuePredictionProbe::EmitSharedCode(Emitter& out) const {
    const PredictionTable& table = model_.table_;
    if (!table.Associative()) {
        // The entry in r9 is the load's, fixed or an index away.
        directCode_ = out.Here();
        EmitPredictionAtR9(out, false);
        return;
    }
    if (table.ByAddress()) {
        if (table.Size() >= 2)
            EmitByAddressSharedCode(out);
        return;
    }
    sharedCode_ = out.Here();
    // r9 = the word (entry + 1; 0, no entry, names entry -1, whose key 0 is no load's).
    out.MovReg32Mem(R9, RSI, 0);
    EmitElement(out, RDI, R9, table.keys_ - 1, 3, RAX);
    out.AluRegMem(kCmp, RCX, RDI, 0);
    uint8_t* hit = out.Jcc(E);
    EmitTakeover(out);
    table_code::EmitSharedCallOut(
        out, reinterpret_cast<const void*>(&ValuePredictionModel::PredictMissedInstruction),
        &model_, nullptr);
    out.Ret();
    Emitter::Patch(hit, out.Here());
    out.AluRegImm(kAdd, R9, -1);
    EmitTouchAndPredictionAtR9(out);
}

// Keyed by data address (of two entries or more): the key map's home slot for the address
// names its entry when the entry's key is the address (a free slot's 0, or another key's
// index, leads to an entry whose key is not the address's); otherwise the address's chain;
// otherwise, in a full table, the least recently used entry is taken over, its key replaced
// in the map (PredictionTable::Allocate). A load of a table not yet full that the map lacks
// goes to the model's C++. The address stays in rsi.
void ValuePredictionProbe::EmitByAddressSharedCode(Emitter& out) const {
    const PredictionTable& table = model_.table_;
    const KeyIndexMap& map = table.Map();
    byAddressCode_ = out.Here();
    std::vector<uint8_t*> toFound, absent;
    out.MovRegReg(RSI, RAX);
    key_map_code::EmitHome(out, map, R10, RSI, R8);
    out.MovImm(R8, reinterpret_cast<uint64_t>(map.Slots()));
    key_map_code::EmitSlot(out, RAX, R10, R8);
    out.MovReg32Mem(R9, RAX, static_cast<int32_t>(offsetof(KeyIndexMap::Slot, index)));
    EmitElement(out, RDI, R9, table.keys_, 3, R11);
    out.AluRegMem(kCmp, RSI, RDI, 0);
    toFound.push_back(out.Jcc(E));
    key_map_code::EmitChainSearch(out, map, RSI, R10, R8, RAX, absent);
    out.MovReg32Mem(R9, RAX, static_cast<int32_t>(offsetof(KeyIndexMap::Slot, index)));
    toFound.push_back(out.Jmp());

    for (uint8_t* jump : absent)
        Emitter::Patch(jump, out.Here());
    uint8_t* notFull = EmitVictimOfAFullTable(out);
    out.Push(RCX);
    out.Push(RDX);
    key_map_code::EmitReplace(out, map);
    out.Pop(RDX);
    out.Pop(RCX);
    EmitEntryTakenOver(out, RSI);
    Emitter::Patch(notFull, out.Here());
    table_code::EmitSharedCallOut(
        out, reinterpret_cast<const void*>(&ValuePredictionModel::PredictMissedAddress), &model_,
        nullptr);
    out.Ret();

    for (uint8_t* jump : toFound)
        Emitter::Patch(jump, out.Here());
    EmitTouchAndPredictionAtR9(out);
}

// The entry in r9, the load's, becomes the most recent (PredictionTable::Touch), unless it
// is already; then its prediction and a return.
void ValuePredictionProbe::EmitTouchAndPredictionAtR9(Emitter& out) const {
    const PredictionTable& table = model_.table_;
    out.MovImm(R8, reinterpret_cast<uint64_t>(&table.newest_));
    out.AluRegMem(kCmp, R9, R8, 0, false);
    uint8_t* newest = out.Jcc(E);
    EmitUnlinkOfR9(out);
    EmitMakeMostRecentOfR9(out);
    Emitter::Patch(newest, out.Here());
    EmitPredictionAtR9(out, false);
}

// A load whose word names another key's entry in a full table (of two entries or more): the
// commonest path of a program whose loads outnumber the entries, and PredictionTable::Allocate
// for it line by line. The least recently used entry is taken over (the key noted for the
// map), gets the key and counter 0 and becomes the most recent, the word names it, and its
// predictor starts afresh with the load. Any other load falls through.
void ValuePredictionProbe::EmitTakeover(Emitter& out) const {
    const PredictionTable& table = model_.table_;
    if (table.Size() < 2)
        return;
    out.TestReg32(R9, R9);
    uint8_t* noWord = out.Jcc(E);
    uint8_t* notFull = EmitVictimOfAFullTable(out);
    table_code::EmitKeyNote(out, model_.table_.unmapped_, R9);
    out.Lea(RAX, R9, 1);
    out.MovMem32Reg(RSI, 0, RAX); // the word names the entry (plus one)
    EmitEntryTakenOver(out, RCX);
    Emitter::Patch(noWord, out.Here());
    Emitter::Patch(notFull, out.Here());
}

// In a full table (of two entries or more), the entry a new key takes over: the least recently
// used one, r9 its index, which leaves the recency list (the next newer one becomes the
// oldest), its replacement counted. Returns the jump taken when the table is not full, where
// nothing was done. Uses rax, rdi, r8, r10 and r11.
uint8_t* ValuePredictionProbe::EmitVictimOfAFullTable(Emitter& out) const {
    const PredictionTable& table = model_.table_;
    out.MovImm(R8, reinterpret_cast<uint64_t>(&table.used_));
    out.MovReg32Mem(R10, R8, 0);
    out.AluRegImm(kCmp, R10, static_cast<int32_t>(table.Size()), false); // -lvpt <= 2^24
    uint8_t* notFull = out.Jcc(NE);
    out.MovImm(R8, reinterpret_cast<uint64_t>(&table.oldest_));
    out.MovReg32Mem(R9, R8, 0);
    EmitElement(out, RDI, R9, table.newer_.data(), 2, RAX);
    out.MovReg32Mem(R11, RDI, 0);
    out.MovMem32Reg(R8, 0, R11);
    EmitElement(out, RDI, R11, table.older_.data(), 2, RAX);
    out.MovMem32Imm(RDI, 0, kNone);
    out.MovImm(R10, reinterpret_cast<uint64_t>(&table.replacements_));
    out.AluMemImm(kAdd, R10, 0, 1);
    return notFull;
}

// The entry in r9, taken over by key: the key and counter 0, the most recent entry; then its
// predictor starts afresh with the load, and a return.
void ValuePredictionProbe::EmitEntryTakenOver(Emitter& out, Reg key) const {
    const PredictionTable& table = model_.table_;
    EmitElement(out, RDI, R9, table.keys_, 3, RAX);
    out.MovMemReg(RDI, 0, key);
    EmitElement(out, RDI, R9, table.counters_.data(), 0, RAX);
    out.AluRegReg(kXor, RAX, RAX, false);
    out.MovMem8Reg(RDI, 0, RAX);
    EmitMakeMostRecentOfR9(out);
    EmitPredictionAtR9(out, true);
}

// PredictionTable::Unlink of the entry in r9, which is not the most recent (so it has a newer
// one). Uses rax, rdi, r10 and r11.
void ValuePredictionProbe::EmitUnlinkOfR9(Emitter& out) const {
    const PredictionTable& table = model_.table_;
    EmitElement(out, RDI, R9, table.newer_.data(), 2, RAX);
    out.MovReg32Mem(R10, RDI, 0); // newer
    EmitElement(out, RDI, R9, table.older_.data(), 2, RAX);
    out.MovReg32Mem(R11, RDI, 0); // older
    EmitElement(out, RDI, R10, table.older_.data(), 2, RAX);
    out.MovMem32Reg(RDI, 0, R11);
    out.AluRegImm(kCmp, R11, kNone, false);
    uint8_t* hasOlder = out.Jcc(NE);
    out.MovImm(RDI, reinterpret_cast<uint64_t>(&table.oldest_));
    uint8_t* linked = out.Jmp();
    Emitter::Patch(hasOlder, out.Here());
    EmitElement(out, RDI, R11, table.newer_.data(), 2, RAX);
    Emitter::Patch(linked, out.Here());
    out.MovMem32Reg(RDI, 0, R10);
}

// PredictionTable::MakeMostRecent of the entry in r9, into a list that holds another entry.
// Uses rax, rdi, r8 and r10.
void ValuePredictionProbe::EmitMakeMostRecentOfR9(Emitter& out) const {
    const PredictionTable& table = model_.table_;
    EmitElement(out, RDI, R9, table.newer_.data(), 2, RAX);
    out.MovMem32Imm(RDI, 0, kNone);
    out.MovImm(R8, reinterpret_cast<uint64_t>(&table.newest_));
    out.MovReg32Mem(R10, R8, 0);
    EmitElement(out, RDI, R9, table.older_.data(), 2, RAX);
    out.MovMem32Reg(RDI, 0, R10);
    EmitElement(out, RDI, R10, table.newer_.data(), 2, RAX);
    out.MovMem32Reg(RDI, 0, R9);
    out.MovMem32Reg(R8, 0, R9);
}

// ValuePredictionModel::Predict for the entry in r9 (firstLoad: just taken over, its predictor
// state to be forgotten first), then a return: stride and 2delta inline, fcm and dfcm inline
// with a context of up to 16 items, the others through their C++.
void ValuePredictionProbe::EmitPredictionAtR9(Emitter& out, bool firstLoad) const {
    ValuePredictor* predictor = model_.predictor_.get();
    auto* stride = dynamic_cast<StridePredictor*>(predictor);
    auto* twoDelta = dynamic_cast<TwoDeltaPredictor*>(predictor);
    auto* fcm = dynamic_cast<FcmPredictor*>(predictor);
    auto* dfcm = dynamic_cast<DfcmPredictor*>(predictor);
    if (fcm && !context_code::Inline(*fcm))
        fcm = nullptr;
    if (dfcm && !context_code::Inline(*dfcm))
        dfcm = nullptr;
    if (!stride && !twoDelta && !fcm && !dfcm) {
        out.MovRegReg(RSI, R9);
        table_code::EmitSharedCallOut(out,
                                      reinterpret_cast<const void*>(firstLoad
                                                                        ? model_.forgetAndPredictAt_
                                                                        : model_.predictAt_),
                                      &model_, nullptr);
        out.Ret();
        return;
    }
    if (firstLoad) {
        // An empty state predicts wrong at counter 0, which stays 0: outcome 0.
        if (stride)
            stride_code::EmitFirstLoad(out, *stride);
        else if (twoDelta)
            stride_code::EmitFirstLoad(out, *twoDelta);
        else if (fcm)
            context_code::EmitFirstLoad(out, *fcm);
        else
            context_code::EmitFirstLoad(out, *dfcm);
        out.AluRegReg(kXor, RAX, RAX, false);
        EmitCountOfRax(out);
        out.Ret();
        return;
    }
    if (stride)
        stride_code::EmitPredictAndLearn(out, *stride);
    else if (twoDelta)
        stride_code::EmitPredictAndLearn(out, *twoDelta);
    else if (fcm)
        context_code::EmitPredictAndLearn(out, *fcm);
    else
        context_code::EmitPredictAndLearn(out, *dfcm);
    // The outcome, counter * 2 + correct, and the counter moved on.
    EmitElement(out, RDI, R9, model_.table_.counters_.data(), 0, RAX);
    out.MovzxByteMem(RAX, RDI, 0);
    out.AluRegReg(kAdd, RAX, RAX, false);
    out.AluRegReg(kAdd, RAX, RCX, false);
    EmitCountOfRax(out);
    out.MovImm(R8, reinterpret_cast<uint64_t>(kNextClassCounter));
    out.LoadIndexed(RAX, R8, RAX, 1, false);
    out.MovMem8Reg(RDI, 0, RAX);
    out.Ret();
}

// Counts the outcome in rax in the entry's copy of the counts (OutcomeCounts::Count(entry, ..)).
// Uses rcx and r8.
void ValuePredictionProbe::EmitCountOfRax(Emitter& out) const {
    static_assert(sizeof(OutcomeCounts::ByOutcome) == 64 &&
                  (OutcomeCounts::kCopies & (OutcomeCounts::kCopies - 1)) == 0);
    out.MovRegReg(R8, R9);
    out.AluRegImm(kAnd, R8, OutcomeCounts::kCopies - 1, false);
    out.ShiftImm(kShl, R8, 6);
    out.MovImm(RCX, reinterpret_cast<uint64_t>(model_.outcomes_.Copy(0)));
    out.AluRegReg(kAdd, R8, RCX);
    out.MovRegReg(RCX, RAX);
    out.ShiftImm(kShl, RCX, 3);
    out.AluRegReg(kAdd, R8, RCX);
    out.AluMemImm(kAdd, R8, 0, 1);
}

// history = history * 2 + taken, as ValuePredictionModel::OnBranch.
bool ValuePredictionProbe::EmitBranch(Emitter& out, bool taken) const {
    out.MovImm(RCX, reinterpret_cast<uint64_t>(model_.branchHistory_));
    out.MovRegMem(RAX, RCX, 0);
    out.LeaIndexed(RAX, RAX, RAX, taken ? 1 : 0);
    out.MovMemReg(RCX, 0, RAX);
    return true;
}

} // namespace sim
