#!/usr/bin/env bash
# The simulators' speed beside qemu-riscv64, in one run: for four workloads (a floating-point
# loop, a pointer chase, a load-heavy hash-table walk and a small bytecode interpreter), the
# median wall time of several runs of qemu-riscv64, of the engine alone (sim-zemlo -pred 0),
# and of each simulator with its model on at -history 1 and 16 (sim-zemlo with the default
# 512-entry associative LVPT and with a 1024-entry direct-mapped one), as simulated MIPS and as
# the ratio of its time to qemu-riscv64's. Then the peak memory of the engine and of each model
# keyed by data address on a program that loads from 256 MiB of distinct addresses.
#   bench/sim-mips.sh [build-dir] [runs]     (defaults: build, 3; /usr/bin/time: package time)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
cmake --build "$build" --target sim-tolva sim-narup sim-zemlo >/dev/null
sims="$build/sim"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, source, argument (a few hundred million simulated instructions each)
workloads=("fp_loop bench/fp_loop.c 5000" "pointer_chase bench/pointer_chase.c 200"
           "load_heavy bench/load_heavy.c 10" "interpreter bench/tiny_interpreter.c 60000")
configurations=("engine|sim-zemlo.exe -pred 0"
                "tolva-h1|sim-tolva.exe -history 1" "tolva-h16|sim-tolva.exe -history 16"
                "narup-h1|sim-narup.exe -history 1" "narup-h16|sim-narup.exe -history 16"
                "zemlo-assoc512-h1|sim-zemlo.exe -assoc 1 -lvpt 512 -history 1"
                "zemlo-assoc512-h16|sim-zemlo.exe -assoc 1 -lvpt 512 -history 16"
                "zemlo-direct1024-h1|sim-zemlo.exe -assoc 0 -lvpt 1024 -history 1"
                "zemlo-direct1024-h16|sim-zemlo.exe -assoc 0 -lvpt 1024 -history 16")

seconds() { # wall seconds of one run of the command
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 </dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { # median wall seconds of $runs runs
    for _ in $(seq "$runs"); do seconds "$@"; done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

printf '%-14s %-22s %12s %9s %9s %9s\n' workload simulator instructions seconds MIPS x_qemu
for row in "${workloads[@]}"; do
    read -r name source argument <<<"$row"
    riscv64-linux-gnu-gcc -O2 -static -o "$work/$name.ss" "$source"
    "$sims/sim-zemlo.exe" -pred 0 -redir:sim "$work/$name.res" "$work/$name.ss" "$argument" >/dev/null
    insns=$(awk '$1 == "sim_num_insn" { print $2 }' "$work/$name.res")
    qemu_s=$(median qemu-riscv64 "$work/$name.ss" "$argument")
    awk -v n="$name" -v i="$insns" -v s="$qemu_s" \
        'BEGIN { printf "%-14s %-22s %12s %9.3f %9.0f %9.2f\n", n, "qemu-riscv64", i, s, i / s / 1e6, 1 }'
    for configuration in "${configurations[@]}"; do
        label=${configuration%%|*}
        read -r -a command <<<"${configuration#*|}"
        command[0]="$sims/${command[0]}"
        s=$(median "${command[@]}" -redir:sim "$work/run.res" "$work/$name.ss" "$argument")
        awk -v n="$name" -v l="$label" -v i="$insns" -v s="$s" -v q="$qemu_s" \
            'BEGIN { printf "%-14s %-22s %12s %9.3f %9.0f %9.2f\n", n, l, i, s, i / s / 1e6, s / q }'
    done
done

echo
riscv64-linux-gnu-gcc -O2 -static -o "$work/distinct.ss" bench/distinct_loads.c
printf '%-40s %14s\n' "256 MiB of distinct addresses" "peak_MiB"
for configuration in "engine|sim-zemlo.exe -pred 0" "tolva-memaddr1|sim-tolva.exe -memaddr 1" \
                     "narup-memaddr1|sim-narup.exe -memaddr 1" \
                     "zemlo-memaddr1-assoc512|sim-zemlo.exe -memaddr 1 -assoc 1 -lvpt 512" \
                     "zemlo-memaddr1-direct1024|sim-zemlo.exe -memaddr 1 -assoc 0 -lvpt 1024"; do
    label=${configuration%%|*}
    read -r -a command <<<"${configuration#*|}"
    command[0]="$sims/${command[0]}"
    kib=$(/usr/bin/time -f '%M' "${command[@]}" -redir:sim "$work/run.res" "$work/distinct.ss" 2>&1 >/dev/null | tail -1)
    replacements=$(awk '$1 == "addressTable_replacements" { print " (" $2 " table replacements)" }' "$work/run.res")
    awk -v l="$label$replacements" -v k="$kib" 'BEGIN { printf "%-40s %14.1f\n", l, k / 1024 }'
done
