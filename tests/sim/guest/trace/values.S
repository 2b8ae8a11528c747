/* One static load, `ld t1, 0(s0)`, over the values of the pattern chosen at build time, in
   a loop whose only branch is its back edge (taken but after the last load). Nothing else
   writes t1.
     PATTERN 1  constant      42 eight times
     PATTERN 2  stride        100 103 106 109 112 115 118 121 124 127
     PATTERN 3  stride change 100 103 106 109 112 122 132 142 152 162
     PATTERN 4  period 3      4 9 2 four times */
#include "trace.h"
    .data
    .balign 8
values:
#if PATTERN == 1
    .dword 42, 42, 42, 42, 42, 42, 42, 42
#elif PATTERN == 2
    .dword 100, 103, 106, 109, 112, 115, 118, 121, 124, 127
#elif PATTERN == 3
    .dword 100, 103, 106, 109, 112, 122, 132, 142, 152, 162
#else
    .dword 4, 9, 2, 4, 9, 2, 4, 9, 2, 4, 9, 2
#endif
values_end:
    .text
    .globl _start
_start:
    lla s0, values
    lla s1, values_end
next:
    ld t1, 0(s0)
    addi s0, s0, 8
    bltu s0, s1, next
    EXIT(0)
