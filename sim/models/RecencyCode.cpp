#include "sim/models/RecencyCode.h"

#include "sim/models/RecencyList.h"
#include "sim/models/ValueHistory.h"

#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

namespace sim::recency_code {

using namespace x86;

namespace {

// Vector registers: the old front and the value in every lane, the block's words (up to two
// registers of 8 lanes) and the same shifted up a lane.
constexpr uint8_t kFront = 0, kValue = 1, kLow = 2, kHigh = 3, kShiftedLow = 4, kShiftedHigh = 5;
// Mask registers: the lanes of the block that hold the list (and the upper 8 of them),
// the lanes that hold the value (and the upper 8), all lanes, the lanes that take the shift.
constexpr uint8_t kHeld = 3, kHeldHigh = 4, kMatch = 1, kMatchHigh = 2, kAll = 5, kMoved = 6;

// The vector width (EVEX.L'L) whose lanes cover a block of capacity words, at most 8 of them.
uint8_t WidthOf(uint32_t capacity) {
    return capacity == 2 ? 0 : capacity == 4 ? 1 : 2;
}

// kMatch: the lanes of the list that hold the value, among those of its values (kHeld), the
// block's words in kLow (and kHigh); then the list shifted up a lane, the old front in lane 0,
// in kShiftedLow (and kShiftedHigh). The compare reads the list as loaded, so that the shift is
// not on the way from one record's store to the next record's.
void EmitCompare(Emitter& out, uint32_t capacity) {
    const uint8_t width = WidthOf(capacity);
    const uint8_t lanes = capacity < 8 ? static_cast<uint8_t>(capacity) : 8;
    out.Vmovdqu64Load(kLow, RCX, 0, width);
    out.Vpcmpeqq(kMatch, kHeld, kLow, kValue, width);
    if (capacity > 8) {
        out.Vmovdqu64Load(kHigh, RCX, 64, width);
        out.Kshiftrw(kHeldHigh, kHeld, 8);
        out.Vpcmpeqq(kMatchHigh, kHeldHigh, kHigh, kValue, width);
        out.Kunpckbw(kMatch, kMatchHigh, kMatch);
        out.Valignq(kShiftedHigh, kHigh, kLow, 7, width);
    }
    out.Valignq(kShiftedLow, kLow, kFront, lanes - 1, width);
}

// The lanes up to the value's (all of them when it is not there: match ^ (match - 1)) take the
// shifted list, the others keep the list's, and the whole block is stored back, as the C++
// kernel does: a growing history's least recent value lands in the word past its list.
void EmitMove(Emitter& out, uint32_t capacity) {
    const uint8_t width = WidthOf(capacity);
    out.Kxnorw(kAll, kAll, kAll);
    out.Kaddw(kMoved, kMatch, kAll);
    out.Kxorw(kMoved, kMoved, kMatch);
    out.Vmovdqa64Merge(kLow, kMoved, kShiftedLow, width);
    out.Vmovdqu64Store(RCX, 0, kLow, width);
    if (capacity <= 8)
        return;
    out.Kshiftrw(kMoved, kMoved, 8);
    out.Vmovdqa64Merge(kHigh, kMoved, kShiftedHigh, width);
    out.Vmovdqu64Store(RCX, 64, kHigh, width);
}

// The held lanes, those of a history's size - 1 older values, in kHeld: size known here, or
// (0) in eax.
void EmitHeldLanes(Emitter& out, uint32_t size) {
    if (size != 0) {
        out.MovImm(RAX, (uint64_t{1} << (size - 1)) - 1);
    } else {
        out.MovRegReg(RCX, RAX, false);
        out.MovImm(RAX, 1);
        out.ShiftCl(kShl, RAX, false);
        out.AluRegImm(kSub, RAX, 2, false);
        out.ShiftImm(kShr, RAX, 1, false);
    }
    out.KmovwFromReg(kHeld, RAX);
}

// The record in a block of capacity words, the held lanes in kHeld: the block and the front
// updated, and eax whether the value was found. Where the block may have no room for another
// value (fillsBlock, with r9 the size), a value not found goes to `grow` first, nothing
// stored, with the vector registers still to be cleared.
void EmitBlockRecord(Emitter& out, uint32_t capacity, bool fillsBlock,
                     std::vector<uint8_t*>& grow) {
    const uint8_t width = WidthOf(capacity);
    out.MovRegMem(RCX, RSI, Field(offsetof(ValueHistory, block)));
    out.MovRegMem(RAX, RSI, Field(offsetof(ValueHistory, front)));
    out.VpbroadcastqFromReg(kValue, RDI, width);
    out.VpbroadcastqFromReg(kFront, RAX, width);
    EmitCompare(out, capacity);
    if (fillsBlock) {
        out.AluRegImm(kCmp, R9, static_cast<int32_t>(capacity), false);
        uint8_t* const room = out.JccShort(NE);
        out.Kortestw(kMatch, kMatch);
        grow.push_back(out.Jcc(E));
        Emitter::PatchShort(room, out.Here());
    }
    EmitMove(out, capacity);
    out.MovMemReg(RSI, Field(offsetof(ValueHistory, front)), RDI);
    out.AluRegReg(kXor, RAX, RAX, false);
    out.Kortestw(kMatch, kMatch);
    out.SetCond(NE, RAX);
    out.Vzeroupper();
}

// A history not yet full (r9 its size) that did not hold the value holds one more now.
void EmitGrowth(Emitter& out, uint32_t depth) {
    out.AluRegImm(kCmp, R9, static_cast<int32_t>(depth), false);
    uint8_t* const full = out.JccShort(E);
    out.MovRegReg(RCX, R9, false);
    out.AluRegImm(kAdd, RCX, 1, false);
    out.AluRegReg(kSub, RCX, RAX, false);
    out.MovMem32Reg(RSI, Field(offsetof(ValueHistory, size)), RCX);
    Emitter::PatchShort(full, out.Here());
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

// A history of 2 values or more is recorded here as ValueHistory::RecordSlow and
// RecordGrowingPlain do, unless it is not full, its block has no room for another value and
// the value is not there: then its block must grow, and the model's C++ does that record, as
// it does those of histories of fewer values. The block's size picks the vector width. The
// commonest history, a full one in the block it grew to, is told by one compare (size and
// capacity lie side by side) and recorded with its masks known here.
const uint8_t* EmitPlainRecord(Emitter& out, uint32_t depth) {
    static_assert(offsetof(ValueHistory, capacity) == offsetof(ValueHistory, size) + 4);
    const int32_t size = Field(offsetof(ValueHistory, size));
    const int32_t capacity = Field(offsetof(ValueHistory, capacity));
    const uint32_t grownTo = std::bit_ceil(depth);
    const uint8_t* const code = out.Here();
    std::vector<uint8_t*> grow, declines;
    out.MovImm(RAX, depth | uint64_t{grownTo} << 32);
    out.AluRegMem(kCmp, RAX, RSI, size);
    uint8_t* const other = out.Jcc(NE);
    EmitHeldLanes(out, depth);
    EmitBlockRecord(out, grownTo, false, grow);
    out.Ret();

    Emitter::Patch(other, out.Here());
    out.MovReg32Mem(RAX, RSI, size);
    out.AluRegImm(kCmp, RAX, 2, false);
    declines.push_back(out.Jcc(B));
    out.MovRegReg(R9, RAX, false);
    out.MovReg32Mem(RCX, RSI, capacity);
    std::vector<std::pair<uint32_t, uint8_t*>> blocks;
    for (uint32_t words = 2; words <= grownTo; words *= 2) {
        out.AluRegImm(kCmp, RCX, static_cast<int32_t>(words), false);
        blocks.emplace_back(words, out.Jcc(E));
    }
    declines.push_back(out.Jmp());
    std::vector<uint8_t*> recorded;
    for (const auto& [words, to] : blocks) {
        Emitter::Patch(to, out.Here());
        EmitHeldLanes(out, 0);
        EmitBlockRecord(out, words, words < depth, grow);
        recorded.push_back(out.Jmp());
    }
    for (uint8_t* to : recorded)
        Emitter::Patch(to, out.Here());
    EmitGrowth(out, depth);
    out.Ret();
    for (uint8_t* to : grow)
        Emitter::Patch(to, out.Here());
    out.Vzeroupper();
    for (uint8_t* to : declines)
        Emitter::Patch(to, out.Here());
    out.MovImm(RAX, kNotRecorded);
    out.Ret();
    return code;
}

} // namespace sim::recency_code
