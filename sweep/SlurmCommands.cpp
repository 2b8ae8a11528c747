#include "sweep/SlurmCommands.h"

#include "sweep/SlurmScript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

bool IsNumber(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The tasks an array task id names, as Slurm prints it: "4", or a list of indices and ranges for
// tasks not yet started ("5-9", "1,3,5-9"), maybe with the array's throttle after a "%"
// ("5-9%2"). Each gets the state; text of any other form names no task.
void AddTaskStates(TaskStates& states, std::string_view taskId, const std::string& state) {
    taskId = taskId.substr(0, taskId.find('%'));
    while (!taskId.empty()) {
        const std::string_view item = taskId.substr(0, taskId.find(','));
        taskId.remove_prefix(std::min(taskId.size(), item.size() + 1));
        const size_t dash = item.find('-');
        const std::string_view first = item.substr(0, dash);
        const std::string_view last =
            dash == std::string_view::npos ? first : item.substr(dash + 1);
        if (IsNumber(first) && IsNumber(last))
            states.Add(std::strtoul(std::string(first).c_str(), nullptr, 10),
                       std::strtoul(std::string(last).c_str(), nullptr, 10), state);
    }
}

// sacct's JobID of an array task, "123_4", or "123_[5-9]" for tasks not yet started: the part
// after the job id, without the brackets.
std::string_view SacctTaskId(std::string_view jobId) {
    const size_t underscore = jobId.find('_');
    if (underscore == std::string_view::npos)
        return {};
    std::string_view task = jobId.substr(underscore + 1);
    if (task.starts_with('[') && task.ends_with(']'))
        task = task.substr(1, task.size() - 2);
    return task;
}

} // namespace

void TaskStates::Add(size_t firstTask, size_t lastTask, const std::string& state) {
    ranges_.push_back({firstTask, lastTask, state});
}

std::optional<std::string> TaskStates::Of(size_t task) const {
    for (auto range = ranges_.rbegin(); range != ranges_.rend(); ++range)
        if (range->first <= task && task <= range->last)
            return range->state;
    return std::nullopt;
}

std::string ParsedJobId(const std::string& out) {
    size_t end = 0;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9')
        ++end;
    return out.substr(0, end);
}

std::optional<std::string> SubmitJob(const std::string& slurmFolder, const std::string& script) {
    const CommandOutput s = RunCommand(SubmitCommand(slurmFolder, script));
    const std::string jobId = ParsedJobId(s.out);
    if (s.started && s.exitStatus == 0 && !jobId.empty())
        return jobId;
    std::fprintf(stderr, "zemlo-sweep: sbatch %s\n",
                 s.started ? ("failed: " + FirstLine(s.err)).c_str() : "cannot be run");
    return std::nullopt;
}

QueueLook ReadQueueLook(const CommandOutput& q) {
    QueueLook look;
    look.started = q.started;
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

QueueLook LookAtQueue(const std::string& jobId) {
    return ReadQueueLook(RunCommand({"squeue", "-h", "-r", "-j", jobId, "-o", "%T"}));
}

TaskStates ParseSacctStates(const std::string& text) {
    TaskStates states;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos)
            continue;
        std::string rest = line.substr(bar + 1);
        std::replace(rest.begin(), rest.end(), '|', ' ');
        AddTaskStates(states, SacctTaskId(std::string_view(line).substr(0, bar)), rest);
    }
    return states;
}

TaskStates ParseScontrolStates(const std::string& text) {
    TaskStates states;
    std::istringstream lines(text);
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
        AddTaskStates(states, task, state + " " + exitCode);
    }
    return states;
}

TaskStates AskTaskStates(const std::string& jobId) {
    const CommandOutput acct =
        RunCommand({"sacct", "-n", "-P", "-X", "-j", jobId, "-o", "JobID,State,ExitCode"});
    if (acct.started && acct.exitStatus == 0)
        return ParseSacctStates(acct.out);
    return ParseScontrolStates(RunCommand({"scontrol", "-o", "show", "job", jobId}).out);
}
