#!/usr/bin/env bash
# A real single-node Slurm cluster of the test's own: munged with its own key, socket and pid
# file, slurmctld and slurmd with a configuration of their own, all in a temporary folder and on
# free local ports, started here and stopped here by pid, also when a check fails. A small sweep
# runs through it, and its table must equal the local engine's table of the same sweep, leaving
# out the columns that differ on every run (wall time, elapsed time, instruction rate).
#
#   slurm_cluster_test.sh ZEMLO_SWEEP SIMULATOR_DIR GUEST_DIR FREE_PORT_TOOL
set -euo pipefail
sweep=$1 simulators=$2 guests=$3 free_port=$4

for tool in munged munge slurmctld slurmd sbatch squeue scontrol; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is not installed (tools/install-deps.sh --test installs the Slurm and munge packages)" >&2
        exit 1
    fi
done

# munged checks that every folder on the way to its socket can be entered by all, and that its
# key can be read by its own user only.
tmp=$(mktemp -d /tmp/zemlo-slurm.XXXXXX)
chmod 755 "$tmp"
mkdir -m 755 "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/log"
mkdir -m 700 "$tmp/key"
daemons=()

stop_daemons() {
    local status=$? pid
    for pid in "${daemons[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${daemons[@]}"; do
        # Each is our child: wait reaps it, so none is left behind as a zombie either.
        for _ in $(seq 100); do
            [ -d "/proc/$pid" ] && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ] || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ "$status" -ne 0 ]; then
        echo "--- daemon logs" >&2
        tail -n 20 "$tmp"/log/* >&2 || true
    fi
    rm -rf "$tmp"
    exit "$status"
}
trap stop_daemons EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

head -c 1024 /dev/urandom >"$tmp/key/munge.key"
chmod 600 "$tmp/key/munge.key"
munged --foreground --socket="$tmp/munge/socket" --key-file="$tmp/key/munge.key" \
    --pid-file="$tmp/munge/pid" --log-file="$tmp/log/munged.log" --seed-file="$tmp/munge/seed" \
    >"$tmp/log/munged.out" 2>&1 &
daemons+=($!)
for _ in $(seq 50); do
    [ -S "$tmp/munge/socket" ] && break
    sleep 0.1
done
munge --socket="$tmp/munge/socket" --no-input | unmunge --socket="$tmp/munge/socket" >/dev/null ||
    fail "munged does not answer"

read -r controller_port node_port < <("$free_port" 2 | paste -sd' ')
user=$(id -un)
cat >"$tmp/slurm.conf" <<CONF
ClusterName=zemlotest
SlurmctldHost=localhost
SlurmctldPort=$controller_port
SlurmdPort=$node_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/munge/socket
SlurmUser=$user
SlurmdUser=$user
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
MpiDefault=none
ReturnToService=2
NodeName=zemlonode NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=sweeps Nodes=zemlonode Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$tmp/slurm.conf

slurmctld -D -i -f "$SLURM_CONF" >"$tmp/log/slurmctld.out" 2>&1 &
daemons+=($!)
slurmd -D -N zemlonode -f "$SLURM_CONF" >"$tmp/log/slurmd.out" 2>&1 &
daemons+=($!)
for _ in $(seq 300); do
    [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
    sleep 0.1
done
[ "$(sinfo -h -o %T 2>/dev/null)" = idle ] || fail "the node did not come up: $(sinfo -h 2>&1)"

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
grep -q "submitted job [0-9]*: 6 task(s)" "$tmp/slurm.txt" || fail "no submission of 6 tasks"
grep -q "#SBATCH --array=0-5%2" "$tmp/slurm/slurm/submission-1.sh" || fail "the array is not throttled"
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
grep -q "submitted job [0-9]*: 2 task(s)" "$tmp/again.txt" || fail "no submission of 2 tasks"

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
echo "1 passed, 0 failed"
