/* Touches the stack page by page down to argv[1] KiB below main's frame, then says how far it
   got: within the stack's limit it ends normally, past it the first page below the limit
   faults. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const long kib = argc > 1 ? atol(argv[1]) : 1024;
    volatile char* frame = (volatile char*)__builtin_frame_address(0);
    static const char start[] = "touching the stack\n";
    write(1, start, sizeof start - 1);
    long touched = 0;
    for (long offset = 4096; offset <= kib * 1024; offset += 4096) {
        frame[-offset] = 1;
        touched += frame[-offset];
    }
    printf("touched %ld pages\n", touched);
    return 0;
}
