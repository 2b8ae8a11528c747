// The record of a history of 2 to 16 values (RecencyList.h) as machine code, which the models'
// translated code reaches with a direct call instead of a call into the model's C++: a record
// whose value is not its history's front costs that call's register moves and the model's own
// dispatch otherwise, more than the search. The code does what the AVX-512 kernel does
// (RecencyListAvx512.cpp) in the same registers, so it is used only where that kernel is the
// host's choice; every other kernel keeps its C++ path, and all give the same histories.
#pragma once

#include "sim/jit/X86Emitter.h"

#include <cstdint>

namespace sim::recency_code {

// Whether translated code records in histories of depth on this host itself.
bool Available(uint32_t depth);

// Emits the record for histories of depth (Available), as code that is called with rsi the
// history and rdi the value, not the history's front, and returns with eax 1 when the history
// held the value, 0 when it did not (the history updated either way), or 2, the history
// untouched, when it holds fewer than 2 values, or when its block must grow to take the value,
// which the model's C++ does. Uses rax, rcx, r9, the vector registers 0 to 5 and the mask
// registers 1 to 6; keeps rsi, rdi and the other general registers.
const uint8_t* EmitPlainRecord(x86::Emitter& out, uint32_t depth);

// What the code returns when the C++ must record.
constexpr int32_t kNotRecorded = 2;

} // namespace sim::recency_code
