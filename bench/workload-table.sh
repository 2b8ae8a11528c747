#!/usr/bin/env bash
# The workloads' table: every workload built so far, on its reference input, run as the
# catalogue's tail runs it, under each simulator: instructions, loads and ALU instructions;
# load value locality keyed by instruction address at history 1 and 16 and by data address at
# history 1; locality on registers at history 1; ALU value locality at history 1; correctly
# predicted loads with a 512-entry associative and a 1024-entry direct-mapped LVPT, and the
# loads the 512-entry table's counters class unpredictable. Then the wall time of the whole
# process (median of 3 runs, or RUNS) under qemu-riscv64, of the engine alone (sim-zemlo
# -pred 0) and of each simulator at history 1, with its ratio to qemu-riscv64's. Last, the time of every
# model configuration a user can ask for as a multiple of qemu-riscv64's, a column each and a
# row with the worst, of wall time and then of processor time (user + system, steadier when
# other work shares the machine): sim-tolva and sim-narup keyed by instruction (-memaddr 0)
# and by data address (-memaddr 1), sim-zemlo with the 512-entry associative and the
# 1024-entry direct-mapped LVPT keyed both ways, at history 1, 16, 64 and 1024 (not 4 by
# default, to keep the run bounded), and the engine. Prints Markdown tables.
#   bench/workload-table.sh [build-dir]      (/usr/bin/time: package time)
# A subset, for a quicker run (the locality and history-1 tables keep all their columns):
#   HISTORIES="1 4"   the depths of the last tables (default 1 16 64 1024)
#   CONFIGS=regex     their model configurations whose label matches (extended regex), as in
#                     CONFIGS='^narup|direct1024-memaddr0'; the engine always runs
#   PROGRAMS=regex    the workloads whose name matches, in every table
#   RUNS=N            the runs of each median (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-3}
read -r -a histories <<<"${HISTORIES:-1 16 64 1024}"
config_filter=${CONFIGS:-}
program_filter=${PROGRAMS:-}

script=workload-table.sh
# shellcheck source=bench/timing.sh
source bench/timing.sh
check_selection

cmake --build "$build" --target workloads catalogue-tail sim-tolva sim-narup sim-zemlo >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

configurations=("narup1|sim-narup.exe -memaddr 0 -history 1"
                "narup16|sim-narup.exe -memaddr 0 -history 16"
                "narupdata|sim-narup.exe -memaddr 1 -history 1"
                "tolva1|sim-tolva.exe -memaddr 0 -history 1"
                "assoc512|sim-zemlo.exe -memaddr 0 -pred 1 -assoc 1 -lvpt 512 -history 1"
                "direct1024|sim-zemlo.exe -memaddr 0 -pred 1 -assoc 0 -lvpt 1024 -history 1")

stat() { awk -v n="$2" '$1 == n { print $2 }' "$work/$1.res"; }

# label|command of every model configuration at the depths given; a family's depths stay
# together, so that the tables read as the cost of depth
engine="engine|sim-zemlo.exe -pred 0"
# the history-1 table: each simulator keyed by instruction
timed=("$engine")
while IFS= read -r configuration; do
    if [[ ${configuration%%|*} == *-memaddr0-h1 ]]; then timed+=("$configuration"); fi
done < <(model_configurations 1)
# the last tables
every=("$engine")
while IFS= read -r configuration; do
    if [[ ${configuration%%|*} =~ $config_filter ]]; then every+=("$configuration"); fi
done < <(model_configurations "${histories[@]}")

# Wall seconds and processor seconds (user + system) of one run of the command line ($1) with
# the workload's tail, in its folder, as the window runs it; a run that fails shows the command,
# its status and what it wrote to standard error
one_run() {
    (
        cd "$dir" || exit
        PATH="$build/sim:$PATH" timed_command /bin/sh -c "$1$tail"
    )
}
# times[label]: "wall cpu" of the workload under a configuration, or "failed"; a configuration
# that two tables show runs once
declare -A times
timed_run() { # label command
    if [ -z "${times[$1]:-}" ]; then
        local command=$2
        if [ "$1" != qemu ]; then command+=" -redir:sim /dev/null -redir:prog /dev/null"; fi
        if ! times[$1]=$(median "$command"); then
            times[$1]=failed
            failures=$((failures + 1))
        fi
    fi
}
failures=0

locality="| workload | instructions | loads | ALU | LVL instr h1 | LVL instr h16 | LVL data h1 | LVL reg h1 | ALU VL h1 | pred assoc 512 | pred direct 1024 | classed unpred |
|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
speed="| workload | qemu-riscv64 s | engine s | x qemu | sim-tolva s | x qemu | sim-narup s | x qemu | sim-zemlo assoc 512 s | x qemu | sim-zemlo direct 1024 s | x qemu |
|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for program in "$build"/workloads/*/*.ss; do
    name=$(basename "$program" .ss)
    [[ $name =~ $program_filter ]] || continue
    tail=$("$build/bench/catalogue-tail" "$name.ss")
    dir="$work/$name"
    mkdir -p "$dir"
    ln -sf "$program" "$dir/$name.ss"
    for input in "$build/workloads/$name/ref"/*; do ln -sf "$input" "$dir/"; done
    for configuration in "${configurations[@]}"; do
        label=${configuration%%|*}
        (cd "$dir" && PATH="$build/sim:$PATH" /bin/sh -c \
            "${configuration#*|} -redir:sim $work/$label.res -redir:prog $work/prog.res$tail")
    done
    locality+=$'\n'"| $name | $(stat narup1 sim_num_insn) | $(stat narup1 sim_num_loads) | $(stat narup1 sim_num_ALUs) | $(stat narup1 loadValueLocality) | $(stat narup16 loadValueLocality) | $(stat narupdata loadValueLocality) | $(stat tolva1 loadValueLocality) | $(stat narup1 ALUValueLocality) | $(stat assoc512 valuePrediction) | $(stat direct1024 valuePrediction) | $(stat assoc512 classifiedUnpred) |"
    times=()
    timed_run qemu qemu-riscv64
    read -r qemu_wall qemu_cpu <<<"${times[qemu]}"
    if [ "$qemu_wall" = failed ]; then
        echo "workload-table.sh: qemu-riscv64 failed on $name" >&2
        exit 1
    fi
    speed+=$'\n'"| $name"$(awk -v s="$qemu_wall" 'BEGIN { printf " | %.3f", s }')
    for entry in "${timed[@]}"; do
        timed_run "${entry%%|*}" "${entry#*|}"
        read -r wall _ <<<"${times[${entry%%|*}]}"
        speed+=$(awk -v s="$wall" -v q="$qemu_wall" \
            'BEGIN { if (s == "failed") printf " | failed | failed"; else printf " | %.3f | %.2f", s, s / q }')
    done
    speed+=" |"
    printf '%s\tqemu-riscv64 s\t%s\n' "$name" "$qemu_wall" >>"$work/wall.tsv"
    printf '%s\tqemu-riscv64 s\t%s\n' "$name" "$qemu_cpu" >>"$work/cpu.tsv"
    for entry in "${every[@]}"; do
        label=${entry%%|*}
        timed_run "$label" "${entry#*|}"
        read -r wall cpu <<<"${times[$label]}"
        awk -v n="$name" -v l="$label" -v s="$wall" -v c="${cpu:-}" -v q="$qemu_wall" -v qc="$qemu_cpu" \
            -v wall="$work/wall.tsv" -v cpu="$work/cpu.tsv" '
            function ratio(a, b) { return a == "failed" ? a : b > 0 ? sprintf("%.2f", a / b) : "-" }
            BEGIN {
                printf "%s\t%s\t%s\n", n, l, ratio(s, q) >> wall
                printf "%s\t%s\t%s\n", n, l, ratio(s == "failed" ? s : c, qc) >> cpu
            }'
    done
done
echo "$locality"
echo
echo "$speed"

# A Markdown table from lines "workload<TAB>column<TAB>value": a row per workload and a column
# per configuration, both as measured, then the worst ratio of each configuration
ratio_table() {
    awk -F'\t' '
        !($1 in row) { row[$1] = ++rows; name[rows] = $1 }
        !($2 in column) { column[$2] = ++columns; label[columns] = $2 }
        { cell[row[$1], column[$2]] = $3 }
        END {
            printf "| workload |"
            for (c = 1; c <= columns; ++c) printf " %s |", label[c]
            printf "\n|---|"
            for (c = 1; c <= columns; ++c) printf "---:|"
            print ""
            for (r = 1; r <= rows; ++r) {
                printf "| %s |", name[r]
                for (c = 1; c <= columns; ++c) printf " %s |", cell[r, c]
                print ""
            }
            printf "| worst |"
            for (c = 1; c <= columns; ++c) {
                worst = ""
                if (label[c] !~ / s$/)  # seconds, not a ratio
                    for (r = 1; r <= rows; ++r) {
                        v = cell[r, c]
                        if (v == "failed") worst = "failed"
                        else if (worst != "failed" && v ~ /^[0-9.]+$/ && (worst == "" || v + 0 > worst + 0)) worst = v
                    }
                printf " %s |", worst
            }
            print ""
        }' "$1"
}
if [ -s "$work/wall.tsv" ]; then
    echo
    echo "Wall time as a multiple of qemu-riscv64's, at history ${histories[*]} (median of $runs runs):"
    echo
    ratio_table "$work/wall.tsv"
    echo
    echo "Processor time (user + system) as a multiple of qemu-riscv64's (median of $runs runs):"
    echo
    ratio_table "$work/cpu.tsv"
fi
if ((failures > 0)); then
    echo "workload-table.sh: $failures configuration(s) failed to run a workload" >&2
    exit 1
fi
