#include "sim/models/TableCode.h"

#include "sim/interp/CodeCache.h"
#include "sim/models/KeyIndexMap.h"
#include "sim/models/KeyNotes.h"

#include <cstddef>

namespace sim::table_code {

using namespace x86;

namespace {

// The key map's multiplier, where translated code can multiply by it.
constexpr uint64_t kKeyMultiplier = KeyIndexMap::kMultiplier;

} // namespace

void EmitIndexOfInstruction(ProbeSite& site, std::vector<uint8_t*>& toHook) {
    Emitter& out = site.Out();
    out.MovImm(RDI,
               reinterpret_cast<uint64_t>(&CodeCache::ModelWord(site.Instruction(), site.Pc())));
    out.MovReg32Mem(RAX, RDI, 0);
    out.TestReg32(RAX, RAX);
    toHook.push_back(out.Jcc(E));
    out.AluRegImm(kAdd, RAX, -1, false);
}

void EmitIndexOfAddress(ProbeSite& site, const KeyIndexMap& keys) {
    using Slot = KeyIndexMap::Slot;
    static_assert(sizeof(Slot) == 16);
    Emitter& out = site.Out();
    out.MovRegReg(RAX, site.Address());
    out.MovImm(RCX, reinterpret_cast<uint64_t>(&kKeyMultiplier));
    out.ImulRegMem(RAX, RCX, 0);
    out.ShiftImm(kShr, RAX, static_cast<uint8_t>(keys.HomeShift()));
    out.ShiftImm(kShl, RAX, 4);
    out.MovImm(RCX, reinterpret_cast<uint64_t>(keys.Slots()));
    out.AluRegReg(kAdd, RAX, RCX);
    out.MovReg32Mem(RAX, RAX, static_cast<int32_t>(offsetof(Slot, index)));
}

void EmitKeyCheck(ProbeSite& site, bool byAddress, const void* entries, int32_t entrySize,
                  int32_t keyOffset, std::vector<uint8_t*>& toHook) {
    Emitter& out = site.Out();
    out.MovRegReg(R9, RAX);
    out.ImulRegRegImm(RDI, RAX, entrySize);
    out.MovImm(RCX, reinterpret_cast<uint64_t>(entries));
    out.AluRegReg(kAdd, RDI, RCX);
    if (byAddress) {
        out.AluRegMem(kCmp, site.Address(), RDI, keyOffset);
    } else {
        out.MovImm(RCX, site.Pc());
        out.AluRegMem(kCmp, RCX, RDI, keyOffset);
    }
    toHook.push_back(out.Jcc(NE)); // another key took the entry over
}

void EmitSharedCallOut(Emitter& out, const void* function, void* model, uint64_t* registerHome) {
    out.AluRegImm(kSub, RSP, 8);
    out.MovImm(RDI, reinterpret_cast<uint64_t>(model));
    EmitCall(out, function, registerHome);
    out.AluRegImm(kAdd, RSP, 8);
}

void EmitElement(Emitter& out, Reg to, Reg index, const void* base, uint8_t shift,
                 Reg temporary) {
    if (to != index)
        out.MovRegReg(to, index);
    out.ShiftImm(kShl, to, shift);
    out.MovImm(temporary, reinterpret_cast<uint64_t>(base));
    out.AluRegReg(kAdd, to, temporary);
}

uint64_t Reciprocal(uint64_t divisor) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(1) << 64) / divisor);
}

// With k the shifted key and M = floor(2^64 / d), q = floor(k * M / 2^64) is floor(k / d) or
// one less (k * M / 2^64 falls short of k / d by less than k / 2^64 < 1), so k - q * d is
// below 2 * d, and one subtraction of d, kept when it does not go below 0, is the remainder.
// The subtraction is kept by a mask rather than a branch: the keys are data addresses.
void EmitRemainder(Emitter& out, Reg to, Reg key, uint8_t shift, uint32_t divisor,
                   const uint64_t* reciprocal) {
    const auto d = static_cast<int32_t>(divisor);
    out.MovRegReg(R10, RDX);
    out.MovRegReg(RAX, key);
    out.ShiftImm(kShr, RAX, shift);
    out.MovRegReg(to, RAX);
    out.MovImm(RCX, reinterpret_cast<uint64_t>(reciprocal));
    out.WideMultiplyMem(false, RCX, 0); // rdx = q
    out.ImulRegRegImm(RDX, RDX, d);
    out.AluRegReg(kSub, to, RDX); // k - q * d, below 2 * d
    out.MovRegReg(RDX, R10);
    out.AluRegImm(kSub, to, d);
    out.MovRegReg(RCX, to);
    out.ShiftImm(kSar, RCX, 63); // all ones when to went below 0
    out.AluRegImm(kAnd, RCX, d);
    out.AluRegReg(kAdd, to, RCX);
}

void EmitKeyNote(Emitter& out, KeyNotes& notes, Reg index) {
    out.MovImm(R10, reinterpret_cast<uint64_t>(notes.CountHome()));
    out.MovRegMem(R11, R10, 0);
    out.AluRegImm(kCmp, R11, static_cast<int32_t>(notes.Room()));
    uint8_t* logFull = out.Jcc(AE);
    EmitElement(out, R11, R11, notes.Log(), 2, R8);
    out.MovMem32Reg(R11, 0, index);
    Emitter::Patch(logFull, out.Here());
    out.AluMemImm(kAdd, R10, 0, 1);
}

} // namespace sim::table_code
