#!/usr/bin/env bash
# sim-zemlo's value predictors beside qemu-riscv64, before and after a change: every workload
# built so far, on its reference input, run as the catalogue's tail runs it, under qemu-riscv64
# and under two sim-zemlo.exe (the old one and the build's), with each predictor at the default
# table (512 entries, associative; OPTIONS may name another) keyed by instruction (-memaddr 0)
# and by data address (-memaddr 1), at history 1 unless HISTORY says otherwise. Each run's processor time (user +
# system) is the median of RUNS (default 3) runs, taken in turn (qemu, old, new, then again), so
# that a drift of the machine's speed moves them alike. Prints a Markdown table: a row per workload and a row with the worst, each cell
# old -> new as multiples of qemu-riscv64's time.
#   bench/predictor-speed.sh OLD-SIM-ZEMLO [build-dir]
#   PROGRAMS=regex      the workloads whose name matches (extended regex)
#   PREDICTORS="lvp fcm" the predictors (default: all six)
#   MEMADDR="0 1"       the keys (default: both)
#   HISTORY=16          -history (default 1: fcm's and dfcm's order)
#   OPTIONS="-assoc 0 -lvpt 1000"  more options for sim-zemlo (another table, say)
#   NEW=path            the new sim-zemlo.exe (default: the build's)
set -euo pipefail
cd "$(dirname "$0")/.."
old=$(realpath "${1:?the old sim-zemlo.exe}")
build=$(cd "${2:-build}" && pwd)
runs=${RUNS:-3}
program_filter=${PROGRAMS:-}
read -r -a predictors <<<"${PREDICTORS:-lvp stride 2delta fcm dfcm vtage}"
read -r -a keys <<<"${MEMADDR:-0 1}"
new=${NEW:-$build/sim/sim-zemlo.exe}
cmake --build "$build" --target workloads catalogue-tail sim-zemlo >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Processor seconds of one run of the command line, in the workload's folder, with PATH alone
# in the environment (as compare-statistics runs it).
cpu() { # folder command
    (cd "$1" && env -i PATH=/usr/bin:/bin /usr/bin/time -o "$work/time" -f '%U %S' \
        /bin/sh -c "$2" >/dev/null 2>&1 </dev/null) || true
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

header="| workload |"
rule="|---|"
for predictor in "${predictors[@]}"; do
    for key in "${keys[@]}"; do
        header+=" $predictor m$key |"
        rule+="---|"
    done
done
echo "Processor time as a multiple of qemu-riscv64's (median of $runs runs), old -> new:"
echo
echo "$header"
echo "$rule"
declare -A worstOld worstNew
for program in "$build"/workloads/*/*.ss; do
    name=$(basename "$program" .ss)
    [[ $name =~ $program_filter ]] || continue
    folder=$work/$name
    mkdir -p "$folder"
    ln -sf "$program" "$folder/$name.ss"
    for input in "$build/workloads/$name/ref"/*; do ln -sf "$input" "$folder/"; done
    tail=$("$build/bench/catalogue-tail" "$name.ss")
    quiet="-redir:sim /dev/null -redir:prog /dev/null"
    row="| $name |"
    for ((run = 0; run < runs; ++run)); do cpu "$folder" "qemu-riscv64$tail"; done | median >"$work/qemu"
    qemu=$(<"$work/qemu")
    for predictor in "${predictors[@]}"; do
        for key in "${keys[@]}"; do
            options="-predictor $predictor -memaddr $key -history ${HISTORY:-1} ${OPTIONS:-} $quiet"
            : >"$work/old" && : >"$work/new"
            for ((run = 0; run < runs; ++run)); do
                cpu "$folder" "$old $options$tail" >>"$work/old"
                cpu "$folder" "$new $options$tail" >>"$work/new"
            done
            o=$(median <"$work/old") n=$(median <"$work/new")
            cell=$(awk -v o="$o" -v n="$n" -v q="$qemu" 'BEGIN { printf "%.1f", o / q }')
            cellNew=$(awk -v n="$n" -v q="$qemu" 'BEGIN { printf "%.1f", n / q }')
            row+=" $cell -> $cellNew |"
            label="$predictor m$key"
            worstOld[$label]=$(awk -v a="${worstOld[$label]:-0}" -v b="$cell" 'BEGIN { print (b > a ? b : a) }')
            worstNew[$label]=$(awk -v a="${worstNew[$label]:-0}" -v b="$cellNew" 'BEGIN { print (b > a ? b : a) }')
        done
    done
    echo "$row"
done
row="| worst |"
for predictor in "${predictors[@]}"; do
    for key in "${keys[@]}"; do
        row+=" ${worstOld[$predictor m$key]} -> ${worstNew[$predictor m$key]} |"
    done
done
echo "$row"
