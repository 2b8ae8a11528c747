/* Loads in two functions and one outside any: linked with .text at 0x20000 and no compressed
   instructions, every pc below is fixed. Per pass, sum_table's ld t1 loads 4 4 4 6 and
   first's lw t3 loads 4; three passes. _start is no function (no type, no size): its one
   load, of argc, belongs to none. */
    .option norvc
#include "trace.h"
    .data
    .balign 8
table: .dword 4, 4, 4, 6
    .text
    .globl _start
_start:
    ld s2, 0(sp)          /* 0x20000: argc */
    li s1, 3              /* 0x20004: passes */
again:
    call sum_table        /* 0x20008 */
    call first            /* 0x20010 */
    addi s1, s1, -1       /* 0x20018 */
    bnez s1, again        /* 0x2001c */
    EXIT(0)               /* 0x20020 */

    .type sum_table, @function
sum_table:                /* 0x2002c */
    lla t2, table
    li t0, 4
1:  ld t1, 0(t2)          /* 0x20038 */
    addi t2, t2, 8
    addi t0, t0, -1
    bnez t0, 1b
    ret
    .size sum_table, .-sum_table

    .type first, @function
first:                    /* 0x2004c */
    lla t2, table
    lw t3, 0(t2)          /* 0x20054 */
    ret
    .size first, .-first
