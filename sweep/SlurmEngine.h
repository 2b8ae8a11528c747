// The Slurm engine: the points without a result become one job array, one task per point,
// submitted with sbatch and watched with squeue; Slurm's own commands do all the scheduling.
// Each task runs "zemlo-sweep task" on its node, which runs its point exactly as the local
// engine does and writes the same result file, so the output directory must be on storage that
// every node shares (and zemlo-sweep, the simulators and the workloads too, at the same paths).
//
// The output directory's slurm/ folder keeps what was submitted: "jobs" (one "JOBID N" line per
// submission), submission-N.sh (the script), submission-N.points (its points, task i running
// point i) and each task's output and errors as JOBID_TASK.out and .err.
#pragma once

#include "sweep/ProgressLine.h"
#include "sweep/SweepPlan.h"
#include "sweep/SweepRequest.h"

#include <string>
#include <vector>

// Refusals of values that go into the job script's #SBATCH lines.
std::vector<std::string> CheckSlurmRequest(const SlurmRequest& request);

// The jobs of this output directory that Slurm still has queued or running. A sweep does not
// submit its points again while one is, since its tasks would run them twice.
std::vector<std::string> QueuedJobsOfSweep(const std::string& outputDirectory);

// Submits the points given (indices into the plan) and, unless told not to, waits for the job
// to leave the queue. Returns 0 when the job was submitted (and has ended, when waited for),
// 130 when the wait was interrupted (the job goes on), 1 when it could not be submitted or
// watched; each case says so on standard output or error.
int RunOnSlurm(const SweepPlan& plan, const std::vector<size_t>& todo, const SlurmRequest& request,
               const std::string& sweepProgram, ProgressLine& progress);

// Once no job of the directory is queued: every submitted point that has no result gets a
// failed one that says how its task ended (from sacct, or scontrol where accounting is off) and
// the end of the task's error output, so that the report and the table show it.
void RecordLostTasks(const std::string& outputDirectory);

// The array's range with its throttle, as sbatch's --array takes it: "0-9", "0-9%4".
std::string ArrayRange(size_t tasks, int maxRunning);
