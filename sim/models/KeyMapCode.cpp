#include "sim/models/KeyMapCode.h"

#include <cstddef>

namespace sim::key_map_code {

using namespace x86;

namespace {

using Slot = KeyIndexMap::Slot;
static_assert(sizeof(Slot) == 16);
constexpr int32_t kIndex = static_cast<int32_t>(offsetof(Slot, index));

// index = (index + 1) & mask, the next slot of a chain.
void EmitNext(Emitter& out, const KeyIndexMap& map, Reg index) {
    out.AluRegImm(kAdd, index, 1);
    out.AluRegImm(kAnd, index, static_cast<int32_t>(map.Mask())); // -lvpt <= 2^24
}

// to = (from - less) & mask: how far less lies behind from along the ring of slots.
void EmitDistance(Emitter& out, const KeyIndexMap& map, Reg to, Reg from, Reg less) {
    out.MovRegReg(to, from);
    out.AluRegReg(kSub, to, less);
    out.AluRegImm(kAnd, to, static_cast<int32_t>(map.Mask()));
}

// positions[index] = the 32-bit slot index in position, through rdx and rdi.
void EmitPosition(Emitter& out, const KeyIndexMap& map, Reg index, Reg position) {
    out.MovRegReg(RDX, index);
    out.ShiftImm(kShl, RDX, 2);
    out.MovImm(RDI, reinterpret_cast<uint64_t>(map.Positions()));
    out.AluRegReg(kAdd, RDX, RDI);
    out.MovMem32Reg(RDX, 0, position);
}

} // namespace

void EmitHome(Emitter& out, const KeyIndexMap& map, Reg home, Reg key, Reg temporary) {
    if (home != key)
        out.MovRegReg(home, key);
    out.MovImm(temporary, reinterpret_cast<uint64_t>(&KeyIndexMap::kMultiplier));
    out.ImulRegMem(home, temporary, 0);
    out.ShiftImm(kShr, home, static_cast<uint8_t>(map.HomeShift()));
}

void EmitSlot(Emitter& out, Reg slot, Reg index, Reg slots) {
    out.MovRegReg(slot, index);
    out.ShiftImm(kShl, slot, 4);
    out.AluRegReg(kAdd, slot, slots);
}

void EmitChainSearch(Emitter& out, const KeyIndexMap& map, Reg key, Reg home, Reg slots, Reg slot,
                     std::vector<uint8_t*>& absent) {
    out.AluMemImm(kCmp, slot, 0, 0);
    absent.push_back(out.Jcc(E)); // a free home slot: no chain
    uint8_t* next = out.Here();
    EmitNext(out, map, home);
    EmitSlot(out, slot, home, slots);
    out.AluRegMem(kCmp, key, slot, 0);
    uint8_t* found = out.Jcc(E);
    out.AluMemImm(kCmp, slot, 0, 0);
    Emitter::Patch(out.Jcc(NE), next);
    absent.push_back(out.Jmp());
    Emitter::Patch(found, out.Here());
}

// EraseAt(positions[r9]), then Insert(rsi, r9), as KeyIndexMap does them.
void EmitReplace(Emitter& out, const KeyIndexMap& map) {
    const auto slots = reinterpret_cast<uint64_t>(map.Slots());
    // r10 = the hole, rcx = the slot after it along the chain, r8 = the slots.
    out.MovRegReg(RAX, R9);
    out.ShiftImm(kShl, RAX, 2);
    out.MovImm(R8, reinterpret_cast<uint64_t>(map.Positions()));
    out.AluRegReg(kAdd, RAX, R8);
    out.MovReg32Mem(R10, RAX, 0);
    out.MovImm(R8, slots);
    out.MovRegReg(RCX, R10);
    uint8_t* next = out.Here();
    EmitNext(out, map, RCX);
    EmitSlot(out, RAX, RCX, R8);
    out.MovRegMem(R11, RAX, 0);
    out.AluRegImm(kCmp, R11, 0);
    uint8_t* chainEnd = out.Jcc(E);
    // A key whose home lies between the hole and its slot stays; any other moves back into the
    // hole, which moves to its slot.
    EmitHome(out, map, R11, R11, RDX);
    EmitDistance(out, map, RDI, RCX, R11);
    EmitDistance(out, map, RDX, RCX, R10);
    out.AluRegReg(kCmp, RDI, RDX);
    Emitter::Patch(out.Jcc(B), next);
    EmitSlot(out, RDI, R10, R8);
    out.MovRegMem(RDX, RAX, 0);
    out.MovMemReg(RDI, 0, RDX);
    out.MovRegMem(RDX, RAX, kIndex);
    out.MovMemReg(RDI, kIndex, RDX);
    out.MovReg32Mem(R11, RAX, kIndex);
    EmitPosition(out, map, R11, R10);
    out.MovRegReg(R10, RCX);
    Emitter::Patch(out.Jmp(), next);
    Emitter::Patch(chainEnd, out.Here());
    EmitSlot(out, RDI, R10, R8);
    out.MovMemImm32(RDI, 0, 0);
    out.MovMemImm32(RDI, kIndex, 0);

    // The key at the end of its chain.
    EmitHome(out, map, RCX, RSI, RDX);
    uint8_t* probe = out.Here();
    EmitSlot(out, RAX, RCX, R8);
    out.AluMemImm(kCmp, RAX, 0, 0);
    uint8_t* free = out.Jcc(E);
    EmitNext(out, map, RCX);
    Emitter::Patch(out.Jmp(), probe);
    Emitter::Patch(free, out.Here());
    out.MovMemReg(RAX, 0, RSI);
    out.MovMem32Reg(RAX, kIndex, R9);
    EmitPosition(out, map, R9, RCX);
}

} // namespace sim::key_map_code
