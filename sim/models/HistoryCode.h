// The inline code of value histories, which the models' probes share. A record whose value is
// its history's most recent one (ValueHistory::Record's first test, which most records pass or
// fail on) is settled inline: a compare, and a count in the model's register when the model
// counts it. The others go to the model's C++ through a call, recordOut(model, key, value),
// after the value is stored to its register. A load keyed by data address finds its history
// in the AddressHistoryTable inline as well.
#pragma once

#include "sim/jit/ModelProbe.h"

#include <cstdint>

namespace sim {

class AddressHistoryTable;
struct ValueHistory;

namespace history_code {

using RecordOut = void (*)(void* model, uint64_t key, uint64_t value);

// Records site's value in history, at an address fixed for the run; key is history's address.
// mayBeEmpty: whether the history may hold nothing yet. local: what a value-local record adds
// to the model's register.
void EmitRecord(ProbeSite& site, const ValueHistory* history, bool mayBeEmpty, uint64_t local,
                RecordOut recordOut, void* model);

// Records a load's value in the history of its data address in table; key is the address.
void EmitAddressRecord(ProbeSite& site, const AddressHistoryTable& table, uint64_t local,
                       RecordOut recordOut, void* model);

} // namespace history_code
} // namespace sim
