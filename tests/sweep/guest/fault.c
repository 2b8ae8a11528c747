/* A stand-in workload that fails inside the simulator: it reads a little of its input, then
 * executes a word that is no instruction, as a broken build of a program would. */
#include "freestanding.h"

int GuestMain(int argc, char** argv) {
    (void)argc, (void)argv;
    char line[64];
    if (SystemCall(kRead, 0, (long)line, sizeof line, 0) > 0)
        Write(1, "read some input\n");
    __asm__ volatile(".word 0xffffffff");
    return 0;
}
