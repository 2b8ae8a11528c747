#include "sweep/SlurmEngine.h"

#include "job/JobValidation.h"
#include "sweep/CommandOutput.h"
#include "sweep/InterruptSignals.h"
#include "sweep/PointResult.h"
#include "sweep/RunLauncher.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sstream>

namespace {

struct Submission {
    std::string jobId;
    int number = 0;
};

std::string SlurmFolder(const std::string& outputDirectory) {
    return outputDirectory + "/slurm";
}

std::string PointsFile(const std::string& outputDirectory, int number) {
    return SlurmFolder(outputDirectory) + "/submission-" + std::to_string(number) + ".points";
}

std::string TaskFile(const std::string& outputDirectory, const std::string& jobId, size_t task,
                     const char* extension) {
    return SlurmFolder(outputDirectory) + "/" + jobId + "_" + std::to_string(task) + extension;
}

std::vector<Submission> ReadSubmissions(const std::string& outputDirectory) {
    std::vector<Submission> submissions;
    std::istringstream lines(ReadWholeFile(SlurmFolder(outputDirectory) + "/jobs").value_or(""));
    Submission s;
    while (lines >> s.jobId >> s.number)
        submissions.push_back(s);
    return submissions;
}

bool RecordSubmission(const std::string& outputDirectory, const Submission& s) {
    const std::string path = SlurmFolder(outputDirectory) + "/jobs";
    const std::string text =
        ReadWholeFile(path).value_or("") + s.jobId + " " + std::to_string(s.number) + "\n";
    return WriteFileAtomically(path, text);
}

// Single quotes for the script's one shell line: paths are the user's and may hold anything.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// sbatch expands "%" in output file names; a "%" of the path itself is written "%%".
std::string FileNamePattern(const std::string& path) {
    std::string out;
    for (char c : path)
        out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

std::string ScriptText(const std::string& sweepProgram, const std::string& pointsFile, size_t tasks,
                       const SlurmRequest& request) {
    std::string text = "#!/bin/sh\n"
                       "# zemlo-sweep: array task N runs point N of " +
                       pointsFile +
                       "\n"
                       "#SBATCH --job-name=zemlo-sweep\n"
                       "#SBATCH --array=" +
                       ArrayRange(tasks, request.maxRunning) +
                       "\n"
                       "#SBATCH --ntasks=1\n"
                       "#SBATCH --cpus-per-task=1\n";
    if (!request.partition.empty())
        text += "#SBATCH --partition=" + request.partition + "\n";
    if (!request.timeLimit.empty())
        text += "#SBATCH --time=" + request.timeLimit + "\n";
    text += "exec " + ShellQuoted(sweepProgram) + " task " + ShellQuoted(pointsFile) +
            " \"$SLURM_ARRAY_TASK_ID\"\n";
    return text;
}

// The job id that "sbatch --parsable" prints: "123", or "123;cluster" on a federation.
std::string ParsedJobId(const std::string& out) {
    size_t end = 0;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9')
        ++end;
    return out.substr(0, end);
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

struct QueueLook {
    bool answered = false;
    bool queued = false;
    size_t running = 0;
    std::string error;
};

// One look at the job's tasks, one line each (-r). A job that has left the queue is either not
// listed or, once the controller has forgotten it, an "Invalid job id".
QueueLook LookAtQueue(const std::string& jobId) {
    const CommandOutput q = RunCommand({"squeue", "-h", "-r", "-j", jobId, "-o", "%T"});
    QueueLook look;
    if (!q.started || q.exitStatus != 0) {
        look.answered = q.err.find("Invalid job id") != std::string::npos;
        look.error = q.started ? FirstLine(q.err) : "squeue cannot be run";
        return look;
    }
    look.answered = true;
    std::istringstream states(q.out);
    std::string state;
    while (states >> state) {
        look.queued = true;
        look.running += state == "RUNNING" || state == "COMPLETING";
    }
    return look;
}

// How each task of the job ended, by task index: from accounting where the cluster keeps it,
// else from the controller's memory of recent jobs.
std::map<size_t, std::string> TaskStates(const std::string& jobId) {
    std::map<size_t, std::string> states;
    const CommandOutput acct =
        RunCommand({"sacct", "-n", "-P", "-X", "-j", jobId, "-o", "JobID,State,ExitCode"});
    if (acct.started && acct.exitStatus == 0) {
        std::istringstream lines(acct.out);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t underscore = line.find('_'), bar = line.find('|');
            if (underscore == std::string::npos || bar == std::string::npos || bar < underscore)
                continue;
            std::string rest = line.substr(bar + 1);
            std::replace(rest.begin(), rest.end(), '|', ' ');
            states[std::strtoul(line.c_str() + underscore + 1, nullptr, 10)] = rest;
        }
        return states;
    }
    const CommandOutput show = RunCommand({"scontrol", "-o", "show", "job", jobId});
    std::istringstream lines(show.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word, task, state, exitCode;
        while (words >> word) {
            if (word.starts_with("ArrayTaskId="))
                task = word.substr(12);
            else if (word.starts_with("JobState="))
                state = word.substr(9);
            else if (word.starts_with("ExitCode="))
                exitCode = word.substr(9);
        }
        if (!task.empty() && task.find_first_not_of("0123456789") == std::string::npos)
            states[std::stoul(task)] = state + " " + exitCode;
    }
    return states;
}

std::optional<std::string> Submit(const SweepPlan& plan, const std::string& script) {
    const std::string folder = SlurmFolder(plan.outputDirectory);
    const CommandOutput s =
        RunCommand({"sbatch", "--parsable", "--chdir=" + folder,
                    "--output=" + FileNamePattern(folder) + "/%A_%a.out",
                    "--error=" + FileNamePattern(folder) + "/%A_%a.err", script});
    const std::string jobId = ParsedJobId(s.out);
    if (s.started && s.exitStatus == 0 && !jobId.empty())
        return jobId;
    std::fprintf(stderr, "zemlo-sweep: sbatch %s\n",
                 s.started ? ("failed: " + FirstLine(s.err)).c_str() : "cannot be run");
    return std::nullopt;
}

ProgressCounts CountResults(const SweepPlan& submitted, size_t running) {
    ProgressCounts c;
    c.total = submitted.points.size();
    c.running = running;
    for (const PlannedPoint& point : submitted.points) {
        if (const auto result = LoadResult(submitted, point)) {
            ++c.done;
            c.failed += !result->succeeded;
        }
    }
    return c;
}

// Waits with a growing interval (1 s, doubled up to the bound), so that a short job is seen to
// end quickly and a long one costs the controller little.
int WaitForJob(const SweepPlan& submitted, const std::string& jobId, int pollMaxSeconds,
               ProgressLine& progress) {
    InterruptSignals signals;
    const auto started = std::chrono::steady_clock::now();
    int interval = 1, silentLooks = 0;
    for (;;) {
        pollfd p{signals.fd(), POLLIN, 0};
        if (::poll(&p, 1, interval * 1000) > 0 && signals.Take() != 0)
            return 130;
        const QueueLook look = LookAtQueue(jobId);
        if (!look.answered && ++silentLooks >= 10) {
            progress.Clear();
            std::fprintf(stderr, "zemlo-sweep: job %s cannot be watched: %s\n", jobId.c_str(),
                         look.error.c_str());
            return 1;
        }
        if (look.answered) {
            silentLooks = 0;
            if (!look.queued)
                return 0;
        }
        const ProgressCounts counts = CountResults(submitted, look.running);
        progress.Show(counts, EstimateSecondsLeft(counts, SecondsSince(started)));
        interval = std::min(interval * 2, std::max(1, pollMaxSeconds));
    }
}

} // namespace

std::string ArrayRange(size_t tasks, int maxRunning) {
    std::string range = "0-" + std::to_string(tasks - 1);
    if (maxRunning > 0)
        range += "%" + std::to_string(maxRunning);
    return range;
}

std::vector<std::string> CheckSlurmRequest(const SlurmRequest& r) {
    std::vector<std::string> refusals;
    // These reach "#SBATCH" lines, which end at a line end and split at white space.
    for (const auto& [option, value] :
         {std::pair{"--partition", r.partition}, std::pair{"--time", r.timeLimit}}) {
        if (HoldsShellSyntax(value) || value.find_first_of(" \t\r") != std::string::npos)
            refusals.push_back(std::string(option) + " \"" + value +
                               "\" refused: no white space or shell syntax");
    }
    if (r.maxRunning < 0)
        refusals.push_back("--max-running \"" + std::to_string(r.maxRunning) +
                           "\" refused: 0 (no throttle) or more");
    return refusals;
}

std::vector<std::string> QueuedJobsOfSweep(const std::string& outputDirectory) {
    std::vector<std::string> queued;
    for (const Submission& s : ReadSubmissions(outputDirectory)) {
        const QueueLook look = LookAtQueue(s.jobId);
        // A controller that does not answer may still run the job: count it as queued.
        if (look.queued || (!look.answered && look.error != "squeue cannot be run"))
            queued.push_back(s.jobId);
    }
    return queued;
}

int RunOnSlurm(const SweepPlan& plan, const std::vector<size_t>& todo, const SlurmRequest& request,
               const std::string& sweepProgram, ProgressLine& progress) {
    const std::string folder = SlurmFolder(plan.outputDirectory);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::vector<Submission> earlier = ReadSubmissions(plan.outputDirectory);
    const int number = earlier.empty() ? 1 : earlier.back().number + 1;

    SweepPlan submitted{plan.outputDirectory, plan.simulatorDirectory, {}};
    for (size_t index : todo)
        submitted.points.push_back(plan.points[index]);
    const std::string pointsFile = PointsFile(plan.outputDirectory, number);
    const std::string script = folder + "/submission-" + std::to_string(number) + ".sh";
    if (!SavePlan(submitted, pointsFile) ||
        !WriteFileAtomically(script, ScriptText(sweepProgram, pointsFile, todo.size(), request))) {
        std::fprintf(stderr, "zemlo-sweep: cannot write the job script in %s\n", folder.c_str());
        return 1;
    }
    const auto jobId = Submit(plan, script);
    if (!jobId || !RecordSubmission(plan.outputDirectory, {*jobId, number}))
        return 1;
    std::printf("zemlo-sweep: submitted job %s: %zu task(s)\n", jobId->c_str(), todo.size());
    std::fflush(stdout);
    if (request.noWait) {
        std::printf("zemlo-sweep collect %s gathers what has finished\n",
                    plan.outputDirectory.c_str());
        return 0;
    }
    const int waited = WaitForJob(submitted, *jobId, request.pollMaxSeconds, progress);
    progress.Clear();
    if (waited == 130)
        std::printf("zemlo-sweep: job %s goes on in Slurm; zemlo-sweep collect %s gathers what "
                    "it has finished, scancel %s stops it\n",
                    jobId->c_str(), plan.outputDirectory.c_str(), jobId->c_str());
    return waited;
}

void RecordLostTasks(const std::string& outputDirectory) {
    if (!QueuedJobsOfSweep(outputDirectory).empty())
        return;
    for (const Submission& s : ReadSubmissions(outputDirectory)) {
        auto submitted = LoadPlan(PointsFile(outputDirectory, s.number));
        if (!submitted)
            continue;
        submitted->outputDirectory = outputDirectory;
        std::optional<std::map<size_t, std::string>> states; // asked for once, when needed
        for (size_t task = 0; task < submitted->points.size(); ++task) {
            const PlannedPoint& point = submitted->points[task];
            if (LoadResult(*submitted, point))
                continue;
            if (!states)
                states = TaskStates(s.jobId);
            const auto state = states->find(task);
            std::string message =
                "Slurm task " + s.jobId + "_" + std::to_string(task) +
                (state == states->end() ? " left no result" : " ended " + state->second);
            const std::string errors =
                TailOfFile(TaskFile(outputDirectory, s.jobId, task, ".err"), 5);
            if (!errors.empty())
                message += ": " + errors;
            std::error_code ec;
            std::filesystem::create_directories(submitted->RunDirectory(point), ec);
            SaveResult(*submitted, point, UnstartedResult(point, message));
        }
    }
}
