#include "sim/models/HistoryCode.h"

#include "sim/models/AddressHistoryTable.h"

#include <cstddef>
#include <vector>

namespace sim::history_code {

using namespace x86;

namespace {

constexpr int32_t Field(size_t offset) {
    return static_cast<int32_t>(offset);
}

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

void EmitRecord(ProbeSite& site, const ValueHistory* history, bool mayBeEmpty, uint64_t local,
                RecordOut recordOut, void* model) {
    Emitter& out = site.Out();
    out.MovImm(RSI, reinterpret_cast<uint64_t>(history));
    const std::vector<uint8_t*> misses = EmitFrontCheck(out, RSI, 0, site.Value(), mayBeEmpty);
    EmitOutcomes(site, misses, local, recordOut, model, RSI);
}

// An entry whose address matches has had a value recorded, so its history is not empty.
void EmitAddressRecord(ProbeSite& site, const AddressHistoryTable& table, uint64_t local,
                       RecordOut recordOut, void* model) {
    using Entry = AddressHistoryTable::Entry;
    Emitter& out = site.Out();
    site.MoveAddress(R8);
    const Reg address = site.Address();
    // The entry (address >> 3) mod kEntries, as AddressHistoryTable::HistoryOf indexes.
    EmitDataAddressEntry(out, address, AddressHistoryTable::kEntries - 1, sizeof(Entry),
                         table.Entries());
    out.AluRegMem(kCmp, address, RDI, Field(offsetof(Entry, address)));
    std::vector<uint8_t*> misses{out.Jcc(NE)};
    for (uint8_t* miss :
         EmitFrontCheck(out, RDI, Field(offsetof(Entry, history)), site.Value(), false))
        misses.push_back(miss);
    EmitOutcomes(site, misses, local, recordOut, model, address);
}

} // namespace sim::history_code
