/* Loads from 256 MiB of distinct addresses, each word once: the data-address models must
   keep the host's memory bounded however many addresses a program touches. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    const size_t words = (256u << 20) / sizeof(uint64_t);
    uint64_t* area = malloc(words * sizeof *area);
    if (!area)
        return 1;
    for (size_t i = 0; i < words; i += 512) /* one store a page: the memory is the guest's */
        area[i] = i;
    uint64_t sum = 0;
    for (size_t i = 0; i < words; ++i)
        sum += area[i];
    printf("%llu\n", (unsigned long long)sum);
    return 0;
}
