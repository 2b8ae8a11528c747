/* Makes system calls the simulator does not carry out: 220 is clone, asked for a new thread
 * (CLONE_VM | CLONE_SIGHAND | CLONE_THREAD), 999 is none at all. */
#include <stdlib.h>
#include <string.h>
int main(int argc, char** argv) {
    register long a7 __asm__("a7") = argc > 1 && strcmp(argv[1], "clone") == 0 ? 220 : 999;
    register long a0 __asm__("a0") = a7 == 220 ? 0x10900 : 0;
    __asm__ volatile("ecall" : "+r"(a0) : "r"(a7) : "memory");
    return (int)a0;
}
