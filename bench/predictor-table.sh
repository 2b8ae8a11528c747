#!/usr/bin/env bash
# The value predictors' table: every workload built so far, on its reference input, run as the
# catalogue's tail runs it, under sim-zemlo.exe with each value predictor (-predictor), loads
# keyed by instruction address, history 1, in two tables: a 512-entry associative LVPT
# (-assoc 1 -lvpt 512) and a 4096-entry direct-mapped one (-assoc 0 -lvpt 4096). Prints a
# Markdown table per organisation: a row per workload and a row of their means; for each
# predictor three columns, all in percent:
#   pred  loads whose value the table predicted correctly (valuePrediction, % of loads)
#   cov   loads speculated on with the right value (vp_coverage, % of loads)
#   acc   the right ones among the loads speculated on (vp_accuracy, % of those loads)
#   bench/predictor-table.sh [build-dir]
#   PROGRAMS=regex          the workloads whose name matches (extended regex)
#   PREDICTORS="lvp fcm"    the predictors, in the columns' order (default: all six)
# Two simulators run at once, no more: the machine's two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
program_filter=${PROGRAMS:-}
read -r -a predictors <<<"${PREDICTORS:-lvp stride 2delta fcm dfcm vtage}"
# label|options|what the table's heading calls it
organisations=("assoc512|-assoc 1 -lvpt 512|512-entry associative LVPT (-assoc 1 -lvpt 512)"
               "direct4096|-assoc 0 -lvpt 4096|4096-entry direct-mapped LVPT (-assoc 0 -lvpt 4096)")

for predictor in "${predictors[@]}"; do
    case $predictor in
    lvp | stride | 2delta | fcm | dfcm | vtage) ;;
    *)
        echo "predictor-table.sh: no predictor '$predictor' (lvp stride 2delta fcm dfcm vtage)" >&2
        exit 2
        ;;
    esac
done

cmake --build "$build" --target workloads catalogue-tail sim-zemlo >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each workload in a folder of its own with its reference inputs, as the window's working
# directory holds them
names=()
for program in "$build"/workloads/*/*.ss; do
    name=$(basename "$program" .ss)
    [[ $name =~ $program_filter ]] || continue
    mkdir -p "$work/$name"
    ln -sf "$program" "$work/$name/$name.ss"
    for input in "$build/workloads/$name/ref"/*; do ln -sf "$input" "$work/$name/"; done
    "$build/bench/catalogue-tail" "$name.ss" >"$work/$name/tail"
    names+=("$name")
done
if ((${#names[@]} == 0)); then
    echo "predictor-table.sh: no workload built in $build/workloads matches '$program_filter'" >&2
    exit 1
fi

# One run, its statistics in $work/NAME/LABEL-PREDICTOR.res; a failed run leaves a .failed
# file instead, and says what the simulator wrote to standard error. The run's environment is
# PATH alone, as a zemlo-sweep run's is: a program's start-up walks its environment, so this
# gives the numbers a sweep of the same points gives, from any shell.
run() { # name label options predictor
    local name=$1 label=$2 options=$3 predictor=$4
    local out="$work/$name/$label-$predictor" tail
    tail=$(<"$work/$name/tail")
    if ! (cd "$work/$name" && env -i PATH="$build/sim:$PATH" /bin/sh -c \
        "sim-zemlo.exe -memaddr 0 -pred 1 $options -history 1 -predictor $predictor -redir:sim $out.res -redir:prog $out.prog$tail" \
        2>"$out.err"); then
        {
            echo "predictor-table.sh: $name under $label with $predictor failed:"
            tail -n 3 "$out.err"
        } >&2
        touch "$out.failed"
    fi
    return 0
}

running=0
for name in "${names[@]}"; do
    for organisation in "${organisations[@]}"; do
        IFS='|' read -r label options _ <<<"$organisation"
        for predictor in "${predictors[@]}"; do
            run "$name" "$label" "$options" "$predictor" &
            running=$((running + 1))
            if ((running >= 2)); then
                wait -n
                running=$((running - 1))
            fi
        done
    done
done
wait

stat() { awk -v n="$2" '$1 == n { print $2 }' "$1"; }

# Lines "workload<TAB>predictor<TAB>pred<TAB>cov<TAB>acc" of one organisation, "failed" for a
# run that failed or wrote no statistics
cells() { # label
    local name predictor out
    for name in "${names[@]}"; do
        for predictor in "${predictors[@]}"; do
            out="$work/$name/$1-$predictor"
            if [ -e "$out.failed" ] || [ -z "$(stat "$out.res" vp_accuracy 2>/dev/null)" ]; then
                printf '%s\t%s\tfailed\tfailed\tfailed\n' "$name" "$predictor"
            else
                printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$predictor" "$(stat "$out.res" valuePrediction)" \
                    "$(stat "$out.res" vp_coverage)" "$(stat "$out.res" vp_accuracy)"
            fi
        done
    done
}

# The Markdown table: a row per workload, three columns per predictor, then the means of the
# workloads that ran
table() {
    awk -F'\t' '
        !($1 in row) { row[$1] = ++rows; name[rows] = $1 }
        !($2 in column) { column[$2] = ++columns; label[columns] = $2 }
        {
            for (m = 0; m < 3; ++m) {
                cell[row[$1], column[$2], m] = $(3 + m)
                if ($(3 + m) ~ /^[0-9.]+$/) { sum[column[$2], m] += $(3 + m); n[column[$2], m]++ }
            }
        }
        END {
            split("pred cov acc", metric, " ")
            printf "| workload |"
            for (c = 1; c <= columns; ++c)
                for (m = 1; m <= 3; ++m) printf " %s %s |", label[c], metric[m]
            printf "\n|---|"
            for (c = 1; c <= columns * 3; ++c) printf "---:|"
            print ""
            for (r = 1; r <= rows; ++r) {
                printf "| %s |", name[r]
                for (c = 1; c <= columns; ++c)
                    for (m = 0; m < 3; ++m) printf " %s |", cell[r, c, m]
                print ""
            }
            printf "| mean |"
            for (c = 1; c <= columns; ++c)
                for (m = 0; m < 3; ++m)
                    printf n[c, m] ? " %.2f |" : " - |", n[c, m] ? sum[c, m] / n[c, m] : 0
            print ""
        }'
}

failures=$(find "$work" -name '*.failed' | wc -l)
first=1
for organisation in "${organisations[@]}"; do
    IFS='|' read -r label _ heading <<<"$organisation"
    ((first)) || echo
    first=0
    echo "$heading, history 1, loads keyed by instruction address (pred: valuePrediction, cov: vp_coverage, % of loads; acc: vp_accuracy, % of the loads speculated on):"
    echo
    cells "$label" | table
done
if ((failures > 0)); then
    echo "predictor-table.sh: $failures run(s) failed" >&2
    exit 1
fi
