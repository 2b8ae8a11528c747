#!/usr/bin/env bash
# The simulators' speed beside qemu-riscv64, in one run: for four workloads (a floating-point
# loop, a pointer chase, a load-heavy hash-table walk and a small bytecode interpreter), the
# median wall time and processor time (user + system) of several runs of qemu-riscv64, of the
# engine alone (sim-zemlo -pred 0) and of every model configuration a user can ask for: at each
# history depth, sim-tolva and sim-narup keyed by instruction (-memaddr 0) and by data address
# (-memaddr 1), and sim-zemlo with the 512-entry associative LVPT and with a 1024-entry
# direct-mapped one, each keyed both ways, and each of sim-zemlo's value predictors
# (-predictor) at its default table. A line per workload and configuration gives the
# simulated instructions, the wall seconds, the simulated MIPS and the ratio of the wall time to
# qemu-riscv64's, then the processor seconds and their ratio. Two Markdown tables follow, of
# wall time and of processor time: a row per configuration, each workload's ratio to
# qemu-riscv64 and the worst. Wall time is what a user waits; processor time moves less when
# other work shares the machine. Last, the peak memory of the engine and of each data-address
# configuration at history 1, 16 and 1024 on a program that loads from 256 MiB of distinct
# addresses, with its ratio to the engine's.
#   bench/sim-mips.sh [build-dir] [runs]     (defaults: build, 3; /usr/bin/time: package time)
# Everything by default; for a quicker run, a subset through the environment:
#   HISTORIES="1 16"  the depths (default 1 4 16 64 1024); the peak memory takes those of 1, 16
#                     and 1024 among them
#   CONFIGS=regex     the model configurations whose label matches (extended regex), as in
#                     CONFIGS='^narup|direct1024-memaddr0'; the engine always runs
#   PROGRAMS=regex    the workloads whose name matches
#   RUNS=N            the runs of each median, when no second argument gives it
#   PEAK=0            leaves out the peak memory
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-${RUNS:-3}}
read -r -a histories <<<"${HISTORIES:-1 4 16 64 1024}"
config_filter=${CONFIGS:-}
program_filter=${PROGRAMS:-}
peak=${PEAK:-1}

script=sim-mips.sh
# shellcheck source=bench/timing.sh
source bench/timing.sh
check_selection

cmake --build "$build" --target sim-tolva sim-narup sim-zemlo >/dev/null
sims="$build/sim"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, source, argument (a few hundred million simulated instructions each)
workloads=("fp_loop bench/fp_loop.c 5000" "pointer_chase bench/pointer_chase.c 200"
           "load_heavy bench/load_heavy.c 10" "interpreter bench/tiny_interpreter.c 60000")

# label|command of every model configuration at the chosen depths; a family's depths stay
# together, so that the tables read as the cost of depth
configurations=("engine|sim-zemlo.exe -pred 0")
while IFS= read -r configuration; do
    if [[ ${configuration%%|*} =~ $config_filter ]]; then configurations+=("$configuration"); fi
done < <(model_configurations "${histories[@]}")

# One run of the command, for median
one_run() { timed_command "$@"; }
# The line of one workload and configuration, with its ratios to qemu-riscv64's wall and
# processor time, which the summary also takes
report() { # name label instructions wall cpu qemu-wall qemu-cpu
    awk -v n="$1" -v l="$2" -v i="$3" -v s="$4" -v c="$5" -v q="$6" -v qc="$7" '
        function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
        BEGIN {
            printf "%-14s %-32s %12s %9.3f %9.0f %9s %9.2f %9s\n", n, l, i, s,
                   (s > 0 ? i / s / 1e6 : 0), ratio(s, q), c, ratio(c, qc)
            if (l != "qemu-riscv64") print l, n, ratio(s, q), ratio(c, qc) >> ENVIRON["ratios"]
        }'
}
export ratios="$work/ratios"
: >"$ratios"
failures=0

printf '%-14s %-32s %12s %9s %9s %9s %9s %9s\n' \
    workload simulator instructions seconds MIPS x_qemu cpu_s cpu_x
for row in "${workloads[@]}"; do
    read -r name source argument <<<"$row"
    [[ $name =~ $program_filter ]] || continue
    riscv64-linux-gnu-gcc -O2 -static -o "$work/$name.ss" "$source"
    "$sims/sim-zemlo.exe" -pred 0 -redir:sim "$work/$name.res" "$work/$name.ss" "$argument" >/dev/null
    insns=$(awk '$1 == "sim_num_insn" { print $2 }' "$work/$name.res")
    qemu_times=$(median qemu-riscv64 "$work/$name.ss" "$argument")
    read -r qemu_wall qemu_cpu <<<"$qemu_times"
    report "$name" qemu-riscv64 "$insns" "$qemu_wall" "$qemu_cpu" "$qemu_wall" "$qemu_cpu"
    for configuration in "${configurations[@]}"; do
        label=${configuration%%|*}
        read -r -a command <<<"${configuration#*|}"
        command[0]="$sims/${command[0]}"
        if times=$(median "${command[@]}" -redir:sim "$work/run.res" "$work/$name.ss" "$argument"); then
            read -r wall cpu <<<"$times"
            report "$name" "$label" "$insns" "$wall" "$cpu" "$qemu_wall" "$qemu_cpu"
        else
            printf '%-14s %-32s %12s %9s\n' "$name" "$label" "$insns" failed
            echo "$label $name failed failed" >>"$ratios"
            failures=$((failures + 1))
        fi
    done
done

# A Markdown table of the ratios in field $1 of $ratios (3: wall time, 4: processor time): a
# row per configuration, a column per workload, both as measured, and the worst of the row
summary() {
    awk -v f="$1" '
        !($1 in row) { row[$1] = ++rows; label[rows] = $1 }
        !($2 in column) { column[$2] = ++columns; name[columns] = $2 }
        { cell[row[$1], column[$2]] = $f }
        END {
            printf "| configuration |"
            for (c = 1; c <= columns; ++c) printf " %s |", name[c]
            print " worst |"
            printf "|---|"
            for (c = 1; c <= columns; ++c) printf "---:|"
            print "---:|"
            for (r = 1; r <= rows; ++r) {
                worst = ""
                printf "| %s |", label[r]
                for (c = 1; c <= columns; ++c) {
                    v = cell[r, c]
                    printf " %s |", v
                    if (v == "failed") worst = "failed"
                    else if (worst != "failed" && v ~ /^[0-9.]+$/ && (worst == "" || v + 0 > worst + 0)) worst = v
                }
                print " " worst " |"
            }
        }' "$ratios"
}
if [ -s "$ratios" ]; then
    echo
    echo "Wall time as a multiple of qemu-riscv64's (median of $runs runs):"
    echo
    summary 3
    echo
    echo "Processor time (user + system) as a multiple of qemu-riscv64's (median of $runs runs):"
    echo
    summary 4
fi

if [ "$peak" != 0 ]; then
    echo
    riscv64-linux-gnu-gcc -O2 -static -o "$work/distinct.ss" bench/distinct_loads.c
    printf '%-32s %10s %9s %14s\n' "256 MiB of distinct addresses" peak_MiB x_engine replacements
    engine_kib=
    for configuration in "${configurations[@]}"; do
        label=${configuration%%|*}
        [[ $label == engine || $label =~ -memaddr1-h(1|16|1024)$ ]] || continue
        read -r -a command <<<"${configuration#*|}"
        command[0]="$sims/${command[0]}"
        rm -f "$work/run.res"
        if ! /usr/bin/time -o "$work/time" -f '%M' "${command[@]}" -redir:sim "$work/run.res" \
            "$work/distinct.ss" >/dev/null 2>"$work/stderr" </dev/null; then
            printf '%-32s %10s\n' "$label" failed
            head -5 "$work/stderr" >&2
            failures=$((failures + 1))
            continue
        fi
        kib=$(tail -1 "$work/time")
        if [ "$label" = engine ]; then engine_kib=$kib; fi
        # the table of data-address histories that sim-tolva and sim-narup bound
        replacements=$(awk '$1 == "addressTable_replacements" { print $2 }' "$work/run.res")
        awk -v l="$label" -v k="$kib" -v e="$engine_kib" -v r="${replacements:--}" \
            'BEGIN { printf "%-32s %10.1f %9s %14s\n", l, k / 1024, (e > 0 ? sprintf("%.2f", k / e) : "-"), r }'
    done
fi

if ((failures > 0)); then
    echo "sim-mips.sh: $failures run(s) failed" >&2
    exit 1
fi
