// Slurm's client commands as the sweep runs them, and their answers read: sbatch submits a job
// and prints its id, squeue lists the states of its tasks while it is queued, and sacct (or
// scontrol, where the cluster keeps no accounting) says how each task ended. The readers take
// the text in the exact form the commands are asked for it.
#pragma once

#include "sweep/CommandOutput.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The job id that "sbatch --parsable" prints: "123", or "123;cluster" on a federation; "" when
// it printed none.
std::string ParsedJobId(const std::string& sbatchOutput);
// Submits the script (sweep/SlurmScript.h) from the slurm folder: its job id, or nothing when
// sbatch failed or cannot be run, which it says on standard error.
std::optional<std::string> SubmitJob(const std::string& slurmFolder, const std::string& script);

struct QueueLook {
    bool started = true;   // squeue could be run at all
    bool answered = false; // squeue said whether the job is queued
    bool queued = false;   // some task of the job is still in the queue
    size_t running = 0;    // tasks running (or completing) now
    std::string error;     // why there is no answer
};

// squeue's answer to "squeue -h -r -j JOBID -o %T": one state a line, a line per task. A job
// that has left the queue is either not listed or, once the controller has forgotten it, an
// "Invalid job id" error: both answer that it is not queued.
QueueLook ReadQueueLook(const CommandOutput& squeue);
QueueLook LookAtQueue(const std::string& jobId);

// How the tasks of a job ended: the state and the exit code ("FAILED 3:0", "CANCELLED by 1000
// 0:15"), given for a task or for a range of tasks that never started. A range is kept whole rather
// than expanded, since its bounds come from Slurm's text, however far apart.
class TaskStates {
public:
    void Add(size_t firstTask, size_t lastTask, const std::string& state);
    // The state last given for the task, or nothing.
    std::optional<std::string> Of(size_t task) const;

private:
    struct Range {
        size_t first, last;
        std::string state;
    };
    std::vector<Range> ranges_;
};

// "sacct -n -P -X -j JOBID -o JobID,State,ExitCode": "123_4|TIMEOUT|0:0" for a task, and
// "123_[5-9]|CANCELLED by 1000|0:0" for tasks that never started, each of which gets the state.
TaskStates ParseSacctStates(const std::string& text);
// "scontrol -o show job JOBID": a line per task record, with "ArrayTaskId=4" or, for tasks
// that never started, "ArrayTaskId=5-9%2", and their "JobState=" and "ExitCode=".
TaskStates ParseScontrolStates(const std::string& text);
// Asks sacct, and scontrol when sacct has no accounting to answer from.
TaskStates AskTaskStates(const std::string& jobId);
