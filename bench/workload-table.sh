#!/usr/bin/env bash
# The workloads' table: every workload built so far, on its reference input, run as the
# catalogue's tail runs it, under each simulator: instructions, loads and ALU instructions;
# load value locality keyed by instruction address at history 1 and 16 and by data address at
# history 1; locality on registers at history 1; ALU value locality at history 1; correctly
# predicted loads with a 512-entry associative and a 1024-entry direct-mapped LVPT, and the
# loads the 512-entry table's counters class unpredictable. Then the wall time of the whole
# process (median of 3 runs) under qemu-riscv64, of the engine alone (sim-zemlo -pred 0) and
# of each simulator at history 1, with its ratio to qemu-riscv64's. Prints Markdown tables.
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
# median wall seconds of 3 runs of the tail after the command words, in directory $1
wall() {
    local dir=$1 command=$2 tail=$3
    for _ in 1 2 3; do
        (cd "$dir" && PATH="$build/sim:$PATH" /bin/sh -c \
            "s=\$(date +%s.%N); $command$tail >/dev/null 2>&1; e=\$(date +%s.%N); echo \"\$s \$e\"")
    done | awk '{ print $2 - $1 }' | sort -n | sed -n 2p
}
timed=("qemu|qemu-riscv64" "engine|sim-zemlo.exe -pred 0 -redir:sim /dev/null -redir:prog /dev/null"
       "tolva1|sim-tolva.exe -history 1 -redir:sim /dev/null -redir:prog /dev/null"
       "narup1|sim-narup.exe -history 1 -redir:sim /dev/null -redir:prog /dev/null"
       "assoc512|sim-zemlo.exe -assoc 1 -lvpt 512 -history 1 -redir:sim /dev/null -redir:prog /dev/null"
       "direct1024|sim-zemlo.exe -assoc 0 -lvpt 1024 -history 1 -redir:sim /dev/null -redir:prog /dev/null")

locality="| workload | instructions | loads | ALU | LVL instr h1 | LVL instr h16 | LVL data h1 | LVL reg h1 | ALU VL h1 | pred assoc 512 | pred direct 1024 | classed unpred |
|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
speed="| workload | qemu-riscv64 s | engine s | x qemu | sim-tolva s | x qemu | sim-narup s | x qemu | sim-zemlo assoc 512 s | x qemu | sim-zemlo direct 1024 s | x qemu |
|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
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
    qemu=
    for entry in "${timed[@]}"; do
        seconds=$(wall "$dir" "${entry#*|}" "$tail")
        if [ -z "$qemu" ]; then
            qemu=$seconds
            speed+=$(awk -v s="$seconds" 'BEGIN { printf " | %.3f", s }')
        else
            speed+=$(awk -v s="$seconds" -v q="$qemu" 'BEGIN { printf " | %.3f | %.2f", s, s / q }')
        fi
    done
    speed+=" |"
done
echo "$locality"
echo
echo "$speed"
