// A small x86-64 machine-code writer: exactly the instruction forms the block translator
// uses, each written by hand from the Intel manual's encoding tables. Memory operands are
// always [base + disp] or [base + index + disp]; the writer picks the short displacement
// where it fits and the SIB byte where the base register needs one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace sim::x86 {

enum Reg : uint8_t { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };
constexpr uint8_t kNoIndex = 0xFF;

// The displacement of a field of a structure (offsetof), as a memory operand takes it: the
// models' code reaches their tables and histories by field.
constexpr int32_t Field(size_t offset) {
    return static_cast<int32_t>(offset);
}

// Condition codes, as the low nibble of Jcc and SETcc.
enum Cond : uint8_t { O, NO, B, AE, E, NE, BE, A, S, NS, P, NP, L, GE, LE, G };

// The two-operand integer operations that share the 0x01/0x03 encoding pattern: the opcode
// of "op r64, r/m64" and the /digit of "op r/m64, imm".
struct AluOp {
    uint8_t regFromMem;
    uint8_t digit;
};
constexpr AluOp kAdd{0x03, 0}, kOr{0x0B, 1}, kAnd{0x23, 4}, kSub{0x2B, 5}, kXor{0x33, 6},
    kCmp{0x3B, 7};
// Shifts: the /digit of C1 (by immediate) and D3 (by cl).
enum ShiftOp : uint8_t { kShl = 4, kShr = 5, kSar = 7 };

class Emitter {
public:
    Emitter(uint8_t* begin, uint8_t* end) : p_(begin), end_(end) {}

    uint8_t* Here() const { return p_; }
    // False once the buffer ran out; what was written past its end was not written.
    bool Ok() const { return p_ <= end_; }

    void Byte(uint8_t b) {
        if (p_ < end_)
            *p_ = b;
        ++p_;
    }
    void Bytes(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            Byte(b);
    }
    void Imm32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    void Imm64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<uint8_t>(v >> (8 * i)));
    }

    // --- moves ---
    void MovRegMem(Reg dst, Reg base, int32_t disp) { Op(true, {0x8B}, dst, base, disp); }
    void MovMemReg(Reg base, int32_t disp, Reg src) { Op(true, {0x89}, src, base, disp); }
    void MovRegReg(Reg dst, Reg src, bool wide = true) { OpRR(wide, {0x8B}, dst, src); }
    void MovReg32Mem(Reg dst, Reg base, int32_t disp) { Op(false, {0x8B}, dst, base, disp); }
    void MovImm(Reg dst, uint64_t value) {
        if (value <= 0xFFFFFFFFu) { // mov r32, imm32 zero-extends
            Rex(false, 0, 0, dst);
            Byte(0xB8 + (dst & 7));
            Imm32(static_cast<int32_t>(value));
        } else if (static_cast<int64_t>(value) == static_cast<int32_t>(value)) {
            Rex(true, 0, 0, dst, true);
            Byte(0xC7);
            Byte(0xC0 | (dst & 7));
            Imm32(static_cast<int32_t>(value));
        } else {
            Rex(true, 0, 0, dst, true);
            Byte(0xB8 + (dst & 7));
            Imm64(value);
        }
    }
    void MovMemImm32(Reg base, int32_t disp, int32_t value) { // sign-extended to 64 bits
        Op(true, {0xC7}, 0, base, disp);
        Imm32(value);
    }
    void Lea(Reg dst, Reg base, int32_t disp) { Op(true, {0x8D}, dst, base, disp); }
    void MovzxByteMem(Reg dst, Reg base, int32_t disp) { Op(false, {0x0F, 0xB6}, dst, base, disp); }
    void MovMem8Reg(Reg base, int32_t disp, Reg src) { // src's low byte: spl..dil need a REX
        Rex(false, src, 0, base, src >= RSP && src <= RDI);
        Byte(0x88);
        ModRmMem(src, base, disp);
    }
    void MovMem32Imm(Reg base, int32_t disp, int32_t value) {
        Op(false, {0xC7}, 0, base, disp);
        Imm32(value);
    }
    void Movsxd(Reg dst, Reg src) { OpRR(true, {0x63}, dst, src); }
    // dst = base + index + disp, the flags untouched; index must not be rsp.
    void LeaIndexed(Reg dst, Reg base, Reg index, int32_t disp) {
        Rex(true, dst, index, base);
        Byte(0x8D);
        const bool small = disp >= -128 && disp <= 127;
        Byte(static_cast<uint8_t>((small ? 0x40 : 0x80) | ((dst & 7) << 3) | 4));
        Byte(static_cast<uint8_t>(((index & 7) << 3) | (base & 7)));
        if (small)
            Byte(static_cast<uint8_t>(disp));
        else
            Imm32(disp);
    }

    // Loads of 1, 2, 4 or 8 bytes from [base + index], sign- or zero-extended to 64 bits.
    void LoadIndexed(Reg dst, Reg base, Reg index, int size, bool signExtend) {
        switch (size) {
        case 1:
            OpIndexed(signExtend, {0x0F, static_cast<uint8_t>(signExtend ? 0xBE : 0xB6)}, dst, base,
                      index);
            break;
        case 2:
            OpIndexed(signExtend, {0x0F, static_cast<uint8_t>(signExtend ? 0xBF : 0xB7)}, dst, base,
                      index);
            break;
        case 4:
            if (signExtend)
                OpIndexed(true, {0x63}, dst, base, index);
            else
                OpIndexed(false, {0x8B}, dst, base, index);
            break;
        default:
            OpIndexed(true, {0x8B}, dst, base, index);
        }
    }
    // Stores the low size bytes of src to [base + index].
    void StoreIndexed(Reg base, Reg index, Reg src, int size) {
        switch (size) {
        case 1:
            OpIndexed(false, {0x88}, src, base, index, true);
            break;
        case 2:
            Byte(0x66);
            OpIndexed(false, {0x89}, src, base, index);
            break;
        case 4:
            OpIndexed(false, {0x89}, src, base, index);
            break;
        default:
            OpIndexed(true, {0x89}, src, base, index);
        }
    }

    // --- arithmetic ---
    void AluRegMem(AluOp op, Reg dst, Reg base, int32_t disp, bool wide = true) {
        Op(wide, {op.regFromMem}, dst, base, disp);
    }
    void AluRegReg(AluOp op, Reg dst, Reg src, bool wide = true) {
        OpRR(wide, {op.regFromMem}, dst, src);
    }
    void AluRegImm(AluOp op, Reg dst, int32_t imm, bool wide = true) {
        const bool small = imm >= -128 && imm <= 127;
        Rex(wide, 0, 0, dst);
        Byte(small ? 0x83 : 0x81);
        Byte(0xC0 | (op.digit << 3) | (dst & 7));
        if (small)
            Byte(static_cast<uint8_t>(imm));
        else
            Imm32(imm);
    }
    void AluMemImm(AluOp op, Reg base, int32_t disp, int32_t imm) {
        const bool small = imm >= -128 && imm <= 127;
        Op(true, {static_cast<uint8_t>(small ? 0x83 : 0x81)}, op.digit, base, disp);
        if (small)
            Byte(static_cast<uint8_t>(imm));
        else
            Imm32(imm);
    }
    void ShiftImm(ShiftOp op, Reg dst, uint8_t count, bool wide = true) {
        Rex(wide, 0, 0, dst);
        Bytes({0xC1, static_cast<uint8_t>(0xC0 | (op << 3) | (dst & 7)), count});
    }
    void ShiftCl(ShiftOp op, Reg dst, bool wide = true) {
        Rex(wide, 0, 0, dst);
        Bytes({0xD3, static_cast<uint8_t>(0xC0 | (op << 3) | (dst & 7))});
    }
    void ImulRegRegImm(Reg dst, Reg src, int32_t imm) { // dst = src * imm
        OpRR(true, {0x69}, dst, src);
        Imm32(imm);
    }
    void MovMem32Reg(Reg base, int32_t disp, Reg src) { Op(false, {0x89}, src, base, disp); }
    void ImulRegMem(Reg dst, Reg base, int32_t disp, bool wide = true) {
        Op(wide, {0x0F, 0xAF}, dst, base, disp);
    }
    // rdx:rax = rax * [base + disp], unsigned (mul) or signed (imul).
    void WideMultiplyMem(bool isSigned, Reg base, int32_t disp) {
        Op(true, {0xF7}, isSigned ? 5 : 4, base, disp);
    }
    void SetCond(Cond cc, Reg dst) { // dst's low byte; dst must be below RSP
        Bytes({0x0F, static_cast<uint8_t>(0x90 | cc), static_cast<uint8_t>(0xC0 | dst)});
    }
    void TestReg32(Reg a, Reg b) { OpRR(false, {0x85}, b, a); }
    void Neg(Reg dst) {
        Rex(true, 0, 0, dst);
        Bytes({0xF7, static_cast<uint8_t>(0xD8 | (dst & 7))});
    }

    // --- control ---
    // Returns the address of the 32-bit displacement, to be set by Patch.
    uint8_t* Jcc(Cond cc) {
        Bytes({0x0F, static_cast<uint8_t>(0x80 | cc)});
        uint8_t* at = p_;
        Imm32(0);
        return at;
    }
    uint8_t* Jmp() {
        Byte(0xE9);
        uint8_t* at = p_;
        Imm32(0);
        return at;
    }
    // Short forward jump over a few bytes: the displacement is set by PatchShort.
    uint8_t* JccShort(Cond cc) {
        Bytes({static_cast<uint8_t>(0x70 | cc), 0});
        return p_ - 1;
    }
    void JmpMem(Reg base, int32_t disp) { Op(false, {0xFF}, 4, base, disp); }
    // A direct call, for code in the same buffer (within 2 GiB): no register to load, and a
    // target the processor knows from the instruction itself.
    void Call(const void* target) {
        Byte(0xE8);
        Imm32(static_cast<int32_t>(static_cast<const uint8_t*>(target) - (p_ + 4)));
    }
    void CallReg(Reg target) {
        Rex(false, 0, 0, target);
        Bytes({0xFF, static_cast<uint8_t>(0xD0 | (target & 7))});
    }
    void Ret() { Byte(0xC3); }
    void Push(Reg r) {
        Rex(false, 0, 0, r);
        Byte(0x50 + (r & 7));
    }
    void Pop(Reg r) {
        Rex(false, 0, 0, r);
        Byte(0x58 + (r & 7));
    }
    void JmpReg(Reg target) {
        Rex(false, 0, 0, target);
        Bytes({0xFF, static_cast<uint8_t>(0xE0 | (target & 7))});
    }

    // Points the rel32 at `at` to target (also used to chain blocks after the fact).
    static void Patch(uint8_t* at, const uint8_t* target) {
        const int32_t rel = static_cast<int32_t>(target - (at + 4));
        std::memcpy(at, &rel, 4);
    }
    static void PatchShort(uint8_t* at, const uint8_t* target) {
        *at = static_cast<uint8_t>(target - (at + 1));
    }

    // --- scalar double precision on xmm registers ---
    void MovqXmmMem(uint8_t xmm, Reg base, int32_t disp) { SseOp(0xF3, 0x7E, xmm, base, disp); }
    void MovqMemXmm(Reg base, int32_t disp, uint8_t xmm) { SseOp(0x66, 0xD6, xmm, base, disp); }
    void SseArithMem(uint8_t opcode, uint8_t xmm, Reg base, int32_t disp) { // F2 0F opcode
        SseOp(0xF2, opcode, xmm, base, disp);
    }
    void UcomisdSelf(uint8_t xmm) { // xmm0..xmm7
        Bytes({0x66, 0x0F, 0x2E, static_cast<uint8_t>(0xC0 | xmm * 9)});
    }
    void MovqRegXmm(Reg dst, uint8_t xmm) { // 66 REX.W 0F 7E
        Byte(0x66);
        Rex(true, xmm, 0, dst, true);
        Bytes({0x0F, 0x7E, static_cast<uint8_t>(0xC0 | ((xmm & 7) << 3) | (dst & 7))});
    }
    void MovqXmmReg(uint8_t xmm, Reg src) { // 66 REX.W 0F 6E
        Byte(0x66);
        Rex(true, xmm, 0, src, true);
        Bytes({0x0F, 0x6E, static_cast<uint8_t>(0xC0 | ((xmm & 7) << 3) | (src & 7))});
    }

    // --- vectors of 64-bit lanes and mask registers (AVX-512: F, VL, BW, DQ) ---
    // Vector registers are numbered 0 to 15 and mask registers 0 to 7 (k0 masks nothing, so a
    // masked form takes k1 to k7). width: 0 for 128 bits, 1 for 256, 2 for 512 (EVEX.L'L).
    void Vmovdqu64Load(uint8_t dst, Reg base, int32_t disp, uint8_t width) {
        EvexMem(1, 2, dst, 0, base, disp, width, 0);
        Byte(0x6F);
        EvexModRmMem(dst, base, disp, 16 << width);
    }
    void Vmovdqu64Store(Reg base, int32_t disp, uint8_t src, uint8_t width) {
        EvexMem(1, 2, src, 0, base, disp, width, 0);
        Byte(0x7F);
        EvexModRmMem(src, base, disp, 16 << width);
    }
    // Every lane of dst = src.
    void VpbroadcastqFromReg(uint8_t dst, Reg src, uint8_t width) {
        EvexRegs(2, 1, dst, 0, src, width, 0);
        Bytes({0x7C, static_cast<uint8_t>(0xC0 | ((dst & 7) << 3) | (src & 7))});
    }
    // dst = the lanes of high:low from lane `lanes` of low on (valignq dst, high, low, lanes).
    void Valignq(uint8_t dst, uint8_t high, uint8_t low, uint8_t lanes, uint8_t width) {
        EvexRegs(3, 1, dst, high, low, width, 0);
        Bytes({0x03, static_cast<uint8_t>(0xC0 | ((dst & 7) << 3) | (low & 7)), lanes});
    }
    // Mask k: the lanes of a equal to b's, among those of mask (vpcmpeqq k{mask}, a, b).
    void Vpcmpeqq(uint8_t k, uint8_t mask, uint8_t a, uint8_t b, uint8_t width) {
        EvexRegs(2, 1, k, a, b, width, mask);
        Bytes({0x29, static_cast<uint8_t>(0xC0 | ((k & 7) << 3) | (b & 7))});
    }
    // dst's lanes of mask = src's, its others kept (vmovdqa64 dst{mask}, src).
    void Vmovdqa64Merge(uint8_t dst, uint8_t mask, uint8_t src, uint8_t width) {
        EvexRegs(1, 1, dst, 0, src, width, mask);
        Bytes({0x6F, static_cast<uint8_t>(0xC0 | ((dst & 7) << 3) | (src & 7))});
    }
    void KmovwFromReg(uint8_t k, Reg src) { Vex(1, 0, false, false, k, 0, src, 0x92); }
    void Kshiftrw(uint8_t dst, uint8_t src, uint8_t count) {
        Vex(3, 1, true, false, dst, 0, src, 0x30);
        Byte(count);
    }
    // dst = low's lowest 8 bits, then high's above them.
    void Kunpckbw(uint8_t dst, uint8_t high, uint8_t low) {
        Vex(1, 1, false, true, dst, high, low, 0x4B);
    }
    void Kxnorw(uint8_t dst, uint8_t a, uint8_t b) { Vex(1, 0, false, true, dst, a, b, 0x46); }
    void Kxorw(uint8_t dst, uint8_t a, uint8_t b) { Vex(1, 0, false, true, dst, a, b, 0x47); }
    void Kaddw(uint8_t dst, uint8_t a, uint8_t b) { Vex(1, 0, false, true, dst, a, b, 0x4A); }
    // ZF = whether a | b is all zero.
    void Kortestw(uint8_t a, uint8_t b) { Vex(1, 0, false, false, a, 0, b, 0x98); }
    // Clears the vector registers' upper halves, so that the legacy SSE code after them (the
    // FP translations, the C++ the engine calls) pays no penalty for their state.
    void Vzeroupper() { Bytes({0xC5, 0xF8, 0x77}); }

private:
    void Rex(bool wide, uint8_t reg, uint8_t index, uint8_t base, bool force = false) {
        const uint8_t rex = static_cast<uint8_t>(0x40 | (wide ? 8 : 0) | ((reg >> 3) & 1) << 2 |
                                                 ((index >> 3) & 1) << 1 | ((base >> 3) & 1));
        if (rex != 0x40 || force)
            Byte(rex);
    }
    // op reg, [base + disp]
    void Op(bool wide, std::initializer_list<uint8_t> opcode, uint8_t reg, Reg base, int32_t disp) {
        Rex(wide, reg, 0, base);
        for (uint8_t b : opcode)
            Byte(b);
        ModRmMem(reg, base, disp);
    }
    void OpRR(bool wide, std::initializer_list<uint8_t> opcode, uint8_t reg, Reg rm) {
        Rex(wide, reg, 0, rm);
        for (uint8_t b : opcode)
            Byte(b);
        Byte(static_cast<uint8_t>(0xC0 | ((reg & 7) << 3) | (rm & 7)));
    }
    // op reg, [base + index]; forceRex for byte registers spl..dil
    void OpIndexed(bool wide, std::initializer_list<uint8_t> opcode, uint8_t reg, Reg base,
                   Reg index, bool forceRex = false) {
        Rex(wide, reg, index, base, forceRex);
        for (uint8_t b : opcode)
            Byte(b);
        const bool needsDisp = (base & 7) == RBP; // rbp and r13 as base need a displacement
        Byte(static_cast<uint8_t>((needsDisp ? 0x40 : 0x00) | ((reg & 7) << 3) | 4));
        Byte(static_cast<uint8_t>(((index & 7) << 3) | (base & 7)));
        if (needsDisp)
            Byte(0);
    }
    void ModRmMem(uint8_t reg, Reg base, int32_t disp) {
        const bool small = disp >= -128 && disp <= 127;
        const bool noDisp = disp == 0 && (base & 7) != RBP;
        const uint8_t mod = noDisp ? 0x00 : small ? 0x40 : 0x80;
        Byte(static_cast<uint8_t>(mod | ((reg & 7) << 3) | (base & 7)));
        if ((base & 7) == RSP)
            Byte(0x24); // SIB: no index, base rsp or r12
        if (noDisp)
            return;
        if (small)
            Byte(static_cast<uint8_t>(disp));
        else
            Imm32(disp);
    }
    void SseOp(uint8_t prefix, uint8_t opcode, uint8_t xmm, Reg base, int32_t disp) {
        Byte(prefix);
        Rex(false, xmm, 0, base);
        Bytes({0x0F, opcode});
        ModRmMem(xmm, base, disp);
    }

    // A VEX prefix and opcode then ModRM with register operands: map 1 (0F) or 3 (0F3A); pp 0
    // (none) or 1 (66); vvvv the second source (0 when there is none, encoded as 1111). The
    // two-byte form where it can say the same, as assemblers pick it.
    void Vex(uint8_t map, uint8_t pp, bool w, bool l, uint8_t reg, uint8_t vvvv, uint8_t rm,
             uint8_t opcode) {
        const uint8_t tail =
            static_cast<uint8_t>((w ? 0x80 : 0) | ((~vvvv & 15) << 3) | (l ? 4 : 0) | pp);
        const uint8_t r = (reg >> 3) & 1, b = (rm >> 3) & 1;
        if (map == 1 && !w && !b) {
            Bytes({0xC5, static_cast<uint8_t>((r ? 0 : 0x80) | (tail & 0x7F))});
        } else {
            Bytes({0xC4, static_cast<uint8_t>((r ? 0 : 0x80) | 0x40 | (b ? 0 : 0x20) | map), tail});
        }
        Byte(opcode);
        Byte(static_cast<uint8_t>(0xC0 | ((reg & 7) << 3) | (rm & 7)));
    }
    // An EVEX prefix, W1: map 1 (0F), 2 (0F38) or 3 (0F3A); pp 1 (66) or 2 (F3); registers
    // below 16; mask the writemask (0: none).
    void Evex(uint8_t map, uint8_t pp, uint8_t reg, uint8_t vvvv, uint8_t rmHigh, uint8_t width,
              uint8_t mask) {
        Byte(0x62);
        Byte(static_cast<uint8_t>((reg & 8 ? 0 : 0x80) | 0x40 | (rmHigh ? 0 : 0x20) | 0x10 | map));
        Byte(static_cast<uint8_t>(0x80 | ((~vvvv & 15) << 3) | 4 | pp));
        Byte(static_cast<uint8_t>((width << 5) | 0x08 | (mask & 7)));
    }
    void EvexRegs(uint8_t map, uint8_t pp, uint8_t reg, uint8_t vvvv, uint8_t rm, uint8_t width,
                  uint8_t mask) {
        Evex(map, pp, reg, vvvv, (rm >> 3) & 1, width, mask);
    }
    void EvexMem(uint8_t map, uint8_t pp, uint8_t reg, uint8_t vvvv, Reg base, int32_t,
                 uint8_t width, uint8_t mask) {
        Evex(map, pp, reg, vvvv, (base >> 3) & 1, width, mask);
    }
    // [base + disp] after an EVEX opcode: a one-byte displacement counts in units of the
    // operand's size (N bytes), so it is used only for a multiple of N within 127 units.
    void EvexModRmMem(uint8_t reg, Reg base, int32_t disp, int32_t n) {
        const bool noDisp = disp == 0 && (base & 7) != RBP;
        const bool small = disp % n == 0 && disp / n >= -128 && disp / n <= 127;
        const uint8_t mod = noDisp ? 0x00 : small ? 0x40 : 0x80;
        Byte(static_cast<uint8_t>(mod | ((reg & 7) << 3) | (base & 7)));
        if ((base & 7) == RSP)
            Byte(0x24);
        if (noDisp)
            return;
        if (small)
            Byte(static_cast<uint8_t>(disp / n));
        else
            Imm32(disp);
    }

    uint8_t* p_;
    uint8_t* end_;
};

} // namespace sim::x86
