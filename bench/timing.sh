# shellcheck shell=bash disable=SC2154  # the variables are the sourcing script's
# What bench/sim-mips.sh and bench/workload-table.sh share, sourced by both after they have set
# script (their name, for messages), work (a scratch folder), runs, histories, config_filter
# and program_filter.

# Refuses a selection that would measure nothing or that bash cannot match, with status 2.
usage_error() {
    echo "$script: $*" >&2
    exit 2
}
check_selection() {
    [[ $runs =~ ^[1-9][0-9]*$ ]] || usage_error "the runs are a count of at least 1, not '$runs'"
    [ ${#histories[@]} -gt 0 ] || usage_error "HISTORIES names no depth"
    local history filter status
    for history in "${histories[@]}"; do
        if ! [[ $history =~ ^[1-9][0-9]{0,3}$ ]] || ((history > 1024)); then
            usage_error "a history is 1 to 1024, not '$history'"
        fi
    done
    for filter in "$config_filter" "$program_filter"; do
        status=0
        # shellcheck disable=SC2319 # the match's own status: 2 is a bad expression
        [[ "" =~ $filter ]] || status=$?
        ((status < 2)) || usage_error "'$filter' is not an extended regular expression"
    done
}

# "label|command words" of every model configuration at the depths given: sim-tolva and
# sim-narup keyed both ways, sim-zemlo with a 512-entry associative and a 1024-entry
# direct-mapped LVPT keyed both ways; then each of sim-zemlo's value predictors at its default
# table (labels zemlo-predictor-NAME).
model_configurations() {
    local simulator table memaddr history
    for simulator in tolva narup; do
        for memaddr in 0 1; do
            for history in "$@"; do
                echo "$simulator-memaddr$memaddr-h$history|sim-$simulator.exe" \
                    "-memaddr $memaddr -history $history"
            done
        done
    done
    for table in "assoc512|-assoc 1 -lvpt 512" "direct1024|-assoc 0 -lvpt 1024"; do
        for memaddr in 0 1; do
            for history in "$@"; do
                echo "zemlo-${table%%|*}-memaddr$memaddr-h$history|sim-zemlo.exe ${table#*|}" \
                    "-memaddr $memaddr -history $history"
            done
        done
    done
    # The value predictors at sim-zemlo's default table (512 entries, associative, history 1)
    for predictor in lvp stride 2delta fcm dfcm vtage; do
        echo "zemlo-predictor-$predictor|sim-zemlo.exe -predictor $predictor"
    done
}

# Wall seconds and processor seconds (user + system) of one run of the command; a run that
# fails shows the command, its status and what it wrote to standard error.
timed_command() {
    local start end status=0
    start=$(date +%s.%N)
    /usr/bin/time -o "$work/time" -f '%U %S' "$@" >/dev/null 2>"$work/stderr" </dev/null ||
        status=$?
    end=$(date +%s.%N)
    if ((status != 0)); then
        echo "$script: exit status $status from $*" >&2
        head -5 "$work/stderr" >&2
        return "$status"
    fi
    awk -v a="$start" -v b="$end" '{ printf "%.3f %.2f\n", b - a, $1 + $2 }' "$work/time"
}

# The median wall seconds and the median processor seconds of $runs runs of one_run (which
# each script defines) with the arguments given, each its own median.
median() {
    local run column
    for ((run = 0; run < runs; ++run)); do one_run "$@" || return; done >"$work/runs"
    for column in 1 2; do
        cut -d' ' -f"$column" "$work/runs" | sort -n |
            awk '{ v[NR] = $1 } END { printf "%s ", v[int((NR + 1) / 2)] }'
    done
    echo
}
