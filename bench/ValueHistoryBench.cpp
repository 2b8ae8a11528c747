// The cost of one ValueHistory::Record, in nanoseconds, at several depths, on two fixed streams
// of (history, value) pairs, the same for every build, that go into a table of histories as the
// models' tables hold them:
//   hot   64 histories, as sim-tolva's registers, all in the cache, each value drawn
//         log-uniformly from an alphabet of 1 to 256 values: mostly hits, at every position
//   wide  4096 histories drawn skewed, as a program's static instructions, each value from an
//         alphabet of 1 to 8192 values: deep histories fill, and the cache misses
// Each line gives the processor time of a record (the best of several runs) and the share of
// records that found their value, which only a change of meaning would change.
//   value-history-bench [depth...]     (default: 1 4 16 64 1024)
#include "sim/models/ValueHistory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr size_t kRecords = size_t{1} << 22;
constexpr int kRepeats = 5; // the best of these, since the machine is shared

struct Record {
    uint32_t history;
    uint64_t value;
};

struct Stream {
    uint32_t histories;
    std::vector<Record> records;
};

// Histories drawn log-uniformly from 1 to 2^historyBits when skewed, else uniformly; values
// log-uniformly from alphabets of 1 to 2^valueBits.
Stream MakeStream(int historyBits, bool skewed, int valueBits) {
    std::mt19937_64 random(20240607);
    Stream stream{uint32_t{1} << historyBits, std::vector<Record>(kRecords)};
    for (Record& r : stream.records) {
        const int bits = skewed ? static_cast<int>(random() % (historyBits + 1)) : historyBits;
        r.history = static_cast<uint32_t>(random() % (uint64_t{1} << bits));
        const uint64_t alphabet = uint64_t{1} << (random() % (valueBits + 1));
        r.value = (random() % alphabet) * 0x9E3779B97F4A7C15ull; // spread over 64 bits
    }
    return stream;
}

struct Result {
    double nanoseconds; // a record
    uint64_t hits;
};

// The thread's processor time: on a shared machine, the time others take is left out.
double CpuNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

Result RunOnce(const Stream& stream, uint32_t depth) {
    sim::HistoryArena arena;
    std::vector<sim::ValueHistory> histories(stream.histories);
    uint64_t hits = 0;
    const double start = CpuNanoseconds();
    for (const Record& r : stream.records)
        hits += histories[r.history].Record(r.value, depth, arena);
    return {(CpuNanoseconds() - start) / static_cast<double>(stream.records.size()), hits};
}

Result Run(const Stream& stream, uint32_t depth) {
    Result best = RunOnce(stream, depth);
    for (int i = 1; i < kRepeats; ++i)
        best.nanoseconds = std::min(best.nanoseconds, RunOnce(stream, depth).nanoseconds);
    return best;
}

double Percent(uint64_t hits) {
    return 100.0 * static_cast<double>(hits) / static_cast<double>(kRecords);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<uint32_t> depths;
    for (int i = 1; i < argc; ++i)
        depths.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    if (depths.empty())
        depths = {1, 4, 16, 64, 1024};
    const Stream hot = MakeStream(6, false, 8), wide = MakeStream(12, true, 13);
    std::printf("%6s %10s %8s %10s %8s\n", "depth", "hot ns", "hits%", "wide ns", "hits%");
    for (uint32_t depth : depths) {
        if (depth < 1 || depth > sim::kMaxHistoryDepth) {
            std::fprintf(stderr, "value-history-bench: depth %u is not 1 to %u\n", depth,
                         sim::kMaxHistoryDepth);
            return 2;
        }
        const Result h = Run(hot, depth), w = Run(wide, depth);
        std::printf("%6u %10.2f %8.2f %10.2f %8.2f\n", depth, h.nanoseconds, Percent(h.hits),
                    w.nanoseconds, Percent(w.hits));
    }
    return 0;
}
