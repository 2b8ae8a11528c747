/* One static load over 3 3 3 3 3 8 8 3: the classification counter climbs to constant,
   saturates, and falls back. */
#include "trace.h"
    .data
    .balign 8
values: .dword 3, 3, 3, 3, 3, 8, 8, 3
    .text
    .globl _start
_start:
    lla s0, values
    li t0, 8
next:
    ld t1, 0(s0)
    addi s0, s0, 8
    addi t0, t0, -1
    bnez t0, next
    EXIT(0)
