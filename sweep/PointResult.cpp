#include "sweep/PointResult.h"

#include "job/RunFileNames.h"
#include "sweep/ExitStatus.h"
#include "sweep/RunFolder.h"
#include "sweep/StatisticLines.h"

namespace {

bool HasInstructionCount(const Record& statistics) {
    for (const auto& [name, value] : statistics)
        if (name == statnames::kInstructions)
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

// A result starts as the description of its point, which the table then shows beside it.
PointResult FromPoint(const PlannedPoint& point) {
    PointResult r;
    static_cast<PointDescription&>(r) = point;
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
    r.exitStatus = ShellExitStatus(waitStatus);
    r.wallSeconds = wallSeconds;
    r.statistics = ReadStatisticLines(dir + "/" + runfolder::kStatistics);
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
