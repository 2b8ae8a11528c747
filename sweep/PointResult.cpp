#include "sweep/PointResult.h"

#include "sweep/RunFolder.h"
#include "sweep/StatisticsText.h"

#include <cstdio>
#include <sys/wait.h>

namespace {

constexpr const char* kOptionPrefix = "option.";
constexpr const char* kStatisticPrefix = "stat.";

// The shell's convention, so that the table reads as a terminal would have said it.
int ExitStatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

bool HasInstructionCount(const Record& statistics) {
    for (const auto& [name, value] : statistics)
        if (name == "sim_num_insn")
            return true;
    return false;
}

// What the simulator said about the run in its statistics file: its "# error:" and "# note:"
// lines (a program that exits with a failure status is noted there, not on standard error,
// where the program's own messages would mix with it).
std::string SimulatorNotes(const std::string& statisticsFile) {
    std::string notes;
    const std::string text = ReadWholeFile(statisticsFile).value_or("");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.starts_with("# error: ") || line.starts_with("# note: "))
            notes += (notes.empty() ? "" : "; ") + line.substr(2);
        start = end + 1;
    }
    return notes;
}

// The shell's or the simulator's own error output first; without one, the simulator's notes
// and the end of the program's output, where a failing program says why.
std::string FailureMessage(const std::string& dir, int exitStatus, bool counted) {
    const std::string errors = TailOfFile(dir + "/" + runfolder::kErrors, 5);
    if (!errors.empty())
        return errors;
    std::string message = SimulatorNotes(dir + "/" + runfolder::kStatistics);
    const std::string output = TailOfFile(dir + "/" + runfolder::kProgramOutput, 2);
    if (!output.empty())
        message +=
            (message.empty() ? "" : "\n") + std::string("the program's output ends: ") + output;
    if (!message.empty())
        return message;
    if (exitStatus != 0)
        return "exited with status " + std::to_string(exitStatus);
    return counted ? std::string() : "the simulator wrote no statistics";
}

std::string FormatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

PointResult FromPoint(const PlannedPoint& point) {
    PointResult r;
    r.id = point.id;
    r.workload = point.workload;
    r.simulator = point.simulator;
    r.commandLine = point.commandLine;
    r.options = point.options;
    r.simulatorSha256 = point.simulatorSha256;
    r.programSha256 = point.programSha256;
    r.inputsSha256 = point.inputsSha256;
    return r;
}

} // namespace

std::string TailOfFile(const std::string& path, int maxLines) {
    std::string text = ReadWholeFile(path).value_or(std::string());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    size_t start = text.size();
    for (int lines = 0; lines < maxLines && start > 0; ++lines) {
        const size_t lineEnd = text.rfind('\n', start - 1);
        start = lineEnd == std::string::npos ? 0 : lineEnd;
    }
    if (start < text.size() && text[start] == '\n')
        ++start;
    if (text.size() - start > 2000)
        start = text.size() - 2000;
    return text.substr(start);
}

PointResult FinishedResult(const SweepPlan& plan, const PlannedPoint& point, int waitStatus,
                           double wallSeconds) {
    const std::string dir = plan.RunDirectory(point);
    PointResult r = FromPoint(point);
    r.exitStatus = ExitStatusOf(waitStatus);
    r.wallSeconds = wallSeconds;
    r.statistics = ReadStatisticsFile(dir + "/" + runfolder::kStatistics);
    const bool counted = HasInstructionCount(r.statistics);
    r.succeeded = r.exitStatus == 0 && counted;
    if (!r.succeeded)
        r.message = FailureMessage(dir, r.exitStatus, counted);
    return r;
}

PointResult UnstartedResult(const PlannedPoint& point, const std::string& message) {
    PointResult r = FromPoint(point);
    r.message = message;
    return r;
}

Record ResultToRecord(const PointResult& r) {
    Record record{{"id", r.id},
                  {"workload", r.workload},
                  {"simulator", r.simulator},
                  {"command_line", r.commandLine}};
    for (const auto& [key, value] : r.options)
        record.emplace_back(kOptionPrefix + key, value);
    record.emplace_back("status", r.succeeded ? "ok" : "failed");
    record.emplace_back("exit_status", std::to_string(r.exitStatus));
    record.emplace_back("message", r.message);
    record.emplace_back("wall_seconds", FormatSeconds(r.wallSeconds));
    record.emplace_back("simulator_sha256", r.simulatorSha256);
    record.emplace_back("program_sha256", r.programSha256);
    record.emplace_back("inputs_sha256", r.inputsSha256);
    for (const auto& [name, value] : r.statistics)
        record.emplace_back(kStatisticPrefix + name, value);
    return record;
}

PointResult ResultFromRecord(const Record& record) {
    PointResult r;
    r.id = RecordValue(record, "id");
    r.workload = RecordValue(record, "workload");
    r.simulator = RecordValue(record, "simulator");
    r.commandLine = RecordValue(record, "command_line");
    r.succeeded = RecordValue(record, "status") == "ok";
    r.exitStatus = std::atoi(RecordValue(record, "exit_status").c_str());
    r.message = RecordValue(record, "message");
    r.wallSeconds = std::atof(RecordValue(record, "wall_seconds").c_str());
    r.simulatorSha256 = RecordValue(record, "simulator_sha256");
    r.programSha256 = RecordValue(record, "program_sha256");
    r.inputsSha256 = RecordValue(record, "inputs_sha256");
    const std::string option(kOptionPrefix), statistic(kStatisticPrefix);
    for (const auto& [key, value] : record) {
        if (key.starts_with(option))
            r.options.emplace_back(key.substr(option.size()), value);
        else if (key.starts_with(statistic))
            r.statistics.emplace_back(key.substr(statistic.size()), value);
    }
    return r;
}

std::string ResultPath(const SweepPlan& plan, const PlannedPoint& point) {
    return plan.RunDirectory(point) + "/" + runfolder::kResult;
}

bool SaveResult(const SweepPlan& plan, const PlannedPoint& point, const PointResult& result) {
    return WriteFileAtomically(ResultPath(plan, point), FormatRecord(ResultToRecord(result)));
}

std::optional<PointResult> LoadResult(const SweepPlan& plan, const PlannedPoint& point) {
    const auto text = ReadWholeFile(ResultPath(plan, point));
    if (!text)
        return std::nullopt;
    const std::vector<Record> records = ParseRecords(*text);
    if (records.empty())
        return std::nullopt;
    // A folder name that two lines could share (see SweepPoint::Id) must not lend one point's
    // result to the other.
    PointResult result = ResultFromRecord(records.front());
    if (result.commandLine != point.commandLine)
        return std::nullopt;
    return result;
}
