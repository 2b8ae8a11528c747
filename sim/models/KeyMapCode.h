// The key map's search and takeover (KeyIndexMap::Find and Replace) as translated code does
// them, in the shared code of an associative table keyed by data address
// (LoadValuePredictionProbe), where most loads of a program with more hot addresses than
// entries find their address away from its home slot or take an entry over.
#pragma once

#include "sim/jit/X86Emitter.h"
#include "sim/models/KeyIndexMap.h"

#include <cstdint>
#include <vector>

namespace sim::key_map_code {

// home = the index of key's home slot, through temporary (home may be key).
void EmitHome(x86::Emitter& out, const KeyIndexMap& map, x86::Reg home, x86::Reg key,
              x86::Reg temporary);

// slot = the address of the slot at index, slots the address of the map's first.
void EmitSlot(x86::Emitter& out, x86::Reg slot, x86::Reg index, x86::Reg slots);

// With slot the address of the slot at index home, which does not hold key: slot = the address
// of the slot further along key's chain that holds it, or a jump added to absent. Changes home.
void EmitChainSearch(x86::Emitter& out, const KeyIndexMap& map, x86::Reg key, x86::Reg home,
                     x86::Reg slots, x86::Reg slot, std::vector<uint8_t*>& absent);

// Replace(r9, rsi): the key with index r9 gives way to the key in rsi, absent from the map.
// Keeps r9 and rsi; uses rax, rcx, rdx, rdi, r8, r10 and r11.
void EmitReplace(x86::Emitter& out, const KeyIndexMap& map);

} // namespace sim::key_map_code
