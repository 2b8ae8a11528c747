// The x86-64 emitter's bytes against the GNU assembler's. Each row names the case it covers,
// the instruction as `as` reads it (Intel syntax) and the bytes `as` made of it; the bytes are
// checked in, and emitter-bytes-from-as.py beside this file assembles the rows again to check
// or rewrite them. Where `as` would pick another valid encoding than the emitter writes, the
// text carries the assembler's pseudo-prefix that selects the emitter's: {load} for the
// "reg, r/m" direction of register-to-register forms, {rex} for a REX prefix that adds no bit,
// {disp8}/{disp32} for a displacement or jump of that width.
#include "sim/jit/X86Emitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sim::x86 {
namespace {

// Checks the emitter's encodings row by row: each table groups related instruction forms, and each
// row pairs a callback that drives an Emitter with the exact hex text it must produce. One
// parameterized test runs each row into a scratch buffer prefilled with 0xCC, starting at the
// buffer's middle. It then formats everything between that start and the emitter's final position
// with Hex and compares the result with the row's string. Jump rows read Here() before or after
// writing a jump and patch its displacement in place, so position and patching are tested
// together. Two plain tests cover the buffer limit: a write that crosses it turns Ok false while
// Here() keeps counting and nothing is stored past the limit, and filling the buffer exactly keeps
// Ok true until one more byte is written.
struct EncodingRow {
    // Short label for the case; PrintTo shows it in parentheses after the assembly text whenever
    // gtest prints this parameter.
    const char* what;
    // Intel-syntax text with any pseudo-prefixes it needs; the test itself never parses it, so
    // this file does not catch a mismatch between this text and the emit callback, and PrintTo is
    // its only reader here.
    const char* assembly;
    // Compared as a whole string with Hex's output, so it must use lowercase two-digit pairs
    // separated by single spaces, with no leading or trailing space.
    const char* bytes; // as objdump prints them
    // A plain function pointer, so every row's lambda must be captureless. It receives an Emitter
    // positioned at the buffer's middle, and every byte up to the final Here() is compared, so it
    // must emit only the instruction under test. The jump rows show that patching bytes already
    // written does not move the position.
    void (*emit)(Emitter&);
};

// Found by argument-dependent lookup because it sits in the same namespace as EncodingRow; without
// it gtest would print each parameter as a raw byte dump of the struct, which says nothing about
// the case.
void PrintTo(const EncodingRow& row, std::ostream* os) {
    *os << row.assembly << " (" << row.what << ")";
}

// Renders [begin, end) as objdump-style hex, e.g. bytes 0x0f, 0x0b become "0f 0b"; begin must not
// lie past end, since the loop stops only when the two pointers are equal.
std::string Hex(const uint8_t* begin, const uint8_t* end) {
    std::string text;
    for (const uint8_t* p = begin; p != end; ++p) {
        // Room for one separating space, two hex digits and the terminator: " 0b" plus the NUL is
        // exactly four characters, so snprintf never truncates.
        char byte[4];
        // An empty text means this is the first byte, so no space goes before it; this works
        // because every pass appends at least two characters. %02x keeps the leading zero and
        // prints lowercase, matching the rows.
        std::snprintf(byte, sizeof byte, "%s%02x", text.empty() ? "" : " ", *p);
        text += byte;
    }
    return text;
}

// Raw bytes and immediates, the pieces every form is made of.
const EncodingRow kRaw[] = {
    {"one byte", ".byte 0x90", "90", [](Emitter& e) { e.Byte(0x90); }},
    {"bytes in order", ".byte 0x0f, 0x0b", "0f 0b",
     [](Emitter& e) {
         // The row expects the listed bytes in the listed order, unlike the Imm32 and Imm64 rows
         // below, which expect the value reversed into little-endian order.
         e.Bytes({0x0F, 0x0B});
     }},
    {"imm32 little-endian, two's complement", ".long -2", "fe ff ff ff",
     [](Emitter& e) { e.Imm32(-2); }},
    {"imm64 little-endian", ".quad 0x0102030405060708", "08 07 06 05 04 03 02 01",
     [](Emitter& e) { e.Imm64(0x0102030405060708); }},
};

// [base + disp] through MovRegMem: each exception in the ModRM and SIB rules, and the REX bits of
// both operands.
const EncodingRow kMemoryOperands[] = {
    {"no displacement", "mov rax, [rcx]", "48 8b 01", [](Emitter& e) { e.MovRegMem(RAX, RCX, 0); }},
    {"rsp as base takes a SIB byte", "mov rax, [rsp]", "48 8b 04 24",
     [](Emitter& e) { e.MovRegMem(RAX, RSP, 0); }},
    {"r12 as base takes a SIB byte", "mov rax, [r12]", "49 8b 04 24",
     [](Emitter& e) { e.MovRegMem(RAX, R12, 0); }},
    {"rbp as base takes a displacement of 0", "mov rax, [rbp]", "48 8b 45 00",
     [](Emitter& e) { e.MovRegMem(RAX, RBP, 0); }},
    {"r13 as base takes a displacement of 0", "mov rax, [r13]", "49 8b 45 00",
     [](Emitter& e) { e.MovRegMem(RAX, R13, 0); }},
    {"largest disp8", "mov rcx, [rdx+127]", "48 8b 4a 7f",
     [](Emitter& e) { e.MovRegMem(RCX, RDX, 127); }},
    {"smallest disp8", "mov rcx, [rdx-128]", "48 8b 4a 80",
     [](Emitter& e) { e.MovRegMem(RCX, RDX, -128); }},
    {"128 needs disp32", "mov rcx, [rdx+128]", "48 8b 8a 80 00 00 00",
     [](Emitter& e) { e.MovRegMem(RCX, RDX, 128); }},
    {"-129 needs disp32", "mov rcx, [rdx-129]", "48 8b 8a 7f ff ff ff",
     [](Emitter& e) { e.MovRegMem(RCX, RDX, -129); }},
    {"largest disp32", "mov r15, [r14+0x7fffffff]", "4d 8b be ff ff ff 7f",
     [](Emitter& e) { e.MovRegMem(R15, R14, 0x7FFFFFFF); }},
    {"smallest disp32", "mov r8, [rbx-0x80000000]", "4c 8b 83 00 00 00 80",
     [](Emitter& e) { e.MovRegMem(R8, RBX, INT32_MIN); }},
    {"rsp base with disp8", "mov rax, [rsp+8]", "48 8b 44 24 08",
     [](Emitter& e) { e.MovRegMem(RAX, RSP, 8); }},
    {"r12 base with disp32", "mov rax, [r12+0x1000]", "49 8b 84 24 00 10 00 00",
     [](Emitter& e) { e.MovRegMem(RAX, R12, 0x1000); }},
    {"rbp base with disp8", "mov rax, [rbp-8]", "48 8b 45 f8",
     [](Emitter& e) { e.MovRegMem(RAX, RBP, -8); }},
    {"r13 base with disp32", "mov rsi, [r13+0x200]", "49 8b b5 00 02 00 00",
     [](Emitter& e) { e.MovRegMem(RSI, R13, 0x200); }},
    {"REX.R for the register", "mov r8, [rax]", "4c 8b 00",
     [](Emitter& e) { e.MovRegMem(R8, RAX, 0); }},
    {"REX.B for the base", "mov rax, [r9]", "49 8b 01",
     [](Emitter& e) { e.MovRegMem(RAX, R9, 0); }},
    {"REX.R and REX.B", "mov r15, [r15+8]", "4d 8b 7f 08",
     [](Emitter& e) { e.MovRegMem(R15, R15, 8); }},
    {"rsp as the register", "mov rsp, [rbp+16]", "48 8b 65 10",
     [](Emitter& e) { e.MovRegMem(RSP, RBP, 16); }},
};

// Plain moves at each width. The 64-bit loads, stores and register moves set REX.W (48), while
// MovRegReg with a false last argument, MovReg32Mem and MovMem32Reg drop it and add a REX prefix
// only for high registers: "mov eax, ecx" is just 8b c1, but r9d needs 44. MovMem8Reg leaves out
// REX for cl, dl and bl but writes 40 for sil, since without a REX prefix byte register number 6
// means dh. Register-to-register rows use opcode 8b, which puts the destination in the ModRM reg
// field: c1 is mod 11, reg 000 (rax), r/m 001 (rcx).
const EncodingRow kMoves[] = {
    {"store", "mov [rbp+16], rax", "48 89 45 10", [](Emitter& e) { e.MovMemReg(RBP, 16, RAX); }},
    {"store, r12 base", "mov [r12-8], r11", "4d 89 5c 24 f8",
     [](Emitter& e) { e.MovMemReg(R12, -8, R11); }},
    {"store, rsp base", "mov [rsp], r8", "4c 89 04 24",
     [](Emitter& e) { e.MovMemReg(RSP, 0, R8); }},
    {"store, r13 base, disp32", "mov [r13+0x200], rsi", "49 89 b5 00 02 00 00",
     [](Emitter& e) { e.MovMemReg(R13, 0x200, RSI); }},
    {"register to register", "{load} mov rax, rcx", "48 8b c1",
     [](Emitter& e) { e.MovRegReg(RAX, RCX); }},
    {"REX.R", "{load} mov r8, rax", "4c 8b c0", [](Emitter& e) { e.MovRegReg(R8, RAX); }},
    {"REX.B", "{load} mov rax, r15", "49 8b c7", [](Emitter& e) { e.MovRegReg(RAX, R15); }},
    {"rsp and rbp", "{load} mov rsp, rbp", "48 8b e5", [](Emitter& e) { e.MovRegReg(RSP, RBP); }},
    {"32-bit takes no REX", "{load} mov eax, ecx", "8b c1",
     [](Emitter& e) { e.MovRegReg(RAX, RCX, false); }},
    {"32-bit with r9d", "{load} mov r9d, edx", "44 8b ca",
     [](Emitter& e) { e.MovRegReg(R9, RDX, false); }},
    {"32-bit load", "mov eax, [rcx]", "8b 01", [](Emitter& e) { e.MovReg32Mem(RAX, RCX, 0); }},
    {"32-bit load, r12 base", "mov r10d, [r12+4]", "45 8b 54 24 04",
     [](Emitter& e) { e.MovReg32Mem(R10, R12, 4); }},
    {"32-bit load, rbp base", "mov esi, [rbp]", "8b 75 00",
     [](Emitter& e) { e.MovReg32Mem(RSI, RBP, 0); }},
    {"32-bit store", "mov dword ptr [rbp+4], eax", "89 45 04",
     [](Emitter& e) { e.MovMem32Reg(RBP, 4, RAX); }},
    {"32-bit store, r12 base", "mov dword ptr [r12], r9d", "45 89 0c 24",
     [](Emitter& e) { e.MovMem32Reg(R12, 0, R9); }},
    {"byte store", "mov byte ptr [rax], cl", "88 08",
     [](Emitter& e) { e.MovMem8Reg(RAX, 0, RCX); }},
    {"byte store, r13 base", "mov byte ptr [r13+1], dl", "41 88 55 01",
     [](Emitter& e) { e.MovMem8Reg(R13, 1, RDX); }},
    {"byte store of r8b", "mov byte ptr [rdi+0x1234], r8b", "44 88 87 34 12 00 00",
     [](Emitter& e) { e.MovMem8Reg(RDI, 0x1234, R8); }},
    {"byte store, rsp base", "mov byte ptr [rsp], bl", "88 1c 24",
     [](Emitter& e) { e.MovMem8Reg(RSP, 0, RBX); }},
    {"byte store of sil needs a REX prefix", "mov byte ptr [rdi+8], sil", "40 88 77 08",
     [](Emitter& e) { e.MovMem8Reg(RDI, 8, RSI); }},
    {"zero-extending byte load", "movzx eax, byte ptr [rcx+1]", "0f b6 41 01",
     [](Emitter& e) { e.MovzxByteMem(RAX, RCX, 1); }},
    {"zero-extending byte load, r12 base", "movzx r9d, byte ptr [r12]", "45 0f b6 0c 24",
     [](Emitter& e) { e.MovzxByteMem(R9, R12, 0); }},
    {"zero-extending byte load, disp32", "movzx edi, byte ptr [rbp+200]", "0f b6 bd c8 00 00 00",
     [](Emitter& e) { e.MovzxByteMem(RDI, RBP, 200); }},
    {"sign-extend 32 to 64", "movsxd rax, ecx", "48 63 c1", [](Emitter& e) { e.Movsxd(RAX, RCX); }},
    {"sign-extend 32 to 64, REX.R and REX.B", "movsxd r8, r15d", "4d 63 c7",
     [](Emitter& e) { e.Movsxd(R8, R15); }},
};

// MovImm's three encodings and the values at their edges.
const EncodingRow kImmediateMoves[] = {
    {"zero, mov r32", "mov eax, 0", "b8 00 00 00 00", [](Emitter& e) { e.MovImm(RAX, 0); }},
    {"largest zero-extended", "mov edx, 0xffffffff", "ba ff ff ff ff",
     [](Emitter& e) { e.MovImm(RDX, 0xFFFFFFFF); }},
    {"mov r32 with REX.B", "mov r8d, 1", "41 b8 01 00 00 00", [](Emitter& e) { e.MovImm(R8, 1); }},
    {"mov r32 into r15d", "mov r15d, 0x80000000", "41 bf 00 00 00 80",
     [](Emitter& e) { e.MovImm(R15, 0x80000000); }},
    {"all ones, sign-extended imm32", "mov rax, -1", "48 c7 c0 ff ff ff ff",
     [](Emitter& e) { e.MovImm(RAX, ~uint64_t{0}); }},
    {"smallest sign-extended imm32", "mov rcx, -0x80000000", "48 c7 c1 00 00 00 80",
     [](Emitter& e) { e.MovImm(RCX, 0xFFFFFFFF80000000); }},
    {"sign-extended imm32 with REX.B", "mov r15, -2", "49 c7 c7 fe ff ff ff",
     [](Emitter& e) { e.MovImm(R15, 0xFFFFFFFFFFFFFFFE); }},
    {"smallest imm64", "movabs rax, 0x100000000", "48 b8 00 00 00 00 01 00 00 00",
     [](Emitter& e) { e.MovImm(RAX, 0x100000000); }},
    {"just below the sign-extended range", "movabs rbx, 0xffffffff7fffffff",
     "48 bb ff ff ff 7f ff ff ff ff", [](Emitter& e) { e.MovImm(RBX, 0xFFFFFFFF7FFFFFFF); }},
    {"imm64 with REX.B", "movabs r11, 0x123456789abcdef0", "49 bb f0 de bc 9a 78 56 34 12",
     [](Emitter& e) { e.MovImm(R11, 0x123456789ABCDEF0); }},
    {"imm64, high half only", "movabs rcx, 0xffffffff00000000", "48 b9 00 00 00 00 ff ff ff ff",
     [](Emitter& e) { e.MovImm(RCX, 0xFFFFFFFF00000000); }},
    {"64-bit store of a sign-extended imm32", "mov qword ptr [rax+8], -1",
     "48 c7 40 08 ff ff ff ff", [](Emitter& e) { e.MovMemImm32(RAX, 8, -1); }},
    {"64-bit store of an imm32, r12 base", "mov qword ptr [r12], 0x7fffffff",
     "49 c7 04 24 ff ff ff 7f", [](Emitter& e) { e.MovMemImm32(R12, 0, 0x7FFFFFFF); }},
    {"64-bit store of an imm32, rbp base, disp32", "mov qword ptr [rbp+0x1000], -0x80000000",
     "48 c7 85 00 10 00 00 00 00 00 80", [](Emitter& e) { e.MovMemImm32(RBP, 0x1000, INT32_MIN); }},
    {"32-bit store of an imm32", "mov dword ptr [rdi+4], 1", "c7 47 04 01 00 00 00",
     [](Emitter& e) { e.MovMem32Imm(RDI, 4, 1); }},
    {"32-bit store of an imm32, r12 base", "mov dword ptr [r12+128], -1",
     "41 c7 84 24 80 00 00 00 ff ff ff ff", [](Emitter& e) { e.MovMem32Imm(R12, 128, -1); }},
    {"32-bit store of an imm32, rbp base", "mov dword ptr [rbp], 0x12345678",
     "c7 45 00 78 56 34 12", [](Emitter& e) { e.MovMem32Imm(RBP, 0, 0x12345678); }},
};

// Lea follows the same base rules as MovRegMem: rsp takes SIB byte 24, and r13 takes a
// displacement byte of 0. Every LeaIndexed row writes a SIB byte with scale 1, the index in bits
// 3-5 and the base in bits 0-2. For example, 44 11 08 for [rcx+rdx+8] is ModRM mod 01 with r/m
// 100, then SIB index 010 (rdx), base 001 (rcx), then disp8 8. The displacement width cuts at
// -128..127 as for plain operands. With rdi as base and 0 as displacement a disp8 of 0 is still
// written, so that row needs {disp8}.
const EncodingRow kAddressArithmetic[] = {
    {"lea", "lea rax, [rax+8]", "48 8d 40 08", [](Emitter& e) { e.Lea(RAX, RAX, 8); }},
    {"lea, rsp base, disp32", "lea r8, [rsp+0x100]", "4c 8d 84 24 00 01 00 00",
     [](Emitter& e) { e.Lea(R8, RSP, 0x100); }},
    {"lea, r13 base", "lea rdi, [r13]", "49 8d 7d 00", [](Emitter& e) { e.Lea(RDI, R13, 0); }},
    {"lea, rbp base, smallest disp8", "lea rax, [rbp-128]", "48 8d 45 80",
     [](Emitter& e) { e.Lea(RAX, RBP, -128); }},
    {"indexed lea", "lea rax, [rcx+rdx+8]", "48 8d 44 11 08",
     [](Emitter& e) { e.LeaIndexed(RAX, RCX, RDX, 8); }},
    {"indexed lea keeps a displacement of 0", "{disp8} lea rdi, [rdi+r8]", "4a 8d 7c 07 00",
     [](Emitter& e) { e.LeaIndexed(RDI, RDI, R8, 0); }},
    {"indexed lea, REX.R, REX.X and REX.B", "lea r8, [r12+r13+127]", "4f 8d 44 2c 7f",
     [](Emitter& e) { e.LeaIndexed(R8, R12, R13, 127); }},
    {"indexed lea, rbp base", "lea rax, [rbp+rax-128]", "48 8d 44 05 80",
     [](Emitter& e) { e.LeaIndexed(RAX, RBP, RAX, -128); }},
    {"indexed lea, rsp base, disp32", "lea r15, [rsp+rbx+128]", "4c 8d bc 1c 80 00 00 00",
     [](Emitter& e) { e.LeaIndexed(R15, RSP, RBX, 128); }},
    {"indexed lea, r13 base, r9 index, large disp32", "lea rcx, [r13+r9+0x12345678]",
     "4b 8d 8c 0d 78 56 34 12", [](Emitter& e) { e.LeaIndexed(RCX, R13, R9, 0x12345678); }},
    {"indexed lea, r12 index, -129", "lea rax, [rax+r12-129]", "4a 8d 84 20 7f ff ff ff",
     [](Emitter& e) { e.LeaIndexed(RAX, RAX, R12, -129); }},
};

// [base + index]: each size and extension, the registers in every position.
const EncodingRow kIndexedAccesses[] = {
    {"byte, zero-extended", "movzx eax, byte ptr [r15+rax]", "41 0f b6 04 07",
     [](Emitter& e) { e.LoadIndexed(RAX, R15, RAX, 1, false); }},
    {"byte, sign-extended", "movsx rax, byte ptr [r15+rax]", "49 0f be 04 07",
     [](Emitter& e) { e.LoadIndexed(RAX, R15, RAX, 1, true); }},
    {"byte, rbp base takes a displacement of 0", "movsx rdi, byte ptr [rbp+rdi]",
     "48 0f be 7c 3d 00", [](Emitter& e) { e.LoadIndexed(RDI, RBP, RDI, 1, true); }},
    {"byte, REX.R, REX.X and REX.B", "movzx r12d, byte ptr [r12+r13]", "47 0f b6 24 2c",
     [](Emitter& e) { e.LoadIndexed(R12, R12, R13, 1, false); }},
    {"halfword, zero-extended", "movzx eax, word ptr [rbx+rcx]", "0f b7 04 0b",
     [](Emitter& e) { e.LoadIndexed(RAX, RBX, RCX, 2, false); }},
    {"halfword, sign-extended", "movsx rdx, word ptr [r8+r9]", "4b 0f bf 14 08",
     [](Emitter& e) { e.LoadIndexed(RDX, R8, R9, 2, true); }},
    {"word, zero-extended, rbp base", "mov eax, dword ptr [rbp+rax]", "8b 44 05 00",
     [](Emitter& e) { e.LoadIndexed(RAX, RBP, RAX, 4, false); }},
    {"word, sign-extended, r13 base", "movsxd r11, dword ptr [r13+r12]", "4f 63 5c 25 00",
     [](Emitter& e) { e.LoadIndexed(R11, R13, R12, 4, true); }},
    {"doubleword", "mov rax, qword ptr [r15+rax]", "49 8b 04 07",
     [](Emitter& e) { e.LoadIndexed(RAX, R15, RAX, 8, false); }},
    {"doubleword, 'sign-extended' is the same load", "mov rcx, qword ptr [rdx+rsi]", "48 8b 0c 32",
     [](Emitter& e) { e.LoadIndexed(RCX, RDX, RSI, 8, true); }},
    {"doubleword, rsp base", "mov r10, qword ptr [rsp+rdx]", "4c 8b 14 14",
     [](Emitter& e) { e.LoadIndexed(R10, RSP, RDX, 8, false); }},
    {"byte store with REX.B", "mov byte ptr [r15+rax], dl", "41 88 14 07",
     [](Emitter& e) { e.StoreIndexed(R15, RAX, RDX, 1); }},
    {"byte store of sil needs a REX prefix", "mov byte ptr [rax+rcx], sil", "40 88 34 08",
     [](Emitter& e) { e.StoreIndexed(RAX, RCX, RSI, 1); }},
    {"byte store of dil needs a REX prefix", "mov byte ptr [rax+rcx], dil", "40 88 3c 08",
     [](Emitter& e) { e.StoreIndexed(RAX, RCX, RDI, 1); }},
    {"byte store of al keeps the REX prefix", "{rex} mov byte ptr [rax+rcx], al", "40 88 04 08",
     [](Emitter& e) { e.StoreIndexed(RAX, RCX, RAX, 1); }},
    {"byte store of r8b, rbp base", "mov byte ptr [rbp+rdx], r8b", "44 88 44 15 00",
     [](Emitter& e) { e.StoreIndexed(RBP, RDX, R8, 1); }},
    {"halfword store: operand-size prefix before REX", "mov word ptr [r15+rax], dx",
     "66 41 89 14 07", [](Emitter& e) { e.StoreIndexed(R15, RAX, RDX, 2); }},
    {"halfword store, rbp base, REX.R", "mov word ptr [rbp+rax], r9w", "66 44 89 4c 05 00",
     [](Emitter& e) { e.StoreIndexed(RBP, RAX, R9, 2); }},
    {"word store, r13 base", "mov dword ptr [r13+rcx], eax", "41 89 44 0d 00",
     [](Emitter& e) { e.StoreIndexed(R13, RCX, RAX, 4); }},
    {"doubleword store", "mov qword ptr [r15+rax], rdx", "49 89 14 07",
     [](Emitter& e) { e.StoreIndexed(R15, RAX, RDX, 8); }},
    {"doubleword store, rsp base, r12 index", "mov qword ptr [rsp+r12], r8", "4e 89 04 24",
     [](Emitter& e) { e.StoreIndexed(RSP, R12, R8, 8); }},
};

// The ALU operation picks both the register-form opcode and the ModRM reg field of the immediate
// forms. For sub, the register forms use 2b, which is 5 * 8 + 3, and 48 83 e9 80 has reg field 101
// (5) beside r/m 001 (rcx). AluRegImm and AluMemImm take the 83 form with one immediate byte for
// -128..127 and the 81 form with four bytes otherwise; rax gets no shorter form. A false last
// argument drops REX.W. TestReg32's second register lands in the reg field: test eax, ecx is 85
// c8, with reg 001 and r/m 000.
const EncodingRow kArithmetic[] = {
    {"add from memory", "add rax, [rbp+8]", "48 03 45 08",
     [](Emitter& e) { e.AluRegMem(kAdd, RAX, RBP, 8); }},
    {"or from memory, rsp base", "or rcx, [rsp+16]", "48 0b 4c 24 10",
     [](Emitter& e) { e.AluRegMem(kOr, RCX, RSP, 16); }},
    {"and from memory, r13 base", "and r8, [r13]", "4d 23 45 00",
     [](Emitter& e) { e.AluRegMem(kAnd, R8, R13, 0); }},
    {"sub from memory, disp32", "sub rdx, [rbp+0x400]", "48 2b 95 00 04 00 00",
     [](Emitter& e) { e.AluRegMem(kSub, RDX, RBP, 0x400); }},
    {"xor from memory, r12 base", "xor r15, [r12-8]", "4d 33 7c 24 f8",
     [](Emitter& e) { e.AluRegMem(kXor, R15, R12, -8); }},
    {"cmp with memory", "cmp rax, [rdi]", "48 3b 07",
     [](Emitter& e) { e.AluRegMem(kCmp, RAX, RDI, 0); }},
    {"32-bit add from memory", "add eax, [rbp+8]", "03 45 08",
     [](Emitter& e) { e.AluRegMem(kAdd, RAX, RBP, 8, false); }},
    {"32-bit cmp with memory, REX.R", "cmp r9d, [rax]", "44 3b 08",
     [](Emitter& e) { e.AluRegMem(kCmp, R9, RAX, 0, false); }},
    {"add registers", "{load} add rax, rcx", "48 03 c1",
     [](Emitter& e) { e.AluRegReg(kAdd, RAX, RCX); }},
    {"or registers, REX.R", "{load} or r8, rdx", "4c 0b c2",
     [](Emitter& e) { e.AluRegReg(kOr, R8, RDX); }},
    {"and registers, REX.B", "{load} and rbx, r14", "49 23 de",
     [](Emitter& e) { e.AluRegReg(kAnd, RBX, R14); }},
    {"sub registers, REX.R and REX.B", "{load} sub r15, r12", "4d 2b fc",
     [](Emitter& e) { e.AluRegReg(kSub, R15, R12); }},
    {"xor a register with itself", "{load} xor eax, eax", "33 c0",
     [](Emitter& e) { e.AluRegReg(kXor, RAX, RAX, false); }},
    {"cmp registers", "{load} cmp rsp, rbp", "48 3b e5",
     [](Emitter& e) { e.AluRegReg(kCmp, RSP, RBP); }},
    {"32-bit sub registers", "{load} sub eax, r8d", "41 2b c0",
     [](Emitter& e) { e.AluRegReg(kSub, RAX, R8, false); }},
    {"largest imm8", "add rcx, 127", "48 83 c1 7f",
     [](Emitter& e) { e.AluRegImm(kAdd, RCX, 127); }},
    {"smallest imm8", "sub rcx, -128", "48 83 e9 80",
     [](Emitter& e) { e.AluRegImm(kSub, RCX, -128); }},
    {"128 needs imm32", "and rdx, 128", "48 81 e2 80 00 00 00",
     [](Emitter& e) { e.AluRegImm(kAnd, RDX, 128); }},
    {"-129 needs imm32", "or rbx, -129", "48 81 cb 7f ff ff ff",
     [](Emitter& e) { e.AluRegImm(kOr, RBX, -129); }},
    {"largest imm32, REX.B", "xor r8, 0x7fffffff", "49 81 f0 ff ff ff 7f",
     [](Emitter& e) { e.AluRegImm(kXor, R8, 0x7FFFFFFF); }},
    {"smallest imm32", "cmp r15, -0x80000000", "49 81 ff 00 00 00 80",
     [](Emitter& e) { e.AluRegImm(kCmp, R15, INT32_MIN); }},
    {"imm8 into rax", "add rax, 1", "48 83 c0 01", [](Emitter& e) { e.AluRegImm(kAdd, RAX, 1); }},
    {"32-bit with imm8", "add eax, -1", "83 c0 ff",
     [](Emitter& e) { e.AluRegImm(kAdd, RAX, -1, false); }},
    {"32-bit with imm32, REX.B", "and r9d, 0xff", "41 81 e1 ff 00 00 00",
     [](Emitter& e) { e.AluRegImm(kAnd, R9, 0xFF, false); }},
    {"add imm8 to memory", "add qword ptr [rbp+8], 1", "48 83 45 08 01",
     [](Emitter& e) { e.AluMemImm(kAdd, RBP, 8, 1); }},
    {"cmp memory with the smallest imm8, r12 base", "cmp qword ptr [r12+0x100], -128",
     "49 83 bc 24 00 01 00 00 80", [](Emitter& e) { e.AluMemImm(kCmp, R12, 0x100, -128); }},
    {"sub 128 from memory, rsp base", "sub qword ptr [rsp], 128", "48 81 2c 24 80 00 00 00",
     [](Emitter& e) { e.AluMemImm(kSub, RSP, 0, 128); }},
    {"and memory with imm32, r13 base", "and qword ptr [r13], 0x7fffffff",
     "49 81 65 00 ff ff ff 7f", [](Emitter& e) { e.AluMemImm(kAnd, R13, 0, 0x7FFFFFFF); }},
    {"xor memory with -129", "xor qword ptr [rax-8], -129", "48 81 70 f8 7f ff ff ff",
     [](Emitter& e) { e.AluMemImm(kXor, RAX, -8, -129); }},
    {"or memory with 127, REX.B", "or qword ptr [r8+127], 127", "49 83 48 7f 7f",
     [](Emitter& e) { e.AluMemImm(kOr, R8, 127, 127); }},
    {"negate", "neg rax", "48 f7 d8", [](Emitter& e) { e.Neg(RAX); }},
    {"negate, REX.B", "neg r13", "49 f7 dd", [](Emitter& e) { e.Neg(R13); }},
    {"test, one register", "test eax, eax", "85 c0", [](Emitter& e) { e.TestReg32(RAX, RAX); }},
    {"test, two registers", "test eax, ecx", "85 c8", [](Emitter& e) { e.TestReg32(RAX, RCX); }},
    {"test, REX.R and REX.B", "test r8d, r15d", "45 85 f8",
     [](Emitter& e) { e.TestReg32(R8, R15); }},
};

// Shift counts other than 1: `as` writes a shift by 1 as D1, which the emitter does not.
const EncodingRow kShiftsAndMultiplies[] = {
    {"shl by immediate", "shl rax, 3", "48 c1 e0 03", [](Emitter& e) { e.ShiftImm(kShl, RAX, 3); }},
    {"shr by 63", "shr rcx, 63", "48 c1 e9 3f", [](Emitter& e) { e.ShiftImm(kShr, RCX, 63); }},
    {"sar, REX.B", "sar r8, 32", "49 c1 f8 20", [](Emitter& e) { e.ShiftImm(kSar, R8, 32); }},
    {"shl by 0", "shl rdx, 0", "48 c1 e2 00", [](Emitter& e) { e.ShiftImm(kShl, RDX, 0); }},
    {"32-bit shl by 31", "shl eax, 31", "c1 e0 1f",
     [](Emitter& e) { e.ShiftImm(kShl, RAX, 31, false); }},
    {"32-bit sar, REX.B", "sar r15d, 7", "41 c1 ff 07",
     [](Emitter& e) { e.ShiftImm(kSar, R15, 7, false); }},
    {"shl by cl", "shl rax, cl", "48 d3 e0", [](Emitter& e) { e.ShiftCl(kShl, RAX); }},
    {"shr by cl, REX.B", "shr r9, cl", "49 d3 e9", [](Emitter& e) { e.ShiftCl(kShr, R9); }},
    {"32-bit sar by cl", "sar edx, cl", "d3 fa", [](Emitter& e) { e.ShiftCl(kSar, RDX, false); }},
    {"32-bit shl by cl, REX.B", "shl r15d, cl", "41 d3 e7",
     [](Emitter& e) { e.ShiftCl(kShl, R15, false); }},
    // The emitter always writes imm32; `as` would take imm8 for a value that fits one.
    {"imul by 128", "imul rdi, rax, 128", "48 69 f8 80 00 00 00",
     [](Emitter& e) { e.ImulRegRegImm(RDI, RAX, 128); }},
    {"imul by the smallest imm32, REX.R and REX.B", "imul r8, r15, -0x80000000",
     "4d 69 c7 00 00 00 80", [](Emitter& e) { e.ImulRegRegImm(R8, R15, INT32_MIN); }},
    {"imul by -129", "imul rax, rax, -129", "48 69 c0 7f ff ff ff",
     [](Emitter& e) { e.ImulRegRegImm(RAX, RAX, -129); }},
    {"imul from memory", "imul rax, [rbp+16]", "48 0f af 45 10",
     [](Emitter& e) { e.ImulRegMem(RAX, RBP, 16); }},
    {"32-bit imul from memory, r13 base", "imul r10d, [r13]", "45 0f af 55 00",
     [](Emitter& e) { e.ImulRegMem(R10, R13, 0, false); }},
    {"imul from memory, rsp base, disp32", "imul rcx, [rsp+0x100]", "48 0f af 8c 24 00 01 00 00",
     [](Emitter& e) { e.ImulRegMem(RCX, RSP, 0x100); }},
    {"unsigned wide multiply", "mul qword ptr [rbp+8]", "48 f7 65 08",
     [](Emitter& e) { e.WideMultiplyMem(false, RBP, 8); }},
    {"signed wide multiply, disp32", "imul qword ptr [rbp+0x800]", "48 f7 ad 00 08 00 00",
     [](Emitter& e) { e.WideMultiplyMem(true, RBP, 0x800); }},
    {"unsigned wide multiply, r12 base", "mul qword ptr [r12]", "49 f7 24 24",
     [](Emitter& e) { e.WideMultiplyMem(false, R12, 0); }},
};

// Every condition code, through SETcc; the jumps below share the nibble.
const EncodingRow kSetCond[] = {
    {"overflow", "seto al", "0f 90 c0", [](Emitter& e) { e.SetCond(O, RAX); }},
    {"no overflow", "setno cl", "0f 91 c1", [](Emitter& e) { e.SetCond(NO, RCX); }},
    {"below", "setb dl", "0f 92 c2", [](Emitter& e) { e.SetCond(B, RDX); }},
    {"above or equal", "setae bl", "0f 93 c3", [](Emitter& e) { e.SetCond(AE, RBX); }},
    {"equal", "sete al", "0f 94 c0", [](Emitter& e) { e.SetCond(E, RAX); }},
    {"not equal", "setne cl", "0f 95 c1", [](Emitter& e) { e.SetCond(NE, RCX); }},
    {"below or equal", "setbe dl", "0f 96 c2", [](Emitter& e) { e.SetCond(BE, RDX); }},
    {"above", "seta bl", "0f 97 c3", [](Emitter& e) { e.SetCond(A, RBX); }},
    {"sign", "sets al", "0f 98 c0", [](Emitter& e) { e.SetCond(S, RAX); }},
    {"no sign", "setns cl", "0f 99 c1", [](Emitter& e) { e.SetCond(NS, RCX); }},
    {"parity", "setp dl", "0f 9a c2", [](Emitter& e) { e.SetCond(P, RDX); }},
    {"no parity", "setnp bl", "0f 9b c3", [](Emitter& e) { e.SetCond(NP, RBX); }},
    {"less", "setl al", "0f 9c c0", [](Emitter& e) { e.SetCond(L, RAX); }},
    {"greater or equal", "setge cl", "0f 9d c1", [](Emitter& e) { e.SetCond(GE, RCX); }},
    {"less or equal", "setle dl", "0f 9e c2", [](Emitter& e) { e.SetCond(LE, RDX); }},
    {"greater", "setg bl", "0f 9f c3", [](Emitter& e) { e.SetCond(G, RBX); }},
};

// Jumps are patched to a target; `.` in the text is the jump's own address. A target after
// the jump is taken from Here() once the jump is written.
const EncodingRow kControl[] = {
    {"jcc forward", "{disp32} jne .+262", "0f 85 00 01 00 00",
     [](Emitter& e) {
         // Here() right after Jcc is the end of the six-byte jump, so the displacement Patch
         // stores is the target minus that end: 256, written as 00 01 00 00. Counted from the
         // jump's start, as `.` counts, that is .+262.
         uint8_t* at = e.Jcc(NE);
         Emitter::Patch(at, e.Here() + 256);
     }},
    {"jcc to the next instruction", "{disp32} jl .+6", "0f 8c 00 00 00 00",
     [](Emitter& e) {
         // A target equal to the jump's end gives a displacement of 0, so the jump lands on
         // whatever follows it; .+6 is just the jump's own length.
         uint8_t* at = e.Jcc(L);
         Emitter::Patch(at, e.Here());
     }},
    {"jcc backward", "{disp32} jbe .-300", "0f 86 ce fe ff ff",
     [](Emitter& e) {
         // start is read before the jump is written, so it is the jump's own address. The target
         // start - 300 lies 306 bytes before the jump's end, and -306 is 0xfffffece, stored as ce
         // fe ff ff. The 512 bytes below begin keep this target inside the array.
         uint8_t* start = e.Here();
         Emitter::Patch(e.Jcc(BE), start - 300);
     }},
    {"jcc to itself", "{disp32} jo .", "0f 80 fa ff ff ff",
     [](Emitter& e) {
         // A jump to its own first byte lies 6 bytes before its end, so the stored displacement is
         // -6, fa ff ff ff.
         uint8_t* start = e.Here();
         Emitter::Patch(e.Jcc(O), start);
     }},
    {"jmp forward", "{disp32} jmp .+133", "e9 80 00 00 00",
     [](Emitter& e) {
         // Jmp writes the five-byte e9 form, one byte shorter than Jcc, so Here() + 128 stores
         // 128, which reads as .+133 from the jump's start.
         uint8_t* at = e.Jmp();
         Emitter::Patch(at, e.Here() + 128);
     }},
    {"jmp backward", "{disp32} jmp .-0x100", "e9 fb fe ff ff",
     [](Emitter& e) {
         // The displacement is -0x100 - 5 = -0x105, stored as fb fe ff ff. The backward call row
         // below expects the same bytes: Call gets its target while Here() is still the
         // instruction's start, and the expected bytes show it also measures from its own
         // five-byte end.
         uint8_t* start = e.Here();
         Emitter::Patch(e.Jmp(), start - 0x100);
     }},
    {"a patched jump patched again to chain it", "{disp32} jmp .+40", "e9 23 00 00 00",
     [](Emitter& e) {
         // The second Patch replaces the whole displacement rather than adding to it: the first
         // target of 100 leaves no trace, and only 35 (0x23) remains; .+40 is 35 plus the
         // five-byte length.
         uint8_t* at = e.Jmp();
         Emitter::Patch(at, e.Here() + 100);
         Emitter::Patch(at, e.Here() + 35);
     }},
    {"short jcc over a few bytes", "{disp8} jb .+7", "72 05",
     [](Emitter& e) {
         // JccShort writes the two-byte 7x form with a one-byte displacement, and PatchShort
         // measures from the jump's end just as Patch does: Here() + 5 stores 05, which reads as
         // .+7.
         uint8_t* at = e.JccShort(B);
         Emitter::PatchShort(at, e.Here() + 5);
     }},
    {"short jcc, the farthest forward", "{disp8} jae .+129", "73 7f",
     [](Emitter& e) {
         // 127 (7f) is the largest forward distance a signed byte holds, reaching 129 bytes past
         // the jump's start.
         uint8_t* at = e.JccShort(AE);
         Emitter::PatchShort(at, e.Here() + 127);
     }},
    {"short jcc, the farthest backward", "{disp8} jg .-126", "7f 80",
     [](Emitter& e) {
         // The end of this two-byte jump is start + 2, so start - 126 is 128 bytes back and the
         // stored byte is 0x80, the most negative value a signed byte allows; the leading 7f here
         // is the jg opcode, not a displacement.
         uint8_t* start = e.Here();
         Emitter::PatchShort(e.JccShort(G), start - 126);
     }},
    {"jmp through memory", "jmp qword ptr [rax+8]", "ff 60 08",
     [](Emitter& e) { e.JmpMem(RAX, 8); }},
    {"jmp through memory, r15 base, disp32", "jmp qword ptr [r15+0x1000]", "41 ff a7 00 10 00 00",
     [](Emitter& e) { e.JmpMem(R15, 0x1000); }},
    {"jmp through memory, rsp base", "jmp qword ptr [rsp]", "ff 24 24",
     [](Emitter& e) { e.JmpMem(RSP, 0); }},
    {"jmp through memory, r13 base", "jmp qword ptr [r13]", "41 ff 65 00",
     [](Emitter& e) { e.JmpMem(R13, 0); }},
    {"jmp through a register", "jmp rax", "ff e0", [](Emitter& e) { e.JmpReg(RAX); }},
    {"jmp through a register, REX.B", "jmp r10", "41 ff e2", [](Emitter& e) { e.JmpReg(R10); }},
    {"call forward", "call .+133", "e8 80 00 00 00", [](Emitter& e) { e.Call(e.Here() + 133); }},
    {"call backward", "call .-0x100", "e8 fb fe ff ff",
     [](Emitter& e) { e.Call(e.Here() - 0x100); }},
    {"call through a register", "call rax", "ff d0", [](Emitter& e) { e.CallReg(RAX); }},
    {"call through a register, REX.B", "call r11", "41 ff d3", [](Emitter& e) { e.CallReg(R11); }},
    {"call through r12", "call r12", "41 ff d4", [](Emitter& e) { e.CallReg(R12); }},
    {"return", "ret", "c3", [](Emitter& e) { e.Ret(); }},
    {"push", "push rbx", "53", [](Emitter& e) { e.Push(RBX); }},
    {"push, REX.B", "push r15", "41 57", [](Emitter& e) { e.Push(R15); }},
    {"pop", "pop rbp", "5d", [](Emitter& e) { e.Pop(RBP); }},
    {"pop, REX.B", "pop r12", "41 5c", [](Emitter& e) { e.Pop(R12); }},
};

// The mandatory prefix comes before REX.
const EncodingRow kScalarDouble[] = {
    {"load", "movq xmm0, qword ptr [rbp+8]", "f3 0f 7e 45 08",
     [](Emitter& e) { e.MovqXmmMem(0, RBP, 8); }},
    {"load, REX.R and REX.B, r12 base", "movq xmm9, qword ptr [r12+0x100]",
     "f3 45 0f 7e 8c 24 00 01 00 00", [](Emitter& e) { e.MovqXmmMem(9, R12, 0x100); }},
    {"store", "movq qword ptr [rbp+16], xmm0", "66 0f d6 45 10",
     [](Emitter& e) { e.MovqMemXmm(RBP, 16, 0); }},
    {"store, REX.R and REX.B, r13 base", "movq qword ptr [r13], xmm15", "66 45 0f d6 7d 00",
     [](Emitter& e) { e.MovqMemXmm(R13, 0, 15); }},
    {"add", "addsd xmm0, qword ptr [rbp+8]", "f2 0f 58 45 08",
     [](Emitter& e) { e.SseArithMem(0x58, 0, RBP, 8); }},
    {"multiply", "mulsd xmm1, qword ptr [rbp+0x100]", "f2 0f 59 8d 00 01 00 00",
     [](Emitter& e) { e.SseArithMem(0x59, 1, RBP, 0x100); }},
    {"subtract, rsp base", "subsd xmm7, qword ptr [rsp]", "f2 0f 5c 3c 24",
     [](Emitter& e) { e.SseArithMem(0x5C, 7, RSP, 0); }},
    {"divide, REX.R", "divsd xmm8, qword ptr [rax-128]", "f2 44 0f 5e 40 80",
     [](Emitter& e) { e.SseArithMem(0x5E, 8, RAX, -128); }},
    {"square root, REX.R and REX.B", "sqrtsd xmm12, qword ptr [r12+127]", "f2 45 0f 51 64 24 7f",
     [](Emitter& e) { e.SseArithMem(0x51, 12, R12, 127); }},
    {"unordered compare with itself", "ucomisd xmm0, xmm0", "66 0f 2e c0",
     [](Emitter& e) { e.UcomisdSelf(0); }},
    {"unordered compare of xmm7 with itself", "ucomisd xmm7, xmm7", "66 0f 2e ff",
     [](Emitter& e) { e.UcomisdSelf(7); }},
    {"to a general register", "movq rax, xmm0", "66 48 0f 7e c0",
     [](Emitter& e) { e.MovqRegXmm(RAX, 0); }},
    {"to a general register, REX.R and REX.B", "movq r9, xmm12", "66 4d 0f 7e e1",
     [](Emitter& e) { e.MovqRegXmm(R9, 12); }},
    {"from a general register", "movq xmm0, rax", "66 48 0f 6e c0",
     [](Emitter& e) { e.MovqXmmReg(0, RAX); }},
    {"from a general register, REX.R and REX.B", "movq xmm15, r8", "66 4d 0f 6e f8",
     [](Emitter& e) { e.MovqXmmReg(15, R8); }},
};

// Vectors of 64-bit lanes (EVEX, W1) at each width, with the register and base bits that
// change the prefix, and a displacement counted in units of the vector's size; the mask
// registers' operations (VEX, two bytes where the assembler picks them).
const EncodingRow kVectors[] = {
    {"load 512 bits", "vmovdqu64 zmm2, [rcx]", "62 f1 fe 48 6f 11",
     [](Emitter& e) { e.Vmovdqu64Load(2, RCX, 0, 2); }},
    {"load 512 bits, one vector on: a disp8 of 1", "vmovdqu64 zmm3, [rcx+64]",
     "62 f1 fe 48 6f 59 01", [](Emitter& e) { e.Vmovdqu64Load(3, RCX, 64, 2); }},
    {"load 512 bits, not a multiple of 64: disp32", "vmovdqu64 zmm3, [rcx+8]",
     "62 f1 fe 48 6f 99 08 00 00 00", [](Emitter& e) { e.Vmovdqu64Load(3, RCX, 8, 2); }},
    {"load 256 bits, high registers, r12 base", "vmovdqu64 ymm9, [r12+32]",
     "62 51 fe 28 6f 4c 24 01", [](Emitter& e) { e.Vmovdqu64Load(9, R12, 32, 1); }},
    {"load 128 bits, r13 base takes a displacement", "vmovdqu64 xmm0, [r13]",
     "62 d1 fe 08 6f 45 00", [](Emitter& e) { e.Vmovdqu64Load(0, R13, 0, 0); }},
    {"store 512 bits, one vector on", "vmovdqu64 [rcx+64], zmm3", "62 f1 fe 48 7f 59 01",
     [](Emitter& e) { e.Vmovdqu64Store(RCX, 64, 3, 2); }},
    {"store 128 bits, far", "vmovdqu64 [rdi+0x1000], xmm12", "62 71 fe 08 7f a7 00 10 00 00",
     [](Emitter& e) { e.Vmovdqu64Store(RDI, 0x1000, 12, 0); }},
    {"broadcast a general register", "vpbroadcastq zmm0, rax", "62 f2 fd 48 7c c0",
     [](Emitter& e) { e.VpbroadcastqFromReg(0, RAX, 2); }},
    {"broadcast r9 to ymm10", "vpbroadcastq ymm10, r9", "62 52 fd 28 7c d1",
     [](Emitter& e) { e.VpbroadcastqFromReg(10, R9, 1); }},
    {"align 512 bits by 7 lanes", "valignq zmm4, zmm2, zmm0, 7", "62 f3 ed 48 03 e0 07",
     [](Emitter& e) { e.Valignq(4, 2, 0, 7, 2); }},
    {"align 128 bits by 1 lane, high registers", "valignq xmm11, xmm13, xmm8, 1",
     "62 53 95 08 03 d8 01", [](Emitter& e) { e.Valignq(11, 13, 8, 1, 0); }},
    {"compare under a mask", "vpcmpeqq k1{k3}, zmm4, zmm1", "62 f2 dd 4b 29 c9",
     [](Emitter& e) { e.Vpcmpeqq(1, 3, 4, 1, 2); }},
    {"compare 256 bits, high registers", "vpcmpeqq k2{k7}, ymm12, ymm9", "62 d2 9d 2f 29 d1",
     [](Emitter& e) { e.Vpcmpeqq(2, 7, 12, 9, 1); }},
    {"merge under a mask", "vmovdqa64 zmm2{k6}, zmm4", "62 f1 fd 4e 6f d4",
     [](Emitter& e) { e.Vmovdqa64Merge(2, 6, 4, 2); }},
    {"merge 128 bits, high registers", "vmovdqa64 xmm15{k1}, xmm10", "62 51 fd 09 6f fa",
     [](Emitter& e) { e.Vmovdqa64Merge(15, 1, 10, 0); }},
    {"mask from a general register", "kmovw k3, eax", "c5 f8 92 d8",
     [](Emitter& e) { e.KmovwFromReg(3, RAX); }},
    {"mask from r10: three-byte VEX", "kmovw k1, r10d", "c4 c1 78 92 ca",
     [](Emitter& e) { e.KmovwFromReg(1, R10); }},
    {"mask shift", "kshiftrw k4, k3, 8", "c4 e3 f9 30 e3 08",
     [](Emitter& e) { e.Kshiftrw(4, 3, 8); }},
    {"mask unpack", "kunpckbw k1, k2, k1", "c5 ed 4b c9", [](Emitter& e) { e.Kunpckbw(1, 2, 1); }},
    {"mask all ones", "kxnorw k5, k5, k5", "c5 d4 46 ed", [](Emitter& e) { e.Kxnorw(5, 5, 5); }},
    {"mask exclusive or", "kxorw k6, k6, k1", "c5 cc 47 f1", [](Emitter& e) { e.Kxorw(6, 6, 1); }},
    {"mask add", "kaddw k6, k1, k5", "c5 f4 4a f5", [](Emitter& e) { e.Kaddw(6, 1, 5); }},
    {"mask or-test", "kortestw k1, k7", "c5 f8 98 cf", [](Emitter& e) { e.Kortestw(1, 7); }},
    {"upper halves cleared", "vzeroupper", "c5 f8 77", [](Emitter& e) { e.Vzeroupper(); }},
};

// Empty fixture: each instantiation below feeds one table through ValuesIn, and GetParam hands
// back one row per generated test.
class EmitterBytes : public testing::TestWithParam<EncodingRow> {};

// Runs one row and compares every byte between the start position and the emitter's final position
// with the row's text, so a missing, extra or misordered byte fails, and so does an emitter that
// ran out of room.
TEST_P(EmitterBytes, MatchTheAssembler) {
    const EncodingRow& row = GetParam();
    // Jumps are patched to targets up to 300 bytes either side of the instruction.
    uint8_t buffer[1024];
    // 0xCC marks bytes never written: only the span up to Here() is compared, so a cc in a failure
    // message shows the emitter moved over a byte without storing it.
    std::fill(std::begin(buffer), std::end(buffer), 0xCC);
    // Starting at the middle leaves 512 bytes on either side. Backward jump targets as far as 300
    // bytes before the start still point into the array, and the rows, each only a few bytes long,
    // fit easily after it.
    uint8_t* const begin = buffer + 512;
    // The limit is the array's end, so Ok stays true for any row that fits in the upper 512 bytes.
    Emitter e(begin, std::end(buffer));
    row.emit(e);
    // If the emitter ran out of room, the span up to Here() would no longer match what was stored,
    // so the test stops here instead of comparing it.
    ASSERT_TRUE(e.Ok());
    // Here() is the emitter's current write position, so this range is exactly what the row
    // emitted, with any patches included.
    EXPECT_EQ(Hex(begin, e.Here()), row.bytes);
}

// Each prefix names one table, so a failure reads like Control/EmitterBytes.MatchTheAssembler/3
// with PrintTo's text beside it; a new table runs only once it has a line here.
INSTANTIATE_TEST_SUITE_P(Raw, EmitterBytes, testing::ValuesIn(kRaw));
INSTANTIATE_TEST_SUITE_P(MemoryOperands, EmitterBytes, testing::ValuesIn(kMemoryOperands));
INSTANTIATE_TEST_SUITE_P(Moves, EmitterBytes, testing::ValuesIn(kMoves));
INSTANTIATE_TEST_SUITE_P(ImmediateMoves, EmitterBytes, testing::ValuesIn(kImmediateMoves));
INSTANTIATE_TEST_SUITE_P(AddressArithmetic, EmitterBytes, testing::ValuesIn(kAddressArithmetic));
INSTANTIATE_TEST_SUITE_P(IndexedAccesses, EmitterBytes, testing::ValuesIn(kIndexedAccesses));
INSTANTIATE_TEST_SUITE_P(Arithmetic, EmitterBytes, testing::ValuesIn(kArithmetic));
INSTANTIATE_TEST_SUITE_P(ShiftsAndMultiplies, EmitterBytes,
                         testing::ValuesIn(kShiftsAndMultiplies));
INSTANTIATE_TEST_SUITE_P(SetCond, EmitterBytes, testing::ValuesIn(kSetCond));
INSTANTIATE_TEST_SUITE_P(Control, EmitterBytes, testing::ValuesIn(kControl));
INSTANTIATE_TEST_SUITE_P(ScalarDouble, EmitterBytes, testing::ValuesIn(kScalarDouble));
INSTANTIATE_TEST_SUITE_P(Vectors, EmitterBytes, testing::ValuesIn(kVectors));

// A buffer that runs out: Ok turns false, the position still counts every byte, and nothing
// is written past the end.
TEST(EmitterBuffer, StopsWritingAtItsEnd) {
    // Sixteen bytes of storage behind a four-byte limit, so any byte written past the limit would
    // land inside the array, where the last check can see it.
    uint8_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), 0xCC);
    // The limit is buffer + 4, not the end of the array.
    Emitter e(buffer, buffer + 4);
    // The movabs form from kImmediateMoves: 49 (REX.W with REX.B), opcode bb, then eight immediate
    // bytes, ten bytes in all.
    e.MovImm(R11, 0x123456789ABCDEF0); // 10 bytes
    EXPECT_FALSE(e.Ok());
    // Here() advances by all ten bytes though only four were stored, so Here() - buffer still
    // gives the full size the code needs after a failure.
    EXPECT_EQ(e.Here(), buffer + 10);
    // The bytes that fit are the instruction's first four, in the same order as in the full
    // encoding.
    EXPECT_EQ(Hex(buffer, buffer + 4), "49 bb f0 de");
    // The other twelve bytes are still 0xCC, which shows that no write went past the limit.
    EXPECT_EQ(Hex(buffer + 4, std::end(buffer)), "cc cc cc cc cc cc cc cc cc cc cc cc");
}

// Filling the buffer to its last byte is not an overflow: Ok turns false only once a byte would go
// past the end.
TEST(EmitterBuffer, IsOkWhenFilledExactly) {
    // No 0xCC prefill is needed here, since all four bytes are written and compared.
    uint8_t buffer[4];
    Emitter e(buffer, buffer + 4);
    e.Imm32(0x01020304);
    EXPECT_TRUE(e.Ok());
    EXPECT_EQ(Hex(buffer, buffer + 4), "04 03 02 01");
    // Ret's single byte has no room left; the array is exactly four bytes long, so a write past
    // the limit here would land outside it.
    e.Ret();
    EXPECT_FALSE(e.Ok());
}

} // namespace
} // namespace sim::x86
