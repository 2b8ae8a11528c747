/* Loads whose value their destination register already holds, or held: after a move, after
   a computation, after a system call's result, into an FP register, and into x0. */
#include "trace.h"
    .data
    .balign 8
values: .dword 5, 6, 0, 3
message: .ascii "ok\n"
    .text
    .globl _start
_start:
    lla s0, values
    li t2, 5
    mv t1, t2             /* t1 = 5 */
    ld t1, 0(s0)          /* 1: 5, in t1 */
    ld t1, 8(s0)          /* 2: 6 */
    ld t1, 0(s0)          /* 3: 5, held before */
    li t1, 6
    ld t1, 8(s0)          /* 4: 6, in t1 */
    fld ft0, 0(s0)        /* 5: the bits of 5, ft0 holds 0 */
    fld ft0, 0(s0)        /* 6: the same again */
    ld zero, 0(s0)        /* 7: 5 into x0 */
    ld zero, 16(s0)       /* 8: 0 into x0 */
    li a0, 1
    lla a1, message
    li a2, 3
    li a7, 64             /* write(1, "ok\n", 3): a0 = 3 */
    ecall
    ld a0, 24(s0)         /* 9: 3, the call's result */
    EXIT(0)
