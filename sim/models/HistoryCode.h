// The inline code of value histories, which the models' probes share. A record whose value is
// its history's most recent one (ValueHistory::Record's first test, which most records pass or
// fail on) is settled inline: a compare, and a count in the model's register when the model
// counts it. The others go to the model's C++ through a call, recordOut(model, key, value),
// after the value is stored to its register. A load keyed by data address finds its history
// in the AddressHistoryTable inline as well.
#pragma once

#include "sim/jit/ModelProbe.h"

#include <cstdint>
#include <vector>

namespace sim {

class AddressHistoryTable;
struct ValueHistory;

namespace history_code {

using RecordOut = void (*)(void* model, uint64_t key, uint64_t value);

// Jumps to the returned places when the history at history + offset does not hold value in
// front (or, when it may be empty, is empty), and falls through when it does. Uses rcx.
std::vector<uint8_t*> EmitFrontCheck(x86::Emitter& out, x86::Reg history, int32_t offset,
                                     x86::Reg value, bool mayBeEmpty);

// rdi = entries + ((address >> 3) & mask) * entrySize: the entry of a data address in a
// direct-mapped table of mask + 1 entries (a power of two). Uses rcx; address must be neither.
void EmitDataAddressEntry(x86::Emitter& out, x86::Reg address, uint32_t mask, int32_t entrySize,
                          const void* entries);

// What a record adds to the model's register: local when the value was in the history,
// other when it was not (what the model's C++ counts itself when it records). local - other
// is 0 or a power of two.
struct RecordCounts {
    uint64_t local = 0;
    uint64_t other = 0;
};

// Records site's value in history, at an address fixed for the run; key is history's address.
// mayBeEmpty: whether the history may hold nothing yet. plainRecord: the code that records in a
// plain history of 2 to 16 values (RecencyCode.h) or null, when every record that misses the
// front calls out.
void EmitRecord(ProbeSite& site, const ValueHistory* history, bool mayBeEmpty, RecordCounts counts,
                RecordOut recordOut, void* model, const uint8_t* plainRecord);

// Records a load's value in the history of its data address in table; key is the address.
// plainRecord as for EmitRecord, for the entry that is the address's.
void EmitAddressRecord(ProbeSite& site, const AddressHistoryTable& table, RecordCounts counts,
                       RecordOut recordOut, void* model, const uint8_t* plainRecord);

} // namespace history_code
} // namespace sim
