#!/usr/bin/env bash
# Builds everything and runs every test twice: once in a plain build, once in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Both must pass.
#
# Where its time goes on 2 cores: compiling, most of it the interpreter's loop instantiated once
# per model at -O3 (about a minute of CPU each, a sixth less without GCC's variable tracking,
# which they now do without), the fuzz targets' clang objects (half as many since they leave
# out the value predictors, which neither target runs) and the tests and the window's code (their
# files compiled in batches, which read the Qt and GoogleTest headers once a batch: 299 s of
# processor time against 529 s a file at a time; the tests' own code unoptimised, which halves
# what is left of theirs, except the probes' tests, which run the models' code millions of
# times); then the sanitizer build's tests, whose simulators (-O1, except for
# their interpreter loops) and the sweep's digest (-O2) are optimised, which halved the
# simulator tests and quartered the sweep's. The tests themselves wait for nothing they need
# not: the Slurm test's controller schedules jobs as they come (27 s to 12 s), the guests' timers
# fire after milliseconds, a signal goes once the program says it is ready, and CTest runs one
# test more than there are processors. The sanitizer build copies the guest programs and
# workloads from the plain build rather than compiling them again, and CTest starts the longest
# tests first (tests/schedule) so that no long test runs on alone at the end. Each build prints
# its configure, build and test times.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --test

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

jobs=$(nproc)
# Many tests wait on processes, timers and sockets: one test more than there are processors
# keeps them busy (on 2 cores the tests used 79% of them one to a core).
test_jobs=$((jobs + 1))
run_suite() {
    local dir=$1
    shift
    local start=$SECONDS
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    local configured=$SECONDS
    cmake --build "$dir" -j "$jobs"
    local built=$SECONDS
    ctest --test-dir "$dir" --output-on-failure -j "$test_jobs"
    echo "== $dir: configured in $((configured - start)) s, built in $((built - configured)) s," \
        "tested in $((SECONDS - built)) s"
}

echo "== plain build"
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The guest programs, the workloads and their inputs are the same in both builds: the sanitizer
# build copies them from the plain one instead of compiling them again.
echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DZEMLO_SANITIZE=ON -DZEMLO_REUSE_BUILD_DIR="$PWD/build"
