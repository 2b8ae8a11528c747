/* A load whose value follows the branch path: twelve passes of a loop in which
   `beqz t2, even` is taken on the even passes (i = 0, 2, ...) and the one load, `ld a0,
   0(t1)`, then reads A = 5, else B = 8: 5 8 5 8 ... The only other conditional branch is
   the loop's back edge, taken after every pass but the last; no branch runs before the
   loop. So at the load the last two directions are (newest first) taken, nothing on pass 0;
   not taken, taken on odd passes; taken, taken on even passes from 2. */
#include "trace.h"
    .data
    .balign 8
a_value: .dword 5
b_value: .dword 8
    .text
    .globl _start
_start:
    li s2, 0              /* i */
    li s3, 12             /* passes */
    lla s4, a_value
    lla s5, b_value
pass:
    andi t2, s2, 1
    mv t1, s4
    beqz t2, even
    mv t1, s5
even:
    ld a0, 0(t1)
    addi s2, s2, 1
    blt s2, s3, pass
    EXIT(0)
