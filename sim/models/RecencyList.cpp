#include "sim/models/RecencyList.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace sim::recency_list {

// The same work a value at a time, for hosts without AVX-512: every value is compared, so that
// the only branches are the loop's, whose count a history keeps.
bool PromotePortable(uint64_t* list, uint32_t count, uint32_t /*capacity*/, uint64_t& front,
                     uint64_t value) {
    uint32_t matches = 0;
    for (uint32_t i = 0; i < count; ++i)
        matches |= uint32_t{list[i] == value} << i;
    const uint32_t moved = static_cast<uint32_t>(std::countr_zero(matches | 1u << count));
    std::memmove(list + 1, list, moved * sizeof *list);
    list[0] = front;
    front = value;
    return matches != 0;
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
Promote Choose() {
    const char* const chosen = std::getenv("ZEMLO_SIM_HISTORY_KERNEL");
    const std::string_view kernel = chosen ? chosen : "";
    if (kernel == "1")
        return PromotePortable;
#if defined(__x86_64__)
    if (kernel == "2" && HostHasAvx2())
        return PromoteAvx2;
    if (HostHasAvx512())
        return PromoteAvx512;
    if (HostHasAvx2())
        return PromoteAvx2;
#endif
    return PromotePortable;
}

} // namespace

const Promote kPromote = Choose();

} // namespace sim::recency_list
