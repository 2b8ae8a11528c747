/* One static load, `ld t1, 0(s0)`, over the ten values of `values`, twice: 20 loads of
   5 5 7 5 9 7 7 1 5 9 5 5 7 5 9 7 7 1 5 9. Nothing else writes t1. */
#include "trace.h"
    .data
    .balign 8
values: .dword 5, 5, 7, 5, 9, 7, 7, 1, 5, 9
    .text
    .globl _start
_start:
    li s1, 2              /* passes */
pass:
    lla s0, values
    li t0, 10
next:
    ld t1, 0(s0)
    addi s0, s0, 8
    addi t0, t0, -1
    bnez t0, next
    addi s1, s1, -1
    bnez s1, pass
    EXIT(0)
