#include "sim/models/RecencyCode.h"

#include "sim/models/RecencySlots.h"
#include "sim/models/ValueHistory.h"

#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

namespace sim::recency_code {

using namespace x86;

namespace {

// Vector registers: the new stamp and the value in every lane, the block's values and stamps
// (up to two registers of 8 lanes each), the lowest stamp and a turned copy of it.
constexpr uint8_t kStamp = 0, kValue = 1, kLow = 2, kHigh = 3, kStampsLow = 4, kStampsHigh = 5,
                  kLowest = 6, kTurned = 7;
// Mask registers: the held slots (and the upper 8), the slot that holds the value (and the
// upper 8), the slot a new value takes (and the upper 8), any slot that holds the value.
constexpr uint8_t kHeld = 3, kHeldHigh = 4, kMatch = 1, kMatchHigh = 2, kSlot = 5, kSlotHigh = 6,
                  kAny = 7;

// The vector width (EVEX.L'L) of a register that covers `slots` words, at most 8 of them.
uint8_t WidthOf(uint32_t slots) {
    return slots == 2 ? 0 : slots == 4 ? 1 : 2;
}

const int32_t kFront = Field(offsetof(ValueHistory, front));
const int32_t kBlock = Field(offsetof(ValueHistory, block));
const int32_t kSize = Field(offsetof(ValueHistory, size));
const int32_t kCapacity = Field(offsetof(ValueHistory, capacity));
const int32_t kClock = Field(offsetof(ValueHistory, clock));

// One shape of history: a block of `slots` slots, its size known here (size) or in r9 (0).
struct Shape {
    uint32_t slots;
    uint32_t size;
    uint32_t depth;
    uint8_t Width() const { return WidthOf(slots); }
    bool Split() const { return slots > 8; }
    int32_t Stamps() const { return static_cast<int32_t>(8 * slots); }
};

// kHeld: the held slots; and where the size is not known here, kSlot: the slot past them.
void EmitLanes(Emitter& out, const Shape& shape) {
    if (shape.size != 0) {
        out.MovImm(RAX, (uint64_t{1} << shape.size) - 1);
    } else {
        out.MovRegReg(RCX, R9, false);
        out.MovImm(RAX, 1);
        out.ShiftCl(kShl, RAX, false);
        out.KmovwFromReg(kSlot, RAX);
        out.AluRegImm(kSub, RAX, 1, false);
    }
    out.KmovwFromReg(kHeld, RAX);
}

// The block's values compared with the value (kMatch, kMatchHigh; kAny both) and its stamps
// loaded: loads of the whole registers the record stores, so that the next record's loads take
// what this one stores straight from it.
void EmitCompare(Emitter& out, const Shape& shape) {
    const uint8_t width = shape.Width();
    out.MovRegMem(RCX, RSI, kBlock);
    out.VpbroadcastqFromReg(kValue, RDI, width);
    out.Vmovdqu64Load(kLow, RCX, 0, width);
    out.Vpcmpeqq(kMatch, kHeld, kLow, kValue, width);
    out.Vmovdqu64Load(kStampsLow, RCX, shape.Stamps(), width);
    if (!shape.Split())
        return;
    out.Vmovdqu64Load(kHigh, RCX, 64, width);
    out.Kshiftrw(kHeldHigh, kHeld, 8);
    out.Vpcmpeqq(kMatchHigh, kHeldHigh, kHigh, kValue, width);
    out.Vmovdqu64Load(kStampsHigh, RCX, shape.Stamps() + 64, width);
    out.Kunpckbw(kAny, kMatchHigh, kMatch);
}

// rax the stamp the record gives, the history's clock + 1; to `renumber` (nothing stored) when
// that would be kUnused, which the model's C++ renumbers first.
void EmitNextStamp(Emitter& out, std::vector<uint8_t*>& renumber) {
    out.MovRegMem(RAX, RSI, kClock);
    out.AluRegImm(kAdd, RAX, 1);
    out.AluRegImm(kCmp, RAX, -1); // kUnused
    renumber.push_back(out.Jcc(E));
}

// The lanes of mask (and maskHigh) of the block's registers take `from`, and the registers are
// stored whole.
void EmitStoreLanes(Emitter& out, const Shape& shape, uint8_t mask, uint8_t maskHigh, uint8_t low,
                    uint8_t high, uint8_t from, int32_t at) {
    const uint8_t width = shape.Width();
    out.Vmovdqa64Merge(low, mask, from, width);
    out.Vmovdqu64Store(RCX, at, low, width);
    if (!shape.Split())
        return;
    out.Vmovdqa64Merge(high, maskHigh, from, width);
    out.Vmovdqu64Store(RCX, at + 64, high, width);
}

// The clock and the front updated, eax whether the value was found, and back.
void EmitFinish(Emitter& out, bool found) {
    out.MovMemReg(RSI, kClock, RAX);
    out.MovMemReg(RSI, kFront, RDI);
    out.MovImm(RAX, found ? 1 : 0);
    out.Vzeroupper();
    out.Ret();
}

// kSlot (and kSlotHigh): the slot of the lowest stamp, the unused slots' kUnused above all.
void EmitOldest(Emitter& out, const Shape& shape) {
    const uint8_t width = shape.Width();
    uint8_t lowest = kStampsLow;
    if (shape.Split()) {
        out.Vpminuq(kLowest, kStampsLow, kStampsHigh, width);
        lowest = kLowest;
    }
    for (uint32_t turn = (shape.slots > 8 ? 8 : shape.slots) / 2; turn >= 1; turn /= 2) {
        out.Valignq(kTurned, lowest, lowest, static_cast<uint8_t>(turn), width);
        out.Vpminuq(kLowest, lowest, kTurned, width);
        lowest = kLowest;
    }
    out.Vpcmpeqq(kSlot, 0, kStampsLow, kLowest, width);
    if (shape.Split())
        out.Vpcmpeqq(kSlotHigh, 0, kStampsHigh, kLowest, width);
}

// The record in one shape: a hit writes its stamp; a miss writes the value and its stamp into
// the slot past the held ones, or over the oldest when the history is full, or, when the block
// has no free slot for a history that may grow, goes to `grow` with nothing stored.
void EmitShapeRecord(Emitter& out, const Shape& shape, std::vector<uint8_t*>& grow) {
    EmitLanes(out, shape);
    EmitCompare(out, shape);
    EmitNextStamp(out, grow);
    out.VpbroadcastqFromReg(kStamp, RAX, shape.Width());
    const uint8_t any = shape.Split() ? kAny : kMatch;
    out.Kortestw(any, any);
    uint8_t* const miss = out.Jcc(E);
    EmitStoreLanes(out, shape, kMatch, kMatchHigh, kStampsLow, kStampsHigh, kStamp, shape.Stamps());
    EmitFinish(out, true);

    Emitter::Patch(miss, out.Here());
    uint8_t* full = nullptr;
    if (shape.size == 0) {
        out.AluRegImm(kCmp, R9, static_cast<int32_t>(shape.depth), false);
        full = out.Jcc(E);
        out.AluRegImm(kCmp, R9, static_cast<int32_t>(shape.slots), false);
        grow.push_back(out.Jcc(E));
        if (shape.Split())
            out.Kshiftrw(kSlotHigh, kSlot, 8);
        out.AluRegImm(kAdd, R9, 1, false);
        out.MovMem32Reg(RSI, kSize, R9);
        uint8_t* const taken = out.Jmp();
        Emitter::Patch(full, out.Here());
        EmitOldest(out, shape);
        Emitter::Patch(taken, out.Here());
    } else {
        EmitOldest(out, shape);
    }
    EmitStoreLanes(out, shape, kSlot, kSlotHigh, kLow, kHigh, kValue, 0);
    EmitStoreLanes(out, shape, kSlot, kSlotHigh, kStampsLow, kStampsHigh, kStamp, shape.Stamps());
    EmitFinish(out, false);
}

} // namespace

bool Available(uint32_t depth) {
#if defined(__x86_64__)
    return depth >= 2 && depth <= ValueHistory::kPlainValues &&
           recency_slots::kRecord == &recency_slots::RecordAvx512;
#else
    (void)depth;
    return false;
#endif
}

// A history of 2 values or more is recorded here as ValueHistory::RecordInSlots does, unless
// its block must grow to take the value, or its clock must be renumbered: the model's C++ does
// that record, as it does those of histories of fewer values. The block's slots pick the
// vector width. The commonest history, a full one in the block it grew to, is told by one
// compare (size and capacity lie side by side) and recorded with its masks known here.
const uint8_t* EmitPlainRecord(Emitter& out, uint32_t depth) {
    static_assert(offsetof(ValueHistory, capacity) == offsetof(ValueHistory, size) + 4);
    const uint32_t grownTo = std::bit_ceil(depth);
    const uint8_t* const code = out.Here();
    std::vector<uint8_t*> grow, declines;
    out.MovImm(RAX, depth | uint64_t{2 * grownTo} << 32);
    out.AluRegMem(kCmp, RAX, RSI, kSize);
    uint8_t* const other = out.Jcc(NE);
    EmitShapeRecord(out, {grownTo, depth, depth}, grow);

    Emitter::Patch(other, out.Here());
    out.MovReg32Mem(RAX, RSI, kSize);
    out.AluRegImm(kCmp, RAX, 2, false);
    declines.push_back(out.Jcc(B));
    out.MovRegReg(R9, RAX, false);
    out.MovReg32Mem(RCX, RSI, kCapacity);
    std::vector<std::pair<uint32_t, uint8_t*>> shapes;
    for (uint32_t slots = 2; slots <= grownTo; slots *= 2) {
        out.AluRegImm(kCmp, RCX, static_cast<int32_t>(2 * slots), false);
        shapes.emplace_back(slots, out.Jcc(E));
    }
    declines.push_back(out.Jmp());
    for (const auto& [slots, to] : shapes) {
        Emitter::Patch(to, out.Here());
        EmitShapeRecord(out, {slots, 0, depth}, grow);
    }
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
