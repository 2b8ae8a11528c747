/* Loads of two addresses 8 MiB apart, which share one entry of the data-address table
   (ALIASED), or 8 bytes apart, which do not: X Y X Y, each value 0. */
#include "trace.h"
    .bss
    .balign 8
area: .skip (8 << 20) + 16
    .text
    .globl _start
_start:
    lla s0, area
#if ALIASED
    li t0, 8 << 20
#else
    li t0, 8
#endif
    add s1, s0, t0
    ld t1, 0(s0)
    ld t1, 0(s1)
    ld t1, 0(s0)
    ld t1, 0(s1)
    EXIT(0)
