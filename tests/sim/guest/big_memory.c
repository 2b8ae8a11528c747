/* Allocates argv[1] GiB with malloc and as many with brk, reads every page of both and writes
   one page in 256 (which keeps the host's memory small and the run quick), then asks for more
   than the address space holds: that request fails with ENOMEM. */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static unsigned long TouchPages(volatile char* memory, size_t size) {
    unsigned long sum = 0;
    for (size_t offset = 0; offset < size; offset += 4096) {
        if ((offset >> 12) % 256 == 255)
            memory[offset] = (char)(offset >> 20);
        sum += (unsigned char)memory[offset];
    }
    return sum;
}

int main(int argc, char** argv) {
    const size_t size = (size_t)(argc > 1 ? atol(argv[1]) : 0) << 30;
    if (size) {
        char* heap = malloc(size);
        if (!heap) {
            printf("malloc of %zu bytes failed\n", size);
            return 1;
        }
        printf("malloc: sum %lu\n", TouchPages(heap, size));
        free(heap);
        char* low = sbrk(0);
        if (sbrk((intptr_t)size) == (void*)-1) {
            printf("sbrk of %zu bytes failed\n", size);
            return 1;
        }
        printf("brk: sum %lu\n", TouchPages(low, size));
    }
    const size_t beyond = (size_t)1 << 40;
    void* far = mmap(0, beyond, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    printf("mmap of 1 TiB: %s\n", far == MAP_FAILED ? strerror(errno) : "succeeded");
    errno = 0;
    void* more = malloc(beyond);
    printf("malloc of 1 TiB: %s (%s)\n", more ? "succeeded" : "null", strerror(errno));
    return 0;
}
