#!/usr/bin/env bash
# The workloads' table: every workload built so far, on its reference input, run as the
# catalogue's tail runs it, under each simulator: instructions, loads and ALU instructions;
# load value locality keyed by instruction address at history 1 and 16 and by data address at
# history 1; locality on registers at history 1; ALU value locality at history 1; correctly
# predicted loads with a 512-entry associative and a 1024-entry direct-mapped LVPT, and the
# loads the 512-entry table's counters class unpredictable. Then each simulator's wall time
# and simulated MIPS (from its statistics file) at history 1. Prints Markdown tables.
#   bench/workload-table.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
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

locality="| workload | instructions | loads | ALU | LVL instr h1 | LVL instr h16 | LVL data h1 | LVL reg h1 | ALU VL h1 | pred assoc 512 | pred direct 1024 | classed unpred |
|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
speed="| workload | sim-tolva s | MIPS | sim-narup s | MIPS | sim-zemlo s | MIPS |
|---|---:|---:|---:|---:|---:|---:|"
for program in "$build"/workloads/*/*.ss; do
    name=$(basename "$program" .ss)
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
    speed+=$'\n'"| $name"
    for label in tolva1 narup1 assoc512; do
        speed+=$(awk -v s="$(stat $label sim_elapsed_time)" -v r="$(stat $label sim_inst_rate)" \
            'BEGIN { printf " | %.2f | %.0f", s, r / 1e6 }')
    done
    speed+=" |"
done
echo "$locality"
echo
echo "$speed"
