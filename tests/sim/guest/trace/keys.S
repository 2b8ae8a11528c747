/* Three static loads, A (value 1), B (2) and C (3), each in a routine of its own, called in
   the order ORDER: "ABC" four times (cycle), or A B A C A B (lru). */
#include "trace.h"
    .data
    .balign 8
one: .dword 1
two: .dword 2
three: .dword 3
    .text
    .globl _start
_start:
    lla s0, one
#if ORDER_CYCLE
    li s1, 4
again:
    call load_a
    call load_b
    call load_c
    addi s1, s1, -1
    bnez s1, again
#else
    call load_a
    call load_b
    call load_a
    call load_c
    call load_a
    call load_b
#endif
    EXIT(0)
load_a:
    ld t1, 0(s0)
    ret
load_b:
    ld t1, 8(s0)
    ret
load_c:
    ld t1, 16(s0)
    ret
