#!/usr/bin/env bash
# A real single-node Slurm cluster of the test's own (slurm_cluster.sh), started here and stopped
# here by pid, also when a check fails. A small sweep runs through it in chunks of points, and
# its table must equal the local engine's table of the same sweep, leaving out the columns that
# differ on every run (wall time, elapsed time, instruction rate); a task cancelled in the middle
# of its chunk keeps the points it finished, and the same command runs only the others.
#
#   slurm_cluster_test.sh ZEMLO_SWEEP SIMULATOR_DIR GUEST_DIR FREE_PORT_TOOL
set -euo pipefail
sweep=$1 simulators=$2 guests=$3 free_port=$4

# shellcheck source=tests/sweep/slurm_cluster.sh
source "$(dirname "$0")/slurm_cluster.sh"

tmp=$(mktemp -d /tmp/zemlo-slurm.XXXXXX)
chmod 755 "$tmp" # munged's socket lies below it
on_exit() {
    local status=$?
    [ "$status" -ne 0 ] && [ -n "$slurm_cluster_dir" ] && slurm_cluster_logs
    slurm_cluster_stop
    rm -rf "$tmp"
    exit "$status"
}
trap on_exit EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A MaxArraySize below the sweeps' point counts, so that chunks are needed to stay within it.
# Jobs are scheduled as soon as they are submitted: a site's controller may hold batch jobs back
# for up to three seconds to gather them, which here would only make each of the test's jobs wait.
slurm_cluster_start "$tmp/cluster" "$free_port" MaxArraySize=3 SchedulerParameters=batch_sched_delay=0 ||
    exit 1

# The stand-in workloads: two that run, one (swim) that fails inside the simulator.
workloads=$tmp/workloads
mkdir "$workloads"
cp "$guests/digest.ss" "$workloads/compress95.ss"
cp "$guests/digest.ss" "$workloads/tomcatv.ss"
cp "$guests/fault.ss" "$workloads/swim.ss"
for i in $(seq 300); do echo "line $((i * 7919 % 1000)) of the stand-in input"; done >"$workloads/bigtest.in"
head -c 5000 "$workloads/bigtest.in" >"$workloads/tomcatv.in"
echo model >"$workloads/TOMCATV.MODEL"
echo swim >"$workloads/swim.in"

common=(--job registers -w compress95,tomcatv,swim --max-inst 1000000
    --simulators "$simulators" --workload-dir "$workloads")

echo "== the sweep through Slurm"
status=0
"$sweep" "${common[@]}" --history 1,16 -o "$tmp/slurm" --slurm --max-running 2 --poll-max 2 \
    >"$tmp/slurm.txt" 2>&1 || status=$?
cat "$tmp/slurm.txt"
[ "$status" -eq 1 ] || fail "the Slurm sweep exited with $status, not 1 (swim fails)"
# Two CPUs and --max-running 2 ask for about four tasks, MaxArraySize=3 allows three.
grep -q "submitted job [0-9]*: 3 task(s) of 2 point(s)" "$tmp/slurm.txt" || fail "no submission of 3 tasks of 2 points"
grep -q "#SBATCH --array=0-2%2" "$tmp/slurm/slurm/submission-1.sh" || fail "the array is not throttled"
grep -q "sim-tolva.exe: program terminated by signal 4 (Illegal instruction): illegal instruction" \
    "$tmp/slurm.txt" ||
    fail "the failed task's message is not reported"

echo "== the same sweep on this machine"
status=0
"$sweep" "${common[@]}" --history 1,16 -o "$tmp/local" -j 2 >"$tmp/local.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the local sweep exited with $status, not 1"

# The table without the columns that differ on every run.
comparable() {
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) drop[i] = ($i == "wall_seconds" || $i == "sim_elapsed_time" || $i == "sim_inst_rate") }
             { line = ""; for (i = 1; i <= NF; i++) if (!drop[i]) line = line $i ","; print line }' "$1"
}
comparable "$tmp/slurm/results.csv" >"$tmp/slurm.csv"
comparable "$tmp/local/results.csv" >"$tmp/local.csv"
[ "$(wc -l <"$tmp/slurm.csv")" -eq 7 ] || fail "the Slurm table has not 6 rows"
diff "$tmp/local.csv" "$tmp/slurm.csv" || fail "the Slurm table differs from the local one"

echo "== the same command resubmits only the points without a result"
status=0
"$sweep" "${common[@]}" --history 1,16 -o "$tmp/slurm" --slurm --poll-max 2 >"$tmp/again.txt" 2>&1 || status=$?
cat "$tmp/again.txt"
grep -q "6 point(s), 2 to run, 4 finished earlier" "$tmp/again.txt" || fail "not only the failed points were resubmitted"
grep -q "submitted job [0-9]*: 2 task(s) of 1 point(s)" "$tmp/again.txt" || fail "no submission of 2 tasks"

echo "== a chunk size that makes more tasks than MaxArraySize is refused"
status=0
"$sweep" "${common[@]}" --history 1,16 -o "$tmp/toolarge" --slurm --points-per-task 1 \
    >"$tmp/toolarge.txt" 2>&1 || status=$?
cat "$tmp/toolarge.txt"
[ "$status" -eq 1 ] || fail "the sweep of too many tasks exited with $status, not 1"
grep -q "6 point(s) at 1 a task make 6 array tasks, more than this cluster's MaxArraySize of 3 allows: give --points-per-task 2 or more" \
    "$tmp/toolarge.txt" || fail "the refusal does not name the cluster's limit and the chunk that fits"
[ ! -e "$tmp/toolarge/slurm/jobs" ] || fail "a job was submitted all the same"

# The job id a sweep's output names, and a wait of up to a minute for that job to leave the queue.
submitted_job() { sed -n 's/.*submitted job \([0-9]*\):.*/\1/p' "$1"; }
job_ends() {
    for _ in $(seq 600); do
        [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    return 1
}

echo "== SIGTERM while the sweep waits: the job goes on, the sweep ends with 128 + 15"
"$sweep" "${common[@]}" --history 1 -o "$tmp/stopped" --slurm --poll-max 2 >"$tmp/stopped.txt" 2>&1 &
waiting=$!
for _ in $(seq 300); do
    grep -q "submitted job" "$tmp/stopped.txt" && break
    sleep 0.05
done
kill -TERM "$waiting"
status=0
wait "$waiting" || status=$?
cat "$tmp/stopped.txt"
[ "$status" -eq 143 ] || fail "the sweep stopped while waiting exited with $status, not 143"
job=$(submitted_job "$tmp/stopped.txt")
[ -n "$job" ] || fail "the stopped sweep printed no job id"
job_ends "$job" || fail "the job the stopped sweep left did not end"

echo "== --no-wait, then collect"
"$sweep" "${common[@]}" --history 1,4,16 -o "$tmp/slurm" --slurm --no-wait >"$tmp/nowait.txt" 2>&1
cat "$tmp/nowait.txt"
job=$(submitted_job "$tmp/nowait.txt")
[ -n "$job" ] || fail "--no-wait printed no job id"
job_ends "$job" || fail "the job --no-wait submitted did not end"
status=0
"$sweep" collect "$tmp/slurm" >"$tmp/collect.txt" 2>&1 || status=$?
cat "$tmp/collect.txt"
grep -q "9 point(s): 6 ok, 3 failed, 0 without a result" "$tmp/collect.txt" || fail "collect did not gather the job"
[ "$(grep -c '^runs/' "$tmp/slurm/results.csv")" -eq 9 ] || fail "the collected table has not 9 rows"
echo "== a task cancelled in the middle of its chunk keeps the points it finished"
# A simulators' folder whose sim-tolva.exe holds tomcatv's runs back while a gate file exists,
# so that the chunk is stopped at a known point: compress95's two points done, tomcatv's first
# running, its second not started.
gated=$tmp/gated
mkdir "$gated"
touch "$tmp/gate"
cat >"$gated/sim-tolva.exe" <<SIM
#!/bin/sh
case " \$* " in
*" tomcatv.ss "*) while [ -e '$tmp/gate' ]; do sleep 0.1; done ;;
esac
exec '$simulators/sim-tolva.exe' "\$@"
SIM
chmod +x "$gated/sim-tolva.exe"
chunked=(--job registers -w compress95,tomcatv --history 1,16 --max-inst 1000000
    --simulators "$gated" --workload-dir "$workloads" -o "$tmp/cancelled" --slurm
    --points-per-task 4 --poll-max 1)
"$sweep" "${chunked[@]}" >"$tmp/cancelled.txt" 2>&1 &
waiting=$!
held=$tmp/cancelled/runs/tomcatv/sim-tolva-memaddr0-history1-max_inst1000000
for _ in $(seq 600); do
    [ -e "$held/sim.bat" ] && break
    sleep 0.1
done
[ -e "$held/sim.bat" ] || fail "tomcatv's first point did not start"
job=$(submitted_job "$tmp/cancelled.txt")
[ -n "$job" ] || fail "the sweep of the held chunk printed no job id"
scancel "$job"
status=0
wait "$waiting" || status=$?
cat "$tmp/cancelled.txt"
[ "$status" -eq 1 ] || fail "the sweep of the cancelled job exited with $status, not 1"
grep -q "submitted job $job: 1 task(s) of 4 point(s)" "$tmp/cancelled.txt" || fail "no submission of one task of 4 points"
grep -q "4 point(s): 2 ok, 2 failed, 0 without a result" "$tmp/cancelled.txt" ||
    fail "the cancelled chunk did not keep its two finished points"
grep -q "Slurm task ${job}_0 ended CANCELLED" "$tmp/cancelled.txt" || fail "the lost points do not say how their task ended"

rm "$tmp/gate"
status=0
"$sweep" "${chunked[@]}" >"$tmp/rerun.txt" 2>&1 || status=$?
cat "$tmp/rerun.txt"
[ "$status" -eq 0 ] || fail "the rerun of the cancelled points exited with $status, not 0"
grep -q "4 point(s), 2 to run, 2 finished earlier" "$tmp/rerun.txt" || fail "the rerun did not run only the unfinished points"
grep -q "submitted job [0-9]*: 1 task(s) of 2 point(s)" "$tmp/rerun.txt" || fail "the rerun's chunk is not its two points"
[ "$(grep -c '^id=' "$tmp/cancelled/slurm/submission-2.points")" -eq 2 ] ||
    fail "the rerun's submission does not hold the two unfinished points alone"
grep -q "4 point(s): 4 ok, 0 failed, 0 without a result" "$tmp/rerun.txt" || fail "the rerun did not finish the sweep"

echo "1 passed, 0 failed"
