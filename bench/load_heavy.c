/* A load-heavy integer workload: lookups in an open-addressing hash table of 64 Ki slots
   (about half full) with a histogram of the probe lengths, so that most instructions load
   and the values loaded vary. The argument is the number of rounds of 1 Mi lookups. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define SLOTS (1u << 16)

static uint64_t keys[SLOTS];
static uint32_t values[SLOTS];

static uint64_t mix(uint64_t x) {
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ull;
    x ^= x >> 27;
    return x;
}

int main(int argc, char** argv) {
    long rounds = argc > 1 ? atol(argv[1]) : 20;
    for (uint32_t i = 1; i <= SLOTS / 2; ++i) {
        uint64_t k = mix(i) | 1;
        uint32_t at = (uint32_t)k & (SLOTS - 1);
        while (keys[at])
            at = (at + 1) & (SLOTS - 1);
        keys[at] = k;
        values[at] = i;
    }
    uint64_t histogram[16] = {0}, sum = 0;
    for (long r = 0; r < rounds; ++r)
        for (uint32_t q = 1; q <= (1u << 20); ++q) {
            uint64_t k = mix(q & (SLOTS - 1)) | 1; /* half of them are in the table */
            uint32_t at = (uint32_t)k & (SLOTS - 1), probes = 0;
            while (keys[at] && keys[at] != k) {
                at = (at + 1) & (SLOTS - 1);
                ++probes;
            }
            if (keys[at] == k)
                sum += values[at];
            ++histogram[probes < 15 ? probes : 15];
        }
    printf("sum %llu, one-probe %llu\n", (unsigned long long)sum, (unsigned long long)histogram[0]);
    return 0;
}
