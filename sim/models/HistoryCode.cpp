#include "sim/models/HistoryCode.h"

#include "sim/models/AddressHistoryTable.h"
#include "sim/models/RecencyCode.h"

#include <bit>
#include <cstddef>
#include <vector>

namespace sim::history_code {

using namespace x86;

namespace {

// The inline hit (counted, stored) at the fall-through, and at the misses the store and the
// call out with key.
void EmitOutcomes(ProbeSite& site, const std::vector<uint8_t*>& misses, uint64_t local,
                  RecordOut recordOut, void* model, Reg key) {
    Emitter& out = site.Out();
    if (local != 0)
        site.CountConstant(local);
    site.StoreResult();
    uint8_t* done = out.Jmp();
    for (uint8_t* miss : misses)
        Emitter::Patch(miss, out.Here());
    site.StoreResult();
    site.CallOut(recordOut, model, key, site.Value());
    Emitter::Patch(done, out.Here());
}

// A record that missed the front, its value stored, with rsi the history: the plain layout's
// code, counted by what it returns (eax 0 or 1), or the model's C++ with key (which the code
// keeps) when that code did not record.
void EmitPlainRecordCall(ProbeSite& site, RecordCounts counts, RecordOut recordOut, void* model,
                         const uint8_t* plainRecord, Reg key) {
    Emitter& out = site.Out();
    if (site.Value() != RDI)
        out.MovRegReg(RDI, site.Value());
    site.CallShared(plainRecord);
    out.AluRegImm(kCmp, RAX, recency_code::kNotRecorded, false);
    uint8_t* toModel = out.Jcc(E);
    const uint64_t extra = counts.local - counts.other;
    if (extra != 0) // eax is 0 or 1
        site.Count(RAX, static_cast<uint8_t>(std::countr_zero(extra)),
                   static_cast<int32_t>(counts.other));
    else if (counts.other != 0)
        site.CountConstant(counts.other);
    uint8_t* done = out.Jmp();
    Emitter::Patch(toModel, out.Here());
    site.CallOut(recordOut, model, key, RDI);
    Emitter::Patch(done, out.Here());
}

} // namespace

std::vector<uint8_t*> EmitFrontCheck(Emitter& out, Reg history, int32_t offset, Reg value,
                                     bool mayBeEmpty) {
    std::vector<uint8_t*> misses;
    out.AluRegMem(kCmp, value, history, offset + Field(offsetof(ValueHistory, front)));
    misses.push_back(out.Jcc(NE));
    if (mayBeEmpty) { // an empty history's front is 0, which it does not hold
        out.MovReg32Mem(RCX, history, offset + Field(offsetof(ValueHistory, size)));
        out.TestReg32(RCX, RCX);
        misses.push_back(out.Jcc(E));
    }
    return misses;
}

void EmitDataAddressEntry(Emitter& out, Reg address, uint32_t mask, int32_t entrySize,
                          const void* entries) {
    out.MovRegReg(RDI, address);
    out.ShiftImm(kShr, RDI, 3);
    out.MovImm(RCX, mask);
    out.AluRegReg(kAnd, RDI, RCX);
    out.ImulRegRegImm(RDI, RDI, entrySize);
    out.MovImm(RCX, reinterpret_cast<uint64_t>(entries));
    out.AluRegReg(kAdd, RDI, RCX);
}

void EmitRecord(ProbeSite& site, const ValueHistory* history, bool mayBeEmpty, RecordCounts counts,
                RecordOut recordOut, void* model, const uint8_t* plainRecord) {
    Emitter& out = site.Out();
    out.MovImm(RSI, reinterpret_cast<uint64_t>(history));
    const std::vector<uint8_t*> misses = EmitFrontCheck(out, RSI, 0, site.Value(), mayBeEmpty);
    if (!plainRecord) {
        EmitOutcomes(site, misses, counts.local, recordOut, model, RSI);
        return;
    }
    if (counts.local != 0)
        site.CountConstant(counts.local);
    site.StoreResult();
    uint8_t* done = out.Jmp();
    for (uint8_t* miss : misses)
        Emitter::Patch(miss, out.Here());
    site.StoreResult();
    EmitPlainRecordCall(site, counts, recordOut, model, plainRecord, RSI);
    Emitter::Patch(done, out.Here());
}

// An entry whose address matches has had a value recorded, so its history is not empty.
void EmitAddressRecord(ProbeSite& site, const AddressHistoryTable& table, RecordCounts counts,
                       RecordOut recordOut, void* model, const uint8_t* plainRecord) {
    using Entry = AddressHistoryTable::Entry;
    Emitter& out = site.Out();
    site.MoveAddress(R8);
    const Reg address = site.Address();
    // The entry (address >> 3) mod kEntries, as AddressHistoryTable::HistoryOf indexes.
    EmitDataAddressEntry(out, address, AddressHistoryTable::kEntries - 1, sizeof(Entry),
                         table.Entries());
    out.AluRegMem(kCmp, address, RDI, Field(offsetof(Entry, address)));
    uint8_t* const otherAddress = out.Jcc(NE);
    const int32_t history = Field(offsetof(Entry, history));
    const std::vector<uint8_t*> frontMisses =
        EmitFrontCheck(out, RDI, history, site.Value(), false);
    if (!plainRecord) {
        std::vector<uint8_t*> misses = frontMisses;
        misses.push_back(otherAddress);
        EmitOutcomes(site, misses, counts.local, recordOut, model, address);
        return;
    }
    // The entry is the address's: its history's record as an instruction's.
    if (counts.local != 0)
        site.CountConstant(counts.local);
    site.StoreResult();
    uint8_t* const found = out.Jmp();
    for (uint8_t* miss : frontMisses)
        Emitter::Patch(miss, out.Here());
    site.StoreResult();
    out.Lea(RSI, RDI, history);
    EmitPlainRecordCall(site, counts, recordOut, model, plainRecord, address);
    uint8_t* const recorded = out.Jmp();
    // Another address's entry, which the model's C++ takes over.
    Emitter::Patch(otherAddress, out.Here());
    site.StoreResult();
    site.CallOut(recordOut, model, address, site.Value());
    Emitter::Patch(found, out.Here());
    Emitter::Patch(recorded, out.Here());
}

} // namespace sim::history_code
