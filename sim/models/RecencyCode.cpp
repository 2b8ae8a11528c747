#include "sim/models/RecencyCode.h"

#include "sim/models/RecencyList.h"
#include "sim/models/ValueHistory.h"

#include <bit>
#include <cstddef>

namespace sim::recency_code {

using namespace x86;

namespace {

constexpr int32_t Field(size_t offset) {
    return static_cast<int32_t>(offset);
}

// One compare tells a full history in a block of the size it grew to: size and capacity lie
// side by side.
static_assert(offsetof(ValueHistory, capacity) == offsetof(ValueHistory, size) + 4);

// Vector registers: the old front and the value in every lane, the block's words (up to two
// registers of 8 lanes) and the same shifted up a lane.
constexpr uint8_t kFront = 0, kValue = 1, kLow = 2, kHigh = 3, kShiftedLow = 4, kShiftedHigh = 5;
// Mask registers: the lanes of the shifted list that hold the list (and the upper 8 of them),
// the lanes that hold the value (and the upper 8), all lanes, the lanes that take the shift.
constexpr uint8_t kHeld = 3, kHeldHigh = 4, kMatch = 1, kMatchHigh = 2, kAll = 5, kMoved = 6;

// The vector width (EVEX.L'L) whose lanes cover a block of capacity words, at most 8 of them.
uint8_t WidthOf(uint32_t capacity) {
    return capacity == 2 ? 0 : capacity == 4 ? 1 : 2;
}

// kMatch: the lanes of the list shifted up a lane (the old front in lane 0) that hold the
// value, among the count values the list holds; block's words in kLow (and kHigh).
void EmitCompare(Emitter& out, uint32_t count, uint32_t capacity) {
    const uint8_t width = WidthOf(capacity);
    const uint8_t lanes = capacity < 8 ? static_cast<uint8_t>(capacity) : 8;
    out.MovImm(RAX, (uint64_t{2} << count) - 2);
    out.KmovwFromReg(kHeld, RAX);
    out.Vmovdqu64Load(kLow, RCX, 0, width);
    out.Valignq(kShiftedLow, kLow, kFront, lanes - 1, width);
    out.Vpcmpeqq(kMatch, kHeld, kShiftedLow, kValue, width);
    if (capacity <= 8)
        return;
    out.Vmovdqu64Load(kHigh, RCX, 64, width);
    out.Valignq(kShiftedHigh, kHigh, kLow, 7, width);
    out.Kshiftrw(kHeldHigh, kHeld, 8);
    out.Vpcmpeqq(kMatchHigh, kHeldHigh, kShiftedHigh, kValue, width);
    out.Kunpckbw(kMatch, kMatchHigh, kMatch);
}

// The lanes up to the value's (all of them when it is not there: match - 1) take the shifted
// list, the others keep the list's, and the whole block is stored back, as the C++ kernel does.
void EmitMove(Emitter& out, uint32_t capacity) {
    const uint8_t width = WidthOf(capacity);
    out.Kxnorw(kAll, kAll, kAll);
    out.Kaddw(kMoved, kMatch, kAll);
    out.Vmovdqa64Merge(kLow, kMoved, kShiftedLow, width);
    out.Vmovdqu64Store(RCX, 0, kLow, width);
    if (capacity <= 8)
        return;
    out.Kshiftrw(kMoved, kMoved, 8);
    out.Vmovdqa64Merge(kHigh, kMoved, kShiftedHigh, width);
    out.Vmovdqu64Store(RCX, 64, kHigh, width);
}

} // namespace

bool Available(uint32_t depth) {
#if defined(__x86_64__)
    return depth >= 2 && depth <= ValueHistory::kPlainValues &&
           recency_list::kPromote == &recency_list::PromoteAvx512;
#else
    (void)depth;
    return false;
#endif
}

const uint8_t* EmitFullRecord(Emitter& out, uint32_t depth) {
    const uint32_t capacity = std::bit_ceil(depth);
    const uint8_t width = WidthOf(capacity);
    const uint8_t* const code = out.Here();
    out.MovImm(RAX, depth | uint64_t{capacity} << 32);
    out.AluRegMem(kCmp, RAX, RSI, Field(offsetof(ValueHistory, size)));
    uint8_t* const other = out.Jcc(NE);
    out.MovRegMem(RCX, RSI, Field(offsetof(ValueHistory, block)));
    out.MovRegMem(RAX, RSI, Field(offsetof(ValueHistory, front)));
    out.MovMemReg(RSI, Field(offsetof(ValueHistory, front)), RDI);
    out.VpbroadcastqFromReg(kFront, RAX, width);
    out.VpbroadcastqFromReg(kValue, RDI, width);
    EmitCompare(out, depth - 1, capacity);
    EmitMove(out, capacity);
    out.AluRegReg(kXor, RAX, RAX, false);
    out.Kortestw(kMatch, kMatch);
    out.SetCond(NE, RAX);
    out.Vzeroupper();
    out.Ret();
    Emitter::Patch(other, out.Here());
    out.MovImm(RAX, kNotRecorded);
    out.Ret();
    return code;
}

} // namespace sim::recency_code
