#!/usr/bin/env bash
# Shows that a change to the simulators leaves everything they write unchanged: each
# configuration of the matrix below runs on every workload, once to the end (or to the cap) and
# once stopped halfway with -max:inst, and for every run the statistics file, the program's
# output, the simulator's own messages and the exit status are compared byte for byte with a
# run of the other set of simulators. Only the duration and the speed in the statistics file
# are left out: they are the only lines that differ between two runs of the same command.
#
#   tools/compare-statistics.sh --save DIR --sims SIMS --workdir WORK [--cap N] [--interpret]
#       runs the matrix with the simulators in SIMS and keeps every run and its results in DIR
#   tools/compare-statistics.sh --against DIR --sims SIMS
#       runs exactly the runs kept in DIR, with their cap and engine, and compares
#   tools/compare-statistics.sh --old SIMS --new SIMS --workdir WORK [--cap N] [--interpret]
#       both in one go (the old set's results go to a scratch folder)
#
# SIMS holds sim-tolva.exe, sim-narup.exe and sim-zemlo.exe (a build's sim/ folder). WORK holds
# the workloads (NAME.ss) beside their inputs, as a build's workdir does. --save keeps a copy of
# them in DIR and runs that copy, and so does --against: a program reads its own path (through
# /proc/self/exe, as the C library starts), so the statistics depend on where the program is,
# and DIR/workdir must stay where it was saved (a copy of DIR works with workdir a link to it).
#   --cap N        -max:inst N on every run that has no lower limit (0: none; default below)
#   --interpret    run with ZEMLO_SIM_INTERPRET=1, the interpreter alone
#   -j N           runs at once (default 2)
#   --out DIR      where --against puts the new results (default: a scratch folder, removed
#                  when every run is identical)
#   --catalogue-tail PROGRAM   prints a workload's catalogue tail (default: the build's
#                  bench/catalogue-tail beside SIMS)
#   -v             one line on standard error as each run ends
# Prints one line per difference and a summary; exits 0 when every run is identical, 1 when
# any differs and 2 when the check cannot be made.
set -uo pipefail

# The configurations, one a line: the simulator and its options. Each runs on every workload to
# the end (or the cap) and again stopped halfway. Histories deeper than 16 values and vtage have
# code of their own; stride, 2delta, fcm and dfcm are left out, because they compute with the
# loaded values, and a workload's C library loads random ones (malloc's key from getrandom):
# two runs of one simulator differ. sim-zemlo's -lvpt 1000 is not a power of two,
# so that a direct-mapped index cannot be computed with a mask.
MATRIX='
sim-tolva.exe -memaddr 0 -history 1
sim-tolva.exe -memaddr 0 -history 4
sim-tolva.exe -memaddr 0 -history 16
sim-tolva.exe -memaddr 1 -history 1
sim-tolva.exe -memaddr 1 -history 4
sim-tolva.exe -memaddr 1 -history 16
sim-narup.exe -memaddr 0 -history 1
sim-narup.exe -memaddr 0 -history 4
sim-narup.exe -memaddr 0 -history 16
sim-narup.exe -memaddr 1 -history 1
sim-narup.exe -memaddr 1 -history 4
sim-narup.exe -memaddr 1 -history 16
sim-zemlo.exe -memaddr 0 -pred 1 -assoc 1 -lvpt 512 -history 1
sim-zemlo.exe -memaddr 0 -pred 1 -assoc 1 -lvpt 512 -history 16
sim-zemlo.exe -memaddr 1 -pred 1 -assoc 1 -lvpt 512 -history 1
sim-zemlo.exe -memaddr 1 -pred 1 -assoc 1 -lvpt 512 -history 16
sim-zemlo.exe -memaddr 0 -pred 1 -assoc 0 -lvpt 1024 -history 1
sim-zemlo.exe -memaddr 0 -pred 1 -assoc 0 -lvpt 1024 -history 16
sim-zemlo.exe -memaddr 1 -pred 1 -assoc 0 -lvpt 1024 -history 1
sim-zemlo.exe -memaddr 1 -pred 1 -assoc 0 -lvpt 1024 -history 16
sim-zemlo.exe -memaddr 0 -pred 1 -assoc 0 -lvpt 1000 -history 1
sim-zemlo.exe -memaddr 0 -pred 1 -assoc 0 -lvpt 1000 -history 16
sim-zemlo.exe -memaddr 1 -pred 1 -assoc 0 -lvpt 1000 -history 1
sim-zemlo.exe -memaddr 1 -pred 1 -assoc 0 -lvpt 1000 -history 16
sim-zemlo.exe -pred 0
sim-tolva.exe -memaddr 0 -history 64
sim-narup.exe -memaddr 1 -history 64
sim-zemlo.exe -memaddr 0 -pred 1 -assoc 1 -lvpt 512 -history 64
sim-zemlo.exe -memaddr 0 -predictor vtage
sim-zemlo.exe -memaddr 1 -predictor vtage
'
# The engine alone. Its run to the end gives each workload's instruction count, and the halfway
# runs of that workload stop at half of it: past start-up, inside the real work.
ENGINE_ALONE='sim-zemlo.exe -pred 0'

# None by default: every program runs to its end, so its whole output and its exit are compared
# too. The whole matrix on the reference inputs then takes the simulators about 9 minutes of CPU
# time (5 minutes at -j 2 with both cores free); --cap 100000000 takes 4.
DEFAULT_CAP=0

# The lines whose value changes from one run of the same command to the next. Only the value is
# masked, so a line that moves, goes or changes its description still counts as a difference.
TIMED_LINES='^(sim_elapsed_time|sim_inst_rate) +[^ ]+ # '

# The whole environment the simulators see, and so the programs, whose stacks start with it: the
# caller's differs from one shell to the next, and its size moves every address on the stack (so
# the statistics keyed by data address) and its contents are loaded as the C library scans it.
RUN_ENVIRONMENT='PATH=/usr/bin:/bin'

# Seconds after which a run is stopped (and ends with status 124), so that a simulator that no
# longer ends shows up as a difference instead of holding up the check. The longest run on the
# reference inputs takes under a minute, even on a busy machine.
RUN_TIMEOUT=600

SIMULATORS=(sim-tolva.exe sim-narup.exe sim-zemlo.exe)

usage() { # the comment at the top of this file
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
    exit "$1"
}

fail() {
    echo "compare-statistics: $*" >&2
    exit 2
}

absolute() { (cd "$1" 2>/dev/null && pwd) || fail "no folder '$1'"; }

mode='' saved='' sims='' old='' new='' workdir='' cap='' out='' catalogue_tail=''
interpret=0 jobs=2 verbose=0
while [ $# -gt 0 ]; do
    case $1 in
    --save | --against) mode=${1#--} saved=${2:-} && shift ;;
    --old) mode=both old=${2:-} && shift ;;
    --new) new=${2:-} && shift ;;
    --sims) sims=${2:-} && shift ;;
    --workdir) workdir=${2:-} && shift ;;
    --cap) cap=${2:-} && shift ;;
    --interpret) interpret=1 ;;
    -j) jobs=${2:-} && shift ;;
    --out) out=${2:-} && shift ;;
    --catalogue-tail) catalogue_tail=${2:-} && shift ;;
    -v) verbose=1 ;;
    -h | --help) usage 0 ;;
    *) fail "unknown option '$1' (--help lists them)" ;;
    esac
    shift
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || fail "-j takes a positive number"
[ -z "$cap" ] || [[ $cap =~ ^[0-9]+$ ]] || fail "--cap takes a number of instructions"

# The simulators of one set, as an absolute folder that holds all three.
simulator_folder() {
    [ -n "$1" ] || fail "name the folder of simulators (--sims, --old, --new)"
    local folder
    folder=$(absolute "$1") || exit 2
    for simulator in "${SIMULATORS[@]}"; do
        [ -x "$folder/$simulator" ] || fail "no $simulator in $folder"
    done
    echo "$folder"
}

# The files a run may read: the programs and every other file of the working directory but
# the window's own (its batch file, results, the clip) and other programs (the simulators).
workload_files() {
    local file
    for file in "$1"/*; do
        [ -f "$file" ] || continue
        file=${file##*/}
        case $file in
        *.ss) echo "$file" ;;
        *.res | *.bat | *.avi) ;;
        *) [ -x "$1/$file" ] || echo "$file" ;;
        esac
    done
}

# setting FOLDER KEY: a value of a saved folder's settings.
setting() { sed -n "s/^$2=//p" "$1/settings"; }

# A statistics file with the values of the timed lines replaced by a word.
masked() { sed -E "s/$TIMED_LINES/\\1 <varies> # /" "$1"; }

# run_one RESULTS SIMS ID COMMAND: one run in RESULTS/ID, with links to the workload files
# (the array linked), leaving there simout.res, progout.res, console (the simulator's standard
# output and error), status and times (wall, user and system seconds).
run_one() {
    local dir=$1/$3 simulators=$2 command=$4 status TIMEFORMAT='%R %U %S'
    mkdir -p "$dir"
    ln -s "${linked[@]}" "$dir/"
    local engine=
    [ "$run_interpret" = 1 ] && engine=ZEMLO_SIM_INTERPRET=1
    { time (cd "$dir" && /bin/sh -c \
        "exec timeout $RUN_TIMEOUT env -i $RUN_ENVIRONMENT $engine \"\$0\"/$command" \
        "$simulators" </dev/null >console 2>&1); } 2>"$dir/times"
    status=$?
    echo "$status" >"$dir/status"
    find "$dir" -maxdepth 1 -type l -delete
    [ "$verbose" = 1 ] && echo "$3 status $status, $(cut -d' ' -f1 "$dir/times") s: $command" >&2
    return 0
}

# run_list FOLDER SIMS WORKDIR LIST: every run of LIST (id, workload, command a line), -j at
# once, each with links to the files FOLDER/linked-files names in WORKDIR.
run_list() {
    local id command
    local -a linked
    mapfile -t linked < <(sed "s|^|$3/|" "$1/linked-files")
    while IFS=$'\t' read -r id _ command; do
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
        run_one "$1/results" "$2" "$id" "$command" &
    done <"$4"
    wait
}

# The command of a run, as it follows the simulators' folder.
command_of() { # configuration limit tail
    local simulator=${1%% *} options=${1#* } limit=
    [ "$2" = 0 ] || limit=" -max:inst $2"
    echo "$simulator -redir:sim simout.res -redir:prog progout.res $options$limit$3"
}

instructions_of() { awk '$1 == "sim_num_insn" { print $2 }' "$1/simout.res"; }

# save FOLDER SIMS WORKDIR CAP: runs the whole matrix and keeps it in FOLDER.
save() {
    local folder=$1 simulators=$2 work=$3 limit=$4 started=$EPOCHREALTIME
    mkdir -p "$folder" || fail "cannot make '$folder'"
    [ -z "$(ls -A "$folder")" ] || fail "'$folder' is not empty"
    folder=$(absolute "$folder") || exit 2
    local tails=${catalogue_tail:-$simulators/../bench/catalogue-tail}
    [ -x "$tails" ] || fail "no catalogue-tail at '$tails' (--catalogue-tail PROGRAM)"
    # The saved runs keep their own copy of the workloads, so that they can be run again
    # whatever happens to the build they came from.
    local original=$work
    work=$folder/workdir
    mkdir "$work" || fail "cannot make '$work'"
    workload_files "$original" >"$folder/linked-files"
    (cd "$original" && xargs -d '\n' cp -p -t "$work" <"$folder/linked-files") ||
        fail "cannot copy the workloads of '$original'"
    (cd "$work" && xargs -d '\n' sha256sum <"$folder/linked-files") >"$folder/workdir.sha256"
    local -a names=() configurations=()
    local name configuration tail
    mapfile -t names < <(sed -n 's/\.ss$//p' "$folder/linked-files")
    [ ${#names[@]} -gt 0 ] || fail "no workload (NAME.ss) in '$work'"
    mapfile -t configurations < <(echo "$MATRIX" | sed '/^$/d')
    declare -A tail_of
    for name in "${names[@]}"; do
        tail=$("$tails" "$name.ss") || fail "'$name.ss' has no catalogue tail"
        tail_of[$name]=$tail
    done
    {
        echo "format=1"
        echo "engine=$([ "$run_interpret" = 1 ] && echo interpreter || echo translating)"
        echo "cap=$limit"
        echo "environment=$RUN_ENVIRONMENT"
        echo "sims=$simulators"
        echo "copied_from=$original"
        echo "workdir=$(realpath "$work")"
        echo "made=$(date -u +%Y-%m-%dT%H:%M:%SZ)"
    } >"$folder/settings"

    # The engine alone first: its instruction counts set the halfway limits.
    local n=0
    : >"$folder/runs"
    for name in "${names[@]}"; do
        printf 'r%04d\t%s\t%s\n' $((++n)) "$name" \
            "$(command_of "$ENGINE_ALONE" "$limit" "${tail_of[$name]}")" >>"$folder/runs"
    done
    run_list "$folder" "$simulators" "$work" "$folder/runs"
    local rest=$folder/runs.rest id half
    : >"$rest"
    while IFS=$'\t' read -r id name _; do
        half=$(instructions_of "$folder/results/$id")
        [ -n "$half" ] || fail "the engine alone wrote no instruction count for $name.ss ($id)"
        half=$((half / 2 > 0 ? half / 2 : 1))
        for configuration in "${configurations[@]}"; do
            [ "$configuration" = "$ENGINE_ALONE" ] ||
                printf 'r%04d\t%s\t%s\n' $((++n)) "$name" \
                    "$(command_of "$configuration" "$limit" "${tail_of[$name]}")" >>"$rest"
        done
        for configuration in "${configurations[@]}"; do
            printf 'r%04d\t%s\t%s\n' $((++n)) "$name" \
                "$(command_of "$configuration" "$half" "${tail_of[$name]}")" >>"$rest"
        done
    done <"$folder/runs"
    run_list "$folder" "$simulators" "$work" "$rest"
    cat "$rest" >>"$folder/runs"
    rm "$rest"
    local seconds cpu
    seconds=$(awk -v s="$started" -v e="$EPOCHREALTIME" 'BEGIN { printf "%d", e - s }')
    cpu=$(cat "$folder"/results/*/times | awk '{ t += $2 + $3 } END { printf "%d", t }')
    echo "seconds=$seconds" >>"$folder/settings"
    echo "cpu_seconds=$cpu" >>"$folder/settings"
    echo "compare-statistics: saved $n runs of ${#names[@]} workloads in $folder" \
        "($((seconds / 60)) min $((seconds % 60)) s, the simulators' CPU time" \
        "$((cpu / 60)) min $((cpu % 60)) s)"
}

# differences SAVED NEW ID WORKLOAD COMMAND: one line for each way the run differs.
differences() {
    local before=$1/results/$3 after=$2/results/$3 what
    what=${5/ -redir:sim simout.res -redir:prog progout.res/}
    what="$4.ss | ${what% "$4".ss*}"
    if [ ! -f "$after/simout.res" ]; then
        echo "$what | no statistics file"
    else
        local changed
        changed=$(diff <(masked "$before/simout.res") <(masked "$after/simout.res") |
            grep '^[<>]' | tr -s ' ')
        if [ -n "$changed" ]; then
            local before_line after_line
            before_line=$(echo "$changed" | grep -m1 '^<' | cut -c3-)
            after_line=$(echo "$changed" | grep -m1 '^>' | cut -c3-)
            echo "$what | statistics: $(echo "$changed" | grep -c '^<') old and" \
                "$(echo "$changed" | grep -c '^>') new lines differ, the first" \
                "'${before_line:-(none)}' -> '${after_line:-(none)}'"
        fi
    fi
    local file
    for file in progout.res console status; do
        if ! cmp -s "$before/$file" "$after/$file"; then
            case $file in
            status) echo "$what | exit status $(cat "$before/status") -> $(cat "$after/status")" ;;
            progout.res)
                if [ -f "$after/$file" ]; then
                    echo "$what | program output: $(cmp "$before/$file" "$after/$file" 2>&1)"
                else
                    echo "$what | no program output file"
                fi
                ;;
            console) echo "$what | simulator messages: $(cmp "$before/$file" "$after/$file" 2>&1)" ;;
            esac
        fi
    done
}

# against SAVED SIMS WORKDIR OUT: the saved runs again with SIMS, compared.
against() {
    local folder=$1 simulators=$2 work=$3 results=$4
    [ -n "$(ls -A "$results" 2>/dev/null)" ] && fail "'$results' is not empty"
    mkdir -p "$results" || fail "cannot make '$results'"
    results=$(absolute "$results") || exit 2
    cp "$folder/linked-files" "$results/linked-files"
    local id name command differing=0 lines=0 runs=0 report
    run_list "$results" "$simulators" "$work" "$folder/runs"
    while IFS=$'\t' read -r id name command; do
        runs=$((runs + 1))
        report=$(differences "$folder" "$results" "$id" "$name" "$command")
        if [ -n "$report" ]; then
            echo "$report"
            differing=$((differing + 1))
            lines=$((lines + $(echo "$report" | wc -l)))
        fi
    done <"$folder/runs"
    if [ "$differing" = 0 ]; then
        echo "compare-statistics: all $runs runs identical ($(setting "$folder" engine) engine," \
            "cap $(setting "$folder" cap))"
        return 0
    fi
    echo "compare-statistics: $differing of $runs runs differ (the $lines lines above);" \
        "old results in $folder/results, new in $results/results"
    return 1
}

# check_workdir SAVED WORKDIR: WORKDIR holds the files the saved runs read, unchanged.
check_workdir() {
    local mismatched
    mismatched=$(cd "$2" && sha256sum --quiet -c "$1/workdir.sha256" 2>&1 | grep -v WARNING)
    [ -z "$mismatched" ] ||
        fail "'$2' does not hold the files the saved runs read:"$'\n'"$mismatched"
}

# keep_only_differences FOLDER: a scratch folder that goes when the script ends, unless the
# check found differences (status 1), whose results stay there to be looked at.
keep_only_differences() {
    scratch_folder=$1
    trap 'status=$?; [ "$status" = 1 ] || rm -rf "$scratch_folder"; exit "$status"' EXIT
}

trap 'kill $(jobs -p) 2>/dev/null; exit 130' INT TERM
run_interpret=$interpret
case $mode in
save)
    [ -n "$saved" ] || fail "--save takes a folder"
    [ -n "$workdir" ] || fail "name the workloads' folder (--workdir)"
    simulators=$(simulator_folder "$sims") || exit 2
    work=$(absolute "$workdir") || exit 2
    save "$saved" "$simulators" "$work" "${cap:-$DEFAULT_CAP}"
    ;;
against)
    saved=$(absolute "$saved") || exit 2
    if [ ! -f "$saved/settings" ] || [ ! -f "$saved/runs" ]; then
        fail "'$saved' holds no saved runs"
    fi
    [ "$(setting "$saved" format)" = 1 ] || fail "'$saved' was saved by another version"
    [ -z "$cap" ] || [ "$cap" = "$(setting "$saved" cap)" ] ||
        fail "the saved runs have cap $(setting "$saved" cap): they run again as they were"
    # The variable is part of the program's environment, so it moves the program's stack: runs
    # of the two engines are comparable only with a baseline saved by the same engine.
    engine=$(setting "$saved" engine)
    if [ "$interpret" = 1 ] && [ "$engine" != interpreter ]; then
        fail "'$saved' was saved with the translating engine; save a baseline with --interpret"
    fi
    [ "$engine" = interpreter ] && run_interpret=1
    [ "$(setting "$saved" environment)" = "$RUN_ENVIRONMENT" ] ||
        fail "'$saved' ran in another environment ($(setting "$saved" environment))"
    [ -z "$workdir" ] || fail "the saved runs read the workloads from their own copy in '$saved'"
    work=$saved/workdir
    [ "$(realpath "$work")" = "$(setting "$saved" workdir)" ] ||
        fail "the saved runs ran the workloads in '$(setting "$saved" workdir)', not" \
            "'$(realpath "$work")': a program's statistics depend on its own path"
    check_workdir "$saved" "$work"
    simulators=$(simulator_folder "$sims") || exit 2
    kept=$out
    if [ -z "$kept" ]; then
        kept=$(mktemp -d "${TMPDIR:-/tmp}/compare-statistics.XXXXXX")
        keep_only_differences "$kept"
    fi
    against "$saved" "$simulators" "$work" "$kept"
    exit
    ;;
both)
    [ -n "$workdir" ] || fail "name the workloads' folder (--workdir)"
    old=$(simulator_folder "$old") || exit 2
    new=$(simulator_folder "$new") || exit 2
    work=$(absolute "$workdir") || exit 2
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/compare-statistics.XXXXXX")
    keep_only_differences "$scratch"
    save "$scratch/old" "$old" "$work" "${cap:-$DEFAULT_CAP}" >/dev/null
    against "$scratch/old" "$new" "$scratch/old/workdir" "$scratch/new"
    exit
    ;;
*) usage 2 >&2 ;;
esac
