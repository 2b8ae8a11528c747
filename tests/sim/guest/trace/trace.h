/* The trace programs run without a C library: every instruction they execute is written
   here, so that their counts can be worked out by hand. No linker relaxation: it would turn
   an address into an offset from gp, which nothing here sets up. */
    .option norelax
#define EXIT(status) \
    li a0, status;   \
    li a7, 93;       \
    ecall
