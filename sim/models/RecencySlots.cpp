#include "sim/models/RecencySlots.h"

#include <cstdlib>
#include <string_view>

namespace sim::recency_slots {

// The same work a value at a time, for hosts without AVX-512 or AVX2.
bool RecordPortable(uint64_t* block, uint32_t slots, uint32_t count, bool full, uint64_t value,
                    uint64_t stamp) {
    uint64_t* const stamps = block + slots;
    for (uint32_t i = 0; i < count; ++i) {
        if (block[i] == value) {
            stamps[i] = stamp;
            return true;
        }
    }
    uint32_t slot = count;
    if (full) {
        slot = 0;
        for (uint32_t i = 1; i < count; ++i)
            slot = stamps[i] < stamps[slot] ? i : slot;
    }
    block[slot] = value;
    stamps[slot] = stamp;
    return false;
}

bool HostHasAvx2() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool HostHasAvx512() {
#if defined(__x86_64__)
    __builtin_cpu_init(); // this may run before the library's own initialisation has
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
}

namespace {

// ZEMLO_SIM_HISTORY_KERNEL=1 runs the portable kernel on any host, and =2 the AVX2 one on a
// host that has it, so that one host can show that the statistics do not depend on the kernel
// (one character, so that the programs' environment, and their stack, keeps its size).
Record Choose() {
    const char* const chosen = std::getenv("ZEMLO_SIM_HISTORY_KERNEL");
    const std::string_view kernel = chosen ? chosen : "";
    if (kernel == "1")
        return RecordPortable;
#if defined(__x86_64__)
    if (kernel == "2" && HostHasAvx2())
        return RecordAvx2;
    if (HostHasAvx512())
        return RecordAvx512;
    if (HostHasAvx2())
        return RecordAvx2;
#endif
    return RecordPortable;
}

} // namespace

const Record kRecord = Choose();

} // namespace sim::recency_slots
