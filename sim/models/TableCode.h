// The inline code of sim-zemlo's fully associative tables, which its models' probes share: a
// load finds its entry without the key map's search. The code cache's word for the load (keyed
// by instruction), or the key map's home slot for its data address (keyed by data address),
// names a candidate entry; the candidate's own key then says whether it is the load's. Any
// other load goes to the model's hook, whose search finds or allocates its entry.
#pragma once

#include "sim/jit/ModelProbe.h"

#include <cstdint>
#include <vector>

namespace sim {

class KeyIndexMap;
class KeyNotes;

namespace table_code {

// eax = the entry's index that the code cache's word for site's load names (the word holds it
// plus one), or a jump to toHook when it names none. Uses rdi.
void EmitIndexOfInstruction(ProbeSite& site, std::vector<uint8_t*>& toHook);

// eax = the index in keys' home slot for site's data address: the address's entry when the
// slot is the address's. Another key's index, or a free slot's 0, leads to an entry whose key
// is not the address's, so the slot's own key need not be compared. Uses rcx; site's address
// must be in neither rax nor rcx.
void EmitIndexOfAddress(ProbeSite& site, const KeyIndexMap& keys);

// r9 = eax, rdi = entries + eax * entrySize, and a jump to toHook unless the key at
// rdi + keyOffset is the load's own (its data address when byAddress, else its pc). Uses rcx.
void EmitKeyCheck(ProbeSite& site, bool byAddress, const void* entries, int32_t entrySize,
                  int32_t keyOffset, std::vector<uint8_t*>& toHook);

// Calls function(model, rsi, rdx, rcx) from a model's shared code (ModelProbe::EmitSharedCode),
// which its site's call left 8 bytes off the 16-byte alignment a call needs; registerHome as
// EmitCall takes it.
void EmitSharedCallOut(x86::Emitter& out, const void* function, void* model,
                       uint64_t* registerHome);

// to = base + (index << shift), the address of an array's element in shared code, through
// temporary.
void EmitElement(x86::Emitter& out, x86::Reg to, x86::Reg index, const void* base,
                 uint8_t shift, x86::Reg temporary);

// floor(2^64 / divisor), for EmitRemainder, of a divisor from 3 to 2^31 that is not a power
// of two.
uint64_t Reciprocal(uint64_t divisor);

// to = (key >> shift) mod divisor, the entry of a direct-mapped table whose size is not a power
// of two, without a division: reciprocal points at Reciprocal(divisor). The value in rdx is
// kept (through r10). Uses rax, rcx and r10; to and key are neither of them nor rdx.
void EmitRemainder(x86::Emitter& out, x86::Reg to, x86::Reg key, uint8_t shift,
                   uint32_t divisor, const uint64_t* reciprocal);

// KeyNotes::Note(index), for a takeover in shared code: the index goes in the notes' log while
// there is room; the notes are counted anyway. Uses r8, r10 and r11.
void EmitKeyNote(x86::Emitter& out, KeyNotes& notes, x86::Reg index);

} // namespace table_code
} // namespace sim
