/* The start and the system calls of the sweep tests' guest programs, which are built without a
 * C library (-nostdlib). glibc's start-up reads the random bytes that the kernel (and so the
 * simulator) gives each process for its stack guard and pointer guard, and those make a value
 * locality count differ by one now and then between two runs of the same line; the tests compare
 * the tables of two sweeps cell for cell, so their programs must not depend on anything random. */
#ifndef SWEEP_GUEST_FREESTANDING_H
#define SWEEP_GUEST_FREESTANDING_H

enum { kOpenAt = 56, kClose = 57, kRead = 63, kWrite = 64, kExitGroup = 94, kAtCwd = -100 };

static long SystemCall(long number, long a, long b, long c, long d) {
    register long a7 __asm__("a7") = number;
    register long a0 __asm__("a0") = a;
    register long a1 __asm__("a1") = b;
    register long a2 __asm__("a2") = c;
    register long a3 __asm__("a3") = d;
    __asm__ volatile("ecall" : "+r"(a0) : "r"(a7), "r"(a1), "r"(a2), "r"(a3) : "memory");
    return a0;
}

static long Length(const char* s) {
    long n = 0;
    while (s[n])
        ++n;
    return n;
}

static void Write(int fd, const char* s) {
    SystemCall(kWrite, fd, (long)s, Length(s), 0);
}

static void Exit(int status) {
    SystemCall(kExitGroup, status, 0, 0, 0);
    for (;;) {
    }
}

int GuestMain(int argc, char** argv);

/* The stack holds argc, then the argument pointers. gp is set as the C library's start-up
 * would, for the linker's gp-relative accesses. */
__asm__(".globl _start\n"
        "_start:\n"
        ".option push\n"
        ".option norelax\n"
        "  la gp, __global_pointer$\n"
        ".option pop\n"
        "  ld a0, 0(sp)\n"
        "  addi a1, sp, 8\n"
        "  call GuestEntry\n");

void GuestEntry(int argc, char** argv) {
    Exit(GuestMain(argc, argv));
}

#endif
