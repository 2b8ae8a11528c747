// Prints the catalogue's tail of a benchmark, as the window appends it to a command line, so
// that scripts run a workload exactly as the window does without a copy of the catalogue.
//   catalogue-tail NAME.ss
#include "job/BenchmarkCatalogue.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: catalogue-tail NAME.ss\n", stderr);
        return 2;
    }
    std::string tail;
    MatchBenchmark(argv[1], tail);
    if (tail.empty()) {
        std::fprintf(stderr, "catalogue-tail: '%s' is not in the benchmark catalogue\n", argv[1]);
        return 1;
    }
    std::fwrite(tail.data(), 1, tail.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
